// corvanta-cli: the survey suite's work without windows.
#include <cstdio>
#include <map>

#include "commands.h"
#include "common/data_folders.h"
#include "common/text_helpers.h"
#include "console.h"
#include "interruption.h"

namespace corvanta::cli {

namespace {

// A message as one line of stderr: line breaks become blanks.
std::string oneLine(const std::string& message) {
  std::string line = message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

}  // namespace

int refuse(const std::string& subject, const std::string& message) {
  const std::string line = oneLine(message);
  endProgressLine();
  std::fflush(stdout);
  std::fprintf(stderr, "corvanta-cli: %s: %s\n", subject.c_str(), line.c_str());
  return kExitRefused;
}

int usageError(std::string_view command, const std::string& message) {
  const std::string line = oneLine(message);
  endProgressLine();
  std::fflush(stdout);
  std::fprintf(stderr, "corvanta-cli %.*s: %s\n", static_cast<int>(command.size()), command.data(), line.c_str());
  return kExitUsage;
}

GraphSettings commandLineGraphSettings(DisplayUnit unit) {
  GraphSettings settings;
  settings.unit = unit;
  settings.installDirectory = dataFolder();
  settings.showMessage = [](const std::string& message) { warn("warning: " + oneLine(message)); };
  return settings;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && equalsIgnoreCase(text.substr(text.size() - ending.size()), ending);
}

void warnIfCutShort(const std::string& surveyPath, const std::optional<SurveyTruncation>& truncation) {
  if (!truncation) return;
  warn(surveyPath + ": warning: " + oneLine(truncation->message));
}

}  // namespace corvanta::cli

int main(int argc, char** argv) {
  using namespace corvanta::cli;
  // Before any thread starts, so that every thread leaves the signals to
  // the watcher.
  watchInterruptions();
  CLI::App app{"Corvanta Site Survey command-line tool", "corvanta-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "corvanta-cli 2.1.2");

  std::map<CLI::App*, Action> actions;
  auto add = [&](Action (*addCommand)(CLI::App&)) {
    const std::size_t before = app.get_subcommands({}).size();
    Action action = addCommand(app);
    actions[app.get_subcommands({}).at(before)] = std::move(action);
  };
  add(addInfoCommand);
  add(addConvertCommand);
  add(addExportSpectrumCommand);
  add(addMergeCommand);
  add(addSimulateCommand);
  add(addHeatmapCommand);
  add(addReportCommand);
  add(addReportTemplateCommand);
  add(addKmzCommand);
  add(addAdaptersCommand);
  add(addScanCommand);
  add(addGeorefCommand);
  // -q and -v before the command's name or after it.
  addConsoleFlags(app);
  for (auto& [command, action] : actions) addConsoleFlags(*command);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? kExitOk : kExitUsage;
  }
  for (auto& [command, action] : actions) {
    if (command->parsed()) return action();
  }
  return kExitUsage;
}
