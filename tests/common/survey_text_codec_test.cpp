#include "common/survey_text_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanta {
namespace {

TEST(SurveyTextCodec, EscapesRoundTrip) {
  const std::string text = "a,b\\c\nd\re;f\\";
  EXPECT_EQ(SurveyTextCodec::escapeSsid(text), "a\\;b\\\\c\\nd\\re;f\\\\");
  EXPECT_EQ(SurveyTextCodec::unescapeSsid(SurveyTextCodec::escapeSsid(text)), text);
  EXPECT_EQ(SurveyTextCodec::escapeNotes(text), "a,b\\\\c\\nd\\re;f\\\\");
  EXPECT_EQ(SurveyTextCodec::unescapeNotes(SurveyTextCodec::escapeNotes(text)), text);
}

TEST(SurveyTextCodec, UnescapeKeepsWhatIsNoEscape) {
  struct Case {
    std::string escaped;
    std::string notes;
    std::string ssid;
  };
  const std::vector<Case> cases = {
      {"end\\", "end\\", "end\\"},        // a backslash that ends the text
      {"a\\qb", "a\\qb", "a\\qb"},        // a backslash before a character that is no code
      {"a\\;b", "a\\;b", "a,b"},          // only SSIDs know the comma code
      {"\\\\n", "\\n", "\\n"},            // an escaped backslash before an n
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SurveyTextCodec::unescapeNotes(c.escaped), c.notes) << c.escaped;
    EXPECT_EQ(SurveyTextCodec::unescapeSsid(c.escaped), c.ssid) << c.escaped;
  }
}

TEST(SurveyTextCodec, SingleLineTextsStayOnTheirLine) {
  struct Case {
    std::string text;
    std::string line;   // as a line holds it
    std::string field;  // as a comma-separated field holds it
  };
  const std::vector<Case> cases = {
      {"Office\nFloor 2", "Office Floor 2", "Office Floor 2"},
      {"a\r\nb", "a b", "a b"},              // one blank for the pair
      {"a\n\rb", "a  b", "a  b"},            // a feed before a return is two breaks
      {"a\rb\r", "a b ", "a b "},
      {"a,b:c", "a,b:c", "a b:c"},
      {std::string("a\0b\x7f\xff", 5), std::string("a\0b\x7f\xff", 5), std::string("a\0b\x7f\xff", 5)},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string line = "x";
    SurveyTextCodec::appendSingleLine(c.text, line);
    EXPECT_EQ(line, "x" + c.line) << c.text;
    std::string field;
    SurveyTextCodec::appendSingleField(c.text, field);
    EXPECT_EQ(field, c.field) << c.text;
  }
}

