// corvanta-cli report REPORT.cvr -o OUT [options]: generates the report of a
// report file as the report program's Generate Report command does, as HTML
// or PDF.
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "choice_option.h"
#include "commands.h"
#include "console.h"
#include "common/numbered_file.h"
#include "interruption.h"
#include "output_policy.h"
#include "graphs/graph_production.h"
#include "report/document/report_document.h"
#include "report/output/report_generator.h"
#include "report/document/report_items.h"
#include "terminal_progress.h"

namespace corvanta::cli {
namespace {

enum class Paper { Letter, A4 };

// Defaults match the help text: picture resolution 1, Letter paper, feet.
struct ReportOptions {
  std::string input;
  std::string output;
  std::optional<ReportFormat> format;
  std::string survey;
  int imageResolution = 1;
  Paper paper = Paper::Letter;
  DisplayUnit units = DisplayUnit::Feet;
  std::string temporaryDirectory;
  bool monochrome = false;
  bool overwrite = false;
  bool json = false;
};

// The format the output's name asks for, when it has a known extension.
std::optional<ReportFormat> formatOfName(const std::string& path) {
  // Compares the end of the whole path without case: "Out.PDF" gives Pdf, "a.htm" gives Html, and
  // "out" or "out.txt" give none.
  if (endsWithIgnoringCase(path, ".pdf")) return ReportFormat::Pdf;
  if (endsWithIgnoringCase(path, ".html") || endsWithIgnoringCase(path, ".htm")) return ReportFormat::Html;
  return std::nullopt;
}

}  // namespace

// Registers the report subcommand and returns its action. The action orders its steps cheapest
// first: format and name, then opening the report, then the output refusals, then generation.
Action addReportCommand(CLI::App& app) {
  auto in = std::make_shared<ReportOptions>();
  CLI::App* command = app.add_subcommand("report", "Generate the HTML or PDF report of a report file");
  command->add_option("report", in->input, "Report file (.cvr)")->required();
  command->add_option("-o,--output", in->output, "Report to write (.html or .pdf is appended when missing)")
      ->required();
  const std::map<std::string, ReportFormat> formats{{"html", ReportFormat::Html}, {"pdf", ReportFormat::Pdf}};
  command->add_option("--format", in->format, "html or pdf (default: from the output's extension)")
      ->transform(choiceOf("--format", formats));
  command->add_option("--survey", in->survey, "Survey file to analyse instead of the one the report names");
  // Only "0", "1" and "2" are accepted, and the number is passed on unchanged as
  // request.imageResolution.
  command->add_option("--image-res", in->imageResolution, "Picture resolution: 0 (96 dpi), 1 (144, default), 2 (192)")
      ->transform(choiceOf("--image-res", std::vector<std::pair<std::string, int>>{{"0", 0}, {"1", 1}, {"2", 2}}));
  const std::map<std::string, Paper> papers{{"letter", Paper::Letter}, {"a4", Paper::A4}};
  command->add_option("--paper", in->paper, "letter (default) or a4")
      ->transform(choiceOf("--paper", papers));
  // Both spellings of metres map to the same unit.
  const std::map<std::string, DisplayUnit> units{{"feet", DisplayUnit::Feet}, {"metres", DisplayUnit::Metres},
                                                 {"meters", DisplayUnit::Metres}};
  command->add_option("--units", in->units, "Display unit: feet (default) or metres")
      ->transform(choiceOf("--units", units));
  command->add_option("--temp-dir", in->temporaryDirectory, "Folder for temporary files (default $TMPDIR or /tmp)");
  command->add_flag("--monochrome", in->monochrome, "Draw the graphs in greys");
  command->add_flag("--overwrite", in->overwrite, "Replace the output when it exists");
  addJsonFlag(*command, in->json);

  return [in]() {
    // --format takes precedence over the extension. For "-o out.pdf --format html", HTML is
    // chosen, and outputFileName then refuses out.pdf because .pdf is not one of the HTML report's
    // extensions.
    const std::optional<ReportFormat> format = in->format ? in->format : formatOfName(in->output);
    if (!format) {
      // With no --format and a name such as "out" or "out.txt", no format can be chosen, so the
      // run stops before the report is opened.
      return usageError("report", "cannot tell the format from \"" + in->output + "\"; give --format html or pdf");
    }
    const auto output = outputFileName("report", "-o", in->output,
                                       *format == ReportFormat::Pdf ? kPdfReportOutput : kHtmlReportOutput);
    if (!output) return output.error();

    // The --units choice becomes the document items' default display unit, and it is also used for
    // the page setup and graph settings below.
    ReportItemDefaults defaults;
    defaults.displayUnit = in->units;
    auto opened = CReportDoc::open(in->input, defaults);
    if (!opened) return finishWith(readFailure(opened.error(), in->input));
    CReportDoc& document = opened.value();
    if (const auto& truncation = document.reportTruncation()) {
      warn(in->input + ": warning: " + truncation->message);
    }
    // A survey named on the command line is relative to the working folder,
    // not to the report's.
    if (!in->survey.empty()) document.setSurveyFile(std::filesystem::absolute(in->survey).lexically_normal());
    if (const auto& surveyError = document.surveyError()) {
      // The report still opens, as in the report program; its items then
      // show an empty survey.
      warn(document.resolvedSurveyPath() + ": warning: " + readFailureText(*surveyError));
    }
    warnAboutSurveyFile(document.resolvedSurveyPath(), document.surveyTruncation());

    ReportRequest request;
    request.format = *format;
    request.outputPath = output.value();
    request.imageResolution = in->imageResolution;
    ReportPageSetup program;
    // paperSize and units are coded 0 for Letter or feet and 1 for A4 or metres. reportPageSetup
    // then combines these program settings with the document's own properties.
    program.paperSize = in->paper == Paper::Letter ? 0 : 1;
    program.paperWidth = in->paper == Paper::Letter ? 850 : 827;
    program.paperHeight = in->paper == Paper::Letter ? 1100 : 1169;
    program.units = in->units == DisplayUnit::Feet ? 0 : 1;
    request.page = reportPageSetup(document.properties(), program);
    request.temporaryDirectory = temporaryDirectory(in->temporaryDirectory);

    const std::string outputs[] = {request.outputPath};
    // The survey and map image the report resolves count as inputs, so the report cannot be
    // written over either of them. Inputs that do not exist are left alone by refuseOutputs.
    const std::string inputs[] = {in->input, document.resolvedSurveyPath(), document.resolvedMapImagePath()};
    // This check can only run after the document is opened, because the resolved survey and map
    // paths are not known before then.
    if (const auto refused = refuseOutputs(outputs, inputs, in->overwrite)) return *refused;

    GraphSettings graphs = commandLineGraphSettings(in->units);
    graphs.mapImagePath = document.resolvedMapImagePath();
    graphs.reportPath = document.path();
    graphs.monochrome = in->monochrome;

    // The run's graphs decode the survey map once.
    graphs.mapCache = std::make_shared<SurveyMapCache>();

    // The adapters own one item per row, and `items` holds raw pointers into them for
    // generateReport. Both `adapters` and `graphs`, which each adapter points at, must outlive
    // generation.
    std::vector<std::unique_ptr<ReportItemHtml>> adapters;
    std::vector<ReportHtmlItem*> items;
    for (std::size_t row = 0; row < document.rowCount(); ++row) {
      adapters.push_back(std::make_unique<ReportItemHtml>(document.item(row), document.surveySnapshot(), &graphs));
      items.push_back(adapters.back().get());
    }
    // The report makes its pictures and (for a PDF) its temporary HTML from
    // its start, and stops at its next check when a signal arrives.
    enterWritingPhase();
    TerminalProgress progress;
    Job job(progress);
    // Progress goes to the terminal line through job; endLine is called before any message or
    // result is printed.
    const ReportOutcome outcome = generateReport(items, request, job);
    progress.endLine();
    const Status& status = outcome.status;
    // What is wrong with the report names the report; anything else the output.
    if (!status.ok()) return finishWith(status, status.kind == StatusKind::InputRefused ? in->input : request.outputPath);
    if (in->json) {
      printJsonResult({{"output", outcome.outputPath},
                       {"format", *format == ReportFormat::Pdf ? "pdf" : "html"},
                       {"survey", document.resolvedSurveyPath()},
                       {"items", items.size()}});
      return kExitOk;
    }
    // Without --json, only the written path is printed, as generateReport reports it in
    // outcome.outputPath.
    std::printf("%s\n", outcome.outputPath.c_str());
    return kExitOk;
  };
}

}  // namespace corvanta::cli
