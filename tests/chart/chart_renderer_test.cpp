/*
 * Renders charts through renderChart and checks the returned RenderedChart by its pixels and its
 * plot rectangle and axis ranges: refused input, contour bands and lines, series methods,
 * polygons, annotations, backgrounds, borders, legend, monochrome, canvas reuse, threading and
 * locale. Most tests start from one of two builders, planeChart (a contour grid whose value equals
 * x) or seriesChart (fixed 0..10 axes without grid lines), and go through renderOrFail. Positions
 * are found from plotRect: as a fraction of its width or height, or through pixelAt for world
 * points on 0..10 axes. Colours are compared with tolerances (near, shareOf, colourNear, rowsWith,
 * shareAround), because the rasteriser does not give exact values. Whole images must be equal only
 * where one spec is drawn again, after another chart, on several threads or under a comma locale.
 */
#include "chart/chart_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chart/chart_model.h"
#include "support/comma_locale.h"

namespace corvanta {

// Readable failure messages for pixels.
static void PrintTo(const Bgra& pixel, std::ostream* out) {
  *out << "rgba(" << int{pixel.r} << ", " << int{pixel.g} << ", " << int{pixel.b} << ", " << int{pixel.a} << ")";
}

namespace {

// The rasteriser rounds colours through floating point: a drawn colour may
// differ from the asked one by a few levels per channel.
bool near(Bgra a, Bgra b, int tolerance = 4) {
  // A pixel passes when each of red, green and blue lies within the tolerance of the target; alpha
  // is not compared. Example: (250, 240, 230) against (247, 243, 230) differs by 3, 3 and 0, so it
  // passes at the default of 4 and fails at 2.
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The five contour colours in the layout bgraFromWindowsColour reads, given one per level from the
// lowest. With planeChart's levels 0, 4, 8, 12 and 16, blue fills values below 4, cyan 4 to 8,
// green 8 to 12, yellow 12 to 16 and red 16 and above.
constexpr std::uint32_t kBlue = 0x00FF0000;    // 0x00BBGGRR
constexpr std::uint32_t kCyan = 0x00FFFF00;
constexpr std::uint32_t kGreen = 0x0000FF00;
constexpr std::uint32_t kYellow = 0x0000FFFF;
constexpr std::uint32_t kRed = 0x000000FF;
// The plot area's colour is off-white and the frame is white, so a pixel tells whether it lies in
// the plot area or in the margin round it.
const Bgra kPlotBackground = Bgra::rgb(250, 240, 230);
const Bgra kFrameBackground = Bgra::rgb(255, 255, 255);

// z = x on a 20 x 10 grid (x 0..19, y 0..9), levels 0, 4, 8, 12, 16.
ChartSpec planeChart(ContourStyle style) {
  // Nothing is set for the series, polygons or annotations, so only the contour and the chart's
  // frame are drawn.
  ChartSpec description;
  for (int c = 0; c < 20; ++c) description.grid.xs.push_back(c);
  for (int r = 0; r < 10; ++r) description.grid.ys.push_back(r);
  // Values are pushed row by row, 20 to a row, and the value at column c is c in every row. So the
  // band changes every 4 columns: blue over x 0 to 3, cyan 4 to 7, green 8 to 11, yellow 12 to 15
  // and red 16 to 19.
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 20; ++c) description.grid.values.push_back(c);
  }
  description.mainTitle = "Plane";
  description.xAxisLabel = "X";
  description.yAxisLabel = "Y";
  // Without grid lines the bands are not crossed by lines, which lets the tests ask for more than
  // 97% of one colour in a rectangle.
  description.gridLines = GridLines::None;
  // The fields in order are style, lowest level, highest level, interval and colours, as the
  // ChartLevels checks and the later writes to lowestLevel and highestLevel show. 0 to 16 by 4
  // gives five levels, one for each colour.
  description.contour = {style, 0.0, 16.0, 4.0, {kBlue, kCyan, kGreen, kYellow, kRed}};
  description.graphBackground.colour = kPlotBackground;
  description.frameBackground.colour = kFrameBackground;
  return description;
}

// A failure is recorded with the renderer's error text, but the function still returns a default
// RenderedChart, so the calling test goes on and its checks run against the empty result.
RenderedChart renderOrFail(const ChartSpec& description, int width = 600, int height = 400) {
  auto chart = renderChart(description, width, height);
  EXPECT_TRUE(chart.ok()) << (chart.ok() ? "" : chart.error());
  return chart.ok() ? std::move(chart.value()) : RenderedChart{};
}

// Any of the five colours counts, with 24 levels per channel allowed for blending at band edges.
// Neither background comes within 24 of a band colour, and neither does black, so the check tells
// fill from background and from lines.
bool isBandColour(Bgra pixel) {
  for (std::uint32_t colour : {kBlue, kCyan, kGreen, kYellow, kRed}) {
    if (near(pixel, bgraFromWindowsColour(colour), 24)) return true;
  }
  return false;
}

// The share of the pixels of a rectangle that are near `colour`.
double shareOf(const Image& image, int left, int top, int right, int bottom, Bgra colour) {
  // Bounds are inclusive on all four sides: left 10, right 12, top 0 and bottom 1 count 6 pixels.
  // A rectangle with right below left or bottom above top holds no pixels, and the share is then
  // 0, not a division by zero. Callers keep the rectangle inside the image.
  int hits = 0;
  int total = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      ++total;
      if (near(image.pixel(x, y), colour)) ++hits;
    }
  }
  return total == 0 ? 0.0 : static_cast<double>(hits) / total;
}

TEST(ChartColour, WindowsColourHasRedInTheLowestByte) {
  // Each expectation moves one byte into one channel: the lowest byte is red, the next green, the
  // third blue. A set top byte changes nothing and the result stays opaque.
  EXPECT_EQ(bgraFromWindowsColour(0x000000FF), Bgra::rgb(255, 0, 0));
  EXPECT_EQ(bgraFromWindowsColour(0x0000FF00), Bgra::rgb(0, 255, 0));
  EXPECT_EQ(bgraFromWindowsColour(0x00FF0000), Bgra::rgb(0, 0, 255));
  EXPECT_EQ(bgraFromWindowsColour(0x00123456), Bgra::rgb(0x56, 0x34, 0x12));
  EXPECT_EQ(bgraFromWindowsColour(0xFF123456), Bgra::rgb(0x56, 0x34, 0x12));  // top byte ignored, opaque
}

TEST(ChartLevels, RunFromLowestToHighestByInterval) {
  // The levels run from lowest to highest inclusive, one interval apart: -90 to -30 by 10 gives
  // seven values, with both ends included.
  auto levels = contourLevels({ContourStyle::Filled, -90.0, -30.0, 10.0, {}});
  ASSERT_TRUE(levels.ok()) << levels.error();
  EXPECT_EQ(levels.value(), (std::vector<double>{-90, -80, -70, -60, -50, -40, -30}));
  // 0.1 does not divide 0.3 exactly in binary: the highest level must stay.
  auto tenths = contourLevels({ContourStyle::Filled, 0.0, 0.3, 0.1, {}});
  ASSERT_TRUE(tenths.ok());
  // 0 to 0.3 by 0.1 must give four levels. Only the count is checked, because the computed values
  // need not equal 0.1, 0.2 and 0.3 exactly in binary.
  EXPECT_EQ(tenths.value().size(), 4u);
}

// One refused contour setting per case. name labels the gtest instance, and messagePart is a piece
// of text the error must contain.
struct BadLevelsCase {
  const char* name;
  ContourSettings settings;
  const char* messagePart;
};

// gtest finds this by argument-dependent lookup and prints the case by its name in failure
// messages, instead of dumping its bytes.
void PrintTo(const BadLevelsCase& c, std::ostream* out) { *out << c.name; }

class ChartBadLevels : public ::testing::TestWithParam<BadLevelsCase> {};

TEST_P(ChartBadLevels, AreRefusedWithTheReason) {
  ChartSpec description;
  description.contour = GetParam().settings;
  // ChartSize shows that a default ChartSpec is accepted at a size such as 200 by 200, so a
  // refusal here comes from the contour settings alone.
  auto chart = renderChart(description, 200, 200);
  ASSERT_FALSE(chart.ok());
  EXPECT_NE(chart.error().find(GetParam().messagePart), std::string::npos) << chart.error();
}

