#include "analysis/convex_hull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace corvanta {
namespace {

using Points = std::vector<IntegerPoint>;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

std::string describe(const Points& points) {
  std::string text;
  for (const IntegerPoint& p : points) text += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return text;
}

TEST(ConvexHull, VerticesCounterClockwiseFromTheSmallestPointWithoutCollinearOrRepeatedOnes) {
  struct Case {
    const char* name;
    Points input;
    Points hull;  // open
  };
  const std::vector<Case> cases = {
      {"Empty", {}, {}},
      {"OnePoint", {{4, -2}}, {{4, -2}}},
      {"OnePointRepeated", {{4, -2}, {4, -2}, {4, -2}}, {{4, -2}}},
      {"TwoPoints", {{5, 5}, {1, 2}}, {{1, 2}, {5, 5}}},
      {"TwoPointsRepeated", {{5, 5}, {1, 2}, {5, 5}, {1, 2}}, {{1, 2}, {5, 5}}},
      {"CollinearHorizontal", {{3, 0}, {0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {3, 0}}},
      {"CollinearVertical", {{0, 3}, {0, 1}, {0, 0}}, {{0, 0}, {0, 3}}},
      {"CollinearDiagonal", {{2, 2}, {-1, -1}, {0, 0}, {2, 2}}, {{-1, -1}, {2, 2}}},
      {"Triangle", {{0, 3}, {3, 0}, {0, 0}}, {{0, 0}, {3, 0}, {0, 3}}},
      {"SquareWithInteriorPoint", {{1, 1}, {0, 0}, {2, 2}, {0, 2}, {2, 0}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
      // Midpoints of every edge lie on the hull but are not vertices.
      {"SquareWithEdgeMidpoints",
       {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}},
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
      // Equal x: the smaller y comes first; repeated corners are dropped.
      {"RepeatedCornersUnsorted",
       {{10, 20}, {0, 0}, {10, 0}, {0, 20}, {0, 0}, {10, 20}, {5, 10}},
       {{0, 0}, {10, 0}, {10, 20}, {0, 20}}},
      {"Pentagon", {{0, 1}, {2, 0}, {4, 1}, {3, 3}, {1, 3}, {2, 2}}, {{0, 1}, {2, 0}, {4, 1}, {3, 3}, {1, 3}}},
      // 64-bit products would overflow here and take the middle point for a turn.
      {"CollinearAtTheLimits", {{kMin, kMin}, {0, 0}, {kMax, kMax}}, {{kMin, kMin}, {kMax, kMax}}},
      {"TriangleAtTheLimits", {{kMin, kMin}, {1, 0}, {kMax, kMax}}, {{kMin, kMin}, {1, 0}, {kMax, kMax}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convexHull(c.input), c.hull) << c.name << ": " << describe(convexHull(c.input));

    // Closed: the first vertex repeated, except for a single point.
    Points closed = c.hull;
    if (closed.size() >= 2) closed.push_back(closed.front());
    EXPECT_EQ(convexHull(c.input, HullClosure::Closed), closed) << c.name;
  }
}

// Twice the signed area of a, b, c, exact for small coordinates.
std::int64_t turn(const IntegerPoint& a, const IntegerPoint& b, const IntegerPoint& c) {
  return (std::int64_t{b.x} - a.x) * (std::int64_t{c.y} - a.y) - (std::int64_t{b.y} - a.y) * (std::int64_t{c.x} - a.x);
}

// Random clouds on a small grid, full of repeats and collinear triples,
// checked against what a convex hull is rather than against a second copy
// of the algorithm.
TEST(ConvexHull, RandomCloudsSatisfyTheHullProperties) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::int32_t> coordinate(-4, 4);
  std::uniform_int_distribution<int> size(3, 40);
  for (int round = 0; round < 500; ++round) {
    Points cloud(static_cast<std::size_t>(size(random)));
    for (IntegerPoint& p : cloud) p = {coordinate(random), coordinate(random)};
    const Points hull = convexHull(cloud);
    const std::string context = describe(cloud) + " -> " + describe(hull);
    ASSERT_FALSE(hull.empty()) << context;

    EXPECT_EQ(hull.front(), *std::min_element(cloud.begin(), cloud.end())) << context;
    for (const IntegerPoint& vertex : hull) {
      EXPECT_NE(std::find(cloud.begin(), cloud.end(), vertex), cloud.end()) << context;
    }
    if (hull.size() < 3) {
      // Degenerate: every point lies on the segment between the ends.
      for (const IntegerPoint& p : cloud) EXPECT_EQ(turn(hull.front(), hull.back(), p), 0) << context;
      continue;
    }
    for (std::size_t i = 0; i < hull.size(); ++i) {
      const IntegerPoint& a = hull[i];
      const IntegerPoint& b = hull[(i + 1) % hull.size()];
      const IntegerPoint& c = hull[(i + 2) % hull.size()];
      EXPECT_GT(turn(a, b, c), 0) << "straight or clockwise at vertex " << i + 1 << ": " << context;
      for (const IntegerPoint& p : cloud) EXPECT_GE(turn(a, b, p), 0) << "outside edge " << i << ": " << context;
    }
  }
}

TEST(PolygonArea, HalfTheShoelaceSumTruncated) {
  struct Case {
    const char* name;
    Points polygon;
    std::uint64_t area;
  };
  const std::vector<Case> cases = {
      {"Empty", {}, 0},
      {"Point", {{3, 3}}, 0},
      {"Segment", {{0, 0}, {5, 5}}, 0},
      {"ClosedSegment", {{0, 0}, {5, 5}, {0, 0}}, 0},
      {"Rectangle", {{0, 0}, {10, 0}, {10, 20}, {0, 20}}, 200},
      {"RectangleClosed", {{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}}, 200},
      {"RectangleClockwise", {{0, 0}, {0, 20}, {10, 20}, {10, 0}}, 200},
      {"RectangleAwayFromTheOrigin", {{-105, 40}, {-95, 40}, {-95, 60}, {-105, 60}}, 200},
      {"OddTriangleTruncates", {{0, 0}, {3, 0}, {0, 3}}, 4},  // 4.5
      {"WholeRange", {{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}},
       18446744065119617025ULL},  // (2^32 - 1)^2
  };
  for (const Case& c : cases) EXPECT_EQ(polygonArea(c.polygon), c.area) << c.name;
}

}  // namespace
}  // namespace corvanta
