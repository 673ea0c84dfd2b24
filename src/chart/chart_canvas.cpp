#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

#ifdef CORVANTA_HAVE_OPENMP
#include <omp.h>
#endif

#include "chart/chart_internal.h"
#include "common/number_text.h"
#include "imaging/image_filters.h"

#include "chart/mathgl.h"

namespace corvanta::chart_detail {
namespace {

std::optional<std::string> checkCoordinates(const std::vector<double>& coordinates, const char* axis) {
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    if (!std::isfinite(coordinates[i])) return std::string("the grid's ") + axis + " coordinates must be finite";
    if (i > 0 && !(coordinates[i] > coordinates[i - 1])) {
      return std::string("the grid's ") + axis + " coordinates must be strictly increasing";
    }
  }
  return std::nullopt;
}

Result<AxisRange, std::string> checkManual(const AxisRange& manual, const char* axis) {
  if (!std::isfinite(manual.min) || !std::isfinite(manual.max) || !(manual.min < manual.max)) {
    return std::string("the ") + axis + " range must be finite with its minimum below its maximum";
  }
  return manual;
}

std::uint8_t clampByte(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

Bgra mix(Bgra from, Bgra to, double t) {
  return Bgra::rgb(clampByte(from.r + (to.r - from.r) * t), clampByte(from.g + (to.g - from.g) * t),
                   clampByte(from.b + (to.b - from.b) * t));
}

Bgra scaled(Bgra colour, double factor) {
  return Bgra::rgb(clampByte(colour.r * factor), clampByte(colour.g * factor), clampByte(colour.b * factor));
}

// How much texture `texture` lightens (above 0) or darkens (below 0) the
// pixel (x, y), between -1 and 1. The patterns are small and regular so
// that they stay quiet under data.
double textureShade(int texture, int x, int y) {
  const auto hash = [](int a, int b) {
    std::uint32_t h = static_cast<std::uint32_t>(a) * 73856093u ^ static_cast<std::uint32_t>(b) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<double>(h & 0xFFFFu) / 65535.0 * 2.0 - 1.0;
  };
  switch (texture) {
    case 0: return hash(x, y) * 0.5;                                       // paper grain
    case 1: return (y % 4 == 0 ? -1.0 : 0.0) + (x % 4 == 0 ? -0.6 : 0.0);  // linen
    case 2: return std::sin((x + 2.0 * std::sin(y / 9.0) * 6.0) / 5.0);    // wood grain
    case 3: return ((x / 8 + y / 8) % 2 == 0) ? 0.5 : -0.5;                // checks
    case 4: return (x % 6 < 1 || y % 6 < 1) ? 1.0 : -0.2;                  // canvas weave
    case 5: return ((x + y) % 8 < 2) ? -0.8 : 0.2;                         // diagonal stripes
    case 6: return (std::hypot(x % 10 - 4.5, y % 10 - 4.5) < 2.5) ? -0.9 : 0.2;  // dots
    case 7: {                                                              // bricks
      const int row = y / 8;
      const int offset = row % 2 == 0 ? 0 : 8;
      return (y % 8 == 0 || (x + offset) % 16 == 0) ? -1.0 : hash(x / 3, y / 3) * 0.2;
    }
    case 8: return std::sin(x / 4.0) * std::sin(y / 4.0);                 // ripples
    case 9: return hash(x / 2, y / 2) * 0.4 + std::sin((x + y) / 7.0) * 0.4;  // marble
    default: return hash(x / 4, y / 4) * 0.7;                              // granite
  }
}

void paintArea(Image& image, const ChartSpec& description, const ChartBackground& background, int left, int top,
               int right, int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, image.width() - 1);
  bottom = std::min(bottom, image.height() - 1);
  if (left > right || top > bottom) return;
  const Bgra from = shown(description, background.colour);
  const Bgra to = shown(description, background.gradientTo);
  const int width = right - left + 1;
  const int height = bottom - top + 1;

  if (background.kind == BackgroundKind::Picture && background.picture) {
    auto picture = resizeBilinear(*background.picture, width, height);
    if (picture) {
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          Bgra pixel = picture.value().pixel(x, y);
          // A picture with transparent parts shows the background colour there.
          const Bgra opaque = mix(from, Bgra::rgb(pixel.r, pixel.g, pixel.b), pixel.a / 255.0);
          image.setPixel(left + x, top + y, shown(description, opaque));
        }
      }
      return;
    }
    // A picture too large to scale falls back to the colour.
  }
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      Bgra colour = from;
      switch (background.kind) {
        case BackgroundKind::VerticalGradient:
          colour = mix(from, to, height > 1 ? static_cast<double>(y - top) / (height - 1) : 0.0);
          break;
        case BackgroundKind::HorizontalGradient:
          colour = mix(from, to, width > 1 ? static_cast<double>(x - left) / (width - 1) : 0.0);
          break;
        case BackgroundKind::Texture:
          colour = scaled(from, 1.0 + 0.1 * textureShade(std::clamp(background.texture, 0, kTextureCount - 1), x, y));
          break;
        case BackgroundKind::Solid:
        case BackgroundKind::Picture:
          break;
      }
      image.setPixel(x, y, colour);
    }
  }
}

}  // namespace

