#include "chart/chart_renderer.h"

#include "chart/chart_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wdeprecated-copy"
#include <mgl2/mgl.h>
#pragma GCC diagnostic pop

namespace corvanta {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A validated grid: coordinates, and values with nulls as NaN.
struct Field {
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> values;  // row-major, NaN for no value
  double minValue = kNaN;      // over the values present
  double maxValue = kNaN;

  std::size_t columns() const { return xs.size(); }
  std::size_t rows() const { return ys.size(); }
  bool hasValues() const { return !std::isnan(minValue); }
  // Contours need at least one cell of 2 x 2 points.
  bool canContour() const { return columns() >= 2 && rows() >= 2 && hasValues(); }
};

std::optional<std::string> checkCoordinates(const std::vector<double>& coordinates, const char* axis) {
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    if (!std::isfinite(coordinates[i])) return std::string("the grid's ") + axis + " coordinates must be finite";
    if (i > 0 && !(coordinates[i] > coordinates[i - 1])) {
      return std::string("the grid's ") + axis + " coordinates must be strictly increasing";
    }
  }
  return std::nullopt;
}

Result<Field, std::string> readField(const ChartGrid& grid) {
  if (auto problem = checkCoordinates(grid.xs, "x")) return *problem;
  if (auto problem = checkCoordinates(grid.ys, "y")) return *problem;
  const std::size_t expected = grid.xs.size() * grid.ys.size();
  if (grid.values.size() != expected) {
    return "the grid has " + std::to_string(grid.values.size()) + " values for " + std::to_string(grid.ys.size()) +
           " rows x " + std::to_string(grid.xs.size()) + " columns";
  }
  Field field{grid.xs, grid.ys, {}, kNaN, kNaN};
  field.values.reserve(expected);
  for (double value : grid.values) {
    // Values that are not finite cannot be drawn either: they count as nulls.
    const bool present = value != kChartNullValue && std::isfinite(value);
    field.values.push_back(present ? value : kNaN);
    if (present) {
      field.minValue = std::isnan(field.minValue) ? value : std::min(field.minValue, value);
      field.maxValue = std::isnan(field.maxValue) ? value : std::max(field.maxValue, value);
    }
  }
  return field;
}

Result<AxisRange, std::string> chooseRange(const std::optional<AxisRange>& manual, const std::vector<double>& data,
                                           const char* axis) {
  if (manual) {
    if (!std::isfinite(manual->min) || !std::isfinite(manual->max) || !(manual->min < manual->max)) {
      return std::string("the ") + axis + " range must be finite with its minimum below its maximum";
    }
    return *manual;
  }
  if (data.empty()) return AxisRange{0.0, 1.0};
  if (data.size() == 1) return AxisRange{data.front() - 1.0, data.front() + 1.0};
  return AxisRange{data.front(), data.back()};
}

std::uint8_t greyOf(Bgra colour) {
  return static_cast<std::uint8_t>(std::lround(0.299 * colour.r + 0.587 * colour.g + 0.114 * colour.b));
}

Bgra toGrey(Bgra colour) {
  const std::uint8_t grey = greyOf(colour);
  return Bgra::rgb(grey, grey, grey);
}

// The band colours as drawn. Monochrome bands become a light-to-dark ramp
// instead of the greys of their colours, which can coincide (a pure blue
// and a pure red are nearly the same grey) and would hide the order.
std::vector<Bgra> bandColours(const ChartSpec& description, int bandCount) {
  std::vector<Bgra> colours;
  for (int band = 0; band < bandCount; ++band) {
    if (description.monochrome) {
      constexpr double kLightest = 225.0;
      constexpr double kDarkest = 45.0;
      const double t = bandCount > 1 ? static_cast<double>(band) / (bandCount - 1) : 0.0;
      const auto grey = static_cast<std::uint8_t>(std::lround(kLightest + (kDarkest - kLightest) * t));
      colours.push_back(Bgra::rgb(grey, grey, grey));
    } else {
      colours.push_back(contourBandColour(description.contour, band, bandCount));
    }
  }
  return colours;
}

// MathGL's colour of `colour` in a style string.
std::string mglColour(Bgra colour) {
  char text[16];
  std::snprintf(text, sizeof text, "{x%02X%02X%02X}", colour.r, colour.g, colour.b);
  return text;
}

// A level as a legend shows it: no more decimals than needed, up to three.
std::string formatLevel(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string result = text;
  while (!result.empty() && result.back() == '0') result.pop_back();
  if (!result.empty() && result.back() == '.') result.pop_back();
  if (result == "-0") result = "0";
  return result;
}

