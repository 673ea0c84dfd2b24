#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "imaging/image.h"

namespace corvanta {

// What a chart shows and how, described by role rather than by drawing
// calls, so that reports, the command line and the user interface describe
// their charts the same way and renderChart() alone knows the drawing
// library.
//
// A 2D chart shows a contour of `grid` (filled bands or lines), and/or
// `series` of points and lines, and/or filled `polygons`, with
// `annotations` on top. A 3D chart shows `grid` as a surface (the value
// vertical, the grid's y in depth) and/or `scatter` series.

// The value of a grid cell that has no measurement (for example a point of a
// floor plan outside the building). Such cells are left undrawn.
inline constexpr double kChartNullValue = -999999.0;

enum class ChartDimension { TwoD, ThreeD };

enum class ChartFontSize { Small, Medium, Large };

// Which grid lines are drawn across the plot area: lines at the ticks of
// both axes, of the Y axis only (horizontal lines), of the X axis only
// (vertical lines), or none.
enum class GridLines { Both, YOnly, XOnly, None };

// Where the legend of the contour bands goes, relative to the plot area.
enum class LegendPosition { Off, Top, Bottom, Left, Right };

// How the picture's edge is drawn: a sunken bevel, a thin line, a shadow
// under the lower right edges, or nothing.
enum class ChartBorder { Inset, ThinLine, DropShadow, None };

// How grid lines are drawn.
enum class GridStyle { Thin, Thick, Dotted, Dashed };

// How a 2D contour chart shows its values: a line at each level, or areas
// between consecutive levels filled with the band's colour.
enum class ContourStyle { Lines, Filled };

// How a background is painted: one colour; a gradient from `colour` to
// `gradientTo` from top to bottom (vertical) or from left to right
// (horizontal); one of the built-in textures 0 to 10; or a picture stretched
// over the area (only the plot area takes a picture).
enum class BackgroundKind { Solid, VerticalGradient, HorizontalGradient, Texture, Picture };

inline constexpr int kTextureCount = 11;

struct ChartBackground {
  BackgroundKind kind = BackgroundKind::Solid;
  Bgra colour = Bgra::rgb(255, 255, 255);
  Bgra gradientTo = Bgra::rgb(255, 255, 255);
  int texture = 0;
  // The picture of kind Picture. Shared because callers keep one decoded
  // floor plan for many charts.
  std::shared_ptr<const Image> picture;
};

// An axis range chosen by the caller instead of the data's extent.
// `min` must be below `max`, both finite.
struct AxisRange {
  double min = 0.0;
  double max = 1.0;
};

// Values on a rectangular grid in world units (for example metres across a
// floor plan and dBm). `xs` holds one coordinate per column, `ys` one per
// row, each strictly increasing; `values` holds rows x columns values, row by
// row (value of column c in row r at r * xs.size() + c). kChartNullValue
// marks a cell without value.
struct ChartGrid {
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> values;
};

// Levels and colours of a 2D contour chart. The levels are lowest,
// lowest + interval, ... up to highest (within a millionth of the interval).
//
// Band i runs from level i up to level i + 1 and takes palette colour i; the
// top band takes every value from the highest level up, and the lowest
// colour also paints values below the lowest level, so that every value
// gets a colour. Lines style draws the line of level i in palette colour i.
// A palette shorter than the levels repeats its last colour; an empty one
// gets a blue-to-red ramp.
struct ContourSettings {
  ContourStyle style = ContourStyle::Filled;
  double lowestLevel = 0.0;
  double highestLevel = 1.0;
  double interval = 1.0;
  std::vector<std::uint32_t> paletteBgr;  // Windows 0x00BBGGRR, lowest band first
};

// How a 3D chart draws its grid surface.
enum class SurfaceStyle { Wireframe, Solid, Shaded, Contoured, Pixel };

// Where a 3D chart also draws the 2D contour of its grid, and how.
enum class ProjectionPlace { None, Top, Bottom };
enum class ProjectionStyle { Lines, Surface };

struct SurfaceSettings {
  SurfaceStyle style = SurfaceStyle::Contoured;
  // The view: the turn round the vertical axis in degrees (0 to 359; 90
  // looks along the depth axis from the front) and the elevation of the eye
  // from -50 (below) to 50 (above); 0 looks from slightly above.
  int viewAngleDeg = 90;
  int viewHeight = 0;
  // Lines of the wireframe (and of the mesh drawn over Solid and Shaded
  // surfaces when given), and the one colour of Solid and Shaded surfaces.
  std::optional<Bgra> wireframeColour;
  Bgra surfaceColour = Bgra::rgb(0x00, 0x80, 0x80);
  // Curtains from the surface's edges down to the floor of the box.
  bool skirt = false;
  // Shaded surfaces lit in white (greys) or in the surface colour.
  bool whiteShading = false;
  ProjectionPlace projection = ProjectionPlace::None;
  ProjectionStyle projectionStyle = ProjectionStyle::Lines;
  // The floor (x, depth) plane and the two back walls; the default when
  // absent.
  std::optional<Bgra> floorColour;
  std::optional<Bgra> wallColour;
};

// The shape of a point marker.
enum class MarkerShape {
  Plus, Cross, Dot, DotSolid, Square, SquareSolid, Diamond, DiamondSolid,
  UpTriangle, UpTriangleSolid, DownTriangle, DownTriangleSolid
};

// The dash pattern and weight of a line.
enum class LineDash { Solid, Dash, Dot, DashDot, DashDotDot };
struct LineType {
  LineDash dash = LineDash::Solid;
  int widthPx = 1;  // at a 600-pixel picture; scaled with the picture like the text
};

// How a 2D series is plotted. A best-fit line is the least-squares straight
// line through the points, a best-fit curve the least-squares polynomial of
// degree 3 (or lower when there are too few points).
enum class SeriesMethod {
  Points, Line, Spline, BestFitLine, BestFitCurve, Bar, Area, Stick,
  PointsPlusLine, PointsPlusSpline, PointsPlusBestFitLine, PointsPlusBestFitCurve
};

// One subset of a 2D chart: points (xs[i], ys[i]); a kChartNullValue in ys
// leaves the point out and breaks lines there.
struct ChartSeries {
  std::string label;  // its legend entry
  std::vector<double> xs;
  std::vector<double> ys;
  Bgra colour = Bgra::rgb(0, 0, 255);
  MarkerShape marker = MarkerShape::DotSolid;
  LineType line;
  SeriesMethod method = SeriesMethod::PointsPlusLine;
};

// How a 3D scatter series is drawn.
enum class ScatterMethod { Points, Line, PointsPlusLine };

// One subset of a 3D scatter chart: points (xs[i], depth ys[i], height
// values[i]); a kChartNullValue height leaves the point out and breaks the
// line.
struct ChartScatterSeries {
  std::string label;
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> values;
  Bgra colour = Bgra::rgb(0, 0, 255);
  MarkerShape marker = MarkerShape::DotSolid;
  ScatterMethod method = ScatterMethod::PointsPlusLine;
};

// The fill of a polygon: solid, or lines of the colour over the plot
// background.
enum class HatchStyle {
  Solid, Horizontal, Vertical, ForwardDiagonal, BackwardDiagonal, Cross, DiagonalCross
};

struct ChartPoint {
  double x = 0.0;
  double y = 0.0;
};

// A filled polygon of a 2D chart in world units. Two vertices draw a line,
// one a dot.
struct ChartPolygon {
  std::string label;
  std::vector<ChartPoint> vertices;
  Bgra colour = Bgra::rgb(0, 0, 255);
  HatchStyle hatch = HatchStyle::Solid;
};

// Marks drawn over a 2D chart's data, in world units.
enum class AnnotationSymbol {
  None, Plus, Cross, Dot, DotSolid, Square, SquareSolid, Diamond, DiamondSolid,
  UpTriangle, UpTriangleSolid, DownTriangle, DownTriangleSolid, Circle, CircleSolid, Arrow
};
enum class TextAlign { Left, Centre, Right };

// A symbol at `at`; with `to`, also a line from `at` to `to` (the symbol
// then marks the start); with `text`, a label at `at` (after any symbol).
struct ChartAnnotation {
  ChartPoint at;
  std::optional<ChartPoint> to;
  AnnotationSymbol symbol = AnnotationSymbol::None;
  Bgra colour = Bgra::rgb(0, 0, 0);
  std::string text;
  TextAlign align = TextAlign::Left;
  // The symbol's size relative to the chart's annotation size.
  double size = 1.0;
};

// Space round the plot area, in pixels.
struct PlotMargins {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

struct ChartSpec {
  ChartDimension dimension = ChartDimension::TwoD;
  ChartGrid grid;

