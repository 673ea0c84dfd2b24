// Feeds sample sets and graphed areas to the contour graph's surface: data
// points on a floor, in clusters, at one place or spread out, any detail
// level, unit, area, Z range, value and access-point selection. The grid
// must come out with at most 8000 finite points and finite extremes, and a
// contour scale with at least one level; or the "area too large" failure.
//
// The input is read through FuzzedDataProvider, which turns any bytes into
// values of the ranges asked for, so that most inputs are plausible surveys:
// a floor of 1 to 40 m a side, positions on it in millimetres, signal
// levels of -95 to -20 dBm and noise of -95 to -70 dBm, a few access-point
// readings per point and the ends of walk segments.
//
// The cost of a run is the graphed area's, not the detail level's (the grid
// has at most 8000 points whatever the detail): the approximation works on
// one lattice node per display unit of the area, up to 2^22 nodes, each
// level of it refined over the whole lattice. A floor of up to 40 m keeps a
// run to milliseconds: 40 x 40 m is 17,000 nodes in feet, whose work arrays
// the sanitizers' allocator still hands out from its pools (an 80 m floor's
// are mapped and zeroed page by page on every run, and ran 5 times
// slower). The code paths are the same at any floor size; sites so large
// that the lattice is scaled down to 2^22 nodes (over 2 km a side in metres)
// are left to the unit tests: one such run takes a second or more under the
// sanitizers, and inputs the fuzzer derived from one would stay that large,
// so even a rare one brought the whole run down to a few inputs a second.
// Seeds:
// fuzz/corpus/value_grid_fuzz, made by scripts/make-fuzz-seeds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "analysis/contour_scale.h"
#include "analysis/value_grid.h"

namespace {

// The order of the reads below is the input's layout, which the seed
// generator writes: change both together.
constexpr std::int32_t kLargestFloorMm = 40'000;
constexpr std::size_t kMostPoints = 400;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvanta;
  FuzzedDataProvider in(data, size);

  GraphOptions options;
  options.displayUnit = in.ConsumeBool() ? DisplayUnit::Metres : DisplayUnit::Feet;
  options.dimension = in.ConsumeBool() ? GraphDimension::ThreeD : GraphDimension::TwoD;
  options.valueToPlot = static_cast<ValueKind>(in.ConsumeIntegralInRange(0, 7));
  const char* const groups[] = {"All", "Associated", "Non-Associated", "Networked", "Non-Networked", "ap0 ap1"};
  options.apsToInclude = groups[in.ConsumeIntegralInRange(0, 5)];
  options.dataPointsIncluded = in.ConsumeBool() ? CellSamples::All : CellSamples::StrongestAccessPoint;
  options.detailLevel = in.ConsumeIntegralInRange(1, 25);
  options.graphSize = static_cast<GraphSize>(in.ConsumeIntegralInRange(0, 2));
  options.contour.regions = in.ConsumeIntegralInRange(1, 256);

  // The floor, and where on it the walk is.
  const std::int32_t floorWidthMm = in.ConsumeIntegralInRange<std::int32_t>(1000, kLargestFloorMm);
  const std::int32_t floorHeightMm = in.ConsumeIntegralInRange<std::int32_t>(1000, kLargestFloorMm);
  const auto onFloor = [&](std::int32_t sideMm) { return in.ConsumeIntegralInRange<std::int32_t>(0, sideMm); };

  // User-defined axis ranges: anywhere from a little off the floor to past it.
  if (in.ConsumeBool()) {
    const auto axis = [&](std::int32_t sideMm) { return in.ConsumeIntegralInRange<std::int32_t>(-5000, sideMm + 5000); };
    options.xAxisRangeMinMm = axis(floorWidthMm);
    options.xAxisRangeMaxMm = axis(floorWidthMm);
    options.yAxisRangeMinMm = axis(floorHeightMm);
    options.yAxisRangeMaxMm = axis(floorHeightMm);
  }
  if (in.ConsumeBool()) {
    options.zAxisRangeMin = in.ConsumeIntegralInRange(-128, 127);
    options.zAxisRangeMax = in.ConsumeIntegralInRange(-128, 127);
  }

  Survey survey;
  survey.accessPoints = {{"ap0/Ch1", "a", 0, 1}, {"ap1/Ch6", "b", 0, 1}, {"ap2/Ch11", "", 0, 0}};
  while (in.remaining_bytes() > 0 && survey.points.size() < kMostPoints) {
    switch (in.ConsumeIntegralInRange(0, 15)) {
      case 0:  // the end of a walk segment
        survey.points.push_back(DataPoint::segmentEnd());
        continue;
      case 1:  // a point repeating the previous position (a surveyor standing still)
        if (!survey.points.empty() && survey.points.back().isData()) {
          DataPoint again = survey.points.back();
          again.signalDbm = static_cast<std::int16_t>(in.ConsumeIntegralInRange(-95, -20));
          survey.points.push_back(again);
          continue;
        }
        break;
      default:
        break;
    }
    DataPoint point;
    point.position = {onFloor(floorWidthMm), onFloor(floorHeightMm)};
    point.flags = kFlagWifi;
    point.signalDbm = static_cast<std::int16_t>(in.ConsumeIntegralInRange(-95, -20));
    point.noiseDbm = static_cast<std::int16_t>(in.ConsumeIntegralInRange(-95, -70));
    point.associatedAp = in.ConsumeIntegralInRange(-1, 2);
    point.txErrors = in.ConsumeIntegral<std::uint8_t>();
    point.rxErrors = in.ConsumeIntegral<std::uint8_t>();
    point.collisions = in.ConsumeIntegralInRange<std::uint16_t>(0, 15);
    point.multiCollisions = in.ConsumeIntegralInRange<std::uint16_t>(0, 15);
    point.rttMs = static_cast<std::int16_t>(in.ConsumeIntegralInRange(0, 500));
    const int readings = in.ConsumeIntegralInRange(0, 3);
    for (int r = 0; r < readings; ++r) {
      ApReading reading;
      reading.apNumber = in.ConsumeIntegralInRange(0, 3);
      reading.signalDbm = in.ConsumeIntegralInRange(-95, -20);
      point.readings.push_back(reading);
    }
    survey.points.push_back(point);
  }

  const GraphedArea area = computeGraphedArea(options, survey);
  if (area.xMax < area.xMin || area.yMax < area.yMin) std::abort();
  auto grid = computeValueGrid(options, survey, area);
  if (!grid) return 0;  // the area is too large: a message, not a crash
  const ValueGrid& surface = grid.value();
  const auto points = static_cast<std::size_t>(surface.cols) * static_cast<std::size_t>(surface.rows);
  if (surface.cols < 1 || surface.rows < 1 || points > kMaxGridPoints) std::abort();
  if (surface.gx.size() != points || surface.gy.size() != points || surface.gz.size() != points) std::abort();
  if (!std::isfinite(surface.minimum) || !std::isfinite(surface.maximum)) std::abort();
  for (float z : surface.gz) {
    if (!std::isfinite(z)) std::abort();
  }
  const ContourScale scale = computeContourScale(surface.minimum, surface.maximum, options.contour);
  if (scale.levelCount < 1 || scale.palette.size() != static_cast<std::size_t>(scale.levelCount)) std::abort();
  if (!(scale.interval > 0.0) || !(scale.lowestLevel <= scale.highestLevel)) std::abort();
  return 0;
}
