#include "survey/sim/floor_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace corvanta {

static void PrintTo(const Bgra& pixel, std::ostream* out) {
  *out << "rgba(" << int{pixel.r} << ", " << int{pixel.g} << ", " << int{pixel.b} << ", " << int{pixel.a} << ")";
}

namespace sim {
namespace {

constexpr std::size_t kBrick = 0;    // 200 mm: 4 pixels at 50 mm per pixel
constexpr std::size_t kDrywall = 1;  // 100 mm: 2 pixels
constexpr std::size_t kGlass = 2;    // 20 mm: less than a pixel, drawn 1 pixel thick

// 10 m x 8 m at 50 mm per pixel: 200 x 160 pixels, pixel column = 20 * x,
// row = 20 * (8 - y). Two rooms inside brick outer walls, parted by drywall
// with a door from y = 3.5 m to 4.5 m; a diagonal wall and a glass wall in the
// right-hand room. Walls lie on pixel boundaries so that their edges are
// crisp and their bands can be counted exactly.
Site smallSite() {
  Site site;
  site.name = "Test floor";
  site.map.widthM = 10.0;
  site.map.heightM = 8.0;
  site.map.mmPerPixel = 50.0;
  site.materials = {{"Brick", 12.0, 200.0}, {"Drywall", 3.0, 100.0}, {"Glass", 2.0, 20.0}};
  const auto wall = [](double x0, double y0, double x1, double y1, std::size_t material) {
    return Wall{{x0, y0}, {x1, y1}, material};
  };
  site.walls = {
      wall(0.5, 0.5, 9.5, 0.5, kBrick),  wall(9.5, 0.5, 9.5, 7.5, kBrick),   wall(9.5, 7.5, 0.5, 7.5, kBrick),
      wall(0.5, 7.5, 0.5, 0.5, kBrick),  wall(5.0, 0.5, 5.0, 3.5, kDrywall), wall(5.0, 4.5, 5.0, 7.5, kDrywall),
      wall(6.0, 1.0, 9.0, 4.0, kBrick),  wall(6.0, 6.025, 9.0, 6.025, kGlass),
  };
  return site;
}

bool isDark(Bgra pixel) { return pixel.r < 80 && pixel.g < 80 && pixel.b < 80; }

const Bgra kWhite = Bgra::rgb(255, 255, 255);

class FloorPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    auto rendered = renderFloorPlan(smallSite());
    ASSERT_TRUE(rendered.ok()) << rendered.error();
    plan_ = std::move(rendered.value());
  }

  // The number of dark pixels in row y from column `from` to `to`.
  int darkInRow(int y, int from, int to) const {
    int count = 0;
    for (int x = from; x <= to; ++x) count += isDark(plan_.pixel(x, y)) ? 1 : 0;
    return count;
  }

  Image plan_;
};

TEST_F(FloorPlan, PictureHasTheMapsSizeAtItsScale) {
  EXPECT_EQ(plan_.width(), 200);
  EXPECT_EQ(plan_.height(), 160);
}

TEST_F(FloorPlan, WallCentreLinesAreDark) {
  EXPECT_EQ(plan_.pixel(60, 150), kFloorPlanWall);   // bottom outer wall, (3, 0.5)
  EXPECT_EQ(plan_.pixel(189, 80), kFloorPlanWall);   // right outer wall, (9.5, 4)
  EXPECT_EQ(plan_.pixel(100, 120), kFloorPlanWall);  // the partition below the door, (5, 2)
  EXPECT_EQ(plan_.pixel(100, 40), kFloorPlanWall);   // and above it, (5, 6)
}

TEST_F(FloorPlan, RoomsAndTheDoorGapAreWhite) {
  EXPECT_EQ(plan_.pixel(50, 80), kWhite);  // middle of the left room
  EXPECT_EQ(plan_.pixel(99, 80), kWhite);  // in the door, (5, 4)
  EXPECT_EQ(plan_.pixel(100, 80), kWhite);
  // The door leaf is 1 m = 20 pixels less a pixel of end extension at each side.
  int openRows = 0;
  for (int y = 60; y < 100; ++y) openRows += plan_.pixel(100, y) == kWhite ? 1 : 0;
  EXPECT_EQ(openRows, 18);
}

TEST_F(FloorPlan, PictureIsOpaque) {
  for (int y = 0; y < plan_.height(); y += 7) {
    for (int x = 0; x < plan_.width(); x += 7) ASSERT_EQ(plan_.pixel(x, y).a, 255) << x << "," << y;
  }
}

// Brick (200 mm) and drywall (100 mm) at 50 mm per pixel: bands of 4 and 2
// pixels, centred on the wall's line, with nothing grey beside them.
TEST_F(FloorPlan, WallBandIsAsWideAsItsMaterial) {
  const int brick = darkInRow(80, 0, 40);   // left outer wall at x = 10 px
  const int drywall = darkInRow(40, 80, 120);  // partition at x = 100 px
  EXPECT_EQ(brick, 4);
  EXPECT_EQ(drywall, 2);
  EXPECT_GT(brick, drywall);
  EXPECT_EQ(plan_.pixel(7, 80), kWhite);
  EXPECT_EQ(plan_.pixel(8, 80), kFloorPlanWall);
  EXPECT_EQ(plan_.pixel(11, 80), kFloorPlanWall);
  EXPECT_EQ(plan_.pixel(12, 80), kWhite);
}