bool hatchCovers(HatchStyle hatch, int x, int y, int spacing) {
  auto on = [spacing](int value) { return ((value % spacing) + spacing) % spacing == 0; };
  switch (hatch) {
    case HatchStyle::Solid: return true;
    case HatchStyle::Horizontal: return on(y);
    case HatchStyle::Vertical: return on(x);
    case HatchStyle::ForwardDiagonal: return on(x + y);
    case HatchStyle::BackwardDiagonal: return on(x - y);
    case HatchStyle::Cross: return on(x) || on(y);
    case HatchStyle::DiagonalCross: return on(x + y) || on(x - y);
  }
  return true;
}

std::mutex& mathglLock() {
  static std::mutex lock;
  return lock;
}

namespace {

// MathGL's process-wide settings, made once for the process before its first
// canvas, so that no drawing thread writes them afterwards.
void makeMathglSettings() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The chart font becomes MathGL's default before the first canvas,
    // which would otherwise load (and drop) a larger default font first.
    mglGraph::SetDefFont("heros");
    // One thread per chart: charts are small, and MathGL's worker threads
    // would mostly spin waiting for each other. The count is MathGL's
    // global; making or resizing a canvas leaves it as it is.
    mgl_set_num_thr(1);
  });
}

}  // namespace

CanvasPool& CanvasPool::instance() {
  // Made on first use and never destroyed (see the header).
  static CanvasPool* const pool = new CanvasPool;
  return *pool;
}

mglGraph& CanvasPool::freshCanvas(int widthPx, int heightPx) {
  if (!canvas_) {
    makeMathglSettings();
    canvas_ = std::make_unique<mglGraph>(0, widthPx, heightPx);
    // Drawing straight into the pixels: several times faster than MathGL's
    // default of sorting every primitive first, and the same picture in 2D.
    canvas_->SetQuality(MGL_DRAW_LMEM | MGL_DRAW_NORM);
  } else if (canvas_->GetWidth() != widthPx || canvas_->GetHeight() != heightPx) {
    canvas_->SetSize(widthPx, heightPx);
  }
  mglGraph& canvas = *canvas_;
  // MathGL also runs some of its loops in OpenMP teams, whose idle members
  // spin on the other cores between loops: for small charts that costs more
  // than it gains, and it takes the cores from the work (grids, pictures)
  // that callers run beside the drawing. The setting belongs to this thread.
#ifdef CORVANTA_HAVE_OPENMP
  omp_set_num_threads(1);
#endif
  canvas.DefaultPlotParam();
  canvas.Clf(0.0, 0.0, 0.0, 0.0);
  // Titles and labels are the user's words, not formulas.
  canvas.SetTeXparse(false);
  // Tick labels show the values themselves (MathGL would otherwise print
  // 200 .. 1400 strides as 0.2 .. 1.4 with a common factor that our layout
  // leaves no room for)
  canvas.SetTuneTicks(0);
  // and as printf writes them: 1000, not MathGL's own "1e3".
  for (const char axis : {'x', 'y', 'z'}) canvas.SetTickTempl(axis, "%g");
  return canvas;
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
  if (manual) return checkManual(*manual, axis);
  if (data.empty()) return AxisRange{0.0, 1.0};
  if (data.size() == 1) return AxisRange{data.front() - 1.0, data.front() + 1.0};
  return AxisRange{data.front(), data.back()};
}

