#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvanta {

// Texts of a survey (SSIDs, names, notes, file names) are 8-bit texts of no
// declared encoding, while a KML document is UTF-8 XML. This makes such a
// text safe to put into the document:
// - every valid UTF-8 sequence passes through unchanged;
// - every other byte is read as Windows-1252 (the five bytes that code page
//   leaves undefined, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, become U+0081 ...
//   U+009D, as Windows reads them);
// - characters XML 1.0 does not allow are dropped: NUL and the control
//   characters below U+0020 other than tab, line feed and carriage return,
//   U+FFFE and U+FFFF, and surrogates written on their own (a high and a low
//   surrogate written as two three-byte sequences are joined into the one
//   character they stand for).
// Markup characters ("<", "&", quotes) are left alone: the XML writer
// escapes them. Safe texts pass through unchanged, so applying it twice
// changes nothing.
std::string kmlSafeText(std::string_view bytes);

// A text of a survey (an SSID, an access point's key) as literal text inside
// the HTML of a description, which Google Earth shows in a balloon as a web
// page: "&", "<", ">", '"' and "'" become "&amp;", "&lt;", "&gt;", "&quot;"
// and "&#39;", so that the text is shown as written and never becomes markup
// (an SSID "<img src=x onerror=...>" stays a name). Every other byte passes
// unchanged; kmlSafeText() and the XML writer's own escaping still apply to
// the whole description afterwards. Names of folders and placemarks are
// plain text in KML and do not take it.
std::string kmlHtmlText(std::string_view text);

// The text of a `name` element. Names are plain text in KML, but viewers
// also put them into balloons through the "$[name]" of a balloon text, as
// HTML; escaping them would show "AT&amp;T" in the list of places. So a
// name keeps its text except "<" and ">", which become the single angle
// quotation marks U+2039 and U+203A: without them no survey text (an SSID
// "<img src=x onerror=...>") can become markup wherever the name is shown.
// `text` is UTF-8 (after kmlSafeText()).
std::string kmlNameText(std::string_view text);

// The size text the export's progress texts end with, for a document of
// `length` bytes: "Size: 1.5KB (uncompressed)", "Size: 900.0 bytes
// (uncompressed)". Tenths of the unit, rounded as the unit grows: up to 1024
// bytes L x 10 tenths of a byte; up to 1 MiB (L + 50) div 102 tenths of a KB;
// up to 1 GiB (L + 52427) div 104857 tenths of a MB; above that (L +
// 53687090) div 107374182 tenths of a GB.
std::string kmlSizeText(std::size_t length);

// printf-style formatting of whole numbers and texts, for the fixed texts of
// the document. Numbers with decimals are formatted with formatFixed
// (common/number_text.h) instead: printf's float formats follow the locale.
std::string kmlFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace corvanta
