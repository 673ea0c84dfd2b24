// 3D charts: surfaces of a grid and scatter series in a turned box. Pictures
// are checked by the colours they hold and where, with tolerances; the
// exact rasterisation is MathGL's business.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "chart/chart_model.h"
#include "chart/chart_renderer.h"

namespace corvanta {
namespace {

bool near(Bgra a, Bgra b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

const Bgra kBlue = Bgra::rgb(0, 0, 255);
const Bgra kCyan = Bgra::rgb(0, 255, 255);
const Bgra kGreen = Bgra::rgb(0, 255, 0);
const Bgra kYellow = Bgra::rgb(255, 255, 0);
const Bgra kRed = Bgra::rgb(255, 0, 0);
const std::vector<Bgra> kBands = {kBlue, kCyan, kGreen, kYellow, kRed};
const Bgra kSurface = Bgra::rgb(150, 40, 200);   // purple
const Bgra kWire = Bgra::rgb(220, 0, 110);       // crimson
const Bgra kFloor = Bgra::rgb(200, 200, 232);    // pale blue-grey
const Bgra kWall = Bgra::rgb(232, 226, 200);     // pale sand
const Bgra kGraph = Bgra::rgb(250, 250, 250);
constexpr int kSide = 400;

std::uint32_t windowsColour(Bgra colour) {
  return static_cast<std::uint32_t>(colour.r) | static_cast<std::uint32_t>(colour.g) << 8 |
         static_cast<std::uint32_t>(colour.b) << 16;
}

// A tilted plane z = x + y over x 0..8, depth 0..6 (values 0..14) with
// levels 0, 3, 6, 9, 12: every band shows on it.
ChartSpec planeChart(SurfaceStyle style) {
  ChartSpec description;
  description.dimension = ChartDimension::ThreeD;
  for (int c = 0; c <= 8; ++c) description.grid.xs.push_back(c);
  for (int r = 0; r <= 6; ++r) description.grid.ys.push_back(r);
  for (int r = 0; r <= 6; ++r) {
    for (int c = 0; c <= 8; ++c) description.grid.values.push_back(c + r);
  }
  description.contour.lowestLevel = 0;
  description.contour.highestLevel = 12;
  description.contour.interval = 3;
  for (Bgra colour : kBands) description.contour.paletteBgr.push_back(windowsColour(colour));
  description.surface.style = style;
  description.surface.surfaceColour = kSurface;
  description.surface.floorColour = kFloor;
  description.surface.wallColour = kWall;
  description.graphBackground.colour = kGraph;
  description.gridLines = GridLines::None;
  description.mainTitle = "Plane";
  description.xAxisLabel = "X";
  description.yAxisLabel = "Depth";
  description.zAxisLabel = "Value";
  return description;
}

RenderedChart renderOrFail(const ChartSpec& description, int side = kSide) {
  auto chart = renderChart(description, side, side);
  EXPECT_TRUE(chart.ok()) << (chart.ok() ? "" : chart.error());
  return chart.ok() ? std::move(chart.value()) : RenderedChart{};
}

int countNear(const Image& image, Bgra colour, int tolerance = 12) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += near(image.pixel(x, y), colour, tolerance) ? 1 : 0;
  }
  return count;
}

// Pixels of `colour` outside the rectangle grown by `margin`.
int countOutside(const Image& image, const PlotRect& r, Bgra colour, int margin) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const bool inside = x >= r.left - margin && x <= r.right + margin && y >= r.top - margin && y <= r.bottom + margin;
      if (!inside && near(image.pixel(x, y), colour, 12)) ++count;
    }
  }
  return count;
}

// The mean row of the pixels of `colour`, or nothing when there are none.
std::optional<double> meanRowOf(const Image& image, Bgra colour) {
  double sum = 0;
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (near(image.pixel(x, y), colour, 12)) {
        sum += y;
        ++count;
      }
    }
  }
  if (count == 0) return std::nullopt;
  return sum / count;
}

