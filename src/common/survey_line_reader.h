#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/byte_stream.h"

namespace corvanta {

// Splits a survey or report file into lines.
//
// Reads its source in blocks of 64 KiB. A line ends at a line feed, which
// is not part of it; carriage returns are dropped wherever they occur. A last
// line without a line feed is returned like any other; after it, every call
// returns an empty line and atEnd() is true.
//
// Lines of any length up to kMaxLineLength are returned whole (a long Notes
// text or a noisy 5 GHz sweep easily passes 1023 characters). A longer line
// is refused: readLine() returns false and lineNumber() names that line.
class SurveyLineReader {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  static constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;

  explicit SurveyLineReader(ByteSource& source);
  SurveyLineReader(const SurveyLineReader&) = delete;
  SurveyLineReader& operator=(const SurveyLineReader&) = delete;

  // Reads the next line into `line`, a view valid until the next call.
  // Returns false only for a line longer than kMaxLineLength.
  bool readLine(std::string_view& line);

  // 1-based number of the line last returned; 0 before the first one. The
  // empty line returned at the end of the stream does not count.
  int lineNumber() const { return lineNumber_; }
  bool atEnd() const { return atEnd_; }
  // Whether the stream ended inside a line: its last bytes were not ended
  // by a line feed. Set by the call that returns that last line (numbered
  // like any other), and from then on.
  bool endedInsideLine() const { return endedInsideLine_; }
  // Whether the source stopped on a read error rather than at its end.
  bool sourceFailed() const { return source_.failed(); }

 private:
  bool fillBlock();

  ByteSource& source_;
  std::unique_ptr<char[]> block_;
  std::size_t blockBegin_ = 0;
  std::size_t blockEnd_ = 0;
  bool blockHasReturns_ = false;
  std::string line_;
  int lineNumber_ = 0;
  bool atEnd_ = false;
  bool endedInsideLine_ = false;
};

}  // namespace corvanta
