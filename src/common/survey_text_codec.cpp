#include "common/survey_text_codec.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace corvanta {
namespace {

std::string escape(std::string_view text, std::string_view plain, std::string_view codes) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const std::size_t which = plain.find(c);
    if (which == std::string_view::npos) {
      out += c;
    } else {
      out += '\\';
      out += codes[which];
    }
  }
  return out;
}

// A backslash before a character that is no code, and a backslash that ends
// the text, are kept as they stand.
std::string unescape(std::string_view text, std::string_view plain, std::string_view codes) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const std::size_t which = codes.find(text[i + 1]);
      if (which != std::string_view::npos) {
        out += plain[which];
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Appends `text` with every character of `breaks` as a blank; a carriage
// return and line feed pair gives one blank.
void appendWithBlanks(std::string_view text, std::string& out, std::string_view breaks) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find_first_of(breaks, start);
    if (at == std::string_view::npos) {
      out.append(text.substr(start));
      return;
    }
    out.append(text.substr(start, at - start));
    out += ' ';
    start = at + 1;
    if (text[at] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

constexpr std::string_view kNotesPlain{"\n\r\\", 3};
constexpr std::string_view kNotesCodes{"nr\\", 3};
constexpr std::string_view kSsidPlain{",\n\r\\", 4};
constexpr std::string_view kSsidCodes{";nr\\", 4};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<int> twoHexDigits(char high, char low) {
  const int h = hexValue(high);
  const int l = hexValue(low);
  if (h < 0 || l < 0) return std::nullopt;
  return h * 16 + l;
}

// Undoes the run-length packing into `out`, stopping once `capacity`
// characters are there however large the runs claim to be, or at a run that
// is cut short or has no valid count. Returns the expanded length.
//   new form: "*" + character + two hex digits of the count ("*H54")
//   old form: "*" + two hex digits of a count of "0" characters ("*4A")
std::size_t expandRuns(std::string_view text, bool oldForm, char* out, std::size_t capacity) {
  const std::size_t escapeLength = oldForm ? 3 : 4;
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size() && length < capacity;) {
    const char c = text[i];
    if (c != '*') {
      out[length++] = c;
      ++i;
      continue;
    }
    if (text.size() - i < escapeLength) break;
    const auto count = twoHexDigits(text[i + escapeLength - 2], text[i + escapeLength - 1]);
    if (!count) break;
    const char repeated = oldForm ? '0' : text[i + 1];
    const std::size_t copies = std::min(static_cast<std::size_t>(*count), capacity - length);
    std::memset(out + length, repeated, copies);
    length += copies;
    i += escapeLength;
  }
  return length;
}

// Every amplitude takes at most three characters ("^" and two digits).
constexpr std::size_t kMaxCharactersPerBin = 3;

std::int8_t floorAmplitude(int dbm) {
  return static_cast<std::int8_t>(dbm < -116 ? kSweepFloorDbm : std::min(dbm, 127));
}

}  // namespace

std::string SurveyTextCodec::escapeNotes(std::string_view text) { return escape(text, kNotesPlain, kNotesCodes); }
std::string SurveyTextCodec::unescapeNotes(std::string_view text) { return unescape(text, kNotesPlain, kNotesCodes); }

std::string SurveyTextCodec::escapeNotesForLine(std::string_view text) {
  if (text.size() <= kMaxLineValueLength / 2) return escapeNotes(text);
  std::size_t escapedLength = 0;
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    escapedLength += kNotesPlain.find(text[i]) == std::string_view::npos ? 1 : 2;
    if (escapedLength > kMaxLineValueLength) {
      cut = i;
      break;
    }
  }
  return escapeNotes(cutToLength(text, cut));
}

std::string_view SurveyTextCodec::cutToLength(std::string_view text, std::size_t maxLength) {
  if (text.size() <= maxLength) return text;
  // text[end] is the first byte left out; while it continues a UTF-8
  // sequence, the sequence's start is left out too.
  std::size_t end = maxLength;
  const auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  for (int back = 0; back < 3 && end > 0 && continues(text[end]); ++back) --end;
  if (continues(text[end])) end = maxLength;  // no UTF-8 text: cut where it is
  return text.substr(0, end);
}