int bandPixels(const Image& image, int tolerance = 12) {
  int count = 0;
  for (Bgra band : kBands) count += countNear(image, band, tolerance);
  return count;
}

// Share of the picture's pixels.
int share(double fraction) { return static_cast<int>(fraction * kSide * kSide); }

// --- Each surface style draws what makes it that style. ---------------------

struct StyleCase {
  const char* name;
  SurfaceStyle style;
  bool wireframe;   // a wireframe colour is given
  bool bands;       // the band colours show
  bool surface;     // the flat surface colour shows
};

void PrintTo(const StyleCase& c, std::ostream* out) { *out << c.name; }

class SurfaceStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(SurfaceStyleTest, DrawsItsOwnColours) {
  const StyleCase& c = GetParam();
  ChartSpec description = planeChart(c.style);
  if (c.wireframe) description.surface.wireframeColour = kWire;
  const RenderedChart chart = renderOrFail(description);
  const Image& image = chart.image;

  if (c.bands) {
    // Every band is a fifth of the plane or more: each shows in quantity.
    for (Bgra band : kBands) EXPECT_GT(countNear(image, band), share(0.004)) << "band " << windowsColour(band);
  } else {
    EXPECT_LT(bandPixels(image), share(0.0005));
  }
  if (c.surface) {
    EXPECT_GT(countNear(image, kSurface), share(0.05));
  } else {
    EXPECT_LT(countNear(image, kSurface), share(0.0005));
  }
  if (c.wireframe) {
    EXPECT_GT(countNear(image, kWire, 40), share(0.003));
  } else {
    EXPECT_EQ(countNear(image, kWire, 40), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, SurfaceStyleTest,
    ::testing::Values(StyleCase{"Contoured", SurfaceStyle::Contoured, false, true, false},
                      StyleCase{"Pixel", SurfaceStyle::Pixel, false, true, false},
                      StyleCase{"Wireframe", SurfaceStyle::Wireframe, true, false, false},
                      StyleCase{"Solid", SurfaceStyle::Solid, false, false, true},
                      StyleCase{"SolidWithWireframe", SurfaceStyle::Solid, true, false, true}),
    [](const ::testing::TestParamInfo<StyleCase>& param) { return std::string(param.param.name); });

TEST(Chart3dSurface, WireframeLeavesTheBoxVisibleBetweenItsLines) {
  ChartSpec description = planeChart(SurfaceStyle::Wireframe);
  description.surface.wireframeColour = kWire;
  const RenderedChart wire = renderOrFail(description);
  const RenderedChart solid = renderOrFail(planeChart(SurfaceStyle::Solid));
  // The solid plane hides most of the walls and floor; the mesh does not.
  const int wallsBehindWire = countNear(wire.image, kFloor) + countNear(wire.image, kWall);
  const int wallsBehindSolid = countNear(solid.image, kFloor) + countNear(solid.image, kWall);
  EXPECT_GT(wallsBehindWire, wallsBehindSolid + share(0.05));
}

TEST(Chart3dSurface, WireframeWithoutColourIsBlack) {
  // Inside the box, far more dark pixels than the box's frame alone draws.
  auto darkInBox = [](const RenderedChart& chart) {
    const PlotRect r = chart.plotRect;
    int dark = 0;
    for (int y = r.top; y <= r.bottom; ++y) {
      for (int x = r.left; x <= r.right; ++x) dark += near(chart.image.pixel(x, y), Bgra::rgb(0, 0, 0), 60) ? 1 : 0;
    }
    return dark;
  };
  ChartSpec description = planeChart(SurfaceStyle::Wireframe);
  const int mesh = darkInBox(renderOrFail(description));
  description.grid = {};
  const int frameOnly = darkInBox(renderOrFail(description));
  EXPECT_GT(mesh, frameOnly + share(0.005));
}

TEST(Chart3dSurface, ShadedSurfaceTakesManyShadesOfItsColour) {
  ChartSpec description = planeChart(SurfaceStyle::Shaded);
  // A dome, so that the light falls on it at many angles.
  for (std::size_t i = 0; i < description.grid.values.size(); ++i) {
    const double x = static_cast<double>(i % 9) - 4.0;
    const double y = static_cast<double>(i / 9) - 3.0;
    description.grid.values[i] = 20.0 - x * x - y * y;
  }
  // Inside the box only: the texts round it are anti-aliased greys.
  auto hues = [](const RenderedChart& chart, bool greys) {
    std::vector<bool> seen(256, false);
    int purple = 0;
    const PlotRect r = chart.plotRect;
    for (int y = r.top + 2; y < r.bottom - 2; ++y) {
      for (int x = r.left + 2; x < r.right - 2; ++x) {
        const Bgra p = chart.image.pixel(x, y);
        // Purple: blue and red clearly above green, in the surface's ratio.
        if (!greys && p.b > p.g + 40 && p.r > p.g + 20) {
          ++purple;
          seen[p.b] = true;
        }
        if (greys && std::abs(p.r - p.g) <= 3 && std::abs(p.g - p.b) <= 3) seen[p.g] = true;
      }
    }
    return std::make_pair(purple, static_cast<int>(std::count(seen.begin(), seen.end(), true)));
  };
  const RenderedChart coloured = renderOrFail(description);
  const auto [purplePixels, purpleShades] = hues(coloured, false);
  EXPECT_GT(purplePixels, share(0.05));
  EXPECT_GT(purpleShades, 20);  // lit, not flat

  ChartSpec flat = description;
  flat.surface.style = SurfaceStyle::Solid;
  EXPECT_LT(hues(renderOrFail(flat), false).second, purpleShades / 2);

  description.surface.whiteShading = true;
  const RenderedChart white = renderOrFail(description);
  EXPECT_LT(hues(white, false).first, share(0.0005));  // no purple left
  EXPECT_GT(hues(white, true).second, 40);
}

TEST(Chart3dSurface, ContouredBandsMeetAtTheLevels) {
  // z = 1.2 x over x 0..8 with levels 0, 3, 6, 9, 12: seen from straight in
  // front, each band is a strip whose width follows its levels, and the
  // levels cut the grid's cells.
  ChartSpec description = planeChart(SurfaceStyle::Contoured);
  for (std::size_t i = 0; i < description.grid.values.size(); ++i) {
    description.grid.values[i] = 1.2 * static_cast<double>(i % 9);
  }
  const RenderedChart chart = renderOrFail(description);
  // x 0..2.5 blue, 2.5..5 cyan, 5..7.5 green, 7.5..8 yellow; no red (values stay below 12).
  const int blue = countNear(chart.image, kBlue);
  const int cyan = countNear(chart.image, kCyan);
  const int green = countNear(chart.image, kGreen);
  const int yellow = countNear(chart.image, kYellow);
  ASSERT_GT(blue, 0);
  EXPECT_NEAR(static_cast<double>(cyan) / blue, 1.0, 0.15);
  EXPECT_NEAR(static_cast<double>(green) / blue, 1.0, 0.15);
  EXPECT_NEAR(static_cast<double>(yellow) / blue, 0.2, 0.06);
  EXPECT_EQ(countNear(chart.image, kRed), 0);
  // Together the bands cover the surface without gaps: as much as the same
  // surface drawn in one colour.
  description.surface.style = SurfaceStyle::Solid;
  const int solid = countNear(renderOrFail(description).image, kSurface);
  EXPECT_NEAR(static_cast<double>(blue + cyan + green + yellow) / solid, 1.0, 0.03);
  // Blue on the left, green on the right.
  auto meanColumn = [&](Bgra colour) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        if (near(chart.image.pixel(x, y), colour, 12)) {
          sum += x;
          ++count;
        }
      }
    }
    return sum / std::max(count, 1);
  };
  EXPECT_LT(meanColumn(kBlue), meanColumn(kCyan));
  EXPECT_LT(meanColumn(kCyan), meanColumn(kGreen));
}

