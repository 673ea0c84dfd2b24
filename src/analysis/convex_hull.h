#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <vector>

namespace corvanta {

// A point on an integer grid, typically a position converted with rounding to
// the display unit. Ordered by x, then y: the sort order of the hull.
struct IntegerPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const IntegerPoint&, const IntegerPoint&) = default;
  friend auto operator<=>(const IntegerPoint&, const IntegerPoint&) = default;
};

// Whether the hull's vertex list repeats its first vertex at the end, as a
// polygon drawn edge by edge needs it.
enum class HullClosure { Open, Closed };

// Convex hull by Andrew's monotone chain: the points are sorted by x, then y,
// repeated positions are dropped, the lower hull is built from left to right
// and the upper hull back from right to left. Collinear points are never
// vertices.
//
// The vertices come counter-clockwise (in a y-up frame), starting at the
// smallest point in sort order. Degenerate inputs: no point gives an empty
// list; one distinct position gives that single vertex (also when closed: a
// point is not repeated); two distinct positions, or any number of collinear
// ones, give the two end points (closed: end, end, first).
//
// Exact for every 32-bit input: orientation tests use 128-bit products.
std::vector<IntegerPoint> convexHull(std::vector<IntegerPoint> points,
                                     HullClosure closure = HullClosure::Open);

// Area of a simple polygon given by its vertices in order, open or closed
// (a repeated first vertex adds nothing): |sum of x(k-1) y(k) - y(k-1) x(k)| / 2
// over all edges, in integer arithmetic with the half truncated. Polygons of
// fewer than three vertices have area 0. Unsigned, because the area of a
// polygon over the whole 32-bit plane, (2^32 - 1)^2, needs all 64 bits.
std::uint64_t polygonArea(std::span<const IntegerPoint> vertices);

}  // namespace corvanta
