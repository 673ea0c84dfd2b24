// report_bench: how long a report of 20 items without graphs takes over a
// survey of 10,000 data points, split into our part and the converter's:
//   HTML report   generateReport writing the HTML file (our writer and the
//                 items' statistics: details, tables)
//   PDF report    the same into a PDF: our HTML, then htmldoc
//   converter     htmldoc alone on the HTML of the PDF run (the PDF minus
//                 our part)
// Each figure is the median of five runs, in milliseconds of wall-clock time.
//
//   report_bench [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/numbered_file.h"
#include "common/job.h"
#include "report/document/report_document.h"
#include "report/output/report_generator.h"
#include "report/document/report_items.h"
#include "synthetic_survey.h"

namespace {

using namespace corvanta;

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Title page, six details items, seven tables of different values and six
// texts: the kinds a survey report holds besides its graphs.
void addItems(CReportDoc& document) {
  document.appendNew(ReportItemKind::TitlePage);
  const int tableValues[] = {0x01, 0x02, 0x04, 0x80, 0x03, 0x800, 0x07};
  for (int i = 0; i < 7; ++i) {
    if (i < 6) {
      document.appendNew(ReportItemKind::Details);
      const auto row = document.appendNew(ReportItemKind::Text);
      auto& text = static_cast<TextItem&>(document.item(*row));
      text.text = "Section " + std::to_string(i + 1) +
                  ": the measurements of this part of the floor, taken with the adapter's default settings.";
    }
    const auto row = document.appendNew(ReportItemKind::Table);
    auto& table = static_cast<TableItem&>(document.item(*row));
    table.values = tableValues[i];
    table.stdDev = i % 2 == 0 ? tableValues[i] : 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvanta-report-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);

  bench::SyntheticSurveyShape shape;
  shape.dataPoints = 10'000;
  Survey survey = bench::makeSyntheticSurvey(shape);
  const std::string surveyPath = folder / "walk.cvs";
  if (auto failure = saveSurveyFile(survey, surveyPath, SurveyFlavour::SurveyProgram)) {
    std::fprintf(stderr, "report_bench: %s\n", failure->c_str());
    return 1;
  }
  CReportDoc document;
  document.setSurveyFile(surveyPath);
  if (document.surveyError()) {
    std::fprintf(stderr, "report_bench: the survey did not load: %s\n", document.surveyError()->message.c_str());
    return 1;
  }
  addItems(document);
  std::vector<ReportItemHtml> adapters;
  adapters.reserve(document.rowCount());
  for (std::size_t row = 0; row < document.rowCount(); ++row) adapters.emplace_back(document.item(row), document.surveySnapshot());
  std::vector<ReportHtmlItem*> items;
  for (auto& adapter : adapters) items.push_back(&adapter);

  ReportRequest request;
  request.page = reportPageSetup(document.properties(), ReportPageSetup{});
  request.temporaryDirectory = folder.string();
  Job quiet;

  auto timeRun = [&](ReportFormat format, const std::string& name) {
    request.format = format;
    request.outputPath = (folder / name).string();
    std::filesystem::remove(request.outputPath);
    const auto start = std::chrono::steady_clock::now();
    const ReportOutcome outcome = generateReport(items, request, quiet);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!outcome.status.ok()) {
      std::fprintf(stderr, "report_bench: %s\n", outcome.status.message.c_str());
      std::exit(1);
    }
    return ms;
  };

  std::vector<double> html;
  std::vector<double> pdf;
  for (int run = 0; run < runs; ++run) {
    html.push_back(timeRun(ReportFormat::Html, "report.html"));
    pdf.push_back(timeRun(ReportFormat::Pdf, "report.pdf"));
  }
  const double htmlMs = medianOf(html);
  const double pdfMs = medianOf(pdf);
  std::printf("survey: %zu data points; report: %zu items without graphs; median of %d runs\n",
              document.survey().points.size(), document.rowCount() - 1, runs);
  std::printf("HTML report (our writer):   %8.1f ms  (%ju bytes)\n", htmlMs,
              static_cast<std::uintmax_t>(std::filesystem::file_size(folder / "report.html")));
  std::printf("PDF report (ours + htmldoc): %7.1f ms  (%ju bytes)\n", pdfMs,
              static_cast<std::uintmax_t>(std::filesystem::file_size(folder / "report.pdf")));
  std::printf("converter alone (about):     %7.1f ms; our HTML is %.1f %% of the PDF run\n", pdfMs - htmlMs,
              100.0 * htmlMs / pdfMs);
  std::filesystem::remove_all(folder);
  return 0;
}
