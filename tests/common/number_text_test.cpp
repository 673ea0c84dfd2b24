/*
 * Pins the number-text helpers to printf output and to a parser that ignores the locale.
 * Formatting is compared digit for digit with snprintf in the C locale over a fixed sample set
 * that includes ties, signed zeros, NaN and the double extremes. formatShortest must read back bit
 * for bit through parseDouble, checked on random bit patterns. Each parse case gives both what
 * parseDouble accepts for the whole text and the longest numeric prefix parseDoublePrefix takes.
 * The last two tests switch the process to a comma-decimal locale and require the helpers to keep
 * writing and reading a point.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/comma_locale.h"

namespace corvanta {
namespace {

// As named constants, -kNaN yields a NaN with its sign bit set, which the sign checks below
// compare.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Values where printf's rules show: exact ties (0.125, 2.5), values just
// beside a tie in binary (2.675, 1.005), the sign of zero and of a NaN, the
// extremes, and typical dBm, degrees and GHz.
const std::vector<double>& sampleValues() {
  // A function-local static, built on first use and returned by reference, so every test shares
  // one vector. The shortest-text test copies it before adding to it.
  static const std::vector<double> values = {0.0,
                                             -0.0,
                                             0.125,
                                             0.375,
                                             -0.125,
                                             2.5,
                                             3.5,
                                             -2.5,
                                             0.5,
                                             1.5,
                                             2.675,
                                             1.005,
                                             0.0005,
                                             0.0015,
                                             0.1 + 0.2,
                                             -61.5,
                                             -33.856784,
                                             151.215297,
                                             2.412,
                                             999.9995,
                                             123456789.0,
                                             1e-7,
                                             1e-5,
                                             1e-4,
                                             1e5,
                                             1e6,
                                             1e15,
                                             1e16,
                                             1e300,
                                             -1e-300,
                                             std::numeric_limits<double>::max(),
                                             std::numeric_limits<double>::lowest(),
                                             std::numeric_limits<double>::min(),
                                             std::numeric_limits<double>::denorm_min(),
                                             kNaN,
                                             -kNaN,
                                             kInfinity,
                                             -kInfinity};
  return values;
}

// printf in the "C" locale (the test process never sets another one outside
// the locale tests), the reference the helper must match digit for digit.
template <typename... Arguments>
std::string printfText(const char* format, Arguments... arguments) {
  // snprintf returns the full length even when it truncates. A result of 512 or more characters
  // therefore triggers a second call with an exactly sized buffer that has room for the
  // terminator.
  std::vector<char> buffer(512);
  const int length = std::snprintf(buffer.data(), buffer.size(), format, arguments...);
  if (length < 0) return "<printf failed>";
  if (static_cast<std::size_t>(length) >= buffer.size()) {
    buffer.resize(static_cast<std::size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, arguments...);
  }
  // The string is built from the returned length, not read as a C string, so its size is exactly
  // what snprintf wrote.
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

TEST(NumberTextFormat, FixedIsPrintfFWithItsRoundingOfHalves) {
  for (const double value : sampleValues()) {
    // Twenty decimals force denorm_min to all zeros and 1e300 to its full integer expansion, both
    // of which must match printf.
    for (const int decimals : {0, 1, 2, 3, 4, 6, 8, 20}) {
      EXPECT_EQ(formatFixed(value, decimals), printfText("%.*f", decimals, value))
          << "value " << printfText("%.17g", value) << ", decimals " << decimals;
    }
  }
}

TEST(NumberTextFormat, GeneralIsPrintfG) {
  for (const double value : sampleValues()) {
    for (const int precision : {0, 1, 3, 6, 9, 17}) {
      EXPECT_EQ(formatGeneral(value, precision), printfText("%.*g", precision, value))
          << "value " << printfText("%.17g", value) << ", precision " << precision;
    }
    // The one-argument form must equal plain %g, whose precision is 6.
    EXPECT_EQ(formatGeneral(value), printfText("%g", value));
  }
}

TEST(NumberTextFormat, OutOfRangeCountsAreClamped) {
  // A negative count acts as 0 and 500 acts as 100, so fixed decimals are capped at 100. The
  // integer digit count is capped at 40, and 0 still writes one digit.
  EXPECT_EQ(formatFixed(1.25, -3), printfText("%.0f", 1.25));
  EXPECT_EQ(formatFixed(1.0 / 3.0, 500), printfText("%.100f", 1.0 / 3.0));
  EXPECT_EQ(formatGeneral(1.0 / 3.0, -1), printfText("%.0g", 1.0 / 3.0));
  EXPECT_EQ(formatInteger(7, 0), "7");
  EXPECT_EQ(formatInteger(7, 99), printfText("%.40d", 7));
}

TEST(NumberTextFormat, ShortestReadsBackExactlyAndIsNoLongerThanSeventeenDigits) {
  std::vector<double> values = sampleValues();
  // A fixed seed keeps the 2000 bit patterns the same on every run. They reach NaN payloads,
  // subnormals and exponents that the sample values miss.
  std::mt19937_64 random(20261214);
  for (int i = 0; i < 2000; ++i) {
    std::uint64_t bits = random();
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
  }
  for (const double value : values) {
    const std::string text = formatShortest(value);
    const auto back = parseDouble(text);
    ASSERT_TRUE(back.has_value()) << text;
    // A NaN never equals itself, so only NaN-ness and the sign bit are compared, not the payload
    // bits.
    if (std::isnan(value)) {
      EXPECT_TRUE(std::isnan(*back)) << text;
      EXPECT_EQ(std::signbit(*back), std::signbit(value)) << text;
      continue;
    }
    // memcmp rather than ==, so 0.0 read back as -0.0 counts as a difference. The text must also
    // be no longer than %.17g's.
    EXPECT_EQ(std::memcmp(&*back, &value, sizeof value), 0) << text << " for " << printfText("%.17g", value);
    EXPECT_LE(text.size(), printfText("%.17g", value).size()) << text;
  }
  // The forms a reader sees in messages.
  EXPECT_EQ(formatShortest(60.0), "60");
  EXPECT_EQ(formatShortest(0.3), "0.3");
  // Exponents follow %g: a sign and at least two digits.
  EXPECT_EQ(formatShortest(1e-5), "1e-05");
}

TEST(NumberTextFormat, IntegersAreDigitsWithPrintfPadding) {
  const std::vector<std::int64_t> values = {0,     1,          -1,        5,       -5,     42,   255, -255, 1000,
                                            65535, 2147483647, -2147483648LL, std::numeric_limits<std::int64_t>::max(),
                                            std::numeric_limits<std::int64_t>::min()};
  for (const std::int64_t value : values) {
    // %lld expects exactly long long in a variadic call, whatever int64_t is on the platform.
    const auto printed = static_cast<long long>(value);
    for (const int digits : {1, 2, 4, 10}) {
      EXPECT_EQ(formatInteger(value, digits), printfText("%.*lld", digits, printed)) << value << " " << digits;
      EXPECT_EQ(formatZeroPadded(value, digits), printfText("%0*lld", digits, printed)) << value << " " << digits;
      // Converting to unsigned is modular, so the negative values test the unsigned and hex paths
      // at their high bits; -1 gives sixteen hex f's.
      const auto bits = static_cast<unsigned long long>(value);
      EXPECT_EQ(formatUnsigned(bits, digits), printfText("%.*llu", digits, bits)) << value << " " << digits;
      EXPECT_EQ(formatHex(bits, digits, HexLetters::Lower), printfText("%0*llx", digits, bits)) << value;
      EXPECT_EQ(formatHex(bits, digits, HexLetters::Upper), printfText("%0*llX", digits, bits)) << value;
    }
    EXPECT_EQ(formatInteger(value), std::to_string(value));
  }
}

// whole is the result of parseDouble for the entire text. prefixLength and prefixValue describe
// the longest leading number parseDoublePrefix takes.
struct ParseCase {
  const char* text;
  std::optional<double> whole;   // parseDouble
  std::size_t prefixLength;      // parseDoublePrefix; 0 for none
  double prefixValue;
};

TEST(NumberTextParse, DoublesInTheDocumentedForms) {
  const std::vector<ParseCase> cases = {
      {"0", 0.0, 1, 0.0},
      {"-61.5", -61.5, 5, -61.5},
      {"+61.5", 61.5, 5, 61.5},
      {"53.480000", 53.48, 9, 53.48},
      {".5", 0.5, 2, 0.5},
      {"5.", 5.0, 2, 5.0},
      {"1e3", 1000.0, 3, 1000.0},
      {"1.5E-2", 0.015, 6, 0.015},
      {"2.5in", std::nullopt, 3, 2.5},
      {"1e", std::nullopt, 1, 1.0},
      {"1e+", std::nullopt, 1, 1.0},
      {"12,5", std::nullopt, 2, 12.0},  // a comma is never a decimal separator
      {"1 000", std::nullopt, 1, 1.0},
      {"0x10", std::nullopt, 1, 0.0},  // no hexadecimal
      {"", std::nullopt, 0, 0.0},
      {".", std::nullopt, 0, 0.0},
      {"-", std::nullopt, 0, 0.0},
      {"+", std::nullopt, 0, 0.0},
      {"+-1", std::nullopt, 0, 0.0},
      {"--1", std::nullopt, 0, 0.0},
      {" 1", std::nullopt, 0, 0.0},  // no blanks before the number
      {"1 ", std::nullopt, 1, 1.0},
      {"abc", std::nullopt, 0, 0.0},
      {"1e400", std::nullopt, 0, 0.0},  // beyond a double
      {"-1e400", std::nullopt, 0, 0.0},
  };
  for (const ParseCase& c : cases) {
    const auto whole = parseDouble(c.text);
    EXPECT_EQ(whole.has_value(), c.whole.has_value()) << '"' << c.text << '"';
    if (whole && c.whole) {
      EXPECT_DOUBLE_EQ(*whole, *c.whole) << c.text;
    }
    // For "1e" or "1e+" the prefix stops before the e, because an exponent with no digits is not
    // part of the number: the length is 1 and the value 1, while the whole parse fails.
    const auto prefix = parseDoublePrefix(c.text);
    // No prefix and a zero-length one both read as 0 here. For " 1" or "1e400", a case of 0
    // therefore expects nothing usable.
    EXPECT_EQ(prefix ? prefix->length : 0, c.prefixLength) << '"' << c.text << '"';
    if (prefix && c.prefixLength != 0) {
      EXPECT_DOUBLE_EQ(prefix->value, c.prefixValue) << c.text;
    }
  }
}

TEST(NumberTextParse, InfinityAndNanInAnyCase) {
  for (const char* text : {"inf", "INF", "-Infinity", "+inf"}) {
    const auto value = parseDouble(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_TRUE(std::isinf(*value)) << text;
    // The infinity's sign must come from the text: only texts beginning with '-' give a negative
    // value.
    EXPECT_EQ(*value < 0, text[0] == '-') << text;
  }
  for (const char* text : {"nan", "NaN", "-nan", "nan(123)"}) {
    const auto value = parseDouble(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_TRUE(std::isnan(*value)) << text;
  }
  // What formatFixed writes for them reads back the same.
  for (const double value : {kNaN, -kNaN, kInfinity, -kInfinity}) {
    // Whatever formatFixed writes for NaN and the signed infinities must parse again with the same
    // NaN-ness and sign.
    const auto back = parseDouble(formatFixed(value, 6));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::isnan(*back), std::isnan(value));
    EXPECT_EQ(std::signbit(*back), std::signbit(value));
  }
}

TEST(NumberTextParse, FixedTextsReadBackToTheValueTheyShow) {
  for (const double value : sampleValues()) {
    // Non-finite values are skipped, since a NaN would never compare equal; infinities are covered
    // by the test above.
    if (!std::isfinite(value)) continue;
    for (const int decimals : {0, 3, 6}) {
      const std::string text = formatFixed(value, decimals);
      const auto back = parseDouble(text);
      ASSERT_TRUE(back.has_value()) << text;
      // The same text as printf reads back through the C library.
      EXPECT_EQ(*back, std::strtod(text.c_str(), nullptr)) << text;
    }
  }
}

// Here prefixLength is the number of characters parseIntegerPrefix takes. For values beyond int32
// the prefix also fails, giving 0.
struct IntegerCase {
  const char* text;
  std::optional<std::int32_t> whole;
  std::size_t prefixLength;
};

TEST(NumberTextParse, IntegersWithinTheirType) {
  const std::vector<IntegerCase> cases = {
      {"0", 0, 1},
      {"-0", 0, 2},
      {"+7", 7, 2},
      {"-42", -42, 3},
      {"007", 7, 3},
      {"2147483647", 2147483647, 10},
      {"-2147483648", std::numeric_limits<std::int32_t>::min(), 11},
      {"2147483648", std::nullopt, 0},  // beyond 32 bits
      {"-2147483649", std::nullopt, 0},
      {"12px", std::nullopt, 2},
      {"1.5", std::nullopt, 1},
      {"", std::nullopt, 0},
      {"+", std::nullopt, 0},
      {"-", std::nullopt, 0},
      {"+-5", std::nullopt, 0},
      {"++5", std::nullopt, 0},
      {" 5", std::nullopt, 0},
      {"5 ", std::nullopt, 1},
      {"0x1F", std::nullopt, 1},
  };
  for (const IntegerCase& c : cases) {
    EXPECT_EQ(parseInteger<std::int32_t>(c.text), c.whole) << '"' << c.text << '"';
    const auto prefix = parseIntegerPrefix<std::int32_t>(c.text);
    EXPECT_EQ(prefix ? prefix->length : 0, c.prefixLength) << '"' << c.text << '"';
    // The prefix value is checked only where the whole text parses; for "12px" or "1.5" no value
    // is listed.
    if (prefix && c.whole) {
      EXPECT_EQ(prefix->value, *c.whole) << c.text;
    }
  }
  // The template is checked at the uint64 bound and on an 8-bit type. One past the maximum, and a
  // minus sign on an unsigned type, are refused rather than wrapped.
  EXPECT_EQ(parseInteger<std::uint64_t>("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parseInteger<std::uint64_t>("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parseInteger<std::uint64_t>("-1"), std::nullopt);
  EXPECT_EQ(parseInteger<std::uint8_t>("255"), std::uint8_t{255});
  EXPECT_EQ(parseInteger<std::uint8_t>("256"), std::nullopt);
}

// A program that calls setlocale(LC_ALL, "") in a German or French session
// has printf write "-61,5" and strtod stop at a point; the helper writes
// and reads a point all the same.
TEST(NumberTextUnderACommaLocale, FormatsAndParsesWithAPoint) {
  // Skips where no comma-decimal locale is installed. The assertions that follow first make sure
  // the locale took effect and that printf really writes a comma, so the checks test something.
  const auto name = testing::findCommaLocale();
  if (!name) GTEST_SKIP() << testing::kNoCommaLocale;
  const testing::ProcessLocale locale(*name);
  ASSERT_TRUE(locale.active()) << *name;
  // The locale does what the test is about: printf follows it.
  ASSERT_EQ(printfText("%.1f", -61.5), "-61,5");

  EXPECT_EQ(formatFixed(-61.5, 1), "-61.5");
  EXPECT_EQ(formatFixed(-33.856784, 6), "-33.856784");
  // 0.125 is an exact binary tie and rounds to the even 0.12, as printf does in the C locale, here
  // with a point.
  EXPECT_EQ(formatFixed(0.125, 2), "0.12");
  EXPECT_EQ(formatGeneral(1.5e-5), "1.5e-05");
  EXPECT_EQ(formatGeneral(2.412), "2.412");
  EXPECT_EQ(formatShortest(0.3), "0.3");
  // A digit count of 1 is only a minimum, so the whole number is written, without grouping.
  EXPECT_EQ(formatInteger(-1234567, 1), "-1234567");  // no thousands separator
  EXPECT_EQ(parseDouble("-61.5"), -61.5);
  // The comma text is refused outright, not read as -61 with text left over.
  EXPECT_EQ(parseDouble("-61,5"), std::nullopt);
  const auto prefix = parseDoublePrefix("2.5in");
  ASSERT_TRUE(prefix.has_value());
  EXPECT_EQ(prefix->value, 2.5);
  EXPECT_EQ(parseInteger<int>("-1234567"), -1234567);
}

TEST(NumberTextUnderACommaLocale, ClassicLocaleOnThisThreadCoversPrintfForItsLifeOnly) {
  const auto name = testing::findCommaLocale();
  if (!name) GTEST_SKIP() << testing::kNoCommaLocale;
  const testing::ProcessLocale locale(*name);
  ASSERT_TRUE(locale.active()) << *name;
  {
    // Inside this scope printf and strtod on this thread use the C locale, although the process
    // locale writes a comma.
    const ClassicLocaleOnThisThread classic;
    EXPECT_EQ(printfText("%.1f", -61.5), "-61.5");
    EXPECT_EQ(std::strtod("2.5", nullptr), 2.5);
  }
  // The process's locale is back for the thread.
  EXPECT_EQ(printfText("%.1f", -61.5), "-61,5");
}

}  // namespace
}  // namespace corvanta
