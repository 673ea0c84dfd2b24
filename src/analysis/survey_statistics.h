#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/length_unit.h"
#include "common/survey.h"

namespace corvanta {

// Statistics of a whole survey as the details of a report show them. Every
// function reads the data points in survey order and skips the segment ends
// (trail breaks), which are never measurements. `displayUnit` is the unit the
// user reads lengths in (feet or metres); any length unit works.

// Area of the convex hull of all point positions converted with rounding to
// the display unit, in square display units, the half of the doubled integer
// area truncated. Fewer than three distinct rounded positions, or positions on
// one line, give 0.
std::uint64_t totalArea(const Survey& survey, LengthUnit displayUnit);

// Length of the survey trail: the straight distances between consecutive
// points of each run between trail breaks, summed in millimetres with extended
// precision, truncated to whole millimetres and converted with rounding
// (floor(mm x factor + 0.5)) to the display unit. No distance bridges a trail
// break.
std::int64_t trailLengthMillimetres(const Survey& survey);
std::int64_t trailLength(const Survey& survey, LengthUnit displayUnit);

struct StrideCounts {
  // Pairs of consecutive points within a run whose positions differ.
  std::size_t strides = 0;
  // Every data point.
  std::size_t points = 0;
  // Points without spectrum data, points with neither kind of data included.
  std::size_t wifiOnlyPoints = 0;
  // Points without Wi-Fi data, points with neither kind of data included.
  std::size_t spectrumOnlyPoints = 0;
};

StrideCounts strideCounts(const Survey& survey);

// Trail length (display units) per stride and points per stride, for the
// one-decimal averages; 0 without strides.
double averageStrideLength(std::int64_t trailLengthDisplay, const StrideCounts& counts);
double averagePointsPerStride(const StrideCounts& counts);

// How often one access point of the survey's table was heard at Wi-Fi points.
struct AccessPointCounts {
  // Wi-Fi points whose associated access point it is.
  std::size_t associated = 0;
  // The other Wi-Fi points whose readings hold it, each point counted once.
  std::size_t unassociated = 0;
  friend bool operator==(const AccessPointCounts&, const AccessPointCounts&) = default;
};

// One entry per access-point table entry, indexed by AP number. Associated
// numbers and readings that name no table entry are not counted.
std::vector<AccessPointCounts> accessPointCounts(const Survey& survey);

}  // namespace corvanta
