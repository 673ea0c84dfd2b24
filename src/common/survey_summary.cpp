/*
 * Counts a survey's points in one pass. Readings and sweeps are counted on every point, and
 * segment ends are counted and then skipped. Each data point adds to the data count and to the
 * bounding extent. The first data point seeds that extent, so a survey without data points leaves
 * it unset.
 */
#include "common/survey_summary.h"

#include <algorithm>

namespace corvanta {

SurveySummary summarize(const Survey& survey) {
  SurveySummary summary;
  for (const DataPoint& point : survey.points) {
    summary.readings += point.readings.size();
    if (point.sweep24) ++summary.sweeps24;
    if (point.sweep5) ++summary.sweeps5;
    if (!point.isData()) {
      ++summary.segmentEnds;
      continue;
    }
    ++summary.dataPoints;
    if (point.hasWifi()) ++summary.wifiPoints;
    if (!summary.extentMm) {
      summary.extentMm = SurveySummary::Extent{point.position.x, point.position.x, point.position.y, point.position.y};
      continue;
    }
    SurveySummary::Extent& extent = *summary.extentMm;
    extent.xMin = std::min(extent.xMin, point.position.x);
    extent.xMax = std::max(extent.xMax, point.position.x);
    extent.yMin = std::min(extent.yMin, point.position.y);
    extent.yMax = std::max(extent.yMax, point.position.y);
  }
  return summary;
}

}  // namespace corvanta