// --- The view. -----------------------------------------------------------------

int differingPixels(const Image& a, const Image& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) count += near(a.pixel(x, y), b.pixel(x, y), 8) ? 0 : 1;
  }
  return count;
}

RenderedChart viewed(int angle, int height) {
  ChartSpec description = planeChart(SurfaceStyle::Contoured);
  description.surface.viewAngleDeg = angle;
  description.surface.viewHeight = height;
  return renderOrFail(description);
}

TEST(Chart3dView, TurningChangesThePicture) {
  const RenderedChart front = viewed(90, 0);
  EXPECT_GT(differingPixels(front.image, viewed(30, 0).image), share(0.05));
  EXPECT_GT(differingPixels(front.image, viewed(90, 40).image), share(0.05));
}

TEST(Chart3dView, AnglesAreTakenRoundTheCircleAndHeightsClamped) {
  EXPECT_EQ(viewed(0, 0).image, viewed(360, 0).image);
  EXPECT_EQ(viewed(270, 0).image, viewed(-90, 0).image);
  EXPECT_EQ(viewed(90, 50).image, viewed(90, 80).image);
}

TEST(Chart3dView, LookingFromTheLeftShowsTheLowXSideInFront) {
  // z = x: the high values (red) stand at high x. From the left (angle 0)
  // the low x side is nearest; from the right (180) the high x side. Near
  // things are drawn lower on the picture when seen from above.
  ChartSpec description = planeChart(SurfaceStyle::Contoured);
  for (std::size_t i = 0; i < description.grid.values.size(); ++i) {
    description.grid.values[i] = static_cast<double>(i % 9) * 1.8;
  }
  description.surface.viewHeight = 40;
  description.surface.viewAngleDeg = 0;
  const Image left = renderOrFail(description).image;
  description.surface.viewAngleDeg = 180;
  const Image right = renderOrFail(description).image;
  ASSERT_TRUE(meanRowOf(left, kBlue) && meanRowOf(left, kRed) && meanRowOf(right, kBlue) && meanRowOf(right, kRed));
  EXPECT_GT(*meanRowOf(left, kBlue), *meanRowOf(left, kRed));
  EXPECT_LT(*meanRowOf(right, kBlue), *meanRowOf(right, kRed));
}

