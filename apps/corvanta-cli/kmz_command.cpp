// corvanta-cli kmz SURVEY.cvs -o OUT.kmz [--set KEY=VALUE ...]
//   [--units feet|metres] [--temp-dir DIR] [--overwrite]: the Google Earth
//   file of a survey, as the survey program's Google Earth export writes it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "common/numbered_file.h"
#include "common/survey_file.h"
#include "survey/googleearth/export_options.h"
#include "survey/googleearth/google_earth_export.h"
#include "survey/googleearth/kml_document.h"
#include "survey/googleearth/tents.h"
#include "survey/positioning/georeference.h"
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
};

// Options that hold a text; every other option holds a whole number.
bool isTextOption(std::string_view key) { return key == "GEAPsToInclude" || key == "GEIconHost"; }

bool isWholeNumber(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The settings map of the --set values, or the message of the first that is
// not KEY=VALUE with a known key and a value of the key's kind.
Result<std::map<std::string, std::string>, std::string> parseSettings(const std::vector<std::string>& assignments) {
  std::map<std::string, std::string> settings;
  for (const std::string& assignment : assignments) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
      return "--set needs KEY=VALUE, not \"" + assignment + "\"";
    }
    const std::string key = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    if (!isGoogleEarthExportOptionKey(key)) {
      return "unknown option \"" + key + "\" (see corvanta-cli kmz --help for the keys)";
    }
    if (!isTextOption(key) && !isWholeNumber(value)) {
      return "the value of " + key + " must be a whole number, not \"" + value + "\"";
    }
    settings[key] = value;
  }
  return settings;
}

std::string optionKeysHelp() {
  std::string keys;
  for (std::string_view key : googleEarthExportOptionKeys()) {
    if (!keys.empty()) keys += ", ";
    keys += key;
  }
  return keys;
}

}  // namespace

Action addKmzCommand(CLI::App& app) {
  auto in = std::make_shared<KmzOptions>();
  CLI::App* command = app.add_subcommand("kmz", "Export a survey as a Google Earth file (.kmz)");
  command->add_option("survey", in->input, "Survey file (.cvs); it needs a geo-reference")->required();
  command->add_option("-o,--output", in->output, "Google Earth file to write (.kmz is appended when missing)")
      ->required();
  command->add_option("--set", in->settings,
                      "An export option as KEY=VALUE, for example GEGraphEachAP=1; repeatable. Keys: " +
                          optionKeysHelp())
      ->allow_extra_args(false);
  const std::map<std::string, DisplayUnit> units{{"feet", DisplayUnit::Feet}, {"metres", DisplayUnit::Metres},
                                                 {"meters", DisplayUnit::Metres}};
  command->add_option("--units", in->units, "Unit of the texts: feet (default) or metres")
      ->transform(CLI::CheckedTransformer(units, CLI::ignore_case));
  command->add_option("--temp-dir", in->temporaryDirectory, "Folder for temporary files (default $TMPDIR or /tmp)");
  command->add_flag("--overwrite", in->overwrite, "Replace the output when it exists");

  return [in]() {
    auto settings = parseSettings(in->settings);
    if (!settings) {
      std::fflush(stdout);
      std::fprintf(stderr, "corvanta-cli kmz: %s\n", settings.error().c_str());
      return kExitUsage;
    }
    const GoogleEarthExportOptions options = readGoogleEarthExportOptions(settings.value());

    // The export dialog's OK rule: Wi-Fi graphs asked for with nothing to
    // graph them by would give an empty coverage folder.
    if (options.wifiOptionsLackGraphChoice()) {
      std::fflush(stdout);
      std::fprintf(stderr,
                   "corvanta-cli kmz: Wi-Fi graphs are asked for but nothing is chosen to graph; set GEGraphEachAP, "
                   "GEGraphGroupedBySSID or GEGraphAllCombined to 1\n");
      return kExitUsage;
    }

    const SurveyReadResult read = readSurveyFile(in->input, SurveyFlavour::SurveyProgram);
    if (!read) return refuse(in->input, readFailureText(read.error()));
    warnIfCutShort(in->input, read.value().truncation);
    const Survey& survey = read.value().survey;
    if (!geoReferenceOf(survey.calibration).exists()) return refuse(in->input, std::string(kNoGeoReferenceMessage));

    GoogleEarthExportRequest request;
    request.survey = &survey;
    request.options = options;
    request.unit = in->units;
    request.temporaryDirectory = temporaryDirectory(in->temporaryDirectory);
    // The icons to pack lie in the data folder, beside the placeholder map picture.
    request.dataDirectory = commandLineGraphSettings(in->units).installDirectory;
    if (options.includeImageMap && canOverlayMap(survey.calibration)) {
      const auto mapImage = findSurveyMapImage(survey.calibration.image, in->input);
      if (!mapImage) {
        return refuse(in->input, "the map image \"" + survey.calibration.image +
                                     "\" is not found, so it cannot be packed (GEIncludeImageMap=1)");
      }
      request.mapImageFile = *mapImage;
    }

    const std::string output = endsWithIgnoringCase(in->output, ".kmz") ? in->output : in->output + ".kmz";
    struct stat existing {};
    if (!in->overwrite && ::stat(output.c_str(), &existing) == 0) {
      return refuse(output, "already exists; give --overwrite to replace it");
    }

    Progress quiet;
    TerminalProgress terminal;
    request.progress = ::isatty(STDERR_FILENO) ? static_cast<Progress*>(&terminal) : &quiet;
    const GoogleEarthExportOutcome outcome = exportGoogleEarth(output, buildGoogleEarthDocument, request);
    switch (outcome.status) {
      case GoogleEarthExportStatus::Exported:
        std::printf("%s\n", output.c_str());
        return kExitOk;
      case GoogleEarthExportStatus::Cancelled:
        return refuse(output, "cancelled");
      case GoogleEarthExportStatus::Failed:
        break;
    }
    std::fflush(stdout);
    if (!outcome.reason.empty()) std::fprintf(stderr, "corvanta-cli: %s\n", outcome.reason.c_str());
    // Say what the message is about: the survey, the temporary folder or
    // the output.
    std::string subject = output;
    if (outcome.message == kNoGeoReferenceMessage || outcome.message == kBadGeoReferenceMessage) {
      subject = in->input;
    } else if (outcome.message == kNoTemporaryFileMessage) {
      subject = request.temporaryDirectory;
    }
    return refuse(subject, outcome.message);
  };
}

}  // namespace corvanta::cli
