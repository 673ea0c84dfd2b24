/*
 * Helpers for survey texts: splitting paths into file name and folder, ASCII case-insensitive
 * comparison, and decoding one character at a position, either as a well-formed UTF-8 sequence or
 * as a single Windows-1252 byte when no such sequence starts there.
 */
#include "common/text_helpers.h"

#include <array>

namespace corvanta {
namespace {

// Windows-1252 bytes 0x80 to 0x9F; the undefined ones keep their own value.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string fileNamePart(std::string_view path) {
  // "C:\a\b.txt" gives "b.txt"; a path that ends in a separator gives "".
  const std::size_t cut = path.find_last_of("/:\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string folderPart(std::string_view path) {
  // Only '/' counts here, so "C:\a\b" gives ".".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

char32_t windows1252Character(unsigned char byte) {
  // Bytes outside 0x80-0x9F equal their Unicode code point.
  if (byte >= 0x80 && byte <= 0x9F) return kWindows1252High[byte - 0x80u];
  return byte;
}

Utf8Sequence utf8SequenceAt(std::string_view text, std::size_t position) {
  const auto byte = [&](std::size_t offset) {
    return static_cast<unsigned char>(text[position + offset]);
  };
  // At least 1, since position must be below text.size().
  const std::size_t left = text.size() - position;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, so they are refused.
  if (lead >= 0xC2 && lead <= 0xDF) {
    if (left < 2 || !continuation(byte(1))) return {};
    return {static_cast<char32_t>(((lead & 0x1Fu) << 6) | (byte(1) & 0x3Fu)), 2};
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3 || !continuation(byte(1)) || !continuation(byte(2))) return {};
    const char32_t c = ((lead & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    // Refuses overlong forms, e.g. E0 80 80 decodes to 0; surrogates D800-DFFF pass on purpose.
    if (c < 0x800) return {};
    return {c, 3};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4 || !continuation(byte(1)) || !continuation(byte(2)) || !continuation(byte(3))) return {};
    const char32_t c =
        ((lead & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
    // F0 lead bytes can give values below 0x10000 (overlong), and F4 90 or higher exceeds
    // U+10FFFF.
    if (c < 0x10000 || c > 0x10FFFF) return {};
    return {c, 4};
  }
  // Stray continuation bytes and leads 0xF5-0xFF give length 0.
  return {};
}

}  // namespace corvanta