// The box and its labels fill the picture at any angle, and the data stays
// inside the box's rectangle.
struct ViewCase {
  int angle;
  int height;
  int side;
};

void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.angle << "/" << c.height << "@" << c.side; }

class Chart3dFit : public ::testing::TestWithParam<ViewCase> {};

TEST_P(Chart3dFit, BoxFillsThePictureAndHoldsTheData) {
  const ViewCase& c = GetParam();
  ChartSpec description = planeChart(SurfaceStyle::Contoured);
  description.surface.viewAngleDeg = c.angle;
  description.surface.viewHeight = c.height;
  auto rendered = renderChart(description, c.side, c.side);
  ASSERT_TRUE(rendered.ok()) << rendered.error();
  const RenderedChart& chart = rendered.value();
  const PlotRect r = chart.plotRect;
  EXPECT_GE(r.left, 0);
  EXPECT_GE(r.top, 0);
  EXPECT_LT(r.right, c.side);
  EXPECT_LT(r.bottom, c.side);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  EXPECT_GT(std::max(width, height), c.side / 2) << "box " << width << " x " << height;
  EXPECT_GT(std::min(width, height), c.side / 6) << "box " << width << " x " << height;
  for (Bgra band : kBands) EXPECT_EQ(countOutside(chart.image, r, band, 2), 0);
  EXPECT_EQ(chart.xRange.min, 0.0);
  EXPECT_EQ(chart.xRange.max, 8.0);
  EXPECT_EQ(chart.yRange.min, 0.0);
  EXPECT_EQ(chart.yRange.max, 6.0);
}

