#pragma once

#include <cstdint>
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
// Supported by the renderer today: 2D contour charts of a rectangular grid,
// filled or as lines, with titles, axis labels, grid lines, a legend of the
// bands, a border, solid backgrounds, manual axis ranges and monochrome
// output. A 3D chart is refused with a message until surfaces are drawn.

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

// A line round the whole picture.
enum class ChartBorder { None, Thin, Thick };

// How a 2D contour chart shows its values: a line at each level, or areas
// between consecutive levels filled with the band's colour.
enum class ContourStyle { Lines, Filled };

// How a background is painted. Only a solid colour exists today; gradients,
// textures and pictures will be further kinds with their own fields.
enum class BackgroundKind { Solid };

struct ChartBackground {
  BackgroundKind kind = BackgroundKind::Solid;
  Bgra colour = Bgra::rgb(255, 255, 255);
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

struct ChartSpec {
  ChartDimension dimension = ChartDimension::TwoD;
  ChartGrid grid;

  std::string mainTitle;
  std::string subtitle;
  std::string xAxisLabel;
  std::string yAxisLabel;

  ChartFontSize fontSize = ChartFontSize::Medium;
  GridLines gridLines = GridLines::Both;
  LegendPosition legend = LegendPosition::Off;
  ChartBorder border = ChartBorder::Thin;
  // Every colour turned to grey, for printing; bands keep their order as a
  // ramp from light (lowest) to dark (highest).
  bool monochrome = false;

  // Behind the whole picture, and behind the plot area only.
  ChartBackground frameBackground = {BackgroundKind::Solid, Bgra::rgb(255, 255, 255)};
  ChartBackground graphBackground = {BackgroundKind::Solid, Bgra::rgb(255, 255, 255)};

  // The data's extent when not given. The Z range is kept for 3D charts.
  std::optional<AxisRange> xRange;
  std::optional<AxisRange> yRange;
  std::optional<AxisRange> zRange;

  ContourSettings contour;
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