Result<AxisRange, std::string> chooseValueRange(const std::optional<AxisRange>& manual,
                                                const std::vector<double>& values, const char* axis) {
  if (manual) return checkManual(*manual, axis);
  double low = kNaN;
  double high = kNaN;
  for (double value : values) {
    if (value == kChartNullValue || !std::isfinite(value)) continue;
    low = std::isnan(low) ? value : std::min(low, value);
    high = std::isnan(high) ? value : std::max(high, value);
  }
  if (std::isnan(low)) return AxisRange{0.0, 1.0};
  if (!(low < high)) return AxisRange{low - 1.0, high + 1.0};
  return AxisRange{low, high};
}

Bgra toGrey(Bgra colour) {
  const auto grey = static_cast<std::uint8_t>(std::lround(0.299 * colour.r + 0.587 * colour.g + 0.114 * colour.b));
  return Bgra::rgb(grey, grey, grey);
}

Bgra shown(const ChartSpec& description, Bgra colour) { return description.monochrome ? toGrey(colour) : colour; }

std::string mglColour(Bgra colour) {
  return "{x" + formatHex(colour.r, 2, HexLetters::Upper) + formatHex(colour.g, 2, HexLetters::Upper) +
         formatHex(colour.b, 2, HexLetters::Upper) + "}";
}

std::string mglMark(MarkerShape shape) {
  switch (shape) {
    case MarkerShape::Plus: return "+";
    case MarkerShape::Cross: return "x";
    case MarkerShape::Dot: return "o";
    case MarkerShape::DotSolid: return "#o";
    case MarkerShape::Square: return "s";
    case MarkerShape::SquareSolid: return "#s";
    case MarkerShape::Diamond: return "d";
    case MarkerShape::DiamondSolid: return "#d";
    case MarkerShape::UpTriangle: return "^";
    case MarkerShape::UpTriangleSolid: return "#^";
    case MarkerShape::DownTriangle: return "v";
    case MarkerShape::DownTriangleSolid: return "#v";
  }
  return "o";
}

std::string mglPen(LineType line, double scale) {
  std::string pen;
  switch (line.dash) {
    case LineDash::Solid: pen = "-"; break;
    case LineDash::Dash: pen = ";"; break;
    case LineDash::Dot: pen = ":"; break;
    case LineDash::DashDot: pen = "j"; break;
    case LineDash::DashDotDot: pen = "i"; break;
  }
  // Lines of width 1 are drawn 2 pixels wide at 600 pixels: thinner ones
  // fade when anti-aliased.
  const long width = std::clamp(std::lround(std::max(1, line.widthPx) * 2.0 * scale), 1L, 9L);
  return pen + std::to_string(width);
}

std::string formatLevel(double value) {
  std::string result = formatFixed(value, 3);
  while (!result.empty() && result.back() == '0') result.pop_back();
  if (!result.empty() && result.back() == '.') result.pop_back();
  if (result == "-0") result = "0";
  return result;
}

std::vector<Bgra> bandColours(const ChartSpec& description, int bandCount) {
  std::vector<Bgra> colours;
  for (int band = 0; band < bandCount; ++band) {
    if (description.monochrome) {
      // A ramp instead of the greys of the colours, which can coincide (a
      // pure blue and a pure red are nearly the same grey) and hide the order.
      constexpr double kLightest = 225.0;
      constexpr double kDarkest = 45.0;
      const double t = bandCount > 1 ? static_cast<double>(band) / (bandCount - 1) : 0.0;
      const auto grey = clampByte(kLightest + (kDarkest - kLightest) * t);
      colours.push_back(Bgra::rgb(grey, grey, grey));
    } else {
      colours.push_back(contourBandColour(description.contour, band, bandCount));
    }
  }
  return colours;
}

std::vector<LegendEntry> contourLegend(const ChartSpec& description, const std::vector<double>& levels,
                                       const std::vector<Bgra>& colours) {
  std::vector<LegendEntry> entries;
  const std::size_t count = levels.size();
  const bool lines = description.dimension == ChartDimension::TwoD && description.contour.style == ContourStyle::Lines;
  for (std::size_t i = 0; i < count; ++i) {
    std::string label;
    if (lines || count == 1) {
      label = formatLevel(levels[i]);
    } else if (i == 0) {
      label = "below " + formatLevel(levels[1]);
    } else if (i + 1 == count) {
      label = formatLevel(levels[i]) + " and above";
    } else {
      label = formatLevel(levels[i]) + " to " + formatLevel(levels[i + 1]);
    }
    entries.push_back({colours[i], std::move(label), lines ? LegendMark::Line : LegendMark::Swatch});
  }
  // Highest first, as readers look for the strong values at the top.
  std::reverse(entries.begin(), entries.end());
  return entries;
}