// A report's 3D contour graph at the default view: the legend at the left
// and every axis titled. The depth axis, seen almost end-on, must not push
// the box into a corner with a sideways title.
TEST(Chart3dFit, DefaultViewWithLegendAndTitlesKeepsTheBoxLarge) {
  ChartSpec description = planeChart(SurfaceStyle::Contoured);
  description.legend = LegendPosition::Left;
  description.xAxisLabel = "X Position (feet)";
  description.yAxisLabel = "Y Position (feet)";
  description.zAxisLabel = "Signal Level";
  auto rendered = renderChart(description, 898, 898);
  ASSERT_TRUE(rendered.ok()) << rendered.error();
  const PlotRect r = rendered.value().plotRect;
  EXPECT_GT(r.right - r.left, 898 * 45 / 100) << "box " << r.right - r.left << " wide";
}

INSTANTIATE_TEST_SUITE_P(Views, Chart3dFit,
                         ::testing::Values(ViewCase{90, 0, 600}, ViewCase{0, 0, 600}, ViewCase{45, 10, 600},
                                           ViewCase{135, 25, 800}, ViewCase{200, -20, 800},
                                           ViewCase{300, 50, 600}, ViewCase{90, -50, 800}),
                         [](const ::testing::TestParamInfo<ViewCase>& param) {
                           return "Angle" + std::to_string(param.param.angle) + "Height" +
                                  (param.param.height < 0 ? "Minus" : "") + std::to_string(std::abs(param.param.height)) +
                                  "Side" + std::to_string(param.param.side);
                         });

// --- Skirt, projection, holes. -----------------------------------------------------

TEST(Chart3dSurface, SkirtHangsFromTheEdgesDownToTheFloor) {
  ChartSpec description = planeChart(SurfaceStyle::Solid);
  // A level surface halfway up: without a skirt only its top shows.
  for (double& value : description.grid.values) value = 7.0;
  description.zRange = AxisRange{0.0, 14.0};
  const RenderedChart bare = renderOrFail(description);
  description.surface.skirt = true;
  const RenderedChart skirted = renderOrFail(description);
  EXPECT_GT(countNear(skirted.image, kSurface), countNear(bare.image, kSurface) + share(0.03));
  const auto bareRow = meanRowOf(bare.image, kSurface);
  const auto skirtRow = meanRowOf(skirted.image, kSurface);
  ASSERT_TRUE(bareRow && skirtRow);
  EXPECT_GT(*skirtRow, *bareRow + 10);  // the curtains reach below the surface
  // The skirt of a contoured surface takes the bands below the surface.
  description.surface.style = SurfaceStyle::Contoured;
  const RenderedChart contoured = renderOrFail(description);
  EXPECT_GT(countNear(contoured.image, kBlue), share(0.003));  // values 0..3, only on the skirt
}

TEST(Chart3dSurface, ProjectionDrawsTheBandsOnTheTopOrBottomPlane) {
  // A black mesh over a plane: the planes behind it stay in view.
  ChartSpec description = planeChart(SurfaceStyle::Wireframe);
  description.surface.viewHeight = 20;
  EXPECT_LT(bandPixels(renderOrFail(description).image), share(0.0005));

  description.surface.projection = ProjectionPlace::Top;
  description.surface.projectionStyle = ProjectionStyle::Surface;
  const Image topSurface = renderOrFail(description).image;
  description.surface.projection = ProjectionPlace::Bottom;
  const Image bottomSurface = renderOrFail(description).image;
  description.surface.projectionStyle = ProjectionStyle::Lines;
  const Image bottomLines = renderOrFail(description).image;

  for (Bgra band : kBands) EXPECT_GT(countNear(topSurface, band), share(0.002)) << windowsColour(band);
  EXPECT_GT(bandPixels(bottomSurface), share(0.02));
  // Lines are thin: far fewer band pixels than a filled projection.
  // (thin lines are anti-aliased: their colour is taken loosely)
  EXPECT_GT(bandPixels(bottomLines, 60), share(0.001));
  EXPECT_LT(bandPixels(bottomLines, 60), bandPixels(bottomSurface) / 3);
  // The top plane lies higher on the picture than the bottom one.
  double topRow = 0;
  double bottomRow = 0;
  for (Bgra band : kBands) {
    topRow += meanRowOf(topSurface, band).value_or(0);
    bottomRow += meanRowOf(bottomSurface, band).value_or(0);
  }
  EXPECT_LT(topRow, bottomRow - 5 * 20.0);
}