// Interval 0 and interval -1 must be refused as not above zero. Highest 0 with lowest 1 is below
// the lowest. 1e308 * 10 overflows double to infinity. 0 to 1000 by 1 would give 1001 levels and
// is refused with "more than".
INSTANTIATE_TEST_SUITE_P(
    Cases, ChartBadLevels,
    ::testing::Values(BadLevelsCase{"ZeroInterval", {ContourStyle::Filled, 0, 1, 0, {}}, "above zero"},
                      BadLevelsCase{"NegativeInterval", {ContourStyle::Filled, 0, 1, -1, {}}, "above zero"},
                      BadLevelsCase{"HighestBelowLowest", {ContourStyle::Filled, 1, 0, 1, {}}, "below the lowest"},
                      BadLevelsCase{"NotFinite", {ContourStyle::Filled, 0, 1e308 * 10, 1, {}}, "finite"},
                      BadLevelsCase{"TooMany", {ContourStyle::Filled, 0, 1000, 1, {}}, "more than"}),
    [](const ::testing::TestParamInfo<BadLevelsCase>& param) { return std::string(param.param.name); });

// accepted says whether renderChart must succeed. On success the image must be exactly the size
// asked for, and on refusal the error must name the range.
struct SizeCase {
  const char* name;
  int width;
  int height;
  bool accepted;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class ChartSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ChartSize, IsAcceptedUpTo2000PixelsASide) {
  const SizeCase& c = GetParam();
  // A default spec has no data, so the only thing that can be refused here is the size.
  auto chart = renderChart(ChartSpec{}, c.width, c.height);
  ASSERT_EQ(chart.ok(), c.accepted) << (chart.ok() ? std::string("accepted") : chart.error());
  if (c.accepted) {
    EXPECT_EQ(chart.value().image.width(), c.width);
    EXPECT_EQ(chart.value().image.height(), c.height);
  } else {
    EXPECT_NE(chart.error().find("1 to 2000 pixels"), std::string::npos) << chart.error();
  }
}

// Both limits are checked from both sides: 1 and 2000 pass, while 0, -5 and 2001 fail, with width
// and height tested apart.
INSTANTIATE_TEST_SUITE_P(Cases, ChartSize,
                         ::testing::Values(SizeCase{"Smallest", 1, 1, true}, SizeCase{"Largest", 2000, 2000, true},
                                           SizeCase{"ZeroWidth", 0, 100, false},
                                           SizeCase{"ZeroHeight", 100, 0, false},
                                           SizeCase{"NegativeWidth", -5, 100, false},
                                           SizeCase{"WidthOverLimit", 2001, 100, false},
                                           SizeCase{"HeightOverLimit", 100, 2001, false}),
                         [](const ::testing::TestParamInfo<SizeCase>& param) { return std::string(param.param.name); });

// Each fault is put into an otherwise valid plane: 199 values for a 20 by 10 grid, xs out of
// rising order after swapping two of them (0, 1, 2, 4, 3, 5, ...), and an x range whose minimum
// equals its maximum.
TEST(ChartRenderer, RefusesWhatItCannotDraw) {
  ChartSpec wrongCount = planeChart(ContourStyle::Filled);
  wrongCount.grid.values.pop_back();
  EXPECT_FALSE(renderChart(wrongCount, 200, 200).ok());

  ChartSpec unsorted = planeChart(ContourStyle::Filled);
  std::swap(unsorted.grid.xs[3], unsorted.grid.xs[4]);
  EXPECT_FALSE(renderChart(unsorted, 200, 200).ok());

  ChartSpec emptyRange = planeChart(ContourStyle::Filled);
  emptyRange.xRange = AxisRange{5.0, 5.0};
  EXPECT_FALSE(renderChart(emptyRange, 200, 200).ok());
}

// The plane rises left to right: the first band (below 4) on the left, the
// top band (16 and above) on the right, and colour up to the plot area's
// edges but not beyond, at any picture size (the box line on the edge is
// allowed its pixel).
struct PictureSize {
  int width;
  int height;
};

// Names the instances by size, for example 600x400, both in the test list and in failure output.
void PrintTo(const PictureSize& s, std::ostream* out) { *out << s.width << "x" << s.height; }

class ChartPlotArea : public ::testing::TestWithParam<PictureSize> {};

TEST_P(ChartPlotArea, FilledContourFillsExactlyThePlotRect) {
  const RenderedChart chart = renderOrFail(planeChart(ContourStyle::Filled), GetParam().width, GetParam().height);
  const Image& image = chart.image;
  const PlotRect r = chart.plotRect;
  // The plot area must be over 50 pixels each way, so that the 3-pixel margins and the band
  // fractions below still leave whole rectangles to sample.
  ASSERT_LT(r.left + 50, r.right);
  ASSERT_LT(r.top + 50, r.bottom);
  // With no axis ranges given, the axes span the grid exactly, with no padding.
  EXPECT_EQ(chart.xRange.min, 0.0);
  EXPECT_EQ(chart.xRange.max, 19.0);
  EXPECT_EQ(chart.yRange.min, 0.0);
  EXPECT_EQ(chart.yRange.max, 9.0);

  const int plotWidth = r.right - r.left;
  // x below 4 is the first band: the left fifth of the plot area (with a margin).
  EXPECT_GT(shareOf(image, r.left + 3, r.top + 3, r.left + plotWidth * 3 / 19, r.bottom - 3,
                    bgraFromWindowsColour(kBlue)),
            0.97);
  // From 2/19 of the width in from the right edge, that is from x 17 to 19: inside the red band
  // that starts at 16, with one unit to spare. The multiplication comes before the division, so
  // 500 * 2 / 19 = 52, where 2 / 19 alone would be 0 in integers.
  EXPECT_GT(shareOf(image, r.right - plotWidth * 2 / 19, r.top + 3, r.right - 3, r.bottom - 3,
                    bgraFromWindowsColour(kRed)),
            0.97);
  // x 9 to 11, inside the green band 8 to 12 with one unit to spare on each side.
  EXPECT_GT(shareOf(image, r.left + plotWidth * 9 / 19, r.top + 3, r.left + plotWidth * 11 / 19, r.bottom - 3,
                    bgraFromWindowsColour(kGreen)),
            0.97);

  // Colour two pixels inside each edge, none two pixels outside. Rows and
  // columns between ticks, so that tick marks do not hide the answer.
  const int rowA = r.top + (r.bottom - r.top) * 3 / 7;
  // 3/7 of the span falls between tick positions, as the comment above asks. For example, a plot
  // 350 pixels high gives row top + 150.
  const int columnA = r.left + (r.right - r.left) * 3 / 7;
  // Sampled two pixels in and two pixels out, because the box line may take the edge pixel and
  // blending may reach one pixel beyond it. The fill must stop inside that one-pixel allowance.
  for (int y : {r.top + 2, rowA, r.bottom - 2}) {
    EXPECT_TRUE(isBandColour(image.pixel(r.left + 2, y))) << "left edge, row " << y;
    EXPECT_FALSE(isBandColour(image.pixel(r.left - 2, y))) << "left edge, row " << y;
    EXPECT_TRUE(isBandColour(image.pixel(r.right - 2, y))) << "right edge, row " << y;
    EXPECT_FALSE(isBandColour(image.pixel(r.right + 2, y))) << "right edge, row " << y;
  }
  for (int x : {r.left + 2, columnA, r.right - 2}) {
    EXPECT_TRUE(isBandColour(image.pixel(x, r.top + 2))) << "top edge, column " << x;
    EXPECT_FALSE(isBandColour(image.pixel(x, r.top - 2))) << "top edge, column " << x;
    EXPECT_TRUE(isBandColour(image.pixel(x, r.bottom - 2))) << "bottom edge, column " << x;
    EXPECT_FALSE(isBandColour(image.pixel(x, r.bottom + 2))) << "bottom edge, column " << x;
  }
  // No band colour anywhere else outside the rectangle.
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // A one-pixel ring round the rectangle is let off for the box line and the blending at its
      // edge. ASSERT stops at the first stray pixel, so the log shows one failure instead of
      // thousands.
      const bool nearPlot = x >= r.left - 1 && x <= r.right + 1 && y >= r.top - 1 && y <= r.bottom + 1;
      if (!nearPlot) {
        ASSERT_FALSE(isBandColour(image.pixel(x, y))) << "band colour outside the plot at " << x << "," << y;
      }
    }
  }
}

// Besides round sizes, odd and non-proportional ones such as 333x517 and 1001x701 check that
// rounding the plot rectangle does not open a gap or let colour spill over.
INSTANTIATE_TEST_SUITE_P(Sizes, ChartPlotArea,
                         ::testing::Values(PictureSize{600, 400}, PictureSize{800, 600}, PictureSize{333, 517},
                                           PictureSize{1001, 701}),
                         [](const ::testing::TestParamInfo<PictureSize>& param) {
                           return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
                         });

