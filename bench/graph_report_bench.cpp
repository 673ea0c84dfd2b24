// graph_report_bench: the template report of a survey of 10,000 data points
// as an HTML report, all graphs included.
//
// First each graph alone, with where its time goes: analysis (collecting,
// interpolating, statistics), drawing (the chart, and the survey map under
// it when it has one), and encoding the PNG picture. Then the whole report
// through generateReport, as the report program writes it. Prints every
// graph, the three slowest, and the total. Wall-clock milliseconds.
//
//   graph_report_bench [POINTS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/job.h"
#include "imaging/png_codec.h"
#include "graphs/graph_production.h"
#include "report/output/html_writer.h"
#include "report/output/report_generator.h"
#include "report/document/report_template.h"
#include "synthetic_survey.h"

namespace {

using namespace corvanta;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct GraphTime {
  std::string title;
  int width = 0;
  int height = 0;
  double analysis = 0.0;
  double drawing = 0.0;
  double map = 0.0;
  double encoding = 0.0;
  double total() const { return analysis + drawing + map + encoding; }
};

}  // namespace

int main(int argc, char** argv) {
  bench::SyntheticSurveyShape shape;
  shape.dataPoints = argc > 1 ? static_cast<std::size_t>(std::max(100, std::atoi(argv[1]))) : 10000;
  // Six physical access points with two radios each: a floor's worth, and
  // one graph per radio in the template.
  shape.accessPoints = 12;
  const Survey survey = bench::makeSyntheticSurvey(shape);

  ReportTemplateRequest request;
  request.surveyFile = "synthetic.cvs";
  CReportDoc document = makeTemplateReport(survey, request);

  GraphSettings graphs;
  graphs.installDirectory = CORVANTA_DATA_DIR;
  graphs.showMessage = [](const std::string& message) { std::fprintf(stderr, "message: %s\n", message.c_str()); };

  // The picture sizes of an HTML report at the default resolution.
  StringByteSink sink;
  ReportPageSetup page;
  ReportHtmlWriter writer(sink, "/tmp/report.html", page);
  writer.configure(1, ReportOutputMode::Html);

  std::vector<GraphTime> times;
  for (std::size_t row = 1; row < document.rowCount(); ++row) {
    const auto* item = dynamic_cast<const GraphItem*>(&document.item(row));
    if (item == nullptr) continue;
    const PixelSize size = writer.reportImageSize(figureShapeOf(item->subType()), item->orientation);
    GraphTime time;
    time.title = item->title;
    time.width = size.width;
    time.height = size.height;
    const ProducedGraph produced =
        produceGraph(*item, item->title, survey, graphs, size.width, size.height, GraphTarget::Report);
    time.analysis = produced.timings.analysisMs;
    time.drawing = produced.timings.drawingMs;
    time.map = produced.timings.mapMs;
    if (produced.picture) {
      const Clock::time_point start = Clock::now();
      auto png = encodePng(*produced.picture, 5);
      time.encoding = msSince(start);
      if (!png) std::fprintf(stderr, "%s: %s\n", item->title.c_str(), png.error().c_str());
    }
    times.push_back(time);
  }

  std::printf("%zu data points, %zu access points, %zu graphs\n\n", survey.points.size(), survey.accessPoints.size(),
              times.size());
  std::printf("%-44s %9s %9s %9s %9s %9s\n", "graph", "analysis", "drawing", "map", "encoding", "total");
  double sum = 0.0;
  for (const GraphTime& time : times) {
    std::printf("%-44s %9.1f %9.1f %9.1f %9.1f %9.1f\n", time.title.c_str(), time.analysis, time.drawing, time.map,
                time.encoding, time.total());
    sum += time.total();
  }
  std::printf("%-44s %49.1f\n\n", "all graphs, one after another", sum);

  std::vector<GraphTime> slowest = times;
  std::sort(slowest.begin(), slowest.end(), [](const GraphTime& a, const GraphTime& b) { return a.total() > b.total(); });
  std::printf("slowest:\n");
  for (std::size_t i = 0; i < std::min<std::size_t>(3, slowest.size()); ++i) {
    const GraphTime& time = slowest[i];
    std::printf("  %s (%dx%d): %.1f ms = analysis %.1f + drawing %.1f + map %.1f + encoding %.1f\n",
                time.title.c_str(), time.width, time.height, time.total(), time.analysis, time.drawing, time.map,
                time.encoding);
  }

  // The whole report, as written by the report program.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvanta-graph-report-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto snapshot = std::make_shared<const Survey>(survey);
  graphs.mapCache = std::make_shared<SurveyMapCache>();
  std::vector<ReportItemHtml> adapters;
  adapters.reserve(document.rowCount());
  std::vector<ReportHtmlItem*> items;
  for (std::size_t row = 0; row < document.rowCount(); ++row) {
    adapters.emplace_back(document.item(row), snapshot, &graphs);
    items.push_back(&adapters.back());
  }
  ReportRequest report;
  report.format = ReportFormat::Html;
  report.outputPath = (folder / "report.html").string();
  report.temporaryDirectory = folder.string();
  Job quiet;
  const Clock::time_point start = Clock::now();
  const ReportOutcome outcome = generateReport(items, report, quiet);
  const double whole = msSince(start);
  std::filesystem::remove_all(folder);
  if (!outcome.status.ok()) {
    std::fprintf(stderr, "report failed: %s\n", outcome.status.message.c_str());
    return 1;
  }
  std::printf("\nwhole HTML report (%zu items): %.0f ms\n", document.rowCount() - 1, whole);
  return 0;
}
