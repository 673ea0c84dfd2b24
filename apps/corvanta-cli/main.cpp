// corvanta-cli: the survey suite's work without windows.
#include <cstdio>
#include <iostream>
#include <map>

#include "choice_option.h"
#include "commands.h"
#include "common/data_folders.h"
#include "common/text_helpers.h"
#include "console.h"
#include "interruption.h"
#include "survey/capture/survey_document.h"
#include "version_text.h"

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

// The subcommand called `name`; nullptr when there is none.
CLI::App* findCommand(CLI::App& app, std::string_view name) {
  for (CLI::App* command : app.get_subcommands({})) {
    if (command->get_name() == name) return command;
  }
  return nullptr;
}

// "info, convert, ...": the subcommands in the order of the help.
std::string commandList(CLI::App& app) {
  std::string list;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (!list.empty()) list += ", ";
    list += command->get_name();
  }
  return list;
}

std::string unknownCommandText(CLI::App& app, std::string_view name) {
  return "unknown command \"" + std::string(name) + "\"; the commands are: " + commandList(app);
}

// `help`, `help COMMAND`: the help of the program or of the command, on
// standard output. A word that names no command is a usage error.
int showHelp(CLI::App& app, int argc, char** argv) {
  if (argc == 2) {
    std::cout << app.help();
    return kExitOk;
  }
  if (argc > 3) return usageError("help", "give one command, not " + std::to_string(argc - 2));
  CLI::App* command = findCommand(app, argv[2]);
  if (command == nullptr) return usageError("help", unknownCommandText(app, argv[2]));
  std::cout << command->help(app.get_name());
  return kExitOk;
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

void warnAboutSurveyFile(const std::string& surveyPath, const std::optional<SurveyTruncation>& truncation) {
  if (truncation) warn(surveyPath + ": warning: " + oneLine(truncation->message));
  if (const auto walk = findUnsavedWalk(surveyPath)) {
    warn(surveyPath + ": warning: the recovery journal " + walk->journalPath + " holds " +
         std::to_string(walk->dataPoints) + " data points collected after the file was last saved; \"corvanta-cli recover " +
         walk->journalPath + " -o NEW.cvs\" rebuilds the walk");
  }
}

}  // namespace corvanta::cli

int main(int argc, char** argv) {
  using namespace corvanta::cli;
  // Before any thread starts, so that every thread leaves the signals to
  // the watcher.
  watchInterruptions();
  CLI::App app{"Corvanta Site Survey command-line tool", "corvanta-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", [] { std::string text = versionText(); text.pop_back(); return text; }, "Print the version, the libraries' versions and the data folder");

  std::map<CLI::App*, Action> actions;
  auto add = [&](Action (*addCommand)(CLI::App&)) {
    const std::size_t before = app.get_subcommands({}).size();
    Action action = addCommand(app);
    actions[app.get_subcommands({}).at(before)] = std::move(action);
  };
  add(addInfoCommand);
  add(addConvertCommand);
  add(addRecoverCommand);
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
  add(addGpsCommand);
  add(addSpectrumCommand);
  add(addCollectCommand);
  // -q and -v before the command's name or after it.
  addConsoleFlags(app);
  for (auto& [command, action] : actions) addConsoleFlags(*command);
  CLI::App* help = app.add_subcommand("help", "Show the help of the program, or of the command given");
  help->add_option("command")->description("Command to show the help of");

  // The first word that is not an option names the command (the program's
  // own options take no values).
  if (argc > 1 && argv[1][0] != '-') {
    const std::string_view word = argv[1];
    if (word == "help" && (argc == 2 || argv[2][0] != '-')) return showHelp(app, argc, argv);
    if (findCommand(app, word) == nullptr) {
      std::fflush(stdout);
      std::fprintf(stderr, "corvanta-cli: %s\n", unknownCommandText(app, word).c_str());
      return kExitUsage;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app.exit(error);
      return kExitOk;
    }
    // One line, naming the command whose command line it is.
    const auto parsed = app.get_subcommands();
    if (!parsed.empty()) return usageError(parsed.front()->get_name(), error.what());
    std::fflush(stdout);
    if (argc == 1) {
      std::fprintf(stderr, "corvanta-cli: a command is required; the commands are: %s\n", commandList(app).c_str());
    } else {
      std::fprintf(stderr, "corvanta-cli: %s\n", error.what());
    }
    return kExitUsage;
  }
  if (help->parsed()) return showHelp(app, 2, argv);
  for (auto& [command, action] : actions) {
    if (command->parsed()) return action();
  }
  return kExitUsage;
}
