// chart-gallery OUTDIR: draws one chart of each kind the renderer supports, 2D and 3D,
// into OUTDIR as PNG files, printing the time each took, so that changes to
// the charts' looks can be judged by eye and their cost watched.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/chart_model.h"
#include "chart/chart_renderer.h"
#include "chart_gallery_3d.h"
#include "imaging/png_codec.h"

bool renderToFile(const corvanta::ChartSpec& description, int widthPx, int heightPx,
                  const std::filesystem::path& path) {
  const auto start = std::chrono::steady_clock::now();
  auto chart = corvanta::renderChart(description, widthPx, heightPx);
  const auto drawn = std::chrono::steady_clock::now();
  if (!chart) {
    std::fprintf(stderr, "%s: %s\n", path.filename().c_str(), chart.error().c_str());
    return false;
  }
  if (auto problem = corvanta::savePng(chart.value().image, path.string())) {
    std::fprintf(stderr, "%s: %s\n", path.filename().c_str(), problem->c_str());
    return false;
  }
  const double ms = std::chrono::duration<double, std::milli>(drawn - start).count();
  const auto& rect = chart.value().plotRect;
  std::printf("%-28s %4d x %-4d  %7.1f ms  plot %d,%d - %d,%d\n", path.filename().c_str(), widthPx, heightPx, ms,
              rect.left, rect.top, rect.right, rect.bottom);
  return true;
}

namespace {

using corvanta::ChartSpec;

// A signal-strength-like field in dBm over a 40 m x 25 m floor: two access
// points with log-distance path loss, a wall that costs 8 dB, and a corner
// outside the building without values.
corvanta::ChartGrid signalField(int columns, int rows) {
  corvanta::ChartGrid grid;
  const double widthM = 40.0;
  const double heightM = 25.0;
  for (int c = 0; c < columns; ++c) grid.xs.push_back(widthM * c / (columns - 1));
  for (int r = 0; r < rows; ++r) grid.ys.push_back(heightM * r / (rows - 1));
  struct AccessPoint {
    double x, y, powerAt1mDbm;
  };
  const AccessPoint aps[] = {{9.0, 16.0, -32.0}, {30.0, 7.0, -35.0}};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const double x = grid.xs[static_cast<std::size_t>(c)];
      const double y = grid.ys[static_cast<std::size_t>(r)];
      if (x > 32.0 && y > 18.0) {
        grid.values.push_back(corvanta::kChartNullValue);
        continue;
      }
      double best = -120.0;
      for (const auto& ap : aps) {
        const double distanceM = std::max(1.0, std::hypot(x - ap.x, y - ap.y));
        double rssi = ap.powerAt1mDbm - 10.0 * 3.3 * std::log10(distanceM);
        if ((x - 20.0) * (ap.x - 20.0) < 0.0) rssi -= 8.0;  // the wall at x = 20 m
        best = std::max(best, rssi);
      }
      grid.values.push_back(best);
    }
  }
  return grid;
}

// Blue (weak) to red (strong), as Windows colours 0x00BBGGRR.
std::vector<std::uint32_t> blueToRed() {
  return {0x00A00000, 0x00FF4000, 0x00FFC000, 0x0080FF40, 0x0000FFC0, 0x0000C0FF, 0x000060FF, 0x000000D0};
}

ChartSpec signalChart() {
  ChartSpec description;
  description.grid = signalField(81, 51);
  description.mainTitle = "Signal strength";
  description.subtitle = "Ground floor, 2.4 GHz, strongest access point";
  description.xAxisLabel = "X (m)";
  description.yAxisLabel = "Y (m)";
  description.contour.style = corvanta::ContourStyle::Filled;
  // Eight levels every 10 dB from -90 dBm: the band from -30 dBm runs up to
  // -20 dBm, and the top colour takes anything stronger.
  description.contour.lowestLevel = -90.0;
  description.contour.highestLevel = -20.0;
  description.contour.interval = 10.0;
  description.contour.paletteBgr = blueToRed();
  description.graphBackground.colour = corvanta::Bgra::rgb(236, 236, 236);
  return description;
}

