#include "chart/chart_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "chart/chart_model.h"

namespace corvanta {

// Readable failure messages for pixels.
static void PrintTo(const Bgra& pixel, std::ostream* out) {
  *out << "rgba(" << int{pixel.r} << ", " << int{pixel.g} << ", " << int{pixel.b} << ", " << int{pixel.a} << ")";
}

namespace {

// The rasteriser rounds colours through floating point: a drawn colour may
// differ from the asked one by a few levels per channel.
bool near(Bgra a, Bgra b, int tolerance = 4) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

constexpr std::uint32_t kBlue = 0x00FF0000;    // 0x00BBGGRR
constexpr std::uint32_t kCyan = 0x00FFFF00;
constexpr std::uint32_t kGreen = 0x0000FF00;
constexpr std::uint32_t kYellow = 0x0000FFFF;
constexpr std::uint32_t kRed = 0x000000FF;
const Bgra kPlotBackground = Bgra::rgb(250, 240, 230);
const Bgra kFrameBackground = Bgra::rgb(255, 255, 255);

// z = x on a 20 x 10 grid (x 0..19, y 0..9), levels 0, 4, 8, 12, 16.
ChartSpec planeChart(ContourStyle style) {
  ChartSpec description;
  for (int c = 0; c < 20; ++c) description.grid.xs.push_back(c);
  for (int r = 0; r < 10; ++r) description.grid.ys.push_back(r);
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 20; ++c) description.grid.values.push_back(c);
  }
  description.mainTitle = "Plane";
  description.xAxisLabel = "X";
  description.yAxisLabel = "Y";
  description.gridLines = GridLines::None;
  description.contour = {style, 0.0, 16.0, 4.0, {kBlue, kCyan, kGreen, kYellow, kRed}};
  description.graphBackground.colour = kPlotBackground;
  description.frameBackground.colour = kFrameBackground;
  return description;
}

RenderedChart renderOrFail(const ChartSpec& description, int width = 600, int height = 400) {
  auto chart = renderChart(description, width, height);
  EXPECT_TRUE(chart.ok()) << (chart.ok() ? "" : chart.error());
  return chart.ok() ? std::move(chart.value()) : RenderedChart{};
}

bool isBandColour(Bgra pixel) {
  for (std::uint32_t colour : {kBlue, kCyan, kGreen, kYellow, kRed}) {
    if (near(pixel, bgraFromWindowsColour(colour), 24)) return true;
  }
  return false;
}

// The share of the pixels of a rectangle that are near `colour`.
double shareOf(const Image& image, int left, int top, int right, int bottom, Bgra colour) {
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
  EXPECT_EQ(bgraFromWindowsColour(0x000000FF), Bgra::rgb(255, 0, 0));
  EXPECT_EQ(bgraFromWindowsColour(0x0000FF00), Bgra::rgb(0, 255, 0));
  EXPECT_EQ(bgraFromWindowsColour(0x00FF0000), Bgra::rgb(0, 0, 255));
  EXPECT_EQ(bgraFromWindowsColour(0x00123456), Bgra::rgb(0x56, 0x34, 0x12));
  EXPECT_EQ(bgraFromWindowsColour(0xFF123456), Bgra::rgb(0x56, 0x34, 0x12));  // top byte ignored, opaque
}

TEST(ChartLevels, RunFromLowestToHighestByInterval) {
  auto levels = contourLevels({ContourStyle::Filled, -90.0, -30.0, 10.0, {}});
  ASSERT_TRUE(levels.ok()) << levels.error();
  EXPECT_EQ(levels.value(), (std::vector<double>{-90, -80, -70, -60, -50, -40, -30}));
  // 0.1 does not divide 0.3 exactly in binary: the highest level must stay.
  auto tenths = contourLevels({ContourStyle::Filled, 0.0, 0.3, 0.1, {}});
  ASSERT_TRUE(tenths.ok());
  EXPECT_EQ(tenths.value().size(), 4u);
}

struct BadLevelsCase {
  const char* name;
  ContourSettings settings;
  const char* messagePart;
};

void PrintTo(const BadLevelsCase& c, std::ostream* out) { *out << c.name; }

class ChartBadLevels : public ::testing::TestWithParam<BadLevelsCase> {};

