#include "report/report_items.h"
