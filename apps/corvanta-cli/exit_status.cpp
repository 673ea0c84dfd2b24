#include "exit_status.h"

#include "commands.h"
#include "interruption.h"

namespace corvanta::cli {

int exitCodeFor(StatusKind kind) {
  switch (kind) {
    case StatusKind::Ok: return kExitOk;
    case StatusKind::Cancelled:
    case StatusKind::InputRefused:
    case StatusKind::OutputFailed:
    case StatusKind::Internal: return kExitRefused;
  }
  // A kind added later and not mapped here is a fault of the program.
  return kExitRefused;
}

int finishWith(const Status& status, const std::string& subject) {
  if (status.ok()) return kExitOk;
  if (interrupted()) return reportInterruption();
  refuse(status.subject.empty() ? subject : status.subject, status.message);
  return exitCodeFor(status.kind);
}

namespace {

template <typename Error>
std::string failureTextOf(const Error& error) {
  return error.kind == Error::Kind::Open ? "cannot open: " + error.message : error.message;
}

}  // namespace

std::string readFailureText(const SurveyReadError& error) { return failureTextOf(error); }
std::string readFailureText(const ReportReadError& error) {
  const bool saysNoLine =
      error.message == kUnexpectedReportFormatMessage || error.message == kNotAReportFileMessage;
  if (error.kind == ReportReadError::Kind::Format && error.lineNumber > 0 && saysNoLine) {
    return "line " + std::to_string(error.lineNumber) + ": " + error.message;
  }
  return failureTextOf(error);
}

Status readFailure(const SurveyReadError& error, const std::string& path) {
  return Status::inputRefused(readFailureText(error), path);
}
Status readFailure(const ReportReadError& error, const std::string& path) {
  return Status::inputRefused(readFailureText(error), path);
}

}  // namespace corvanta::cli
