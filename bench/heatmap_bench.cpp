// How long a heatmap takes, piece by piece, on a surveyor's walk over a
// 200 x 150 ft floor with 1,000, 10,000 and 100,000 samples, at detail
// levels 13 (the default) and 25 (the finest):
//   BM_Extract        the Wi-Fi samples of the survey (one per data point:
//                     the associated access point, every sample kept)
//   BM_Approximate    the multilevel B-spline approximation of those samples
//                     and the grid read from its surface
//   BM_Picture        contour scale, chart and PNG of the finished grid at
//                     800 x 800
//   BM_Heatmap        all of it from the loaded survey, as `heatmap` does
//
// heatmap_bench --write-inputs DIR writes, for the comparison script, each
// survey (walk-N.cvs), its samples (samples-N-dD.csv: x,y,value in feet) and
// the grid it is interpolated onto (grid-N-dD.txt: xMin yMin step cols rows).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "analysis/contour_scale.h"
#include "analysis/value_extraction.h"
#include "analysis/value_grid.h"
#include "chart/chart_renderer.h"
#include "common/atomic_file.h"
#include "common/survey_file.h"
#include "imaging/png_codec.h"
#include "graphs/contour_graph.h"
#include "synthetic_survey.h"

namespace {

using namespace corvanta;

// Each benchmark is run for every sample count at every detail level, which makes 3 x 2 = 6 cases.
constexpr int kSampleCounts[] = {1'000, 10'000, 100'000};
constexpr int kDetailLevels[] = {13, 25};

// The generated floor (80 m x 50 m) shrunk to 200 x 150 ft.
void shrinkToFloor(Survey& survey) {
  // Each factor is the target size over the source size in the same unit. 200 ft is 60,960 mm and
  // 80 m is 80,000 mm, so x shrinks by 0.762. For y, 150 ft is 45,720 mm and 50 m is 50,000 mm,
  // giving 0.9144.
  constexpr double kScaleX = 60'960.0 / 80'000.0;
  constexpr double kScaleY = 45'720.0 / 50'000.0;
  auto scale = [](std::int32_t value, double factor) { return static_cast<std::int32_t>(std::lround(value * factor)); };
  for (DataPoint& point : survey.points) {
    point.position.x = scale(point.position.x, kScaleX);
    point.position.y = scale(point.position.y, kScaleY);
  }
  // The calibration's upper-left corner is scaled with the same factors as the points, so the
  // points keep their place relative to it.
  survey.calibration.xUpperLeft = scale(survey.calibration.xUpperLeft, kScaleX);
  survey.calibration.yUpperLeft = scale(survey.calibration.yUpperLeft, kScaleY);
}

const Survey& walk(int samples) {
  // Each survey is built on first request and kept for the rest of the run. Entries in a std::map
  // never move when others are added, so returned references stay valid.
  static std::map<int, Survey> made;
  auto found = made.find(samples);
  if (found == made.end()) {
    bench::SyntheticSurveyShape shape;
    shape.dataPoints = static_cast<std::size_t>(samples);
    shape.sweep24Percent = 0;
    shape.sweep5Percent = 0;
    Survey survey = bench::makeSyntheticSurvey(shape);
    shrinkToFloor(survey);
    found = made.emplace(samples, std::move(survey)).first;
  }
  return found->second;
}

// A new 2D contour graph of the signal level over the collection area,
// keeping every sample so that there is one per data point.
GraphOptions options(int detail) {
  GraphOptions graph;
  graph.graphSize = GraphSize::CollectionArea;
  graph.dataPointsIncluded = CellSamples::All;
  graph.detailLevel = detail;
  return graph;
}

Result<ValueGrid, GridError> approximateOnGrid(const SampleArrays& samples, const GraphedArea& area,
                                               const GridLayout& layout) {
  // A B-spline lattice is fitted over the area's width and height. It is then evaluated at every
  // grid point, with columns changing fastest to match the order of `gz`. An approximation error
  // is returned as is.
  const ApproximationDomain domain = approximationDomain(area.width(), area.height());
  auto lattice = approximateMultilevelBSpline(samples, domain);
  if (!lattice) return lattice.error();
  // Only cols, rows and gz are filled in here; BM_Approximate reads only gz.
  ValueGrid grid;
  grid.cols = layout.cols;
  grid.rows = layout.rows;
  for (std::int32_t r = 0; r < layout.rows; ++r) {
    for (std::int32_t c = 0; c < layout.cols; ++c) {
      grid.gz.push_back(surfaceAtGridPoint(lattice.value(), domain, layout.step, c, r));
    }
  }
  return grid;
}

std::string encodeHeatmap(const GraphOptions& graph, const ValueGrid& grid) {
  // The contour scale comes from the grid's minimum and maximum. A failed render or PNG encoding
  // gives an empty string, so BM_Picture then reports 0 png_bytes.
  const ContourScale scale = computeContourScale(grid.minimum, grid.maximum, graph.contour);
  ChartSpec chart = contourGraphChart(graph, grid, scale, ContourGraphStyle{}, std::nullopt);
  applyGraphLook(chart, GraphLook{});
  auto rendered = renderChart(chart, 800, 800);
  if (!rendered) return {};
  auto png = encodePng(rendered.value().image);
  return png ? std::move(png.value().bytes) : std::string{};
}

void BM_Extract(benchmark::State& state) {
  const Survey& survey = walk(static_cast<int>(state.range(0)));
  const GraphOptions graph = options(static_cast<int>(state.range(1)));
  // The area and grid layout are computed before the timed loop, so only the extraction is
  // measured.
  const GraphedArea area = computeGraphedArea(graph, survey);
  const GridLayout layout = layoutValueGrid(area, graph.detailLevel);
  std::size_t count = 0;
  for (auto _ : state) {
    const SampleArrays samples = extractWifiSamples(survey, graph, area, layout.step);
    count = samples.size();
    benchmark::DoNotOptimize(samples.value.data());
  }
  // The counter holds the sample count from the last iteration; every iteration sees the same
  // survey, so it does not change.
  state.counters["samples"] = static_cast<double>(count);
}

void BM_Approximate(benchmark::State& state) {
  const Survey& survey = walk(static_cast<int>(state.range(0)));
  const GraphOptions graph = options(static_cast<int>(state.range(1)));
  const GraphedArea area = computeGraphedArea(graph, survey);
  const GridLayout layout = layoutValueGrid(area, graph.detailLevel);
  // Samples are extracted once outside the loop, so only the approximation and grid evaluation are
  // timed.
  const SampleArrays samples = extractWifiSamples(survey, graph, area, layout.step);
  for (auto _ : state) {
    auto grid = approximateOnGrid(samples, area, layout);
    if (!grid) {
      // SkipWithError marks the whole case failed, and the return leaves the timing loop at once.
      state.SkipWithError("the area is too large");
      return;
    }
    benchmark::DoNotOptimize(grid.value().gz.data());
  }
  state.counters["grid_points"] = static_cast<double>(layout.cols) * layout.rows;
}

void BM_Picture(benchmark::State& state) {
  const Survey& survey = walk(static_cast<int>(state.range(0)));
  const GraphOptions graph = options(static_cast<int>(state.range(1)));
  // The value grid is built once outside the timing loop, so BM_Picture measures only the scale,
  // the chart and the PNG.
  auto grid = computeValueGrid(graph, survey, computeGraphedArea(graph, survey));
  if (!grid) {
    state.SkipWithError("the area is too large");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) bytes = encodeHeatmap(graph, grid.value()).size();
  state.counters["png_bytes"] = static_cast<double>(bytes);
}

void BM_Heatmap(benchmark::State& state) {
  const Survey& survey = walk(static_cast<int>(state.range(0)));
  const GraphOptions graph = options(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    // Here the area, the grid and the picture are all computed inside the loop, matching the full
    // path from a loaded survey.
    auto grid = computeValueGrid(graph, survey, computeGraphedArea(graph, survey));
    if (!grid) {
      state.SkipWithError("the area is too large");
      return;
    }
    benchmark::DoNotOptimize(encodeHeatmap(graph, grid.value()).size());
  }
}

// Every pair of sample count and detail level is registered as one case. UseRealTime measures
// wall-clock time rather than CPU time.
void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"samples", "detail"});
  for (int samples : kSampleCounts) {
    for (int detail : kDetailLevels) benchmark->Args({samples, detail});
  }
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Extract)->Apply(sizes);
BENCHMARK(BM_Approximate)->Apply(sizes);
BENCHMARK(BM_Picture)->Apply(sizes);
BENCHMARK(BM_Heatmap)->Apply(sizes);

