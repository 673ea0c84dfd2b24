#include "chart/chart_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "chart/chart_internal.h"
#include "common/number_text.h"

#include "chart/mathgl.h"

namespace corvanta {
namespace {

using namespace chart_detail;

bool isValue(double value) { return value != kChartNullValue && std::isfinite(value); }

std::optional<std::string> checkSeries(const ChartSpec& description) {
  for (const auto& series : description.series) {
    if (series.xs.size() != series.ys.size()) {
      return "the series \"" + series.label + "\" has " + std::to_string(series.xs.size()) + " x values and " +
             std::to_string(series.ys.size()) + " y values";
    }
    for (double x : series.xs) {
      if (!std::isfinite(x)) return "the series \"" + series.label + "\" has an x value that is not finite";
    }
  }
  for (const auto& polygon : description.polygons) {
    for (const auto& vertex : polygon.vertices) {
      if (!std::isfinite(vertex.x) || !std::isfinite(vertex.y)) {
        return "the polygon \"" + polygon.label + "\" has a vertex that is not finite";
      }
    }
  }
  for (const auto& annotation : description.annotations) {
    const bool finite = std::isfinite(annotation.at.x) && std::isfinite(annotation.at.y) &&
                        (!annotation.to || (std::isfinite(annotation.to->x) && std::isfinite(annotation.to->y)));
    if (!finite) return std::string("an annotation has a position that is not finite");
  }
  if (!std::isfinite(description.annotationSize) || description.annotationSize <= 0.0) {
    return std::string("the annotation size must be above zero");
  }
  if (description.plotAspectRatio &&
      (!std::isfinite(*description.plotAspectRatio) || *description.plotAspectRatio <= 0.0)) {
    return std::string("the plot's aspect ratio must be above zero");
  }
  return std::nullopt;
}

// The X and Y values that the axes must show when the caller gives no
// range: the grid's coordinates, else those of the series and polygons.
void dataExtent(const ChartSpec& description, std::vector<double>& xs, std::vector<double>& ys) {
  if (!description.grid.xs.empty() || !description.grid.ys.empty()) {
    xs = description.grid.xs;
    ys = description.grid.ys;
    return;
  }
  for (const auto& series : description.series) {
    for (std::size_t i = 0; i < series.xs.size(); ++i) {
      if (!isValue(series.ys[i])) continue;
      xs.push_back(series.xs[i]);
      ys.push_back(series.ys[i]);
      // Bars and areas stand on zero: keep it in view.
      if (series.method == SeriesMethod::Bar || series.method == SeriesMethod::Area ||
          series.method == SeriesMethod::Stick) {
        ys.push_back(0.0);
      }
    }
  }
  for (const auto& polygon : description.polygons) {
    for (const auto& vertex : polygon.vertices) {
      xs.push_back(vertex.x);
      ys.push_back(vertex.y);
    }
  }
}

// The least-squares polynomial of `degree` through (xs, ys), as
// coefficients c0 + c1 x + ..., or nothing when the points do not determine
// one. x is centred and scaled first so that the normal equations stay well
// conditioned.
struct Polynomial {
  std::vector<double> coefficients;
  double centre = 0.0;
  double scale = 1.0;
  double at(double x) const {
    const double t = (x - centre) / scale;
    double value = 0.0;
    for (std::size_t i = coefficients.size(); i-- > 0;) value = value * t + coefficients[i];
    return value;
  }
};

std::optional<Polynomial> fitPolynomial(const std::vector<double>& xs, const std::vector<double>& ys, int degree) {
  const std::size_t n = xs.size();
  if (n == 0) return std::nullopt;
  const auto [low, high] = std::minmax_element(xs.begin(), xs.end());
  Polynomial fit;
  fit.centre = (*low + *high) / 2.0;
  fit.scale = *high > *low ? (*high - *low) / 2.0 : 1.0;
  const auto terms = static_cast<std::size_t>(degree + 1);
  // Normal equations A c = b, solved by Gaussian elimination with pivoting.
  std::vector<std::vector<double>> a(terms, std::vector<double>(terms + 1, 0.0));
  for (std::size_t k = 0; k < n; ++k) {
    const double t = (xs[k] - fit.centre) / fit.scale;
    std::vector<double> powers(2 * terms, 1.0);
    for (std::size_t p = 1; p < powers.size(); ++p) powers[p] = powers[p - 1] * t;
    for (std::size_t i = 0; i < terms; ++i) {
      for (std::size_t j = 0; j < terms; ++j) a[i][j] += powers[i + j];
      a[i][terms] += powers[i] * ys[k];
    }
  }
  for (std::size_t column = 0; column < terms; ++column) {
    std::size_t pivot = column;
    for (std::size_t row = column + 1; row < terms; ++row) {
      if (std::abs(a[row][column]) > std::abs(a[pivot][column])) pivot = row;
    }
    if (std::abs(a[pivot][column]) < 1e-12) return std::nullopt;
    std::swap(a[pivot], a[column]);
    for (std::size_t row = 0; row < terms; ++row) {
      if (row == column) continue;
      const double factor = a[row][column] / a[column][column];
      for (std::size_t j = column; j <= terms; ++j) a[row][j] -= factor * a[column][j];
    }
  }
  for (std::size_t i = 0; i < terms; ++i) fit.coefficients.push_back(a[i][terms] / a[i][i]);
  return fit;
}

// Runs of consecutive points with values: nulls split a series into them.
std::vector<std::pair<std::vector<double>, std::vector<double>>> runsOf(const ChartSeries& series) {
  std::vector<std::pair<std::vector<double>, std::vector<double>>> runs;
  bool open = false;
  for (std::size_t i = 0; i < series.xs.size(); ++i) {
    if (!isValue(series.ys[i])) {
      open = false;
      continue;
    }
    if (!open) runs.emplace_back();
    open = true;
    runs.back().first.push_back(series.xs[i]);
    runs.back().second.push_back(series.ys[i]);
  }
  return runs;
}

// A natural cubic spline through a run, sampled densely enough to look
// smooth. Runs of one or two points stay as they are.
std::pair<std::vector<double>, std::vector<double>> splineThrough(const std::vector<double>& xs,
                                                                  const std::vector<double>& ys) {
  const std::size_t n = xs.size();
  if (n < 3) return {xs, ys};
  // Parametrised by the point index, so that x need not increase.
  std::vector<double> second(n, 0.0);
  auto solve = [n, &second](const std::vector<double>& v) {
    std::vector<double> c(n, 0.0);
    std::vector<double> d(n, 0.0);
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const double rhs = 6.0 * (v[i + 1] - 2.0 * v[i] + v[i - 1]);
      const double m = 4.0 - c[i - 1];
      c[i] = 1.0 / m;
      d[i] = (rhs - d[i - 1]) / m;
    }
    second.assign(n, 0.0);
    for (std::size_t i = n - 2; i >= 1; --i) {
      second[i] = d[i] - c[i] * second[i + 1];
      if (i == 1) break;
    }
    return second;
  };
  const std::vector<double> sx = solve(xs);
  const std::vector<double> sy = solve(ys);
  constexpr int kSteps = 12;
  std::pair<std::vector<double>, std::vector<double>> out;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (int s = 0; s < kSteps; ++s) {
      const double t = static_cast<double>(s) / kSteps;
      const double a = 1.0 - t;
      auto eval = [&](const std::vector<double>& v, const std::vector<double>& m) {
        return a * v[i] + t * v[i + 1] + ((a * a * a - a) * m[i] + (t * t * t - t) * m[i + 1]) / 6.0;
      };
      out.first.push_back(eval(xs, sx));
      out.second.push_back(eval(ys, sy));
    }
  }
  out.first.push_back(xs.back());
  out.second.push_back(ys.back());
  return out;
}

