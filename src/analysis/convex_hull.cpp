#include "analysis/convex_hull.h"

#include <algorithm>

namespace corvanta {
namespace {

// Products of two 33-bit coordinate differences need more than 64 bits.
__extension__ using WideInteger = __int128;

// Twice the signed area of the triangle origin, a, b: positive when the turn
// origin -> a -> b is counter-clockwise (y up), zero when collinear.
WideInteger turn(const IntegerPoint& origin, const IntegerPoint& a, const IntegerPoint& b) {
  const WideInteger ax = static_cast<WideInteger>(a.x) - origin.x;
  const WideInteger ay = static_cast<WideInteger>(a.y) - origin.y;
  const WideInteger bx = static_cast<WideInteger>(b.x) - origin.x;
  const WideInteger by = static_cast<WideInteger>(b.y) - origin.y;
  return ax * by - ay * bx;
}

// Appends `point` to a chain, first dropping every vertex that would make a
// clockwise or straight turn with it.
void extendChain(std::vector<IntegerPoint>& chain, std::size_t chainStart, const IntegerPoint& point) {
  while (chain.size() >= chainStart + 2 &&
         turn(chain[chain.size() - 2], chain.back(), point) <= 0) {
    chain.pop_back();
  }
  chain.push_back(point);
}

}  // namespace

std::vector<IntegerPoint> convexHull(std::vector<IntegerPoint> points, HullClosure closure) {
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() <= 1) return points;

  std::vector<IntegerPoint> hull;
  hull.reserve(points.size() + 1);
  for (const IntegerPoint& point : points) extendChain(hull, 0, point);
  // The upper chain starts at the last point, which the lower chain ends
  // with; it may not pop below it.
  const std::size_t upperStart = hull.size() - 1;
  for (auto it = points.rbegin() + 1; it != points.rend(); ++it) extendChain(hull, upperStart, *it);
  // The upper chain ends at the first point, which the lower chain began with.
  hull.pop_back();
  if (closure == HullClosure::Closed) hull.push_back(hull.front());
  return hull;
}

std::uint64_t polygonArea(std::span<const IntegerPoint> vertices) {
  if (vertices.size() < 3) return 0;
  WideInteger twiceArea = 0;
  const IntegerPoint* previous = &vertices.back();
  for (const IntegerPoint& vertex : vertices) {
    twiceArea += static_cast<WideInteger>(previous->x) * vertex.y -
                 static_cast<WideInteger>(previous->y) * vertex.x;
    previous = &vertex;
  }
  if (twiceArea < 0) twiceArea = -twiceArea;
  return static_cast<std::uint64_t>(twiceArea / 2);
}

}  // namespace corvanta