Metrics metricsFor(ChartFontSize size, int widthPx, int heightPx) {
  double base = 13.0;
  if (size == ChartFontSize::Small) base = 11.0;
  if (size == ChartFontSize::Large) base = 16.0;
  // Scaled with the picture so that a large export does not get tiny text,
  // but bounded so that thumbnails stay legible.
  const double scale = std::clamp(std::min(widthPx, heightPx) / 600.0, 0.75, 2.5);
  const double fontPx = base * scale;
  return {fontPx, fontPx * 0.72, fontPx * 0.6, scale};
}

double mglFontSize(double fontPx, int heightPx) {
  constexpr double kPixelsPerUnitAt400 = 3.2;  // measured on MathGL 8 with the heros font
  return fontPx / kPixelsPerUnitAt400 * 400.0 / heightPx;
}

namespace {

// The note's text size relative to the titles' font, its box's height in
// fonts and the gap between the box and the plot.
constexpr double kNoteTextSize = 0.9;
constexpr double kNoteHeightFonts = 1.6;
double noteGapPx(const Metrics& m) { return std::max(m.gapPx, m.fontPx * 0.6); }
double notePaddingPx(const Metrics& m) { return m.fontPx * 0.6; }

// A 2D chart's note takes a row between the titles (or a legend on top)
// and the plot, in place of the room the top tick label needs above the
// plot: the box is centred over the plot, away from the tick labels.
void keepRoomForNote(Layout& layout, const ChartSpec& description, const Metrics& m) {
  if (description.plotNote.empty() || description.dimension != ChartDimension::TwoD) return;
  const double noteTop = layout.topPx - m.fontPx * 0.9 + m.gapPx * 0.5;
  layout.topPx = noteTop + m.fontPx * kNoteHeightFonts + noteGapPx(m) + 1.0;
}

}  // namespace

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

  layout.showLegend = !legend.empty() && description.legend != LegendPosition::Off;
  if (!layout.showLegend) {
    keepRoomForNote(layout, description, m);
    return layout;
  }

  std::size_t longest = 0;
  // Widths are estimated from the number of characters drawn, not bytes.
  for (const auto& entry : legend) longest = std::max(longest, mglText(entry.label).size());
  const double swatch = f * 1.4;
  // Labels are set smaller than the layout's average character; side by
  // side entries keep the full width so that a long label never reaches the
  // next swatch, a column of entries only needs its own width.
  const bool column = description.legend == LegendPosition::Left || description.legend == LegendPosition::Right;
  layout.legendEntryWidthPx =
      swatch + gap + m.charWidthPx * (column ? 0.9 : 1.0) * static_cast<double>(longest) + f * (column ? 0.6 : 1.2);
  layout.legendRowPx = f * 1.6;
  const auto count = static_cast<double>(legend.size());

  switch (description.legend) {
    case LegendPosition::Right:
    case LegendPosition::Left: {
      layout.verticalLegend = true;
      // A legend never takes more than 40% of the width: long labels are
      // then cut by the picture's edge rather than squeezing the plot away.
      layout.legendEntryWidthPx = std::min(layout.legendEntryWidthPx, widthPx * 0.4);
      const double available = heightPx - layout.topPx - layout.bottomPx;
      const int perColumn = std::max(1, static_cast<int>(available / layout.legendRowPx));
      layout.legendColumns = static_cast<int>(std::ceil(count / perColumn));
      const double width = std::min(layout.legendColumns * layout.legendEntryWidthPx + gap, widthPx * 0.5);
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
      layout.legendEntryWidthPx = std::min(layout.legendEntryWidthPx, available);
      layout.legendColumns = std::max(1, static_cast<int>(available / layout.legendEntryWidthPx));
      layout.legendColumns = std::min(layout.legendColumns, static_cast<int>(legend.size()));
      const double rows = std::ceil(count / layout.legendColumns);
      const double height = std::min(rows * layout.legendRowPx + gap, heightPx * 0.4);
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
  keepRoomForNote(layout, description, m);
  return layout;
}

std::optional<PlotRect> noteBoxAbove(const ChartSpec& description, const Metrics& metrics, const PlotRect& plot,
                                     int widthPx) {
  if (description.plotNote.empty() || description.dimension != ChartDimension::TwoD) return std::nullopt;
  const double characters = static_cast<double>(mglText(description.plotNote).size());
  const double textWidth = kNoteTextSize * metrics.charWidthPx * characters;
  const int width = std::min(widthPx, static_cast<int>(std::lround(textWidth + 2.0 * notePaddingPx(metrics))));
  const int height = static_cast<int>(std::lround(metrics.fontPx * kNoteHeightFonts));
  const int bottom = plot.top - 1 - static_cast<int>(std::lround(noteGapPx(metrics)));
  const int top = bottom - height + 1;
  if (top < 0 || width < 1) return std::nullopt;
  int left = (plot.left + plot.right + 1) / 2 - width / 2;
  left = std::clamp(left, 0, widthPx - width);
  return PlotRect{left, top, left + width - 1, bottom};
}

PlotRect fitNoteBoxToText(const PlotRect& box, const Metrics& metrics, const PlotRect& plot,
                          const unsigned char* rgba, int widthPx) {
  int first = -1;
  int last = -1;
  for (int y = box.top + 1; y < box.bottom; ++y) {
    const unsigned char* row = rgba + static_cast<std::size_t>(y) * static_cast<std::size_t>(widthPx) * 4;
    for (int x = std::max(0, plot.left); x <= std::min(widthPx - 1, plot.right); ++x) {
      if (row[static_cast<std::size_t>(x) * 4 + 3] == 0) continue;
      first = first < 0 ? x : std::min(first, x);
      last = std::max(last, x);
    }
  }
  if (first < 0) return box;
  const int padding = static_cast<int>(std::lround(notePaddingPx(metrics)));
  return PlotRect{std::max(0, first - padding), box.top, std::min(widthPx - 1, last + padding), box.bottom};
}

std::pair<double, double> legendEntryAt(const Layout& layout, std::size_t index, std::size_t count) {
  if (layout.verticalLegend) {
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

void putTitlesAndLegendLabels(mglGraph& graph, const ChartSpec& description, const Layout& layout,
                              const Metrics& metrics, const std::vector<LegendEntry>& legend, int widthPx,
                              int heightPx) {
  graph.SetFontSize(mglFontSize(metrics.fontPx, heightPx));
  const std::string ink = mglColour(shown(description, description.frameForeground));
  auto fractionX = [widthPx](double px) { return px / widthPx; };
  auto fractionY = [heightPx](double px) { return 1.0 - px / heightPx; };
  if (!description.mainTitle.empty()) {
    graph.Putsw(0.5, fractionY(layout.titleBaselinePx), mglText(description.mainTitle).c_str(), (ink + ":AC").c_str(),
                -1.35);
  }
  if (!description.subtitle.empty()) {
    graph.Putsw(0.5, fractionY(layout.subtitleBaselinePx), mglText(description.subtitle).c_str(), (ink + ":AC").c_str(),
                -1.05);
  }
  if (const auto& box = layout.noteBox) {
    const double middle = (box->left + box->right + 1) / 2.0;
    // The capitals' middle on the box's middle.
    const double baseline = (box->top + box->bottom + 1) / 2.0 + metrics.fontPx * 0.5;
    graph.Putsw(fractionX(middle), fractionY(baseline), mglText(description.plotNote).c_str(), (ink + ":AC").c_str(),
                -kNoteTextSize);
  }
  if (!layout.showLegend) return;
  const double swatchPx = metrics.fontPx * 1.4;
  // A label longer than its entry's room (a legend beside the plot takes at
  // most 40 % of the width) ends in "..." instead of running off the
  // picture.
  const double room = layout.legendEntryWidthPx - swatchPx - metrics.gapPx - metrics.fontPx * 0.6;
  const auto fitting = static_cast<std::size_t>(std::max(4.0, room / (metrics.charWidthPx * 0.9)));
  for (std::size_t i = 0; i < legend.size(); ++i) {
    const auto [x, y] = legendEntryAt(layout, i, legend.size());
    const double baseline = y + layout.legendRowPx * 0.5 + metrics.fontPx * 0.35;
    // Cut in characters, not bytes, so that no character is cut in two.
    std::wstring label = mglText(legend[i].label);
    if (layout.verticalLegend && label.size() > fitting) label = label.substr(0, fitting - 3) + L"...";
    graph.Putsw(fractionX(x + swatchPx + metrics.gapPx), fractionY(baseline), label.c_str(), (ink + ":AL").c_str(),
                -0.8);
  }
}

Image paintBackgrounds(const ChartSpec& description, int widthPx, int heightPx, const PlotRect& plotArea) {
  auto made = Image::create(widthPx, heightPx, Bgra::rgb(255, 255, 255));
  // The renderer refuses sides above 2000 pixels before it gets here, far
  // below the default limit, so the picture can always be made.
  Image image = std::move(made.value());
  const ChartBackground& frame = description.frameBackground;
  if (frame.kind == BackgroundKind::Picture) {
    // Only the plot area takes a picture; the frame keeps its colour.
    ChartBackground solid = frame;
    solid.kind = BackgroundKind::Solid;
    paintArea(image, description, solid, 0, 0, widthPx - 1, heightPx - 1);
  } else {
    paintArea(image, description, frame, 0, 0, widthPx - 1, heightPx - 1);
  }
  paintArea(image, description, description.graphBackground, plotArea.left, plotArea.top, plotArea.right,
            plotArea.bottom);
  return image;
}

void blendDrawing(Image& canvas, const unsigned char* rgba) {
  for (int y = 0; y < canvas.height(); ++y) {
    auto row = canvas.row(y);
    const unsigned char* p = rgba + static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width()) * 4;
    for (int x = 0; x < canvas.width(); ++x, p += 4) {
      if (p[3] == 0) continue;
      const int rest = 255 - p[3];
      std::uint8_t* out = row.data() + static_cast<std::size_t>(x) * 4;  // blue, green, red, alpha
      auto channel = [rest](unsigned char drawn, std::uint8_t background) {
        return static_cast<std::uint8_t>(std::min(255, drawn + (background * rest + 127) / 255));
      };
      out[0] = channel(p[2], out[0]);
      out[1] = channel(p[1], out[1]);
      out[2] = channel(p[0], out[2]);
      out[3] = 255;
    }
  }
}

void drawMarker(Image& image, double cx, double cy, double sizePx, MarkerShape shape, Bgra colour) {
  const double r = std::max(1.5, sizePx / 2.0);
  const bool solid = shape == MarkerShape::DotSolid || shape == MarkerShape::SquareSolid ||
                     shape == MarkerShape::DiamondSolid || shape == MarkerShape::UpTriangleSolid ||
                     shape == MarkerShape::DownTriangleSolid;
  const int left = static_cast<int>(std::floor(cx - r - 1));
  const int right = static_cast<int>(std::ceil(cx + r + 1));
  const int top = static_cast<int>(std::floor(cy - r - 1));
  const int bottom = static_cast<int>(std::ceil(cy + r + 1));
  const double edge = std::max(1.0, r / 4.0);  // outline thickness
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      if (!image.contains(x, y)) continue;
      const double dx = x + 0.5 - cx;
      const double dy = y + 0.5 - cy;
      double inside = 0.0;  // > 0 inside the shape, distance-like
      switch (shape) {
        case MarkerShape::Plus:
          inside = (std::abs(dx) <= edge / 2 + 0.5 && std::abs(dy) <= r) || (std::abs(dy) <= edge / 2 + 0.5 && std::abs(dx) <= r)
                       ? 1.0 : -1.0;
          break;
        case MarkerShape::Cross:
          inside = (std::abs(std::abs(dx) - std::abs(dy)) <= edge && std::abs(dx) <= r * 0.8) ? 1.0 : -1.0;
          break;
        case MarkerShape::Dot:
        case MarkerShape::DotSolid:
          inside = r - std::hypot(dx, dy);
          break;
        case MarkerShape::Square:
        case MarkerShape::SquareSolid:
          inside = r * 0.85 - std::max(std::abs(dx), std::abs(dy));
          break;
        case MarkerShape::Diamond:
        case MarkerShape::DiamondSolid:
          inside = (r - std::abs(dx) - std::abs(dy)) / 1.414;
          break;
        case MarkerShape::UpTriangle:
        case MarkerShape::UpTriangleSolid:
        case MarkerShape::DownTriangle:
        case MarkerShape::DownTriangleSolid: {
          const double sy = (shape == MarkerShape::UpTriangle || shape == MarkerShape::UpTriangleSolid) ? dy : -dy;
          // Edges: base at sy = r/2, two sides through the apex (0, -r).
          const double base = r * 0.5 - sy;
          const double side = (sy + r) * 0.5774 - std::abs(dx);
          inside = std::min(base, side * 0.866);
          break;
        }
      }
      const bool outlined = shape != MarkerShape::Plus && shape != MarkerShape::Cross;
      if (inside < 0.0) continue;
      if (outlined && !solid && inside > edge) continue;
      image.setPixel(x, y, colour);
    }
  }
}