mglData toData(const std::vector<double>& values) {
  mglData data(static_cast<long>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) data.a[i] = values[i];
  return data;
}

// MathGL drops a primitive that reaches outside the axis box whole (a line
// from outside to inside vanishes, a contour cell crossing the edge leaves a
// hole), so everything is cut to the box before it is handed over.
struct Box {
  AxisRange x;
  AxisRange y;
  bool contains(double px, double py) const {
    return px >= x.min && px <= x.max && py >= y.min && py <= y.max;
  }
};

// The part of the segment a-b inside the box (Liang-Barsky), as parameters
// t0 <= t1 along it; nothing when it misses the box.
std::optional<std::pair<double, double>> clipSegment(double ax, double ay, double bx, double by, const Box& box) {
  double t0 = 0.0;
  double t1 = 1.0;
  const double dx = bx - ax;
  const double dy = by - ay;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - box.x.min, box.x.max - ax, ay - box.y.min, box.y.max - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return std::nullopt;
  }
  return std::pair{t0, t1};
}

using Polyline = std::pair<std::vector<double>, std::vector<double>>;

// The pieces of a polyline inside the box.
std::vector<Polyline> clipPolyline(const std::vector<double>& xs, const std::vector<double>& ys, const Box& box) {
  std::vector<Polyline> pieces;
  if (xs.size() == 1) {
    if (box.contains(xs[0], ys[0])) pieces.push_back({xs, ys});
    return pieces;
  }
  bool open = false;
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    const auto part = clipSegment(xs[i], ys[i], xs[i + 1], ys[i + 1], box);
    if (!part) {
      open = false;
      continue;
    }
    const double dx = xs[i + 1] - xs[i];
    const double dy = ys[i + 1] - ys[i];
    if (!open || part->first > 0.0) {
      pieces.emplace_back();
      pieces.back().first.push_back(xs[i] + dx * part->first);
      pieces.back().second.push_back(ys[i] + dy * part->first);
    }
    pieces.back().first.push_back(xs[i] + dx * part->second);
    pieces.back().second.push_back(ys[i] + dy * part->second);
    open = part->second >= 1.0;
  }
  return pieces;
}

void plotClipped(mglGraph& graph, const std::vector<double>& xs, const std::vector<double>& ys, const std::string& pen,
                 const Box& box) {
  for (const auto& piece : clipPolyline(xs, ys, box)) graph.Plot(toData(piece.first), toData(piece.second), pen.c_str());
}

void lineClipped(mglGraph& graph, ChartPoint a, ChartPoint b, const std::string& pen, const Box& box) {
  const auto part = clipSegment(a.x, a.y, b.x, b.y, box);
  if (!part) return;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  graph.Line(mglPoint(a.x + dx * part->first, a.y + dy * part->first),
             mglPoint(a.x + dx * part->second, a.y + dy * part->second), pen.c_str());
}

