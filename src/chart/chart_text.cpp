#include <array>
#include <cstddef>

#include "chart/chart_internal.h"

namespace corvanta::chart_detail {
namespace {

// Windows-1252 bytes 0x80 to 0x9F; the undefined ones keep their own value.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct Decoded {
  char32_t character = 0;
  std::size_t length = 0;  // 0: no well-formed sequence starts here
};

// The UTF-8 sequence at `position`, strictly as RFC 3629 has it: no overlong
// forms, no surrogates, nothing above U+10FFFF.
Decoded decodeUtf8(std::string_view text, std::size_t position) {
  const std::size_t left = text.size() - position;
  const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(text[position + offset]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t character = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1Fu;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0Fu;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07u;
    smallest = 0x10000;
  } else {
    return {};
  }
  if (left < length) return {};
  for (std::size_t offset = 1; offset < length; ++offset) {
    if (!continuation(byte(offset))) return {};
    character = (character << 6) | (byte(offset) & 0x3Fu);
  }
  if (character < smallest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return {};
  return {character, length};
}

}  // namespace

std::wstring mglText(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    const Decoded decoded = decodeUtf8(text, position);
    if (decoded.length == 0) {
      const auto byte = static_cast<unsigned char>(text[position]);
      out.push_back(static_cast<wchar_t>(byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80u] : byte));
      ++position;
      continue;
    }
    out.push_back(static_cast<wchar_t>(decoded.character));
    position += decoded.length;
  }
  return out;
}

}  // namespace corvanta::chart_detail
