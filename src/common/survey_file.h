#pragma once

#include <optional>
#include <string>

#include "common/byte_stream.h"
#include "common/job.h"
#include "common/result.h"
#include "common/survey.h"

namespace corvanta {

// The survey file (.cvs) is read and written by both programs, each with its
// own flavour of the one format:
// - the survey program numbers data points, drops access-point lines without
//   a number (their table entries are kept) and keeps the tree pane settings;
// - the report program gives data points no id, keeps access-point lines
//   without a number as locations numbered kUnsetMarkerNumber at (0, 0),
//   discards the tree pane settings and writes their defaults, and words
//   three of its messages differently.
enum class SurveyFlavour { SurveyProgram, ReportProgram };

inline constexpr int kSurveyFormatVersion = 12;
inline constexpr const char* kSurveyProductName = "Corvanta Site Survey";
inline constexpr const char* kSurveyProductVersion = "2.1.2";
// AP numbers at or above this are refused: no survey hears a million access
// points, and the table grows to the largest number read.
inline constexpr std::int32_t kMaxAccessPointNumber = 1 << 20;

struct SurveyReadError {
  enum class Kind {
    Open,    // the file could not be opened; message is the system's reason
    Read,    // reading stopped on an I/O error
    Format,  // the content was refused; message is the user message
    Cancelled,  // the job was cancelled; message is "Operation canceled."
  };
  Kind kind = Kind::Format;
  std::string message;
  int lineNumber = 0;  // line of the refused content, 0 when none applies
};

// Signs that a survey file was cut short (a copy that stopped early, a disk
// that filled up). The survey program ends every file with a segment end and
// the blank line that closes the data points, so a file that ends where a
// section's blank line should be, or inside a line, has lost its end.
struct SurveyTruncation {
  // What was seen, for the user: "the file ends inside line 5123 (left out),
  // before the blank line that closes the data points, and the last data
  // point (line 5117) is not closed by a segment end; it looks cut short".
  std::string message;
  int lineNumber = 0;  // the last line of the file, whole or cut
};

struct LoadedSurvey {
  Survey survey;
  int formatVersion = 0;  // as the file's Version line gives it
  // Set when the file looks cut short. The survey then holds what the file
  // holds up to there; a line that the file ends inside is left out, since
  // its text and numbers may be partial. A file cut inside its header or
  // properties is refused instead.
  std::optional<SurveyTruncation> truncation;
};

using SurveyReadResult = Result<LoadedSurvey, SurveyReadError>;

// Reads a survey of any format version from 1 to 12. Either the survey is
// returned (with the signs of a file cut short, when there are any) or
// exactly one error; nothing of a refused file is kept.
SurveyReadResult readSurvey(ByteSource& source, SurveyFlavour flavour);

// The same read as a part of `job`: its progress follows the bytes read out
// of `sourceBytes` (the source's length; 0 when unknown, and the job then
// moves once, at the end), and a cancel is noticed before each block of
// 64 KiB is read: the read then stops with an error of kind Cancelled and
// the message "Operation canceled.", keeping nothing.
SurveyReadResult readSurvey(ByteSource& source, SurveyFlavour flavour, Job& job, std::uint64_t sourceBytes);

// Reads the survey file at `path`. The survey program's flavour also replaces
// a Name of exactly "Untitled" by the file's name.
SurveyReadResult readSurveyFile(const std::string& path, SurveyFlavour flavour);

// The same read as a part of `job`, its progress over the file's bytes.
SurveyReadResult readSurveyFile(const std::string& path, SurveyFlavour flavour, Job& job);

// Writes header, properties, calibration and both marker sections.
void writeSurveyHeaderAndMarkers(const Survey& survey, ByteSink& sink, SurveyFlavour flavour);

// Writing never changes the survey: the file holds exactly its points. The
// survey program ends every file with a segment end, so whoever finishes a
// survey (the document on Save, the simulator, merge, convert) closes its
// last segment first with Survey::closeLastSegment(); a file written from a
// list that ends with a Data point reads back as cut short.

// Writes the lines of the data points (D or S, +, 2 and 5 lines) without
// the blank line that ends the section, so that the points of several
// surveys can follow each other in one section.
void writeSurveyPointLines(const Survey& survey, ByteSink& sink);

// Writes the data point section: the point lines and the closing blank line.
void writeSurveyDataPoints(const Survey& survey, ByteSink& sink);

// Writes the whole survey as format version 12.
void writeSurvey(const Survey& survey, ByteSink& sink, SurveyFlavour flavour);

// Saves the survey to `path` atomically: the previous file stays untouched
// unless the new one was written completely. Returns the reason of a
// failure, or nothing on success.
std::optional<std::string> saveSurveyFile(const Survey& survey, const std::string& path, SurveyFlavour flavour);

}  // namespace corvanta
