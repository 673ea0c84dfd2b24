#include "common/survey_text_codec.h"

#include <algorithm>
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

// Undoes the run-length packing lazily, one character at a time, so that a
// decoder reads at most what it needs however large the runs claim to be.
class RunExpander {
 public:
  RunExpander(std::string_view text, bool oldForm) : text_(text), oldForm_(oldForm) {}

  // The next character of the expanded text, or nothing at its end.
  std::optional<char> next() {
    while (repeat_ == 0) {
      if (position_ >= text_.size()) return std::nullopt;
      const char c = text_[position_];
      if (c != '*') {
        ++position_;
        return c;
      }
      // Old form: "*nn" stands for nn characters "0"; new form: "*cNN".
      const std::size_t length = oldForm_ ? 3 : 4;
      if (text_.size() - position_ < length) {
        position_ = text_.size();
        return std::nullopt;
      }
      const char repeated = oldForm_ ? '0' : text_[position_ + 1];
      const auto count = twoHexDigits(text_[position_ + length - 2], text_[position_ + length - 1]);
      if (!count) {
        position_ = text_.size();
        return std::nullopt;
      }
      position_ += length;
      repeated_ = repeated;
      repeat_ = *count;
    }
    --repeat_;
    return repeated_;
  }

 private:
  std::string_view text_;
  bool oldForm_;
  std::size_t position_ = 0;
  char repeated_ = 0;
  int repeat_ = 0;
};

std::int8_t floorAmplitude(int dbm) {
  return static_cast<std::int8_t>(dbm < -116 ? kSweepFloorDbm : std::min(dbm, 127));
}

}  // namespace

std::string SurveyTextCodec::escapeNotes(std::string_view text) { return escape(text, kNotesPlain, kNotesCodes); }
std::string SurveyTextCodec::unescapeNotes(std::string_view text) { return unescape(text, kNotesPlain, kNotesCodes); }
std::string SurveyTextCodec::escapeSsid(std::string_view text) { return escape(text, kSsidPlain, kSsidCodes); }
std::string SurveyTextCodec::unescapeSsid(std::string_view text) { return unescape(text, kSsidPlain, kSsidCodes); }

void SurveyTextCodec::encodeSweep(std::span<const std::int8_t> amplitudesDbm, std::string& out) {
  // Step 1: one character, or "^" and two hex digits, per amplitude.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string plain;
  plain.reserve(amplitudesDbm.size() * 3);
  for (const std::int8_t amplitude : amplitudesDbm) {
    const int v = amplitude;
    if (v >= -117 && v <= -108) {
      plain += static_cast<char>('0' + (v + 117));
    } else if (v >= -107 && v <= -82) {
      plain += static_cast<char>('A' + (v + 107));
    } else if (v >= -81 && v <= -56) {
      plain += static_cast<char>('a' + (v + 81));
    } else {
      // Amplitudes above 0 dBm do not occur; they are written as 0.
      const int magnitude = v > 0 ? 0 : -v;
      plain += '^';
      plain += kHex[magnitude >> 4];
      plain += kHex[magnitude & 15];
    }
  }
  // Step 2: runs of 6 to 255 equal characters become "*", the character and
  // the length in two uppercase hex digits.
  static constexpr char kUpperHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < plain.size();) {
    std::size_t run = 1;
    while (i + run < plain.size() && run < 255 && plain[i + run] == plain[i]) ++run;
    if (run >= 6) {
      out += '*';
      out += plain[i];
      out += kUpperHex[run >> 4];
      out += kUpperHex[run & 15];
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
  RunExpander expanded(text, /*oldForm=*/false);
  for (std::size_t bin = 0; bin < binCount; ++bin) {
    const auto c = expanded.next();
    if (!c) break;
    int dbm;
    if (*c >= '0' && *c <= '9') {
      dbm = *c - 165;
    } else if (*c >= 'A' && *c <= 'Z') {
      dbm = *c - 172;
    } else if (*c >= 'a' && *c <= 'z') {
      dbm = *c - 178;
    } else {
      // Any other character introduces two hex digits of the negated value.
      const auto high = expanded.next();
      const auto low = high ? expanded.next() : std::nullopt;
      const auto value = low ? twoHexDigits(*high, *low) : std::nullopt;
      if (!value) break;
      dbm = -*value;
    }
    sweep.amplitudesDbm[bin] = floorAmplitude(dbm);
  }
  return sweep;
}

SpectrumSweep SurveyTextCodec::decodeOldSweep(std::string_view text, std::size_t binCount) {
  SpectrumSweep sweep;
  sweep.amplitudesDbm.assign(binCount, kSweepFloorDbm);
  RunExpander expanded(text, /*oldForm=*/true);
  for (std::size_t bin = 0; bin < binCount; ++bin) {
    const auto c = expanded.next();
    const int digit = c ? hexValue(*c) : -1;
    if (digit < 0) break;
    sweep.amplitudesDbm[bin] = floorAmplitude((digit + 1) / 2 + digit - 97);
  }
  return sweep;
}

}  // namespace corvanta
