#include "common/survey_line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanta {
namespace {

struct ReadLines {
  std::vector<std::string> lines;
  std::vector<int> numbers;
};

ReadLines readAll(const std::string& text) {
  MemoryByteSource source(text);
  SurveyLineReader reader(source);
  ReadLines result;
  for (;;) {
    std::string_view line;
    EXPECT_TRUE(reader.readLine(line));
    if (reader.atEnd() && line.empty()) break;
    result.lines.emplace_back(line);
    result.numbers.push_back(reader.lineNumber());
  }
  return result;
}

TEST(SurveyLineReader, SplitsLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  const std::string longLine(5000, 'x');  // spans many 512-byte blocks
  const std::vector<Case> cases = {
      {"Empty", "", {}},
      {"OneLine", "a:b\n", {"a:b"}},
      {"LastLineWithoutFeed", "a\nb", {"a", "b"}},
      {"BlankLines", "a\n\n\nb\n", {"a", "", "", "b"}},
      {"CarriageReturnsDropped", "a\r\nb\rc\r\n\r\n", {"a", "bc", ""}},
      {"LongLineWhole", "a\n" + longLine + "\nb\n", {"a", longLine, "b"}},
      {"LongLineWithReturns", longLine + "\r\n" + longLine + "\r", {longLine, longLine}},
      {"FeedAtBlockEdge", std::string(511, 'y') + "\nz\n", {std::string(511, 'y'), "z"}},
  };
  for (const Case& c : cases) {
    const ReadLines read = readAll(c.text);
    EXPECT_EQ(read.lines, c.lines) << c.name;
    std::vector<int> expectedNumbers;
    for (std::size_t i = 0; i < c.lines.size(); ++i) expectedNumbers.push_back(static_cast<int>(i + 1));
    EXPECT_EQ(read.numbers, expectedNumbers) << c.name;
  }
}

TEST(SurveyLineReader, KeepsReturningEmptyLinesAtTheEnd) {
  MemoryByteSource source("a\n");
  SurveyLineReader reader(source);
  std::string_view line;
  ASSERT_TRUE(reader.readLine(line));
  EXPECT_EQ(line, "a");
  EXPECT_FALSE(reader.atEnd());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(reader.readLine(line));
    EXPECT_TRUE(line.empty());
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.lineNumber(), 1);
  }
}

// Whether the stream ended inside a line, and which line that was.
TEST(SurveyLineReader, TellsWhenTheStreamEndsInsideALine) {
  const std::string longLine(70000, 'x');  // beyond one 64 KiB block
  const struct {
    const char* name;
    std::string text;
    bool endedInside;
    int lastLine;
    std::string lastText;  // what the call that reached the end returned
  } cases[] = {
      {"Empty", "", false, 0, ""},
      {"EndsWithFeed", "a\nb\n", false, 2, ""},
      {"EndsWithBlankLine", "a\n\n", false, 2, ""},
      {"LastLineWithoutFeed", "a\nb", true, 2, "b"},
      {"CrLfLines", "a\r\nb\r\n", false, 2, ""},
      {"EndsWithReturn", "a\r\nb\r", true, 2, "b"},
      {"LongLastLineWithoutFeed", "a\n" + longLine, true, 2, longLine},
      {"LongLastLine", "a\n" + longLine + "\n", false, 2, ""},
  };
  for (const auto& c : cases) {
    MemoryByteSource source(c.text);
    SurveyLineReader reader(source);
    std::string_view line;
    for (;;) {
      ASSERT_TRUE(reader.readLine(line)) << c.name;
      if (reader.atEnd()) break;
      EXPECT_FALSE(reader.endedInsideLine()) << c.name << ": before the end";
    }
    EXPECT_EQ(line, c.lastText) << c.name;
    EXPECT_EQ(reader.endedInsideLine(), c.endedInside) << c.name;
    EXPECT_EQ(reader.lineNumber(), c.lastLine) << c.name;
  }
}

TEST(SurveyLineReader, RefusesLinesBeyondTheBound) {
  const std::size_t bound = SurveyLineReader::kMaxLineLength;
  const std::string atBound = "a\n" + std::string(bound, 'x') + "\n";
  EXPECT_EQ(readAll(atBound).lines.at(1).size(), bound);

  const std::string beyond = "a\n" + std::string(bound + 1, 'x') + "\nb\n";
  MemoryByteSource source(beyond);
  SurveyLineReader reader(source);
  std::string_view line;
  ASSERT_TRUE(reader.readLine(line));
  EXPECT_FALSE(reader.readLine(line));
  EXPECT_EQ(reader.lineNumber(), 2);
}

}  // namespace
}  // namespace corvanta
