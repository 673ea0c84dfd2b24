#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/survey.h"
#include "common/survey_line_reader.h"

namespace corvanta {

// Escaping of texts that may hold line breaks, the rule for the texts that a
// survey file holds as they stand, and the text encodings of spectrum sweeps.
struct SurveyTextCodec {
  // The longest text written as it stands (a property, the image path, a
  // marker name, an access-point key) and the longest SSID before escaping:
  // an access-point line holds a key, an escaped SSID and a name, and stays
  // far within the line length that the reader accepts.
  static constexpr std::size_t kMaxTextLength = 64 * 1024;
  // The longest value of a line that holds one text alone (the escaped
  // Notes, APsChecked), leaving room for its tag.
  static constexpr std::size_t kMaxLineValueLength = SurveyLineReader::kMaxLineLength - 64;

  // Notes: line feed, carriage return and backslash become \n, \r and \\.
  static std::string escapeNotes(std::string_view text);
  static std::string unescapeNotes(std::string_view text);
  // The Notes as the Notes line holds them: cut, never inside an escape or a
  // UTF-8 sequence, so that the escaped text has at most
  // kMaxLineValueLength bytes, then escaped.
  static std::string escapeNotesForLine(std::string_view text);

  // SSIDs of access-point lines: comma, line feed, carriage return and
  // backslash become \; \n \r and \\.
  static std::string escapeSsid(std::string_view text);
  static std::string unescapeSsid(std::string_view text);

  // A text that a line holds as it stands (the properties but Notes, the
  // image path, APsChecked, marker names) must not end its line early: the
  // reader ends a line at a line feed and drops every carriage return. So a
  // carriage return and line feed pair becomes one blank, and any other
  // carriage return or line feed a blank. Every other byte, NUL included,
  // stays. A text longer than `maxLength` bytes is cut first, never inside a
  // UTF-8 sequence.
  static void appendSingleLine(std::string_view text, std::string& out, std::size_t maxLength = kMaxTextLength);
  // A text that is one of several comma-separated fields of its line (the
  // access-point key): as appendSingleLine, and a comma becomes a blank too.
  static void appendSingleField(std::string_view text, std::string& out, std::size_t maxLength = kMaxTextLength);
  // The start of `text` of at most `maxLength` bytes that does not end
  // inside a UTF-8 sequence (for texts of another 8-bit encoding it may be up
  // to three bytes shorter).
  static std::string_view cutToLength(std::string_view text, std::size_t maxLength);

  // Sweep text of version 9 and later. Each amplitude becomes one character
  // ("0"-"9" for -117..-108, "A"-"Z" for -107..-82, "a"-"z" for -81..-56) or
  // "^" and two lowercase hex digits of its negation; then runs of 6 to 255
  // equal characters are packed as "*", the character and the run length in
  // two uppercase hex digits. Example: 84 x -100 is "*H54".
  static void encodeSweep(std::span<const std::int8_t> amplitudesDbm, std::string& out);
  static std::string encodeSweep(std::span<const std::int8_t> amplitudesDbm);

  // Decodes exactly `binCount` amplitudes. Amplitudes below -116 become -117.
  // A text that ends early, or ends inside an escape or a run, yields -117
  // for every missing amplitude; nothing outside the text is read.
  static SpectrumSweep decodeSweep(std::string_view text, std::size_t binCount);

  // Sweep text of versions below 9: "*" and two hex digits n stand for n
  // characters "0"; the expanded text holds one hex digit d per bin, the
  // amplitude (d + 1) / 2 + d - 97. A text that ends early, or a character
  // that is not a hex digit, yields -117 for the missing amplitudes.
  static SpectrumSweep decodeOldSweep(std::string_view text, std::size_t binCount);
};

}  // namespace corvanta