// The value of the field at (x, y) between its points (bilinear); NaN
// where a point it needs has no value.
double fieldAt(const Field& field, double x, double y) {
  auto locate = [](const std::vector<double>& coordinates, double at, std::size_t& index, double& t) {
    const auto upper = std::upper_bound(coordinates.begin(), coordinates.end(), at);
    index = upper == coordinates.begin() ? 0 : static_cast<std::size_t>(upper - coordinates.begin()) - 1;
    index = std::min(index, coordinates.size() - 2);
    t = (at - coordinates[index]) / (coordinates[index + 1] - coordinates[index]);
    t = std::clamp(t, 0.0, 1.0);
  };
  std::size_t c = 0;
  std::size_t r = 0;
  double tx = 0.0;
  double ty = 0.0;
  locate(field.xs, x, c, tx);
  locate(field.ys, y, r, ty);
  const std::size_t columns = field.columns();
  auto value = [&](std::size_t row, std::size_t column, double weight) {
    // A corner that does not count leaves no gap.
    return weight == 0.0 ? 0.0 : field.values[row * columns + column] * weight;
  };
  return value(r, c, (1 - tx) * (1 - ty)) + value(r, c + 1, tx * (1 - ty)) + value(r + 1, c, (1 - tx) * ty) +
         value(r + 1, c + 1, tx * ty);
}

// The field cut to the box: coordinates inside it, plus the box's edges
// where they fall between the field's points, with values there taken
// between the neighbouring points.
Field clipField(const Field& field, const Box& box) {
  if (!field.canContour()) return field;
  auto cut = [](const std::vector<double>& coordinates, const AxisRange& range) {
    std::vector<double> kept;
    if (range.min > coordinates.front() && range.min < coordinates.back()) kept.push_back(range.min);
    for (double value : coordinates) {
      if (value >= range.min && value <= range.max) kept.push_back(value);
    }
    if (range.max > coordinates.front() && range.max < coordinates.back()) kept.push_back(range.max);
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
  };
  const std::vector<double> xs = cut(field.xs, box.x);
  const std::vector<double> ys = cut(field.ys, box.y);
  if (xs == field.xs && ys == field.ys) return field;
  Field clipped{xs, ys, {}, kNaN, kNaN};
  for (double y : ys) {
    for (double x : xs) {
      const double value = fieldAt(field, x, y);
      clipped.values.push_back(value);
      if (!std::isnan(value)) {
        clipped.minValue = std::isnan(clipped.minValue) ? value : std::min(clipped.minValue, value);
        clipped.maxValue = std::isnan(clipped.maxValue) ? value : std::max(clipped.maxValue, value);
      }
    }
  }
  return clipped;
}

bool drawsPoints(SeriesMethod method) {
  return method == SeriesMethod::Points || method == SeriesMethod::PointsPlusLine ||
         method == SeriesMethod::PointsPlusSpline || method == SeriesMethod::PointsPlusBestFitLine ||
         method == SeriesMethod::PointsPlusBestFitCurve;
}

// Bars of several series stand side by side: series `slot` of `slots`
// takes its share of the space between neighbouring x values.
struct BarSlot {
  int slot = 0;
  int slots = 1;
};

double smallestSpacing(const std::vector<double>& xs) {
  double spacing = 0.0;
  for (std::size_t i = 1; i < xs.size(); ++i) {
    const double step = std::abs(xs[i] - xs[i - 1]);
    if (step > 0.0 && (spacing == 0.0 || step < spacing)) spacing = step;
  }
  return spacing == 0.0 ? 1.0 : spacing;
}

void drawSeries(mglGraph& graph, const ChartSpec& description, const ChartSeries& series, const Box& box,
                double lineScale, BarSlot bars) {
  const AxisRange& xRange = box.x;
  const std::string colour = mglColour(shown(description, series.colour));
  const std::string pen = colour + mglPen(series.line, lineScale);
  const auto runs = runsOf(series);
  std::vector<double> allX;
  std::vector<double> allY;
  for (const auto& run : runs) {
    allX.insert(allX.end(), run.first.begin(), run.first.end());
    allY.insert(allY.end(), run.second.begin(), run.second.end());
  }
  if (allX.empty()) return;

  switch (series.method) {
    case SeriesMethod::Line:
    case SeriesMethod::PointsPlusLine:
      for (const auto& run : runs) plotClipped(graph, run.first, run.second, pen, box);
      break;
    case SeriesMethod::Spline:
    case SeriesMethod::PointsPlusSpline:
      for (const auto& run : runs) {
        const auto smooth = splineThrough(run.first, run.second);
        plotClipped(graph, smooth.first, smooth.second, pen, box);
      }
      break;
    case SeriesMethod::BestFitLine:
    case SeriesMethod::PointsPlusBestFitLine:
    case SeriesMethod::BestFitCurve:
    case SeriesMethod::PointsPlusBestFitCurve: {
      const bool curve = series.method == SeriesMethod::BestFitCurve || series.method == SeriesMethod::PointsPlusBestFitCurve;
      // A curve of degree 3 needs four distinct points; fewer take a lower degree.
      int degree = curve ? 3 : 1;
      std::optional<Polynomial> fit;
      for (; degree >= 0 && !fit; --degree) fit = fitPolynomial(allX, allY, degree);
      if (!fit) break;
      const auto [low, high] = std::minmax_element(allX.begin(), allX.end());
      const double from = std::max(*low, xRange.min);
      const double to = std::min(*high, xRange.max);
      std::vector<double> xs;
      std::vector<double> ys;
      constexpr int kSamples = 100;
      for (int i = 0; i <= kSamples; ++i) {
        const double x = from + (to - from) * i / kSamples;
        xs.push_back(x);
        ys.push_back(fit->at(x));
      }
      plotClipped(graph, xs, ys, pen, box);
      break;
    }
    case SeriesMethod::Bar: {
      constexpr double kShare = 0.8;  // of the spacing, for all the bars of one x together
      const double spacing = smallestSpacing(series.xs);
      const double width = spacing * kShare / bars.slots;
      const double shift = (bars.slot - (bars.slots - 1) / 2.0) * width;
      graph.SetBarWidth(kShare / bars.slots);
      for (const auto& run : runs) {
        std::vector<double> xs = run.first;
        for (double& x : xs) x += shift;
        graph.Bars(toData(xs), toData(run.second), (colour + "a").c_str());
      }
      break;
    }
    case SeriesMethod::Area:
      for (const auto& run : runs) graph.Area(toData(run.first), toData(run.second), (colour + "a").c_str());
      break;
    case SeriesMethod::Stick:
      for (const auto& run : runs) graph.Stem(toData(run.first), toData(run.second), pen.c_str());
      break;
    case SeriesMethod::Points:
      break;
  }
  if (drawsPoints(series.method)) {
    // A space instead of a dash pattern: the marks without a line.
    const std::string marks = colour + " " + mglMark(series.marker);
    std::vector<double> insideX;
    std::vector<double> insideY;
    for (std::size_t i = 0; i < allX.size(); ++i) {
      if (!box.contains(allX[i], allY[i])) continue;
      insideX.push_back(allX[i]);
      insideY.push_back(allY[i]);
    }
    if (!insideX.empty()) graph.Plot(toData(insideX), toData(insideY), marks.c_str());
  }
}

