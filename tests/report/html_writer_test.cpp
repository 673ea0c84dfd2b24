#include "report/html_writer.h"