struct HoleCase {
  const char* name;
  SurfaceStyle style;
};

void PrintTo(const HoleCase& c, std::ostream* out) { *out << c.name; }

class Chart3dHoles : public ::testing::TestWithParam<HoleCase> {};

TEST_P(Chart3dHoles, NullCellsLeaveHoles) {
  ChartSpec description = planeChart(GetParam().style);
  description.surface.viewHeight = 50;  // from above: the hole shows the floor
  auto surfacePixels = [&](const Image& image) {
    return GetParam().style == SurfaceStyle::Solid ? countNear(image, kSurface) : bandPixels(image);
  };
  const Image whole = renderOrFail(description).image;
  // Null the right half (columns 5..8).
  for (std::size_t i = 0; i < description.grid.values.size(); ++i) {
    if (i % 9 >= 5) description.grid.values[i] = kChartNullValue;
  }
  const Image holed = renderOrFail(description).image;
  const double kept = static_cast<double>(surfacePixels(holed)) / surfacePixels(whole);
  // Cells (or tiles) of columns 4..8 are gone: about half of the surface.
  EXPECT_GT(kept, 0.35);
  EXPECT_LT(kept, 0.7);
  EXPECT_GT(countNear(holed, kFloor), countNear(whole, kFloor) + share(0.05));
}

INSTANTIATE_TEST_SUITE_P(Styles, Chart3dHoles,
                         ::testing::Values(HoleCase{"Solid", SurfaceStyle::Solid},
                                           HoleCase{"Contoured", SurfaceStyle::Contoured},
                                           HoleCase{"Pixel", SurfaceStyle::Pixel}),
                         [](const ::testing::TestParamInfo<HoleCase>& param) { return std::string(param.param.name); });

// --- Scatter. -----------------------------------------------------------------------

ChartScatterSeries scatterSeries(const std::string& label, Bgra colour, ScatterMethod method,
                                 std::vector<double> values) {
  ChartScatterSeries series;
  series.label = label;
  series.colour = colour;
  series.method = method;
  series.marker = MarkerShape::SquareSolid;
  for (std::size_t i = 0; i < values.size(); ++i) {
    series.xs.push_back(1.0 + static_cast<double>(i) * 3.0);
    series.ys.push_back(3.0);
  }
  series.values = std::move(values);
  return series;
}

ChartSpec scatterChart() {
  ChartSpec description;
  description.dimension = ChartDimension::ThreeD;
  description.xRange = AxisRange{0.0, 8.0};
  description.yRange = AxisRange{0.0, 6.0};
  description.zRange = AxisRange{0.0, 10.0};
  description.surface.floorColour = kFloor;
  description.surface.wallColour = kWall;
  description.gridLines = GridLines::None;
  return description;
}

TEST(Chart3dScatter, SeriesDrawTheirColoursAndLegend) {
  ChartSpec description = scatterChart();
  description.scatter.push_back(scatterSeries("Signal", kRed, ScatterMethod::Points, {2, 5, 8}));
  description.scatter.push_back(scatterSeries("Noise", kBlue, ScatterMethod::PointsPlusLine, {1, 2, 1}));
  const RenderedChart without = renderOrFail(description);
  EXPECT_GT(countNear(without.image, kRed), 40);
  EXPECT_GT(countNear(without.image, kBlue), 40);
  EXPECT_EQ(countOutside(without.image, without.plotRect, kRed, 2), 0);

  description.legend = LegendPosition::Right;
  const RenderedChart with = renderOrFail(description);
  EXPECT_GT(countOutside(with.image, with.plotRect, kRed, 2), 10);
  EXPECT_GT(countOutside(with.image, with.plotRect, kBlue, 2), 10);
}

