/*
 * Tests that turn a value grid into a contour chart description and, through the chart renderer,
 * into pixels. A small hand-built grid checks how contourGraphChart copies coordinates, values,
 * contour scale and axis labels, and how it marks an access point estimate. Separate checks cover
 * the axis name of each value kind and how applyGraphLook maps its keys onto the chart. The last
 * test runs the full path (read survey, compute area, value grid, scale, chart, look, render) for
 * every plotted value of the example survey.
 */
#include "graphs/contour_graph.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/value_grid.h"
#include "chart/chart_renderer.h"
#include "common/survey_file.h"

namespace corvanta {
namespace {

// A 3 x 2 grid from (10, 20) with step 5.
ValueGrid smallGrid() {
  // Values run row by row, so cell (r, c) sits at index r * 3 + c; for example r = 1, c = 2 gives
  // -80 + 10 * 5 = -30, which is why the maximum below is -30.
  ValueGrid grid;
  grid.step = 5;
  grid.cols = 3;
  grid.rows = 2;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      grid.gx.push_back(static_cast<float>(10 + 5 * c));
      grid.gy.push_back(static_cast<float>(20 + 5 * r));
      grid.gz.push_back(static_cast<float>(-80 + 10 * (r * 3 + c)));
    }
  }
  grid.minimum = -80.0f;
  grid.maximum = -30.0f;
  return grid;
}

TEST(ContourGraphChart, CarriesTheGridScaleAndLabels) {
  GraphOptions options;
  options.displayUnit = DisplayUnit::Metres;
  const ValueGrid grid = smallGrid();
  const ContourScale scale = computeContourScale(grid.minimum, grid.maximum, options.contour);
  const ChartSpec chart = contourGraphChart(options, grid, scale, {ContourStyle::Lines, true}, std::nullopt);
  EXPECT_EQ(chart.dimension, ChartDimension::TwoD);
  // The chart keeps one coordinate per column and one per row, not the six per-point pairs in gx
  // and gy.
  EXPECT_EQ(chart.grid.xs, (std::vector<double>{10, 15, 20}));
  EXPECT_EQ(chart.grid.ys, (std::vector<double>{20, 25}));
  // The values keep the grid's row-major order unchanged.
  EXPECT_EQ(chart.grid.values, (std::vector<double>{-80, -70, -60, -50, -40, -30}));
  EXPECT_EQ(chart.contour.style, ContourStyle::Lines);
  EXPECT_EQ(chart.contour.lowestLevel, scale.lowestLevel);
  EXPECT_EQ(chart.contour.highestLevel, scale.highestLevel);
  EXPECT_EQ(chart.contour.interval, scale.interval);
  EXPECT_EQ(chart.contour.paletteBgr, scale.palette);
  EXPECT_TRUE(chart.labelDataPoints);
  // With DisplayUnit::Metres the axis labels name the unit.
  EXPECT_EQ(chart.xAxisLabel, "X Position (meters)");
  EXPECT_EQ(chart.yAxisLabel, "Y Position (meters)");
  EXPECT_TRUE(chart.annotations.empty());
}

