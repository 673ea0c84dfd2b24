// corvanta-cli kmz SURVEY.cvs -o OUT.kmz [--set KEY=VALUE ...]
//   [--units feet|metres] [--temp-dir DIR] [--overwrite]: the Google Earth
//   file of a survey, as the survey program's Google Earth export writes it.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "choice_option.h"
#include "commands.h"
#include "console.h"
#include "common/data_folders.h"
#include "common/named_files.h"
#include "common/number_text.h"
#include "common/survey_file.h"
#include "interruption.h"
#include "kmz_options.h"
#include "output_policy.h"
#include "export/googleearth/export_options.h"
#include "export/googleearth/google_earth_export.h"
#include "export/googleearth/graph_list.h"
#include "export/googleearth/kml_document.h"
#include "export/googleearth/tents.h"
#include "common/georeference.h"
#include "survey_choices.h"
#include "terminal_progress.h"

namespace corvanta::cli {
namespace {

struct KmzOptions {
  std::string input;
  std::string output;
  std::vector<std::string> settings;
  DisplayUnit units = DisplayUnit::Feet;
  std::string temporaryDirectory;
  bool overwrite = false;
  bool json = false;
};

// The default of an option as shown: an empty text as "(empty)".
std::string defaultText(const GoogleEarthExportOptionInfo& option) {
  const std::string value = googleEarthExportOptionDefault(option.key);
  return value.empty() ? "(empty)" : value;
}

// Every option, one a line: KEY, default, range, meaning, separated by tabs.
void printOptionKeys() {
  for (const GoogleEarthExportOptionInfo& option : googleEarthExportOptionTable()) {
    std::printf("%.*s\t%s\t%s\t%.*s\n", static_cast<int>(option.key.size()), option.key.data(),
                defaultText(option).c_str(), googleEarthExportOptionRangeText(option).c_str(),
                static_cast<int>(option.meaning.size()), option.meaning.data());
  }
}

// The options for the help text: key and its meaning, then default and range.
std::string optionKeysHelp() {
  std::string help = "Keys of --set KEY=VALUE (also: corvanta-cli kmz --list-keys):\n";
  for (const GoogleEarthExportOptionInfo& option : googleEarthExportOptionTable()) {
    help += "  " + std::string(option.key) + "\n      " + std::string(option.meaning) + "\n      default " +
            defaultText(option) + ", " + googleEarthExportOptionRangeText(option) + "\n";
  }
  return help;
}

}  // namespace

Action addKmzCommand(CLI::App& app) {
  auto in = std::make_shared<KmzOptions>();
  CLI::App* command = app.add_subcommand("kmz", "Export a survey as a Google Earth file (.kmz)");
  command->add_option("survey", in->input, "Survey file (.cvs); it needs a geo-reference")->required();
  command->add_option("-o,--output", in->output, "Google Earth file to write (.kmz is appended when missing)")
      ->required();
  command->add_option("--set", in->settings,
                      "An export option as KEY=VALUE, for example GEGraphEachAP=1; repeatable; the keys are "
                      "listed below")
      ->allow_extra_args(false);
  // Answered while the command line is read, before the survey and -o are
  // asked for.
  command->add_flag_callback(
             "--list-keys",
             [] {
               printOptionKeys();
               throw CLI::Success();
             },
             "Print every --set key with its default, range and meaning, one a line separated by tabs, and exit")
      ->trigger_on_parse();
  command->footer(optionKeysHelp());
  const std::map<std::string, DisplayUnit> units{{"feet", DisplayUnit::Feet}, {"metres", DisplayUnit::Metres},
                                                 {"meters", DisplayUnit::Metres}};
  command->add_option("--units", in->units, "Unit of the texts: feet (default) or metres")
      ->transform(choiceOf("--units", units));
  // The export makes no temporary file (its archive is made beside the
  // output); the option stays for the scripts that pass it.
  command->add_option("--temp-dir", in->temporaryDirectory, "Accepted and unused: the export makes no temporary files");
  command->add_flag("--overwrite", in->overwrite, "Replace the output when it exists");
  addJsonFlag(*command, in->json);

  return [in]() {
    auto settings = parseSettings(in->settings);
    if (!settings) return usageError("kmz", settings.error());
    const GoogleEarthExportOptions options = readGoogleEarthExportOptions(settings.value());

    // The export dialog's OK rule: Wi-Fi graphs asked for with nothing to
    // graph them by would give an empty coverage folder.
    if (options.wifiOptionsLackGraphChoice()) {
      return usageError("kmz",
                        "Wi-Fi graphs are asked for but nothing is chosen to graph; set GEGraphEachAP, "
                        "GEGraphGroupedBySSID or GEGraphAllCombined to 1");
    }
    const auto output = outputFileName("kmz", "-o", in->output, kGoogleEarthOutput);
    if (!output) return output.error();

    SurveyReadResult read = readSurveyFile(in->input, SurveyFlavour::SurveyProgram);
    if (!read) return finishWith(readFailure(read.error(), in->input));
    warnAboutSurveyFile(in->input, read.value().truncation);
    const auto snapshot = std::make_shared<const Survey>(std::move(read.value().survey));
    const Survey& survey = *snapshot;
    if (const auto problem = apsToIncludeProblem(options.apsToInclude, survey)) return usageError("kmz", *problem);
    if (!geoReferenceOf(survey.calibration).exists()) {
      return finishWith(Status::inputRefused(std::string(kNoGeoReferenceMessage), in->input));
    }

    GoogleEarthExportRequest request;
    request.survey = snapshot;
    request.options = options;
    request.unit = in->units;
    // The icons to pack lie in the data folder, beside the placeholder map picture.
    request.dataDirectory = dataFolder();
    std::vector<std::string> inputs{in->input};
    if (options.includeImageMap && canOverlayMap(survey.calibration)) {
      const auto mapImage = findSurveyMapImage(survey.calibration.image, in->input);
      if (!mapImage) {
        return finishWith(Status::inputRefused("the map image \"" + survey.calibration.image +
                                                   "\" is not found, so it cannot be packed (GEIncludeImageMap=1)",
                                               in->input));
      }
      request.mapImageFile = *mapImage;
      inputs.push_back(*mapImage);
    }
    const std::string outputs[] = {output.value()};
    if (const auto refused = refuseOutputs(outputs, inputs, in->overwrite)) return *refused;

    // The export writes only its output, through the atomic helper, and
    // stops at its next check when a signal arrives.
    enterWritingPhase();
    TerminalProgress progress;
    Job job(progress);
    const GoogleEarthExportOutcome outcome = exportGoogleEarth(output.value(), buildGoogleEarthDocument, request, job);
    progress.endLine();
    const Status& status = outcome.status;
    if (status.ok() && in->json) {
      printJsonResult({{"output", output.value()}, {"kmlBytes", outcome.kmlBytes}});
      return kExitOk;
    }
    if (status.ok()) {
      std::printf("%s\n", output.value().c_str());
      return kExitOk;
    }
    if (!status.cancelled() && !interrupted() && !outcome.reason.empty()) {
      std::fflush(stdout);
      std::fprintf(stderr, "corvanta-cli: %s\n", outcome.reason.c_str());
    }
    // Say what the message is about: the survey when it was refused, else
    // what the status names (the output).
    std::string subject = status.subject;
    if (subject.empty()) subject = status.kind == StatusKind::InputRefused ? in->input : output.value();
    return finishWith(status, subject);
  };
}

}  // namespace corvanta::cli
