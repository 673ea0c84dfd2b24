#pragma once

#include <cstdint>
#include <optional>

#include "common/survey.h"

namespace corvanta {

// Counts and extent of a survey, as tools print them.
struct SurveySummary {
  struct Extent {
    std::int32_t xMin = 0;
    std::int32_t xMax = 0;
    std::int32_t yMin = 0;
    std::int32_t yMax = 0;
  };
  std::size_t dataPoints = 0;    // points of kind Data
  std::size_t segmentEnds = 0;
  std::size_t wifiPoints = 0;    // Data points with Wi-Fi values
  std::size_t readings = 0;      // ApReadings of all points
  std::size_t sweeps24 = 0;
  std::size_t sweeps5 = 0;
  std::optional<Extent> extentMm;   // of the Data points; none without any
};

SurveySummary summarize(const Survey& survey);

}  // namespace corvanta
