#pragma once
#include "report/document/report_items.h"
