#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/survey.h"

namespace corvanta {

// Escaping of texts that may hold line breaks, and the text encodings of
// spectrum sweeps, as survey files store them.
struct SurveyTextCodec {
  // Notes: line feed, carriage return and backslash become \n, \r and \\.
  static std::string escapeNotes(std::string_view text);
  static std::string unescapeNotes(std::string_view text);

  // SSIDs of access-point lines: comma, line feed, carriage return and
  // backslash become \; \n \r and \\.
  static std::string escapeSsid(std::string_view text);
  static std::string unescapeSsid(std::string_view text);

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
