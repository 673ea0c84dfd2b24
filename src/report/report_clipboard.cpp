#include "report/report_clipboard.h"
