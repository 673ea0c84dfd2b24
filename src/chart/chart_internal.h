#pragma once

// Pieces shared by the 2D and 3D chart renderers. Not part of the chart
// library's interface: only files of src/chart include this header.

#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/chart_model.h"
#include "chart/chart_renderer.h"
#include "common/result.h"
#include "imaging/image.h"

class mglGraph;

namespace corvanta::chart_detail {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A validated grid: coordinates, and values with nulls as NaN.
struct Field {
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> values;  // row-major, NaN for no value
  double minValue = kNaN;      // over the values present
  double maxValue = kNaN;

  std::size_t columns() const { return xs.size(); }
  std::size_t rows() const { return ys.size(); }
  bool hasValues() const { return minValue == minValue; }
  // Contours and surfaces need at least one cell of 2 x 2 points.
  bool canContour() const { return columns() >= 2 && rows() >= 2 && hasValues(); }
};

// The grid checked (finite, strictly increasing coordinates; rows x columns
// values) with nulls and non-finite values as NaN.
Result<Field, std::string> readField(const ChartGrid& grid);

// The caller's range when given (refused when not finite or empty), else
// the extent of the increasing coordinates `data` (a unit range round a
// single value, 0 to 1 when there is none).
Result<AxisRange, std::string> chooseRange(const std::optional<AxisRange>& manual, const std::vector<double>& data,
                                           const char* axis);
// The same for values in any order; NaN, null and non-finite values are
// skipped.
Result<AxisRange, std::string> chooseValueRange(const std::optional<AxisRange>& manual,
                                                const std::vector<double>& values, const char* axis);

Bgra toGrey(Bgra colour);
// `colour` as drawn: grey when the chart is monochrome.
Bgra shown(const ChartSpec& description, Bgra colour);

// A text of a chart as MathGL is to draw it. Texts come from surveys (SSIDs,
// names) and are 8-bit texts of no declared encoding: every valid UTF-8
// sequence gives its character, every other byte its Windows-1252 character
// (the five bytes that code page leaves undefined keep their own value).
// Every text goes to MathGL in this form, never as a char text: MathGL turns
// a char text into characters with mbstowcs() in the thread's locale, which
// is "C" while a chart is drawn, and for a byte above 0x7F that conversion
// fails and MathGL writes outside the buffer it made for the result.
std::wstring mglText(std::string_view text);

// MathGL's colour of `colour` in a style string ("{xRRGGBB}").
std::string mglColour(Bgra colour);
// MathGL's mark character of a marker shape, with '#' for solid shapes.
std::string mglMark(MarkerShape shape);
// MathGL's dash character and width digit of a line type, for a picture
// whose lines are `scale` times those of a 600-pixel one.
std::string mglPen(LineType line, double scale);

// A level as a legend shows it: no more decimals than needed, up to three.
std::string formatLevel(double value);

// The band colours of the contour as drawn (see ContourSettings); monochrome
// bands become a light-to-dark ramp.
std::vector<Bgra> bandColours(const ChartSpec& description, int bandCount);

enum class LegendMark { Swatch, Line, Marker, LineAndMarker, Hatch };

struct LegendEntry {
  Bgra colour;
  std::string label;
  LegendMark mark = LegendMark::Swatch;
  MarkerShape shape = MarkerShape::DotSolid;
  HatchStyle hatch = HatchStyle::Solid;
};

// The legend of a contour: one entry per band (or level for lines), the
// highest first.
std::vector<LegendEntry> contourLegend(const ChartSpec& description, const std::vector<double>& levels,
                                       const std::vector<Bgra>& colours);

// Pixel sizes of the decorations, derived from the font size so that the
// layout grows with the text.
struct Metrics {
  double fontPx;       // height of a capital letter and its surroundings
  double charWidthPx;  // average advance of a character, for layout estimates
  double gapPx;
  double lineScale;    // line widths relative to a 600-pixel picture
};
Metrics metricsFor(ChartFontSize size, int widthPx, int heightPx);

// MathGL's text size whose text is `fontPx` pixels high.
double mglFontSize(double fontPx, int heightPx);

struct Layout {
  // Margins round the plot area, in pixels.
  double leftPx = 0, rightPx = 0, topPx = 0, bottomPx = 0;
  // Where the legend goes: its box in pixels (left, top) and size.
  double legendLeftPx = 0, legendTopPx = 0;
  int legendColumns = 1;
  double legendEntryWidthPx = 0, legendRowPx = 0;
  double titleBaselinePx = 0, subtitleBaselinePx = 0;
  bool verticalLegend = false;
  bool showLegend = false;
  // The note's box above the plot area, in pixels, edges included; set by
  // the renderer once the plot area is measured (see noteBoxAbove).
  std::optional<PlotRect> noteBox;
};

// MathGL is not safe to use from two threads at once: every data array it
// makes (ours, and the temporary ones inside its drawing functions) adds
// itself to one process-wide list without a lock, and removes itself again
// when it goes. So whoever uses MathGL holds this lock for as long as any
// MathGL object of theirs exists; renderChart() holds it while it draws.
std::mutex& mathglLock();

// The process's MathGL canvases: a pool of one. Setting up a canvas costs
// more than drawing a typical chart (its buffers and font are large), and
// MathGL draws one chart at a time anyway (see mathglLock()), so the pool
// makes one canvas and lends it again and again, to one chart at a time.
// Before its first canvas it makes MathGL's process-wide settings, once for
// the process: the chart font as MathGL's default and one drawing thread.
//
// Every member is called with mathglLock() held.
class CanvasPool {
 public:
  // The pool of the process. Never destroyed: a canvas going away at exit
  // would touch MathGL's process-wide list of data arrays without the lock.
  static CanvasPool& instance();

