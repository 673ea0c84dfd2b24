#include "analysis/survey_statistics.h"
