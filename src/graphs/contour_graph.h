#pragma once

#include <optional>
#include <string>

#include "analysis/ap_location.h"
#include "analysis/contour_scale.h"
#include "analysis/graph_options.h"
#include "analysis/value_grid.h"
#include "chart/chart_model.h"

namespace corvanta {

// The look every graph shares: titles, grid lines, fonts, legend, border,
// backgrounds and foregrounds. The defaults are those of a new graph.
struct GraphLook {
  std::string title = "Graph";
  std::string subtitle;
  bool gridXAxis = true;   // lines across the X axis (vertical lines)
  bool gridYAxis = true;   // lines across the Y axis (horizontal lines)
  GridStyle gridStyle = GridStyle::Thin;
  ChartFontSize fontSize = ChartFontSize::Medium;
  LegendPosition legend = LegendPosition::Left;
  ChartBorder border = ChartBorder::Inset;
  ChartBackground frameBackground = {BackgroundKind::Solid, bgraFromWindowsColour(0xC0E0C0),
                                     bgraFromWindowsColour(0x408040), 0, nullptr};
  ChartBackground graphBackground = {BackgroundKind::Solid, bgraFromWindowsColour(0x80FFFF),
                                     bgraFromWindowsColour(0x40C0C0), 0, nullptr};
  Bgra frameForeground = Bgra::rgb(0, 0, 0);
  Bgra graphForeground = Bgra::rgb(0, 0, 0);
  bool monochrome = false;
};

// Applies the common look to a chart.
void applyGraphLook(ChartSpec& chart, const GraphLook& look);

// The name of a value on a vertical axis ("Signal Level"); kinds 0 to 7 and 8
// for the number of data points, empty for others.
std::string valueAxisName(int valueKind);

// "X Position (feet)" / "Y Position (meters)".
std::string positionAxisLabel(char axis, DisplayUnit unit);

// How a 2D contour graph shows its surface.
struct ContourGraphStyle {
  ContourStyle contour = ContourStyle::Filled;
  bool labelDataPoints = false;
};

// The chart of a contour graph: the grid as rows x columns (for 3D the value
// on the vertical axis and y in depth), the contour levels and palette of
// `scale`, the axis labels in the display unit, the Z range of a 3D graph,
// and the access-point marker at `estimate` when there is one. The common
// look is applied separately.
ChartSpec contourGraphChart(const GraphOptions& options, const ValueGrid& grid, const ContourScale& scale,
                            const ContourGraphStyle& style, const std::optional<ApLocationEstimate>& estimate);

}  // namespace corvanta
