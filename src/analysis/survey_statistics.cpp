/*
 * Derives summary figures of a survey from its data points, skipping every other kind of point. It
 * gives the area of the convex hull of their positions, the trail length walked between them,
 * counts of points and strides, and per-access-point counts of associated and unassociated points.
 * A non-data point breaks the trail, so neither the trail length nor the stride count bridges it.
 * averageStrideLength() expects the length already converted by trailLength() and the counts from
 * strideCounts().
 */
#include "analysis/survey_statistics.h"

#include <cmath>
#include <utility>

#include "analysis/convex_hull.h"

namespace corvanta {
namespace {

IntegerPoint roundedPosition(const WorldPoint& positionMm, LengthUnit displayUnit) {
  // Each coordinate is rounded on its own to a whole display unit, so the hull is built from
  // whole-unit positions.
  return IntegerPoint{convertLengthRounded(positionMm.x, LengthUnit::Millimetres, displayUnit),
                      convertLengthRounded(positionMm.y, LengthUnit::Millimetres, displayUnit)};
}

// floor(mm x factor + 0.5) with the single-precision factor, as the 32-bit
// rounding conversion does, for totals that may exceed 32 bits.
std::int64_t convertRounded(std::int64_t millimetres, LengthUnit displayUnit) {
  if (displayUnit == LengthUnit::Millimetres) return millimetres;
  const double factor = static_cast<double>(lengthFactor(LengthUnit::Millimetres, displayUnit));
  // 3048 mm in feet gives floor(about 10.0 + 0.5) = 10; working in double lets totals beyond the
  // 32-bit range convert.
  return static_cast<std::int64_t>(std::floor(static_cast<double>(millimetres) * factor + 0.5));
}

}  // namespace

std::uint64_t totalArea(const Survey& survey, LengthUnit displayUnit) {
  std::vector<IntegerPoint> positions;
  positions.reserve(survey.points.size());
  for (const DataPoint& point : survey.points) {
    if (point.isData()) positions.push_back(roundedPosition(point.position, displayUnit));
  }
  const std::vector<IntegerPoint> hull = convexHull(std::move(positions), HullClosure::Closed);
  return polygonArea(hull);
}

std::int64_t trailLengthMillimetres(const Survey& survey) {
  long double totalMm = 0.0L;
  const DataPoint* previous = nullptr;  // the point before in the current run
  for (const DataPoint& point : survey.points) {
    if (!point.isData()) {
      previous = nullptr;
      continue;
    }
    if (previous) {
      const long double dx = static_cast<long double>(point.position.x) - previous->position.x;
      const long double dy = static_cast<long double>(point.position.y) - previous->position.y;
      // Consecutive data points add their straight-line distance: (0, 0) to (3000, 4000) adds 5000
      // mm.
      totalMm += std::sqrt(dx * dx + dy * dy);
    }
    previous = &point;
  }
  // The sum is truncated toward zero to whole millimetres only once, at the end.
  return static_cast<std::int64_t>(totalMm);
}

std::int64_t trailLength(const Survey& survey, LengthUnit displayUnit) {
  // Converting the millimetre total rounds once, not once per segment.
  return convertRounded(trailLengthMillimetres(survey), displayUnit);
}

StrideCounts strideCounts(const Survey& survey) {
  StrideCounts counts;
  const DataPoint* previous = nullptr;
  for (const DataPoint& point : survey.points) {
    if (!point.isData()) {
      previous = nullptr;
      continue;
    }
    ++counts.points;
    if (!point.hasSpectrum()) ++counts.wifiOnlyPoints;
    if (!point.hasWifi()) ++counts.spectrumOnlyPoints;
    // A stride is a move between consecutive data points of one run; staying at the same position,
    // or the first point after a break, adds none.
    if (previous && previous->position != point.position) ++counts.strides;
    previous = &point;
  }
  return counts;
}

double averageStrideLength(std::int64_t trailLengthDisplay, const StrideCounts& counts) {
  // No strides gives 0 instead of a division by zero.
  if (counts.strides == 0) return 0.0;
  return static_cast<double>(trailLengthDisplay) / static_cast<double>(counts.strides);
}

double averagePointsPerStride(const StrideCounts& counts) {
  if (counts.strides == 0) return 0.0;
  return static_cast<double>(counts.points) / static_cast<double>(counts.strides);
}

std::vector<AccessPointCounts> accessPointCounts(const Survey& survey) {
  const std::size_t tableSize = survey.accessPoints.size();
  std::vector<AccessPointCounts> counts(tableSize);
  // Index of the last point whose readings counted each access point, so
  // that a point holding two readings of one access point counts once.
  constexpr std::size_t kNotCounted = static_cast<std::size_t>(-1);
  std::vector<std::size_t> lastCountedPoint(tableSize, kNotCounted);
  const auto inTable = [tableSize](std::int32_t apNumber) {
    return apNumber >= 0 && static_cast<std::size_t>(apNumber) < tableSize;
  };

  for (std::size_t pointIndex = 0; pointIndex < survey.points.size(); ++pointIndex) {
    const DataPoint& point = survey.points[pointIndex];
    if (!point.isData() || !point.hasWifi()) continue;
    // The associated access point counts once per Wi-Fi data point, whether or not it also appears
    // among the readings.
    if (inTable(point.associatedAp)) ++counts[static_cast<std::size_t>(point.associatedAp)].associated;
    for (const ApReading& reading : point.readings) {
      if (!inTable(reading.apNumber) || reading.apNumber == point.associatedAp) continue;
      const auto apNumber = static_cast<std::size_t>(reading.apNumber);
      // Comparing with the current point's index skips a second reading of the same access point
      // at this point, and the marker never needs clearing between points.
      if (lastCountedPoint[apNumber] == pointIndex) continue;
      lastCountedPoint[apNumber] = pointIndex;
      ++counts[apNumber].unassociated;
    }
  }
  return counts;
}

}  // namespace corvanta
