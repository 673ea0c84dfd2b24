#include "analysis/convex_hull.h"
