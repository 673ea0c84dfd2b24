// How long a contour graph's surface takes: computeValueGrid (samples, grid,
// multilevel B-spline approximation, post-processing) over a synthetic
// survey of 100,000 data points at the default detail level 13, in feet.
// Variants: the associated access point reduced to the strongest per cell
// (the new graph's default), every access point of the table kept, the
// spectrum maximum of three channels, and the survey inside a user-defined
// area of about 2041 x 2041 ft, where the approximation works on its largest
// lattice (about 2^22 nodes).
#include <benchmark/benchmark.h>

#include "analysis/value_grid.h"
#include "synthetic_survey.h"

namespace {

const corvanta::Survey& survey() {
  static const corvanta::Survey made = [] {
    corvanta::bench::SyntheticSurveyShape shape;
    shape.dataPoints = 100'000;
    return corvanta::bench::makeSyntheticSurvey(shape);
  }();
  return made;
}

enum Variant { kAssociatedStrongest, kAllAccessPoints, kSpectrum, kLargeArea };

corvanta::GraphOptions optionsFor(int variant) {
  corvanta::GraphOptions options;
  options.displayUnit = corvanta::DisplayUnit::Feet;
  options.graphSize = corvanta::GraphSize::CollectionArea;
  options.detailLevel = 13;
  switch (variant) {
    case kAllAccessPoints:
      options.apsToInclude = "All";
      options.dataPointsIncluded = corvanta::CellSamples::All;
      break;
    case kSpectrum:
      options.source = corvanta::ValueSource::Spectrum;
      options.spectrum.channels = "|1|6|11";
      break;
    case kLargeArea:
      options.graphSize = corvanta::GraphSize::UserDefined;
      options.xAxisRangeMinMm = options.yAxisRangeMinMm = -311'000;
      options.xAxisRangeMaxMm = options.yAxisRangeMaxMm = 311'000;
      break;
    default: break;
  }
  return options;
}

void BM_ComputeValueGrid(benchmark::State& state) {
  const corvanta::GraphOptions options = optionsFor(static_cast<int>(state.range(0)));
  const corvanta::GraphedArea area = corvanta::computeGraphedArea(options, survey());
  std::size_t samples = 0;
  for (auto _ : state) {
    auto grid = corvanta::computeValueGrid(options, survey(), area);
    if (!grid) {
      state.SkipWithError("the grid could not be made");
      return;
    }
    samples = grid.value().sampleCount;
    benchmark::DoNotOptimize(grid.value().gz.data());
  }
  state.counters["samples"] = static_cast<double>(samples);
  state.counters["area_w"] = static_cast<double>(area.width());
  state.counters["area_h"] = static_cast<double>(area.height());
}
BENCHMARK(BM_ComputeValueGrid)
    ->ArgName("variant")
    ->DenseRange(kAssociatedStrongest, kLargeArea)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
