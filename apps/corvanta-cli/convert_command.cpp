// corvanta-cli convert IN.cvs OUT.cvs [--flavour survey|report] [--overwrite]:
// reads a survey file of any version and writes it as version 12,
// atomically.
#include <map>
#include <utility>
#include <vector>

#include "choice_option.h"
#include "commands.h"
#include "console.h"
#include "common/survey_file.h"
#include "output_policy.h"

namespace corvanta::cli {
namespace {

struct ConvertOptions {
  std::string input;
  std::string output;
  SurveyFlavour flavour = SurveyFlavour::SurveyProgram;
  bool overwrite = false;
  bool json = false;
};

}  // namespace

Action addConvertCommand(CLI::App& app) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* command = app.add_subcommand("convert", "Read a survey file and write it as format version 12");
  command->add_option("input", options->input, "Survey file to read")->required();
  command->add_option("output", options->output, "Survey file to write (.cvs is appended when missing)")->required();
  const std::vector<std::pair<std::string, SurveyFlavour>> flavours{{"survey", SurveyFlavour::SurveyProgram},
                                                                    {"report", SurveyFlavour::ReportProgram}};
  command->add_option("--flavour", options->flavour, "Reader and writer to use: survey (default) or report")
      ->transform(choiceOf("--flavour", flavours));
  command->add_flag("--overwrite", options->overwrite, "Replace the output when it exists");
  addJsonFlag(*command, options->json);
  return [options]() {
    const auto output = outputFileName("convert", "OUT", options->output, kSurveyFileOutput);
    if (!output) return output.error();
    const std::string outputs[] = {output.value()};
    const std::string inputs[] = {options->input};
    if (const auto refused = refuseOutputs(outputs, inputs, options->overwrite)) return *refused;

    SurveyReadResult result = readSurveyFile(options->input, options->flavour);
    if (!result) return finishWith(readFailure(result.error(), options->input));
    warnAboutSurveyFile(options->input, result.value().truncation);
    Survey& survey = result.value().survey;
    // A converted survey is a finished one: its last segment is closed, as
    // the survey program closes it on Save.
    survey.closeLastSegment();
    const OutputWrite write{output.value(), [&](ByteSink& sink) { writeSurvey(survey, sink, options->flavour); }};
    const int written = writeOutputs({&write, 1});
    if (written != kExitOk || !options->json) return written;
    printJsonResult({{"output", output.value()},
                     {"version", 12},
                     {"flavour", options->flavour == SurveyFlavour::SurveyProgram ? "survey" : "report"},
                     {"dataPoints", survey.points.size()},
                     {"accessPoints", survey.accessPoints.size()}});
    return kExitOk;
  };
}

}  // namespace corvanta::cli
