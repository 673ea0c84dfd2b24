#pragma once

#include <string>

#include "common/job.h"
#include "common/survey_file.h"
#include "report/document/report_key_lines.h"

namespace corvanta::cli {

// The exit code of a command that ended with `kind`: 0 when it did its
// work; 1 when it was cancelled, an input was refused, an output could not
// be made or the program itself failed (the message says which).
// Interruptions by a signal end with their own code (see reportInterruption).
int exitCodeFor(StatusKind kind);

// Ends a command with `status` and returns its exit code. Nothing is printed
// for Ok: the command prints its own result. Otherwise, when a signal asked
// the program to stop, the interruption's message and code (whatever the
// status says: the failure is most likely the interruption's doing);
// else "corvanta-cli: <subject>: <message>" as the last line on stderr, the
// subject being the status's own or else `subject`, and exitCodeFor(kind).
int finishWith(const Status& status, const std::string& subject = {});

// The text that tells why a survey or report file was not read: a file
// that cannot be opened says so ("cannot open: <reason>"), other failures
// are their message. The report reader's two messages that do not say
// where the reading stopped get that line in front ("line 66: Unexpected
// file format.").
std::string readFailureText(const SurveyReadError& error);
std::string readFailureText(const ReportReadError& error);

// The same as a refused input named by `path`.
Status readFailure(const SurveyReadError& error, const std::string& path);
Status readFailure(const ReportReadError& error, const std::string& path);

}  // namespace corvanta::cli