TEST(ChartRenderer, ValuesOutsideTheLevelsTakeTheEndColours) {
  ChartSpec description = planeChart(ContourStyle::Filled);
  description.contour.lowestLevel = 6.0;  // levels 6, 10: below 10 is band 0, from 10 up band 1
  description.contour.highestLevel = 10.0;
  const RenderedChart chart = renderOrFail(description);
  const PlotRect r = chart.plotRect;
  const int middleY = (r.top + r.bottom) / 2;
  // Only the levels 6 and 10 are used, so two of the five colours. x = 0, below the lowest level,
  // still gets blue rather than background, and x = 19, above the highest, keeps cyan.
  EXPECT_TRUE(near(chart.image.pixel(r.left + 3, middleY), bgraFromWindowsColour(kBlue)));  // x = 0, below 6
  EXPECT_TRUE(near(chart.image.pixel(r.right - 3, middleY), bgraFromWindowsColour(kCyan)));  // x = 19, above 10
}

TEST(ChartRenderer, LinesAreDrawnInTheirLevelColoursOverTheGraphBackground) {
  const RenderedChart chart = renderOrFail(planeChart(ContourStyle::Lines));
  const Image& image = chart.image;
  const PlotRect r = chart.plotRect;
  // Mostly background: lines are thin.
  EXPECT_GT(shareOf(image, r.left + 2, r.top + 2, r.right - 2, r.bottom - 2, kPlotBackground), 0.9);
  // The line of level 8 (band colour green) crosses the middle row at x = 8.
  const int middleY = (r.top + r.bottom) / 2;
  // The column of x = 8 is 8/19 of the way across. It is searched 3 pixels either side, because
  // the line is thin and its position is rounded, and a tolerance of 40 lets blended line pixels
  // count.
  const int x8 = r.left + (r.right - r.left) * 8 / 19;
  bool foundGreen = false;
  for (int x = x8 - 3; x <= x8 + 3; ++x) foundGreen |= near(image.pixel(x, middleY), bgraFromWindowsColour(kGreen), 40);
  EXPECT_TRUE(foundGreen);
  // Between levels there is only background.
  const int x10 = r.left + (r.right - r.left) * 10 / 19;
  // x = 10 lies half-way between the lines of levels 8 and 12, so nothing is drawn there.
  EXPECT_TRUE(near(image.pixel(x10, middleY), kPlotBackground));
}

TEST(ChartRenderer, NullCellsShowTheGraphBackground) {
  ChartSpec description = planeChart(ContourStyle::Filled);
  // Null the right half of the grid (columns 10 to 19).
  for (int r = 0; r < 10; ++r) {
    // The index r * 20 + c follows planeChart's row-by-row order: row 3, column 10 is index 70.
    for (int c = 10; c < 20; ++c) description.grid.values[static_cast<std::size_t>(r * 20 + c)] = kChartNullValue;
  }
  const RenderedChart chart = renderOrFail(description);
  const PlotRect r = chart.plotRect;
  const int plotWidth = r.right - r.left;
  // From 8/19 of the width in from the right, that is x 11 to 19: all null cells, one unit clear
  // of column 10, where the valid and null cells meet.
  EXPECT_GT(shareOf(chart.image, r.right - plotWidth * 8 / 19, r.top + 3, r.right - 3, r.bottom - 3, kPlotBackground),
            0.97);
  // The left part, below 4, keeps its blue, so nulls on the right do not stop the rest from being
  // drawn.
  EXPECT_GT(shareOf(chart.image, r.left + 3, r.top + 3, r.left + plotWidth * 3 / 19, r.bottom - 3,
                    bgraFromWindowsColour(kBlue)),
            0.97);
  // Outside the plot area the frame background shows.
  EXPECT_TRUE(near(chart.image.pixel(2, chart.image.height() / 2), kFrameBackground));
}

// A grid from which no contour can be made. The chart must still come out, with its axes and
// titles.
struct DegenerateCase {
  const char* name;
  ChartGrid grid;
};

void PrintTo(const DegenerateCase& c, std::ostream* out) { *out << c.name; }

class ChartWithoutContours : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(ChartWithoutContours, DrawsAxesAndTitlesOnly) {
  ChartSpec description = planeChart(ContourStyle::Filled);
  // planeChart's titles, levels and backgrounds are kept and only the grid is swapped. The legend
  // is asked for too, so drawing the level legend must also cope with a chart that has no
  // contours.
  description.grid = GetParam().grid;
  description.legend = LegendPosition::Right;
  const RenderedChart chart = renderOrFail(description);
  const PlotRect r = chart.plotRect;
  ASSERT_LT(r.left, r.right);
  ASSERT_LT(r.top, r.bottom);
  // At least 98% of the inside must be plot background, so nothing is filled.
  EXPECT_GT(shareOf(chart.image, r.left + 3, r.top + 3, r.right - 3, r.bottom - 3, kPlotBackground), 0.98);
  // The box round the plot area is drawn on its edge (within a pixel).
  const int row = r.top + (r.bottom - r.top) * 3 / 7;
  // The box line is found where the green channel drops below 100 within one pixel of the left
  // edge. The plot background's green is 240 and the frame's 255, so only a dark line passes.
  int darkest = 255;
  for (int x = r.left - 1; x <= r.left + 1; ++x) darkest = std::min(darkest, int{chart.image.pixel(x, row).g});
  EXPECT_LT(darkest, 100);
}

// NoData has empty xs, ys and values, AllNull is a 3 by 2 grid of nulls, and SinglePoint is a 1 by
// 1 grid.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChartWithoutContours,
    ::testing::Values(DegenerateCase{"NoData", {}},
                      DegenerateCase{"AllNull", {{0, 1, 2}, {0, 1}, std::vector<double>(6, kChartNullValue)}},
                      DegenerateCase{"SinglePoint", {{3.0}, {4.0}, {-60.0}}}),
    [](const ::testing::TestParamInfo<DegenerateCase>& param) { return std::string(param.param.name); });

// The plot background is set to a light blue (200, 230, 255), whose channel spread is 55, so the
// background must be turned grey too, not only the bands.
TEST(ChartRenderer, MonochromeDrawsNoSaturatedColour) {
  ChartSpec description = planeChart(ContourStyle::Filled);
  description.monochrome = true;
  description.legend = LegendPosition::Right;
  description.graphBackground.colour = Bgra::rgb(200, 230, 255);
  const RenderedChart chart = renderOrFail(description);
  for (int y = 0; y < chart.image.height(); ++y) {
    for (int x = 0; x < chart.image.width(); ++x) {
      const Bgra p = chart.image.pixel(x, y);
      // The spread is the largest of r, g and b minus the smallest: 0 for any grey, and up to 8 is
      // allowed for rounding. For example, (120, 124, 118) has a spread of 6 and passes.
      const int spread = std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
      ASSERT_LE(spread, 8) << "coloured pixel at " << x << "," << y;
    }
  }
  // The bands stay apart as shades: light on the left, dark on the right.
  const PlotRect r = chart.plotRect;
  const int middleY = (r.top + r.bottom) / 2;
  // In grey the bands must still be told apart: the lowest band, on the left, must be lighter than
  // the top band, on the right, by more than 100 in green.
  EXPECT_GT(chart.image.pixel(r.left + 3, middleY).g, chart.image.pixel(r.right - 3, middleY).g + 100);
}

TEST(ChartRenderer, LegendTakesRoomBesideThePlot) {
  ChartSpec description = planeChart(ContourStyle::Filled);
  const RenderedChart without = renderOrFail(description);
  description.legend = LegendPosition::Right;
  const RenderedChart right = renderOrFail(description);
  // Asking for a legend on the right must take more than 40 pixels off the plot's right edge.
  EXPECT_LT(right.plotRect.right, without.plotRect.right - 40);
  // A swatch of the top band lies right of the plot area.
  const Bgra red = bgraFromWindowsColour(kRed);
  // Any red pixel from 5 pixels right of the plot area, clear of the plot's own fill, is taken as
  // the swatch for the top band.
  EXPECT_GT(shareOf(right.image, right.plotRect.right + 5, 0, right.image.width() - 1, right.image.height() - 1, red),
            0.0);
}

// A chart of series only, on fixed axes 0..10 x 0..10 without grid lines,
// titles or legend, so that pixels can be found from world positions.
ChartSpec seriesChart() {
  ChartSpec description;
  description.gridLines = GridLines::None;
  // These fixed ranges put world (0, 0) at the plot's bottom-left and (10, 10) at its top-right,
  // which pixelAt relies on.
  description.xRange = AxisRange{0.0, 10.0};
  description.yRange = AxisRange{0.0, 10.0};
  description.graphBackground.colour = kPlotBackground;
  return description;
}

