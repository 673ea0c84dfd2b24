#pragma once

#include <cstddef>
#include <cstdint>

#include "common/survey.h"

namespace corvanta::bench {

// Shape of a generated survey. The defaults describe a long walk through a
// large floor: 50,000 data points in segments of about 500, each heard by the
// ten strongest of 60 access-point radios, some with spectrum sweeps.
struct SyntheticSurveyShape {
  std::size_t dataPoints = 50'000;
  std::size_t meanSegmentLength = 500;   // segments vary by +/- 20 %
  std::size_t accessPoints = 60;         // radios in the table; two per physical AP
  std::size_t readingsPerPoint = 10;
  int sweep24Percent = 30;               // share of data points with a 2.4 GHz sweep
  int sweep5Percent = 10;                // share of data points with a 5 GHz sweep
  std::uint32_t seed = 0x5EED'C0DEu;
};

// Builds the survey. The result depends on the shape only: the same shape
// gives the same survey, point for point, on every run. Data points are
// numbered as the survey program numbers them, every segment is closed, and
// every sweep amplitude is one that a save and load gives back unchanged, so
// a loaded copy compares equal in its access-point table and point list.
Survey makeSyntheticSurvey(const SyntheticSurveyShape& shape = {});

}  // namespace corvanta::bench
