// The 3D chart: a grid drawn as a surface in a box (x across, the value
// vertical, the grid's y in depth) and/or scatter series in the same box.
//
// MathGL projects and rasterises the box, the surfaces and the lines with
// its depth buffer. Everything that must stay readable at any view (tick
// labels, axis titles, legend, titles) is laid out here in pixels, from the
// projected corners of the box, and written upright.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/chart_internal.h"

#include "chart/mathgl.h"

namespace corvanta::chart_detail {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;

// The box drawn: x across, depth (the grid's y) and the value vertically.
struct Box3 {
  AxisRange x;
  AxisRange depth;
  AxisRange value;
};

// Where the eye is: the turn round the vertical axis and the elevation, in
// degrees. Azimuth 90 looks along the depth axis from the front (from the
// low depth values); a smaller azimuth moves the eye towards the low x side,
// so that dragging the picture to the right turns the front to the right.
struct View {
  double azimuthDeg;
  double elevationDeg;
  // The horizontal direction from the box towards the eye, in (x, depth).
  double eyeX() const { return -std::cos(azimuthDeg * kPi / 180.0); }
  double eyeDepth() const { return -std::sin(azimuthDeg * kPi / 180.0); }
};

View viewOf(const SurfaceSettings& surface) {
  const int angle = ((surface.viewAngleDeg % 360) + 360) % 360;
  const int height = std::clamp(surface.viewHeight, -50, 50);
  // Height 0 looks from 25 degrees above, as most 3D charts do; each step
  // tilts the eye by 1.2 degrees, so that 50 looks from nearly straight
  // above (85 degrees) and -50 from 35 degrees below.
  return {static_cast<double>(angle), 25.0 + 1.2 * height};
}

// ---------------------------------------------------------------------------
// Triangles of the surface cut along the contour levels.

struct Vertex {
  double x;
  double y;      // depth
  double value;  // picks the band; also the height where the piece is drawn at its value
};

// A convex polygon of up to 3 + 2 vertices: a triangle cut by two levels.
struct Piece {
  std::array<Vertex, 8> vertices{};
  std::size_t count = 0;
  void push(const Vertex& v) {
    if (count < vertices.size()) vertices[count++] = v;
  }
};

// The part of `in` where value >= level (above) or value <= level.
Piece cut(const Piece& in, double level, bool keepAbove) {
  Piece out;
  auto inside = [&](const Vertex& v) { return keepAbove ? v.value >= level : v.value <= level; };
  for (std::size_t i = 0; i < in.count; ++i) {
    const Vertex& a = in.vertices[i];
    const Vertex& b = in.vertices[(i + 1) % in.count];
    const bool aIn = inside(a);
    if (aIn) out.push(a);
    if (aIn != inside(b)) {
      const double t = (level - a.value) / (b.value - a.value);
      out.push({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, level});
    }
  }
  return out;
}

// Triangles of one colour, ready for MathGL. `height` is NaN when each
// vertex is drawn at its value, else the one height of a flat projection.
struct TriangleSet {
  std::vector<double> xs, ys, zs;
  void add(const Piece& piece, double height) {
    for (std::size_t i = 1; i + 1 < piece.count; ++i) {
      for (const Vertex* v : {&piece.vertices[0], &piece.vertices[i], &piece.vertices[i + 1]}) {
        xs.push_back(v->x);
        ys.push_back(v->y);
        zs.push_back(std::isnan(height) ? v->value : height);
      }
    }
  }
  bool empty() const { return xs.empty(); }
};

// The value range of each band: band 0 takes everything below level 1 and
// the top band everything from the highest level up, clipped to [low, high].
struct Bands {
  std::vector<double> levels;
  double low = -kInfinity;
  double high = kInfinity;

