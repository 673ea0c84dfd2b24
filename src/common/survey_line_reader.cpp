/*
 * Splits a byte source into lines through one fixed block. fillBlock refills the block and notes
 * whether it holds any carriage return. readLine returns a view straight into the block when it
 * can. Otherwise it gathers the pieces of a line that crosses a block boundary, or that holds
 * returns, in line_.
 */
#include "common/survey_line_reader.h"

#include <algorithm>
#include <cstring>

namespace corvanta {

SurveyLineReader::SurveyLineReader(ByteSource& source)
    : source_(source), block_(std::make_unique<char[]>(kBlockSize)) {}

bool SurveyLineReader::fillBlock() {
  blockBegin_ = 0;
  blockEnd_ = source_.read(std::span<char>(block_.get(), kBlockSize));
  // Files written here have no carriage returns; look for them once a block.
  blockHasReturns_ = std::memchr(block_.get(), '\r', blockEnd_) != nullptr;
  return blockEnd_ > 0;
}

bool SurveyLineReader::readLine(std::string_view& line) {
  line = {};
  if (atEnd_) return true;
  line_.clear();
  bool sawAnything = false;
  for (;;) {
    // At the end of the source, any bytes gathered since the last line feed become the last line.
    if (blockBegin_ == blockEnd_ && !fillBlock()) {
      atEnd_ = true;
      if (sawAnything) {
        ++lineNumber_;
        endedInsideLine_ = true;
        line = line_;
      }
      return true;
    }
    sawAnything = true;
    const char* begin = block_.get() + blockBegin_;
    const std::size_t available = blockEnd_ - blockBegin_;
    const char* feed = static_cast<const char*>(std::memchr(begin, '\n', available));
    const std::size_t chunk = feed ? static_cast<std::size_t>(feed - begin) : available;
    // The position moves past the line feed, so the next call starts on the following line.
    blockBegin_ += feed ? chunk + 1 : chunk;

    const bool hasReturn = blockHasReturns_ && std::memchr(begin, '\r', chunk) != nullptr;
    // An empty line_ means no earlier piece of this line was gathered; otherwise a view into the
    // block alone would lose those bytes.
    if (feed && line_.empty() && !hasReturn) {
      // The common case: the whole line lies in the block.
      ++lineNumber_;
      line = std::string_view(begin, chunk);
      return true;
    }
    if (hasReturn) {
      std::copy_if(begin, begin + chunk, std::back_inserter(line_), [](char c) { return c != '\r'; });
    } else {
      line_.append(begin, chunk);
    }
    // An overlong line is counted and dropped, and false is returned. The next call goes on from
    // the bytes after it, which may still belong to the same line.
    if (line_.size() > kMaxLineLength) {
      ++lineNumber_;
      line_.clear();
      return false;
    }
    if (feed) {
      ++lineNumber_;
      line = line_;
      return true;
    }
  }
}

}  // namespace corvanta
