// The checks of corvanta-cli kmz's --set KEY=VALUE values that CLI11 cannot
// make alone.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/survey.h"

namespace corvanta::cli {

// The settings map of the --set values, or the message of the first that is
// not KEY=VALUE with a known key and a value the key means something for.
Result<std::map<std::string, std::string>, std::string> parseSettings(const std::vector<std::string>& assignments);

// Why a list of access points to include means nothing for the survey: an
// entry (other than a lone "All") that names none of its access points.
std::optional<std::string> apsToIncludeProblem(const std::string& list, const Survey& survey);

}  // namespace corvanta::cli