  std::string mainTitle;
  std::string subtitle;
  std::string xAxisLabel;
  std::string yAxisLabel;

  // 3D charts only: the label of the vertical (value) axis. The Y label
  // then names the depth axis.
  std::string zAxisLabel;

  // 2D charts: a short note in a small white box with a thin frame just
  // above the plot area, below the titles (for example which band of the
  // site a cross section shows). Empty draws no box.
  std::string plotNote;

  ChartFontSize fontSize = ChartFontSize::Medium;
  GridLines gridLines = GridLines::Both;
  GridStyle gridStyle = GridStyle::Thin;
  LegendPosition legend = LegendPosition::Off;
  ChartBorder border = ChartBorder::ThinLine;
  // Every colour turned to grey, for printing; bands keep their order as a
  // ramp from light (lowest) to dark (highest).
  bool monochrome = false;

  // Behind the whole picture, and behind the plot area only.
  ChartBackground frameBackground;
  ChartBackground graphBackground;
  // Texts, ticks and the frame's lines; the plot box and grid lines.
  Bgra frameForeground = Bgra::rgb(0, 0, 0);
  Bgra graphForeground = Bgra::rgb(0, 0, 0);
  // 2D charts: fixed margins instead of the automatic layout, for pictures
  // whose plot area must lie exactly where the caller places it (a contour
  // picture laid over a map). The legend is then not drawn; titles, tick
  // labels and axis labels are drawn only where the margins leave room.
  std::optional<PlotMargins> plotMargins;
  // 2D charts: tick labels, ticks and the plot box.
  bool showAxes = true;
  // The plot area's height to width when set (for a background picture
  // that must not be distorted): the plot area is shrunk round its centre
  // to that ratio.
  std::optional<double> plotAspectRatio;

