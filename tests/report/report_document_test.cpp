#include "report/report_document.h"
