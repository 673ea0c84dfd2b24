#include "analysis/contour_scale.h"