// Draws the contours of `field`. Filled bands are painted cumulatively, each
// from its lower level up to the top of the data, lowest first: a band then
// covers the seam of the band below it, so no background shows between
// bands where anti-aliased edges meet.
void drawContours(mglGraph& graph, const ChartSpec& description, const Field& field, const std::vector<double>& levels,
                  const std::vector<Bgra>& colours, double lineScale) {
  if (!field.canContour() || levels.empty()) return;
  const auto columns = static_cast<long>(field.columns());
  const auto rows = static_cast<long>(field.rows());
  mglData xs = toData(field.xs);
  mglData ys = toData(field.ys);
  mglData zs(columns, rows);
  for (std::size_t i = 0; i < field.values.size(); ++i) zs.a[i] = field.values[i];

  // '_' draws at the bottom of the Z range: the contours lie in the plot's
  // plane instead of at the height of their level, which would clip them.
  if (description.contour.style == ContourStyle::Filled) {
    const double top = std::max(field.maxValue, levels.back()) + 1.0;
    const double bottom = std::min(field.minValue, levels.front()) - 1.0;
    for (std::size_t band = 0; band < levels.size(); ++band) {
      const double from = band == 0 ? bottom : levels[band];
      if (from > field.maxValue) break;
      mglData range(2);
      range.a[0] = from;
      range.a[1] = top;
      graph.ContF(range, xs, ys, zs, (mglColour(colours[band]) + "_").c_str());
    }
  } else {
    // Two pixels at 600 pixels, like series lines: thinner lines fade.
    const std::string lineWidth = std::to_string(std::clamp(std::lround(2.0 * lineScale), 1L, 9L));
    for (std::size_t level = 0; level < levels.size(); ++level) {
      if (levels[level] < field.minValue || levels[level] > field.maxValue) continue;
      mglData value(1);
      value.a[0] = levels[level];
      graph.Cont(value, xs, ys, zs, (mglColour(colours[level]) + "_" + lineWidth).c_str());
    }
  }
}

// Maps world coordinates to pixel centres of the plot rectangle.
struct PixelMap {
  PlotRect rect;
  AxisRange xRange;
  AxisRange yRange;
  double x(double world) const {
    return rect.left + (world - xRange.min) / (xRange.max - xRange.min) * (rect.right - rect.left) + 0.5;
  }
  double y(double world) const {
    return rect.bottom - (world - yRange.min) / (yRange.max - yRange.min) * (rect.bottom - rect.top) + 0.5;
  }
};