struct LegendEntry {
  Bgra colour;
  std::string label;
};

std::vector<LegendEntry> legendEntries(const ChartSpec& description, const std::vector<double>& levels,
                                       const std::vector<Bgra>& colours) {
  std::vector<LegendEntry> entries;
  const std::size_t count = levels.size();
  for (std::size_t i = 0; i < count; ++i) {
    std::string label;
    if (description.contour.style == ContourStyle::Lines || count == 1) {
      label = formatLevel(levels[i]);
    } else if (i == 0) {
      label = "below " + formatLevel(levels[1]);
    } else if (i + 1 == count) {
      label = formatLevel(levels[i]) + " and above";
    } else {
      label = formatLevel(levels[i]) + " to " + formatLevel(levels[i + 1]);
    }
    entries.push_back({colours[i], std::move(label)});
  }
  // Highest first, as readers look for the strong values at the top.
  std::reverse(entries.begin(), entries.end());
  return entries;
}

// Pixel sizes of the decorations, derived from the font size so that the
// layout grows with the text.
struct Metrics {
  double fontPx;      // height of a capital letter and its surroundings
  double charWidthPx; // average advance of a character, for layout estimates
  double gapPx;
};

Metrics metricsFor(ChartFontSize size, int widthPx, int heightPx) {
  double base = 13.0;
  if (size == ChartFontSize::Small) base = 11.0;
  if (size == ChartFontSize::Large) base = 16.0;
  // Scaled with the picture so that a large export does not get tiny text,
  // but bounded so that thumbnails stay legible.
  const double scale = std::clamp(std::min(widthPx, heightPx) / 600.0, 0.75, 2.5);
  const double fontPx = base * scale;
  return {fontPx, fontPx * 0.72, fontPx * 0.6};
}

// MathGL sizes text in its own units relative to the picture height; this
// gives the size whose text is `fontPx` pixels high.
double mglFontSize(double fontPx, int heightPx) {
  constexpr double kPixelsPerUnitAt400 = 3.2;  // measured on MathGL 8 with the heros font
  return fontPx / kPixelsPerUnitAt400 * 400.0 / heightPx;
}

struct Layout {
  // Margins round the plot area, in pixels.
  double leftPx = 0, rightPx = 0, topPx = 0, bottomPx = 0;
  // Where the legend goes: its box in pixels (left, top) and size.
  double legendLeftPx = 0, legendTopPx = 0;
  int legendColumns = 1;
  double legendEntryWidthPx = 0, legendRowPx = 0;
  double titleBaselinePx = 0, subtitleBaselinePx = 0;
};

Layout layoutChart(const ChartSpec& description, const Metrics& m, int widthPx, int heightPx,
                   const std::vector<LegendEntry>& legend) {
  Layout layout;
  const double f = m.fontPx;
  const double gap = m.gapPx;

  double top = gap * 1.5;
  if (!description.mainTitle.empty()) {
    layout.titleBaselinePx = top + f * 1.35;
    top += f * 1.35 * 1.5;
  }
  if (!description.subtitle.empty()) {
    layout.subtitleBaselinePx = top + f * 1.05;
    top += f * 1.05 * 1.4;
  }
  top += f * 0.9;  // room for the top tick label's upper half
  layout.topPx = top;

  layout.bottomPx = f * 2.0 + (description.xAxisLabel.empty() ? 0.0 : f * 2.0) + gap;
  layout.leftPx = m.charWidthPx * 5.5 + gap + (description.yAxisLabel.empty() ? 0.0 : f * 1.7) + gap;
  layout.rightPx = m.charWidthPx * 2.5 + gap * 2.0;

  if (legend.empty() || description.legend == LegendPosition::Off) return layout;

  std::size_t longest = 0;
  for (const auto& entry : legend) longest = std::max(longest, entry.label.size());
  const double swatch = f * 1.4;
  layout.legendEntryWidthPx = swatch + gap + m.charWidthPx * static_cast<double>(longest) + f * 1.2;
  layout.legendRowPx = f * 1.6;
  const auto count = static_cast<double>(legend.size());

  switch (description.legend) {
    case LegendPosition::Right:
    case LegendPosition::Left: {
      const double available = heightPx - layout.topPx - layout.bottomPx;
      const int perColumn = std::max(1, static_cast<int>(available / layout.legendRowPx));
      layout.legendColumns = static_cast<int>(std::ceil(count / perColumn));
      const double width = layout.legendColumns * layout.legendEntryWidthPx + gap;
      const double rows = std::min(count, static_cast<double>(perColumn));
      layout.legendTopPx = layout.topPx + std::max(0.0, (available - rows * layout.legendRowPx) / 2.0);
      if (description.legend == LegendPosition::Right) {
        layout.rightPx += width;
        layout.legendLeftPx = widthPx - width;
      } else {
        layout.legendLeftPx = gap;
        layout.leftPx += width;
      }
      break;
    }
    case LegendPosition::Top:
    case LegendPosition::Bottom: {
      const double available = widthPx - 2 * gap;
      layout.legendColumns = std::max(1, static_cast<int>(available / layout.legendEntryWidthPx));
      layout.legendColumns = std::min(layout.legendColumns, static_cast<int>(legend.size()));
      const double rows = std::ceil(count / layout.legendColumns);
      const double height = rows * layout.legendRowPx + gap;
      layout.legendLeftPx = (widthPx - layout.legendColumns * layout.legendEntryWidthPx) / 2.0;
      if (description.legend == LegendPosition::Top) {
        layout.legendTopPx = layout.topPx - f * 0.9 + gap * 0.5;
        layout.topPx += height;
      } else {
        layout.legendTopPx = heightPx - height;
        layout.bottomPx += height;
      }
      break;
    }
    case LegendPosition::Off:
      break;
  }
  return layout;
}