bool render(const ChartSpec& description, int widthPx, int heightPx, const std::filesystem::path& path) {
  return renderToFile(description, widthPx, heightPx, path);
}

// A cross section: measured values along a line, with a gap where a cell
// had no measurement.
ChartSpec crossSection(corvanta::SeriesMethod method) {
  using corvanta::Bgra;
  ChartSpec description;
  description.mainTitle = "Cross section";
  description.subtitle = "Y: From 10 to 20";
  description.xAxisLabel = "X Position (meters)";
  description.yAxisLabel = "Measured Values";
  description.legend = corvanta::LegendPosition::Top;
  corvanta::ChartSeries snr{"Signal-to-Noise Ratio", {}, {}, Bgra::rgb(0, 0, 255), corvanta::MarkerShape::DotSolid,
                            {corvanta::LineDash::Solid, 1}, method};
  corvanta::ChartSeries noise{"Noise Level", {}, {}, Bgra::rgb(0, 128, 0), corvanta::MarkerShape::SquareSolid,
                              {corvanta::LineDash::Dash, 1}, method};
  for (int i = 0; i < 24; ++i) {
    const double x = 1.0 + 2.0 * i;
    snr.xs.push_back(x);
    noise.xs.push_back(x);
    const bool gap = i == 9 || i == 10;
    snr.ys.push_back(gap ? corvanta::kChartNullValue : 40.0 - 0.9 * i + 6.0 * std::sin(i * 0.7));
    noise.ys.push_back(gap ? corvanta::kChartNullValue : 8.0 + 2.0 * std::cos(i * 0.5));
  }
  description.series = {snr, noise};
  return description;
}

bool writeSeriesGallery(const std::filesystem::path& out) {
  using corvanta::SeriesMethod;
  const std::pair<SeriesMethod, const char*> methods[] = {
      {SeriesMethod::Points, "points"},
      {SeriesMethod::PointsPlusLine, "points_line"},
      {SeriesMethod::PointsPlusSpline, "points_spline"},
      {SeriesMethod::PointsPlusBestFitLine, "points_best_fit_line"},
      {SeriesMethod::PointsPlusBestFitCurve, "points_best_fit_curve"},
      {SeriesMethod::Line, "line"},
      {SeriesMethod::Spline, "spline"},
      {SeriesMethod::Bar, "bar"},
      {SeriesMethod::Area, "area"},
      {SeriesMethod::Stick, "stick"},
  };
  bool ok = true;
  for (const auto& [method, name] : methods) {
    ok &= render(crossSection(method), 900, 600, out / (std::string("series_") + name + ".png"));
  }
  return ok;
}

