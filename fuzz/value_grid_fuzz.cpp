// Feeds random sample sets and graphed areas to the contour graph's surface:
// data points anywhere (clusters, one place, far apart), any detail level,
// unit, area, Z range, value and access-point selection. The grid must come
// out with at most 8000 finite points and finite extremes, and a
// contour scale with at least one level; or the "area too large" failure.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "analysis/contour_scale.h"
#include "analysis/value_grid.h"

namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return used_ >= size_; }
  std::uint8_t byte() { return used_ < size_ ? data_[used_++] : 0; }
  std::int32_t int32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | byte();
    return static_cast<std::int32_t>(value);
  }
  // Mostly small numbers round `centre`, sometimes anything.
  std::int32_t coordinate(std::int32_t centre) {
    const std::uint8_t shape = byte();
    if (shape < 200) return centre + static_cast<std::int8_t>(byte()) * 500;
    if (shape < 240) return centre;
    return int32();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvanta;
  Bytes in(data, size);

  GraphOptions options;
  options.displayUnit = in.byte() % 2 == 0 ? DisplayUnit::Feet : DisplayUnit::Metres;
  options.valueToPlot = static_cast<ValueKind>(in.byte() % 8);
  const char* const groups[] = {"All", "Associated", "Non-Associated", "Networked", "Non-Networked", "ap0 ap1"};
  options.apsToInclude = groups[in.byte() % 6];
  options.dataPointsIncluded = in.byte() % 2 == 0 ? CellSamples::StrongestAccessPoint : CellSamples::All;
  options.detailLevel = 1 + in.byte() % 25;
  options.graphSize = static_cast<GraphSize>(in.byte() % 3);
  options.dimension = in.byte() % 4 == 0 ? GraphDimension::ThreeD : GraphDimension::TwoD;
  if (in.byte() % 2 == 0) {
    options.xAxisRangeMinMm = in.coordinate(0);
    options.xAxisRangeMaxMm = in.coordinate(0);
    options.yAxisRangeMinMm = in.coordinate(0);
    options.yAxisRangeMaxMm = in.coordinate(0);
  }
  if (in.byte() % 4 == 0) {
    options.zAxisRangeMin = static_cast<std::int8_t>(in.byte());
    options.zAxisRangeMax = static_cast<std::int8_t>(in.byte());
  }
  options.contour.regions = 1 + in.byte();

  Survey survey;
  survey.accessPoints = {{"ap0/Ch1", "a", 0, 1}, {"ap1/Ch6", "b", 0, 1}, {"ap2/Ch11", "", 0, 0}};
  const std::int32_t centreX = in.coordinate(0);
  const std::int32_t centreY = in.coordinate(0);
  while (!in.empty() && survey.points.size() < 400) {
    if (in.byte() % 16 == 0) {
      survey.points.push_back(DataPoint::segmentEnd());
      continue;
    }
    DataPoint point;
    point.position = {in.coordinate(centreX), in.coordinate(centreY)};
    point.flags = kFlagWifi;
    point.signalDbm = static_cast<std::int16_t>(-static_cast<int>(in.byte() % 128));
    point.noiseDbm = static_cast<std::int16_t>(-static_cast<int>(in.byte() % 128));
    point.associatedAp = static_cast<std::int32_t>(in.byte() % 4) - 1;
    point.rxErrors = in.byte();
    point.rttMs = static_cast<std::int16_t>(in.byte());
    const int readings = in.byte() % 4;
    for (int r = 0; r < readings; ++r) {
      ApReading reading;
      reading.apNumber = in.byte() % 4;
      reading.signalDbm = -static_cast<int>(in.byte() % 128);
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