  std::size_t count() const { return levels.size(); }
  double from(std::size_t band) const { return std::max(band == 0 ? -kInfinity : levels[band], low); }
  double to(std::size_t band) const { return std::min(band + 1 == levels.size() ? kInfinity : levels[band + 1], high); }
  std::size_t bandOf(double value) const {
    const auto above = std::upper_bound(levels.begin() + 1, levels.end(), value);
    return static_cast<std::size_t>(above - levels.begin()) - 1;
  }
};

// Adds the parts of triangle (a, b, c) that fall in each band.
void addBanded(const Bands& bands, const Vertex& a, const Vertex& b, const Vertex& c, double height,
               std::vector<TriangleSet>& sets) {
  const double lowest = std::min({a.value, b.value, c.value});
  const double highest = std::max({a.value, b.value, c.value});
  Piece triangle;
  triangle.push(a);
  triangle.push(b);
  triangle.push(c);
  for (std::size_t band = 0; band < bands.count(); ++band) {
    const double from = bands.from(band);
    const double to = bands.to(band);
    if (!(from < to) || highest < from || lowest > to) continue;
    Piece piece = triangle;
    if (lowest < from) piece = cut(piece, from, true);
    if (highest > to) piece = cut(piece, to, false);
    if (piece.count >= 3) sets[band].add(piece, height);
  }
}

// The grid with nulls as NaN and the cells whose four corners have values.
struct SurfaceGrid {
  const Field& field;
  double at(std::size_t column, std::size_t row) const { return field.values[row * field.columns() + column]; }
  Vertex vertex(std::size_t column, std::size_t row) const {
    return {field.xs[column], field.ys[row], at(column, row)};
  }
  bool cellComplete(std::size_t column, std::size_t row) const {
    return !std::isnan(at(column, row)) && !std::isnan(at(column + 1, row)) && !std::isnan(at(column, row + 1)) &&
           !std::isnan(at(column + 1, row + 1));
  }
  template <typename Visit>
  void forEachTriangle(Visit visit) const {
    if (!field.canContour()) return;
    for (std::size_t row = 0; row + 1 < field.rows(); ++row) {
      for (std::size_t column = 0; column + 1 < field.columns(); ++column) {
        if (!cellComplete(column, row)) continue;
        const Vertex a = vertex(column, row);
        const Vertex b = vertex(column + 1, row);
        const Vertex c = vertex(column + 1, row + 1);
        const Vertex d = vertex(column, row + 1);
        visit(a, b, c);
        visit(a, c, d);
      }
    }
  }
  // The runs of the grid's outer edge, as (column, row) pairs in order.
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> edges() const {
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> runs(4);
    const std::size_t lastColumn = field.columns() - 1;
    const std::size_t lastRow = field.rows() - 1;
    for (std::size_t column = 0; column <= lastColumn; ++column) {
      runs[0].emplace_back(column, 0);
      runs[1].emplace_back(column, lastRow);
    }
    for (std::size_t row = 0; row <= lastRow; ++row) {
      runs[2].emplace_back(0, row);
      runs[3].emplace_back(lastColumn, row);
    }
    return runs;
  }
};

mglData dataOf(const std::vector<double>& values) {
  mglData data(static_cast<long>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) data.a[i] = values[i];
  return data;
}

void drawTriangles(mglGraph& graph, const TriangleSet& set, Bgra colour) {
  if (set.empty()) return;
  const auto count = static_cast<long>(set.xs.size());
  mglData nums(3, count / 3);
  for (long i = 0; i < count; ++i) nums.a[i] = static_cast<double>(i);
  graph.TriPlot(nums, dataOf(set.xs), dataOf(set.ys), dataOf(set.zs), mglColour(colour).c_str());
}

// ---------------------------------------------------------------------------
// Layout of the box and its labels, in pixels (y down).

struct PointPx {
  double x = 0;
  double y = 0;
};

struct RectPx {
  double left = kInfinity, top = kInfinity, right = -kInfinity, bottom = -kInfinity;
  void include(double x, double y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  void include(const RectPx& other) {
    include(other.left, other.top);
    include(other.right, other.bottom);
  }
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  bool overlaps(const RectPx& other, double margin) const {
    return left - margin < other.right && other.left - margin < right && top - margin < other.bottom &&
           other.top - margin < bottom;
  }
};

// Corner i of the box has x at bit 0, depth at bit 1 and value at bit 2
// (0 the low end, 1 the high end).
using Corners = std::array<PointPx, 8>;

struct Text {
  std::string text;
  RectPx rect;
  bool vertical = false;  // reads upwards
  double size = 1.0;      // relative to the chart's font
};

struct Tick {
  PointPx from;
  PointPx to;
};

struct AxisTicks {
  std::vector<double> values;
};

// Which edges of the box carry the axes.
struct AxisEdges {
  std::array<int, 3> from;  // corner indices
  std::array<int, 3> to;
};

struct Decorations {
  std::vector<Text> texts;
  std::vector<Tick> ticks;
  std::array<AxisTicks, 3> axes;  // x, depth, value
  RectPx extent;                  // the box and everything round it
  AxisEdges edges{};
};

constexpr double kTickLabelSize = 0.85;
constexpr double kAxisTitleSize = 1.0;

double textWidthPx(const std::string& text, const Metrics& metrics, double size) {
  return static_cast<double>(mglText(text).size()) * metrics.charWidthPx * size;
}

// Tick values: multiples of 1, 2, 2.5 or 5 times a power of ten, at most
// `most` of them.
std::vector<double> niceTicks(const AxisRange& range, int most) {
  if (most < 2) return {};
  const double span = range.max - range.min;
  const double rough = span / std::min(most - 1, 8);
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power * 10.0;
  for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (factor * power >= rough * (1.0 - 1e-9)) {
      step = factor * power;
      break;
    }
  }
  std::vector<double> values;
  const double first = std::ceil(range.min / step - 1e-9);
  for (double k = first;; k += 1.0) {
    const double value = k * step;
    if (value > range.max + step * 1e-9) break;
    values.push_back(std::abs(value) < step * 1e-9 ? 0.0 : value);
    if (values.size() > 20) break;
  }
  return values;
}

// A rectangle of `width` x `height` pushed out from `anchor` in direction
// `out` (a unit vector): its nearest side touches the anchor.
RectPx placedRect(PointPx anchor, PointPx out, double width, double height) {
  const double scale = std::max(std::abs(out.x), std::abs(out.y));
  const double cx = anchor.x + out.x / scale * width / 2.0;
  const double cy = anchor.y + out.y / scale * height / 2.0;
  return {cx - width / 2.0, cy - height / 2.0, cx + width / 2.0, cy + height / 2.0};
}

AxisEdges chooseEdges(const Corners& corners) {
  auto middle = [&](int a, int b) {
    return PointPx{(corners[a].x + corners[b].x) / 2.0, (corners[a].y + corners[b].y) / 2.0};
  };
  AxisEdges edges{};
  // X along the lowest edge on the picture; depth along the lowest of its
  // edges too (the right one when two are level, as in a front view).
  double best = -kInfinity;
  for (int corner : {0, 2, 4, 6}) {
    const double score = middle(corner, corner | 1).y;
    if (score > best + 0.5) {
      best = score;
      edges.from[0] = corner;
      edges.to[0] = corner | 1;
    }
  }
  best = -kInfinity;
  for (int corner : {0, 1, 4, 5}) {
    const PointPx m = middle(corner, corner | 2);
    const double score = m.y + m.x * 1e-3;
    if (score > best + 0.5e-3) {
      best = score;
      edges.from[1] = corner;
      edges.to[1] = corner | 2;
    }
  }
  // The value axis stands at the other end of the X axis from the depth
  // axis, so that their labels never meet, on the edge farther out on the
  // picture; at the back when both are level (a front view), where it meets
  // the grid lines of the back wall.
  const int otherX = 1 - (edges.from[1] & 1);
  double centreX = 0;
  for (const PointPx& c : corners) centreX += c.x / 8.0;
  const int nearCorner = otherX | (edges.from[0] & 2);
  const int farCorner = otherX | (2 - (edges.from[0] & 2));
  const double nearOut = std::abs(corners[static_cast<std::size_t>(nearCorner)].x - centreX);
  const double farOut = std::abs(corners[static_cast<std::size_t>(farCorner)].x - centreX);
  const int bottom = nearOut > farOut + 1.0 ? nearCorner : farCorner;
  edges.from[2] = bottom;
  edges.to[2] = bottom | 4;
  return edges;
}

struct AxisTexts {
  const std::string* title;
  AxisRange range;
};

Decorations decorate(const Corners& corners, const std::array<AxisTexts, 3>& axes, const Metrics& metrics) {
  Decorations result;
  PointPx centre;
  for (const PointPx& c : corners) {
    centre.x += c.x / 8.0;
    centre.y += c.y / 8.0;
    result.extent.include(c.x, c.y);
  }
  const AxisEdges edges = chooseEdges(corners);
  result.edges = edges;
  const double tickLength = std::max(3.0, metrics.fontPx * 0.4);
  const double gap = metrics.gapPx * 0.6;
  const double labelHeight = metrics.fontPx * kTickLabelSize * 1.15;
  std::vector<RectPx> taken;

  for (std::size_t axis = 0; axis < 3; ++axis) {
    const PointPx a = corners[static_cast<std::size_t>(edges.from[axis])];
    const PointPx b = corners[static_cast<std::size_t>(edges.to[axis])];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const PointPx along = length > 0 ? PointPx{(b.x - a.x) / length, (b.y - a.y) / length} : PointPx{1, 0};
    // Outwards: across the edge, away from the middle of the box.
    PointPx out{along.y, -along.x};
    const PointPx middle{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
    if ((middle.x - centre.x) * out.x + (middle.y - centre.y) * out.y < 0) out = {-out.x, -out.y};
    if (std::hypot(middle.x - centre.x, middle.y - centre.y) < 1.0) out = {0, 1};

    const AxisRange range = axes[axis].range;
    // As many ticks as their labels allow along the edge's length.
    auto fitting = [&](double widest) {
      const double extent = std::abs(along.x) * (widest + gap * 2) + std::abs(along.y) * (labelHeight * 1.5 + gap);
      return static_cast<int>(std::floor(length / std::max(extent, 1.0))) + 1;
    };
    std::vector<double> values;
    if (length >= metrics.fontPx * 1.5) {
      double widest = std::max(textWidthPx(formatLevel(range.min), metrics, kTickLabelSize),
                               textWidthPx(formatLevel(range.max), metrics, kTickLabelSize));
      values = niceTicks(range, fitting(widest));
      for (double value : values) widest = std::max(widest, textWidthPx(formatLevel(value), metrics, kTickLabelSize));
      values = niceTicks(range, fitting(widest));
    }

    double reach = 0;  // how far the labels stand out from the edge
    std::string previous;
    for (double value : values) {
      const double t = (value - range.min) / (range.max - range.min);
      const PointPx at{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      const PointPx end{at.x + out.x * tickLength, at.y + out.y * tickLength};
      result.ticks.push_back({at, end});
      result.extent.include(end.x, end.y);
      std::string label = formatLevel(value);
      if (label == previous) continue;
      const double width = textWidthPx(label, metrics, kTickLabelSize);
      const RectPx rect = placedRect({end.x + out.x * gap, end.y + out.y * gap}, out, width, labelHeight);
      const bool clashes = std::any_of(taken.begin(), taken.end(),
                                       [&](const RectPx& other) { return rect.overlaps(other, gap); });
      if (clashes) continue;
      taken.push_back(rect);
      result.extent.include(rect);
      reach = std::max(reach, std::abs(out.x) * width + std::abs(out.y) * labelHeight);
      previous = label;
      result.texts.push_back({std::move(label), rect, false, kTickLabelSize});
    }
    result.axes[axis].values = std::move(values);

    const std::string& title = *axes[axis].title;
    if (title.empty()) continue;
    const double titleHeight = metrics.fontPx * kAxisTitleSize * 1.2;
    const double titleWidth = textWidthPx(title, metrics, kAxisTitleSize);
    const double distance = tickLength + gap + reach + gap * 2.5;
    const PointPx anchor{middle.x + out.x * distance, middle.y + out.y * distance};
    // The vertical axis's title reads upwards beside it, as does the title
    // of an edge that runs more up than across (the depth axis seen almost
    // end-on), which would otherwise stand out sideways by its whole width;
    // the others stay horizontal under their edges, whatever the slant.
    const bool vertical = axis == 2 || std::abs(along.y) > std::abs(along.x);
    const RectPx rect = vertical ? placedRect(anchor, out, titleHeight, titleWidth)
                                 : placedRect(anchor, out, titleWidth, titleHeight);
    taken.push_back(rect);
    result.extent.include(rect);
    result.texts.push_back({title, rect, vertical, kAxisTitleSize});
  }
  return result;
}

// The MathGL view of `box` at `view` in an inner plot centred at (cx, cy)
// (picture fractions, y up) with half side `half`.
void applyView(mglGraph& graph, const Box3& box, const View& view, double cx, double cy, double half,
               const std::array<double, 3>& aspect) {
  graph.InPlot(cx - half, cx + half, cy - half, cy + half, false);
  graph.SetRanges(box.x.min, box.x.max, box.depth.min, box.depth.max, box.value.min, box.value.max);
  // MathGL turns the scene: its first angle tilts the vertical axis away
  // from the eye (90 minus the elevation), its second turns the scene round
  // the vertical axis.
  graph.Rotate(90.0 - view.elevationDeg, view.azimuthDeg - 90.0);
  graph.Aspect(aspect[0], aspect[1], aspect[2]);
}

Corners projectCorners(mglGraph& graph, const Box3& box, int heightPx) {
  Corners corners;
  for (std::size_t i = 0; i < 8; ++i) {
    const mglPoint p((i & 1) ? box.x.max : box.x.min, (i & 2) ? box.depth.max : box.depth.min,
                     (i & 4) ? box.value.max : box.value.min);
    const mglPoint s = graph.CalcScr(p);
    corners[i] = {s.x, heightPx - 1 - s.y};
  }
  return corners;
}

struct Placement {
  std::array<double, 3> aspect{1.0, 1.0, 0.6};
  double scale = 1.0;  // of the inner plot, relative to the whole picture
  PointPx centre;      // of the inner plot, in pixels
  double boxAreaPx = 0;
};

// Scales and moves the box of `aspect` (the projection scales with MathGL's
// inner plot) until the box and its labels fill `area`: measured once in an
// inner plot over the whole picture, then refined as the tick labels change
// with the box's size.
Placement fitBox(mglGraph& graph, const Box3& box, const View& view, const std::array<double, 3>& aspect,
                 const RectPx& area, const std::array<AxisTexts, 3>& axisTexts, const Metrics& metrics, int widthPx,
                 int heightPx) {
  applyView(graph, box, view, 0.5, 0.5, 0.5, aspect);
  const Corners reference = projectCorners(graph, box, heightPx);
  const PointPx referenceCentre{widthPx / 2.0, heightPx / 2.0};
  RectPx unscaled;  // the reference box round the inner plot's centre
  for (const PointPx& c : reference) unscaled.include(c.x - referenceCentre.x, c.y - referenceCentre.y);
  Placement placement{aspect, 1.0, referenceCentre, 0.0};
  if (!(unscaled.width() > 0) || !(unscaled.height() > 0)) return placement;
  for (int pass = 0; pass < 3; ++pass) {
    Corners corners;
    RectPx boxRect;
    for (std::size_t i = 0; i < 8; ++i) {
      corners[i] = {placement.centre.x + placement.scale * (reference[i].x - referenceCentre.x),
                    placement.centre.y + placement.scale * (reference[i].y - referenceCentre.y)};
      boxRect.include(corners[i].x, corners[i].y);
    }
    const RectPx extent = decorate(corners, axisTexts, metrics).extent;
    const double marginsX = (boxRect.left - extent.left) + (extent.right - boxRect.right);
    const double marginsY = (boxRect.top - extent.top) + (extent.bottom - boxRect.bottom);
    const double next = std::max(0.05, std::min((area.width() - marginsX) / unscaled.width(),
                                                (area.height() - marginsY) / unscaled.height()));
    // The labelled box centred in the area.
    const double boxLeft = area.left + (area.width() - unscaled.width() * next - marginsX) / 2.0 +
                           (boxRect.left - extent.left);
    const double boxTop = area.top + (area.height() - unscaled.height() * next - marginsY) / 2.0 +
                          (boxRect.top - extent.top);
    placement.centre = {boxLeft - next * unscaled.left, boxTop - next * unscaled.top};
    placement.scale = next;
  }
  placement.boxAreaPx = unscaled.width() * unscaled.height() * placement.scale * placement.scale;
  return placement;
}

// The floor keeps the grid's proportions within reason; the height is
// chosen between 0.45 and 0.8 of the longer floor side so that the box
// fills the room it has best (a tall picture gets a taller box).
Placement placeBox(mglGraph& graph, const Box3& box, const View& view, const RectPx& area,
                   const std::array<AxisTexts, 3>& axisTexts, const Metrics& metrics, int widthPx, int heightPx) {
  const double ratio = std::clamp((box.depth.max - box.depth.min) / (box.x.max - box.x.min), 0.4, 2.5);
  const double across = ratio > 1 ? 1.0 / ratio : 1.0;
  const double deep = ratio > 1 ? 1.0 : ratio;
  Placement best;
  for (double height : {0.45, 0.55, 0.65, 0.8}) {
    Placement candidate = fitBox(graph, box, view, {across, deep, height}, area, axisTexts, metrics, widthPx, heightPx);
    // A taller box must gain clearly to be taken: flatter boxes read better.
    if (candidate.boxAreaPx > best.boxAreaPx * 1.08) best = candidate;
  }
  return best;
}

// ---------------------------------------------------------------------------
// Drawing.

struct Palette {
  Bgra floor;
  Bgra wall;
  Bgra gridLine;
  Bgra box;
  Bgra ink;
};

std::string pen(Bgra colour, double widthPx) {
  return mglColour(colour) + "-" + std::to_string(std::clamp(static_cast<int>(std::lround(widthPx)), 1, 9));
}

// The floor and the two walls behind the data, with grid lines at the ticks.
void drawPlanes(mglGraph& graph, const ChartSpec& description, const Box3& box, const View& view,
                const Decorations& decorations, const Palette& palette, double lineScale) {
  const double farX = view.eyeX() > 1e-9 ? box.x.min : box.x.max;
  const double farDepth = view.eyeDepth() > 1e-9 ? box.depth.min : box.depth.max;
  const double floorValue = view.elevationDeg >= 0 ? box.value.min : box.value.max;
  const auto& x = box.x;
  const auto& d = box.depth;
  const auto& v = box.value;
  // The planes lie a hair outside the box, so that the lines on them (the
  // frame, the grid, the data at the box's edges) are never hidden by them.
  const double outX = farX + (farX == x.min ? -1 : 1) * (x.max - x.min) * 3e-3;
  const double outDepth = farDepth + (farDepth == d.min ? -1 : 1) * (d.max - d.min) * 3e-3;
  const double outValue = floorValue + (floorValue == v.min ? -1 : 1) * (v.max - v.min) * 3e-3;
  graph.SetCut(false);
  graph.Face(mglPoint(x.min, d.min, outValue), mglPoint(x.max, d.min, outValue), mglPoint(x.min, d.max, outValue),
             mglPoint(x.max, d.max, outValue), mglColour(palette.floor).c_str());
  graph.Face(mglPoint(outX, d.min, v.min), mglPoint(outX, d.max, v.min), mglPoint(outX, d.min, v.max),
             mglPoint(outX, d.max, v.max), mglColour(palette.wall).c_str());
  graph.Face(mglPoint(x.min, outDepth, v.min), mglPoint(x.max, outDepth, v.min), mglPoint(x.min, outDepth, v.max),
             mglPoint(x.max, outDepth, v.max), mglColour(palette.wall).c_str());
  graph.SetCut(true);

  // The planes' outlines: the box's back frame. Its front edges are left
  // out: they would cross the data.
  const std::string edge = pen(palette.box, lineScale);
  const double nearX = farX == x.min ? x.max : x.min;
  const double nearDepth = farDepth == d.min ? d.max : d.min;
  const double topValue = floorValue == v.min ? v.max : v.min;
  auto segment = [&](mglPoint from, mglPoint to) { graph.Line(from, to, edge.c_str()); };
  segment(mglPoint(x.min, farDepth, floorValue), mglPoint(x.max, farDepth, floorValue));
  segment(mglPoint(x.min, nearDepth, floorValue), mglPoint(x.max, nearDepth, floorValue));
  segment(mglPoint(farX, d.min, floorValue), mglPoint(farX, d.max, floorValue));
  segment(mglPoint(nearX, d.min, floorValue), mglPoint(nearX, d.max, floorValue));
  segment(mglPoint(x.min, farDepth, topValue), mglPoint(x.max, farDepth, topValue));
  segment(mglPoint(farX, d.min, topValue), mglPoint(farX, d.max, topValue));
  for (double atX : {x.min, x.max}) segment(mglPoint(atX, farDepth, v.min), mglPoint(atX, farDepth, v.max));
  segment(mglPoint(farX, nearDepth, v.min), mglPoint(farX, nearDepth, v.max));
  auto corner = [&](int index) {
    return mglPoint((index & 1) ? x.max : x.min, (index & 2) ? d.max : d.min, (index & 4) ? v.max : v.min);
  };
  for (std::size_t axis = 0; axis < 3; ++axis) {
    segment(corner(decorations.edges.from[axis]), corner(decorations.edges.to[axis]));
  }

  const bool acrossLines = description.gridLines == GridLines::Both || description.gridLines == GridLines::XOnly;
  const bool valueLines = description.gridLines == GridLines::Both || description.gridLines == GridLines::YOnly;
  const std::string line = pen(palette.gridLine, lineScale);
  const char* style = line.c_str();
  if (acrossLines) {
    for (double value : decorations.axes[0].values) {
      graph.Line(mglPoint(value, d.min, floorValue), mglPoint(value, d.max, floorValue), style);
      graph.Line(mglPoint(value, farDepth, v.min), mglPoint(value, farDepth, v.max), style);
    }
    for (double value : decorations.axes[1].values) {
      graph.Line(mglPoint(x.min, value, floorValue), mglPoint(x.max, value, floorValue), style);
      graph.Line(mglPoint(farX, value, v.min), mglPoint(farX, value, v.max), style);
    }
  }
  if (valueLines) {
    for (double value : decorations.axes[2].values) {
      graph.Line(mglPoint(x.min, farDepth, value), mglPoint(x.max, farDepth, value), style);
      graph.Line(mglPoint(farX, d.min, value), mglPoint(farX, d.max, value), style);
    }
  }
}

struct GridData {
  mglData xs, ys, zs;
};

GridData gridData(const Field& field) {
  GridData data{mglData(static_cast<long>(field.columns())), mglData(static_cast<long>(field.rows())),
                mglData(static_cast<long>(field.columns()), static_cast<long>(field.rows()))};
  for (std::size_t c = 0; c < field.columns(); ++c) data.xs.a[c] = field.xs[c];
  for (std::size_t r = 0; r < field.rows(); ++r) data.ys.a[r] = field.ys[r];
  for (std::size_t i = 0; i < field.values.size(); ++i) data.zs.a[i] = field.values[i];
  return data;
}

// The curtains from the grid's outer edges down to the floor of the box, as
// strips of two rows (the edge, the floor) for MathGL's surfaces.
std::vector<GridData> skirtStrips(const Field& field, const Box3& box) {
  std::vector<GridData> strips;
  const SurfaceGrid grid{field};
  for (const auto& run : grid.edges()) {
    std::size_t i = 0;
    while (i < run.size()) {
      // A strip runs over consecutive edge points with values.
      std::size_t end = i;
      while (end < run.size() && !std::isnan(grid.at(run[end].first, run[end].second))) ++end;
      if (end - i >= 2) {
        const auto n = static_cast<long>(end - i);
        GridData strip{mglData(n, 2), mglData(n, 2), mglData(n, 2)};
        for (long k = 0; k < n; ++k) {
          const auto [column, row] = run[i + static_cast<std::size_t>(k)];
          for (long level = 0; level < 2; ++level) {
            strip.xs.a[k + n * level] = field.xs[column];
            strip.ys.a[k + n * level] = field.ys[row];
            strip.zs.a[k + n * level] = level == 0 ? std::clamp(grid.at(column, row), box.value.min, box.value.max)
                                                   : box.value.min;
          }
        }
        strips.push_back(std::move(strip));
      }
      i = std::max(end, i + 1);
    }
  }
  return strips;
}

// The curtains coloured by height, band by band.
void addBandedSkirt(const Field& field, const Box3& box, const Bands& bands, std::vector<TriangleSet>& sets) {
  for (const GridData& strip : skirtStrips(field, box)) {
    const long n = strip.xs.nx;
    for (long k = 0; k + 1 < n; ++k) {
      const Vertex topA{strip.xs.a[k], strip.ys.a[k], strip.zs.a[k]};
      const Vertex topB{strip.xs.a[k + 1], strip.ys.a[k + 1], strip.zs.a[k + 1]};
      const Vertex floorA{topA.x, topA.y, box.value.min};
      const Vertex floorB{topB.x, topB.y, box.value.min};
      // The triangles stand upright: the band cut works on heights, and x
      // and depth follow along the cut edges.
      addBanded(bands, topA, topB, floorB, kNaN, sets);
      addBanded(bands, topA, floorB, floorA, kNaN, sets);
    }
  }
}

// Flat tiles, one per grid point, reaching halfway to the neighbours, at the
// point's value in its band's colour.
void addTiles(const Field& field, const Bands& bands, std::vector<TriangleSet>& sets) {
  auto halfway = [](const std::vector<double>& coordinates, std::size_t i, int side) {
    if (side < 0) return i == 0 ? coordinates[i] : (coordinates[i - 1] + coordinates[i]) / 2.0;
    return i + 1 == coordinates.size() ? coordinates[i] : (coordinates[i] + coordinates[i + 1]) / 2.0;
  };
  for (std::size_t row = 0; row < field.rows(); ++row) {
    for (std::size_t column = 0; column < field.columns(); ++column) {
      const double value = field.values[row * field.columns() + column];
      if (std::isnan(value) || value < bands.low || value > bands.high) continue;
      const double left = halfway(field.xs, column, -1);
      const double right = halfway(field.xs, column, 1);
      const double near = halfway(field.ys, row, -1);
      const double far = halfway(field.ys, row, 1);
      if (!(left < right) || !(near < far)) continue;
      Piece tile;
      tile.push({left, near, value});
      tile.push({right, near, value});
      tile.push({right, far, value});
      tile.push({left, far, value});
      sets[bands.bandOf(value)].add(tile, kNaN);
    }
  }
}

// The line of each level over the grid, at one height.
void drawLevelLines(mglGraph& graph, const Field& field, const std::vector<double>& levels,
                    const std::vector<Bgra>& colours, double height, double lineScale) {
  const SurfaceGrid grid{field};
  for (std::size_t level = 0; level < levels.size(); ++level) {
    const double l = levels[level];
    if (l < field.minValue || l > field.maxValue) continue;
    std::vector<double> xs, ys, zs;
    grid.forEachTriangle([&](const Vertex& a, const Vertex& b, const Vertex& c) {
      std::array<const Vertex*, 3> corners{&a, &b, &c};
      int crossings = 0;
      for (std::size_t i = 0; i < 3; ++i) {
        const Vertex& p = *corners[i];
        const Vertex& q = *corners[(i + 1) % 3];
        if ((p.value >= l) == (q.value >= l)) continue;
        const double t = (l - p.value) / (q.value - p.value);
        xs.push_back(p.x + (q.x - p.x) * t);
        ys.push_back(p.y + (q.y - p.y) * t);
        zs.push_back(height);
        ++crossings;
      }
      if (crossings == 0) return;
      if (crossings != 2) {
        for (int i = 0; i < crossings; ++i) {
          xs.pop_back();
          ys.pop_back();
          zs.pop_back();
        }
        return;
      }
      // NaN breaks the line between segments.
      xs.push_back(kNaN);
      ys.push_back(kNaN);
      zs.push_back(kNaN);
    });
    if (xs.empty()) continue;
    graph.Plot(dataOf(xs), dataOf(ys), dataOf(zs), pen(colours[level], 1.5 * lineScale).c_str());
  }
}

struct SurfaceInputs {
  const ChartSpec& description;
  const Field& field;
  const Box3& box;
  const std::vector<double>& levels;
  const std::vector<Bgra>& colours;
  const Palette& palette;
  double lineScale;
};

void drawBanded(mglGraph& graph, const std::vector<TriangleSet>& sets, const std::vector<Bgra>& colours) {
  for (std::size_t band = 0; band < sets.size(); ++band) drawTriangles(graph, sets[band], colours[band]);
}

void drawSurface(mglGraph& graph, const SurfaceInputs& in) {
  const SurfaceSettings& surface = in.description.surface;
  const Field& field = in.field;
  const Box3& box = in.box;
  const bool hasSurface = field.canContour();

  // The projection first: the surface may stand on it.
  if (hasSurface && surface.projection != ProjectionPlace::None) {
    // A hair inside the box, so that the floor plane cannot hide it.
    const double span = box.value.max - box.value.min;
    const double height =
        surface.projection == ProjectionPlace::Top ? box.value.max - span * 3e-3 : box.value.min + span * 3e-3;
    if (surface.projectionStyle == ProjectionStyle::Surface) {
      Bands bands{in.levels};
      std::vector<TriangleSet> sets(bands.count());
      SurfaceGrid{field}.forEachTriangle(
          [&](const Vertex& a, const Vertex& b, const Vertex& c) { addBanded(bands, a, b, c, height, sets); });
      drawBanded(graph, sets, in.colours);
    } else {
      drawLevelLines(graph, field, in.levels, in.colours, height, in.lineScale);
    }
  }
  if (!hasSurface && !(surface.style == SurfaceStyle::Pixel && field.hasValues())) return;

  const Bgra surfaceColour = shown(in.description, surface.surfaceColour);
  const std::optional<Bgra> wireColour =
      surface.wireframeColour ? std::optional<Bgra>(shown(in.description, *surface.wireframeColour)) : std::nullopt;
  const std::string meshPen = pen(wireColour.value_or(shown(in.description, Bgra::rgb(0, 0, 0))), in.lineScale);
  const GridData data = gridData(field);

  switch (surface.style) {
    case SurfaceStyle::Wireframe:
      graph.Mesh(data.xs, data.ys, data.zs, meshPen.c_str());
      if (surface.skirt) {
        for (const GridData& strip : skirtStrips(field, box)) graph.Mesh(strip.xs, strip.ys, strip.zs, meshPen.c_str());
      }
      break;
    case SurfaceStyle::Solid:
    case SurfaceStyle::Shaded: {
      const bool lit = surface.style == SurfaceStyle::Shaded;
      const Bgra colour = lit && surface.whiteShading ? Bgra::rgb(255, 255, 255) : surfaceColour;
      if (lit) {
        // Soft light from above the eye: enough ambient light that slopes
        // turned away keep their colour, and little gloss.
        graph.Light(true);
        graph.SetAmbient(0.5);
        graph.SetDiffuse(0.8);
        graph.AddLight(0, mglPoint(0.3, 0.6, 1.0), 'w', 0.3, 0.0);
      }
      graph.Surf(data.xs, data.ys, data.zs, mglColour(colour).c_str());
      if (surface.skirt) {
        for (const GridData& strip : skirtStrips(field, box)) {
          graph.Surf(strip.xs, strip.ys, strip.zs, mglColour(colour).c_str());
        }
      }
      if (lit) graph.Light(false);
      if (wireColour) graph.Mesh(data.xs, data.ys, data.zs, meshPen.c_str());
      break;
    }
    case SurfaceStyle::Contoured:
    case SurfaceStyle::Pixel: {
      Bands bands{in.levels, box.value.min, box.value.max};
      std::vector<TriangleSet> sets(bands.count());
      if (surface.style == SurfaceStyle::Contoured) {
        SurfaceGrid{field}.forEachTriangle(
            [&](const Vertex& a, const Vertex& b, const Vertex& c) { addBanded(bands, a, b, c, kNaN, sets); });
      } else {
        addTiles(field, bands, sets);
      }
      if (surface.skirt && hasSurface) addBandedSkirt(field, box, bands, sets);
      drawBanded(graph, sets, in.colours);
      break;
    }
  }
}

void drawScatter(mglGraph& graph, const ChartSpec& description, double markSize, double lineScale) {
  graph.SetMarkSize(markSize);
  for (const ChartScatterSeries& series : description.scatter) {
    const std::size_t n = series.xs.size();
    if (n == 0) continue;
    mglData xs(static_cast<long>(n)), ys(static_cast<long>(n)), zs(static_cast<long>(n));
    for (std::size_t i = 0; i < n; ++i) {
      const double value = series.values[i];
      const bool present = value != kChartNullValue && std::isfinite(value) && std::isfinite(series.xs[i]) &&
                           std::isfinite(series.ys[i]);
      xs.a[i] = present ? series.xs[i] : kNaN;
      ys.a[i] = present ? series.ys[i] : kNaN;
      zs.a[i] = present ? value : kNaN;
    }
    const std::string colour = mglColour(shown(description, series.colour));
    const std::string width = std::to_string(std::clamp(static_cast<int>(std::lround(1.5 * lineScale)), 1, 9));
    std::string style;
    switch (series.method) {
      case ScatterMethod::Points: style = colour + " " + mglMark(series.marker); break;
      case ScatterMethod::Line: style = colour + "-" + width; break;
      case ScatterMethod::PointsPlusLine: style = colour + "-" + width + mglMark(series.marker); break;
    }
    graph.Plot(xs, ys, zs, style.c_str());
  }
}

std::vector<LegendEntry> scatterLegend(const ChartSpec& description) {
  std::vector<LegendEntry> entries;
  for (const ChartScatterSeries& series : description.scatter) {
    if (series.label.empty()) continue;
    LegendMark mark = LegendMark::LineAndMarker;
    if (series.method == ScatterMethod::Points) mark = LegendMark::Marker;
    if (series.method == ScatterMethod::Line) mark = LegendMark::Line;
    entries.push_back({shown(description, series.colour), series.label, mark, series.marker, HatchStyle::Solid});
  }
  return entries;
}

// A straight line of `widthPx` on the picture, for tick marks.
void drawSegment(Image& image, PointPx from, PointPx to, double widthPx, Bgra colour) {
  const double length = std::hypot(to.x - from.x, to.y - from.y);
  const int steps = std::max(1, static_cast<int>(std::ceil(length * 2.0)));
  const int half = std::max(0, static_cast<int>(std::lround(widthPx)) - 1);
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    const int x = static_cast<int>(std::floor(from.x + (to.x - from.x) * t));
    const int y = static_cast<int>(std::floor(from.y + (to.y - from.y) * t));
    fillRect(image, x, y, x + half, y + half, colour);
  }
}

std::vector<double> concatenated(const std::vector<double>& first, const std::vector<std::vector<double>>& more) {
  std::vector<double> all = first;
  for (const auto& values : more) all.insert(all.end(), values.begin(), values.end());
  return all;
}

}  // namespace

Result<RenderedChart, std::string> renderChart3d(const ChartSpec& description, int widthPx, int heightPx) {
  auto field = readField(description.grid);
  if (!field) return field.error();
  for (const ChartScatterSeries& series : description.scatter) {
    if (series.xs.size() != series.ys.size() || series.xs.size() != series.values.size()) {
      return "the scatter series \"" + series.label + "\" has " + std::to_string(series.xs.size()) + " x, " +
             std::to_string(series.ys.size()) + " depth and " + std::to_string(series.values.size()) + " values";
    }
  }
  auto levels = contourLevels(description.contour);
  if (!levels) return levels.error();

  // The ranges take in the grid and every scatter point with a value.
  std::vector<std::vector<double>> scatterXs, scatterDepths, scatterValues;
  for (const ChartScatterSeries& series : description.scatter) {
    std::vector<double> xs, depths, values;
    for (std::size_t i = 0; i < series.values.size(); ++i) {
      if (series.values[i] == kChartNullValue || !std::isfinite(series.values[i])) continue;
      xs.push_back(series.xs[i]);
      depths.push_back(series.ys[i]);
      values.push_back(series.values[i]);
    }
    scatterXs.push_back(std::move(xs));
    scatterDepths.push_back(std::move(depths));
    scatterValues.push_back(std::move(values));
  }
  auto xRange = chooseValueRange(description.xRange, concatenated(field.value().xs, scatterXs), "X");
  if (!xRange) return xRange.error();
  auto depthRange = chooseValueRange(description.yRange, concatenated(field.value().ys, scatterDepths), "Y");
  if (!depthRange) return depthRange.error();
  auto valueRange = chooseValueRange(description.zRange, concatenated(description.grid.values, scatterValues), "Z");
  if (!valueRange) return valueRange.error();
  const Box3 box{xRange.value(), depthRange.value(), valueRange.value()};
  const Field& grid = field.value();

  const SurfaceStyle style = description.surface.style;
  const bool bandedSurface = style == SurfaceStyle::Contoured || style == SurfaceStyle::Pixel;
  const bool showsBands = (bandedSurface || description.surface.projection != ProjectionPlace::None) && grid.hasValues();
  const std::vector<Bgra> colours = bandColours(description, static_cast<int>(levels.value().size()));
  std::vector<LegendEntry> legend;
  if (showsBands) legend = contourLegend(description, levels.value(), colours);
  for (LegendEntry& entry : scatterLegend(description)) legend.push_back(std::move(entry));

  const Metrics metrics = metricsFor(description.fontSize, widthPx, heightPx);
  const Layout layout = layoutChart(description, metrics, widthPx, heightPx, legend);
  // The room for the box and its labels: the picture less the titles and the
  // legend (the 2D layout's margins for tick labels do not apply here).
  const Layout bare = layoutChart(description, metrics, widthPx, heightPx, {});
  const double gap = metrics.gapPx;
  // A legend beside the box keeps two gaps from its labels.
  auto legendSide = [gap](double withLegend, double without) {
    return withLegend > without ? withLegend - without + gap * 2.0 : 0.0;
  };
  const RectPx area{gap + legendSide(layout.leftPx, bare.leftPx), layout.topPx,
                    widthPx - 1 - gap - legendSide(layout.rightPx, bare.rightPx),
                    heightPx - 1 - gap - legendSide(layout.bottomPx, bare.bottomPx)};

  const View view = viewOf(description.surface);
  const std::array<AxisTexts, 3> axisTexts{AxisTexts{&description.xAxisLabel, box.x},
                                           AxisTexts{&description.yAxisLabel, box.depth},
                                           AxisTexts{&description.zAxisLabel, box.value}};

  mglGraph& graph = CanvasPool::instance().freshCanvas(widthPx, heightPx);

  const Placement placement = placeBox(graph, box, view, area, axisTexts, metrics, widthPx, heightPx);
  applyView(graph, box, view, placement.centre.x / widthPx, 1.0 - placement.centre.y / heightPx, 0.5 * placement.scale,
            placement.aspect);
  const Corners corners = projectCorners(graph, box, heightPx);
  const Decorations decorations = decorate(corners, axisTexts, metrics);

  const Palette palette{shown(description, description.surface.floorColour.value_or(Bgra::rgb(222, 222, 222))),
                        shown(description, description.surface.wallColour.value_or(Bgra::rgb(236, 236, 236))),
                        description.monochrome ? Bgra::rgb(176, 176, 176) : Bgra::rgb(180, 180, 180),
                        shown(description, description.graphForeground),
                        shown(description, description.frameForeground)};

  drawPlanes(graph, description, box, view, decorations, palette, metrics.lineScale);
  drawSurface(graph, {description, grid, box, levels.value(), colours, palette, metrics.lineScale});
  // Marks about two thirds of the text's height across. MathGL sizes marks
  // with the inner plot and the picture (factor measured on MathGL 8).
  const double markSize = 48.0 * metrics.fontPx / (placement.scale * std::min(widthPx, heightPx));
  drawScatter(graph, description, markSize, metrics.lineScale);

  // Texts upright in picture fractions; MathGL's baseline sits about a third
  // of the text's height below its middle.
  const std::string ink = mglColour(palette.ink);
  graph.SetFontSize(mglFontSize(metrics.fontPx, heightPx));
  for (const Text& text : decorations.texts) {
    const double middleX = (text.rect.left + text.rect.right) / 2.0;
    const double middleY = (text.rect.top + text.rect.bottom) / 2.0;
    const double drop = 0.35 * metrics.fontPx * text.size;
    if (text.vertical) {
      const double x = (middleX + drop) / widthPx;
      const double y = 1.0 - middleY / heightPx;
      graph.Putsw(mglPoint(x, y), mglPoint(x, y + 0.1), mglText(text.text).c_str(), (ink + ":AC").c_str(), -text.size);
    } else {
      graph.Putsw(middleX / widthPx, 1.0 - (middleY + drop) / heightPx, mglText(text.text).c_str(),
                  (ink + ":AC").c_str(), -text.size);
    }
  }
  putTitlesAndLegendLabels(graph, description, layout, metrics, legend, widthPx, heightPx);
  graph.Finish();

  RectPx boxRect;
  for (const PointPx& c : corners) boxRect.include(c.x, c.y);
  const PlotRect plotRect{static_cast<int>(std::lround(boxRect.left)), static_cast<int>(std::lround(boxRect.top)),
                          static_cast<int>(std::lround(boxRect.right)), static_cast<int>(std::lround(boxRect.bottom))};

  Image image = paintBackgrounds(description, widthPx, heightPx, plotRect);
  blendDrawing(image, graph.GetRGBA());
  for (const Tick& tick : decorations.ticks) drawSegment(image, tick.from, tick.to, metrics.lineScale, palette.box);
  drawLegendMarks(image, layout, metrics, legend);
  drawBorder(image, description);
  return RenderedChart{std::move(image), plotRect, box.x, box.depth};
}

}  // namespace corvanta::chart_detail
