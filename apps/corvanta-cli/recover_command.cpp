// corvanta-cli recover JOURNAL -o SURVEY.cvs [--overwrite] [--json]:
// rebuilds the survey that a recovery journal holds (what was collected up
// to the journal's last flush) and writes it as a survey file.
#include <algorithm>
#include <cstdio>
#include <string>

#include "commands.h"
#include "common/recovery_journal.h"
#include "common/survey_file.h"
#include "console.h"
#include "output_policy.h"

namespace corvanta::cli {
namespace {

struct RecoverOptions {
  std::string journal;
  std::string output;
  bool overwrite = false;
  bool json = false;
};

// Puts the count before the singular or plural noun: countText(1, "byte", "bytes") gives "1 byte",
// and a count of 0 gives "0 bytes".
std::string countText(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

Action addRecoverCommand(CLI::App& app) {
  // Held through a shared_ptr because CLI11 fills these fields during parsing, and the returned
  // action reads them later, after addRecoverCommand has returned.
  auto options = std::make_shared<RecoverOptions>();
  CLI::App* command =
      app.add_subcommand("recover", "Rebuild a survey from the recovery journal of an interrupted collection");
  command->add_option("journal", options->journal, "Recovery journal to read (SURVEY.cvs.journal)")->required();
  command->add_option("-o,--output", options->output, "Survey file to write (.cvs is appended when missing)")
      ->required();
  command->add_flag("--overwrite", options->overwrite, "Replace the output when it exists");
  addJsonFlag(*command, options->json);
  return [options]() {
    // The name and file checks run before the journal is read. A bad -o or a refused output
    // therefore ends the run before any recovery work is done.
    const auto output = outputFileName("recover", "-o", options->output, kSurveyFileOutput);
    if (!output) return output.error();
    const std::string outputs[] = {output.value()};
    // Listing the journal as an input means the output can never be the journal itself, even with
    // --overwrite.
    const std::string inputs[] = {options->journal};
    if (const auto refused = refuseOutputs(outputs, inputs, options->overwrite)) return *refused;

    auto recovered = recoverJournal(options->journal);
    if (!recovered) return refuse(options->journal, recovered.error());
    RecoveredSurvey& result = recovered.value();
    // Only a warning: recovery still goes on from the journal as read.
    if (recoveryJournalInUse(options->journal)) {
      warn(options->journal + ": warning: a running program is still writing this journal; "
                              "what it has flushed so far is recovered");
    }
    Survey& survey = result.survey;
    // A recovered survey is a finished one: its last segment is closed, as
    // Stop and Save close it.
    survey.closeLastSegment();
    // The callback captures `survey` by reference and runs inside writeOutputs on the next line,
    // while the survey is still alive.
    const OutputWrite write{output.value(),
                            [&](ByteSink& sink) { writeSurvey(survey, sink, SurveyFlavour::SurveyProgram); }};
    const int written = writeOutputs({&write, 1});
    if (written != kExitOk) return written;

    // Only points whose isData() holds are counted, so this can be less than survey.points.size().
    const auto dataPoints = static_cast<std::size_t>(
        std::count_if(survey.points.begin(), survey.points.end(), [](const DataPoint& p) { return p.isData(); }));
    if (options->json) {
      printJsonResult({{"output", output.value()},
                       {"journal", options->journal},
                       {"records", result.recordCount},
                       {"dataPoints", dataPoints},
                       {"accessPoints", survey.accessPoints.size()},
                       {"tornRecordDropped", result.tornTailDropped},
                       {"droppedBytes", result.droppedBytes},
                       {"droppedReason", result.droppedReason}});
      return kExitOk;
    }
    // With 1 data point, 3 access points and 12 records this reads "Recovered 1 data point and 3
    // access points from 12 records into OUT".
    std::string line = "Recovered " + countText(dataPoints, "data point", "data points") + " and " +
                       countText(survey.accessPoints.size(), "access point", "access points") + " from " +
                       countText(result.recordCount, "record", "records") + " into " + output.value();
    // The droppedReason and droppedBytes values appear in the text only when a torn last record
    // was dropped.
    line += result.tornTailDropped
                ? "; the torn last record was dropped (" + result.droppedReason + ", " +
                      countText(result.droppedBytes, "byte", "bytes") + ")"
                : "; no record was torn";
    std::printf("%s\n", line.c_str());
    return kExitOk;
  };
}

}  // namespace corvanta::cli
