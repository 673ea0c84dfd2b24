#include "survey/sim/site.h"

#include <gtest/gtest.h>

namespace corvanta::sim {
namespace {

// A floor of 25.5 m x 10 m: the map is centred on the world origin, so its
// lower-left corner is world (-12750, -5000).
Site floorOf(double widthM, double heightM) {
  Site site;
  site.map = {"plan.png", widthM, heightM, 50.0};
  return site;
}

TEST(SiteCoordinates, WorldPositionsAreSitePointsAndBack) {
  const Site site = floorOf(25.5, 10.0);
  struct Case {
    SitePoint site;
    WorldMm world;
  };
  const Case cases[] = {
      {{0.0, 0.0}, {-12750, -5000}},        // the lower-left corner
      {{12.75, 5.0}, {0, 0}},               // the centre
      {{25.5, 10.0}, {12750, 5000}},        // the upper-right corner
      {{3.001, 9.5}, {-9749, 4500}},        // whole millimetres
      {{-2.0, 12.0}, {-14750, 7000}},       // off the floor, on the same lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.site.xM << "," << c.site.yM);
    const WorldMm world = toWorld(site, c.site);
    EXPECT_EQ(world.x, c.world.x);
    EXPECT_EQ(world.y, c.world.y);
    const SitePoint back = fromWorld(site, c.world);
    EXPECT_NEAR(back.xM, c.site.xM, 1e-9);
    EXPECT_NEAR(back.yM, c.site.yM, 1e-9);
  }
}

}  // namespace
}  // namespace corvanta::sim
