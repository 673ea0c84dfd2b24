/*
 * Converts site points, in metres from the map's lower-left corner, to world millimetres centred
 * on the map, and back.
 */
#include "survey/sim/site.h"

#include <cmath>

namespace corvanta::sim {

WorldMm toWorld(const Site& site, SitePoint point) {
  // A 10 m wide map puts site x 2.5 at 2500 − 5000 = −2500 mm.
  const double x = point.xM * 1000.0 - site.map.widthM * 500.0;
  const double y = point.yM * 1000.0 - site.map.heightM * 500.0;
  return {static_cast<std::int32_t>(std::lround(x)), static_cast<std::int32_t>(std::lround(y))};
}

SitePoint fromWorld(const Site& site, WorldMm world) {
  return {(static_cast<double>(world.x) + site.map.widthM * 500.0) / 1000.0,
          (static_cast<double>(world.y) + site.map.heightM * 500.0) / 1000.0};
}

}  // namespace corvanta::sim
