#include "analysis/ap_location.h"
