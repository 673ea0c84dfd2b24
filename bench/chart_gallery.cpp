// chart-gallery OUTDIR: draws one chart of each kind the renderer supports
// into OUTDIR as PNG files, printing the time each took, so that changes to
// the charts' looks can be judged by eye and their cost watched.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/chart_renderer.h"
#include "chart/chart_model.h"
#include "imaging/png_codec.h"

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

  return ok ? 0 : 1;
}
