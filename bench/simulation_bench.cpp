// How fast the site simulator makes surveys: 100,000 data points of the
// example office (nine access points, six of them ours, and a microwave oven), with and without
// spectrum sweeps. Reports data points per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "survey/sim/site_reader.h"
#include "survey/sim/simulated_survey.h"

namespace {

const corvanta::sim::Site& exampleSite() {
  static const corvanta::sim::Site site = [] {
    auto read = corvanta::sim::readSiteFile(CORVANTA_EXAMPLES_DIR "/office/site.json");
    if (!read) {
      std::fprintf(stderr, "simulation_bench: %s\n", read.error().c_str());
      std::exit(1);
    }
    return std::move(read).value();
  }();
  return site;
}

void BM_SimulateSurvey(benchmark::State& state) {
  corvanta::sim::SimulationOptions options;
  options.targetPoints = static_cast<std::size_t>(state.range(0));
  options.spectrum = state.range(1) != 0;
  std::size_t points = 0;
  for (auto _ : state) {
    const corvanta::Survey survey = corvanta::sim::simulateSurvey(exampleSite(), options);
    points += survey.points.size();
    benchmark::DoNotOptimize(survey.points.data());
  }
  state.counters["points_per_second"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimulateSurvey)
    ->ArgsProduct({{100'000}, {0, 1}})
    ->ArgNames({"points", "spectrum"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