// The position of legend entry `index` (its swatch's top left corner).
std::pair<double, double> legendEntryAt(const Layout& layout, std::size_t index, std::size_t count, bool vertical) {
  if (vertical) {
    const std::size_t perColumn = (count + static_cast<std::size_t>(layout.legendColumns) - 1) /
                                  static_cast<std::size_t>(layout.legendColumns);
    const std::size_t column = index / perColumn;
    const std::size_t row = index % perColumn;
    return {layout.legendLeftPx + static_cast<double>(column) * layout.legendEntryWidthPx,
            layout.legendTopPx + static_cast<double>(row) * layout.legendRowPx};
  }
  const auto columns = static_cast<std::size_t>(layout.legendColumns);
  return {layout.legendLeftPx + static_cast<double>(index % columns) * layout.legendEntryWidthPx,
          layout.legendTopPx + static_cast<double>(index / columns) * layout.legendRowPx};
}

void fillRect(Image& image, int left, int top, int right, int bottom, Bgra colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, image.width() - 1);
  bottom = std::min(bottom, image.height() - 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) image.setPixel(x, y, colour);
  }
}

void strokeRect(Image& image, int left, int top, int right, int bottom, int thickness, Bgra colour) {
  for (int t = 0; t < thickness; ++t) {
    fillRect(image, left + t, top + t, right - t, top + t, colour);
    fillRect(image, left + t, bottom - t, right - t, bottom - t, colour);
    fillRect(image, left + t, top + t, left + t, bottom - t, colour);
    fillRect(image, right - t, top + t, right - t, bottom - t, colour);
  }
}

// Draws the contours of `field`. Filled bands are painted cumulatively, each
// from its lower level up to the top of the data, lowest first: a band then
// covers the seam of the band below it, so no background shows between
// bands where anti-aliased edges meet.
void drawContours(mglGraph& graph, const ChartSpec& description, const Field& field, const std::vector<double>& levels,
                  const std::vector<Bgra>& colours) {
  if (!field.canContour() || levels.empty()) return;
  const auto columns = static_cast<long>(field.columns());
  const auto rows = static_cast<long>(field.rows());
  mglData xs(columns);
  mglData ys(rows);
  mglData zs(columns, rows);
  for (long c = 0; c < columns; ++c) xs.a[c] = field.xs[static_cast<std::size_t>(c)];
  for (long r = 0; r < rows; ++r) ys.a[r] = field.ys[static_cast<std::size_t>(r)];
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
    for (std::size_t level = 0; level < levels.size(); ++level) {
      if (levels[level] < field.minValue || levels[level] > field.maxValue) continue;
      mglData value(1);
      value.a[0] = levels[level];
      graph.Cont(value, xs, ys, zs, (mglColour(colours[level]) + "_").c_str(), "size 2");
    }
  }
}

}  // namespace