void SurveyTextCodec::appendSingleLine(std::string_view text, std::string& out, std::size_t maxLength) {
  appendWithBlanks(cutToLength(text, maxLength), out, std::string_view("\r\n", 2));
}

void SurveyTextCodec::appendSingleField(std::string_view text, std::string& out, std::size_t maxLength) {
  appendWithBlanks(cutToLength(text, maxLength), out, std::string_view("\r\n,", 3));
}

std::string SurveyTextCodec::escapeSsid(std::string_view text) { return escape(text, kSsidPlain, kSsidCodes); }
std::string SurveyTextCodec::unescapeSsid(std::string_view text) { return unescape(text, kSsidPlain, kSsidCodes); }

void SurveyTextCodec::encodeSweep(std::span<const std::int8_t> amplitudesDbm, std::string& out) {
  // Step 1: one character, or "^" and two hex digits, per amplitude.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string plain(amplitudesDbm.size() * kMaxCharactersPerBin, '\0');
  std::size_t length = 0;
  for (const std::int8_t amplitude : amplitudesDbm) {
    const int v = amplitude;
    if (v >= -117 && v <= -108) {
      plain[length++] = static_cast<char>('0' + (v + 117));
    } else if (v >= -107 && v <= -82) {
      plain[length++] = static_cast<char>('A' + (v + 107));
    } else if (v >= -81 && v <= -56) {
      plain[length++] = static_cast<char>('a' + (v + 81));
    } else {
      // Amplitudes above 0 dBm do not occur; they are written as 0.
      const int magnitude = v > 0 ? 0 : -v;
      plain[length++] = '^';
      plain[length++] = kHex[magnitude >> 4];
      plain[length++] = kHex[magnitude & 15];
    }
  }
  // Step 2: runs of 6 to 255 equal characters become "*", the character and
  // the length in two uppercase hex digits.
  static constexpr char kUpperHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < length;) {
    std::size_t run = 1;
    while (i + run < length && run < 255 && plain[i + run] == plain[i]) ++run;
    if (run >= 6) {
      const char packed[] = {'*', plain[i], kUpperHex[run >> 4], kUpperHex[run & 15]};
      out.append(packed, sizeof packed);
    } else {
      out.append(plain, i, run);
    }
    i += run;
  }
}

std::string SurveyTextCodec::encodeSweep(std::span<const std::int8_t> amplitudesDbm) {
  std::string out;
  encodeSweep(amplitudesDbm, out);
  return out;
}

SpectrumSweep SurveyTextCodec::decodeSweep(std::string_view text, std::size_t binCount) {
  SpectrumSweep sweep;
  sweep.amplitudesDbm.assign(binCount, kSweepFloorDbm);
  std::string expanded(binCount * kMaxCharactersPerBin, '\0');
  const std::size_t length = expandRuns(text, /*oldForm=*/false, expanded.data(), expanded.size());
  std::size_t i = 0;
  for (std::size_t bin = 0; bin < binCount && i < length; ++bin) {
    const char c = expanded[i++];
    int dbm;
    if (c >= '0' && c <= '9') {
      dbm = c - 165;
    } else if (c >= 'A' && c <= 'Z') {
      dbm = c - 172;
    } else if (c >= 'a' && c <= 'z') {
      dbm = c - 178;
    } else {
      // Any other character introduces two hex digits of the negated value.
      const auto value = length - i >= 2 ? twoHexDigits(expanded[i], expanded[i + 1]) : std::nullopt;
      if (!value) break;
      i += 2;
      dbm = -*value;
    }
    sweep.amplitudesDbm[bin] = floorAmplitude(dbm);
  }
  return sweep;
}

SpectrumSweep SurveyTextCodec::decodeOldSweep(std::string_view text, std::size_t binCount) {
  SpectrumSweep sweep;
  sweep.amplitudesDbm.assign(binCount, kSweepFloorDbm);
  std::string expanded(binCount, '\0');
  const std::size_t length = expandRuns(text, /*oldForm=*/true, expanded.data(), expanded.size());
  for (std::size_t bin = 0; bin < length; ++bin) {
    const int digit = hexValue(expanded[bin]);
    if (digit < 0) break;
    sweep.amplitudesDbm[bin] = floorAmplitude((digit + 1) / 2 + digit - 97);
  }
  return sweep;
}

}  // namespace corvanta