  CanvasPool(const CanvasPool&) = delete;
  CanvasPool& operator=(const CanvasPool&) = delete;

  // The canvas for one chart of widthPx x heightPx, transparent black, with
  // every plot setting at its default and the chart font loaded. It is the
  // same canvas on every call, valid until the next one.
  mglGraph& freshCanvas(int widthPx, int heightPx);

 private:
  CanvasPool() = default;
  ~CanvasPool() = delete;

  std::unique_ptr<mglGraph> canvas_;
};

// Margins for titles, tick labels, axis labels and the legend.
Layout layoutChart(const ChartSpec& description, const Metrics& m, int widthPx, int heightPx,
                   const std::vector<LegendEntry>& legend);

// The box of the chart's note: centred over the plot area `plot`, as wide
// as its text is estimated to be (within the picture), its bottom edge a
// small gap above the plot. Nothing when the chart has no note or the box would leave the
// picture (fixed margins that keep no room above the plot).
std::optional<PlotRect> noteBoxAbove(const ChartSpec& description, const Metrics& metrics, const PlotRect& plot,
                                     int widthPx);
// The note's box fitted to the text MathGL drew in it (`rgba`, widthPx
// pixels a row), with the same padding, still within the columns of the
// plot `plot`. Text widths depend on the glyphs, so they are measured rather
// than estimated; the box stays as it is when no text shows.
PlotRect fitNoteBoxToText(const PlotRect& box, const Metrics& metrics, const PlotRect& plot,
                          const unsigned char* rgba, int widthPx);

// The position of legend entry `index` (its swatch's top left corner).
std::pair<double, double> legendEntryAt(const Layout& layout, std::size_t index, std::size_t count);

// Whether a hatch of lines `spacing` pixels apart covers pixel (x, y).
bool hatchCovers(HatchStyle hatch, int x, int y, int spacing);

void fillRect(Image& image, int left, int top, int right, int bottom, Bgra colour);
void strokeRect(Image& image, int left, int top, int right, int bottom, int thickness, Bgra colour);

// Draws the titles and the legend's labels (in picture fractions, outside
// any plot) with MathGL; the legend's marks are drawn by drawLegendMarks.
void putTitlesAndLegendLabels(mglGraph& graph, const ChartSpec& description, const Layout& layout,
                              const Metrics& metrics, const std::vector<LegendEntry>& legend, int widthPx,
                              int heightPx);

// The backgrounds: the frame's over the whole picture, the graph's over
// `plotArea`.
Image paintBackgrounds(const ChartSpec& description, int widthPx, int heightPx, const PlotRect& plotArea);

// Lays MathGL's drawing over `canvas`. MathGL drew on a transparent black
// canvas, so its pixels are premultiplied by their coverage and the
// background shows through by the rest.
void blendDrawing(Image& canvas, const unsigned char* rgba);

// The legend's swatches, lines and markers.
void drawLegendMarks(Image& image, const Layout& layout, const Metrics& metrics,
                     const std::vector<LegendEntry>& legend);

// A marker of `shape` centred on (x, y), `sizePx` across.
void drawMarker(Image& image, double x, double y, double sizePx, MarkerShape shape, Bgra colour);

// The border round the whole picture.
void drawBorder(Image& image, const ChartSpec& description);

// Draws a 3D chart (a surface of the grid and/or scatter series).
Result<RenderedChart, std::string> renderChart3d(const ChartSpec& description, int widthPx, int heightPx);

}  // namespace corvanta::chart_detail
