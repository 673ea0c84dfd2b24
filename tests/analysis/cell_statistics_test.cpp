#include "analysis/cell_statistics.h"
