/*
 * Tests the text helpers used when writing KML: kmlSafeText turns arbitrary bytes into UTF-8 that
 * XML accepts, kmlHtmlText escapes markup characters, kmlNameText swaps angle brackets for single
 * guillemets, kmlSizeText renders a byte count, and kmlFormat formats printf-style. The first
 * three tests run tables of input bytes and expected output, and label each failure with the
 * case's description. kmlHtmlText and kmlNameText leave non-ASCII bytes and control characters as
 * given, so the tests expect encoding to be handled only by kmlSafeText.
 */
#include "export/googleearth/kml_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/comma_locale.h"

namespace corvanta {
namespace {

// One table row: `what` names the case in failure messages, `bytes` is the input and `expected`
// the exact output.
struct SafeTextCase {
  const char* what;
  std::string bytes;
  std::string expected;
};

TEST(KmlSafeText, Utf8PassesOtherBytesAreWindows1252ForbiddenCharactersGo) {
  // Bytes that do not form valid UTF-8 are read one by one as Windows-1252. For example, F4 90 80
  // 80 gives U+00F4, then 90 keeping its value, then two euro signs. The encoded surrogate pair
  // D83D DE00 joins into U+1F600.
  const std::vector<SafeTextCase> cases = {
      {"plain ASCII", "Office-5G", "Office-5G"},
      {"markup is left to the writer", "a<b>&\"c\"]]>", "a<b>&\"c\"]]>"},
      {"two-byte UTF-8", "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"three-byte UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"four-byte UTF-8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"Latin-1 byte read as Windows-1252", "Caf\xE9", "Caf\xC3\xA9"},
      {"euro sign of Windows-1252", "\x80", "\xE2\x82\xAC"},
      {"curly quotes of Windows-1252", "\x93hi\x94", "\xE2\x80\x9Chi\xE2\x80\x9D"},
      {"undefined Windows-1252 byte keeps its value", "\x81", "\xC2\x81"},
      {"NUL and control characters are dropped", std::string("a\0b\x01\x1F\x7F", 6), "ab\x7F"},
      {"tab, line feed and carriage return stay", "a\tb\nc\rd", "a\tb\nc\rd"},
      {"overlong form is not UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"truncated sequence", "\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},
      {"sequence cut by ASCII", "\xE2(x", "\xC3\xA2(x"},
      {"lone high surrogate is dropped", "a\xED\xA0\x80z", "az"},
      {"lone low surrogate is dropped", "a\xED\xB0\x80z", "az"},
      {"surrogate pair is joined", "\xED\xA0\xBD\xED\xB8\x80", "\xF0\x9F\x98\x80"},
      {"U+FFFE and U+FFFF are dropped", "a\xEF\xBF\xBE\xEF\xBF\xBFz", "az"},
      {"above U+10FFFF is not UTF-8", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"UTF-8 C1 control is allowed in XML", "\xC2\x85", "\xC2\x85"},
  };
  for (const SafeTextCase& c : cases) {
    const std::string safe = kmlSafeText(c.bytes);
    EXPECT_EQ(safe, c.expected) << c.what;
    // The output must come back unchanged, so converting text a second time does no harm.
    EXPECT_EQ(kmlSafeText(safe), safe) << c.what << ": a safe text passes unchanged";
  }
}

TEST(KmlHtmlText, MarkupCharactersBecomeEntitiesAndNothingElseChanges) {
  const std::vector<SafeTextCase> cases = {
      {"plain ASCII", "Office-5G", "Office-5G"},
      {"every markup character", "&<>\"'", "&amp;&lt;&gt;&quot;&#39;"},
      {"a live tag", "<img src=x onerror=alert(1)><b>EVIL</b>",
       "&lt;img src=x onerror=alert(1)&gt;&lt;b&gt;EVIL&lt;/b&gt;"},
      {"an entity is shown as written", "&amp;", "&amp;amp;"},
      {"bytes beyond ASCII are left to kmlSafeText", "Caf\xE9 \xC3\xA9", "Caf\xE9 \xC3\xA9"},
      {"control characters are left to kmlSafeText", std::string("a\0b\t", 4), std::string("a\0b\t", 4)},
      {"the empty text", "", ""},
  };
  // "&amp;" turning into "&amp;amp;" shows this escaping is not idempotent, so applying it twice
  // escapes entities again.
  for (const SafeTextCase& c : cases) EXPECT_EQ(kmlHtmlText(c.bytes), c.expected) << c.what;
}

TEST(KmlText, NamesLoseOnlyTheirAngleBrackets) {
  const SafeTextCase cases[] = {
      {"plain", "Corvanta-Guest", "Corvanta-Guest"},
      {"ampersand and quotes stay", "AT&T \"x\" 'y'", "AT&T \"x\" 'y'"},
      {"a tag", "<b>x</b>", "\u2039b\u203Ax\u2039/b\u203A"},
      {"UTF-8 passes", "Caf\xC3\xA9 <", "Caf\xC3\xA9 \u2039"},
      {"empty", "", ""},
  };
  // Only < and > change, to U+2039 and U+203A; ampersands and quotes stay for the XML writer to
  // escape.
  for (const SafeTextCase& c : cases) EXPECT_EQ(kmlNameText(c.bytes), c.expected) << c.what;
}

TEST(KmlSizeText, TenthsOfTheUnitThatFits) {
  // Exactly 1024 of a unit stays in that unit, and one byte more moves to the next: 1024 prints as
  // bytes and 1025 as 1.0KB.
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {0, "Size: 0.0 bytes (uncompressed)"},
      {900, "Size: 900.0 bytes (uncompressed)"},
      {1024, "Size: 1024.0 bytes (uncompressed)"},
      {1025, "Size: 1.0KB (uncompressed)"},
      {1536, "Size: 1.5KB (uncompressed)"},
      {1048576, "Size: 1028.0KB (uncompressed)"},        // (L + 50) div 102 = 10280
      {1048577, "Size: 1.0MB (uncompressed)"},
      {3 * 1048576, "Size: 3.0MB (uncompressed)"},
      {1073741824, "Size: 1024.0MB (uncompressed)"},
      {1073741825, "Size: 1.0GB (uncompressed)"},
      {5368709120ull, "Size: 5.0GB (uncompressed)"},
  };
  for (const auto& [length, expected] : cases) EXPECT_EQ(kmlSizeText(length), expected) << length;
}

TEST(KmlFormat, LongTextsAreWrittenWhole) {
  const std::string ssid(2000, 'x');
  // The result must hold all 2010 bytes: 4 for "<td>", 2000 x's, 5 for "</td>" and 1 for "7".
  const std::string text = kmlFormat("<td>%s</td>%d", ssid.c_str(), 7);
  EXPECT_EQ(text, "<td>" + ssid + "</td>7");
}

// Whole numbers do not follow the locale (no thousands separator), so
// kmlFormat needs no locale of its own for them.
TEST(KmlFormat, WholeNumbersIgnoreTheProcessLocale) {
  const auto name = testing::findCommaLocale();
  // Skipped rather than failed when no locale that uses a comma is installed.
  if (!name) GTEST_SKIP() << testing::kNoCommaLocale;
  const testing::ProcessLocale locale(*name);
  ASSERT_TRUE(locale.active()) << *name;
  // Covers %zu, %lld, a negative %d and zero padding to ten digits, none of which may pick up a
  // separator.
  EXPECT_EQ(kmlFormat("#%zu: AP#%lld, %ddBm, %010lld", std::size_t{1234567}, 1234567LL, -61, 1234567LL),
            "#1234567: AP#1234567, -61dBm, 0001234567");
}

}  // namespace
}  // namespace corvanta
