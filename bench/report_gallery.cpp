// report-gallery OUTDIR: the template report of the bundled example survey
// as an HTML report in OUTDIR (OUTDIR/report.html with one picture per
// graph), so that a person can look at every kind of graph a report holds.
//
//   report-gallery OUTDIR [SURVEY.cvs [MAP]]
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/job.h"
#include "common/survey_file.h"
#include "graphs/graph_production.h"
#include "report/output/report_generator.h"
#include "report/document/report_template.h"

int main(int argc, char** argv) {
  using namespace corvanta;
  if (argc < 2) {
    std::fprintf(stderr, "usage: report-gallery OUTDIR [SURVEY.cvs [MAP]]\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  const std::string surveyPath = argc > 2 ? argv[2] : CORVANTA_EXAMPLES_DIR "/office/office.cvs";
  const std::string mapPath = argc > 3 ? argv[3] : argc > 2 ? "" : CORVANTA_EXAMPLES_DIR "/office/floor-plan.png";

  const SurveyReadResult read = readSurveyFile(surveyPath, SurveyFlavour::ReportProgram);
  if (!read) {
    std::fprintf(stderr, "report-gallery: %s: %s\n", surveyPath.c_str(), read.error().message.c_str());
    return 1;
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "report-gallery: %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }

  ReportTemplateRequest request;
  request.surveyFile = surveyPath;
  request.mapImage = mapPath;
  CReportDoc document = makeTemplateReport(read.value().survey, request);

  GraphSettings graphs;
  graphs.mapImagePath = mapPath;
  graphs.installDirectory = CORVANTA_DATA_DIR;
  graphs.showMessage = [](const std::string& message) { std::fprintf(stderr, "report-gallery: %s\n", message.c_str()); };
  const auto snapshot = std::make_shared<const Survey>(read.value().survey);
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
  const ReportOutcome outcome = generateReport(items, report, quiet);
  if (!outcome.status.ok()) {
    std::fprintf(stderr, "report-gallery: %s\n", outcome.status.message.c_str());
    return 1;
  }
  std::printf("%s (%zu items)\n", outcome.outputPath.c_str(), document.rowCount() - 1);
  return 0;
}