// Walls are lengthened by half their thickness, so the outer corner of two
// walls meeting at (0.5, 0.5) is filled, not notched.
TEST_F(FloorPlan, CornersAreClosed) {
  for (int y = 148; y < 152; ++y) {
    for (int x = 8; x < 12; ++x) EXPECT_EQ(plan_.pixel(x, y), kFloorPlanWall) << x << "," << y;
  }
  EXPECT_EQ(plan_.pixel(7, 152), kWhite);  // and they go no further
}

TEST_F(FloorPlan, DiagonalWallIsDrawnWithSmoothEdges) {
  // From (6, 1) to (9, 4): pixels (120, 140) to (180, 80).
  EXPECT_EQ(plan_.pixel(150, 110), kFloorPlanWall);  // its middle
  EXPECT_EQ(plan_.pixel(130, 130), kFloorPlanWall);
  EXPECT_EQ(plan_.pixel(160, 120), kWhite);  // 10 pixels below the line
  EXPECT_EQ(plan_.pixel(140, 100), kWhite);  // and above it
  // Across a row the band is about 4 * sqrt(2) = 5.7 pixels wide, with edge
  // pixels partly covered: neither wall colour nor white.
  const int dark = darkInRow(110, 140, 160);
  EXPECT_GE(dark, 4);
  EXPECT_LE(dark, 7);
  int partial = 0;
  for (int x = 140; x <= 160; ++x) {
    const Bgra pixel = plan_.pixel(x, 110);
    if (pixel != kWhite && pixel != kFloorPlanWall) ++partial;
  }
  EXPECT_GE(partial, 2);
}

// Two 400 mm walls (8 pixels) turning by 45 degrees at (5, 4), which is
// pixel (100, 80): the first runs left from there, the second up and right.
Image bentWall(SitePoint secondEnd) {
  Site site = smallSite();
  site.materials = {{"Thick", 10.0, 400.0}};
  site.walls = {Wall{{5.0, 4.0}, {2.0, 4.0}, 0}, Wall{{5.0, 4.0}, secondEnd, 0}};
  auto rendered = renderFloorPlan(site);
  EXPECT_TRUE(rendered.ok()) << rendered.error();
  return rendered.ok() ? std::move(rendered.value()) : Image();
}

// The outside of the bend is filled up to where the outer edges meet (below
// and right of the corner), without the spur a square end would leave.
TEST(FloorPlanRendering, ObliqueCornersAreMitred) {
  const Image plan = bentWall({7.0, 6.0});
  ASSERT_FALSE(plan.empty());
  EXPECT_EQ(plan.pixel(100, 83), kFloorPlanWall);  // the outer edge of the first wall runs on
  EXPECT_EQ(plan.pixel(101, 82), kFloorPlanWall);
  EXPECT_EQ(plan.pixel(103, 83), kWhite);  // where a square end would poke out
  EXPECT_EQ(plan.pixel(106, 76), kFloorPlanWall);  // the second wall's outer edge
}

// A sharp corner (20 degrees) is cut off near its point instead of running
// out into a spike about 23 pixels long.
TEST(FloorPlanRendering, SharpCornersAreCutOff) {
  const Image plan = bentWall({2.0, 4.0 + 3.0 * std::tan(20.0 * std::numbers::pi / 180.0)});
  ASSERT_FALSE(plan.empty());
  EXPECT_EQ(plan.pixel(99, 80), kFloorPlanWall);
  EXPECT_EQ(plan.pixel(99, 83), kFloorPlanWall);
  // Inside the full mitre, which would reach to (122.7, 84).
  EXPECT_EQ(plan.pixel(104, 82), kWhite);
  EXPECT_EQ(plan.pixel(110, 82), kWhite);
}

// Glass is thinner than a pixel: drawn one pixel thick, in its own colour.
TEST_F(FloorPlan, GlassIsOnePixelThickAndLighter) {
  EXPECT_EQ(plan_.pixel(150, 39), kFloorPlanGlass);
  EXPECT_EQ(plan_.pixel(150, 38), kWhite);
  EXPECT_EQ(plan_.pixel(150, 40), kWhite);
  EXPECT_FALSE(isDark(kFloorPlanGlass));
}

// Where glass runs into a solid wall, the wall is drawn on top.
TEST(FloorPlanRendering, SolidWallCoversGlass) {
  Site site = smallSite();
  site.walls = {Wall{{1.0, 4.0}, {9.0, 4.0}, kGlass}, Wall{{5.0, 1.0}, {5.0, 7.0}, kBrick}};
  site.walls[0].from.yM = site.walls[0].to.yM = 4.025;  // the glass on row 79
  auto rendered = renderFloorPlan(site);
  ASSERT_TRUE(rendered.ok()) << rendered.error();
  EXPECT_EQ(rendered.value().pixel(60, 79), kFloorPlanGlass);
  EXPECT_EQ(rendered.value().pixel(99, 79), kFloorPlanWall);
}