TEST_P(ChartBadLevels, AreRefusedWithTheReason) {
  ChartSpec description;
  description.contour = GetParam().settings;
  auto chart = renderChart(description, 200, 200);
  ASSERT_FALSE(chart.ok());
  EXPECT_NE(chart.error().find(GetParam().messagePart), std::string::npos) << chart.error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChartBadLevels,
    ::testing::Values(BadLevelsCase{"ZeroInterval", {ContourStyle::Filled, 0, 1, 0, {}}, "above zero"},
                      BadLevelsCase{"NegativeInterval", {ContourStyle::Filled, 0, 1, -1, {}}, "above zero"},
                      BadLevelsCase{"HighestBelowLowest", {ContourStyle::Filled, 1, 0, 1, {}}, "below the lowest"},
                      BadLevelsCase{"NotFinite", {ContourStyle::Filled, 0, 1e308 * 10, 1, {}}, "finite"},
                      BadLevelsCase{"TooMany", {ContourStyle::Filled, 0, 1000, 1, {}}, "more than"}),
    [](const ::testing::TestParamInfo<BadLevelsCase>& param) { return std::string(param.param.name); });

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
  auto chart = renderChart(ChartSpec{}, c.width, c.height);
  ASSERT_EQ(chart.ok(), c.accepted) << (chart.ok() ? std::string("accepted") : chart.error());
  if (c.accepted) {
    EXPECT_EQ(chart.value().image.width(), c.width);
    EXPECT_EQ(chart.value().image.height(), c.height);
  } else {
    EXPECT_NE(chart.error().find("1 to 2000 pixels"), std::string::npos) << chart.error();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChartSize,
                         ::testing::Values(SizeCase{"Smallest", 1, 1, true}, SizeCase{"Largest", 2000, 2000, true},
                                           SizeCase{"ZeroWidth", 0, 100, false},
                                           SizeCase{"ZeroHeight", 100, 0, false},
                                           SizeCase{"NegativeWidth", -5, 100, false},
                                           SizeCase{"WidthOverLimit", 2001, 100, false},
                                           SizeCase{"HeightOverLimit", 100, 2001, false}),
                         [](const ::testing::TestParamInfo<SizeCase>& param) { return std::string(param.param.name); });

TEST(ChartRenderer, RefusesWhatItCannotDraw) {
  ChartSpec threeD;
  threeD.dimension = ChartDimension::ThreeD;
  EXPECT_FALSE(renderChart(threeD, 200, 200).ok());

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

void PrintTo(const PictureSize& s, std::ostream* out) { *out << s.width << "x" << s.height; }

class ChartPlotArea : public ::testing::TestWithParam<PictureSize> {};

TEST_P(ChartPlotArea, FilledContourFillsExactlyThePlotRect) {
  const RenderedChart chart = renderOrFail(planeChart(ContourStyle::Filled), GetParam().width, GetParam().height);
  const Image& image = chart.image;
  const PlotRect r = chart.plotRect;
  ASSERT_LT(r.left + 50, r.right);
  ASSERT_LT(r.top + 50, r.bottom);
  EXPECT_EQ(chart.xRange.min, 0.0);
  EXPECT_EQ(chart.xRange.max, 19.0);
  EXPECT_EQ(chart.yRange.min, 0.0);
  EXPECT_EQ(chart.yRange.max, 9.0);

  const int plotWidth = r.right - r.left;
  // x below 4 is the first band: the left fifth of the plot area (with a margin).
  EXPECT_GT(shareOf(image, r.left + 3, r.top + 3, r.left + plotWidth * 3 / 19, r.bottom - 3,
                    bgraFromWindowsColour(kBlue)),
            0.97);
  EXPECT_GT(shareOf(image, r.right - plotWidth * 2 / 19, r.top + 3, r.right - 3, r.bottom - 3,
                    bgraFromWindowsColour(kRed)),
            0.97);
  EXPECT_GT(shareOf(image, r.left + plotWidth * 9 / 19, r.top + 3, r.left + plotWidth * 11 / 19, r.bottom - 3,
                    bgraFromWindowsColour(kGreen)),
            0.97);

  // Colour two pixels inside each edge, none two pixels outside. Rows and
  // columns between ticks, so that tick marks do not hide the answer.
  const int rowA = r.top + (r.bottom - r.top) * 3 / 7;
  const int columnA = r.left + (r.right - r.left) * 3 / 7;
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
      const bool nearPlot = x >= r.left - 1 && x <= r.right + 1 && y >= r.top - 1 && y <= r.bottom + 1;
      if (!nearPlot) {
        ASSERT_FALSE(isBandColour(image.pixel(x, y))) << "band colour outside the plot at " << x << "," << y;
      }
    }
  }
}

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
  const int x8 = r.left + (r.right - r.left) * 8 / 19;
  bool foundGreen = false;
  for (int x = x8 - 3; x <= x8 + 3; ++x) foundGreen |= near(image.pixel(x, middleY), bgraFromWindowsColour(kGreen), 40);
  EXPECT_TRUE(foundGreen);
  // Between levels there is only background.
  const int x10 = r.left + (r.right - r.left) * 10 / 19;
  EXPECT_TRUE(near(image.pixel(x10, middleY), kPlotBackground));
}