struct Pixel {
  int x;
  int y;
};

Pixel pixelAt(const RenderedChart& chart, double x, double y) {
  const PlotRect r = chart.plotRect;
  // A linear map from the 0..10 axes. x runs right from r.left, and y runs up from r.bottom,
  // because image rows count downwards. Example: with a plot of 100..600 by 50..350, (5, 2) lands
  // at x 100 + 250 = 350 and y 350 - 60 = 290. It only holds for axes of 0 to 10.
  return {r.left + static_cast<int>(std::lround(x / 10.0 * (r.right - r.left))),
          r.bottom - static_cast<int>(std::lround(y / 10.0 * (r.bottom - r.top)))};
}

// Whether a pixel near `colour` lies within `radius` pixels of (x, y).
bool colourNear(const RenderedChart& chart, Pixel at, Bgra colour, int radius = 3, int tolerance = 40) {
  // Searches the square of side 2 * radius + 1, so radius 0 tests one pixel. Pixels off the image
  // are skipped through contains, so points near the border read nothing outside it. The default
  // tolerance of 40 lets blended pixels of thin lines count.
  for (int y = at.y - radius; y <= at.y + radius; ++y) {
    for (int x = at.x - radius; x <= at.x + radius; ++x) {
      if (chart.image.contains(x, y) && near(chart.image.pixel(x, y), colour, tolerance)) return true;
    }
  }
  return false;
}

TEST(ChartSeries, NullsBreakTheLine) {
  ChartSpec description = seriesChart();
  const Bgra blue = Bgra::rgb(0, 0, 255);
  // The fields in order are name, xs, ys, colour, marker, line style and method. The third y is
  // null at x = 5, so there is no valid point between x 3 and 7.
  ChartSeries series{"S", {1, 3, 5, 7, 9}, {5, 5, kChartNullValue, 5, 5}, blue, MarkerShape::DotSolid, {},
                     SeriesMethod::Line};
  description.series = {series};
  const RenderedChart chart = renderOrFail(description);
  // x = 2 and x = 8 lie on the segments still joining valid points, 1 to 3 and 7 to 9.
  EXPECT_TRUE(colourNear(chart, pixelAt(chart, 2, 5), blue));
  EXPECT_TRUE(colourNear(chart, pixelAt(chart, 8, 5), blue));
  // Between 3 and 7 there is no line.
  EXPECT_FALSE(colourNear(chart, pixelAt(chart, 4, 5), blue));
  EXPECT_FALSE(colourNear(chart, pixelAt(chart, 6, 5), blue));
}

// What each method must draw, checked at three places on one straight series.
struct MethodCase {
  const char* name;
  SeriesMethod method;
  bool lineBetweenPoints;  // pixels half-way between the data points
  bool markerAtPoint;      // a marker wider than a line at a data point (not a bar's top)
  bool reachesAxis;        // colour down at y = 0.5 below a point
};

class ChartSeriesMethod : public ::testing::TestWithParam<MethodCase> {};

TEST_P(ChartSeriesMethod, DrawsItsShape) {
  ChartSpec description = seriesChart();
  const Bgra red = Bgra::rgb(220, 0, 0);
  // y = x / 2 + 2: a straight line, so that fits and splines pass through
  // the mid-points too.
  ChartSeries series{"S", {2, 4, 6, 8}, {3, 4, 5, 6}, red, MarkerShape::SquareSolid, {}, GetParam().method};
  description.series = {series};
  const RenderedChart chart = renderOrFail(description);
  // (5, 4.5) lies on y = x / 2 + 2, half-way between the points at x 4 and 6. It is searched
  // within a radius of 2 pixels.
  EXPECT_EQ(colourNear(chart, pixelAt(chart, 5, 4.5), red, 2), GetParam().lineBetweenPoints);
  // A marker fills pixels 3 away from the point's centre, above and below.
  const Pixel point = pixelAt(chart, 4, 4);
  EXPECT_EQ(colourNear(chart, {point.x, point.y - 3}, red, 0) && colourNear(chart, {point.x, point.y + 3}, red, 0),
            GetParam().markerAtPoint);
  // (4, 0.5) lies straight below the point (4, 4), just above the x axis. Only shapes that reach
  // down to zero can colour it.
  EXPECT_EQ(colourNear(chart, pixelAt(chart, 4, 0.5), red, 1), GetParam().reachesAxis);
}

// Points alone draw no line. Bar and Stick reach the axis with no line between points and no
// marker. Area has both a line between the points and colour down to the axis. Every Points-plus
// method has a marker and a line.
INSTANTIATE_TEST_SUITE_P(
    Methods, ChartSeriesMethod,
    ::testing::Values(MethodCase{"Points", SeriesMethod::Points, false, true, false},
                      MethodCase{"Line", SeriesMethod::Line, true, false, false},
                      MethodCase{"Spline", SeriesMethod::Spline, true, false, false},
                      MethodCase{"BestFitLine", SeriesMethod::BestFitLine, true, false, false},
                      MethodCase{"BestFitCurve", SeriesMethod::BestFitCurve, true, false, false},
                      MethodCase{"PointsPlusLine", SeriesMethod::PointsPlusLine, true, true, false},
                      MethodCase{"PointsPlusSpline", SeriesMethod::PointsPlusSpline, true, true, false},
                      MethodCase{"PointsPlusBestFitLine", SeriesMethod::PointsPlusBestFitLine, true, true, false},
                      MethodCase{"PointsPlusBestFitCurve", SeriesMethod::PointsPlusBestFitCurve, true, true, false},
                      MethodCase{"Bar", SeriesMethod::Bar, false, false, true},
                      MethodCase{"Area", SeriesMethod::Area, true, false, true},
                      MethodCase{"Stick", SeriesMethod::Stick, false, false, true}),
    [](const ::testing::TestParamInfo<MethodCase>& param) { return std::string(param.param.name); });

TEST(ChartSeries, BestFitLineFollowsTheTrendNotThePoints) {
  ChartSpec description = seriesChart();
  const Bgra green = Bgra::rgb(0, 160, 0);
  // Points alternate round y = 5: the least-squares line is y = 5.
  description.series = {{"S", {1, 3, 5, 7, 9}, {3, 7, 3, 7, 3}, green, MarkerShape::DotSolid, {},
                         SeriesMethod::BestFitLine}};
  const RenderedChart chart = renderOrFail(description);
  // The mean of 3, 7, 3, 7, 3 is 23 / 5 = 4.6, and the products of x - 5 with y - 4.6 add up to 0.
  // So the least-squares line is flat at y = 4.6, and that is where it is looked for.
  EXPECT_TRUE(colourNear(chart, pixelAt(chart, 4, 4.6), green, 2));
  // (3, 7) is a data point 2.4 units above the fitted line, many pixels beyond the search radius
  // of 2.
  EXPECT_FALSE(colourNear(chart, pixelAt(chart, 3, 7), green, 2));
}

TEST(ChartSeries, BarsOfTwoSeriesStandSideBySide) {
  ChartSpec description = seriesChart();
  const Bgra blue = Bgra::rgb(0, 0, 255);
  const Bgra green = Bgra::rgb(0, 160, 0);
  description.series = {{"A", {2, 5, 8}, {6, 6, 6}, blue, MarkerShape::DotSolid, {}, SeriesMethod::Bar},
                        {"B", {2, 5, 8}, {6, 6, 6}, green, MarkerShape::DotSolid, {}, SeriesMethod::Bar}};
  const RenderedChart chart = renderOrFail(description);
  // Both series have bars of height 6 at x 2, 5 and 8. Half-way up, at y = 3, blue must show at
  // 4.4 and green at 5.6, so the first series stands to the left of the second around each x.
  EXPECT_TRUE(near(chart.image.pixel(pixelAt(chart, 4.4, 3).x, pixelAt(chart, 4.4, 3).y), blue, 30));
  EXPECT_TRUE(near(chart.image.pixel(pixelAt(chart, 5.6, 3).x, pixelAt(chart, 5.6, 3).y), green, 30));
}

TEST(ChartSeries, InconsistentOrNonFiniteInputIsRefused) {
  ChartSpec counts = seriesChart();
  // Two xs with one y is refused. The next cases are a polygon with a NaN x and a plot aspect
  // ratio of zero.
  counts.series = {{"S", {1, 2}, {1}, {}, MarkerShape::Dot, {}, SeriesMethod::Line}};
  EXPECT_FALSE(renderChart(counts, 300, 200).ok());
  ChartSpec polygon = seriesChart();
  // The polygon fields are name, vertices, colour and hatch, in the order the polygon tests below
  // use.
  polygon.polygons = {{"P", {{1, 1}, {std::nan(""), 2}, {3, 1}}, {}, HatchStyle::Solid}};
  EXPECT_FALSE(renderChart(polygon, 300, 200).ok());
  ChartSpec aspect = seriesChart();
  aspect.plotAspectRatio = 0.0;
  EXPECT_FALSE(renderChart(aspect, 300, 200).ok());
}

