// corvanta-cli merge MAIN.cvs MERGE.cvs [MERGE.cvs ...] -o OUT.cvs
//   [--force-unique] [--overwrite]: combines surveys of one floor.
#include <cstdio>

#include "commands.h"
#include "console.h"
#include "common/numbered_file.h"
#include "interruption.h"
#include "output_policy.h"
#include "common/survey_merge.h"
#include "terminal_progress.h"

namespace corvanta::cli {
namespace {

// Filled by CLI11 while it parses; the action lambda holds it through the shared pointer, so it
// lives on after addMergeCommand returns.
struct MergeOptions {
  std::vector<std::string> inputs;
  std::string output;
  bool forceUnique = false;
  bool overwrite = false;
  bool json = false;
};

}  // namespace

Action addMergeCommand(CLI::App& app) {
  auto options = std::make_shared<MergeOptions>();
  CLI::App* command = app.add_subcommand("merge", "Combine survey files of one floor into a new survey file");
  // At least two files: the first is the main survey and the rest are merged into it in the order
  // given.
  command->add_option("surveys", options->inputs, "The main survey file, then the files to merge into it, in order")
      ->required()
      ->expected(2, -1);
  command->add_option("-o,--output", options->output, "New survey file (.cvs is appended when missing)")->required();
  command->add_flag("--force-unique", options->forceUnique,
                    "Force Access Points found in each Survey File to be unique");
  command->add_flag("--overwrite", options->overwrite, "Replace the output file when it exists");
  addJsonFlag(*command, options->json);
  return [options]() {
    const auto output = outputFileName("merge", "-o", options->output, kSurveyFileOutput);
    if (!output) return output.error();
    const std::string outputs[] = {output.value()};
    // Every survey, the main one too, is passed as an input, so the output can never replace a
    // file being merged; this also makes the output the subject of the interruption message.
    if (const auto refused = refuseOutputs(outputs, options->inputs, options->overwrite)) return *refused;

    SurveyMergeRequest request;
    request.mainPath = options->inputs.front();
    request.mergePaths.assign(options->inputs.begin() + 1, options->inputs.end());
    request.outputPath = output.value();
    request.forceUnique = options->forceUnique;
    request.temporaryDirectory = temporaryDirectory();

    // The merge collects the data points in a temporary file from its start,
    // and stops at its next check when a signal arrives.
    enterWritingPhase();
    // Ordered after enterWritingPhase, so a signal during the merge is only recorded and the merge
    // stops at its next check.
    TerminalProgress progress;
    Job job(progress);
    const SurveyMergeOutcome outcome = mergeSurveyFiles(request, job);
    progress.endLine();
    // Printed after the progress line ends, so the warnings do not land in the middle of it.
    for (const TruncatedMergeInput& input : outcome.truncatedInputs) warnAboutSurveyFile(input.path, input.truncation);
    const Status& status = outcome.status;
    // Checked before the merge's own message: a merge that failed after a signal ends as an
    // interruption, with exit 128 plus the signal's number.
    if (!status.ok() && interrupted()) return reportInterruption();
    // Without a subject in the status, the failure is named after the output file.
    if (!status.ok()) return refuse(status.subject.empty() ? request.outputPath : status.subject, status.message);
    if (options->json) {
      printJsonResult({{"output", request.outputPath},
                       {"main", request.mainPath},
                       {"merged", request.mergePaths},
                       {"message", outcome.successMessage}});
      return kExitOk;
    }
    std::printf("%s\n", outcome.successMessage.c_str());
    return kExitOk;
  };
}

}  // namespace corvanta::cli