// Fills the polygons inside the plot area, before MathGL's drawing is laid
// over them. Solid fills are translucent, so that overlapping regions stay
// visible; hatches are lines of the full colour.
void fillPolygons(Image& image, const ChartSpec& description, const PixelMap& map, double lineScale) {
  const int spacing = std::max(4, static_cast<int>(std::lround(6.0 * lineScale)));
  for (const auto& polygon : description.polygons) {
    if (polygon.vertices.size() < 3) continue;
    const Bgra colour = shown(description, polygon.colour);
    std::vector<std::pair<double, double>> points;
    for (const auto& vertex : polygon.vertices) points.emplace_back(map.x(vertex.x), map.y(vertex.y));
    double top = points.front().second;
    double bottom = top;
    for (const auto& point : points) {
      top = std::min(top, point.second);
      bottom = std::max(bottom, point.second);
    }
    const int firstRow = std::max(map.rect.top, static_cast<int>(std::floor(top)));
    const int lastRow = std::min(map.rect.bottom, static_cast<int>(std::ceil(bottom)));
    std::vector<double> crossings;
    for (int row = firstRow; row <= lastRow; ++row) {
      const double centre = row + 0.5;
      crossings.clear();
      for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        if ((a.second <= centre) == (b.second <= centre)) continue;
        crossings.push_back(a.first + (centre - a.second) / (b.second - a.second) * (b.first - a.first));
      }
      std::sort(crossings.begin(), crossings.end());
      for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        const int from = std::max(map.rect.left, static_cast<int>(std::ceil(crossings[i] - 0.5)));
        const int to = std::min(map.rect.right, static_cast<int>(std::floor(crossings[i + 1] - 0.5)));
        for (int x = from; x <= to; ++x) {
          if (!hatchCovers(polygon.hatch, x, row, spacing)) continue;
          if (polygon.hatch == HatchStyle::Solid) {
            const Bgra under = image.pixel(x, row);
            // 35 % of the colour: coverage regions mostly overlap, and
            // several of them stacked must still let the floor plan and
            // each other's edges show through.
            auto blend = [](std::uint8_t a, std::uint8_t b) {
              return static_cast<std::uint8_t>((a * 13 + b * 7 + 10) / 20);
            };
            image.setPixel(x, row, Bgra::rgb(blend(under.r, colour.r), blend(under.g, colour.g), blend(under.b, colour.b)));
          } else {
            image.setPixel(x, row, colour);
          }
        }
      }
    }
  }
}

// Outlines of the polygons (and the polygons of one or two vertices, drawn
// as a dot or a line) with MathGL, over the fills.
void outlinePolygons(mglGraph& graph, const ChartSpec& description, double lineScale, const Box& box) {
  for (const auto& polygon : description.polygons) {
    const auto& vertices = polygon.vertices;
    if (vertices.empty()) continue;
    const std::string colour = mglColour(shown(description, polygon.colour));
    if (vertices.size() == 1) {
      if (box.contains(vertices[0].x, vertices[0].y)) graph.Mark(mglPoint(vertices[0].x, vertices[0].y), (colour + "#o").c_str());
      continue;
    }
    const std::string pen = colour + mglPen({LineDash::Solid, 1}, lineScale);
    const std::size_t edges = vertices.size() == 2 ? 1 : vertices.size();
    for (std::size_t i = 0; i < edges; ++i) {
      const auto& a = vertices[i];
      const auto& b = vertices[(i + 1) % vertices.size()];
      lineClipped(graph, a, b, pen, box);
    }
  }
}

std::string annotationMark(AnnotationSymbol symbol) {
  switch (symbol) {
    case AnnotationSymbol::None: return "";
    case AnnotationSymbol::Plus: return "+";
    case AnnotationSymbol::Cross: return "x";
    case AnnotationSymbol::Dot: return "o";
    case AnnotationSymbol::DotSolid: return "#o";
    case AnnotationSymbol::Square: return "s";
    case AnnotationSymbol::SquareSolid: return "#s";
    case AnnotationSymbol::Diamond: return "d";
    case AnnotationSymbol::DiamondSolid: return "#d";
    case AnnotationSymbol::UpTriangle: return "^";
    case AnnotationSymbol::UpTriangleSolid: return "#^";
    case AnnotationSymbol::DownTriangle: return "v";
    case AnnotationSymbol::DownTriangleSolid: return "#v";
    case AnnotationSymbol::Circle: return "o";
    case AnnotationSymbol::CircleSolid: return "#o";
    case AnnotationSymbol::Arrow: return ">";
  }
  return "";
}

void drawAnnotations(mglGraph& graph, const ChartSpec& description, double lineScale, double markSize,
                     const Box& box) {
  // Lines first, so that the symbols and texts of the same place stay on top.
  for (const auto& annotation : description.annotations) {
    if (!annotation.to) continue;
    const std::string pen = mglColour(shown(description, annotation.colour)) +
                            mglPen({LineDash::Solid, 1}, lineScale * description.annotationSize);
    lineClipped(graph, annotation.at, *annotation.to, pen, box);
  }
  graph.SetMarkSize(markSize * description.annotationSize);
  for (const auto& annotation : description.annotations) {
    const std::string colour = mglColour(shown(description, annotation.colour));
    const std::string mark = annotationMark(annotation.symbol);
    if (mark.empty() || !box.contains(annotation.at.x, annotation.at.y)) continue;
    // Dots are small discs, circles large rings and discs.
    const bool dot = annotation.symbol == AnnotationSymbol::Dot || annotation.symbol == AnnotationSymbol::DotSolid;
    const double size = std::isfinite(annotation.size) && annotation.size > 0.0 ? annotation.size : 1.0;
    graph.SetMarkSize(markSize * description.annotationSize * size * (dot ? 0.5 : 1.0));
    graph.Mark(mglPoint(annotation.at.x, annotation.at.y), (colour + mark).c_str());
  }
  for (const auto& annotation : description.annotations) {
    if (annotation.text.empty()) continue;
    const std::string colour = mglColour(shown(description, annotation.colour));
    const char* align = annotation.align == TextAlign::Left ? ":L" : annotation.align == TextAlign::Right ? ":R" : ":C";
    graph.Putsw(mglPoint(annotation.at.x, annotation.at.y), mglText(annotation.text).c_str(), (colour + align).c_str(),
                -0.9 * description.annotationSize);
  }
  graph.SetMarkSize(markSize);
}

