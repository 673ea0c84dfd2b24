#include "graphs/value_graphs.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/cell_statistics.h"
#include "analysis/value_extraction.h"
#include "analysis/value_grid.h"
#include "graphs/contour_graph.h"

namespace corvanta {
namespace {

constexpr std::int32_t kWifiValueBits = 0xFF;

// Subset styling, by the value's place among the values shown. Colours are
// Windows colour values 0x00BBGGRR; a value's deviation lines take the
// deviation colour of the same place, which goes with the value's colour.
constexpr std::array<std::uint32_t, 7> kValueColours = {0xFF0000, 0x0000FF, 0x008000, 0xD4FF7F,
                                                        0xFF8080, 0x00CEF2, 0xFF00FF};
constexpr std::array<std::uint32_t, 7> kDeviationColours = {0x800000, 0x5BADFF, 0x00FF00, 0x8E8E38,
                                                            0x800080, 0x008080, 0x000080};
// Solid markers first, so that the first values stand out.
constexpr std::array<MarkerShape, 12> kMarkers = {
    MarkerShape::DotSolid, MarkerShape::SquareSolid, MarkerShape::DiamondSolid, MarkerShape::UpTriangleSolid,
    MarkerShape::DownTriangleSolid, MarkerShape::Plus, MarkerShape::Cross, MarkerShape::Dot,
    MarkerShape::Square, MarkerShape::Diamond, MarkerShape::UpTriangle, MarkerShape::DownTriangle};
constexpr std::array<LineType, 4> kValueLines = {
    LineType{LineDash::Solid, 1}, LineType{LineDash::Dash, 1}, LineType{LineDash::DashDot, 1},
    LineType{LineDash::Solid, 2}};
constexpr std::array<LineType, 2> kDeviationLines = {LineType{LineDash::Dot, 1}, LineType{LineDash::DashDotDot, 1}};

constexpr std::uint32_t kLocationLabelColour = 0x000080;

// The plotting methods in the order of the "GraphType" choices: cross
// sections offer "Bar", stretched trails do not, so the same index names
// different methods in the two lists.
constexpr std::array<SeriesMethod, 10> kCrossSectionMethods = {
    SeriesMethod::Points,
    SeriesMethod::PointsPlusLine,
    SeriesMethod::PointsPlusSpline,
    SeriesMethod::PointsPlusBestFitLine,
    SeriesMethod::PointsPlusBestFitCurve,
    SeriesMethod::Line,
    SeriesMethod::Spline,
    SeriesMethod::Bar,
    SeriesMethod::Area,
    SeriesMethod::Stick,
};
constexpr std::array<SeriesMethod, 9> kTrailMethods = {
    SeriesMethod::Points,
    SeriesMethod::PointsPlusLine,
    SeriesMethod::PointsPlusSpline,
    SeriesMethod::PointsPlusBestFitLine,
    SeriesMethod::PointsPlusBestFitCurve,
    SeriesMethod::Line,
    SeriesMethod::Spline,
    SeriesMethod::Area,
    SeriesMethod::Stick,
};
constexpr std::array<ScatterMethod, 3> kScatterMethods = {ScatterMethod::Points, ScatterMethod::Line,
                                                          ScatterMethod::PointsPlusLine};
// "GraphType" of a new graph; also what a value outside the list means.
constexpr int kDefaultGraphType = 1;

template <std::size_t N, typename T>
T methodOf(const std::array<T, N>& methods, std::int32_t graphType) {
  const bool known = graphType >= 0 && static_cast<std::size_t>(graphType) < N;
  return methods[known ? static_cast<std::size_t>(graphType) : static_cast<std::size_t>(kDefaultGraphType)];
}

// Deviation lines show where the spread lies, not a fit: points beside
// points, a spline beside a spline, a plain line otherwise.
SeriesMethod deviationMethod(SeriesMethod valueMethod) {
  switch (valueMethod) {
    case SeriesMethod::Points: return SeriesMethod::Points;
    case SeriesMethod::Spline:
    case SeriesMethod::PointsPlusSpline: return SeriesMethod::Spline;
    default: return SeriesMethod::Line;
  }
}

// The legend name of a value subset.
std::string subsetName(int kind) {
  static const std::array<const char*, 9> kNames = {
      "Signal-to-Noise Ratio", "Signal Level",           "Noise Level",     "Receive Errors", "Transmit Errors",
      "Collision Errors",      "Multi-Collision Errors", "Round Trip Time", "# Data Points"};
  return kNames[static_cast<std::size_t>(kind)];
}

// A value the chart shows and whether its deviation lines go with it.
struct PlottedValue {
  int kind = 0;   // ValueKind 0..7 or kDataPointCountKind
  bool deviation = false;
};

// The values of "Values" in chart order: the data point count first, then
// bits 0x01 to 0x80. A mask selecting none of them shows the
// signal-to-noise ratio. The count has no deviation.
std::vector<PlottedValue> plottedValues(const GraphKeys& item, bool countAllowed, bool deviationsAllowed) {
  std::int32_t mask = item.values & (kWifiValueBits | (countAllowed ? kDataPointCountBit : 0));
  if (mask == 0) mask = 1;
  std::vector<PlottedValue> values;
  if ((mask & kDataPointCountBit) != 0) values.push_back({kDataPointCountKind, false});
  for (int kind = 0; kind < 8; ++kind) {
    const std::int32_t bit = 1 << kind;
    if ((mask & bit) != 0) values.push_back({kind, deviationsAllowed && (item.stdDev & bit) != 0});
  }
  return values;
}

std::string valueAxisLabel(const std::vector<PlottedValue>& values) {
  return values.size() == 1 ? valueAxisName(values.front().kind) : std::string("Measured Values");
}

enum class SubsetRole { Upper, Mean, Lower };

struct Subset {
  int kind = 0;
  SubsetRole role = SubsetRole::Mean;
};

// The subsets of the values, styled, in chart order: for a value with its
// deviation mean + sigma, mean, mean - sigma; the series come back empty of
// points.
struct StyledSubsets {
  std::vector<Subset> subsets;
  std::vector<ChartSeries> series;
  bool pointsOnly = false;   // the value subsets are plotted as points alone
};

StyledSubsets styleSubsets(const std::vector<PlottedValue>& values, SeriesMethod method) {
  StyledSubsets styled;
  styled.pointsOnly = method == SeriesMethod::Points;
  for (std::size_t n = 0; n < values.size(); ++n) {
    const PlottedValue& value = values[n];
    ChartSeries mean;
    mean.label = subsetName(value.kind);
    mean.colour = bgraFromWindowsColour(kValueColours[n % kValueColours.size()]);
    mean.marker = kMarkers[n % kMarkers.size()];
    mean.line = kValueLines[n % kValueLines.size()];
    mean.method = method;
    if (!value.deviation) {
      styled.subsets.push_back({value.kind, SubsetRole::Mean});
      styled.series.push_back(std::move(mean));
      continue;
    }
    ChartSeries deviation;
    deviation.colour = bgraFromWindowsColour(kDeviationColours[n % kDeviationColours.size()]);
    deviation.marker = mean.marker;
    deviation.line = kDeviationLines[n % kDeviationLines.size()];
    deviation.method = deviationMethod(method);
    ChartSeries lower = deviation;
    // One legend entry stands for both lines.
    lower.label = "StDev";
    styled.subsets.push_back({value.kind, SubsetRole::Upper});
    styled.series.push_back(std::move(deviation));
    styled.subsets.push_back({value.kind, SubsetRole::Mean});
    styled.series.push_back(std::move(mean));
    styled.subsets.push_back({value.kind, SubsetRole::Lower});
    styled.series.push_back(std::move(lower));
  }
  return styled;
}

double cellMean(const CellStatistics& cell, int kind) {
  if (kind == kDataPointCountKind) return static_cast<double>(cell.wifiCount());
  return cell.mean(static_cast<CellWifiValue>(kind));
}

double cellDeviation(const CellStatistics& cell, int kind) {
  if (kind == kDataPointCountKind) return 0.0;
  return cell.standardDeviation(static_cast<CellWifiValue>(kind));
}

// Appends one point per subset at `x` from a cell's statistics; a cell
// without Wi-Fi points (or none) gives nulls. A deviation of 0 beside
// points alone would hide under the mean's marker and is left out.
void appendCell(StyledSubsets& styled, double x, const CellStatistics* cell) {
  for (std::size_t i = 0; i < styled.subsets.size(); ++i) {
    const Subset& subset = styled.subsets[i];
    double y = kChartNullValue;
    if (cell != nullptr && cell->wifiCount() > 0) {
      const double mean = cellMean(*cell, subset.kind);
      const double deviation = cellDeviation(*cell, subset.kind);
      if (subset.role == SubsetRole::Mean) {
        y = mean;
      } else if (!(styled.pointsOnly && deviation == 0.0)) {
        y = subset.role == SubsetRole::Upper ? mean + deviation : mean - deviation;
      }
    }
    styled.series[i].xs.push_back(x);
    styled.series[i].ys.push_back(y);
  }
}

std::int64_t ceilDiv(std::int64_t numerator, std::int64_t denominator) {
  return (numerator + denominator - 1) / denominator;
}

std::int32_t saturated(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

GraphedArea collectionAreaOf(const Survey& survey, DisplayUnit unit) {
  GraphOptions options;
  options.graphSize = GraphSize::CollectionArea;
  options.displayUnit = unit;
  return computeGraphedArea(options, survey);
}

// An inclusive range of a pair of keys, swapped when given in reverse;
// none when both are 0.
struct Span {
  std::int64_t low = 0;
  std::int64_t high = 0;
  bool contains(std::int64_t value) const { return value >= low && value <= high; }
};

std::optional<Span> keyRange(std::int32_t first, std::int32_t second) {
  if (first == 0 && second == 0) return std::nullopt;
  return Span{std::min(first, second), std::max(first, second)};
}

// A pair of length keys in whole display units; none when both keys are 0
// (keys that only round to 0 still limit).
std::optional<Span> lengthKeyRange(std::int32_t firstMm, std::int32_t secondMm, DisplayUnit unit) {
  if (firstMm == 0 && secondMm == 0) return std::nullopt;
  const std::int32_t first = toDisplayUnitsRounded(firstMm, unit);
  const std::int32_t second = toDisplayUnitsRounded(secondMm, unit);
  return Span{std::min(first, second), std::max(first, second)};
}

bool isWifiPoint(const DataPoint& point) { return point.isData() && point.hasWifi(); }

std::int32_t displayUnitsToMm(std::int32_t units, DisplayUnit unit) {
  return convertLengthRounded(units, lengthUnitOf(unit), LengthUnit::Millimetres);
}

// The smallest size from `size` up for which `fits` holds; `fits` must turn
// true at `largest` and stay true above.
template <typename Fits>
std::int64_t smallestFittingSize(std::int64_t size, std::int64_t largest, Fits fits) {
  if (fits(size)) return size;
  std::int64_t low = size;       // does not fit
  std::int64_t high = std::max(largest, size + 1);
  while (high - low > 1) {
    const std::int64_t middle = low + (high - low) / 2;
    (fits(middle) ? high : low) = middle;
  }
  return high;
}

}  // namespace

int singleSelectedValueKind(const GraphKeys& item) {
  const bool scatter = item.subType() == GraphSubType::Scatter3D;
  const std::vector<PlottedValue> values = plottedValues(item, !scatter, false);
  return values.size() == 1 ? values.front().kind : -1;
}

ChartSpec crossSectionChart(const Survey& survey, const GraphKeys& item, DisplayUnit unit, CrossSectionBand* band) {
  const std::vector<PlottedValue> values = plottedValues(item, true, true);
  StyledSubsets styled = styleSubsets(values, methodOf(kCrossSectionMethods, item.graphType));
  const auto subsetCount = static_cast<std::int64_t>(styled.subsets.size());

  const GraphedArea area = collectionAreaOf(survey, unit);
  const bool eastWest = item.crossSectionOrientation != 1;
  const std::int64_t alongStart = eastWest ? area.xMin : area.yMin;
  const std::int64_t alongEnd = eastWest ? area.xMax : area.yMax;
  const std::int64_t acrossStart = eastWest ? area.yMin : area.xMin;
  const std::int64_t acrossEnd = eastWest ? area.yMax : area.xMax;

  // N = ceil(extent / size) + 1 cells cover the extent; the cells grow until
  // every subset's points together stay within the chart's budget.
  const std::int64_t extent = alongEnd - alongStart;
  const std::int64_t maxCells = kMaxValueChartPoints / subsetCount;
  std::int64_t size = std::clamp(toDisplayUnitsRounded(item.cellSizeMm, unit), kMinCrossSectionCell,
                                 kMaxCrossSectionCell);
  size = std::max(size, ceilDiv(extent, maxCells - 1));
  const std::int64_t cellCount = ceilDiv(extent, size) + 1;

  // The band: as thick as asked round the location, moved inside the
  // extent across the line, or the whole extent when it is wider. A
  // negative thickness from a file counts as 0.
  const std::int64_t thickness = std::max(0, toDisplayUnitsRounded(item.crossSectionDepthMm, unit));
  const std::int64_t centre = toDisplayUnitsRounded(item.crossSectionLocationMm, unit);
  const std::int64_t half = (thickness + 1) / 2;
  std::int64_t bandLow = centre - half;
  std::int64_t bandHigh = centre + half;
  if (bandLow < acrossStart && bandHigh > acrossEnd) {
    bandLow = acrossStart;
    bandHigh = acrossEnd;
  } else if (bandLow < acrossStart) {
    bandLow = acrossStart;
    bandHigh = acrossStart + 2 * half;
  } else if (bandHigh > acrossEnd) {
    bandHigh = acrossEnd;
    bandLow = acrossEnd - 2 * half;
  }
  const Span bandSpan{bandLow, bandHigh};
  const std::optional<Span> width = lengthKeyRange(item.rangeMin, item.rangeMax, unit);

  // The points in the band and the width range, in order along the line.
  std::vector<std::pair<std::int64_t, const DataPoint*>> inBand;
  for (const DataPoint& point : survey.points) {
    if (!isWifiPoint(point)) continue;
    const std::int64_t x = toDisplayUnitsRounded(point.position.x, unit);
    const std::int64_t y = toDisplayUnitsRounded(point.position.y, unit);
    const std::int64_t along = eastWest ? x : y;
    const std::int64_t across = eastWest ? y : x;
    if (!bandSpan.contains(across) || (width && !width->contains(along))) continue;
    inBand.emplace_back(along, &point);
  }
  std::stable_sort(inBand.begin(), inBand.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CellStatistics> cells(static_cast<std::size_t>(cellCount));
  for (const auto& [along, point] : inBand) {
    const std::int64_t cell = std::clamp<std::int64_t>((along - alongStart) / size, 0, cellCount - 1);
    cells[static_cast<std::size_t>(cell)].addWifi(*point);
  }

  ChartSpec chart;
  std::optional<Span> plotted;
  const std::int64_t reach = (size + 1) / 2;
  for (std::int64_t i = 0; i < cellCount; ++i) {
    const std::int64_t cellCentre = alongStart + size / 2 + i * size;
    const Span span{cellCentre - reach, cellCentre + reach};
    if (width && (span.high < width->low || span.low > width->high)) continue;
    appendCell(styled, static_cast<double>(cellCentre), &cells[static_cast<std::size_t>(i)]);
    if (!plotted) plotted = span;
    plotted->high = span.high;
  }
  chart.series = std::move(styled.series);
  if (plotted) chart.xRange = AxisRange{static_cast<double>(plotted->low), static_cast<double>(plotted->high)};
  chart.xAxisLabel = positionAxisLabel(eastWest ? 'X' : 'Y', unit);
  chart.yAxisLabel = valueAxisLabel(values);
  chart.plotNote = std::string(eastWest ? "Y" : "X") + ": From " + std::to_string(bandLow) + " to " +
                   std::to_string(bandHigh);

  if (band != nullptr) {
    *band = CrossSectionBand{saturated(bandLow), saturated(bandHigh),
                             displayUnitsToMm(saturated(acrossStart), unit),
                             displayUnitsToMm(saturated(acrossEnd), unit)};
  }
  return chart;
}

ChartSpec stretchedTrailChart(const Survey& survey, const GraphKeys& item, DisplayUnit unit) {
  const std::vector<PlottedValue> values = plottedValues(item, true, true);
  StyledSubsets styled = styleSubsets(values, methodOf(kTrailMethods, item.graphType));
  const auto subsetCount = static_cast<std::int64_t>(styled.subsets.size());

  // Square cells over the collection area, numbered row by row from the
  // top; they grow until there are few enough of them.
  const GraphedArea area = collectionAreaOf(survey, unit);
  const std::int64_t areaWidth = area.width();
  const std::int64_t areaHeight = area.height();
  const auto cellsOf = [&](std::int64_t side) { return ceilDiv(areaWidth, side) * ceilDiv(areaHeight, side); };
  const std::int64_t size = smallestFittingSize(
      std::clamp(toDisplayUnitsRounded(item.cellSizeMm, unit), 1, kMaxTrailCell),
      std::max(areaWidth, areaHeight), [&](std::int64_t side) { return cellsOf(side) <= kMaxTrailCells; });
  const std::int64_t columns = ceilDiv(areaWidth, size);
  const std::int64_t rows = ceilDiv(areaHeight, size);

  struct Place {
    std::int32_t x = 0;   // display units
    std::int32_t y = 0;
    std::int64_t cell = 0;
  };
  const auto placeOf = [&](const DataPoint& point) {
    Place place{toDisplayUnitsRounded(point.position.x, unit), toDisplayUnitsRounded(point.position.y, unit), 0};
    const std::int64_t row = std::clamp<std::int64_t>((area.yMax - std::int64_t{place.y}) / size, 0, rows - 1);
    const std::int64_t column = std::clamp<std::int64_t>((place.x - std::int64_t{area.xMin}) / size, 0, columns - 1);
    place.cell = row * columns + column;
    return place;
  };

  // Statistics of the visited cells only: most of a large grid stays empty.
  std::unordered_map<std::int64_t, CellStatistics> cells;
  for (const DataPoint& point : survey.points) {
    if (isWifiPoint(point)) cells[placeOf(point).cell].addWifi(point);
  }

  // The walk: a point is a candidate when it enters another cell than the
  // point before it and its stride lies in the range. The stride counter
  // moves on after each point that stands somewhere else than the one
  // before it (the first point always does).
  struct Visit {
    std::int64_t stride = 0;
    Place place;
  };
  const std::optional<Span> strideRange = keyRange(item.rangeMin, item.rangeMax);
  std::vector<Visit> candidates;
  std::int64_t stride = 1;
  const DataPoint* previous = nullptr;
  std::int64_t previousCell = -1;
  for (const DataPoint& point : survey.points) {
    if (!isWifiPoint(point)) continue;
    const Place place = placeOf(point);
    if ((previous == nullptr || place.cell != previousCell) && (!strideRange || strideRange->contains(stride))) {
      candidates.push_back({stride, place});
    }
    if (previous == nullptr || point.position != previous->position) ++stride;
    previous = &point;
    previousCell = place.cell;
  }

  // Even thinning: each candidate adds its share of the point budget, and a
  // candidate is plotted whenever a whole point has built up.
  std::vector<Visit> plotted;
  if (!candidates.empty()) {
    const double share = static_cast<double>(kMaxValueChartPoints) / static_cast<double>(subsetCount) /
                         static_cast<double>(candidates.size());
    double budget = 0.0;
    for (const Visit& visit : candidates) {
      budget += share;
      if (budget < 0.9999) continue;
      budget -= 1.0;
      plotted.push_back(visit);
    }
  }
  for (const Visit& visit : plotted) {
    appendCell(styled, static_cast<double>(visit.stride), &cells.at(visit.place.cell));
  }

  ChartSpec chart;
  chart.xAxisLabel = "Strides Taken";
  chart.yAxisLabel = valueAxisLabel(values);

  // Location labels a little above the highest value of every q-th plotted
  // point; the first is left-aligned so that it stays inside the plot.
  std::optional<double> lowest;
  std::optional<double> highest;
  for (const ChartSeries& series : styled.series) {
    for (double y : series.ys) {
      if (y == kChartNullValue) continue;
      lowest = std::min(lowest.value_or(y), y);
      highest = std::max(highest.value_or(y), y);
    }
  }
  if (!plotted.empty() && highest) {
    const double lift = 0.01 * (*highest - *lowest);
    const std::size_t every = std::max<std::size_t>(1, (plotted.size() + 9) / 10);
    for (std::size_t j = 0; j < plotted.size(); j += every) {
      std::optional<double> top;
      for (const ChartSeries& series : styled.series) {
        if (series.ys[j] != kChartNullValue) top = std::max(top.value_or(series.ys[j]), series.ys[j]);
      }
      if (!top) continue;
      ChartAnnotation label;
      label.at = {static_cast<double>(plotted[j].stride), *top + lift};
      label.colour = bgraFromWindowsColour(kLocationLabelColour);
      label.text = "(" + std::to_string(plotted[j].place.x) + "," + std::to_string(plotted[j].place.y) + ")";
      label.align = j == 0 ? TextAlign::Left : TextAlign::Centre;
      chart.annotations.push_back(std::move(label));
    }
    // Room above the highest value for its label; bars, areas and sticks
    // stand on zero, which stays in view.
    double low = *lowest;
    double high = *highest;
    const SeriesMethod method = styled.series.front().method;
    if (method == SeriesMethod::Area || method == SeriesMethod::Stick) {
      low = std::min(low, 0.0);
      high = std::max(high, 0.0);
    }
    const double room = high > low ? 0.08 * (high - low) : 1.0;
    chart.yRange = AxisRange{high > low ? low : low - 1.0, high + room};
  }
  chart.series = std::move(styled.series);
  return chart;
}

ChartSpec scatterGraphChart(const Survey& survey, const GraphKeys& item, DisplayUnit unit) {
  const std::vector<PlottedValue> values = plottedValues(item, false, false);
  const auto subsetCount = static_cast<std::int64_t>(values.size());
  const std::optional<Span> xRange = lengthKeyRange(item.xAxisRangeMinMm, item.xAxisRangeMaxMm, unit);
  const std::optional<Span> yRange = lengthKeyRange(item.yAxisRangeMinMm, item.yAxisRangeMaxMm, unit);
  const std::optional<Span> zRange = keyRange(item.zAxisRangeMin, item.zAxisRangeMax);

  // The points in survey order; a trail break is a point without values.
  struct ScatterPoint {
    double x = 0.0;
    double y = 0.0;
    const DataPoint* point = nullptr;   // none for a trail break
  };
  std::vector<ScatterPoint> points;
  for (const DataPoint& point : survey.points) {
    if (!point.isData()) {
      // Where the last point stood, so that the break adds nothing to the extent.
      ScatterPoint gap;
      if (!points.empty()) gap = {points.back().x, points.back().y, nullptr};
      points.push_back(gap);
      continue;
    }
    if (!point.hasWifi()) continue;
    const double x = toDisplayUnitsExact(point.position.x, unit);
    const double y = toDisplayUnitsExact(point.position.y, unit);
    const auto within = [](const std::optional<Span>& range, double value) {
      return !range || (value >= static_cast<double>(range->low) && value <= static_cast<double>(range->high));
    };
    if (within(xRange, x) && within(yRange, y)) points.push_back({x, y, &point});
  }

  ChartSpec chart;
  chart.dimension = ChartDimension::ThreeD;
  const ScatterMethod method = methodOf(kScatterMethods, item.graphType);
  for (std::size_t n = 0; n < values.size(); ++n) {
    ChartScatterSeries series;
    series.label = subsetName(values[n].kind);
    series.colour = bgraFromWindowsColour(kValueColours[n % kValueColours.size()]);
    series.marker = kMarkers[n % kMarkers.size()];
    series.method = method;
    chart.scatter.push_back(std::move(series));
  }

  const auto rawValue = [](const DataPoint& point, int kind) -> double {
    switch (static_cast<ValueKind>(kind)) {
      case ValueKind::SignalToNoise: return std::max(0, point.signalDbm - point.noiseDbm);
      case ValueKind::SignalLevel: return point.signalDbm;
      case ValueKind::NoiseLevel: return point.noiseDbm;
      case ValueKind::ReceiveErrors: return point.rxErrors;
      case ValueKind::TransmitErrors: return point.txErrors;
      case ValueKind::Collisions: return point.collisions;
      case ValueKind::MultipleCollisions: return point.multiCollisions;
      case ValueKind::RoundTripTime: return point.rttMs;
    }
    return kChartNullValue;
  };

  if (!points.empty()) {
    const std::size_t perSubset = static_cast<std::size_t>(kMaxValueChartPoints / subsetCount);
    const double share = static_cast<double>(kMaxValueChartPoints) / static_cast<double>(subsetCount) /
                         static_cast<double>(points.size());
    double budget = 0.0;
    std::size_t taken = 0;
    for (const ScatterPoint& scatterPoint : points) {
      budget += share;
      if (budget < 0.9999) continue;
      budget -= 1.0;
      if (taken == perSubset) break;
      ++taken;
      for (std::size_t n = 0; n < values.size(); ++n) {
        ChartScatterSeries& series = chart.scatter[n];
        double value = kChartNullValue;
        if (scatterPoint.point != nullptr) {
          value = rawValue(*scatterPoint.point, values[n].kind);
          if (zRange && !(value >= static_cast<double>(zRange->low) && value <= static_cast<double>(zRange->high))) {
            value = kChartNullValue;
          }
        }
        series.xs.push_back(scatterPoint.x);
        series.ys.push_back(scatterPoint.y);
        series.values.push_back(value);
      }
    }
  }

  const auto axisRange = [](const std::optional<Span>& range) -> std::optional<AxisRange> {
    if (!range || range->low >= range->high) return std::nullopt;
    return AxisRange{static_cast<double>(range->low), static_cast<double>(range->high)};
  };
  chart.xRange = axisRange(xRange);
  chart.yRange = axisRange(yRange);
  chart.zRange = axisRange(zRange);
  chart.xAxisLabel = positionAxisLabel('X', unit);
  chart.yAxisLabel = positionAxisLabel('Y', unit);
  chart.zAxisLabel = valueAxisLabel(values);
  return chart;
}

}  // namespace corvanta