// A coverage area plot: hatched regions with a trail and labels on top.
bool writeAreaGallery(const std::filesystem::path& out) {
  using corvanta::Bgra;
  using corvanta::HatchStyle;
  ChartSpec description;
  description.mainTitle = "Coverage area";
  description.xAxisLabel = "X Position (feet)";
  description.yAxisLabel = "Y Position (feet)";
  description.legend = corvanta::LegendPosition::Right;
  description.xRange = corvanta::AxisRange{0.0, 120.0};
  description.yRange = corvanta::AxisRange{0.0, 80.0};
  description.polygons = {
      {"Coverage", {{5, 5}, {110, 8}, {115, 70}, {60, 76}, {8, 60}}, Bgra::rgb(255, 173, 91), HatchStyle::Solid},
      {"Access Point #0", {{10, 10}, {70, 12}, {65, 60}, {12, 55}}, Bgra::rgb(0, 0, 255), HatchStyle::ForwardDiagonal},
      {"Access Point #1", {{50, 15}, {108, 12}, {110, 65}, {55, 70}}, Bgra::rgb(255, 0, 0), HatchStyle::BackwardDiagonal},
      {"Access Point #2 Ch. 6", {{30, 30}, {90, 30}, {90, 50}, {30, 50}}, Bgra::rgb(0, 128, 0), HatchStyle::Cross},
      {"Access Point #3 Ch. 11", {{20, 40}, {60, 65}}, Bgra::rgb(128, 0, 128), HatchStyle::Horizontal},
      {"Spectrum Coverage", {{100, 20}}, Bgra::rgb(0, 128, 128), HatchStyle::DiagonalCross},
  };
  const Bgra trail[] = {Bgra::rgb(255, 0, 0), Bgra::rgb(255, 128, 0), Bgra::rgb(0, 160, 0), Bgra::rgb(16, 144, 176)};
  for (int i = 0; i < 12; ++i) {
    corvanta::ChartAnnotation step;
    step.at = {10.0 + i * 8.0, 20.0 + 10.0 * std::sin(i * 0.6)};
    step.to = corvanta::ChartPoint{18.0 + i * 8.0, 20.0 + 10.0 * std::sin((i + 1) * 0.6)};
    step.symbol = corvanta::AnnotationSymbol::DotSolid;
    step.colour = trail[i % 4];
    description.annotations.push_back(step);
  }
  description.annotations.push_back({{40, 35}, std::nullopt, corvanta::AnnotationSymbol::None, Bgra::rgb(0, 128, 0),
                                     "Lobby AP", corvanta::TextAlign::Centre});
  description.annotations.push_back({{90, 45}, std::nullopt, corvanta::AnnotationSymbol::None, Bgra::rgb(0, 128, 0),
                                     "AP2", corvanta::TextAlign::Centre});
  return render(description, 900, 650, out / "area_plot_hatches_trail.png");
}

