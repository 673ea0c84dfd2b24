#include "report/pdf_converter.h"