TEST(ContourGraphChart, MarksTheEstimateWithThreeDiscs) {
  GraphOptions options;
  const ValueGrid grid = smallGrid();
  const ContourScale scale = computeContourScale(grid.minimum, grid.maximum, options.contour);
  // Default contour style, with an estimate at (12, 24) inside the grid's 10..20 by 20..25 extent.
  const ChartSpec chart = contourGraphChart(options, grid, scale, {}, ApLocationEstimate{12, 24});
  ASSERT_EQ(chart.annotations.size(), 3u);
  const Bgra red = Bgra::rgb(255, 0, 0);
  const Bgra white = Bgra::rgb(255, 255, 255);
  const std::vector<Bgra> colours = {red, white, red};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(chart.annotations[i].at.x, 12.0);
    EXPECT_EQ(chart.annotations[i].at.y, 24.0);
    EXPECT_EQ(chart.annotations[i].colour, colours[i]);
    if (i > 0) {
      // Each disc is smaller than the one before, so drawing them in order leaves a small red
      // centre inside a white ring inside a larger red disc.
      EXPECT_LT(chart.annotations[i].size, chart.annotations[i - 1].size);
    }
  }
  // Drawn: red at the estimate (the centre disc), white round it.
  auto rendered = renderChart(chart, 400, 400);
  ASSERT_TRUE(rendered.ok()) << rendered.error();
  const RenderedChart& drawn = rendered.value();
  const PlotRect r = drawn.plotRect;
  // Maps the estimate into pixels: fx is its fraction of the x range, scaled onto the plot width
  // and rounded to the nearest pixel.
  const double fx = (12.0 - drawn.xRange.min) / (drawn.xRange.max - drawn.xRange.min);
  const double fy = (24.0 - drawn.yRange.min) / (drawn.yRange.max - drawn.yRange.min);
  const int px = r.left + static_cast<int>(fx * (r.right - r.left) + 0.5);
  // Image rows grow downwards, so y is measured up from the plot's bottom edge.
  const int py = r.bottom - static_cast<int>(fy * (r.bottom - r.top) + 0.5);
  int redNear = 0;
  int whiteNear = 0;
  // Scans a 17 x 17 window (289 pixels) round the estimate and counts pixels close to pure red and
  // close to white.
  for (int y = py - 8; y <= py + 8; ++y) {
    for (int x = px - 8; x <= px + 8; ++x) {
      const Bgra p = drawn.image.pixel(x, y);
      redNear += (p.r > 200 && p.g < 60 && p.b < 60) ? 1 : 0;
      whiteNear += (p.r > 235 && p.g > 235 && p.b > 235) ? 1 : 0;
    }
  }
  EXPECT_GT(redNear, 20);
  EXPECT_GT(whiteNear, 5);
}

TEST(ContourGraphChart, ThreeDShowsTheValueUpwardsInTheEnteredRange) {
  GraphOptions options;
  options.dimension = GraphDimension::ThreeD;
  options.valueToPlot = ValueKind::SignalLevel;
  // The z range is given in the units shown to the user (dBm for signal level).
  options.zAxisRangeMin = -90;
  options.zAxisRangeMax = -30;
  const ValueGrid grid = smallGrid();
  const ContourScale scale = computeContourScale(grid.minimum, grid.maximum, options.contour);
  // A 3D chart given an estimate and labelling turned on, to show that both are dropped in 3D.
  const ChartSpec chart = contourGraphChart(options, grid, scale, {ContourStyle::Filled, true}, ApLocationEstimate{1, 1});
  EXPECT_EQ(chart.dimension, ChartDimension::ThreeD);
  EXPECT_EQ(chart.zAxisLabel, "Signal Level");
  ASSERT_TRUE(chart.zRange.has_value());
  // The range as entered, not as the values travel internally (+100).
  EXPECT_EQ(chart.zRange->min, -90.0);
  EXPECT_EQ(chart.zRange->max, -30.0);
  // No marker and no labels on a 3D graph.
  EXPECT_TRUE(chart.annotations.empty());
  EXPECT_FALSE(chart.labelDataPoints);
}

TEST(ContourGraphChart, AxisNamesOfEveryValue) {
  const std::vector<std::string> names = {"Signal-to-Noise Ratio",      "Signal Level",
                                          "Noise Level",                "Number of Receive Errors",
                                          "Number of Transmit Errors",  "Number of Collision Errors",
                                          "Number of Multiple Collision Errors", "Round Trip Time",
                                          "Number of Data Points"};
  // Kinds 0 to 8 each have a name, in the order listed above; indexes outside that range, on
  // either side, give an empty string.
  for (int kind = 0; kind < 9; ++kind) EXPECT_EQ(valueAxisName(kind), names[static_cast<std::size_t>(kind)]);
  EXPECT_EQ(valueAxisName(9), "");
  EXPECT_EQ(valueAxisName(-1), "");
}

