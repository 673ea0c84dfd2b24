#include "analysis/value_extraction.h"