TEST(ChartRenderer, NullCellsShowTheGraphBackground) {
  ChartSpec description = planeChart(ContourStyle::Filled);
  // Null the right half of the grid (columns 10 to 19).
  for (int r = 0; r < 10; ++r) {
    for (int c = 10; c < 20; ++c) description.grid.values[static_cast<std::size_t>(r * 20 + c)] = kChartNullValue;
  }
  const RenderedChart chart = renderOrFail(description);
  const PlotRect r = chart.plotRect;
  const int plotWidth = r.right - r.left;
  EXPECT_GT(shareOf(chart.image, r.right - plotWidth * 8 / 19, r.top + 3, r.right - 3, r.bottom - 3, kPlotBackground),
            0.97);
  EXPECT_GT(shareOf(chart.image, r.left + 3, r.top + 3, r.left + plotWidth * 3 / 19, r.bottom - 3,
                    bgraFromWindowsColour(kBlue)),
            0.97);
  // Outside the plot area the frame background shows.
  EXPECT_TRUE(near(chart.image.pixel(2, chart.image.height() / 2), kFrameBackground));
}

struct DegenerateCase {
  const char* name;
  ChartGrid grid;
};

void PrintTo(const DegenerateCase& c, std::ostream* out) { *out << c.name; }

class ChartWithoutContours : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(ChartWithoutContours, DrawsAxesAndTitlesOnly) {
  ChartSpec description = planeChart(ContourStyle::Filled);
  description.grid = GetParam().grid;
  description.legend = LegendPosition::Right;
  const RenderedChart chart = renderOrFail(description);
  const PlotRect r = chart.plotRect;
  ASSERT_LT(r.left, r.right);
  ASSERT_LT(r.top, r.bottom);
  EXPECT_GT(shareOf(chart.image, r.left + 3, r.top + 3, r.right - 3, r.bottom - 3, kPlotBackground), 0.98);
  // The box round the plot area is drawn on its edge (within a pixel).
  const int row = r.top + (r.bottom - r.top) * 3 / 7;
  int darkest = 255;
  for (int x = r.left - 1; x <= r.left + 1; ++x) darkest = std::min(darkest, int{chart.image.pixel(x, row).g});
  EXPECT_LT(darkest, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChartWithoutContours,
    ::testing::Values(DegenerateCase{"NoData", {}},
                      DegenerateCase{"AllNull", {{0, 1, 2}, {0, 1}, std::vector<double>(6, kChartNullValue)}},
                      DegenerateCase{"SinglePoint", {{3.0}, {4.0}, {-60.0}}}),
    [](const ::testing::TestParamInfo<DegenerateCase>& param) { return std::string(param.param.name); });

TEST(ChartRenderer, MonochromeDrawsNoSaturatedColour) {
  ChartSpec description = planeChart(ContourStyle::Filled);
  description.monochrome = true;
  description.legend = LegendPosition::Right;
  description.graphBackground.colour = Bgra::rgb(200, 230, 255);
  const RenderedChart chart = renderOrFail(description);
  for (int y = 0; y < chart.image.height(); ++y) {
    for (int x = 0; x < chart.image.width(); ++x) {
      const Bgra p = chart.image.pixel(x, y);
      const int spread = std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
      ASSERT_LE(spread, 8) << "coloured pixel at " << x << "," << y;
    }
  }
  // The bands stay apart as shades: light on the left, dark on the right.
  const PlotRect r = chart.plotRect;
  const int middleY = (r.top + r.bottom) / 2;
  EXPECT_GT(chart.image.pixel(r.left + 3, middleY).g, chart.image.pixel(r.right - 3, middleY).g + 100);
}

TEST(ChartRenderer, LegendTakesRoomBesideThePlot) {
  ChartSpec description = planeChart(ContourStyle::Filled);
  const RenderedChart without = renderOrFail(description);
  description.legend = LegendPosition::Right;
  const RenderedChart right = renderOrFail(description);
  EXPECT_LT(right.plotRect.right, without.plotRect.right - 40);
  // A swatch of the top band lies right of the plot area.
  const Bgra red = bgraFromWindowsColour(kRed);
  EXPECT_GT(shareOf(right.image, right.plotRect.right + 5, 0, right.image.width() - 1, right.image.height() - 1, red),
            0.0);
}

}  // namespace
}  // namespace corvanta
