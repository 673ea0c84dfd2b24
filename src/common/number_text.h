#pragma once

// Numbers as text and text as numbers, the same under every locale: a point
// is always the decimal separator, there is never a thousands separator, and
// nothing here reads or changes the process's or the thread's locale. Every
// number the libraries and programs write or read as text goes through these
// functions (printf float formats and strtod are not used elsewhere).
//
// Formatting follows printf's rules for the format named with each function,
// digit for digit, including how halves round (the exact binary value is
// rounded to nearest, an exact tie to even: "%.2f" of 0.125 is "0.12") and
// how it spells what is not a finite number ("nan", "-nan", "inf", "-inf").
//
// Parsing accepts, at the start of the text and without blanks before it:
//   integers: an optional '+' or '-' (no '-' for unsigned types) and one or
//             more decimal digits; the value must fit the type;
//   doubles:  an optional '+' or '-', then decimal digits with at most one
//             '.' ("1.", ".5" and "1.5" all count), then an optional
//             exponent 'e' or 'E' with an optional sign and digits; or "inf",
//             "infinity", "nan" or "nan(chars)" in any letter case. A value
//             beyond the range of a double is refused; one too small becomes
//             zero or a denormal as the nearest double. Hexadecimal is not
//             accepted.
// The whole-text functions accept the text only when the number is all of
// it; the prefix functions read the longest number at the start and say how
// many characters it took.
//
// All functions are thread-safe and never throw for any input.

#include <locale.h>

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace corvanta {

// "%.Nf": fixed notation with `decimals` digits after the point (none and no
// point for 0). `decimals` is clamped to 0..100.
std::string formatFixed(double value, int decimals);

// "%.Pg": `precision` significant digits (0 counts as 1), trailing zeros and
// a trailing point removed, exponent form ("1e+06", "1.5e-05") when the
// exponent is below -4 or at least the precision. `precision` is clamped to
// 0..100. formatGeneral(v) is "%g".
std::string formatGeneral(double value, int precision = 6);

// The shortest text that reads back as exactly `value` ("60", "0.3",
// "1e-05", "1.2345678901234567e+30"), in fixed or exponent form, whichever
// is shorter.
std::string formatShortest(double value);

// "%.Nd": the decimal digits of `value`, zero padded to at least
// `minimumDigits` digits after the sign (-5 with 2 digits is "-05").
// `minimumDigits` is clamped to 1..40.
std::string formatInteger(std::int64_t value, int minimumDigits = 1);
std::string formatUnsigned(std::uint64_t value, int minimumDigits = 1);

// "%0Nd": zero padded to a width of `width` characters, the sign included
// (-5 with width 3 is "-05", with width 2 "-5"). `width` is clamped to 1..40.
std::string formatZeroPadded(std::int64_t value, int width);

enum class HexLetters { Lower, Upper };

// "%0Nx" / "%0NX": hexadecimal digits zero padded to at least
// `minimumDigits` digits. `minimumDigits` is clamped to 1..40.
std::string formatHex(std::uint64_t value, int minimumDigits, HexLetters letters);

// A number read from the start of a text and how many characters it took
// (at least one).
template <typename T>
struct NumberPrefix {
  T value;
  std::size_t length;
};

std::optional<NumberPrefix<double>> parseDoublePrefix(std::string_view text);
std::optional<double> parseDouble(std::string_view text);

template <std::integral T>
std::optional<NumberPrefix<T>> parseIntegerPrefix(std::string_view text) {
  std::size_t start = 0;
  if (!text.empty() && text.front() == '+') start = 1;
  // A sign must be followed by a digit ("+-5" and "--5" are no numbers).
  if (start < text.size() && text[start] == '-' && start != 0) return std::nullopt;
  T value{};
  const char* begin = text.data() + start;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(begin, end, value, 10);
  if (result.ec != std::errc()) return std::nullopt;
  return NumberPrefix<T>{value, static_cast<std::size_t>(result.ptr - text.data())};
}

template <std::integral T>
std::optional<T> parseInteger(std::string_view text) {
  const auto prefix = parseIntegerPrefix<T>(text);
  if (!prefix || prefix->length != text.size()) return std::nullopt;
  return prefix->value;
}

// For code of other libraries that turns numbers into text with printf on
// its own (MathGL's tick labels): while an object of this class lives, the
// thread that made it formats and reads numbers in the "C" locale, whatever
// the program set with setlocale; the thread's previous locale comes back
// when it goes. It is a setting of the calling thread only (uselocale), so
// other threads and the process's locale are untouched. Make and destroy it
// on the same thread; our own code uses the functions above instead.
class ClassicLocaleOnThisThread {
 public:
  ClassicLocaleOnThisThread();
  ~ClassicLocaleOnThisThread();
  ClassicLocaleOnThisThread(const ClassicLocaleOnThisThread&) = delete;
  ClassicLocaleOnThisThread& operator=(const ClassicLocaleOnThisThread&) = delete;

 private:
  locale_t previous_;
};

}  // namespace corvanta
