#include "common/number_text.h"

#include <algorithm>
#include <cmath>

namespace corvanta {
namespace {

// Digits before the point of the largest double, with room for the sign.
constexpr std::size_t kMaxIntegerDigits = 312;
constexpr int kMaxDecimals = 100;
constexpr int kMaxPadding = 40;

// printf spells what is no finite number in lower case, with the sign of a
// NaN shown; std::to_chars does the same in libstdc++, but the standard
// leaves the NaN's sign open, so it is spelled here.
std::optional<std::string> nonFinite(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return std::nullopt;
}

template <typename... Format>
std::string charsOf(double value, std::size_t capacity, Format... format) {
  std::string text(capacity, '\0');
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value, format...);
  // The capacities below hold every double; an error would be a fault here.
  if (result.ec != std::errc()) return "?";
  text.resize(static_cast<std::size_t>(result.ptr - text.data()));
  return text;
}

std::string padded(std::string digits, bool negative, std::size_t minimumDigits) {
  if (digits.size() < minimumDigits) digits.insert(0, minimumDigits - digits.size(), '0');
  if (negative) digits.insert(0, 1, '-');
  return digits;
}

std::size_t clampedCount(int count, int low, int high) { return static_cast<std::size_t>(std::clamp(count, low, high)); }

// The magnitude of a signed value as unsigned, without overflow for the
// most negative one.
std::uint64_t magnitude(std::int64_t value) {
  return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// The "C" locale, made once and kept for the life of the process (it is
// never changed, so threads share it safely). Null when it cannot be made.
locale_t classicLocale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

std::string formatFixed(double value, int decimals) {
  if (auto text = nonFinite(value)) return *text;
  const std::size_t places = clampedCount(decimals, 0, kMaxDecimals);
  return charsOf(value, kMaxIntegerDigits + places + 2, std::chars_format::fixed, static_cast<int>(places));
}

std::string formatGeneral(double value, int precision) {
  if (auto text = nonFinite(value)) return *text;
  const std::size_t digits = clampedCount(precision, 0, kMaxDecimals);
  return charsOf(value, kMaxIntegerDigits + digits + 8, std::chars_format::general, static_cast<int>(digits));
}

std::string formatShortest(double value) {
  if (auto text = nonFinite(value)) return *text;
  return charsOf(value, 64);
}

std::string formatUnsigned(std::uint64_t value, int minimumDigits) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return padded(std::string(digits, result.ptr), false, clampedCount(minimumDigits, 1, kMaxPadding));
}

std::string formatInteger(std::int64_t value, int minimumDigits) {
  const std::string digits = formatUnsigned(magnitude(value));
  return padded(digits, value < 0, clampedCount(minimumDigits, 1, kMaxPadding));
}

std::string formatZeroPadded(std::int64_t value, int width) {
  const std::size_t characters = clampedCount(width, 1, kMaxPadding);
  const std::size_t sign = value < 0 ? 1 : 0;
  return formatInteger(value, static_cast<int>(characters > sign ? characters - sign : 1));
}

std::string formatHex(std::uint64_t value, int minimumDigits, HexLetters letters) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
  std::string text(digits, result.ptr);
  if (letters == HexLetters::Upper) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return padded(std::move(text), false, clampedCount(minimumDigits, 1, kMaxPadding));
}

std::optional<NumberPrefix<double>> parseDoublePrefix(std::string_view text) {
  std::size_t start = 0;
  if (!text.empty() && text.front() == '+') {
    // After a '+' comes the number itself: no second sign.
    if (text.size() > 1 && text[1] == '-') return std::nullopt;
    start = 1;
  }
  double value = 0.0;
  const auto result =
      std::from_chars(text.data() + start, text.data() + text.size(), value, std::chars_format::general);
  if (result.ec != std::errc()) return std::nullopt;
  return NumberPrefix<double>{value, static_cast<std::size_t>(result.ptr - text.data())};
}

std::optional<double> parseDouble(std::string_view text) {
  const auto prefix = parseDoublePrefix(text);
  if (!prefix || prefix->length != text.size()) return std::nullopt;
  return prefix->value;
}

ClassicLocaleOnThisThread::ClassicLocaleOnThisThread()
    : previous_(classicLocale() != static_cast<locale_t>(nullptr) ? ::uselocale(classicLocale())
                                                                  : static_cast<locale_t>(nullptr)) {}

ClassicLocaleOnThisThread::~ClassicLocaleOnThisThread() {
  if (previous_ != static_cast<locale_t>(nullptr)) ::uselocale(previous_);
}

}  // namespace corvanta
