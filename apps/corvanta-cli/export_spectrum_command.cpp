// corvanta-cli export-spectrum SURVEY.cvs --format wsr24|wsr5|csv -o OUT
//   [--overwrite]: the survey's sweeps as a Chanalyzer sweep file or a CSV
//   file.
#include <ctime>
#include <map>

#include "choice_option.h"
#include "commands.h"
#include "console.h"
#include "common/survey_file.h"
#include "output_policy.h"
#include "export/spectrum_export.h"

namespace corvanta::cli {
namespace {

struct ExportOptions {
  std::string input;
  std::string output;
  SpectrumExportFormat format = SpectrumExportFormat::Wsr24;
  bool overwrite = false;
  bool json = false;
};

}  // namespace

Action addExportSpectrumCommand(CLI::App& app) {
  auto options = std::make_shared<ExportOptions>();
  CLI::App* command =
      app.add_subcommand("export-spectrum", "Write a survey's spectrum sweeps as a .wsr file of one band or a CSV file");
  command->add_option("survey", options->input, "Survey file (.cvs)")->required();
  const std::map<std::string, SpectrumExportFormat> formats{
      {"wsr24", SpectrumExportFormat::Wsr24}, {"wsr5", SpectrumExportFormat::Wsr5}, {"csv", SpectrumExportFormat::Csv}};
  command->add_option("--format", options->format, "wsr24 (2.4 GHz sweeps), wsr5 (5 GHz sweeps) or csv (2.4 GHz)")
      ->required()
      ->transform(choiceOf("--format", formats));
  command->add_option("-o,--output", options->output, "File to write (.wsr or .csv is appended when missing)")
      ->required();
  command->add_flag("--overwrite", options->overwrite, "Replace the output when it exists");
  addJsonFlag(*command, options->json);
  return [options]() {
    const OutputFormat& format = options->format == SpectrumExportFormat::Csv ? kCsvOutput : kSweepFileOutput;
    const auto output = outputFileName("export-spectrum", "-o", options->output, format);
    if (!output) return output.error();
    const std::string outputs[] = {output.value()};
    const std::string inputs[] = {options->input};
    if (const auto refused = refuseOutputs(outputs, inputs, options->overwrite)) return *refused;

    const SurveyReadResult result = readSurveyFile(options->input, SurveyFlavour::SurveyProgram);
    if (!result) return finishWith(readFailure(result.error(), options->input));
    warnAboutSurveyFile(options->input, result.value().truncation);
    auto bytes = spectrumExportBytes(result.value().survey, options->format, output.value(), std::time(nullptr));
    if (!bytes) return refuse(options->input, bytes.error());
    const OutputWrite write{output.value(), [&](ByteSink& sink) { sink.write(bytes.value().bytes); }};
    const int written = writeOutputs({&write, 1});
    if (written != kExitOk || !options->json) return written;
    const char* formatName = options->format == SpectrumExportFormat::Wsr24  ? "wsr24"
                             : options->format == SpectrumExportFormat::Wsr5 ? "wsr5"
                                                                             : "csv";
    printJsonResult({{"output", output.value()}, {"format", formatName}, {"bytes", bytes.value().bytes.size()}});
    return kExitOk;
  };
}

}  // namespace corvanta::cli
