// Rendering a 100 x 80 grid with 15 levels at 800 x 800 pixels, as a 2D
// filled contour chart and as a 3D contoured surface, each alone and followed
// by our PNG encoder at level 5 (the level report pictures use).
#include <benchmark/benchmark.h>

#include <cmath>

#include "chart/chart_renderer.h"
#include "imaging/png_codec.h"

namespace {

corvanta::ChartSpec signalContour() {
  corvanta::ChartSpec chart;
  chart.mainTitle = "Signal strength";
  chart.xAxisLabel = "X (m)";
  chart.yAxisLabel = "Y (m)";
  chart.legend = corvanta::LegendPosition::Right;
  constexpr int kColumns = 100;
  constexpr int kRows = 80;
  for (int column = 0; column < kColumns; ++column) chart.grid.xs.push_back(column * 0.5);
  for (int row = 0; row < kRows; ++row) chart.grid.ys.push_back(row * 0.5);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      // Two access points in a log-distance field, in dBm.
      const double x = column * 0.5;
      const double y = row * 0.5;
      const double first = -40.0 - 30.0 * std::log10(std::max(1.0, std::hypot(x - 12.0, y - 25.0)));
      const double second = -40.0 - 30.0 * std::log10(std::max(1.0, std::hypot(x - 38.0, y - 12.0)));
      chart.grid.values.push_back(std::max(first, second));
    }
  }
  chart.contour.style = corvanta::ContourStyle::Filled;
  chart.contour.lowestLevel = -95.0;
  chart.contour.highestLevel = -25.0;
  chart.contour.interval = 5.0;
  for (int band = 0; band < 15; ++band) {
    const auto red = static_cast<std::uint32_t>(band * 255 / 14);
    const auto blue = 255u - red;
    chart.contour.paletteBgr.push_back(blue << 16 | 64u << 8 | red);
  }
  return chart;
}

// The same field as a 3D contoured surface seen from the front left.
corvanta::ChartSpec signalSurface() {
  corvanta::ChartSpec chart = signalContour();
  chart.dimension = corvanta::ChartDimension::ThreeD;
  chart.zAxisLabel = "Signal (dBm)";
  chart.surface.style = corvanta::SurfaceStyle::Contoured;
  chart.surface.viewAngleDeg = 60;
  chart.surface.viewHeight = 10;
  return chart;
}

// Renders the chart at every iteration; with `encode`, also as PNG.
void renderLoop(benchmark::State& state, const corvanta::ChartSpec& chart, bool encode) {
  for (auto _ : state) {
    auto rendered = corvanta::renderChart(chart, 800, 800);
    if (!rendered) {
      state.SkipWithError(rendered.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(rendered.value().image.bytes().data());
    if (encode) {
      auto png = corvanta::encodePng(rendered.value().image, 5);
      benchmark::DoNotOptimize(png);
    }
  }
}

void BM_RenderFilledContour(benchmark::State& state) { renderLoop(state, signalContour(), false); }
BENCHMARK(BM_RenderFilledContour)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderFilledContourToPng(benchmark::State& state) { renderLoop(state, signalContour(), true); }
BENCHMARK(BM_RenderFilledContourToPng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderContouredSurface(benchmark::State& state) { renderLoop(state, signalSurface(), false); }
BENCHMARK(BM_RenderContouredSurface)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderContouredSurfaceToPng(benchmark::State& state) { renderLoop(state, signalSurface(), true); }
BENCHMARK(BM_RenderContouredSurfaceToPng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
