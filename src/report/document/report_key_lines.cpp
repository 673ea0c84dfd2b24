/*
 * Reads and writes the report file's "Key: value" lines. ReportKeyReader pulls fixed-size blocks
 * from a ByteSource and assembles them into lines in line_. takeValue and the typed readers sit on
 * that line reader, so a caller reads keys in the exact order the file holds them. The first
 * refusal is latched in error_ and stops all further reads. ReportKeyWriter appends matching lines
 * to a caller-owned string, and escapeReportText and unescapeReportText carry multi-line texts
 * through a single line.
 */
#include "report/document/report_key_lines.h"

#include <cstdio>
#include <cstring>

#include "common/number_text.h"

namespace corvanta {

std::string expectedKeyMessage(std::string_view key, int lineNumber, std::string_view fileKind) {
  std::string message = "Expected \"";
  message.append(key);
  message += "\" on line ";
  message += std::to_string(lineNumber);
  message += " while loading ";
  message.append(fileKind);
  message += " file.";
  return message;
}

std::string escapeReportText(std::string_view text) {
  std::string out;
  // Reserves about one extra byte per 16 for escapes; the string still grows if more are needed.
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\n";
      // A carriage return and line feed pair gives a single backslash-n: the line feed is skipped
      // here, so a, CR, LF, b becomes a, backslash, n, b.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescapeReportText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash that is the last character has nothing after it, so it falls through and is
    // copied as it is.
    if (c == '\\' && i + 1 < text.size()) {
      if (text[i + 1] == '\\') {
        out += '\\';
        ++i;
        continue;
      }
      if (text[i + 1] == 'n') {
        // Every escaped break comes back as CR LF, whatever terminator the original text used.
        out += "\r\n";
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

ReportKeyReader::ReportKeyReader(ByteSource& source, std::string fileKind)
    : source_(source), fileKind_(std::move(fileKind)) {}

bool ReportKeyReader::fillBlock() {
  blockBegin_ = 0;
  // A read of 0 bytes ends the source; readLine tells a read error apart from a plain end through
  // source_.failed().
  blockEnd_ = source_.read(std::span<char>(block_.data(), block_.size()));
  return blockEnd_ > 0;
}

bool ReportKeyReader::readLine(std::string_view& line) {
  // Cleared first, so the caller gets an empty line on every return that delivers no line.
  line = {};
  if (failed_) return false;
  // After the end, each call succeeds with an empty line, which takeValue treats as a missing key.
  if (atEnd_) return true;
  line_.clear();
  bool sawAnything = false;
  for (;;) {
    if (blockBegin_ == blockEnd_ && !fillBlock()) {
      atEnd_ = true;
      if (source_.failed()) {
        refuse("The report file could not be read.", ReportReadError::Kind::Read);
        return false;
      }
      // A last line without a terminator is still counted and delivered; if no byte was seen since
      // the last terminator, no extra empty line appears.
      if (sawAnything) {
        ++lineNumber_;
        endedInsideLine_ = true;
        line = line_;
      }
      return true;
    }
    if (skipFeed_) {
      // A carriage return ended the last line; a line feed right after it
      // belongs to the same terminator, even across a block boundary.
      skipFeed_ = false;
      if (block_[blockBegin_] == '\n') {
        ++blockBegin_;
        continue;
      }
    }
    // Set only once a byte of this line is in the block, after any line feed that completes a
    // previous carriage return has been skipped.
    sawAnything = true;
    const char* begin = block_.data() + blockBegin_;
    const std::size_t available = blockEnd_ - blockBegin_;
    std::size_t length = 0;
    while (length < available && begin[length] != '\n' && begin[length] != '\r') ++length;
    // True when a CR or LF was found in this block; otherwise the rest of the block is appended
    // and the loop refills.
    const bool ended = length < available;
    line_.append(begin, length);
    // Checked after each append, so a long line is refused as soon as it passes kMaxLineLength;
    // lineNumber_ is advanced first so the error names the line being read.
    if (line_.size() > kMaxLineLength) {
      ++lineNumber_;
      refuse(kNotAReportFileMessage);
      return false;
    }
    blockBegin_ += length;
    if (ended) {
      // Remembers a carriage return so that a line feed at the start of the next call, possibly in
      // the next block, is swallowed; the increment below steps over the terminator itself.
      skipFeed_ = begin[length] == '\r';
      ++blockBegin_;
      ++lineNumber_;
      // The view points into line_, which the next call clears.
      line = line_;
      return true;
    }
  }
}

void ReportKeyReader::refuse(std::string message, ReportReadError::Kind kind) {
  // Only the first refusal is kept, with its message, kind and line.
  if (failed_) return;
  failed_ = true;
  error_.kind = kind;
  error_.message = std::move(message);
  error_.lineNumber = lineNumber_;
}

bool ReportKeyReader::takeValue(std::string_view key, std::string_view& value) {
  std::string_view line;
  // An empty line or the end of the file is a missing key, returned without a refusal; a readLine
  // failure has already recorded its own.
  if (!readLine(line) || line.empty()) return false;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    // Without any colon, the message names ":" as the expected key.
    refuse(expectedKeyMessage(":", lineNumber_, fileKind_));
    return false;
  }
  // The key must match exactly; e.g. in "Checked :1" the text before the colon is "Checked " and
  // is refused.
  if (line.substr(0, colon) != key) {
    refuse(expectedKeyMessage(key, lineNumber_, fileKind_));
    return false;
  }
  value = line.substr(colon + 1);
  // Only one blank is dropped: "Key:  x" gives " x".
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return true;
}

bool ReportKeyReader::readText(std::string_view key, std::string& value) {
  std::string_view text;
  if (!takeValue(key, text)) return false;
  value.assign(text);
  return true;
}

bool ReportKeyReader::readEscapedText(std::string_view key, std::string& value) {
  std::string_view text;
  if (!takeValue(key, text)) return false;
  value = unescapeReportText(text);
  return true;
}

bool ReportKeyReader::readInteger(std::string_view key, std::int32_t& value) {
  std::string_view text;
  if (!takeValue(key, text)) return false;
  // Blanks and tabs around the number are trimmed first; e.g. "Checked:  12 " gives 12.
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  const std::optional<std::int32_t> parsed = parseInteger<std::int32_t>(text);
  if (!parsed) {
    refuse(kNotAReportFileMessage);
    return false;
  }
  value = *parsed;
  return true;
}

bool ReportKeyReader::readFlag(std::string_view key, bool& value) {
  std::int32_t number = 0;
  if (!readInteger(key, number)) return false;
  // Any nonzero value, negative ones included, is true.
  value = number != 0;
  return true;
}

std::string ReportKeyWriter::singleLine(std::string_view value) {
  std::string out(value);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // A CR LF pair becomes one blank: the CR is erased and the LF, now at i, is replaced below;
    // e.g. a, CR, LF, b gives "a b".
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
      out.erase(i, 1);
    }
    if (out[i] == '\r' || out[i] == '\n') out[i] = ' ';
  }
  return out;
}

void ReportKeyWriter::writeText(std::string_view key, std::string_view value) {
  out_.append(key);
  out_ += ": ";
  // The copy through singleLine is made only when a break is present.
  if (value.find_first_of("\r\n") == std::string_view::npos) {
    out_.append(value);
  } else {
    out_ += singleLine(value);
  }
  out_ += '\n';
}

void ReportKeyWriter::writeEscapedText(std::string_view key, std::string_view value) {
  out_.append(key);
  out_ += ": ";
  // The escaped value holds no CR or LF, so it stays on one line.
  out_ += escapeReportText(value);
  out_ += '\n';
}

void ReportKeyWriter::writeInteger(std::string_view key, std::int32_t value) {
  out_.append(key);
  out_ += ": ";
  // Written in decimal with a leading minus for negatives, the form readInteger parses back.
  out_ += std::to_string(value);
  out_ += '\n';
}

}  // namespace corvanta
