// corvanta-cli: the survey suite's work without windows.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "commands.h"

namespace corvanta::cli {

int refuse(const std::string& subject, const std::string& message) {
  std::string line = message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fflush(stdout);
  std::fprintf(stderr, "corvanta-cli: %s: %s\n", subject.c_str(), line.c_str());
  return kExitRefused;
}

GraphSettings commandLineGraphSettings(DisplayUnit unit) {
  GraphSettings settings;
  settings.unit = unit;
  // The environment may point at an installed copy of the data folder.
  const char* dataFolder = std::getenv("CORVANTA_DATA_DIR");
  settings.installDirectory = dataFolder != nullptr && *dataFolder != '\0' ? dataFolder : CORVANTA_DATA_DIR;
  settings.showMessage = [](const std::string& message) {
    std::string line = message;
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    std::fflush(stdout);
    std::fprintf(stderr, "corvanta-cli: warning: %s\n", line.c_str());
  };
  return settings;
}

std::string readFailureText(const SurveyReadError& error) {
  return error.kind == SurveyReadError::Kind::Open ? "cannot open: " + error.message : error.message;
}

}  // namespace corvanta::cli

int main(int argc, char** argv) {
  using namespace corvanta::cli;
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