Result<RenderedChart, std::string> renderChart(const ChartSpec& description, int widthPx, int heightPx) {
  if (widthPx < 1 || heightPx < 1 || widthPx > kMaxChartSidePx || heightPx > kMaxChartSidePx) {
    return "a chart must be 1 to " + std::to_string(kMaxChartSidePx) + " pixels on each side, not " +
           std::to_string(widthPx) + " x " + std::to_string(heightPx);
  }
  if (description.dimension == ChartDimension::ThreeD) return chart_detail::renderChart3d(description, widthPx, heightPx);

  auto field = readField(description.grid);
  if (!field) return field.error();
  auto xRange = chooseRange(description.xRange, description.grid.xs, "X");
  if (!xRange) return xRange.error();
  auto yRange = chooseRange(description.yRange, description.grid.ys, "Y");
  if (!yRange) return yRange.error();
  auto levels = contourLevels(description.contour);
  if (!levels) return levels.error();

  const auto bandCount = static_cast<int>(levels.value().size());
  const std::vector<Bgra> colours = bandColours(description, bandCount);
  const std::vector<LegendEntry> legend = legendEntries(description, levels.value(), colours);
  const Metrics metrics = metricsFor(description.fontSize, widthPx, heightPx);
  const Layout layout = layoutChart(description, metrics, widthPx, heightPx, legend);
  const AxisRange xr = xRange.value();
  const AxisRange yr = yRange.value();

  // A transparent canvas: MathGL then reports each pixel's coverage in its
  // alpha, and the backgrounds are painted exactly under the plot area below.
  mglGraph graph(0, widthPx, heightPx);
  graph.LoadFont("heros");
  graph.Clf(0.0, 0.0, 0.0, 0.0);
  graph.SetFontSize(mglFontSize(metrics.fontPx, heightPx));

  // The plot area in MathGL's picture fractions (Y up). MathGL shrinks an
  // inner plot round its centre to leave room for rotation; the shrink is
  // measured once and undone, so the plot fills the area laid out for it.
  const double wantLeft = layout.leftPx / widthPx;
  const double wantRight = 1.0 - layout.rightPx / widthPx;
  const double wantBottom = layout.bottomPx / heightPx;
  const double wantTop = 1.0 - layout.topPx / heightPx;
  graph.SetRanges(xr.min, xr.max, yr.min, yr.max);
  graph.InPlot(wantLeft, wantRight, wantBottom, wantTop, false);
  double textShrink = 1.0;  // MathGL scales text inside a plot with the plot
  {
    const mglPoint low = graph.CalcScr(mglPoint(xr.min, yr.min));
    const mglPoint high = graph.CalcScr(mglPoint(xr.max, yr.max));
    const double gotWidth = (high.x - low.x) / widthPx;
    const double gotHeight = (high.y - low.y) / heightPx;
    if (gotWidth > 0 && gotHeight > 0) {
      const double growX = (wantRight - wantLeft) / gotWidth;
      const double growY = (wantTop - wantBottom) / gotHeight;
      const double centreX = (wantLeft + wantRight) / 2.0;
      const double centreY = (wantBottom + wantTop) / 2.0;
      const double halfX = (wantRight - wantLeft) / 2.0 * growX;
      const double halfY = (wantTop - wantBottom) / 2.0 * growY;
      graph.InPlot(centreX - halfX, centreX + halfX, centreY - halfY, centreY + halfY, false);
      // MathGL sizes text in a plot by the plot's area; this undoes it
      // (factor measured on MathGL 8 so that tick labels match the titles).
      textShrink = 1.38 * std::sqrt(4.0 * halfX * halfY);
      graph.SetRanges(xr.min, xr.max, yr.min, yr.max);
    }
  }

  const Bgra ink = Bgra::rgb(0, 0, 0);
  drawContours(graph, description, field.value(), levels.value(), colours);

  const std::string gridPen = description.monochrome ? "{xB0B0B0}=" : "{xB4B4B4}=";
  switch (description.gridLines) {
    case GridLines::Both: graph.Grid("xy", gridPen.c_str()); break;
    case GridLines::YOnly: graph.Grid("y", gridPen.c_str()); break;
    case GridLines::XOnly: graph.Grid("x", gridPen.c_str()); break;
    case GridLines::None: break;
  }
  // Tick labels and axis titles are drawn inside the enlarged plot, so their
  // size is divided by the enlargement to match the titles outside it.
  graph.SetFontSize(mglFontSize(metrics.fontPx, heightPx) / textShrink);
  graph.SetTickRotate(false);
  // Ticks point outwards so that they hide no data (or map) under them.
  graph.SetTickLen(-0.03);
  graph.SetAxisStl("k", "k", "k");
  graph.Axis("xy");
  graph.Box("k", false);
  if (!description.xAxisLabel.empty()) graph.Label('x', description.xAxisLabel.c_str(), 0.0);
  if (!description.yAxisLabel.empty()) graph.Label('y', description.yAxisLabel.c_str(), 0.0);

  const mglPoint low = graph.CalcScr(mglPoint(xr.min, yr.min));
  const mglPoint high = graph.CalcScr(mglPoint(xr.max, yr.max));

  graph.SetFontSize(mglFontSize(metrics.fontPx, heightPx));
  // Titles and legend labels in picture fractions (":A"), independent of the plot.
  auto fractionX = [widthPx](double px) { return px / widthPx; };
  auto fractionY = [heightPx](double px) { return 1.0 - px / heightPx; };
  if (!description.mainTitle.empty()) {
    graph.Puts(0.5, fractionY(layout.titleBaselinePx), description.mainTitle.c_str(), ":AC", -1.35);
  }
  if (!description.subtitle.empty()) {
    graph.Puts(0.5, fractionY(layout.subtitleBaselinePx), description.subtitle.c_str(), ":AC", -1.05);
  }
  const bool showLegend = description.legend != LegendPosition::Off && !legend.empty();
  const bool verticalLegend = description.legend == LegendPosition::Left || description.legend == LegendPosition::Right;
  const double swatchPx = metrics.fontPx * 1.4;
  if (showLegend) {
    for (std::size_t i = 0; i < legend.size(); ++i) {
      const auto [x, y] = legendEntryAt(layout, i, legend.size(), verticalLegend);
      const double baseline = y + layout.legendRowPx * 0.5 + metrics.fontPx * 0.35;
      graph.Puts(fractionX(x + swatchPx + metrics.gapPx), fractionY(baseline), legend[i].label.c_str(), ":AL", -0.8);
    }
  }
  graph.Finish();

  auto made = Image::create(widthPx, heightPx, Bgra{});
  if (!made) return made.error();
  Image image = std::move(made.value());

  // CalcScr counts rows from the bottom and gives the pixel boundary at the
  // low ends: the first pixel filled lies one to the right of (above) it.
  PlotRect rect{static_cast<int>(std::lround(low.x)) + 1, heightPx - 1 - static_cast<int>(std::lround(high.y)),
                static_cast<int>(std::lround(high.x)), heightPx - 2 - static_cast<int>(std::lround(low.y))};

  const Bgra frame = description.monochrome ? toGrey(description.frameBackground.colour) : description.frameBackground.colour;
  const Bgra plot = description.monochrome ? toGrey(description.graphBackground.colour) : description.graphBackground.colour;
  // MathGL's pixels over a transparent black canvas are premultiplied by
  // their coverage: the background shows through by the rest.
  const unsigned char* rgba = graph.GetRGBA();
  for (int y = 0; y < heightPx; ++y) {
    for (int x = 0; x < widthPx; ++x) {
      const unsigned char* p = rgba + (static_cast<std::size_t>(y) * static_cast<std::size_t>(widthPx) +
                                       static_cast<std::size_t>(x)) * 4;
      const bool inside = x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
      const Bgra under = inside ? plot : frame;
      const int rest = 255 - p[3];
      auto channel = [rest](unsigned char drawn, std::uint8_t background) {
        return static_cast<std::uint8_t>(std::min(255, drawn + (background * rest + 127) / 255));
      };
      image.setPixel(x, y, Bgra::rgb(channel(p[0], under.r), channel(p[1], under.g), channel(p[2], under.b)));
    }
  }

  if (showLegend) {
    for (std::size_t i = 0; i < legend.size(); ++i) {
      const auto [x, y] = legendEntryAt(layout, i, legend.size(), verticalLegend);
      const int left = static_cast<int>(std::lround(x));
      const int top = static_cast<int>(std::lround(y + (layout.legendRowPx - swatchPx * 0.75) / 2.0));
      const int right = static_cast<int>(std::lround(x + swatchPx)) - 1;
      const int bottom = top + static_cast<int>(std::lround(swatchPx * 0.75)) - 1;
      if (description.contour.style == ContourStyle::Filled) {
        fillRect(image, left, top, right, bottom, legend[i].colour);
        strokeRect(image, left, top, right, bottom, 1, Bgra::rgb(90, 90, 90));
      } else {
        const int middle = (top + bottom) / 2;
        fillRect(image, left, middle - 1, right, middle + 1, legend[i].colour);
      }
    }
  }

  const int borderPx = description.border == ChartBorder::ThinLine ? 1 : 0;
  if (borderPx > 0) strokeRect(image, 0, 0, widthPx - 1, heightPx - 1, borderPx, ink);

  return RenderedChart{std::move(image), rect, xr, yr};
}

}  // namespace corvanta
