#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string_view>
#include <string>

#include "common/survey_file.h"
#include "exit_status.h"
#include "graphs/graph_production.h"

namespace corvanta::cli {

// Exit codes shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // an input was refused or an output could not be written
inline constexpr int kExitUsage = 2;

// Prints "corvanta-cli: <subject>: <message>" as the last line on stderr and
// returns kExitRefused. Line breaks inside the message become blanks so that
// the message stays one line.
int refuse(const std::string& subject, const std::string& message);

// Prints "corvanta-cli <command>: <message>" as the last line on stderr and
// returns kExitUsage: the command line asks for something that cannot mean
// anything.
int usageError(std::string_view command, const std::string& message);

// Whether `text` ends in `ending`, letters compared without case (".PDF").
bool endsWithIgnoringCase(std::string_view text, std::string_view ending);

// Warns on stderr ("corvanta-cli: <survey path>: warning: ...") when the
// survey file just read looks cut short, and when a recovery journal beside
// it holds a walk collected after the file was last saved; the command
// carries on with what the file holds.
void warnAboutSurveyFile(const std::string& surveyPath, const std::optional<SurveyTruncation>& truncation);

// What graphs are drawn with on the command line: the unit, the placeholder
// map picture from the program's data folder (see common/data_folders.h),
// and the graphs' messages as warnings on stderr.
GraphSettings commandLineGraphSettings(DisplayUnit unit);

// Each subcommand registers its options and returns the action that runs it.
using Action = std::function<int()>;
Action addInfoCommand(CLI::App& app);
Action addConvertCommand(CLI::App& app);
Action addRecoverCommand(CLI::App& app);
Action addExportSpectrumCommand(CLI::App& app);
Action addMergeCommand(CLI::App& app);
Action addSimulateCommand(CLI::App& app);
Action addHeatmapCommand(CLI::App& app);
Action addReportCommand(CLI::App& app);
Action addReportTemplateCommand(CLI::App& app);
Action addKmzCommand(CLI::App& app);
Action addAdaptersCommand(CLI::App& app);
Action addScanCommand(CLI::App& app);
Action addGeorefCommand(CLI::App& app);
Action addGpsCommand(CLI::App& app);
Action addSpectrumCommand(CLI::App& app);
Action addCollectCommand(CLI::App& app);

}  // namespace corvanta::cli
