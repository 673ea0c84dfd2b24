#pragma once
#include "analysis/value_grid.h"