TEST(ChartSeries, AxesFollowTheDataWithoutRanges) {
  ChartSpec description;
  description.series = {{"S", {-4, 12}, {30, 50}, {}, MarkerShape::Dot, {}, SeriesMethod::Line}};
  const RenderedChart chart = renderOrFail(description);
  // With no axis ranges given, the axes take the data's extent exactly: -4 to 12 by 30 to 50.
  EXPECT_EQ(chart.xRange.min, -4.0);
  EXPECT_EQ(chart.xRange.max, 12.0);
  EXPECT_EQ(chart.yRange.min, 30.0);
  EXPECT_EQ(chart.yRange.max, 50.0);
  description.series[0].method = SeriesMethod::Bar;  // bars stand on zero
  // The data only goes from 30 to 50, yet bars must start at zero, so the y minimum moves down to
  // 0.
  EXPECT_EQ(renderOrFail(description).yRange.min, 0.0);
}

// The share of pixels of the square round (x, y) in world units that are
// near `colour`.
double shareAround(const RenderedChart& chart, double x, double y, Bgra colour, int half = 10) {
  // half 10 gives a 21 by 21 pixel square centred on the world point. It goes through pixelAt, so
  // it only holds for 0..10 axes.
  const Pixel p = pixelAt(chart, x, y);
  return shareOf(chart.image, p.x - half, p.y - half, p.x + half, p.y + half, colour);
}

TEST(ChartPolygons, SolidFillIsTranslucentAndHatchesAreLines) {
  ChartSpec description = seriesChart();
  const Bgra blue = Bgra::rgb(0, 0, 255);
  // Two squares of 3 units: one solid over 1..4 and one hatched over 6..9, both blue.
  description.polygons = {{"Solid", {{1, 1}, {4, 1}, {4, 4}, {1, 4}}, blue, HatchStyle::Solid},
                          {"Lines", {{6, 1}, {9, 1}, {9, 4}, {6, 4}}, blue, HatchStyle::Horizontal}};
  const RenderedChart chart = renderOrFail(description);
  // Inside the solid square: a mix of the plot background and blue.
  const Pixel inside = pixelAt(chart, 2.5, 2.5);
  const Bgra mixed = chart.image.pixel(inside.x, inside.y);
  // This is blue laid over the plot background at about 35%: red 250 × 0.65 ≈ 163, green 240 ×
  // 0.65 ≈ 156, blue 230 + 25 × 0.35 ≈ 239. A tolerance of 12 allows for the exact opacity.
  EXPECT_TRUE(near(mixed, Bgra::rgb(163, 156, 239), 12)) << int{mixed.r} << "," << int{mixed.g} << "," << int{mixed.b};
  // The hatched square: whole rows of blue with background rows between.
  const Pixel hatched = pixelAt(chart, 7.5, 2.5);
  int blueRows = 0;
  int backgroundRows = 0;
  // A column of 25 pixels through the hatched square must hold at least 3 blue rows and at least
  // 12 background rows, so the hatch is neither a solid fill nor missing.
  for (int y = hatched.y - 12; y <= hatched.y + 12; ++y) {
    const Bgra p = chart.image.pixel(hatched.x, y);
    blueRows += near(p, blue) ? 1 : 0;
    backgroundRows += near(p, kPlotBackground) ? 1 : 0;
  }
  EXPECT_GE(blueRows, 3);
  EXPECT_GE(backgroundRows, 12);
  // Outside both: the background.
  EXPECT_GT(shareAround(chart, 5, 7, kPlotBackground), 0.99);
}

TEST(ChartPolygons, HatchStylesDifferAndStayInsideThePlot) {
  // Each pattern is a 12 by 12 red-or-not sample taken at the plot's centre. Every hatch style
  // must give a pattern unlike all the earlier ones.
  std::vector<std::vector<bool>> patterns;
  for (HatchStyle hatch : {HatchStyle::Horizontal, HatchStyle::Vertical, HatchStyle::ForwardDiagonal,
                           HatchStyle::BackwardDiagonal, HatchStyle::Cross, HatchStyle::DiagonalCross}) {
    ChartSpec description = seriesChart();
    // Reaches far beyond the axes: clipped to the plot area.
    description.polygons = {{"P", {{-50, -50}, {60, -50}, {60, 60}, {-50, 60}}, Bgra::rgb(255, 0, 0), hatch}};
    const RenderedChart chart = renderOrFail(description);
    const PlotRect r = chart.plotRect;
    // 8 pixels left of the plot area, at mid height, there must be no red, so the fill is cut at
    // the plot edge.
    EXPECT_FALSE(colourNear(chart, {r.left - 8, (r.top + r.bottom) / 2}, Bgra::rgb(255, 0, 0), 2));
    std::vector<bool> pattern;
    const Pixel centre = pixelAt(chart, 5, 5);
    for (int y = centre.y; y < centre.y + 12; ++y) {
      for (int x = centre.x; x < centre.x + 12; ++x) pattern.push_back(near(chart.image.pixel(x, y), Bgra::rgb(255, 0, 0)));
    }
    for (const auto& earlier : patterns) EXPECT_NE(earlier, pattern);
    patterns.push_back(pattern);
  }
}

TEST(ChartPolygons, OneVertexIsADotAndTwoALine) {
  ChartSpec description = seriesChart();
  const Bgra purple = Bgra::rgb(128, 0, 128);
  // One vertex must draw a dot at (2, 8). Two vertices must draw the segment from (5, 2) to (9,
  // 2), looked for at its middle (7, 2), and even with a Cross hatch nothing may fill 2 units
  // above it.
  description.polygons = {{"Dot", {{2, 8}}, purple, HatchStyle::Solid},
                          {"Line", {{5, 2}, {9, 2}}, purple, HatchStyle::Cross}};
  const RenderedChart chart = renderOrFail(description);
  EXPECT_TRUE(colourNear(chart, pixelAt(chart, 2, 8), purple, 1));
  EXPECT_TRUE(colourNear(chart, pixelAt(chart, 7, 2), purple, 1));
  EXPECT_FALSE(colourNear(chart, pixelAt(chart, 7, 4), purple, 2));
}

TEST(ChartAnnotations, LinesSymbolsAndTextsInTheirColours) {
  ChartSpec description = seriesChart();
  const Bgra orange = Bgra::rgb(255, 128, 0);
  const Bgra teal = Bgra::rgb(0, 128, 128);
  const Bgra green = Bgra::rgb(0, 128, 0);
  // The annotation fields in order are position, optional end point, symbol, colour, text and
  // alignment. An end point makes a line, a symbol draws a mark at the position, and text is
  // written there.
  description.annotations = {
      {{1, 1}, ChartPoint{9, 1}, AnnotationSymbol::None, orange, "", TextAlign::Left},
      {{5, 8}, std::nullopt, AnnotationSymbol::SquareSolid, teal, "", TextAlign::Left},
      {{5, 5}, std::nullopt, AnnotationSymbol::None, green, "Lobby", TextAlign::Centre},
  };
  const RenderedChart chart = renderOrFail(description);
  // (5, 1) is the middle of the orange line from (1, 1) to (9, 1), and (5, 8) is where the teal
  // square is drawn.
  EXPECT_TRUE(colourNear(chart, pixelAt(chart, 5, 1), orange, 1));
  EXPECT_TRUE(colourNear(chart, pixelAt(chart, 5, 8), teal, 1));
  // The text must cover over 1% of a 41-pixel square round (5, 5). Three units to the left, in a
  // 21-pixel square at (2, 5), there must be no green, so the text is centred and not
  // left-aligned.
  EXPECT_GT(shareAround(chart, 5, 5, green, 20), 0.01);
  EXPECT_EQ(shareAround(chart, 2, 5, green, 10), 0.0);

  // A larger size factor draws a larger symbol.
  const double small = shareAround(chart, 5, 8, teal, 20);
  description.annotationSize = 2.0;
  const double large = shareAround(renderOrFail(description), 5, 8, teal, 20);
  // Shares are taken in the same 41-pixel square, so an annotationSize of 2.0 must more than
  // double the area the teal symbol covers.
  EXPECT_GT(large, small * 2.0);
}