// Writes each grid value at its point, skipping those whose text would
// overlap one already written (in a coarse occupancy grid of the plot).
void labelDataPoints(mglGraph& graph, const ChartSpec& description, const Field& field, const PixelMap& map,
                     const Metrics& metrics) {
  if (!description.labelDataPoints || !field.hasValues()) return;
  const int cell = std::max(2, static_cast<int>(metrics.fontPx / 4));
  const int columns = (map.rect.right - map.rect.left) / cell + 2;
  const int rows = (map.rect.bottom - map.rect.top) / cell + 2;
  std::vector<char> used(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
  const std::string ink = mglColour(shown(description, description.graphForeground)) + ":C";
  const double textHeight = metrics.fontPx * 0.8;
  for (std::size_t r = 0; r < field.rows(); ++r) {
    for (std::size_t c = 0; c < field.columns(); ++c) {
      const double value = field.values[r * field.columns() + c];
      if (std::isnan(value)) continue;
      const double px = map.x(field.xs[c]);
      const double py = map.y(field.ys[r]);
      const std::string text = formatLevel(std::round(value * 10.0) / 10.0);
      const double halfWidth = static_cast<double>(text.size()) * metrics.charWidthPx * 0.8 / 2.0 + 2.0;
      // Only texts wholly inside the plot, away from the tick labels.
      if (px - halfWidth < map.rect.left || px + halfWidth > map.rect.right + 1 || py - textHeight < map.rect.top ||
          py + 2.0 > map.rect.bottom + 1) {
        continue;
      }
      const int c0 = std::max(0, static_cast<int>((px - halfWidth - map.rect.left) / cell));
      const int c1 = std::min(columns - 1, static_cast<int>((px + halfWidth - map.rect.left) / cell));
      const int r0 = std::max(0, static_cast<int>((py - textHeight - map.rect.top) / cell));
      const int r1 = std::min(rows - 1, static_cast<int>((py + 2.0 - map.rect.top) / cell));
      bool free = true;
      for (int y = r0; y <= r1 && free; ++y) {
        for (int x = c0; x <= c1 && free; ++x) free = used[static_cast<std::size_t>(y * columns + x)] == 0;
      }
      if (!free) continue;
      for (int y = r0; y <= r1; ++y) {
        for (int x = c0; x <= c1; ++x) used[static_cast<std::size_t>(y * columns + x)] = 1;
      }
      graph.Putsw(mglPoint(field.xs[c], field.ys[r]), mglText(text).c_str(), ink.c_str(), -0.8);
    }
  }
}

std::vector<LegendEntry> seriesLegend(const ChartSpec& description) {
  std::vector<LegendEntry> entries;
  for (const auto& polygon : description.polygons) {
    if (polygon.label.empty()) continue;
    entries.push_back({shown(description, polygon.colour), polygon.label,
                       polygon.hatch == HatchStyle::Solid ? LegendMark::Swatch : LegendMark::Hatch,
                       MarkerShape::DotSolid, polygon.hatch});
  }
  for (const auto& series : description.series) {
    if (series.label.empty()) continue;
    LegendMark mark = LegendMark::Line;
    if (series.method == SeriesMethod::Points) mark = LegendMark::Marker;
    if (series.method == SeriesMethod::Bar || series.method == SeriesMethod::Area) mark = LegendMark::Swatch;
    if (drawsPoints(series.method) && series.method != SeriesMethod::Points) mark = LegendMark::LineAndMarker;
    entries.push_back({shown(description, series.colour), series.label, mark, series.marker});
  }
  return entries;
}

std::string gridPen(const ChartSpec& description) {
  // Grid lines in a light tint of the graph foreground, so that they guide
  // the eye without competing with the data.
  const Bgra ink = shown(description, description.graphForeground);
  auto tint = [](std::uint8_t channel) { return static_cast<std::uint8_t>(channel + (255 - channel) * 7 / 10); };
  const std::string colour = mglColour(Bgra::rgb(tint(ink.r), tint(ink.g), tint(ink.b)));
  switch (description.gridStyle) {
    case GridStyle::Thin: return colour + "-1";
    case GridStyle::Thick: return colour + "-2";
    case GridStyle::Dotted: return colour + ":1";
    case GridStyle::Dashed: return colour + ";1";
  }
  return colour + "-1";
}

// The plot area MathGL draws into, in pixels. CalcScr counts rows from the
// bottom and gives the pixel boundary at the low ends: the first pixel
// filled lies one to the right of (above) it.
PlotRect measurePlot(mglGraph& graph, const AxisRange& xr, const AxisRange& yr, int heightPx) {
  const mglPoint low = graph.CalcScr(mglPoint(xr.min, yr.min));
  const mglPoint high = graph.CalcScr(mglPoint(xr.max, yr.max));
  return {static_cast<int>(std::lround(low.x)) + 1, heightPx - 1 - static_cast<int>(std::lround(high.y)),
          static_cast<int>(std::lround(high.x)), heightPx - 2 - static_cast<int>(std::lround(low.y))};
}

// Makes MathGL's plot area exactly `wanted`. MathGL shrinks an inner plot
// round its centre (to leave room for rotation) and rounds its edges; the
// shrink and offset are measured and undone. Returns the factor by which
// MathGL will scale text inside the plot, which callers divide out.
double placePlot(mglGraph& graph, const AxisRange& xr, const AxisRange& yr, const PlotRect& wanted, int widthPx,
                 int heightPx) {
  // Targets in MathGL's screen coordinates (pixel boundaries, Y up).
  const double targetLeft = wanted.left - 1.0;
  const double targetRight = wanted.right;
  const double targetBottom = heightPx - 2.0 - wanted.bottom;
  const double targetTop = heightPx - 1.0 - wanted.top;
  double left = targetLeft;
  double right = targetRight;
  double bottom = targetBottom;
  double top = targetTop;
  double halfX = 0.5;
  double halfY = 0.5;
  // An edge of the drawn area moves by (1 + s) / 2 of a move of its own
  // edge of the asked area and (1 - s) / 2 of the opposite one, s being
  // MathGL's shrink; drawn edges are whole pixels, so a few corrections by
  // the inverse of that relation are needed.
  auto correct = [](double& low, double& high, double gotLow, double gotHigh, double wantLow, double wantHigh) {
    const double shrink = (gotHigh - gotLow) / (high - low);
    if (!(shrink > 0.05)) return;
    const double errorLow = wantLow - gotLow;
    const double errorHigh = wantHigh - gotHigh;
    const double own = (1.0 + shrink) / 2.0;
    const double other = (1.0 - shrink) / 2.0;
    low += (own * errorLow - other * errorHigh) / shrink;
    high += (own * errorHigh - other * errorLow) / shrink;
  };
  for (int pass = 0; pass < 12; ++pass) {
    graph.InPlot(left / widthPx, right / widthPx, bottom / heightPx, top / heightPx, false);
    graph.SetRanges(xr.min, xr.max, yr.min, yr.max);
    halfX = (right - left) / 2.0 / widthPx;
    halfY = (top - bottom) / 2.0 / heightPx;
    const mglPoint low = graph.CalcScr(mglPoint(xr.min, yr.min));
    const mglPoint high = graph.CalcScr(mglPoint(xr.max, yr.max));
    if (std::lround(low.x) == std::lround(targetLeft) && std::lround(high.x) == std::lround(targetRight) &&
        std::lround(low.y) == std::lround(targetBottom) && std::lround(high.y) == std::lround(targetTop)) {
      break;
    }
    correct(left, right, low.x, high.x, targetLeft, targetRight);
    correct(bottom, top, low.y, high.y, targetBottom, targetTop);
  }
  // MathGL sizes text in a plot by the plot's area (factor measured on
  // MathGL 8 so that tick labels match the titles outside the plot).
  return 1.38 * std::sqrt(4.0 * halfX * halfY);
}

Result<RenderedChart, std::string> renderChart2d(const ChartSpec& description, int widthPx, int heightPx) {
  auto field = readField(description.grid);
  if (!field) return field.error();
  if (auto problem = checkSeries(description)) return *problem;
  if (const auto& m = description.plotMargins) {
    if (m->left < 0 || m->right < 0 || m->top < 0 || m->bottom < 0 || m->left + m->right + 2 > widthPx ||
        m->top + m->bottom + 2 > heightPx) {
      return std::string("the plot margins leave no plot area");
    }
  }
  std::vector<double> extentX;
  std::vector<double> extentY;
  dataExtent(description, extentX, extentY);
  const bool fromGrid = !description.grid.xs.empty() || !description.grid.ys.empty();
  auto xRange = fromGrid ? chooseRange(description.xRange, extentX, "X")
                         : chooseValueRange(description.xRange, extentX, "X");
  if (!xRange) return xRange.error();
  auto yRange = fromGrid ? chooseRange(description.yRange, extentY, "Y")
                         : chooseValueRange(description.yRange, extentY, "Y");
  if (!yRange) return yRange.error();
  auto levels = contourLevels(description.contour);
  if (!levels) return levels.error();

  const auto bandCount = static_cast<int>(levels.value().size());
  const std::vector<Bgra> colours = bandColours(description, bandCount);
  std::vector<LegendEntry> legend;
  if (field.value().hasValues()) legend = contourLegend(description, levels.value(), colours);
  for (auto& entry : seriesLegend(description)) legend.push_back(std::move(entry));
  const Metrics metrics = metricsFor(description.fontSize, widthPx, heightPx);
  Layout layout = layoutChart(description, metrics, widthPx, heightPx, legend);
  if (description.plotMargins) {
    layout.leftPx = description.plotMargins->left;
    layout.rightPx = description.plotMargins->right;
    layout.topPx = description.plotMargins->top;
    layout.bottomPx = description.plotMargins->bottom;
    layout.showLegend = false;
  }
  if (description.plotAspectRatio) {
    // Shrink the plot area round its centre to the asked height : width.
    const double width = widthPx - layout.leftPx - layout.rightPx;
    const double height = heightPx - layout.topPx - layout.bottomPx;
    const double ratio = *description.plotAspectRatio;
    if (width > 0 && height > 0) {
      if (height / width > ratio) {
        const double spare = height - width * ratio;
        layout.topPx += spare / 2.0;
        layout.bottomPx += spare / 2.0;
      } else {
        const double spare = width - height / ratio;
        layout.leftPx += spare / 2.0;
        layout.rightPx += spare / 2.0;
      }
    }
  }
  const AxisRange xr = xRange.value();
  const AxisRange yr = yRange.value();

  // A transparent canvas: MathGL then reports each pixel's coverage in its
  // alpha, and the backgrounds are painted exactly under the plot area.
  mglGraph& graph = CanvasPool::instance().freshCanvas(widthPx, heightPx);
  graph.SetFontSize(mglFontSize(metrics.fontPx, heightPx));

  // The plot area in pixels, edges included: a margin counts the pixels
  // left outside it.
  const PlotRect wanted{static_cast<int>(std::lround(layout.leftPx)), static_cast<int>(std::lround(layout.topPx)),
                        widthPx - 1 - static_cast<int>(std::lround(layout.rightPx)),
                        heightPx - 1 - static_cast<int>(std::lround(layout.bottomPx))};
  const double textShrink = placePlot(graph, xr, yr, wanted, widthPx, heightPx);
  const PlotRect rect = measurePlot(graph, xr, yr, heightPx);
  const PixelMap map{rect, xr, yr};
  layout.noteBox = noteBoxAbove(description, metrics, rect, widthPx);

  const Box box{xr, yr};
  const Field shownField = clipField(field.value(), box);
  drawContours(graph, description, shownField, levels.value(), colours, metrics.lineScale);
  switch (description.gridLines) {
    case GridLines::Both: graph.Grid("xy", gridPen(description).c_str()); break;
    case GridLines::YOnly: graph.Grid("y", gridPen(description).c_str()); break;
    case GridLines::XOnly: graph.Grid("x", gridPen(description).c_str()); break;
    case GridLines::None: break;
  }
  // Tick labels and axis titles are drawn inside the enlarged plot, so their
  // size is divided by the enlargement to match the titles outside it.
  const double insideFont = mglFontSize(metrics.fontPx, heightPx) / textShrink;
  graph.SetFontSize(insideFont);
  const double markSize = 1.4 * metrics.lineScale;
  graph.SetMarkSize(markSize);
  outlinePolygons(graph, description, metrics.lineScale, box);
  BarSlot bars{0, 0};
  for (const auto& series : description.series) bars.slots += series.method == SeriesMethod::Bar ? 1 : 0;
  for (const auto& series : description.series) {
    drawSeries(graph, description, series, box, metrics.lineScale, bars);
    if (series.method == SeriesMethod::Bar) ++bars.slot;
  }
  labelDataPoints(graph, description, field.value(), map, metrics);
  drawAnnotations(graph, description, metrics.lineScale, markSize, box);

  const std::string frameInk = mglColour(shown(description, description.frameForeground));
  const std::string graphInk = mglColour(shown(description, description.graphForeground));
  graph.SetTickRotate(false);
  // Ticks point outwards so that they hide no data (or map) under them.
  graph.SetTickLen(-0.03);
  graph.SetAxisStl(frameInk.c_str(), frameInk.c_str(), frameInk.c_str());
  if (description.showAxes) {
    graph.Axis("xy");
    graph.Box(graphInk.c_str(), false);
  }
  if (!description.xAxisLabel.empty()) graph.Label('x', mglText(description.xAxisLabel).c_str(), 0.0);
  if (!description.yAxisLabel.empty()) graph.Label('y', mglText(description.yAxisLabel).c_str(), 0.0);

  putTitlesAndLegendLabels(graph, description, layout, metrics, legend, widthPx, heightPx);
  graph.Finish();
  if (layout.noteBox) layout.noteBox = fitNoteBoxToText(*layout.noteBox, metrics, rect, graph.GetRGBA(), widthPx);

  Image image = paintBackgrounds(description, widthPx, heightPx, rect);
  fillPolygons(image, description, map, metrics.lineScale);
  if (const auto& note = layout.noteBox) {
    // White under the note's text, whatever the frame's background.
    fillRect(image, note->left, note->top, note->right, note->bottom, Bgra::rgb(255, 255, 255));
    const int thickness = std::max(1, static_cast<int>(std::lround(metrics.lineScale)));
    strokeRect(image, note->left, note->top, note->right, note->bottom, thickness,
               shown(description, description.frameForeground));
  }
  blendDrawing(image, graph.GetRGBA());
  drawLegendMarks(image, layout, metrics, legend);
  drawBorder(image, description);
  return RenderedChart{std::move(image), rect, xr, yr};
}

}  // namespace

Result<RenderedChart, std::string> renderChart(const ChartSpec& description, int widthPx, int heightPx) {
  if (widthPx < 1 || heightPx < 1 || widthPx > kMaxChartSidePx || heightPx > kMaxChartSidePx) {
    return "a chart must be 1 to " + std::to_string(kMaxChartSidePx) + " pixels on each side, not " +
           std::to_string(widthPx) + " x " + std::to_string(heightPx);
  }
  // One chart at a time in the whole process: see mathglLock().
  const std::lock_guard<std::mutex> lock(chart_detail::mathglLock());
  // MathGL writes tick labels with printf through its "%g" template, which
  // follows the thread's locale: a program under a comma locale would get
  // "0,5". This thread reads and writes numbers in the "C" locale while it
  // draws; other threads and the process's locale are left as they are.
  const ClassicLocaleOnThisThread classicNumbers;
  if (description.dimension == ChartDimension::ThreeD) {
    return chart_detail::renderChart3d(description, widthPx, heightPx);
  }
  return renderChart2d(description, widthPx, heightPx);
}

LibraryVersion mathglVersion() { return {"MathGL", MGL_VER_STRING, {}}; }

}  // namespace corvanta
