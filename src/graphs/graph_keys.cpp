/*
 * Supplies the defaults of a new graph item and the display names of its subtypes. It also
 * translates an item's stored keys into the GraphOptions that the value extraction and the grid
 * take. Stored integers are checked against each key's range before they are cast to enums, so
 * keys read from a file cannot select a value outside a table.
 */
#include "graphs/graph_keys.h"

#include <algorithm>
#include <array>

namespace corvanta {

namespace {

// Indexed by the GraphSubType value, so the order must follow the enum's.
constexpr std::array<std::string_view, kGraphSubTypeCount> kSubTypeNames = {
    "2D Contour Graph", "3D Contour Graph",       "Cross Section Line Graph", "3D Scatter Graph",
    "Survey Trail",     "Stretched Survey Trail", "Area Plot",                "Access Point Plot"};

// The Legend index a new graph starts with. In the stored order None, Top, Bottom, Left, Right, 1
// is Top, 2 Bottom, 3 Left and 4 Right.
std::int32_t defaultLegend(GraphSubType subType) {
  switch (subType) {
    case GraphSubType::CrossSection:
    case GraphSubType::StretchedTrail:
      return 1;
    case GraphSubType::Scatter3D:
      return 2;
    case GraphSubType::AreaPlot:
      return 4;
    default:
      return 3;
  }
}

}  // namespace

// 2D contour graphs and area plots start with background type -1, which decidedGraphBackgroundType
// settles when the graph is drawn. Lengths follow the unit: 3048 mm is ten feet and 305 mm about
// one foot.
GraphKeys::GraphKeys(GraphSubType subType, DisplayUnit unit)
    : legend(defaultLegend(subType)),
      graphBackgroundType(subType == GraphSubType::Contour2D || subType == GraphSubType::AreaPlot ? -1 : 0),
      apsToInclude(subType == GraphSubType::AreaPlot ? "All" : "Associated"),
      crossSectionDepthMm(unit == DisplayUnit::Feet ? 3048 : 3000),
      cellSizeMm(unit == DisplayUnit::Feet ? 305 : 1000),
      subType_(subType) {}

std::string_view graphSubTypeName(GraphSubType subType) {
  const int index = static_cast<int>(subType);
  // A value cast from a file may lie outside the enum; it gets an empty name instead of reading
  // past the table.
  if (index < 0 || index >= kGraphSubTypeCount) return {};
  return kSubTypeNames[static_cast<std::size_t>(index)];
}

std::string channelsOfSpecChannelsMask(std::int32_t mask) {
  std::string channels;
  const auto bits = static_cast<std::uint32_t>(mask);
  // Only the low 13 bits are read; for example, mask 0x421 (bits 0, 5 and 10) gives "|1|6|11".
  for (int channel = 1; channel <= 13; ++channel) {
    if ((bits >> (channel - 1)) & 1u) channels += "|" + std::to_string(channel);
  }
  return channels;
}

std::int32_t decidedGraphBackgroundType(const GraphKeys& item, bool reportNamesMapImage) {
  // Any stored type other than -1 is returned as it stands, even one outside the known types.
  if (item.graphBackgroundType != -1) return item.graphBackgroundType;
  const bool takesMap = item.subType() == GraphSubType::Contour2D || item.subType() == GraphSubType::AreaPlot;
  // Type 5 needs both a subtype that can take the map and a map image named by the report;
  // otherwise 0.
  return takesMap && reportNamesMapImage ? 5 : 0;
}

GraphOptions graphOptionsOf(const GraphKeys& item, DisplayUnit unit, bool reportNamesMapImage) {
  GraphOptions options;
  const bool threeD = item.subType() == GraphSubType::Contour3D;
  options.dimension = threeD ? GraphDimension::ThreeD : GraphDimension::TwoD;
  const std::int32_t background = decidedGraphBackgroundType(item, reportNamesMapImage);
  // A 3D graph never takes the survey map, whatever its background type.
  options.surveyMapBackground = !threeD && (background == 4 || background == 5);
  options.displayUnit = unit;
  // A file may hold any number; values outside a key's choices take the
  // default of a new graph, so that no value indexes beyond a table.
  const auto choice = [](std::int32_t value, std::int32_t count, std::int32_t fallback) {
    return value >= 0 && value < count ? value : fallback;
  };
  // For example, a stored ValueToPlot of 9 falls back to 1, the default of a new graph.
  options.valueToPlot = static_cast<ValueKind>(choice(item.valueToPlot, 8, 1));
  options.apsToInclude = item.apsToInclude;
  options.dataPointsIncluded = static_cast<CellSamples>(choice(item.dataPointsIncluded, 2, 0));
  options.source = static_cast<ValueSource>(choice(item.valueSourceChoice, 2, 0));
  options.spectrumReduction = static_cast<SpectrumReduction>(choice(item.spectrumValueChoice, 2, 0));
  options.spectrum.channels = item.spectrumChannels;
  options.spectrum.startMhz = item.spectrumStartMhz;
  options.spectrum.endMhz = item.spectrumEndMhz;
  options.spectrum.ignore24 = item.spectrumIgnore24;
  options.spectrum.ignore5 = item.spectrumIgnore5;
  // 3D graphs ignore the stored size choice.
  options.graphSize = threeD ? GraphSize::UserDefined : static_cast<GraphSize>(choice(item.graphSizeChoice, 3, 0));
  options.xAxisRangeMinMm = item.xAxisRangeMinMm;
  options.xAxisRangeMaxMm = item.xAxisRangeMaxMm;
  options.yAxisRangeMinMm = item.yAxisRangeMinMm;
  options.yAxisRangeMaxMm = item.yAxisRangeMaxMm;
  // Only 3D graphs carry z-axis limits; a 2D graph keeps the GraphOptions defaults.
  if (threeD) {
    options.zAxisRangeMin = item.zAxisRangeMin;
    options.zAxisRangeMax = item.zAxisRangeMax;
  }
  // Unlike the choices above, the detail level is clamped, so an out-of-range value takes the
  // nearer end rather than the default.
  options.detailLevel = std::clamp(item.detailLevel, 1, 25);
  // More regions than 255 are capped by the contour scale; fewer than one
  // cannot be drawn.
  options.contour.regions = std::max(item.contourRegions, 1);
  options.contour.thresholdLeft = item.legendThresholdLeft;
  options.contour.thresholdRight = item.legendThresholdRight;
  // The signed values are reinterpreted as bits, so -16777216 becomes 0xFF000000, the "None"
  // marker.
  options.contour.legendColours = {static_cast<std::uint32_t>(item.legendColour1),
                                   static_cast<std::uint32_t>(item.legendColour2),
                                   static_cast<std::uint32_t>(item.legendColour3)};
  return options;
}

}  // namespace corvanta