void drawLegendMarks(Image& image, const Layout& layout, const Metrics& metrics,
                     const std::vector<LegendEntry>& legend) {
  if (!layout.showLegend) return;
  const double swatchPx = metrics.fontPx * 1.4;
  for (std::size_t i = 0; i < legend.size(); ++i) {
    const auto [x, y] = legendEntryAt(layout, i, legend.size());
    const int left = static_cast<int>(std::lround(x));
    const int top = static_cast<int>(std::lround(y + (layout.legendRowPx - swatchPx * 0.75) / 2.0));
    const int right = static_cast<int>(std::lround(x + swatchPx)) - 1;
    const int bottom = top + static_cast<int>(std::lround(swatchPx * 0.75)) - 1;
    const int middle = (top + bottom) / 2;
    const LegendEntry& entry = legend[i];
    switch (entry.mark) {
      case LegendMark::Swatch:
        fillRect(image, left, top, right, bottom, entry.colour);
        strokeRect(image, left, top, right, bottom, 1, Bgra::rgb(90, 90, 90));
        break;
      case LegendMark::Hatch:
        for (int py = top; py <= bottom; ++py) {
          for (int px = left; px <= right; ++px) {
            if (!image.contains(px, py)) continue;
            const bool on = hatchCovers(entry.hatch, px - left, py - top, 4);
            if (on) image.setPixel(px, py, entry.colour);
          }
        }
        strokeRect(image, left, top, right, bottom, 1, entry.colour);
        break;
      case LegendMark::Line:
        fillRect(image, left, middle - 1, right, middle + 1, entry.colour);
        break;
      case LegendMark::Marker:
        drawMarker(image, (left + right + 1) / 2.0, middle + 0.5, metrics.fontPx * 0.7, entry.shape, entry.colour);
        break;
      case LegendMark::LineAndMarker:
        fillRect(image, left, middle, right, middle, entry.colour);
        drawMarker(image, (left + right + 1) / 2.0, middle + 0.5, metrics.fontPx * 0.7, entry.shape, entry.colour);
        break;
    }
  }
}

