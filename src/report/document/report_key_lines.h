#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/byte_stream.h"

namespace corvanta {

// The report file (.cvr) stores one key per line, "Key: value":
//
//   FileType: SSREPORT
//   Product: Corvanta Site Survey, 2.1.2
//   FileVersion: 12
//   Item: Global Properties
//   Checked: 1
//   Type: Properties
//   SurveyFile: /surveys/floor2.cvs
//   ...
//   Caption:
//
// This file holds the line reader, the key readers and writers that the
// report items use for their keys, and the messages of a refused file.

// The version this program writes; the reader accepts any version up to it.
inline constexpr int kReportFileVersion = 12;

inline constexpr const char* kNotAReportFileMessage = "This is not a valid report file.";
inline constexpr const char* kNewerReportFileMessage =
    "This report file was generated with a more recent version of the software.  You must upgrade this "
    "application in order to support this report file.";
// Shown when a load fails without a message of its own (a key missing at the
// end of the file, a blank line between items).
inline constexpr const char* kUnexpectedReportFormatMessage = "Unexpected file format.";

// "Expected \"%s\" on line %d while loading %s file."
std::string expectedKeyMessage(std::string_view key, int lineNumber, std::string_view fileKind);

struct ReportReadError {
  enum class Kind {
    Open,    // the file could not be opened; message is the system's reason
    Read,    // reading stopped on an I/O error
    Format,  // the content was refused; message is the user message
  };
  Kind kind = Kind::Format;
  std::string message;
  int lineNumber = 0;  // line of the refused content, 0 when none applies
};

// Escaping of texts that may hold line breaks (a text item's body, the notes
// of a details item). A backslash becomes two backslashes, and a line break
// (carriage return and line feed, a lone line feed or a lone carriage
// return) becomes a backslash and the letter n. Unescaping reads the text
// once from left to right: "\\" gives a backslash, "\n" a carriage return
// and line feed, and any other backslash stays as it is. So every text comes
// back with its line breaks as carriage return and line feed, and a literal
// backslash before an "n" survives the round trip.
std::string escapeReportText(std::string_view text);
std::string unescapeReportText(std::string_view text);

// Splits a report file into lines. The source is read in blocks of 4096
// bytes; a line ends at a line feed, a carriage return, or a carriage return
// followed by a line feed (also when the two lie in different blocks), and
// the terminator is not part of the line. Lines are counted from 1.
//
// Reading an expected key: an empty line (also the end of the file) is
// "missing" without a message; a line whose text before the first colon is
// not exactly the key (or that has no colon) is refused with
// expectedKeyMessage(); the value is the rest of the line after the colon,
// less the one blank that follows it. Integers are an optional sign and
// decimal digits that fit 32 bits, blanks around them allowed; any other
// value is refused with kNotAReportFileMessage.
//
// Every refusal is recorded as error(); the first one stays, and a failed
// reader delivers no more lines.
class ReportKeyReader {
 public:
  static constexpr std::size_t kBlockSize = 4096;
  // A line longer than this is refused; no report line written by the program
  // comes near it (a text item's body is one line, and 200 pages of it fit).
  static constexpr std::size_t kMaxLineLength = std::size_t{16} << 20;

  // `fileKind` is the word of the expected-key message ("report").
  explicit ReportKeyReader(ByteSource& source, std::string fileKind = "report");
  ReportKeyReader(const ReportKeyReader&) = delete;
  ReportKeyReader& operator=(const ReportKeyReader&) = delete;

  // The next line, valid until the next call; an empty line at the end of
  // the source. Returns false after a refusal (a line too long, a read error).
  bool readLine(std::string_view& line);

  // Reads the next line as `key`. False when the key is missing (failed()
  // tells whether it was refused with a message).
  bool readText(std::string_view key, std::string& value);
  bool readEscapedText(std::string_view key, std::string& value);
  bool readInteger(std::string_view key, std::int32_t& value);
  // An integer key read as a flag: any value but 0 is true.
  bool readFlag(std::string_view key, bool& value);

  // The version of the file being read, which decides the keys an item holds.
  int fileVersion() const { return fileVersion_; }
  void setFileVersion(int version) { fileVersion_ = version; }

  int lineNumber() const { return lineNumber_; }
  bool atEnd() const { return atEnd_; }
  // Whether the source ended inside a line: its last line has no line
  // terminator. Set by the call that returns that line (numbered like any
  // other), and from then on.
  bool endedInsideLine() const { return endedInsideLine_; }

  // Records a refusal at the current line (the first refusal stays).
  void refuse(std::string message, ReportReadError::Kind kind = ReportReadError::Kind::Format);
  bool failed() const { return failed_; }
  const ReportReadError& error() const { return error_; }

 private:
  bool fillBlock();
  bool takeValue(std::string_view key, std::string_view& value);

  ByteSource& source_;
  std::string fileKind_;
  std::array<char, kBlockSize> block_{};
  std::size_t blockBegin_ = 0;
  std::size_t blockEnd_ = 0;
  bool skipFeed_ = false;  // the last line ended at a carriage return
  std::string line_;
  int lineNumber_ = 0;
  int fileVersion_ = kReportFileVersion;
  bool atEnd_ = false;
  bool endedInsideLine_ = false;
  bool failed_ = false;
  ReportReadError error_;
};

// Writes key lines "Key: value\n". Values of single-line keys never carry a
// line break into the file: a carriage return or line feed in them is written
// as a blank, so that a file that was saved always loads again.
class ReportKeyWriter {
 public:
  explicit ReportKeyWriter(std::string& out) : out_(out) {}

  void writeText(std::string_view key, std::string_view value);
  void writeEscapedText(std::string_view key, std::string_view value);
  void writeInteger(std::string_view key, std::int32_t value);
  void writeFlag(std::string_view key, bool value) { writeInteger(key, value ? 1 : 0); }

  // The text of a single-line value as it is written.
  static std::string singleLine(std::string_view value);

 private:
  std::string& out_;
};

}  // namespace corvanta
