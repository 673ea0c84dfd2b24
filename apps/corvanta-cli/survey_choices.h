#pragma once

#include <string>

#include "common/survey.h"

namespace corvanta::cli {

// What a survey holds that the command line lets the user choose from, as
// texts for a usage error's message.

// The keys of the survey's access points separated by blanks, at most
// `limit` of them and then "and N more"; "none" for an empty table.
std::string accessPointKeysText(const Survey& survey, std::size_t limit = 12);

// Which bands the survey's data points hold sweeps of: "2.4 GHz and 5 GHz
// sweeps", "2.4 GHz sweeps only", "5 GHz sweeps only" or "no sweeps".
std::string sweepBandsText(const Survey& survey);

// Whether any data point holds a sweep of the band.
bool hasSweeps24(const Survey& survey);
bool hasSweeps5(const Survey& survey);

}  // namespace corvanta::cli
