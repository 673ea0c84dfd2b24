/*
 * Turns collected measurements into survey data points and respaces the points of a continuous
 * walk. findMergeTarget searches the trailing run of data points at the measurement's position,
 * newest first, and uses sameValues to find one that already holds identical values; when none
 * does, the caller can append a new point with appendMeasurementPoint, which numbers it from the
 * survey's counter. spaceToClick and stopContinuousWalk share the caller's lastClickNode index:
 * spacing moves it to the newest point, and stopping trims the unspaced tail and clears it.
 */
#include "survey/capture/capture_rules.h"

#include <algorithm>

namespace corvanta {

// The four counters are narrowed to 16 bits before comparing, the same narrowing
// appendMeasurementPoint applies, so counts that differ only above bit 15 compare equal.
bool sameValues(const DataPoint& point, const Measurement& m) {
  if (point.signalDbm != m.signalDbm || point.noiseDbm != m.noiseDbm || point.channel != m.channel ||
      point.rateMbps != m.rateMbps || point.associatedAp != m.apNumber ||
      point.txErrors != static_cast<std::uint16_t>(m.txErrors) ||
      point.rxErrors != static_cast<std::uint16_t>(m.rxErrors) ||
      point.collisions != static_cast<std::uint16_t>(m.collisions) ||
      point.multiCollisions != static_cast<std::uint16_t>(m.multiCollisions) || point.rttMs != m.rttMs) {
    return false;
  }
  // Each reading of the measurement needs a matching reading in the point, but readings the point
  // holds beyond those do not break equality, and a measurement with no readings passes this step.
  return std::all_of(m.accessPoints.begin(), m.accessPoints.end(), [&](const ApReading& wanted) {
    return std::any_of(point.readings.begin(), point.readings.end(), [&](const ApReading& held) {
      return held.apNumber == wanted.apNumber && held.signalDbm == wanted.signalDbm &&
             held.channel == wanted.channel && held.rateMbps == wanted.rateMbps && held.noiseDbm == wanted.noiseDbm &&
             held.attrA == wanted.attrA && held.attrB == wanted.attrB;
    });
  });
}

std::optional<std::size_t> findMergeTarget(const Survey& survey, const Measurement& measurement,
                                           bool collectingContinuous) {
  if (collectingContinuous || measurement.hasSpectrum()) return std::nullopt;
  // Walks back from the last point; the first non-data point or point at another position ends the
  // search, so only the trailing run at the measurement's position is ever looked at.
  for (std::size_t index = survey.points.size(); index-- > 0;) {
    const DataPoint& point = survey.points[index];
    if (!point.isData() || point.position != measurement.position) return std::nullopt;
    if (sameValues(point, measurement)) return index;
  }
  return std::nullopt;
}

void appendMeasurementPoint(Survey& survey, const Measurement& m) {
  DataPoint point;
  point.position = m.position;
  point.id = survey.nextPointId++;
  point.kind = PointKind::Data;
  // Only the spectrum and Wi-Fi bits of what was collected are kept on the point.
  point.flags = m.collected & (kFlagSpectrum | kFlagWifi);
  if (m.hasWifi()) {
    point.signalDbm = m.signalDbm;
    point.noiseDbm = m.noiseDbm;
    point.channel = m.channel;
    point.rateMbps = m.rateMbps;
    point.associatedAp = m.apNumber;
    point.txErrors = static_cast<std::uint16_t>(m.txErrors);
    point.rxErrors = static_cast<std::uint16_t>(m.rxErrors);
    point.collisions = static_cast<std::uint16_t>(m.collisions);
    point.multiCollisions = static_cast<std::uint16_t>(m.multiCollisions);
    point.rttMs = m.rttMs;
    point.readings = m.accessPoints;
  }
  if (m.hasSpectrum()) {
    // The survey keeps the device kind of the latest spectrum measurement appended.
    survey.spectrumDevice = m.spectrumKind;
    if (m.has24) point.sweep24.emplace(SpectrumSweep{{m.spectrum24.begin(), m.spectrum24.end()}});
    if (m.has5) point.sweep5.emplace(SpectrumSweep{{m.spectrum5.begin(), m.spectrum5.end()}});
    // A spectrum-only point gets its signal from its largest sweep amplitude and a fixed noise of
    // -100 instead of the Wi-Fi values it lacks.
    if (point.flags == kFlagSpectrum) {
      point.noiseDbm = -100;
      point.signalDbm = point.largestSweepAmplitude();
    }
  }
  survey.appendPoint(std::move(point));
}

bool spaceToClick(Survey& survey, std::optional<std::size_t>& lastClickNode, WorldPoint click) {
  auto& points = survey.points;
  std::size_t count = 0;
  // Counts the trailing data points back to and including lastClickNode; with no previous click
  // the whole trailing data run counts.
  for (std::size_t index = points.size(); index-- > 0;) {
    if (!points[index].isData()) break;
    ++count;
    if (lastClickNode && index == *lastClickNode) break;
  }
  if (count < 2) return false;
  const WorldPoint from = points.back().position;
  const std::int64_t steps = static_cast<std::int64_t>(count) - 1;
  // The last point supplies `from` because every point since the earlier click still sits there.
  // Example: 4 points, steps 3, from x=0, click x=300: factor 3 puts the newest at 300, then 200,
  // 100, and factor 0 leaves the oldest at 0.
  for (std::int64_t factor = steps; factor >= 0; --factor) {
    DataPoint& point = points[points.size() - 1 - static_cast<std::size_t>(steps - factor)];
    // The 64-bit product keeps factor times the distance from overflowing before the division,
    // which truncates toward zero.
    point.position.x = static_cast<std::int32_t>(from.x + factor * (static_cast<std::int64_t>(click.x) - from.x) / steps);
    point.position.y = static_cast<std::int32_t>(from.y + factor * (static_cast<std::int64_t>(click.y) - from.y) / steps);
  }
  // The newest point, now on the click, is where the next spacing counts back to.
  lastClickNode = points.size() - 1;
  return true;
}

bool stopContinuousWalk(Survey& survey, std::optional<std::size_t>& lastClickNode) {
  auto& points = survey.points;
  // Pops trailing data points down to, but not including, the last click node; with no click node
  // every trailing data point goes.
  while (!points.empty() && points.back().isData() && !(lastClickNode && points.size() - 1 == *lastClickNode)) {
    points.pop_back();
  }
  lastClickNode.reset();
  return survey.closeLastSegment();
}

}  // namespace corvanta