TEST(ChartDecorations, DataPointLabelsWriteTheValues) {
  ChartSpec description = planeChart(ContourStyle::Lines);
  const RenderedChart without = renderOrFail(description);
  description.labelDataPoints = true;
  const RenderedChart with = renderOrFail(description);
  const PlotRect r = with.plotRect;
  const Bgra ink = Bgra::rgb(0, 0, 0);
  // On the lines chart the plot area is mostly background, so the black of the value labels must
  // add more than one percentage point of black over the same chart without labels.
  EXPECT_GT(shareOf(with.image, r.left, r.top, r.right, r.bottom, ink),
            shareOf(without.image, r.left, r.top, r.right, r.bottom, ink) + 0.01);
}

// One kind of plot background, with the colours expected near the plot area's top-left and
// bottom-right corners.
struct BackgroundCase {
  const char* name;
  BackgroundKind kind;
  // Expected colours at the plot area's top-left and bottom-right corners.
  Bgra topLeft;
  Bgra bottomRight;
};

class ChartBackgrounds : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(ChartBackgrounds, PaintThePlotArea) {
  ChartSpec description = seriesChart();
  // The background fields in order are kind, first colour, second colour, an int that the texture
  // test uses as texture index, and picture. Light 250 and dark 50 grey mark the two ends of a
  // gradient.
  description.graphBackground = {GetParam().kind, Bgra::rgb(250, 250, 250), Bgra::rgb(50, 50, 50), 3, nullptr};
  if (GetParam().kind == BackgroundKind::Picture) {
    // Red above, blue below.
    auto picture = Image::create(4, 4, Bgra::rgb(255, 0, 0));
    ASSERT_TRUE(picture.ok());
    // Rows 2 and 3 of the 4 by 4 picture are turned blue, so its top half is red and its bottom
    // half blue.
    for (int y = 2; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) picture.value().setPixel(x, y, Bgra::rgb(0, 0, 255));
    }
    description.graphBackground.picture = std::make_shared<Image>(std::move(picture.value()));
  }
  const RenderedChart chart = renderOrFail(description);
  const PlotRect r = chart.plotRect;
  // Sampled 3 pixels in from each corner, where a gradient is close to, but not exactly at, its
  // end colour; hence a tolerance of 16.
  EXPECT_TRUE(near(chart.image.pixel(r.left + 3, r.top + 3), GetParam().topLeft, 16));
  EXPECT_TRUE(near(chart.image.pixel(r.right - 3, r.bottom - 3), GetParam().bottomRight, 16));
  // The frame keeps its own background.
  EXPECT_TRUE(near(chart.image.pixel(r.left - 30, r.top + 3), kFrameBackground, 2));
}

// A vertical gradient runs from light at the top to dark at the bottom, and a horizontal one from
// light on the left to dark on the right, so both reach the same corner colours. The picture must
// cover the plot area, red at the top-left and blue at the bottom-right.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ChartBackgrounds,
    ::testing::Values(
        BackgroundCase{"Solid", BackgroundKind::Solid, Bgra::rgb(250, 250, 250), Bgra::rgb(250, 250, 250)},
        BackgroundCase{"VerticalGradient", BackgroundKind::VerticalGradient, Bgra::rgb(250, 250, 250),
                       Bgra::rgb(50, 50, 50)},
        BackgroundCase{"HorizontalGradient", BackgroundKind::HorizontalGradient, Bgra::rgb(250, 250, 250),
                       Bgra::rgb(50, 50, 50)},
        BackgroundCase{"Picture", BackgroundKind::Picture, Bgra::rgb(255, 0, 0), Bgra::rgb(0, 0, 255)}),
    [](const ::testing::TestParamInfo<BackgroundCase>& param) { return std::string(param.param.name); });

TEST(ChartDecorations, TexturesVaryRoundTheirColourAndDifferFromEachOther) {
  std::vector<std::vector<int>> samples;
  // For every texture index below kTextureCount, the frame is textured round grey 160. A 40 by 40
  // patch from (5, 5) is sampled by its green channel.
  for (int texture = 0; texture < kTextureCount; ++texture) {
    ChartSpec description = seriesChart();
    description.frameBackground = {BackgroundKind::Texture, Bgra::rgb(160, 160, 160), {}, texture, nullptr};
    const RenderedChart chart = renderOrFail(description);
    std::vector<int> sample;
    long sum = 0;
    for (int y = 5; y < 45; ++y) {
      for (int x = 5; x < 45; ++x) {
        sample.push_back(chart.image.pixel(x, y).g);
        sum += chart.image.pixel(x, y).g;
      }
    }
    const double mean = static_cast<double>(sum) / static_cast<double>(sample.size());
    // The texture's mean must stay within 16 of the chosen colour, and its values must not all be
    // equal.
    EXPECT_NEAR(mean, 160.0, 16.0) << "texture " << texture;
    EXPECT_NE(*std::min_element(sample.begin(), sample.end()), *std::max_element(sample.begin(), sample.end()))
        << "texture " << texture << " is flat";
    // Each texture must differ from every earlier one, pixel for pixel across the patch.
    for (const auto& earlier : samples) EXPECT_NE(earlier, sample) << "texture " << texture;
    samples.push_back(sample);
  }
}

TEST(ChartDecorations, AspectRatioShapesThePlotArea) {
  for (double ratio : {0.25, 1.0, 2.0}) {
    ChartSpec description = seriesChart();
    description.plotAspectRatio = ratio;
    const RenderedChart chart = renderOrFail(description, 600, 400);
    const double width = chart.plotRect.right - chart.plotRect.left;
    const double height = chart.plotRect.bottom - chart.plotRect.top;
    // plotAspectRatio is the plot area's height over its width. 0.25, 1 and 2 on a 600 by 400
    // picture must each come within 3% of the ratio asked for.
    EXPECT_NEAR(height / width, ratio, ratio * 0.03) << ratio;
  }
}

// One border style, with the colours expected at the picture's first pixel and at its last.
struct BorderCase {
  const char* name;
  ChartBorder border;
  Bgra topLeft;      // pixel (0, 0)
  Bgra bottomRight;  // the last pixel
};

class ChartBorders : public ::testing::TestWithParam<BorderCase> {};

TEST_P(ChartBorders, DrawTheEdge) {
  ChartSpec description = seriesChart();
  description.border = GetParam().border;
  // The frame background, the foreground, grey and white all differ, so the colour of a corner
  // shows which part of the border style drew it.
  description.frameBackground.colour = Bgra::rgb(200, 220, 240);
  description.frameForeground = Bgra::rgb(0, 0, 128);
  const RenderedChart chart = renderOrFail(description, 300, 200);
  EXPECT_TRUE(near(chart.image.pixel(0, 0), GetParam().topLeft, 2));
  // On a 300 by 200 picture, (299, 199) is the last pixel.
  EXPECT_TRUE(near(chart.image.pixel(299, 199), GetParam().bottomRight, 2));
}

// None leaves the frame colour at both corners. ThinLine draws the foreground at both. Inset is
// grey at the top-left and white at the bottom-right. DropShadow has the foreground at the
// top-left and a grey shadow at the bottom-right.
INSTANTIATE_TEST_SUITE_P(
    Styles, ChartBorders,
    ::testing::Values(
        BorderCase{"None", ChartBorder::None, Bgra::rgb(200, 220, 240), Bgra::rgb(200, 220, 240)},
        BorderCase{"ThinLine", ChartBorder::ThinLine, Bgra::rgb(0, 0, 128), Bgra::rgb(0, 0, 128)},
        BorderCase{"Inset", ChartBorder::Inset, Bgra::rgb(128, 128, 128), Bgra::rgb(255, 255, 255)},
        BorderCase{"DropShadow", ChartBorder::DropShadow, Bgra::rgb(0, 0, 128), Bgra::rgb(96, 96, 96)}),
    [](const ::testing::TestParamInfo<BorderCase>& param) { return std::string(param.param.name); });

TEST(ChartDecorations, LegendListsPolygonsAndSeries) {
  ChartSpec description = seriesChart();
  description.legend = LegendPosition::Right;
  const Bgra teal = Bgra::rgb(0, 128, 128);
  const Bgra orange = Bgra::rgb(255, 128, 0);
  description.polygons = {{"Region", {{1, 1}, {2, 1}, {2, 2}}, teal, HatchStyle::Solid}};
  description.series = {{"Values", {1, 2}, {1, 2}, orange, MarkerShape::DotSolid, {}, SeriesMethod::Line}};
  const RenderedChart chart = renderOrFail(description);
  const PlotRect r = chart.plotRect;
  const int right = chart.image.width() - 1;
  const int bottom = chart.image.height() - 1;
  // The polygon and the line both lie inside the plot area, so teal or orange found from 5 pixels
  // right of it can only come from legend entries.
  EXPECT_GT(shareOf(chart.image, r.right + 5, 0, right, bottom, teal), 0.0);
  EXPECT_GT(shareOf(chart.image, r.right + 5, 0, right, bottom, orange), 0.0);
}

