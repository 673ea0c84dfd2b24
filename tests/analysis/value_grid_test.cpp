#include "analysis/value_grid.h"
