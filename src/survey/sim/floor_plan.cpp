#include "survey/sim/floor_plan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/number_text.h"

namespace corvanta::sim {
namespace {

// Anti-aliasing: each pixel is sampled on a 4 x 4 grid, at the centres of its
// sixteenths; sample (i, j) of pixel (x, y) sits at (x + (j + 0.5) / 4,
// y + (i + 0.5) / 4) and is bit i * 4 + j of the pixel's mask. Keeping the
// samples (not a blended colour) lets overlapping walls merge exactly: a
// joint is as dark as the walls, with no seam and no double-darkened edge.
constexpr int kSamplesPerSide = 4;
constexpr int kSamplesPerPixel = kSamplesPerSide * kSamplesPerSide;
using SampleMask = std::uint16_t;

// Wall ends closer than this (in site millimetres) are one corner.
constexpr double kSameCornerMm = 1.0;

// A mitre longer than this many half thicknesses (a corner sharper than
// about 40 degrees) is cut off square across its tip, as drawing programs
// do, instead of running out into a long spike.
constexpr double kMitreLimit = 3.0;

// "%g" of a number, for messages.
std::string number(double value) { return formatGeneral(value); }

bool isGlass(const std::string& materialName) {
  constexpr std::string_view kGlass = "glass";
  return materialName.size() == kGlass.size() &&
         std::equal(materialName.begin(), materialName.end(), kGlass.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// A point or direction in picture coordinates: pixels from the top-left
// corner, y down.
struct Vec {
  double x = 0.0;
  double y = 0.0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
Vec perpendicular(Vec a) { return {-a.y, a.x}; }

// A convex polygon of three or four corners, in either winding.
struct ConvexShape {
  std::array<Vec, 4> corners{};
  int count = 0;
};

// Which samples lie inside some wall of one colour.
class Coverage {
 public:
  Coverage(int widthPx, int heightPx)
      : widthPx_(widthPx),
        heightPx_(heightPx),
        masks_(static_cast<std::size_t>(widthPx) * static_cast<std::size_t>(heightPx), 0) {}

  SampleMask at(std::size_t pixel) const { return masks_[pixel]; }

  // Marks the samples inside `shape`, one row of samples at a time. A convex
  // shape is the intersection of the half-planes inside its edges, and on a
  // horizontal line each half-plane is a half-line, so a row of samples is
  // covered in one run, from the largest left bound to the smallest right
  // bound. The cost is that of the shape's rows, not of its bounding box.
  void add(const ConvexShape& shape) {
    // Each edge as a * x + b * y + c >= 0 inside.
    struct HalfPlane {
      double a, b, c;
    };
    std::array<HalfPlane, 4> planes{};
    int planeCount = 0;
    double area = 0.0;
    for (int k = 0; k < shape.count; ++k) area += cross(shape.corners[k], shape.corners[(k + 1) % shape.count]);
    if (std::abs(area) < 1e-12) return;  // no inside to draw
    const double winding = area > 0.0 ? 1.0 : -1.0;
    double top = HUGE_VAL;
    double bottom = -HUGE_VAL;
    for (int k = 0; k < shape.count; ++k) {
      const Vec from = shape.corners[k];
      const Vec edge = shape.corners[(k + 1) % shape.count] - from;
      top = std::min(top, from.y);
      bottom = std::max(bottom, from.y);
      if (std::abs(edge.x) + std::abs(edge.y) < 1e-12) continue;
      // cross(edge, p - from) has the winding's sign inside.
      planes[planeCount++] = {-winding * edge.y, winding * edge.x, winding * (edge.y * from.x - edge.x * from.y)};
    }

    const int firstRow = static_cast<int>(std::max(0.0, std::floor(top)));
    const int lastRow = static_cast<int>(std::min(static_cast<double>(heightPx_ - 1), std::floor(bottom)));
    const double lastSample = static_cast<double>(widthPx_) * kSamplesPerSide - 1.0;
    for (int y = firstRow; y <= lastRow; ++y) {
      for (int i = 0; i < kSamplesPerSide; ++i) {
        const double sampleY = y + (i + 0.5) / kSamplesPerSide;
        double first = -HUGE_VAL;
        double last = HUGE_VAL;
        for (int k = 0; k < planeCount; ++k) {
          const HalfPlane& p = planes[k];
          const double rest = p.b * sampleY + p.c;
          if (std::abs(p.a) < 1e-12) {
            if (rest < 0.0) first = HUGE_VAL;  // a horizontal edge with the row outside
          } else if (p.a > 0.0) {
            first = std::max(first, -rest / p.a);
          } else {
            last = std::min(last, -rest / p.a);
          }
        }
        if (first > last) continue;
        // Sample column k is centred on x = (k + 0.5) / 4.
        const double firstSample = std::max(0.0, std::ceil(first * kSamplesPerSide - 0.5));
        const double lastCovered = std::min(lastSample, std::floor(last * kSamplesPerSide - 0.5));
        if (firstSample > lastCovered) continue;
        markRun(y, i, static_cast<int>(firstSample), static_cast<int>(lastCovered));
      }
    }
  }

 private:
  // Sets, in sample row i of pixel row y, the sample columns first to last.
  void markRun(int y, int i, int first, int last) {
    SampleMask* row = masks_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(widthPx_);
    const int firstPixel = first / kSamplesPerSide;
    const int lastPixel = last / kSamplesPerSide;
    const int shift = i * kSamplesPerSide;
    for (int x = firstPixel; x <= lastPixel; ++x) {
      const int from = x == firstPixel ? first % kSamplesPerSide : 0;
      const int to = x == lastPixel ? last % kSamplesPerSide : kSamplesPerSide - 1;
      const unsigned bits = ((1u << (to + 1)) - 1u) & ~((1u << from) - 1u);
      row[x] = static_cast<SampleMask>(row[x] | (bits << shift));
    }
  }

  int widthPx_;
  int heightPx_;
  std::vector<SampleMask> masks_;
};

// A wall in picture coordinates.
struct WallLine {
  Vec from;
  Vec to;
  Vec along{1.0, 0.0};  // unit vector from `from` to `to`
  double halfThickness = 0.5;
  bool glass = false;
  // Whether each end is lengthened by the half thickness (a free end, a
  // square corner) or stops at its point because a mitre fills the corner.
  bool extendFrom = true;
  bool extendTo = true;
};

ConvexShape wallRectangle(const WallLine& wall) {
  const Vec start = wall.from - (wall.extendFrom ? wall.halfThickness : 0.0) * wall.along;
  const Vec end = wall.to + (wall.extendTo ? wall.halfThickness : 0.0) * wall.along;
  const Vec side = wall.halfThickness * perpendicular(wall.along);
  return {{start + side, end + side, end - side, start - side}, 4};
}

// One end of a wall: the wall's index, which end, and the direction from the
// end into the wall.
struct WallEnd {
  std::size_t wall = 0;
  bool isFrom = true;
  Vec inward;
};

// The corner two walls make at a shared end. Square extended ends join two
// walls cleanly only when they meet at a right angle and are equally thick;
// otherwise a corner of one end pokes out past the other wall's outer edge.
// So a corner is drawn mitred: both walls stop at the shared point, and the
// gap on the outside of the bend is filled up to where the two outer edges
// meet. For equal walls at a right angle that is exactly the square the
// extensions would give. Nothing for walls that continue straight on or
// fold back onto each other, whose extended ends already join.
std::optional<ConvexShape> mitre(Vec corner, const WallLine& first, Vec firstInward, const WallLine& second,
                                 Vec secondInward) {
  if (std::abs(cross(firstInward, secondInward)) < 1e-6) return std::nullopt;
  // The outer side of each wall is the side away from the other wall.
  Vec firstOut = perpendicular(firstInward);
  if (dot(firstOut, secondInward) > 0.0) firstOut = -1.0 * firstOut;
  Vec secondOut = perpendicular(secondInward);
  if (dot(secondOut, firstInward) > 0.0) secondOut = -1.0 * secondOut;
  const Vec firstEdge = corner + first.halfThickness * firstOut;
  const Vec secondEdge = corner + second.halfThickness * secondOut;
  // Where the outer edges, extended past the corner, cross.
  const double t = cross(secondEdge - firstEdge, secondInward) / cross(firstInward, secondInward);
  const Vec tip = firstEdge + t * firstInward;
  const double tipDistance = std::hypot(tip.x - corner.x, tip.y - corner.y);
  if (tipDistance > kMitreLimit * std::max(first.halfThickness, second.halfThickness)) {
    return ConvexShape{{corner, firstEdge, secondEdge, {}}, 3};
  }
  return ConvexShape{{corner, firstEdge, tip, secondEdge}, 4};
}

std::uint8_t blend(std::uint8_t background, std::uint8_t wall, std::uint8_t glass, int wallSamples, int glassSamples) {
  const int backgroundSamples = kSamplesPerPixel - wallSamples - glassSamples;
  const int sum = background * backgroundSamples + wall * wallSamples + glass * glassSamples;
  return static_cast<std::uint8_t>((sum + kSamplesPerPixel / 2) / kSamplesPerPixel);
}

std::optional<std::string> checkWalls(const Site& site) {
  for (std::size_t m = 0; m < site.materials.size(); ++m) {
    if (!std::isfinite(site.materials[m].thicknessMm)) {
      return "material " + std::to_string(m) + " (\"" + site.materials[m].name +
             "\") has a thickness that is not a number";
    }
  }
  for (std::size_t w = 0; w < site.walls.size(); ++w) {
    const Wall& wall = site.walls[w];
    if (wall.material >= site.materials.size()) {
      return "wall " + std::to_string(w) + " names material " + std::to_string(wall.material) + ", but the site has " +
             std::to_string(site.materials.size()) + " materials";
    }
    if (!std::isfinite(wall.from.xM) || !std::isfinite(wall.from.yM) || !std::isfinite(wall.to.xM) ||
        !std::isfinite(wall.to.yM)) {
      return "wall " + std::to_string(w) + " has an end that is not a number";
    }
  }
  return std::nullopt;
}

}  // namespace

Result<FloorPlanSize, std::string> floorPlanSize(const SiteMap& map) {
  if (!(map.mmPerPixel > 0.0) || !std::isfinite(map.mmPerPixel)) {
    return "the floor plan needs a scale of a positive number of millimetres per pixel, not " + number(map.mmPerPixel);
  }
  if (!(map.widthM > 0.0) || !std::isfinite(map.widthM) || !(map.heightM > 0.0) || !std::isfinite(map.heightM)) {
    return "the floor plan needs a positive width and height in metres, not " + number(map.widthM) + " x " +
           number(map.heightM);
  }
  const double widthPx = std::round(map.widthM * 1000.0 / map.mmPerPixel);
  const double heightPx = std::round(map.heightM * 1000.0 / map.mmPerPixel);
  const std::string size = number(widthPx) + " x " + number(heightPx) + " pixels";
  if (widthPx < 1.0 || heightPx < 1.0) {
    return "the floor plan of " + number(map.widthM) + " x " + number(map.heightM) + " m at " +
           number(map.mmPerPixel) + " mm per pixel would be " + size + ", less than one pixel";
  }
  const auto limit = static_cast<double>(kMaxFloorPlanPixels);
  if (widthPx * heightPx > limit) {
    return "the floor plan of " + number(map.widthM) + " x " + number(map.heightM) + " m at " +
           number(map.mmPerPixel) + " mm per pixel would be " + size + ", more than the limit of " +
           std::to_string(kMaxFloorPlanPixels) + " pixels; choose a coarser scale";
  }
  return FloorPlanSize{static_cast<int>(widthPx), static_cast<int>(heightPx)};
}

namespace {

// renderFloorPlan once the site is known to be drawable.
Result<Image, std::string> drawPlan(const Site& site, FloorPlanSize size) {
  const int widthPx = size.widthPx;
  const int heightPx = size.heightPx;

  const double pxPerM = 1000.0 / site.map.mmPerPixel;
  const auto toPicture = [&](SitePoint point) {
    return Vec{point.xM * pxPerM, (site.map.heightM - point.yM) * pxPerM};
  };
  std::vector<WallLine> lines;
  lines.reserve(site.walls.size());
  for (const Wall& wall : site.walls) {
    const Material& material = site.materials[wall.material];
    WallLine line;
    line.from = toPicture(wall.from);
    line.to = toPicture(wall.to);
    const double lengthPx = std::hypot(line.to.x - line.from.x, line.to.y - line.from.y);
    // A wall of no length has no direction; it is drawn as a square post.
    if (lengthPx > 0.0) line.along = (1.0 / lengthPx) * (line.to - line.from);
    line.halfThickness = std::max(1.0, material.thicknessMm / site.map.mmPerPixel) / 2.0;
    line.glass = isGlass(material.name);
    lines.push_back(line);
  }

  // Corners: ends of exactly two walls at the same point. Ends are grouped by
  // their position rounded to kSameCornerMm; three or more walls at a point
  // keep square ends, which join cleanly at the right angles such junctions
  // normally have.
  struct KeyedEnd {
    long long x;
    long long y;
    WallEnd end;
  };
  std::vector<KeyedEnd> ends;
  ends.reserve(site.walls.size() * 2);
  for (std::size_t w = 0; w < site.walls.size(); ++w) {
    if (lines[w].from.x == lines[w].to.x && lines[w].from.y == lines[w].to.y) continue;  // posts join nothing
    for (const bool isFrom : {true, false}) {
      const SitePoint point = isFrom ? site.walls[w].from : site.walls[w].to;
      const auto key = [](double m) { return std::llround(m * 1000.0 / kSameCornerMm); };
      ends.push_back({key(point.xM), key(point.yM), {w, isFrom, isFrom ? lines[w].along : -1.0 * lines[w].along}});
    }
  }
  std::sort(ends.begin(), ends.end(), [](const KeyedEnd& a, const KeyedEnd& b) {
    return std::tie(a.x, a.y, a.end.wall, a.end.isFrom) < std::tie(b.x, b.y, b.end.wall, b.end.isFrom);
  });

  Coverage walls(widthPx, heightPx);
  Coverage glass(widthPx, heightPx);
  for (std::size_t group = 0; group < ends.size();) {
    std::size_t next = group + 1;
    while (next < ends.size() && ends[next].x == ends[group].x && ends[next].y == ends[group].y) ++next;
    if (next - group == 2) {
      const WallEnd& a = ends[group].end;
      const WallEnd& b = ends[group + 1].end;
      WallLine& first = lines[a.wall];
      WallLine& second = lines[b.wall];
      const Vec corner = a.isFrom ? first.from : first.to;
      if (auto join = mitre(corner, first, a.inward, second, b.inward)) {
        (a.isFrom ? first.extendFrom : first.extendTo) = false;
        (b.isFrom ? second.extendFrom : second.extendTo) = false;
        // A corner between glass and a solid wall belongs to the solid wall.
        (first.glass && second.glass ? glass : walls).add(*join);
      }
    }
    group = next;
  }
  for (const WallLine& line : lines) (line.glass ? glass : walls).add(wallRectangle(line));

  auto made = Image::create(widthPx, heightPx, kFloorPlanBackground, kMaxFloorPlanPixels);
  if (!made) return made.error();
  Image plan = std::move(made.value());
  const auto bytes = plan.bytes();
  for (std::size_t pixel = 0; pixel < bytes.size() / 4; ++pixel) {
    const SampleMask wallMask = walls.at(pixel);
    // A glass sample under a solid wall shows the wall.
    const SampleMask glassMask = static_cast<SampleMask>(glass.at(pixel) & ~wallMask);
    if ((wallMask | glassMask) == 0) continue;
    const int wallSamples = std::popcount(wallMask);
    const int glassSamples = std::popcount(glassMask);
    std::uint8_t* p = bytes.data() + pixel * 4;
    p[0] = blend(kFloorPlanBackground.b, kFloorPlanWall.b, kFloorPlanGlass.b, wallSamples, glassSamples);
    p[1] = blend(kFloorPlanBackground.g, kFloorPlanWall.g, kFloorPlanGlass.g, wallSamples, glassSamples);
    p[2] = blend(kFloorPlanBackground.r, kFloorPlanWall.r, kFloorPlanGlass.r, wallSamples, glassSamples);
  }
  return plan;
}

}  // namespace

Result<Image, std::string> renderFloorPlan(const Site& site) {
  auto size = floorPlanSize(site.map);
  if (!size) return size.error();
  if (auto problem = checkWalls(site)) return std::move(*problem);
  // The sample masks take 4 bytes a pixel beside the picture's 4.
  try {
    return drawPlan(site, size.value());
  } catch (const std::bad_alloc&) {
    return std::string("not enough memory to draw the floor plan");
  }
}

}  // namespace corvanta::sim