void drawBorder(Image& image, const ChartSpec& description) {
  const int right = image.width() - 1;
  const int bottom = image.height() - 1;
  const Bgra ink = shown(description, description.frameForeground);
  switch (description.border) {
    case ChartBorder::None:
      break;
    case ChartBorder::ThinLine:
      strokeRect(image, 0, 0, right, bottom, 1, ink);
      break;
    case ChartBorder::Inset: {
      // A sunken bevel: dark upper and left edges, light lower and right.
      const Bgra dark = Bgra::rgb(128, 128, 128);
      const Bgra darker = Bgra::rgb(64, 64, 64);
      const Bgra light = Bgra::rgb(255, 255, 255);
      const Bgra lighter = Bgra::rgb(223, 223, 223);
      fillRect(image, 0, 0, right, 0, dark);
      fillRect(image, 0, 0, 0, bottom, dark);
      fillRect(image, 1, 1, right - 1, 1, darker);
      fillRect(image, 1, 1, 1, bottom - 1, darker);
      fillRect(image, 0, bottom, right, bottom, light);
      fillRect(image, right, 0, right, bottom, light);
      fillRect(image, 1, bottom - 1, right - 1, bottom - 1, lighter);
      fillRect(image, right - 1, 1, right - 1, bottom - 1, lighter);
      break;
    }
    case ChartBorder::DropShadow: {
      const int shadow = std::max(3, std::min(image.width(), image.height()) / 120);
      const Bgra grey = Bgra::rgb(96, 96, 96);
      fillRect(image, shadow, bottom - shadow + 1, right, bottom, grey);
      fillRect(image, right - shadow + 1, shadow, right, bottom, grey);
      strokeRect(image, 0, 0, right - shadow, bottom - shadow, 1, ink);
      break;
    }
  }
}

}  // namespace corvanta::chart_detail