// Backgrounds, borders, grid styles, data-point labels and the location marker.
bool writeDecorationGallery(const std::filesystem::path& out) {
  using corvanta::BackgroundKind;
  using corvanta::Bgra;
  bool ok = true;
  ChartSpec base = signalChart();
  base.legend = corvanta::LegendPosition::Right;

  ChartSpec gradient = base;
  gradient.frameBackground = {BackgroundKind::VerticalGradient, Bgra::rgb(192, 224, 192), Bgra::rgb(64, 128, 64), 0, {}};
  gradient.border = corvanta::ChartBorder::Inset;
  gradient.gridStyle = corvanta::GridStyle::Dotted;
  ok &= render(gradient, 900, 600, out / "background_vertical_gradient_inset.png");

  ChartSpec horizontal = crossSection(corvanta::SeriesMethod::PointsPlusLine);
  horizontal.frameBackground = {BackgroundKind::HorizontalGradient, Bgra::rgb(255, 255, 255), Bgra::rgb(160, 190, 230), 0, {}};
  horizontal.graphBackground = {BackgroundKind::VerticalGradient, Bgra::rgb(255, 255, 128), Bgra::rgb(192, 192, 64), 0, {}};
  horizontal.border = corvanta::ChartBorder::DropShadow;
  horizontal.gridStyle = corvanta::GridStyle::Dashed;
  horizontal.frameForeground = Bgra::rgb(0, 0, 128);
  ok &= render(horizontal, 900, 600, out / "background_horizontal_gradient_drop_shadow.png");

  for (int texture = 0; texture < corvanta::kTextureCount; ++texture) {
    ChartSpec textured = crossSection(corvanta::SeriesMethod::PointsPlusLine);
    textured.mainTitle = "Texture " + std::to_string(texture);
    textured.frameBackground = {BackgroundKind::Texture, Bgra::rgb(200, 215, 235), {}, texture, {}};
    textured.graphBackground = {BackgroundKind::Texture, Bgra::rgb(250, 250, 235), {}, texture, {}};
    textured.gridStyle = corvanta::GridStyle::Thick;
    ok &= render(textured, 600, 400, out / ("background_texture_" + std::to_string(texture) + ".png"));
  }

  // A picture under contour lines, kept at its aspect ratio.
  auto plan = corvanta::Image::create(400, 250, Bgra::rgb(245, 240, 225));
  if (plan) {
    corvanta::Image& picture = plan.value();
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const bool wall = x < 4 || y < 4 || x >= picture.width() - 4 || y >= picture.height() - 4 ||
                          (x >= 198 && x < 202 && (y < 100 || y > 140)) || (y >= 150 && y < 154 && x < 200);
        if (wall) picture.setPixel(x, y, Bgra::rgb(40, 40, 40));
      }
    }
    ChartSpec map = base;
    map.contour.style = corvanta::ContourStyle::Lines;
    map.graphBackground = {BackgroundKind::Picture, Bgra::rgb(255, 255, 255), {}, 0,
                           std::make_shared<corvanta::Image>(std::move(picture))};
    map.plotAspectRatio = 250.0 / 400.0;
    map.labelDataPoints = true;
    map.grid = signalField(21, 13);
    // The estimated location marker: a red ring round a white dot.
    map.annotations = {{{9.0, 16.0}, std::nullopt, corvanta::AnnotationSymbol::CircleSolid, Bgra::rgb(255, 0, 0), "", {}},
                       {{9.0, 16.0}, std::nullopt, corvanta::AnnotationSymbol::DotSolid, Bgra::rgb(255, 255, 255), "", {}},
                       {{9.0, 16.0}, std::nullopt, corvanta::AnnotationSymbol::Plus, Bgra::rgb(255, 0, 0), "", {}}};
    map.annotationSize = 1.5;
    ok &= render(map, 900, 600, out / "background_picture_lines_labels_marker.png");
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: chart-gallery OUTDIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code error;
  std::filesystem::create_directories(out, error);
  if (error) {
    std::fprintf(stderr, "cannot create %s: %s\n", out.c_str(), error.message().c_str());
    return 1;
  }

  bool ok = true;
  ChartSpec filled = signalChart();
  ok &= render(filled, 800, 600, out / "contour_filled.png");

  ChartSpec legendRight = filled;
  legendRight.legend = corvanta::LegendPosition::Right;
  ok &= render(legendRight, 900, 600, out / "contour_filled_legend_right.png");

  ChartSpec legendBottom = filled;
  legendBottom.legend = corvanta::LegendPosition::Bottom;
  legendBottom.fontSize = corvanta::ChartFontSize::Small;
  ok &= render(legendBottom, 800, 650, out / "contour_filled_legend_bottom.png");

  ChartSpec lines = filled;
  lines.contour.style = corvanta::ContourStyle::Lines;
  lines.mainTitle = "Signal strength contours";
  lines.graphBackground.colour = corvanta::Bgra::rgb(255, 255, 255);
  lines.gridLines = corvanta::GridLines::None;
  lines.legend = corvanta::LegendPosition::Right;
  ok &= render(lines, 900, 600, out / "contour_lines_legend_right.png");

  ChartSpec mono = legendRight;
  mono.monochrome = true;
  mono.fontSize = corvanta::ChartFontSize::Large;
  ok &= render(mono, 900, 600, out / "contour_filled_monochrome.png");

  ChartSpec empty;
  empty.mainTitle = "No measurements yet";
  empty.xAxisLabel = "X (m)";
  empty.yAxisLabel = "Y (m)";
  empty.border = corvanta::ChartBorder::DropShadow;
  ok &= render(empty, 600, 400, out / "empty.png");

  // A larger workload: 100 x 80 points, 15 levels, 800 x 800 pixels.
  ChartSpec large = signalChart();
  large.grid = signalField(100, 80);
  large.contour.lowestLevel = -100.0;
  large.contour.highestLevel = -30.0;
  large.contour.interval = 5.0;
  large.contour.paletteBgr.clear();  // the default ramp
  large.legend = corvanta::LegendPosition::Right;
  ok &= render(large, 800, 800, out / "contour_filled_100x80_15_levels.png");

  ok &= writeSeriesGallery(out);
  ok &= writeAreaGallery(out);
  ok &= writeDecorationGallery(out);
  ok &= writeGallery3d(out);
  return ok ? 0 : 1;
}
