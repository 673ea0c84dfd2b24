// Drives the Google Earth export's options with arbitrary text, split into
// lines. The first byte chooses the reader:
// - even: each line is one corvanta-cli kmz --set KEY=VALUE, read by the
//   command's own check, and the GEAPsToInclude value is checked against a
//   survey as the command does;
// - odd: each line KEY=VALUE is a stored setting, as the settings hold any
//   text, read by readGoogleEarthExportOptions.
// What --set accepts must be what the options then hold (a switch on for
// any nonzero number, a number as typed); whatever the settings hold, the
// options read lie within their documented ranges, and writing and reading
// them again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_text.h"
#include "export/googleearth/export_options.h"
#include "export/googleearth/graph_list.h"
#include "kmz_options.h"

namespace {

using namespace corvanta;

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s:\n%.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void checkInRange(const GoogleEarthExportOptions& options, std::string_view text) {
  const bool inRange = options.minSignalStrengthDbm >= -99 && options.minSignalStrengthDbm <= 0 &&
                       options.minSignalStrengthSpectrumDbm >= -99 && options.minSignalStrengthSpectrumDbm <= 0 &&
                       options.detailLevel >= 1 && options.detailLevel <= 100 &&
                       static_cast<int>(options.spectrumChannels) >= 0 && static_cast<int>(options.spectrumChannels) <= 2 &&
                       static_cast<int>(options.spectrumInterference) >= 0 &&
                       static_cast<int>(options.spectrumInterference) <= 1 &&
                       static_cast<int>(options.altitudeScale) >= 0 && static_cast<int>(options.altitudeScale) <= 3;
  if (!inRange) fail("an option read lies outside its range", text);
}

void checkWrittenAgain(const GoogleEarthExportOptions& options, std::string_view text) {
  std::map<std::string, std::string> written;
  writeGoogleEarthExportOptions(options, written);
  if (written.size() != googleEarthExportOptionKeys().size()) fail("the written settings miss a key", text);
  if (readGoogleEarthExportOptions(written) != options) fail("the options written and read again differ", text);
}

void checkCommandLine(std::string_view text) {
  const std::vector<std::string> assignments = linesOf(text);
  const auto settings = cli::parseSettings(assignments);
  if (!settings) {
    if (settings.error().empty()) fail("a refusal without a message", text);
    return;
  }
  const GoogleEarthExportOptions options = readGoogleEarthExportOptions(settings.value());
  checkInRange(options, text);
  checkWrittenAgain(options, text);
  std::map<std::string, std::string> written;
  writeGoogleEarthExportOptions(options, written);
  for (const auto& [key, value] : settings.value()) {
    const GoogleEarthExportOptionInfo* option = findGoogleEarthExportOption(key);
    if (option == nullptr) fail("--set accepted an unknown key", text);
    std::string expected = value;
    if (option->kind == ExportOptionKind::Switch) {
      expected = *parseInteger<int>(value) != 0 ? "1" : "0";
    } else if (option->kind == ExportOptionKind::Number) {
      expected = std::to_string(*parseInteger<int>(value));
    } else if (key == "GEIconHost") {
      // The host is read without the blanks around it.
      const std::size_t first = value.find_first_not_of(" \t\r\n");
      expected = first == std::string::npos ? std::string() : value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
    }
    if (written.at(key) != expected) fail("an option given with --set holds another value", text);
  }
  static const Survey survey = [] {
    Survey made;
    made.accessPoints = {{"00:11:22:33:44:55/Ch6", "office", 3, 1}, {"0a:1b:2c:3d:4e:5f/Ch?", "guest", 0, 1}};
    return made;
  }();
  const std::string effective = effectiveApsToInclude(survey, options.apsToInclude);
  const auto problem = cli::apsToIncludeProblem(options.apsToInclude, survey);
  // A list the command passes is one the export graphs as given (or all
  // access points for "All"): it never falls back to all without a word.
  const std::vector<std::string> entries = apsToIncludeEntries(options.apsToInclude);
  const bool all = entries.empty() || (entries.size() == 1 && entries.front() == "All");
  if (!problem && !all && effective.empty()) fail("--set passed a list that the export ignores", text);
  if (problem && !effective.empty()) fail("--set refused a list that the export graphs", text);
}

void checkStoredSettings(std::string_view text) {
  std::map<std::string, std::string> settings;
  for (const std::string& line : linesOf(text)) {
    const std::size_t equals = line.find('=');
    settings[line.substr(0, equals)] = equals == std::string::npos ? std::string() : line.substr(equals + 1);
  }
  const GoogleEarthExportOptions options = readGoogleEarthExportOptions(settings);
  checkInRange(options, text);
  checkWrittenAgain(options, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    checkCommandLine(text);
  } else {
    checkStoredSettings(text);
  }
  return 0;
}
