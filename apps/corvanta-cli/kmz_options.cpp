#include "kmz_options.h"

#include <algorithm>

#include "common/number_text.h"
#include "export/googleearth/export_options.h"
#include "export/googleearth/graph_list.h"
#include "survey_choices.h"

namespace corvanta::cli {
namespace {

// The settings of the survey program clamp or replace a number outside
// what its option means something for; on the command line such a value is
// a mistake.
std::optional<std::string> valueProblem(const GoogleEarthExportOptionInfo& option, const std::string& value) {
  if (option.kind == ExportOptionKind::Text) return std::nullopt;
  const auto number = parseInteger<int>(value);
  if (number && *number >= option.low && *number <= option.high) return std::nullopt;
  const std::string meaning = option.kind == ExportOptionKind::Switch ? "0 off, 1 on" : std::string(option.meaning);
  return std::string(option.key) + " must be a whole number from " + std::to_string(option.low) + " to " +
         std::to_string(option.high) + " (" + meaning + "), not \"" + value + "\"";
}

}  // namespace

// The settings map of the --set values, or the message of the first that is
// not KEY=VALUE with a known key and a value the key means something for.
Result<std::map<std::string, std::string>, std::string> parseSettings(const std::vector<std::string>& assignments) {
  std::map<std::string, std::string> settings;
  for (const std::string& assignment : assignments) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
      return "--set needs KEY=VALUE, not \"" + assignment + "\"";
    }
    const std::string key = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    const GoogleEarthExportOptionInfo* option = findGoogleEarthExportOption(key);
    if (option == nullptr) {
      return "unknown option \"" + key + "\" (see corvanta-cli kmz --list-keys for the keys)";
    }
    if (const auto problem = valueProblem(*option, value)) return *problem;
    settings[key] = value;
  }
  return settings;
}

// Why a list of access points to include means nothing for the survey: an
// entry (other than a lone "All") that names none of its access points.
std::optional<std::string> apsToIncludeProblem(const std::string& list, const Survey& survey) {
  const std::vector<std::string> entries = apsToIncludeEntries(list);
  if (entries.empty() || (entries.size() == 1 && entries.front() == "All")) return std::nullopt;
  for (const std::string& entry : entries) {
    const bool named = std::any_of(survey.accessPoints.begin(), survey.accessPoints.end(),
                                   [&](const AccessPoint& ap) { return apListEntryNames(entry, ap.key); });
    if (!named) {
      return "GEAPsToInclude: \"" + entry + "\" names no access point of the survey; give All or keys of its " +
             "access points: " + accessPointKeysText(survey);
    }
  }
  return std::nullopt;
}

}  // namespace corvanta::cli
