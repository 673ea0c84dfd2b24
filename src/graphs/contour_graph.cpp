/*
 * Builds the parts of a graph chart that do not depend on the data's source. applyGraphLook copies
 * a GraphLook's titles, grid choice, fonts, legend, border, backgrounds, foregrounds and
 * monochrome flag onto a chart. contourGraphChart fills the grid, axis labels, Z range, contour
 * levels and access-point marker from a value grid and its scale. The two set separate fields, so
 * the look is applied in its own call and the contour chart never sets titles or backgrounds.
 * valueAxisName and positionAxisLabel supply the axis label text.
 */
#include "graphs/contour_graph.h"

#include <array>
#include <cstddef>

namespace corvanta {
void applyGraphLook(ChartSpec& chart, const GraphLook& look) {
  chart.mainTitle = look.title;
  chart.subtitle = look.subtitle;
  // The two grid flags select one of four GridLines values: both true gives Both, only Y gives
  // YOnly, only X gives XOnly, and neither gives None.
  if (look.gridXAxis && look.gridYAxis) {
    chart.gridLines = GridLines::Both;
  } else if (look.gridYAxis) {
    chart.gridLines = GridLines::YOnly;
  } else if (look.gridXAxis) {
    chart.gridLines = GridLines::XOnly;
  } else {
    chart.gridLines = GridLines::None;
  }
  chart.gridStyle = look.gridStyle;
  chart.fontSize = look.fontSize;
  chart.legend = look.legend;
  chart.border = look.border;
  chart.frameBackground = look.frameBackground;
  chart.graphBackground = look.graphBackground;
  chart.frameForeground = look.frameForeground;
  chart.graphForeground = look.graphForeground;
  chart.monochrome = look.monochrome;
}

std::string valueAxisName(int valueKind) {
  static const std::array<const char*, 9> kNames = {"Signal-to-Noise Ratio",
                                                     "Signal Level",
                                                     "Noise Level",
                                                     "Number of Receive Errors",
                                                     "Number of Transmit Errors",
                                                     "Number of Collision Errors",
                                                     "Number of Multiple Collision Errors",
                                                     "Round Trip Time",
                                                     "Number of Data Points"};
  // A kind outside 0 to 8, such as -1 or 9, gives an empty name, so the Z axis goes unlabelled.
  if (valueKind < 0 || valueKind >= static_cast<int>(kNames.size())) return {};
  return kNames[static_cast<std::size_t>(valueKind)];
}

std::string positionAxisLabel(char axis, DisplayUnit unit) {
  return std::string(1, axis) + " Position (" + (unit == DisplayUnit::Feet ? "feet" : "meters") + ")";
}

ChartSpec contourGraphChart(const GraphOptions& options, const ValueGrid& grid, const ContourScale& scale,
                            const ContourGraphStyle& style, const std::optional<ApLocationEstimate>& estimate) {
  ChartSpec chart;
  const bool threeD = options.dimension == GraphDimension::ThreeD;
  chart.dimension = threeD ? ChartDimension::ThreeD : ChartDimension::TwoD;
  const auto cols = static_cast<std::size_t>(grid.cols);
  const auto rows = static_cast<std::size_t>(grid.rows);
  // gx and gy hold one entry per cell in row-major order, so row 0 gives the column positions and
  // the first cell of each row gives its Y. For example, with 3 columns, row 2's Y is read from
  // gy[6]. gy must therefore hold at least (rows-1)*cols+1 entries.
  for (std::size_t c = 0; c < cols; ++c) chart.grid.xs.push_back(grid.gx[c]);
  for (std::size_t r = 0; r < rows; ++r) chart.grid.ys.push_back(grid.gy[r * cols]);
  // The values are copied whole, in the same row-major order as the grid.
  chart.grid.values.assign(grid.gz.begin(), grid.gz.end());

  chart.xAxisLabel = positionAxisLabel('X', options.displayUnit);
  chart.yAxisLabel = positionAxisLabel('Y', options.displayUnit);
  if (threeD) {
    // Only Wi-Fi values get a Z axis name; other sources leave the label empty.
    if (options.source == ValueSource::Wifi) chart.zAxisLabel = valueAxisName(static_cast<int>(options.valueToPlot));
    if (const auto z = zRangeOf(options)) {
      // The range as the user entered it, without the level offset.
      const double offset = carriesDbmOffset(options.valueToPlot) && options.source == ValueSource::Wifi ? kDbmOffset : 0.0;
      chart.zRange = AxisRange{z->low - offset, z->high - offset};
    }
  }

  chart.contour.style = style.contour;
  chart.contour.lowestLevel = scale.lowestLevel;
  chart.contour.highestLevel = scale.highestLevel;
  chart.contour.interval = scale.interval;
  chart.contour.paletteBgr = scale.palette;
  // Data-point labels are shown only on a 2D graph, even when the style asks for them.
  chart.labelDataPoints = style.labelDataPoints && !threeD;

  // Each of the marker's symbols becomes one annotation at the estimate's position, keeping that
  // symbol's colour and relative size.
  if (estimate && !threeD) {
    const ApLocationMarker marker = apLocationMarker();
    for (const MarkerSymbol& symbol : marker.symbols) {
      ChartAnnotation annotation;
      annotation.at = {static_cast<double>(estimate->x), static_cast<double>(estimate->y)};
      // Discs of decreasing size: a bold red disc, a white ring, a red centre.
      annotation.symbol = AnnotationSymbol::CircleSolid;
      annotation.colour = bgraFromWindowsColour(symbol.colour);
      annotation.size = symbol.relativeSize;
      chart.annotations.push_back(annotation);
    }
    // The chart's own symbols are small; the marker must stand out on a
    // busy contour.
    chart.annotationSize = 2.5;
  }
  return chart;
}

}  // namespace corvanta