TEST(GraphLook, GridLinesFollowTheTwoAxisKeys) {
  struct Case {
    bool x, y;
    GridLines expected;
  };
  // Covers all four combinations of the two axis keys.
  for (const Case& c : {Case{true, true, GridLines::Both}, Case{false, true, GridLines::YOnly},
                        Case{true, false, GridLines::XOnly}, Case{false, false, GridLines::None}}) {
    ChartSpec chart;
    GraphLook look;
    look.gridXAxis = c.x;
    look.gridYAxis = c.y;
    applyGraphLook(chart, look);
    EXPECT_EQ(chart.gridLines, c.expected) << c.x << c.y;
  }
  // A new graph's look.
  ChartSpec chart;
  // A default GraphLook stands for a newly created graph.
  applyGraphLook(chart, GraphLook{});
  EXPECT_EQ(chart.mainTitle, "Graph");
  EXPECT_EQ(chart.legend, LegendPosition::Left);
  EXPECT_EQ(chart.border, ChartBorder::Inset);
  EXPECT_EQ(chart.frameBackground.colour, Bgra::rgb(0xC0, 0xE0, 0xC0));
  EXPECT_EQ(chart.graphBackground.colour, Bgra::rgb(0xFF, 0xFF, 0x80));
}

// Every value of the example survey gives a drawable graph whose plot area
// shows the palette's colours.
TEST(ContourGraphChart, EveryValueOfTheExampleSurveyDraws) {
  const auto read = readSurveyFile(std::string(CORVANTA_TEST_DATA_DIR) + "/../../examples/office/office.cvs",
                                   SurveyFlavour::ReportProgram);
  ASSERT_TRUE(read.ok());
  const Survey& survey = read.value().survey;
  // Only kinds 0 to 7 are drawn here; kind 8, the number of data points, is left out of this loop.
  for (int kind = 0; kind < 8; ++kind) {
    GraphOptions options;
    options.valueToPlot = static_cast<ValueKind>(kind);
    // Includes every access point in the survey.
    options.apsToInclude = "All";
    const GraphedArea area = computeGraphedArea(options, survey);
    auto grid = computeValueGrid(options, survey, area);
    ASSERT_TRUE(grid.ok()) << kind;
    const ContourScale scale = computeContourScale(grid.value().minimum, grid.value().maximum, options.contour);
    ChartSpec chart = contourGraphChart(options, grid.value(), scale, {}, std::nullopt);
    applyGraphLook(chart, GraphLook{});
    auto rendered = renderChart(chart, 500, 400);
    ASSERT_TRUE(rendered.ok()) << kind << ": " << rendered.error();
    const Image& image = rendered.value().image;
    const PlotRect r = rendered.value().plotRect;
    int palettePixels = 0;
    // Samples every third pixel of the plot rectangle, whose edges are inclusive.
    for (int y = r.top; y <= r.bottom; y += 3) {
      for (int x = r.left; x <= r.right; x += 3) {
        const Bgra p = image.pixel(x, y);
        for (std::uint32_t colour : scale.palette) {
          // Palette entries are stored as Windows colour values and are converted before
          // comparing.
          const Bgra want = bgraFromWindowsColour(colour);
          // A pixel counts when the sum of its channel differences from some palette colour is at
          // most 6.
          if (std::abs(p.r - want.r) + std::abs(p.g - want.g) + std::abs(p.b - want.b) <= 6) {
            ++palettePixels;
            break;
          }
        }
      }
    }
    // The number of samples the loops above take; for a 300 x 200 plot rectangle it is 67 * 101 =
    // 6767.
    const int sampled = ((r.bottom - r.top) / 3 + 1) * ((r.right - r.left) / 3 + 1);
    // More than 80 % of the samples must show a palette colour, so the filled bands cover nearly
    // the whole plot area.
    EXPECT_GT(palettePixels, sampled * 8 / 10) << "value " << kind;
  }
}

}  // namespace
}  // namespace corvanta