  // The data's extent when not given. The Z range is kept for 3D charts.
  std::optional<AxisRange> xRange;
  std::optional<AxisRange> yRange;
  std::optional<AxisRange> zRange;

  // The grid's contour (2D) or surface (3D). A grid without values draws
  // nothing.
  ContourSettings contour;
  SurfaceSettings surface;
  // Each grid point's value written at the point (2D), thinned where the
  // texts would overlap.
  bool labelDataPoints = false;

  std::vector<ChartSeries> series;           // 2D
  std::vector<ChartScatterSeries> scatter;   // 3D
  std::vector<ChartPolygon> polygons;        // 2D, under the series
  std::vector<ChartAnnotation> annotations;  // 2D, on top
  // Scales annotation symbols and texts (1 = the size of a point marker and
  // of the tick labels).
  double annotationSize = 1.0;
};

// A Windows colour (0x00BBGGRR: red in the lowest byte) as an opaque pixel.
// The top byte is ignored.
constexpr Bgra bgraFromWindowsColour(std::uint32_t bgr) {
  return Bgra::rgb(static_cast<std::uint8_t>(bgr & 0xFFu), static_cast<std::uint8_t>((bgr >> 8) & 0xFFu),
                   static_cast<std::uint8_t>((bgr >> 16) & 0xFFu));
}

// Most levels a contour chart may have: more could not be told apart and
// would only cost drawing time.
inline constexpr int kMaxContourLevels = 256;

// The levels of `settings`, lowest first, or why there are none: a level or
// interval that is not finite, an interval not above zero, a highest level
// below the lowest, or more than kMaxContourLevels levels.
Result<std::vector<double>, std::string> contourLevels(const ContourSettings& settings);

// The colour of band `band` of `bandCount` (see ContourSettings), before
// any monochrome conversion.
Bgra contourBandColour(const ContourSettings& settings, int band, int bandCount);

}  // namespace corvanta
