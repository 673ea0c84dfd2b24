/*
 * Turns survey texts into text fit for a KML document and builds the document's fixed texts.
 * kmlSafeText decodes valid UTF-8 as it stands, reads each other byte as Windows-1252, joins split
 * surrogate pairs and drops characters XML forbids. kmlHtmlText and kmlNameText keep survey texts
 * from becoming markup in balloons and names, and kmlSizeText and kmlFormat build the progress and
 * printf-style texts.
 */
#include "export/googleearth/kml_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "common/text_helpers.h"

namespace corvanta {
namespace {

// Accepts tab, line feed and carriage return, plus every character from U+0020 to U+10FFFF except
// surrogates, U+FFFE and U+FFFF.
bool allowedInXml(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

// Picks one to four bytes by range; both callers pass only characters allowedInXml accepts, so c
// never exceeds U+10FFFF.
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
    const Utf8Sequence decoded = utf8SequenceAt(bytes, position);
    // A length of 0 means no valid sequence starts here, so only this one byte is reread as
    // Windows-1252 and the scan moves on by one.
    if (decoded.length == 0) {
      const char32_t c = windows1252Character(static_cast<unsigned char>(bytes[position]));
      if (allowedInXml(c)) appendUtf8(out, c);
      ++position;
      continue;
    }
    position += decoded.length;
    char32_t c = decoded.character;
    // Two three-byte surrogate sequences are joined, for example 0xD83D then 0xDE00 gives 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600; a surrogate left unpaired is dropped by allowedInXml
    // below.
    if (highSurrogate(c) && position < bytes.size()) {
      const Utf8Sequence next = utf8SequenceAt(bytes, position);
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
  // Each divisor is about a tenth of the unit, so the quotient counts tenths; for example 1536
  // bytes gives (1536 + 50) / 102 = 15, shown as "1.5KB".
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
  // vsnprintf uses up its va_list, so the copy is kept for a second pass when the text needs 512
  // bytes or more.
  va_copy(again, arguments);
  char buffer[512];
  const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  std::string text;
  // A length of 0 or a negative one (a formatting error) leaves the text empty.
  if (length > 0) {
    if (static_cast<std::size_t>(length) < sizeof buffer) {
      text.assign(buffer, static_cast<std::size_t>(length));
    } else {
      // The extra byte holds the terminating NUL that vsnprintf writes; the resize after it trims
      // that byte off.
      text.resize(static_cast<std::size_t>(length) + 1);
      std::vsnprintf(text.data(), text.size(), format, again);
      text.resize(static_cast<std::size_t>(length));
    }
  }
  va_end(again);
  return text;
}

}  // namespace corvanta
