#pragma once

#include <string>

#include "analysis/graph_options.h"
#include "common/job.h"
#include "common/result.h"
#include "common/survey.h"
#include "report/document/report_document.h"

namespace corvanta {

struct ReportTemplateRequest {
  // Written into the properties item as they are.
  std::string surveyFile;
  std::string mapImage;  // "FloorPlanImageReport"; empty: graphs without a survey map
  DisplayUnit unit = DisplayUnit::Feet;
  LocalDateTime now = currentLocalDateTime();
};

// A report a new user would start from, for `survey`: a title page and the
// details; 2D contour graphs of signal level, signal-to-noise ratio and
// noise of all access points (the strongest in each cell); one signal graph
// per access point heard, with its estimated location; a coverage-area
// plot and a channel coverage plot; a table; a cross section across the
// middle of the site; a stretched survey trail; a 3D contour graph and a
// 3D scatter graph; and, when the survey holds sweeps, maximum and average
// interference graphs. Every item keeps the defaults of a new item except
// what its purpose needs (values, access points, titles and captions).
//
// Progress: three steps; a cancel is noticed between them and returns a
// Status of kind Cancelled.
Result<CReportDoc, Status> makeTemplateReport(const Survey& survey, const ReportTemplateRequest& request, Job& job);
// As above, for a job that is never cancelled.
CReportDoc makeTemplateReport(const Survey& survey, const ReportTemplateRequest& request);

}  // namespace corvanta