// Every coloured input must come out grey on every pixel: a yellow-to-blue frame gradient, a red
// hatched polygon, a green series with markers, a blue annotation with text, and a legend below
// the plot.
TEST(ChartDecorations, MonochromeTurnsSeriesPolygonsAndBackgroundsGrey) {
  ChartSpec description = seriesChart();
  description.monochrome = true;
  description.legend = LegendPosition::Bottom;
  description.frameBackground = {BackgroundKind::VerticalGradient, Bgra::rgb(255, 255, 0), Bgra::rgb(0, 0, 255), 0, nullptr};
  description.polygons = {{"Region", {{1, 1}, {6, 1}, {6, 6}}, Bgra::rgb(255, 0, 0), HatchStyle::Cross}};
  description.series = {{"Values", {1, 9}, {9, 1}, Bgra::rgb(0, 255, 0), MarkerShape::DotSolid, {},
                         SeriesMethod::PointsPlusLine}};
  description.annotations = {{{5, 5}, std::nullopt, AnnotationSymbol::CircleSolid, Bgra::rgb(0, 0, 255), "AP", {}}};
  const RenderedChart chart = renderOrFail(description);
  for (int y = 0; y < chart.image.height(); ++y) {
    for (int x = 0; x < chart.image.width(); ++x) {
      const Bgra p = chart.image.pixel(x, y);
      ASSERT_LE(std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}), 8) << "coloured pixel at " << x << "," << y;
    }
  }
}

// Axis ranges inside the data: what lies beyond is cut at the plot area's
// edges, not dropped whole.
TEST(ChartRenderer, DataReachingBeyondTheAxesIsCutAtTheEdges) {
  ChartSpec description = planeChart(ContourStyle::Filled);
  // The ranges 3.5 to 15.2 by 2.5 to 7.5 lie inside the grid's 0 to 19 by 0 to 9, so cells
  // straddle all four edges.
  description.xRange = AxisRange{3.5, 15.2};
  description.yRange = AxisRange{2.5, 7.5};
  const Bgra black = Bgra::rgb(0, 0, 0);
  // A line from far outside to far outside, across the plot.
  description.series = {{"S", {-10, 30}, {5, 5}, black, MarkerShape::DotSolid, {}, SeriesMethod::Line}};
  const RenderedChart chart = renderOrFail(description);
  const PlotRect r = chart.plotRect;
  // Each corner, one pixel in, must be band colour: cells that are only partly inside are drawn up
  // to the edge, not left out.
  for (const auto& [x, y] : {std::pair{r.left + 1, r.top + 1}, std::pair{r.right - 1, r.top + 1},
                             std::pair{r.left + 1, r.bottom - 1}, std::pair{r.right - 1, r.bottom - 1}}) {
    EXPECT_TRUE(isBandColour(chart.image.pixel(x, y))) << x << "," << y;
  }
  const int middleY = (r.top + r.bottom) / 2;
  // Every 20 pixels across the middle row, a dark pixel must lie within 2 rows. The line at y = 5
  // runs from x -10 to 30, and 5 is the middle of 2.5 to 7.5.
  for (int x = r.left + 5; x < r.right - 5; x += 20) {
    bool dark = false;
    for (int y = middleY - 2; y <= middleY + 2; ++y) dark |= near(chart.image.pixel(x, y), black, 60);
    EXPECT_TRUE(dark) << "no line at x " << x;
  }
  // Nothing of it outside the plot area.
  EXPECT_TRUE(near(chart.image.pixel(r.right + 6, middleY), kFrameBackground, 2));
}

TEST(ChartDecorations, FixedMarginsPlaceThePlotAreaExactly) {
  for (const auto& [width, height] : {std::pair{1000, 250}, std::pair{300, 1000}, std::pair{1000, 1000}}) {
    ChartSpec description = planeChart(ContourStyle::Filled);
    description.mainTitle.clear();
    description.xAxisLabel.clear();
    description.yAxisLabel.clear();
    description.showAxes = false;
    description.border = ChartBorder::None;
    description.legend = LegendPosition::Right;  // no room: not drawn
    // The margins are left, right, top and bottom, as the expected rectangle shows. Its right and
    // bottom are the last pixels inside: 1000 wide with a right margin of 24 gives right = 975,
    // and 250 high with a bottom margin of 17 gives bottom = 232.
    description.plotMargins = PlotMargins{24, 24, 34, 17};
    const RenderedChart chart = renderOrFail(description, width, height);
    EXPECT_EQ(chart.plotRect, (PlotRect{24, 34, width - 25, height - 18})) << width << "x" << height;
    // Band colours reach the plot area's corners and stop at its edges.
    const PlotRect r = chart.plotRect;
    // The corner pixels themselves must be band colour and the pixel just beyond must be frame
    // white, so the edge is exact with no blended ring.
    EXPECT_TRUE(isBandColour(chart.image.pixel(r.left, r.top)));
    EXPECT_TRUE(isBandColour(chart.image.pixel(r.right, r.bottom)));
    EXPECT_TRUE(near(chart.image.pixel(r.left - 1, r.top), kFrameBackground, 2));
    EXPECT_TRUE(near(chart.image.pixel(r.right + 1, r.bottom + 1), kFrameBackground, 2));
  }
  ChartSpec tooWide = planeChart(ContourStyle::Filled);
  tooWide.plotMargins = PlotMargins{150, 150, 10, 10};
  // Left and right margins of 150 each use up all of a 300-pixel width, so the chart must be
  // refused.
  EXPECT_FALSE(renderChart(tooWide, 300, 200).ok());
}

// Rows of `image` between `top` and `bottom` holding at least `count`
// pixels near `colour` within the columns left..right.
std::vector<int> rowsWith(const Image& image, int left, int right, int top, int bottom, Bgra colour, int count) {
  // The tolerance is 6 per channel. Rows are returned in rising order, so front() is the topmost
  // matching row and back() the bottommost.
  std::vector<int> rows;
  for (int y = top; y <= bottom; ++y) {
    int hits = 0;
    for (int x = left; x <= right; ++x) hits += near(image.pixel(x, y), colour, 6) ? 1 : 0;
    if (hits >= count) rows.push_back(y);
  }
  return rows;
}

TEST(ChartDecorations, NoteIsAWhiteFramedBoxBetweenTitleAndPlot) {
  ChartSpec description = planeChart(ContourStyle::Filled);
  // A green-tinted frame lets the note's white box stand out. Without a note, no row above the
  // plot may hold 20 white pixels, so white rows found later belong to the box.
  description.frameBackground.colour = Bgra::rgb(192, 224, 192);
  const RenderedChart plain = renderOrFail(description);
  description.plotNote = "Y: From 0 to 10";
  const RenderedChart noted = renderOrFail(description);

  // The plot gives up height only, and no white shows above it without a note.
  EXPECT_GT(noted.plotRect.top, plain.plotRect.top + 10);
  EXPECT_EQ(noted.plotRect.left, plain.plotRect.left);
  EXPECT_EQ(noted.plotRect.right, plain.plotRect.right);
  const Bgra white = Bgra::rgb(255, 255, 255);
  EXPECT_TRUE(rowsWith(plain.image, 0, 599, 0, plain.plotRect.top - 1, white, 20).empty());

  const PlotRect r = noted.plotRect;
  // Rows above the plot with at least 20 white pixels within the plot's columns make up the box.
  const std::vector<int> boxRows = rowsWith(noted.image, r.left, r.right, 0, r.top - 1, white, 20);
  ASSERT_GE(boxRows.size(), 8u);
  const int boxTop = boxRows.front();
  const int boxBottom = boxRows.back();
  // The box is one block: the number of rows equals its span from first row to last.
  EXPECT_EQ(static_cast<int>(boxRows.size()), boxBottom - boxTop + 1) << "one box, no gaps";
  EXPECT_LT(boxBottom, r.top - 1) << "a gap between the box and the plot";
  // The box is narrower than the plot, centred over it, framed and holding text.
  const int middleRow = (boxTop + boxBottom) / 2;
  // From each side of the plot, the middle row of the box is walked inwards until a dark pixel is
  // found: the frame's left and right sides.
  int boxLeft = r.left;
  while (boxLeft < r.right && !near(noted.image.pixel(boxLeft, middleRow), Bgra::rgb(0, 0, 0), 100)) ++boxLeft;
  int boxRight = r.right;
  while (boxRight > r.left && !near(noted.image.pixel(boxRight, middleRow), Bgra::rgb(0, 0, 0), 100)) --boxRight;
  EXPECT_GT(boxLeft, r.left + 20);
  EXPECT_LT(boxRight, r.right - 20);
  // MathGL centres the text by its own measure, a few pixels off the middle.
  EXPECT_NEAR((boxLeft + boxRight) / 2.0, (r.left + r.right) / 2.0, 15.0);
  const Bgra black = Bgra::rgb(0, 0, 0);
  // The first white row is the box's inside, so the dark frame line lies one row above it.
  EXPECT_TRUE(near(noted.image.pixel(boxLeft, boxTop - 1), black, 100)) << "the frame's top edge";
  EXPECT_FALSE(rowsWith(noted.image, boxLeft + 3, boxRight - 3, boxTop + 1, boxBottom - 1, black, 1).empty())
      << "the note's text";
  // The title is drawn above the box, not over it.
  EXPECT_FALSE(rowsWith(noted.image, 0, 599, 0, boxTop - 3, black, 3).empty());
  // Within the box's rows, left of the box, nothing may be black, so no title text sits beside the
  // box.
  EXPECT_TRUE(rowsWith(noted.image, r.left, boxLeft - 3, boxTop - 1, boxBottom + 1, black, 1).empty());
  // The text sits in the middle of the box's height.
  const std::vector<int> textRows = rowsWith(noted.image, boxLeft + 3, boxRight - 3, boxTop, boxBottom, black, 1);
  ASSERT_FALSE(textRows.empty());
  // The gap from the box's top to the text's first row must equal the gap from the text's last row
  // to the box's bottom, within 3 pixels.
  EXPECT_NEAR(textRows.front() - boxTop, boxBottom - textRows.back(), 3);
}

