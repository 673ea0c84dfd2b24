#include "graphs/area_plot.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <utility>

#include "graphs/contour_graph.h"

namespace corvanta {
namespace {

// The option value that switches a region kind on ("Yes").
constexpr std::int32_t kYes = 0;

constexpr std::array<std::uint32_t, 14> kRegionColours = {
    0xFF0000, 0x0000FF, 0x008000, 0xD4FF7F, 0x800080, 0x00CEF2, 0x00FF00,
    0x800000, 0x000080, 0x5BADFF, 0x8E8E38, 0x008080, 0xFF8080, 0xFF00FF};
constexpr std::array<int, 4> kRegionHatchCodes = {6, 9, 1, 2};

constexpr std::array<std::uint32_t, 10> kTrailColours = {
    0x0000FF, 0x0080FF, 0x00C080, 0x00C040, 0x00A000, 0xB09010, 0xA06000, 0x606060, 0x404040, 0x000000};

constexpr std::uint32_t kApLabelColour = 0x008000;

// One access point through which a point joins regions: its associated access
// point or one of its readings, with the channel and data rate of that
// sample.
struct Membership {
  std::int32_t accessPoint = -1;
  std::int32_t channel = 0;
  std::int32_t rateMbps = 0;
};

// The samples of a point that pass the filter and the signal threshold.
std::vector<Membership> membershipsOf(const DataPoint& point, const ApSelection& selection,
                                      std::int32_t minSignalDbm) {
  std::vector<Membership> memberships;
  // A point measured while not associated has no associated access point;
  // it must not make a region of access point -1.
  if (point.associatedAp >= 0 && selection.accepts(true, point.associatedAp) &&
      meetsMinSignal(point.signalDbm, minSignalDbm)) {
    memberships.push_back({point.associatedAp, point.channel, point.rateMbps});
  }
  for (const ApReading& reading : point.readings) {
    if (reading.apNumber < 0 || !selection.accepts(false, reading.apNumber) ||
        !meetsMinSignal(reading.signalDbm, minSignalDbm)) {
      continue;
    }
    memberships.push_back({reading.apNumber, reading.channel, reading.rateMbps});
  }
  return memberships;
}

// A point of the survey as the plot sees it: its position in whole display
// units, the record it came from, and (Wi-Fi points) the samples it joins
// regions by.
struct PointItem {
  IntegerPoint position;
  const DataPoint* point = nullptr;
  std::vector<Membership> joins;
};

std::int32_t clampedAtZero(std::int32_t value) { return std::max(value, 0); }

std::int32_t signalToNoise(const DataPoint& point) { return clampedAtZero(point.signalDbm - point.noiseDbm); }

std::int32_t spectrumValue(const DataPoint& point) {
  return clampedAtZero(point.largestSweepAmplitude() + static_cast<std::int32_t>(kSpectrumOffsetDb));
}

IntegerPoint displayPosition(const DataPoint& point, DisplayUnit unit) {
  return {toDisplayUnitsRounded(point.position.x, unit), toDisplayUnitsRounded(point.position.y, unit)};
}

void widen(std::optional<GraphedArea>& extent, const IntegerPoint& position) {
  if (!extent) {
    extent = GraphedArea{position.x, position.x, position.y, position.y};
    return;
  }
  extent->xMin = std::min(extent->xMin, position.x);
  extent->xMax = std::max(extent->xMax, position.x);
  extent->yMin = std::min(extent->yMin, position.y);
  extent->yMax = std::max(extent->yMax, position.y);
}

// Regions under construction: each gathers its points, and each pass finds
// its own regions by key.
class RegionCollector {
 public:
  // Adds `position` to the current pass's region of `key`, which is made by
  // `make` and appended when the pass has none yet.
  template <typename Key, typename Make>
  void join(std::map<Key, std::size_t>& passRegions, const Key& key, const IntegerPoint& position, Make&& make) {
    auto found = passRegions.find(key);
    if (found == passRegions.end()) {
      found = passRegions.emplace(key, regions_.size()).first;
      regions_.push_back(make());
      points_.emplace_back();
    }
    std::vector<IntegerPoint>& points = points_[found->second];
    // Items arrive sorted by position, so a repeated position is always the
    // last one added; the hull would drop it anyway.
    if (points.empty() || points.back() != position) points.push_back(position);
  }

