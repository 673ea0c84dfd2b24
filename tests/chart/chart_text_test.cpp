// Texts of a chart: survey texts (SSIDs, names) are 8-bit texts of no
// declared encoding, read as UTF-8 where they are, else as Windows-1252.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/chart_internal.h"
#include "chart/chart_model.h"
#include "chart/chart_renderer.h"

namespace corvanta {
namespace {

using chart_detail::mglText;

TEST(ChartText, ReadsUtf8WhereItIsValidAndWindows1252Elsewhere) {
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring characters;
  };
  const std::vector<Case> cases = {
      {"ASCII", "Lobby AP", L"Lobby AP"},
      {"two-byte sequence", "Caf\xC3\xA9", L"Caf\u00E9"},
      {"three-byte sequence", "\xE2\x82\xAC" "5", L"\u20AC5"},
      {"four-byte sequence", "\xF0\x9F\x93\xB6", L"\U0001F4F6"},
      {"Latin-1 letter", "Caf\xE9", L"Caf\u00E9"},
      {"Windows-1252 euro sign", "\x80", L"\u20AC"},
      {"byte Windows-1252 leaves undefined", "\x81", L"\u0081"},
      {"overlong form", "\xC0\xAF", L"\u00C0\u00AF"},
      {"surrogate", "\xED\xA0\x80", L"\u00ED\u00A0\u20AC"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", L"\u00F4\u0090\u20AC\u20AC"},
      {"sequence cut by the end", "ab\xE2\x82", L"ab\u00E2\u201A"},
      {"lone continuation byte", "\xA9 2026", L"\u00A9 2026"},
      {"empty", "", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mglText(c.bytes), c.characters) << c.name;
  }
}

// A chart with a text in every place a chart writes one: titles, note,
// axis labels, legend and an annotation.
ChartSpec chartWithTexts(const std::string& text) {
  ChartSpec description;
  description.xRange = AxisRange{0.0, 10.0};
  description.yRange = AxisRange{0.0, 10.0};
  description.mainTitle = text;
  description.subtitle = text;
  description.plotNote = text;
  description.xAxisLabel = text;
  description.yAxisLabel = text;
  description.legend = LegendPosition::Right;
  description.series = {{text, {1, 9}, {1, 9}, Bgra::rgb(255, 128, 0), MarkerShape::DotSolid, {}, SeriesMethod::Line}};
  description.annotations = {
      {{5, 5}, std::nullopt, AnnotationSymbol::None, Bgra::rgb(0, 128, 0), text, TextAlign::Centre}};
  return description;
}

std::vector<Bgra> pixelsOf(const std::string& text) {
  auto chart = renderChart(chartWithTexts(text), 500, 400);
  EXPECT_TRUE(chart.ok()) << (chart.ok() ? "" : chart.error());
  if (!chart.ok()) return {};
  const Image& image = chart.value().image;
  std::vector<Bgra> pixels;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, y));
  }
  return pixels;
}

// Before, every text reached MathGL as bytes, which it converts in the
// drawing thread's "C" locale: a byte above 0x7F made that conversion fail
// and MathGL wrote outside its buffer (AddressSanitizer reports it).
TEST(ChartText, TextsBeyondAsciiAreDrawnAsTheirCharacters) {
  const std::vector<Bgra> utf8 = pixelsOf("Caf\xC3\xA9 \xE2\x82\xAC");
  const std::vector<Bgra> windows1252 = pixelsOf("Caf\xE9 \x80");
  const std::vector<Bgra> ascii = pixelsOf("Cafe E");
  ASSERT_FALSE(utf8.empty());
  EXPECT_TRUE(utf8 == windows1252) << "the same characters in either encoding draw the same picture";
  EXPECT_FALSE(utf8 == ascii) << "the accent and the euro sign are drawn";
}

TEST(ChartText, ThreeDimensionalAxisTextsBeyondAscii) {
  ChartSpec description;
  description.dimension = ChartDimension::ThreeD;
  description.grid.xs = {0, 1, 2};
  description.grid.ys = {0, 1, 2};
  description.grid.values = {0, 1, 2, 1, 2, 3, 2, 3, 4};
  description.contour = {ContourStyle::Filled, 0.0, 4.0, 1.0, {0x00FF0000, 0x0000FF00, 0x000000FF}};
  description.mainTitle = "Caf\xE9";
  description.xAxisLabel = "X \xC3\xA9";
  description.yAxisLabel = "Y \xE9";
  description.zAxisLabel = "Z \x80";
  const auto chart = renderChart(description, 300, 300);
  ASSERT_TRUE(chart.ok()) << chart.error();
  EXPECT_EQ(chart.value().image.width(), 300);
}

}  // namespace
}  // namespace corvanta
