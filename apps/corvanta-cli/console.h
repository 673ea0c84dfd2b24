#pragma once

// What a command says besides its result: the warnings, the progress line
// and the step times, as -q and -v ask; and the result as one JSON object
// for scripts (--json).
//
// -q (--quiet) silences the progress line and the warnings; refusals and
// usage errors are still printed. -v (--verbose) adds, on stderr, the time
// each step of a long command took. Both are accepted before the command
// name and after it.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <functional>
#include <string>
#include <vector>

namespace corvanta::cli {

struct ConsoleSettings {
  bool quiet = false;
  bool verbose = false;
};

// The program's one set, filled while the command line is read.
ConsoleSettings& consoleSettings();

// Adds -q,--quiet and -v,--verbose to the program or to one command.
void addConsoleFlags(CLI::App& app);

// Prints "corvanta-cli: <text>" on stderr unless -q was given, and keeps
// the text for the JSON object (which holds it either way).
void warn(const std::string& text);

// The warnings given so far, in order, without the "corvanta-cli: " prefix.
const std::vector<std::string>& warningsGiven();

// The progress line on the terminal, when one is shown: a message ends it
// first, so that the message starts a line of its own.
void setProgressLineEnd(std::function<void()> end);
void endProgressLine();

// Adds --json to a command that prints a result.
CLI::Option* addJsonFlag(CLI::App& command, bool& json);

// Prints `result` with a "warnings" array of every warning given as one
// object on stdout.
void printJsonResult(nlohmann::ordered_json result);

}  // namespace corvanta::cli