TEST(Chart3dScatter, NullBreaksTheLine) {
  ChartSpec description = scatterChart();
  description.scatter.push_back(scatterSeries("Line", kRed, ScatterMethod::Line, {2, 5, 8}));
  const int joined = countNear(renderOrFail(description).image, kRed, 40);
  EXPECT_GT(joined, 50);
  // Without its middle point the line has no two neighbours left to join.
  description.scatter[0].values[1] = kChartNullValue;
  EXPECT_EQ(countNear(renderOrFail(description).image, kRed, 40), 0);
  // Points alone are drawn either side of the null.
  description.scatter[0].method = ScatterMethod::PointsPlusLine;
  const int points = countNear(renderOrFail(description).image, kRed, 40);
  EXPECT_GT(points, 10);
  EXPECT_LT(points, joined);
}

TEST(Chart3dScatter, ValuesSetTheVerticalRangeWhenNoneIsGiven) {
  ChartSpec description = scatterChart();
  description.zRange.reset();
  description.scatter.push_back(scatterSeries("High", kRed, ScatterMethod::Points, {-40, -40}));
  description.scatter.push_back(scatterSeries("Low", kBlue, ScatterMethod::Points, {-80, kChartNullValue}));
  const RenderedChart chart = renderOrFail(description);
  // Both ends of the values lie inside the box: the highest above the lowest.
  const auto red = meanRowOf(chart.image, kRed);
  const auto blue = meanRowOf(chart.image, kBlue);
  ASSERT_TRUE(red && blue);
  EXPECT_LT(*red, *blue - 20);
}

// --- Refusals and charts without data. -----------------------------------------------

