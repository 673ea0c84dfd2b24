// corvanta-cli report-template SURVEY.cvs -o REPORT.cvr [--map IMAGE]
//   [--units feet|metres] [--overwrite]: writes a report file to start from.
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "choice_option.h"
#include "commands.h"
#include "console.h"
#include "common/named_files.h"
#include "imaging/image_codec.h"
#include "interruption.h"
#include "output_policy.h"
#include "report/document/report_template.h"

namespace corvanta::cli {
namespace {

struct TemplateOptions {
  std::string input;
  std::string output;
  std::string map;
  DisplayUnit units = DisplayUnit::Feet;
  bool overwrite = false;
  bool json = false;
};

// True only when stat succeeds and the path, after following symbolic links, is a regular file; a
// folder or a missing path gives false.
bool readable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

Action addReportTemplateCommand(CLI::App& app) {
  auto in = std::make_shared<TemplateOptions>();
  CLI::App* command = app.add_subcommand(
      "report-template", "Write a report file with the graphs, tables and details a survey report usually holds");
  command->add_option("survey", in->input, "Survey file (.cvs)")->required();
  command->add_option("-o,--output", in->output, "Report file to write (.cvr is appended when missing)")->required();
  command->add_option("--map", in->map,
                      "Floor plan image for the graphs' backgrounds (default: the survey's own map image, "
                      "when it exists)");
  const std::map<std::string, DisplayUnit> units{{"feet", DisplayUnit::Feet}, {"metres", DisplayUnit::Metres},
                                                 {"meters", DisplayUnit::Metres}};
  command->add_option("--units", in->units, "Display unit of the report's lengths: feet (default) or metres")
      ->transform(choiceOf("--units", units));
  command->add_flag("--overwrite", in->overwrite, "Replace the output when it exists");
  addJsonFlag(*command, in->json);

  return [in]() {
    // Checked before the survey is read, so a bad -o is reported without reading anything.
    const auto output = outputFileName("report-template", "-o", in->output, kReportFileOutput);
    if (!output) return output.error();

    // The survey is read in the report program's flavour, the same one the report will later
    // analyse.
    const SurveyReadResult read = readSurveyFile(in->input, SurveyFlavour::ReportProgram);
    if (!read) return finishWith(readFailure(read.error(), in->input));
    warnAboutSurveyFile(in->input, read.value().truncation);
    const Survey& survey = read.value().survey;

    std::string map = in->map;
    // A --map given on the command line must be a regular file and must decode as a picture. The
    // decoded image is then dropped, and only the path is kept.
    if (!map.empty()) {
      if (!readable(map)) return refuse(map, "cannot open the map image");
      if (auto decoded = loadImageFile(map); !decoded) return refuse(map, "not a picture: " + decoded.error());
    } else if (const auto own = findSurveyMapImage(survey.calibration.image, in->input)) {
      // The survey's own map, as the survey program stored it.
      map = *own;
    }

    const std::string outputs[] = {output.value()};
    const std::string inputs[] = {in->input, map};
    if (const auto refused = refuseOutputs(outputs, inputs, in->overwrite)) return *refused;

    ReportTemplateRequest request;
    // Both names are computed against the output's path rather than the working folder, because
    // the report file refers to them from where it is written.
    request.surveyFile = nameFromReport(output.value(), in->input);
    if (!map.empty()) request.mapImage = nameFromReport(output.value(), map);
    request.unit = in->units;
    // Made in a moment: no progress line.
    Job job;
    auto made = makeTemplateReport(survey, request, job);
    // Any failure from makeTemplateReport is reported as an interruption.
    if (!made) return reportInterruption();
    const CReportDoc& document = made.value();
    // The text is built before writing, and the callback captures it by reference, so `text` must
    // outlive writeOutputs.
    const std::string text = document.text();
    const OutputWrite write{output.value(), [&](ByteSink& sink) { sink.write(text); }};
    if (const int status = writeOutputs({&write, 1}); status != kExitOk) return status;
    if (in->json) {
      // The "map" field is JSON null when no map image is used, and its path otherwise.
      nlohmann::ordered_json mapJson = nullptr;
      if (!map.empty()) mapJson = map;
      // The item count printed is rowCount() - 1, so a document with 9 rows reports 8 items; the
      // text line below does the same.
      printJsonResult({{"output", output.value()}, {"items", document.rowCount() - 1}, {"map", mapJson}});
      return kExitOk;
    }
    std::printf("%s: %zu items\n", output.value().c_str(), document.rowCount() - 1);
    return kExitOk;
  };
}

}  // namespace corvanta::cli