int writeInputs(const std::string& folder) {
  for (int count : kSampleCounts) {
    Survey survey = walk(count);  // saving may name an untitled survey
    const std::string base = folder + "/";
    if (const auto failure = saveSurveyFile(survey, base + "walk-" + std::to_string(count) + ".cvs",
                                            SurveyFlavour::SurveyProgram)) {
      std::fprintf(stderr, "heatmap_bench: %s\n", failure->c_str());
      return 1;
    }
    for (int detail : kDetailLevels) {
      const GraphOptions graph = options(detail);
      const GraphedArea area = computeGraphedArea(graph, survey);
      const GridLayout layout = layoutValueGrid(area, detail);
      const SampleArrays samples = extractWifiSamples(survey, graph, area, layout.step);
      std::string csv = "x,y,value\n";
      char line[96];
      for (std::size_t i = 0; i < samples.size(); ++i) {
        // The sample x and y are relative to the area's origin, so xMin and yMin are added back to
        // give absolute positions. kDbmOffset is subtracted from each value.
        std::snprintf(line, sizeof line, "%.9g,%.9g,%.9g\n", static_cast<double>(samples.x[i]) + area.xMin,
                      static_cast<double>(samples.y[i]) + area.yMin,
                      static_cast<double>(samples.value[i]) - kDbmOffset);
        csv += line;
      }
      const std::string suffix = std::to_string(count) + "-d" + std::to_string(detail);
      // The 96-byte `line` buffer is reused for the grid description, which holds five integers.
      std::snprintf(line, sizeof line, "%d %d %d %d %d\n", area.xMin, area.yMin, layout.step, layout.cols, layout.rows);
      // replaceFileAtomically returns an error message on failure. The first failure ends
      // writeInputs with status 1.
      if (auto failure = replaceFileAtomically(base + "samples-" + suffix + ".csv", csv)) {
        std::fprintf(stderr, "heatmap_bench: %s\n", failure->c_str());
        return 1;
      }
      if (auto failure = replaceFileAtomically(base + "grid-" + suffix + ".txt", line)) {
        std::fprintf(stderr, "heatmap_bench: %s\n", failure->c_str());
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // This flag is checked before benchmark::Initialize, so the benchmark library never sees it and
  // never reports it as unrecognised.
  if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0) return writeInputs(argv[2]);
  benchmark::Initialize(&argc, argv);
  // Any argument the benchmark library does not know ends the program with status 2.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
