#include "console.h"

#include <cstdio>

namespace corvanta::cli {
namespace {

std::function<void()>& progressLineEnd() {
  static std::function<void()> end;
  return end;
}

std::vector<std::string>& warningList() {
  static std::vector<std::string> warnings;
  return warnings;
}

}  // namespace

ConsoleSettings& consoleSettings() {
  static ConsoleSettings settings;
  return settings;
}

void addConsoleFlags(CLI::App& app) {
  ConsoleSettings& settings = consoleSettings();
  // Flags, so that -q given both before and after the command name is
  // simply quiet.
  app.add_flag_callback("-q,--quiet", [&settings] { settings.quiet = true; },
                        "Print no progress and no warnings (refusals are still printed)");
  app.add_flag_callback("-v,--verbose", [&settings] { settings.verbose = true; },
                        "Also print on stderr the time each step took");
}

void setProgressLineEnd(std::function<void()> end) { progressLineEnd() = std::move(end); }

void endProgressLine() {
  if (progressLineEnd()) progressLineEnd()();
}

void warn(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  warningList().push_back(line);
  if (consoleSettings().quiet) return;
  endProgressLine();
  std::fflush(stdout);
  std::fprintf(stderr, "corvanta-cli: %s\n", line.c_str());
}

const std::vector<std::string>& warningsGiven() { return warningList(); }

CLI::Option* addJsonFlag(CLI::App& command, bool& json) {
  return command.add_flag("--json", json,
                          "Print the result as one JSON object on stdout (warnings included); nothing on stdout "
                          "when the command fails");
}

void printJsonResult(nlohmann::ordered_json result) {
  result["warnings"] = warningList();
  std::printf("%s\n", result.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  std::fflush(stdout);
}

}  // namespace corvanta::cli