TEST(FloorPlanRendering, WallsOutsideThePictureAreClipped) {
  Site site = smallSite();
  site.walls = {Wall{{-5.0, 4.0}, {15.0, 4.0}, kBrick}, Wall{{-1.0, -1.0}, {-2.0, -3.0}, kBrick}};
  auto rendered = renderFloorPlan(site);
  ASSERT_TRUE(rendered.ok()) << rendered.error();
  EXPECT_EQ(rendered.value().pixel(0, 80), kFloorPlanWall);
  EXPECT_EQ(rendered.value().pixel(199, 80), kFloorPlanWall);
  EXPECT_EQ(rendered.value().pixel(0, 159), kWhite);
}

TEST(FloorPlanRendering, SiteWithoutWallsIsABlankSheet) {
  Site site = smallSite();
  site.walls.clear();
  auto rendered = renderFloorPlan(site);
  ASSERT_TRUE(rendered.ok()) << rendered.error();
  for (const std::uint8_t byte : rendered.value().bytes()) ASSERT_EQ(byte, 255);
}

struct SizeCase {
  const char* name;
  double widthM;
  double heightM;
  double mmPerPixel;
  int widthPx;  // 0 when refused
  int heightPx;
  const char* messagePart;  // of the refusal
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class FloorPlanSizing : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FloorPlanSizing, RoundsOrRefuses) {
  const SizeCase& c = GetParam();
  SiteMap map;
  map.widthM = c.widthM;
  map.heightM = c.heightM;
  map.mmPerPixel = c.mmPerPixel;
  auto size = floorPlanSize(map);
  if (c.widthPx > 0) {
    ASSERT_TRUE(size.ok()) << size.error();
    EXPECT_EQ(size.value(), (FloorPlanSize{c.widthPx, c.heightPx}));
  } else {
    ASSERT_FALSE(size.ok());
    EXPECT_NE(size.error().find(c.messagePart), std::string::npos) << size.error();
  }
}

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, FloorPlanSizing,
    ::testing::Values(SizeCase{"RoundsDown", 10.01, 8.0, 50.0, 200, 160, ""},
                      SizeCase{"RoundsUp", 10.03, 7.99, 50.0, 201, 160, ""},
                      SizeCase{"FineScale", 3.0, 2.0, 2.5, 1200, 800, ""},
                      SizeCase{"AtTheLimit", 204.8, 102.4, 50.0, 4096, 2048, ""},
                      SizeCase{"OverTheLimit", 204.85, 102.4, 50.0, 0, 0, "limit of 8388608 pixels"},
                      SizeCase{"FarOverTheLimit", 1000.0, 1000.0, 1.0, 0, 0, "1e+06 x 1e+06 pixels"},
                      SizeCase{"ZeroScale", 10.0, 8.0, 0.0, 0, 0, "millimetres per pixel"},
                      SizeCase{"NegativeScale", 10.0, 8.0, -50.0, 0, 0, "millimetres per pixel, not -50"},
                      SizeCase{"NanScale", 10.0, 8.0, kNan, 0, 0, "millimetres per pixel"},
                      SizeCase{"ZeroWidth", 0.0, 8.0, 50.0, 0, 0, "positive width and height"},
                      SizeCase{"NegativeHeight", 10.0, -8.0, 50.0, 0, 0, "positive width and height"},
                      SizeCase{"NanWidth", kNan, 8.0, 50.0, 0, 0, "positive width and height"},
                      SizeCase{"BelowOnePixel", 0.02, 8.0, 50.0, 0, 0, "less than one pixel"}),
    [](const ::testing::TestParamInfo<SizeCase>& param) { return std::string(param.param.name); });

TEST(FloorPlanRendering, RefusesWhatFloorPlanSizeRefuses) {
  Site site = smallSite();
  site.map.mmPerPixel = 1.0;  // 10000 x 8000 pixels
  auto rendered = renderFloorPlan(site);
  ASSERT_FALSE(rendered.ok());
  EXPECT_NE(rendered.error().find("limit"), std::string::npos) << rendered.error();
}

TEST(FloorPlanRendering, RefusesBrokenWalls) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    void (*breakSite)(Site&, double nan);
    const char* messagePart;
  };
  const Case cases[] = {
      {"unknown material", [](Site& s, double) { s.walls[3].material = 7; }, "wall 3 names material 7"},
      {"end not a number", [](Site& s, double n) { s.walls[5].to.yM = n; }, "wall 5 has an end"},
      {"thickness not a number", [](Site& s, double n) { s.materials[1].thicknessMm = n; }, "\"Drywall\""},
  };
  for (const Case& c : cases) {
    Site site = smallSite();
    c.breakSite(site, nan);
    auto rendered = renderFloorPlan(site);
    ASSERT_FALSE(rendered.ok()) << c.name;
    EXPECT_NE(rendered.error().find(c.messagePart), std::string::npos) << c.name << ": " << rendered.error();
  }
}

}  // namespace
}  // namespace sim
}  // namespace corvanta