  std::vector<CoverageRegion> finish() {
    for (std::size_t i = 0; i < regions_.size(); ++i) {
      regions_[i].vertices = convexHull(std::move(points_[i]), HullClosure::Closed);
    }
    points_.clear();
    return std::move(regions_);
  }

 private:
  std::vector<CoverageRegion> regions_;
  std::vector<std::vector<IntegerPoint>> points_;
};

// Sorts the items by position, then by further attributes of the pass;
// equal items keep survey order.
template <typename Tail>
void sortItems(std::vector<PointItem>& items, Tail&& tail) {
  std::stable_sort(items.begin(), items.end(), [&](const PointItem& a, const PointItem& b) {
    return std::tuple(a.position, tail(*a.point)) < std::tuple(b.position, tail(*b.point));
  });
}

std::string formatInt(const char* prefix, std::int32_t value) { return prefix + std::to_string(value); }

}  // namespace

std::string channelRegionName(std::int32_t accessPoint, std::int32_t channel) {
  return formatInt("Access Point #", accessPoint) + (channel > 0 ? formatInt(" Ch. ", channel) : " Ch. ?");
}

std::string dataRateRegionName(std::int32_t accessPoint, std::int32_t rateMbps) {
  // Rates are whole numbers of Mbps, so "%.1f" always ends in ".0", except
  // for 5.5 Mbps, which is stored rounded to 6. Written without printf so
  // that the decimal point does not follow the process's locale.
  const std::string rate = rateMbps == 6 ? "5.5" : std::to_string(rateMbps) + ".0";
  return formatInt("Access Point #", accessPoint) + " Rate " + rate + "Mbps";
}

std::string accessPointRegionName(const Survey& survey, std::int32_t accessPoint) {
  std::string name = formatInt("Access Point #", accessPoint);
  const auto& locations = survey.apLocations.markers();
  const auto location = std::find_if(locations.begin(), locations.end(), [&](const MapMarker& marker) {
    return marker.apNumber == accessPoint && marker.number != kUnsetMarkerNumber;
  });
  if (location != locations.end()) name += formatInt(" (AP", location->number) + ")";
  if (accessPoint >= 0 && static_cast<std::size_t>(accessPoint) < survey.accessPoints.size()) {
    const AccessPoint& entry = survey.accessPoints[static_cast<std::size_t>(accessPoint)];
    name += entry.ssid.empty() ? " [" + entry.key + "]" : " [" + entry.ssid + "/" + entry.key + "]";
  }
  return name;
}

CoverageRegions buildCoverageRegions(const Survey& survey, const GraphKeys& item, DisplayUnit unit) {
  CoverageRegions result;
  const ApFilter filter = item.apFilter();
  const ApSelection selection(filter, survey);
  const std::int32_t minSignal = item.minSignalDbm;

  // The included Wi-Fi points, each with the samples it joins regions by.
  std::vector<PointItem> items;
  for (const DataPoint& point : survey.points) {
    if (!point.isData()) continue;
    if (point.hasSpectrum()) result.snrMax = std::max(result.snrMax, spectrumValue(point));
    if (!point.hasWifi()) continue;
    std::vector<Membership> joins = membershipsOf(point, selection, minSignal);
    if (filter.group() != ApGroup::All && joins.empty()) continue;
    items.push_back({displayPosition(point, unit), &point, std::move(joins)});
    widen(result.extent, items.back().position);
    result.snrMax = std::max(result.snrMax, signalToNoise(point));
  }

  RegionCollector collector;
  if (item.coverageAreaChoice == kYes) {
    sortItems(items, [](const DataPoint&) { return 0; });
    std::map<int, std::size_t> pass;
    for (const PointItem& entry : items) {
      if (entry.joins.empty()) continue;
      collector.join(pass, 0, entry.position, [] {
        return CoverageRegion{CoverageRegionKind::Coverage, "Coverage", -1, -1, -1, {}};
      });
    }
  }
  if (item.channelCoverage == kYes) {
    sortItems(items, [](const DataPoint& p) { return std::pair<std::int32_t, std::int32_t>(p.associatedAp, p.channel); });
    std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> pass;
    for (const PointItem& entry : items) {
      for (const Membership& join : entry.joins) {
        collector.join(pass, std::pair(join.accessPoint, join.channel), entry.position, [&] {
          return CoverageRegion{CoverageRegionKind::Channel, channelRegionName(join.accessPoint, join.channel),
                                join.accessPoint, join.channel, -1, {}};
        });
      }
    }
  }
  if (item.dataRateCoverage == kYes) {
    sortItems(items, [](const DataPoint& p) { return std::pair<std::int32_t, std::int32_t>(p.associatedAp, p.rateMbps); });
    std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> pass;
    for (const PointItem& entry : items) {
      for (const Membership& join : entry.joins) {
        collector.join(pass, std::pair(join.accessPoint, join.rateMbps), entry.position, [&] {
          return CoverageRegion{CoverageRegionKind::DataRate, dataRateRegionName(join.accessPoint, join.rateMbps),
                                join.accessPoint, -1, join.rateMbps, {}};
        });
      }
    }
  }
  if (item.apCoverage == kYes) {
    sortItems(items, [](const DataPoint& p) { return p.associatedAp; });
    std::map<std::int32_t, std::size_t> pass;
    for (const PointItem& entry : items) {
      for (const Membership& join : entry.joins) {
        collector.join(pass, join.accessPoint, entry.position, [&] {
          return CoverageRegion{CoverageRegionKind::AccessPoint, accessPointRegionName(survey, join.accessPoint),
                                join.accessPoint, -1, -1, {}};
        });
      }
    }
  }
  if (item.spectrumCoverageChoice == kYes) {
    std::vector<PointItem> spectrumItems;
    for (const DataPoint& point : survey.points) {
      if (point.isData() && point.hasSpectrum()) spectrumItems.push_back({displayPosition(point, unit), &point, {}});
    }
    sortItems(spectrumItems, [](const DataPoint&) { return 0; });
    std::map<int, std::size_t> pass;
    for (const PointItem& entry : spectrumItems) {
      widen(result.extent, entry.position);
      collector.join(pass, 0, entry.position, [] {
        return CoverageRegion{CoverageRegionKind::Spectrum, "Spectrum Coverage", -1, -1, -1, {}};
      });
    }
  }
  result.regions = collector.finish();
  return result;
}

int areaPlotHatchCode(std::size_t regionIndex) { return kRegionHatchCodes[(regionIndex % 56) / 14]; }

std::uint32_t areaPlotColour(std::size_t regionIndex) { return kRegionColours[regionIndex % kRegionColours.size()]; }

HatchStyle hatchStyleOfCode(int code) {
  switch (code) {
    case 6: return HatchStyle::Solid;
    case 9: return HatchStyle::ForwardDiagonal;
    case 1: return HatchStyle::Vertical;
    case 2: return HatchStyle::BackwardDiagonal;
    case kCoverageHatchCode: return HatchStyle::DiagonalCross;
    default: return HatchStyle::Solid;
  }
}

AnnotationSymbol trailSymbolOfCode(TrailMarkCode code) {
  switch (code) {
    case TrailMarkCode::WifiLineStart: return AnnotationSymbol::None;
    case TrailMarkCode::OtherLineStart: return AnnotationSymbol::Dot;
    case TrailMarkCode::LineEnd: return AnnotationSymbol::None;
    case TrailMarkCode::LonePoint: return AnnotationSymbol::DotSolid;
  }
  return AnnotationSymbol::None;
}

std::uint32_t trailColour(std::int32_t value, std::int32_t scaleTop) {
  if (scaleTop <= 0) return kTrailColours.back();
  const std::int64_t index = static_cast<std::int64_t>(clampedAtZero(value)) * 10 / scaleTop;
  // A point outside the included ones (another access point's, or one the
  // filter left out) may lie above the scale: it takes the top colour.
  return kTrailColours[static_cast<std::size_t>(std::min<std::int64_t>(index, kTrailColours.size() - 1))];
}

namespace {

ChartPoint chartPoint(const IntegerPoint& point) { return {static_cast<double>(point.x), static_cast<double>(point.y)}; }

// The survey trail as annotations, thinned to the annotation budget: each
// run of points between trail breaks is drawn as lines between successive
// positions, or as a dot when it never moved, as long as the budget lasts.
// The budget grows by an even share at every position so that the marks
// spread over the whole trail instead of stopping where it runs out.
void addTrail(ChartSpec& chart, const Survey& survey, const GraphKeys& item, DisplayUnit unit, std::int32_t snrMax) {
  const bool coloured = item.surveyTrail == 1;
  if (!coloured && item.surveyTrail != 2) return;

  // The runs of the trail; a trail break (or the end of the survey) ends one.
  std::vector<std::vector<const DataPoint*>> runs(1);
  for (const DataPoint& point : survey.points) {
    if (point.isData()) {
      runs.back().push_back(&point);
    } else if (!runs.back().empty()) {
      runs.emplace_back();
    }
  }
  if (runs.back().empty()) runs.pop_back();

  std::int64_t moves = 0;
  for (const auto& run : runs) {
    std::int64_t runMoves = 0;
    for (std::size_t i = 1; i < run.size(); ++i) {
      if (displayPosition(*run[i], unit) != displayPosition(*run[i - 1], unit)) ++runMoves;
    }
    moves += runMoves == 0 ? 1 : runMoves;
  }
  if (moves == 0) return;

  const std::int64_t labels =
      item.accessPointLabelsChoice == kYes ? static_cast<std::int64_t>(survey.apLocations.size()) : 0;
  const double increment = static_cast<double>(kAreaPlotAnnotationBudget - labels) / static_cast<double>(moves) * 0.5;
  const std::int32_t scaleTop = std::max<std::int32_t>(10, snrMax + 1);
  auto colourOf = [&](const DataPoint& point) {
    if (!coloured) return Bgra::rgb(0, 0, 0);
    const std::int32_t value = point.hasWifi() ? point.signalDbm - point.noiseDbm : spectrumValue(point);
    return bgraFromWindowsColour(trailColour(value, scaleTop));
  };

  constexpr double kWhole = 0.9999;   // one mark, allowing for the sum's rounding
  double budget = 0.0;
  for (const auto& run : runs) {
    IntegerPoint lineStart = displayPosition(*run.front(), unit);
    IntegerPoint previous = lineStart;
    bool drewLine = false;
    budget += increment;
    for (std::size_t i = 1; i < run.size(); ++i) {
      const IntegerPoint current = displayPosition(*run[i], unit);
      if (current == previous) continue;
      previous = current;
      if (budget >= kWhole) {
        ChartAnnotation line;
        line.at = chartPoint(lineStart);
        line.to = chartPoint(current);
        line.symbol = trailSymbolOfCode(run[i]->hasWifi() ? TrailMarkCode::WifiLineStart : TrailMarkCode::OtherLineStart);
        line.colour = colourOf(*run[i]);
        chart.annotations.push_back(line);
        budget -= 1.0;
        lineStart = current;
        drewLine = true;
      }
      budget += increment;
    }
    if (!drewLine && budget >= kWhole) {
      ChartAnnotation dot;
      dot.at = chartPoint(lineStart);
      dot.symbol = trailSymbolOfCode(TrailMarkCode::LonePoint);
      dot.colour = colourOf(*run.back());
      chart.annotations.push_back(dot);
      budget -= 1.0;
    }
    budget += increment;
  }
}

void addAccessPointLabels(ChartSpec& chart, const Survey& survey, const GraphKeys& item, DisplayUnit unit) {
  if (item.accessPointLabelsChoice != kYes) return;
  for (const MapMarker& marker : survey.apLocations.markers()) {
    if (marker.number == kUnsetMarkerNumber) continue;
    ChartAnnotation label;
    label.at = {static_cast<double>(toDisplayUnitsRounded(marker.position.x, unit)),
                static_cast<double>(toDisplayUnitsRounded(marker.position.y, unit))};
    label.text = marker.name.empty() ? formatInt("AP", marker.number) : marker.name;
    label.colour = bgraFromWindowsColour(kApLabelColour);
    label.align = TextAlign::Centre;
    chart.annotations.push_back(std::move(label));
  }
}

// A range from two ends in either order; ends that meet are pulled one unit
// apart, since an axis cannot span nothing.
AxisRange axisRange(std::int32_t a, std::int32_t b) {
  double low = std::min(a, b);
  double high = std::max(a, b);
  if (low == high) {
    low -= 1.0;
    high += 1.0;
  }
  return {low, high};
}

}  // namespace

ChartSpec areaPlotChart(const Survey& survey, const GraphKeys& item, DisplayUnit unit, const CoverageRegions& regions,
                        const std::optional<GraphedArea>& mapRectangle) {
  ChartSpec chart;
  chart.dimension = ChartDimension::TwoD;
  chart.xAxisLabel = positionAxisLabel('X', unit);
  chart.yAxisLabel = positionAxisLabel('Y', unit);

  for (std::size_t k = 0; k < regions.regions.size(); ++k) {
    const CoverageRegion& region = regions.regions[k];
    ChartPolygon polygon;
    polygon.label = region.name;
    const bool overall = region.kind == CoverageRegionKind::Coverage;
    polygon.colour = bgraFromWindowsColour(overall ? kCoverageColour : areaPlotColour(k));
    polygon.hatch = hatchStyleOfCode(overall ? kCoverageHatchCode : areaPlotHatchCode(k));
    // A chart polygon closes itself: the repeated first vertex would make a
    // two-point region a degenerate triangle instead of a line.
    std::size_t count = region.vertices.size();
    if (count >= 2 && region.vertices.front() == region.vertices.back()) --count;
    for (std::size_t i = 0; i < count; ++i) polygon.vertices.push_back(chartPoint(region.vertices[i]));
    chart.polygons.push_back(std::move(polygon));
  }

  addTrail(chart, survey, item, unit, regions.snrMax);
  addAccessPointLabels(chart, survey, item, unit);

  const GraphedArea extent = regions.extent.value_or(GraphedArea{0, 10, 0, 10});
  AxisRange x = axisRange(extent.xMin, extent.xMax);
  AxisRange y = axisRange(extent.yMin, extent.yMax);
  const auto size = static_cast<GraphSize>(item.graphSizeChoice);
  if (size == GraphSize::UserDefined) {
    if (item.xAxisRangeMinMm != 0 || item.xAxisRangeMaxMm != 0) {
      x = axisRange(toDisplayUnitsRounded(item.xAxisRangeMinMm, unit), toDisplayUnitsRounded(item.xAxisRangeMaxMm, unit));
    }
    if (item.yAxisRangeMinMm != 0 || item.yAxisRangeMaxMm != 0) {
      y = axisRange(toDisplayUnitsRounded(item.yAxisRangeMinMm, unit), toDisplayUnitsRounded(item.yAxisRangeMaxMm, unit));
    }
  } else if (size == GraphSize::SameAsSurveyMap && mapRectangle) {
    x = axisRange(mapRectangle->xMin, mapRectangle->xMax);
    y = axisRange(mapRectangle->yMin, mapRectangle->yMax);
  }
  chart.xRange = x;
  chart.yRange = y;
  return chart;
}

}  // namespace corvanta
