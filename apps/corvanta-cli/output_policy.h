#pragma once

// The one output policy of every command:
//   1. names (usage errors, exit 2, before anything is read): an output is a
//      file, never a folder; a name without an extension gets the format's;
//      an extension the command cannot write that format under is refused;
//   2. files (refusals, exit 1, before the long work): two outputs that are
//      one file, an output that is one of the inputs (even with
//      --overwrite), an existing output without --overwrite, a folder that
//      does not exist or cannot be written;
//   3. writing: all or nothing, each output through a temporary file beside
//      it that replaces the output only when complete and not interrupted.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_stream.h"
#include "common/result.h"

namespace corvanta::cli {

// A kind of file a command writes: what it is, for messages, and the
// extensions the command writes it under; the first one is given to a name
// without an extension.
struct OutputFormat {
  std::string_view description;
  std::vector<std::string_view> extensions;
};

inline const OutputFormat kSurveyFileOutput{"a survey file", {".cvs"}};
inline const OutputFormat kReportFileOutput{"a report file", {".cvr"}};
inline const OutputFormat kGoogleEarthOutput{"a Google Earth file", {".kmz"}};
inline const OutputFormat kSweepFileOutput{"a Chanalyzer sweep file", {".wsr"}};
inline const OutputFormat kCsvOutput{"a CSV file", {".csv"}};
inline const OutputFormat kHtmlReportOutput{"an HTML report", {".html", ".htm"}};
inline const OutputFormat kPdfReportOutput{"a PDF report", {".pdf"}};
// Pictures are encoded as their extension says (see pictureFormatOf).
inline const OutputFormat kPictureOutput{"a picture", {".png", ".jpg", ".jpeg", ".bmp"}};

// The extension of a path's file name, with its dot ("report.HTML" gives
// ".HTML"); empty when the name has no dot after its first character
// (".profile" and "notes" have none).
std::string_view fileExtension(std::string_view path);

// The name an output is written under, or the exit status of a usage error
// after its message ("corvanta-cli COMMAND: ..."): a path that names a
// folder or ends in "/" is refused; a name without an extension gets the
// format's first; an extension that is not one of the format's (letters
// compared without case) is refused, naming those it can be. `option` names
// the output in messages ("-o", "--grid-csv").
Result<std::string, int> outputFileName(std::string_view command, std::string_view option, const std::string& path,
                                        const OutputFormat& format);

// Refuses what must not be written, as "corvanta-cli: OUTPUT: ..." and
// exit status 1, checking in this order:
//   - two outputs that are the same file;
//   - an output that is the same file as one of the inputs (same device and
//     inode, so also through a symbolic or a hard link), even with
//     `overwrite`; inputs that do not exist are left to the command;
//   - an existing output (anything under its name) without `overwrite`:
//     "already exists; give --overwrite to replace it";
//   - an output whose folder (that of the file a symbolic link names) does
//     not exist or cannot be written into.
// Nothing when every output may be written. The first output becomes the
// subject of an interruption's message.
std::optional<int> refuseOutputs(std::span<const std::string> outputs, std::span<const std::string> inputs,
                                 bool overwrite);

// One output and how its bytes are made.
struct OutputWrite {
  std::string path;
  std::function<void(ByteSink&)> write;
};

// Writes a command's outputs all or nothing. Enters the writing phase, then
// writes each into a new temporary file beside it; when all are written and
// no signal arrived meanwhile, renames each over its output. Returns 0; or,
// after the message, 1 when an output cannot be written and 128 + the
// signal's number when interrupted. Every temporary file that is not
// renamed is removed, so an interrupted or failed run leaves the previous
// outputs as they were.
int writeOutputs(std::span<const OutputWrite> outputs);

}  // namespace corvanta::cli