// Drawing reuses one canvas: nothing of one chart may show in the next.
TEST(ChartRenderer, AChartDoesNotDependOnTheChartsBeforeIt) {
  ChartSpec first = planeChart(ContourStyle::Filled);
  first.legend = LegendPosition::Right;
  const RenderedChart before = renderOrFail(first, 500, 300);

  // The second chart changes as many settings as it can, at a different size: monochrome, a large
  // font, a dashed grid, larger annotations, value labels and a dash-dot spline with diamonds. Any
  // of them left behind would show when the first chart is drawn again.
  ChartSpec other = seriesChart();
  other.monochrome = true;
  other.fontSize = ChartFontSize::Large;
  other.gridStyle = GridStyle::Dashed;
  other.annotationSize = 3.0;
  other.labelDataPoints = true;
  other.series = {{"S", {1, 9}, {1, 9}, Bgra::rgb(0, 255, 0), MarkerShape::DiamondSolid, {LineDash::DashDot, 3},
                   SeriesMethod::PointsPlusSpline}};
  other.annotations = {{{5, 5}, ChartPoint{6, 6}, AnnotationSymbol::CircleSolid, Bgra::rgb(0, 0, 255), "x", {}}};
  renderOrFail(other, 800, 700);

  const RenderedChart after = renderOrFail(first, 500, 300);
  EXPECT_EQ(before.plotRect, after.plotRect);
  // The whole image must equal the first drawing pixel for pixel, not only by position.
  EXPECT_TRUE(before.image == after.image);
}

// The charting library keeps process-wide state that it does not guard.
// Charts asked for on several threads at once must each come out as when
// drawn alone; under the address sanitizer an unguarded library shows its
// races as use of freed memory.
TEST(ChartRenderer, ChartsAskedForOnSeveralThreadsAtOnceEqualChartsDrawnAlone) {
  const std::vector<ChartSpec> charts = {planeChart(ContourStyle::Filled), planeChart(ContourStyle::Lines),
                                         seriesChart()};
  std::vector<Image> alone;
  // Each chart is drawn alone first, one after another, to give the reference images.
  for (const ChartSpec& chart : charts) alone.push_back(renderOrFail(chart, 320, 240).image);

  constexpr int kThreads = 4;
  constexpr int kRounds = 5;
  // Each thread writes only its own inner vector, so the results need no lock. A failed render
  // stores nullopt, so every round keeps its slot for the check below.
  std::vector<std::vector<std::optional<Image>>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // (t + round) % 3 varies the chart between threads and rounds: thread 1 draws charts 1, 2,
        // 0, 1, 2.
        const std::size_t which = static_cast<std::size_t>(t + round) % charts.size();
        auto rendered = renderChart(charts[which], 320, 240);
        drawn[static_cast<std::size_t>(t)].push_back(rendered ? std::optional<Image>(rendered.value().image)
                                                              : std::nullopt);
      }
    });
  }
  // join() completes before drawn is read, which also makes each thread's writes visible here.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int round = 0; round < kRounds; ++round) {
      const std::size_t which = static_cast<std::size_t>(t + round) % charts.size();
      const auto& image = drawn[static_cast<std::size_t>(t)][static_cast<std::size_t>(round)];
      ASSERT_TRUE(image.has_value()) << "thread " << t << ", round " << round;
      EXPECT_TRUE(*image == alone[which]) << "thread " << t << ", round " << round;
    }
  }
}

// A program that sets a comma locale (a Qt program in a German session)
// draws the same picture: legend levels "0.5" and tick labels "0.25" keep
// their point, and no text changes width.
TEST(ChartUnderACommaLocale, PicturesArePixelForPixelThoseOfTheCLocale) {
  const auto name = testing::findCommaLocale();
  // The test is skipped where the system has no comma locale.
  if (!name) GTEST_SKIP() << testing::kNoCommaLocale;
  std::vector<ChartSpec> charts;
  // A plane of 0 .. 1.9 by 0 .. 0.9 with levels every 0.25, its legend beside it.
  ChartSpec plane = planeChart(ContourStyle::Filled);
  // Dividing by 10 gives x 0 to 1.9, y 0 to 0.9 and values 0 to 1.9. The levels set below are then
  // 0, 0.25, 0.5, 0.75 and 1, all labels with decimal points.
  for (double& x : plane.grid.xs) x /= 10.0;
  for (double& y : plane.grid.ys) y /= 10.0;
  for (double& value : plane.grid.values) value /= 10.0;
  plane.contour.lowestLevel = 0.0;
  plane.contour.highestLevel = 1.0;
  plane.contour.interval = 0.25;
  plane.legend = LegendPosition::Right;
  charts.push_back(plane);
  // The same plane again, with lines and a legend below the plot, for a second layout of the level
  // labels.
  plane.contour.style = ContourStyle::Lines;
  plane.legend = LegendPosition::Bottom;
  charts.push_back(plane);
  // Series on axes of 0 .. 1.5 with grid lines.
  ChartSpec series = seriesChart();
  series.xRange = AxisRange{0.0, 1.5};
  series.yRange = AxisRange{-0.75, 0.75};
  series.gridLines = GridLines::Both;
  // A default series where only xs and ys are set: tick labels such as 0.25 and -0.75 on the axes
  // carry the decimal points.
  series.series.push_back(ChartSeries{});
  series.series.back().xs = {0.1, 0.7, 1.4};
  series.series.back().ys = {-0.5, 0.25, 0.6};
  charts.push_back(series);

  std::vector<RenderedChart> inC;
  // The reference pictures are drawn before the locale is switched.
  for (const ChartSpec& chart : charts) inC.push_back(renderOrFail(chart));
  const testing::ProcessLocale locale(*name);
  ASSERT_TRUE(locale.active()) << *name;
  for (std::size_t i = 0; i < charts.size(); ++i) {
    const RenderedChart underComma = renderOrFail(charts[i]);
    ASSERT_EQ(underComma.image.width(), inC[i].image.width());
    ASSERT_EQ(underComma.image.height(), inC[i].image.height());
    // Differing pixels are counted rather than stopping at the first one, so a failure reports how
    // many moved.
    int differing = 0;
    for (int y = 0; y < underComma.image.height(); ++y) {
      for (int x = 0; x < underComma.image.width(); ++x) {
        if (!(underComma.image.pixel(x, y) == inC[i].image.pixel(x, y))) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << "chart " << i;
    // The plot's left and right edges must not move: tick labels that got wider or narrower would
    // shift them.
    EXPECT_EQ(underComma.plotRect.left, inC[i].plotRect.left) << "chart " << i;
    EXPECT_EQ(underComma.plotRect.right, inC[i].plotRect.right) << "chart " << i;
  }
}

}  // namespace
}  // namespace corvanta