struct BadCase {
  const char* name;
  void (*spoil)(ChartSpec&);
  const char* messagePart;
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class Chart3dRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(Chart3dRefuses, WithTheReason) {
  ChartSpec description = planeChart(SurfaceStyle::Contoured);
  GetParam().spoil(description);
  auto chart = renderChart(description, 300, 300);
  ASSERT_FALSE(chart.ok());
  EXPECT_NE(chart.error().find(GetParam().messagePart), std::string::npos) << chart.error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Chart3dRefuses,
    ::testing::Values(
        BadCase{"ValueCount", [](ChartSpec& d) { d.grid.values.pop_back(); }, "values for"},
        BadCase{"UnsortedX", [](ChartSpec& d) { std::swap(d.grid.xs[2], d.grid.xs[3]); }, "strictly increasing"},
        BadCase{"EmptyZRange", [](ChartSpec& d) { d.zRange = AxisRange{5.0, 5.0}; }, "Z range"},
        BadCase{"ReversedZRange", [](ChartSpec& d) { d.zRange = AxisRange{5.0, 1.0}; }, "Z range"},
        BadCase{"InfiniteZRange", [](ChartSpec& d) { d.zRange = AxisRange{0.0, 1e308 * 10}; }, "Z range"},
        BadCase{"EmptyXRange", [](ChartSpec& d) { d.xRange = AxisRange{2.0, 2.0}; }, "X range"},
        BadCase{"ZeroInterval", [](ChartSpec& d) { d.contour.interval = 0; }, "above zero"},
        BadCase{"ScatterLengths",
                [](ChartSpec& d) { d.scatter.push_back(scatterSeries("Uneven", kRed, ScatterMethod::Points, {1, 2})); d.scatter.back().ys.pop_back(); },
                "Uneven"}),
    [](const ::testing::TestParamInfo<BadCase>& param) { return std::string(param.param.name); });

struct EmptyCase {
  const char* name;
  ChartGrid grid;
};

void PrintTo(const EmptyCase& c, std::ostream* out) { *out << c.name; }

class Chart3dWithoutSurface : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(Chart3dWithoutSurface, DrawsTheEmptyBox) {
  ChartSpec description = planeChart(SurfaceStyle::Contoured);
  description.grid = GetParam().grid;
  description.surface.skirt = true;
  description.surface.projection = ProjectionPlace::Bottom;
  const RenderedChart chart = renderOrFail(description);
  const PlotRect r = chart.plotRect;
  EXPECT_GT(r.right - r.left, kSide / 3);
  EXPECT_GT(r.bottom - r.top, kSide / 4);
  EXPECT_EQ(bandPixels(chart.image), 0);
  EXPECT_GT(countNear(chart.image, kFloor), share(0.03));
  EXPECT_GT(countNear(chart.image, kWall), share(0.03));
  // The frame, ticks, labels and title: dark ink on the picture.
  EXPECT_GT(countNear(chart.image, Bgra::rgb(0, 0, 0), 80), 300);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Chart3dWithoutSurface,
    ::testing::Values(EmptyCase{"NoData", {}},
                      EmptyCase{"AllNull", {{0, 1, 2}, {0, 1}, std::vector<double>(6, kChartNullValue)}},
                      EmptyCase{"SinglePoint", {{3.0}, {4.0}, {-60.0}}},
                      EmptyCase{"OneRow", {{0, 1, 2}, {4.0}, {1, 2, 3}}}),
    [](const ::testing::TestParamInfo<EmptyCase>& param) { return std::string(param.param.name); });

TEST(Chart3dSurface, SinglePointSetsARangeRoundItsValue) {
  ChartSpec description = planeChart(SurfaceStyle::Contoured);
  description.grid = {{3.0}, {4.0}, {-60.0}};
  const RenderedChart chart = renderOrFail(description);
  EXPECT_EQ(chart.xRange.min, 2.0);
  EXPECT_EQ(chart.xRange.max, 4.0);
  EXPECT_EQ(chart.yRange.min, 3.0);
  EXPECT_EQ(chart.yRange.max, 5.0);
}

TEST(Chart3dLegend, ListsTheBandsOfBandedSurfacesOnly) {
  ChartSpec description = planeChart(SurfaceStyle::Contoured);
  description.legend = LegendPosition::Right;
  const RenderedChart contoured = renderOrFail(description);
  for (Bgra band : kBands) EXPECT_GT(countOutside(contoured.image, contoured.plotRect, band, 2), 20);

  description.surface.style = SurfaceStyle::Solid;
  const RenderedChart solid = renderOrFail(description);
  for (Bgra band : kBands) EXPECT_EQ(countOutside(solid.image, solid.plotRect, band, 2), 0);
}

TEST(Chart3dSurface, MonochromeDrawsNoSaturatedColour) {
  ChartSpec description = planeChart(SurfaceStyle::Contoured);
  description.monochrome = true;
  description.legend = LegendPosition::Right;
  description.surface.skirt = true;
  description.surface.projection = ProjectionPlace::Bottom;
  description.surface.projectionStyle = ProjectionStyle::Surface;
  description.scatter.push_back(scatterSeries("Walk", kRed, ScatterMethod::PointsPlusLine, {2, 5, 8}));
  for (SurfaceStyle style : {SurfaceStyle::Contoured, SurfaceStyle::Shaded}) {
    description.surface.style = style;
    const RenderedChart chart = renderOrFail(description);
    int coloured = 0;
    for (int y = 0; y < chart.image.height(); ++y) {
      for (int x = 0; x < chart.image.width(); ++x) {
        const Bgra p = chart.image.pixel(x, y);
        coloured += std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 8 ? 1 : 0;
      }
    }
    EXPECT_EQ(coloured, 0);
  }
}

}  // namespace
}  // namespace corvanta
