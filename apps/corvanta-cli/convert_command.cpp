// corvanta-cli convert IN.cvs OUT.cvs [--flavour survey|report]: reads a
// survey file of any version and writes it as version 12, atomically.
#include <map>

#include "commands.h"
#include "common/survey_file.h"

namespace corvanta::cli {
namespace {

struct ConvertOptions {
  std::string input;
  std::string output;
  SurveyFlavour flavour = SurveyFlavour::SurveyProgram;
};

}  // namespace

Action addConvertCommand(CLI::App& app) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* command = app.add_subcommand("convert", "Read a survey file and write it as format version 12");
  command->add_option("input", options->input, "Survey file to read")->required();
  command->add_option("output", options->output, "Survey file to write")->required();
  const std::map<std::string, SurveyFlavour> flavours{{"survey", SurveyFlavour::SurveyProgram},
                                                      {"report", SurveyFlavour::ReportProgram}};
  command->add_option("--flavour", options->flavour, "Reader and writer to use: survey (default) or report")
      ->transform(CLI::CheckedTransformer(flavours, CLI::ignore_case));
  return [options]() {
    SurveyReadResult result = readSurveyFile(options->input, options->flavour);
    if (!result) return refuse(options->input, readFailureText(result.error()));
    warnIfCutShort(options->input, result.value().truncation);
    if (const auto failure = saveSurveyFile(result.value().survey, options->output, options->flavour)) {
      return refuse(options->output, *failure);
    }
    return kExitOk;
  };
}

}  // namespace corvanta::cli
