#include "export/googleearth/kml_text.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace corvanta {
namespace {

// Windows-1252 bytes 0x80 to 0x9F; the undefined ones keep their own value.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char32_t windows1252(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kWindows1252High[byte - 0x80u];
  return byte;
}

bool allowedInXml(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// One character read from `text` at `position`.
struct Decoded {
  char32_t character = 0;
  std::size_t length = 0;   // 0: not a well-formed sequence
};

// The UTF-8 sequence at `position`, strictly as RFC 3629 has it (no overlong
// forms, nothing above U+10FFFF), except that a surrogate written as a
// three-byte sequence is decoded too, so that the caller can drop or join it.
Decoded decodeUtf8(std::string_view text, std::size_t position) {
  const auto byte = [&](std::size_t offset) {
    return static_cast<unsigned char>(text[position + offset]);
  };
  const std::size_t left = text.size() - position;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  if (lead >= 0xC2 && lead <= 0xDF) {
    if (left < 2 || !continuation(byte(1))) return {};
    return {static_cast<char32_t>(((lead & 0x1Fu) << 6) | (byte(1) & 0x3Fu)), 2};
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3 || !continuation(byte(1)) || !continuation(byte(2))) return {};
    const char32_t c = ((lead & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    if (c < 0x800) return {};
    return {c, 3};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4 || !continuation(byte(1)) || !continuation(byte(2)) || !continuation(byte(3))) return {};
    const char32_t c =
        ((lead & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
    if (c < 0x10000 || c > 0x10FFFF) return {};
    return {c, 4};
  }
  return {};
}

bool highSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool lowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string kmlSafeText(std::string_view bytes) {
  // Nearly every text of a document is plain ASCII: copy it as it is.
  const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte < 0x80) || byte == '\t' || byte == '\n' || byte == '\r';
  });
  if (plain) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  std::size_t position = 0;
  while (position < bytes.size()) {
    Decoded decoded = decodeUtf8(bytes, position);
    if (decoded.length == 0) {
      const char32_t c = windows1252(static_cast<unsigned char>(bytes[position]));
      if (allowedInXml(c)) appendUtf8(out, c);
      ++position;
      continue;
    }
    position += decoded.length;
    char32_t c = decoded.character;
    if (highSurrogate(c) && position < bytes.size()) {
      const Decoded next = decodeUtf8(bytes, position);
      if (next.length == 3 && lowSurrogate(next.character)) {
        c = 0x10000 + ((c - 0xD800) << 10) + (next.character - 0xDC00);
        position += next.length;
      }
    }
    if (allowedInXml(c)) appendUtf8(out, c);
  }
  return out;
}

std::string kmlHtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c); break;
    }
  }
  return out;
}

std::string kmlNameText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '<') {
      out += "\xE2\x80\xB9";  // U+2039
    } else if (c == '>') {
      out += "\xE2\x80\xBA";  // U+203A
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string kmlSizeText(std::size_t length) {
  // 64-bit arithmetic: a size_t of any width fits the sums below.
  const auto bytes = static_cast<std::uint64_t>(length);
  std::uint64_t tenths = 0;
  const char* unit = " bytes";
  if (bytes <= 1024) {
    tenths = bytes * 10;
  } else if (bytes <= 1048576) {
    tenths = (bytes + 50) / 102;
    unit = "KB";
  } else if (bytes <= 1073741824) {
    tenths = (bytes + 52427) / 104857;
    unit = "MB";
  } else {
    tenths = (bytes + 53687090) / 107374182;
    unit = "GB";
  }
  return kmlFormat("Size: %llu.%llu%s (uncompressed)", static_cast<unsigned long long>(tenths / 10),
                   static_cast<unsigned long long>(tenths % 10), unit);
}

std::string kmlFormat(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list again;
  va_copy(again, arguments);
  char buffer[512];
  const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  std::string text;
  if (length > 0) {
    if (static_cast<std::size_t>(length) < sizeof buffer) {
      text.assign(buffer, static_cast<std::size_t>(length));
    } else {
      text.resize(static_cast<std::size_t>(length) + 1);
      std::vsnprintf(text.data(), text.size(), format, again);
      text.resize(static_cast<std::size_t>(length));
    }
  }
  va_end(again);
  return text;
}

}  // namespace corvanta