TEST(SurveyTextCodec, CutsTextsOutsideUtf8Sequences) {
  struct Case {
    const char* label;
    std::string text;
    std::size_t maxLength;
    std::string cut;
  };
  const std::vector<Case> cases = {
      {"short enough", "abc", 3, "abc"},
      {"plain", "abcdef", 4, "abcd"},
      {"before a two-byte sequence", "ab\xc3\xa9", 3, "ab"},
      {"after a two-byte sequence", "ab\xc3\xa9x", 4, "ab\xc3\xa9"},
      {"inside a three-byte sequence", "a\xe2\x82\xac", 3, "a"},
      {"inside a four-byte sequence", "a\xf0\x9f\x93\xb6", 4, "a"},
      {"bytes that are no UTF-8", "a\xa9\xa9\xa9\xa9\xa9", 4, "a\xa9\xa9\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(SurveyTextCodec::cutToLength(c.text, c.maxLength), c.cut) << c.label;
}

TEST(SurveyTextCodec, NotesForTheirLineAreCutBetweenEscapes) {
  const std::size_t limit = SurveyTextCodec::kMaxLineValueLength;
  // Every character escapes to two; the cut must not split one.
  const std::string notes(limit, '\n');
  const std::string escaped = SurveyTextCodec::escapeNotesForLine(notes);
  EXPECT_LE(escaped.size(), limit);
  EXPECT_GE(escaped.size(), limit - 1);
  EXPECT_EQ(escaped.size() % 2, 0u);
  EXPECT_EQ(SurveyTextCodec::unescapeNotes(escaped), std::string(escaped.size() / 2, '\n'));
  // Notes that fit are escaped whole.
  EXPECT_EQ(SurveyTextCodec::escapeNotesForLine("a\nb"), "a\\nb");
}

std::vector<std::int8_t> sweepOf(std::size_t bins, std::int8_t value) { return std::vector<std::int8_t>(bins, value); }

TEST(SurveyTextCodec, EncodesSweeps) {
  struct Case {
    const char* name;
    std::vector<std::int8_t> amplitudes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"RunOfEightyFour", sweepOf(84, -100), "*H54"},
      {"Floor", {-117, -108}, "09"},
      {"UpperLetters", {-107, -82}, "AZ"},
      {"LowerLetters", {-81, -56}, "az"},
      {"EscapeAboveLetters", {-30, -55}, "^1e^37"},
      {"EscapeBelowFloor", {-120}, "^78"},
      {"ZeroAndAbove", {0, 5}, "^00^00"},
      {"RunOfFiveStaysPlain", sweepOf(5, -100), "HHHHH"},
      {"RunOfSixIsPacked", sweepOf(6, -100), "*H06"},
      {"RunsAreCutAt255", sweepOf(676, -117), "*0FF*0FF*0A6"},
      // Runs are counted on the escaped text, so they may start inside an escape.
      {"RunInsideEscape", {-17, -116, -116, -116, -116, -116}, "^*107"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SurveyTextCodec::encodeSweep(c.amplitudes), c.text) << c.name;
  }
}

TEST(SurveyTextCodec, DecodesWhatItEncodes) {
  std::vector<std::int8_t> amplitudes(676);
  for (std::size_t i = 0; i < amplitudes.size(); ++i) {
    // Every value from -116 to 0, in runs of varying length.
    amplitudes[i] = static_cast<std::int8_t>(-116 + static_cast<int>((i * i / 7) % 117));
  }
  EXPECT_EQ(SurveyTextCodec::decodeSweep(SurveyTextCodec::encodeSweep(amplitudes), 676).amplitudesDbm, amplitudes);
}

TEST(SurveyTextCodec, DecodesSweeps) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t bins;
    std::vector<std::int8_t> expected;
  };
  std::vector<std::int8_t> padded = {-30, -100};
  padded.resize(84, -117);
  std::vector<std::int8_t> truncatedRun = {-100, -100};
  truncatedRun.resize(84, -117);
  const std::vector<Case> cases = {
      {"Run", "*H54", 84, sweepOf(84, -100)},
      {"BelowFloorBecomesFloor", "^78" + std::string("*H53"), 84, [] {
         auto v = sweepOf(84, -100);
         v[0] = -117;
         return v;
       }()},
      {"HighEscapeBecomesFloor", "^ff*H53", 84, [] {
         auto v = sweepOf(84, -100);
         v[0] = -117;
         return v;
       }()},
      {"TooFewAmplitudes", "^1eH", 84, padded},
      {"TrailingEscape", "^1eH^", 84, padded},
      {"EscapeWithOneDigit", "^1eH^4", 84, padded},
      {"EscapeWithNonHexDigits", "^1eH^zz", 84, padded},
      {"TruncatedRun", "HH*H", 84, truncatedRun},
      {"RunWithBadCount", "HH*HZZ", 84, truncatedRun},
      {"TooManyAmplitudes", "*HFF*HFF", 84, sweepOf(84, -100)},
      {"RunInsideEscape", "^*107", 6, {-17, -116, -116, -116, -116, -116}},
      {"Empty", "", 676, sweepOf(676, -117)},
  };
  for (const Case& c : cases) {
    const SpectrumSweep sweep = SurveyTextCodec::decodeSweep(c.text, c.bins);
    EXPECT_EQ(sweep.amplitudesDbm, c.expected) << c.name;
  }
}

TEST(SurveyTextCodec, DecodesOldSweeps) {
  // 84 hex digits: "0" to "F" once each, then 68 zeros packed as "*44".
  std::string text = "0123456789ABCDEF*44";
  std::vector<std::int8_t> expected;
  for (int d = 0; d < 16; ++d) expected.push_back(static_cast<std::int8_t>((d + 1) / 2 + d - 97));
  expected.resize(84, -97);
  EXPECT_EQ(expected[0], -97);
  EXPECT_EQ(expected[15], -74);
  EXPECT_EQ(SurveyTextCodec::decodeOldSweep(text, 84).amplitudesDbm, expected);

  // A short text or a character that is no hex digit leaves the floor.
  std::vector<std::int8_t> shortExpected = {-74, -97};
  shortExpected.resize(84, -117);
  EXPECT_EQ(SurveyTextCodec::decodeOldSweep("F0", 84).amplitudesDbm, shortExpected);
  EXPECT_EQ(SurveyTextCodec::decodeOldSweep("F0G00", 84).amplitudesDbm, shortExpected);
  EXPECT_EQ(SurveyTextCodec::decodeOldSweep("F0*4", 84).amplitudesDbm, shortExpected);
}

}  // namespace
}  // namespace corvanta
