// The report file: the key-line reader, the fixtures of versions 2 to 12,
// and the refusals of bad files.
//
// tests/data/report/vNN.cvr are report files of older versions written from
// the key tables; vNN.saved.cvr hold what this program saves after loading
// them (version 12, missing keys at their defaults). When a change of the
// format is intended, regenerate the saved files with
//   CORVANTA_UPDATE_GOLDEN=1 ./build/default/tests/report/corvanta_report_tests --gtest_filter='ReportFileFixtures.*'
// and review the diff against the source file line by line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "report/document/report_file.h"

namespace corvanta {
namespace {

// Passed as the time to every reportText, saveReportFile and textBlock call and to each
// DetailsItem, so every saved text in these tests is produced with one fixed time and can be
// compared byte for byte.
const LocalDateTime kNow{2026, 3, 9, 14, 30};

// CORVANTA_TEST_DATA_DIR must be defined when this test is compiled; every fixture path is that
// folder plus "/report/" plus the file name.
std::string dataPath(const std::string& name) { return std::string(CORVANTA_TEST_DATA_DIR) + "/report/" + name; }

// Reads in binary mode so carriage returns reach the comparison unchanged. A file that cannot be
// opened records a non-fatal failure and yields an empty string, so the comparison that follows
// fails as well instead of stopping the test.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Wraps text in a MemoryByteSource and hands it to readReport. This lets edited copies of a
// fixture be parsed without writing them to disk.
ReportReadResult readText(std::string_view text) {
  MemoryByteSource source(text);
  return readReport(source);
}

// Replaces only the first occurrence of from. If from is absent it records a failure and returns
// the text unchanged, so an edit that no longer matches the fixture cannot quietly turn into a
// test of the valid file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// rows.at throws on an index past the end, and the reference dynamic_cast throws std::bad_cast
// when the row holds another item kind; either exception fails the calling test.
const GraphItem& graphAt(const std::vector<ReportRow>& rows, std::size_t row) {
  return dynamic_cast<const GraphItem&>(*rows.at(row).item);
}

// --- Key-line reader ---

// Delivers its bytes in pieces of a fixed size, so that line ends fall on
// block boundaries.
class PieceSource : public ByteSource {
 public:
  // piece sets the most bytes one read call returns; with a piece of 1 every line end is split
  // from the byte before it.
  PieceSource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  // Hands out at most min(buffer size, piece_, remaining) bytes. With piece 3, "a: 1\nb" arrives
  // as "a: " and then "1\nb". Once everything has been delivered, count is 0.
  std::size_t read(std::span<char> buffer) override {
    const std::size_t count = std::min({buffer.size(), piece_, bytes_.size() - position_});
    std::copy_n(bytes_.data() + position_, count, buffer.data());
    position_ += count;
    return count;
  }

 private:
  // The whole input; position_ marks how much of it has already been handed out.
  std::string bytes_;
  std::size_t piece_;
  // Grows only by count, which never exceeds the remaining bytes, so bytes_.size() - position_
  // cannot wrap around.
  std::size_t position_ = 0;
};

// Each string_view is copied into a std::string before the next readLine. The returned lines then
// do not depend on reader, which is destroyed when this function returns.
std::vector<std::string> allLines(ByteSource& source) {
  ReportKeyReader reader(source);
  std::vector<std::string> lines;
  std::string_view line;
  // The last line may come with atEnd() already true; after it an empty
  // line marks the end.
  while (reader.readLine(line) && !(reader.atEnd() && line.empty())) lines.emplace_back(line);
  return lines;
}

// The input holds every line ending: LF, lone CR, CR LF, and CR CR LF. The expected empty fifth
// line shows that in "\r\r\n" the first CR ends a line alone and the following CR LF ends an empty
// one. Pieces of 1, 2 and 3 bytes split these pairs across reads; 4096 delivers everything in one
// read.
TEST(ReportKeyReader, EndsLinesAtFeedReturnOrBothAcrossBlocks) {
  const std::string text = "a: 1\nb: 2\rc: 3\r\nd: 4\r\r\ne: 5";
  const std::vector<std::string> expected = {"a: 1", "b: 2", "c: 3", "d: 4", "", "e: 5"};
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}}) {
    PieceSource source(text, piece);
    EXPECT_EQ(allLines(source), expected) << "pieces of " << piece;
  }
}

// 4095 'x' bytes put the CR at offset 4095, so its LF only arrives with the next block.
TEST(ReportKeyReader, ReturnOnBlockBoundaryFollowedByFeedIsOneLineEnd) {
  // The carriage return is the last byte of the first 4096-byte block.
  std::string text(4095, 'x');
  text += "\r\nKey: value\n";
  MemoryByteSource source(text);
  ReportKeyReader reader(source);
  std::string_view line;
  ASSERT_TRUE(reader.readLine(line));
  EXPECT_EQ(line.size(), 4095u);
  std::string value;
  // Reading "Key" right away only works if the LF was taken as part of the first line's ending
  // rather than as an empty line of its own.
  ASSERT_TRUE(reader.readText("Key", value));
  EXPECT_EQ(value, "value");
  // A count of 2 confirms that the CR on one side of the block boundary and the LF on the other
  // were counted as a single line end.
  EXPECT_EQ(reader.lineNumber(), 2);
}

// The 10006-byte line spans several 4096-byte blocks and must come back in one piece. The test
// also relies on kMaxLineLength allowing a line of this length.
TEST(ReportKeyReader, LinesLongerThanABlockComeWhole) {
  const std::string body(10000, 'q');
  const std::string text = "Text: " + body + "\nNext: 1\n";
  MemoryByteSource source(text);
  ReportKeyReader reader(source);
  std::string value;
  ASSERT_TRUE(reader.readText("Text", value));
  EXPECT_EQ(value, body);
  std::int32_t next = 0;
  ASSERT_TRUE(reader.readInteger("Next", next));
  // Reading "Next" correctly shows that the reader resumed exactly after the long line's end.
  EXPECT_EQ(next, 1);
}

TEST(ReportKeyReader, KeyValues) {
  struct Case {
    const char* line;
    const char* value;  // nullptr: missing
    const char* message;
  };
  const Case cases[] = {
      {"Title: Floor 2", "Floor 2", ""},
      {"Title:Floor 2", "Floor 2", ""},        // no blank after the colon
      {"Title:  two blanks", " two blanks", ""},  // only one blank is dropped
      {"Title: ", "", ""},
      {"Title: a: b", "a: b", ""},              // the first colon ends the key
      {"", nullptr, ""},                        // an empty line is missing, silently
      {"title: Floor 2", nullptr, "Expected \"Title\" on line 1 while loading report file."},
      {"Titles: x", nullptr, "Expected \"Title\" on line 1 while loading report file."},
      {"Title Floor 2", nullptr, "Expected \":\" on line 1 while loading report file."},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(c.line) + "\n";
    MemoryByteSource source(text);
    ReportKeyReader reader(source);
    std::string value;
    const bool found = reader.readText("Title", value);
    EXPECT_EQ(found, c.value != nullptr) << c.line;
    if (c.value) {
      EXPECT_EQ(value, c.value) << c.line;
    }
    // When the reader has not failed, "" stands in for the message, so a case expecting "" checks
    // that nothing failed.
    EXPECT_EQ(reader.failed() ? reader.error().message : "", c.message) << c.line;
  }
}

TEST(ReportKeyReader, IntegerValues) {
  struct Case {
    const char* value;
    bool accepted;
    std::int32_t number;
  };
  const Case cases[] = {
      {"12", true, 12},          {"-16777216", true, -16777216}, {"+7", true, 7},
      {" 5 ", true, 5},          {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN},
      {"", false, 0},            {"abc", false, 0},                {"12abc", false, 0},
      {"2147483648", false, 0},  {"1.5", false, 0},                {"-", false, 0},
      {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("Values: ") + c.value + "\n";
    MemoryByteSource source(text);
    ReportKeyReader reader(source);
    // Starts at -1 so that an accepted value of the expected number can only come from the reader.
    std::int32_t number = -1;
    EXPECT_EQ(reader.readInteger("Values", number), c.accepted) << c.value;
    if (c.accepted) {
      EXPECT_EQ(number, c.number) << c.value;
    } else {
      EXPECT_EQ(reader.error().message, kNotAReportFileMessage) << c.value;
      EXPECT_EQ(reader.error().lineNumber, 1) << c.value;
    }
  }
}

// The line is one byte over kMaxLineLength.
TEST(ReportKeyReader, RefusesOverlongLineWithoutReadingOn) {
  std::string text = "Text: ";
  text.append(ReportKeyReader::kMaxLineLength + 1, 'x');
  text += "\nNext: 1\n";
  MemoryByteSource source(text);
  ReportKeyReader reader(source);
  std::string value;
  EXPECT_FALSE(reader.readText("Text", value));
  EXPECT_EQ(reader.error().message, kNotAReportFileMessage);
  EXPECT_EQ(reader.error().lineNumber, 1);
  std::int32_t next = 0;
  // The well-formed "Next" line is still refused, which shows that after the failure the reader
  // does not skip ahead to the following line.
  EXPECT_FALSE(reader.readInteger("Next", next));
}

// Escaping turns every line break form into backslash-n and doubles each backslash; unescaping
// turns each backslash-n back into CR LF. In "a\\nb", the doubled backslash is read first as one
// literal backslash, so the following n stays a plain letter.
TEST(ReportTextEscaping, RoundTripsAndReadsBackWithCrLf) {
  struct Case {
    const char* text;
    const char* escaped;
    const char* readBack;
  };
  const Case cases[] = {
      {"one\r\ntwo", "one\\ntwo", "one\r\ntwo"},
      {"one\ntwo", "one\\ntwo", "one\r\ntwo"},
      {"one\rtwo", "one\\ntwo", "one\r\ntwo"},          // a lone return is a line break too
      {"C:\\temp", "C:\\\\temp", "C:\\temp"},
      // A literal backslash before an "n" is not a line break when read.
      {"a\\nb", "a\\\\nb", "a\\nb"},
      {"end\\", "end\\\\", "end\\"},
      {"\r\n\r\n", "\\n\\n", "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeReportText(c.text), c.escaped) << c.text;
    EXPECT_EQ(unescapeReportText(c.escaped), c.readBack) << c.text;
  }
  // Other backslash sequences (hand-edited files) stay as they are.
  EXPECT_EQ(unescapeReportText("a\\tb\\"), "a\\tb\\");
}

// --- Fixtures ---

TEST(ReportFileFixtures, Version12SavesBackByteForByte) {
  // The fixture is already version 12, so loading it and saving it again must reproduce it
  // exactly. Any change to key order, spelling or line ends in the writer fails here first.
  const std::string original = readAll(dataPath("v12.cvr"));
  const ReportReadResult rows = readText(original);
  ASSERT_TRUE(rows.ok()) << rows.error().message << " line " << rows.error().lineNumber;
  // The fixture holds 14 rows; the refusal cases below depend on its exact line layout as well.
  ASSERT_EQ(rows.value().size(), 14u);
  EXPECT_EQ(reportText(rows.value(), kNow), original);
}

TEST(ReportFileFixtures, OlderVersionsSaveAsVersion12) {
  // With the variable set, each golden file is overwritten with the current output before the
  // comparison. That comparison then always passes, which is why the diff has to be reviewed by
  // hand.
  const bool update = std::getenv("CORVANTA_UPDATE_GOLDEN") != nullptr;
  for (const char* version : {"02", "04", "08", "10"}) {
    SCOPED_TRACE(version);
    const ReportReadResult rows = readReportFile(dataPath(std::string("v") + version + ".cvr"));
    ASSERT_TRUE(rows.ok()) << rows.error().message << " line " << rows.error().lineNumber;
    const std::string saved = reportText(rows.value(), kNow);
    const std::string goldenPath = dataPath(std::string("v") + version + ".saved.cvr");
    // The std::ofstream is a temporary, so it is flushed and closed at the end of this statement,
    // before readAll reopens the file.
    if (update) std::ofstream(goldenPath, std::ios::binary) << saved;
    EXPECT_EQ(saved, readAll(goldenPath));
    // What was saved loads again and saves the same.
    const ReportReadResult again = readText(saved);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(reportText(again.value(), kNow), saved);
  }
}

// Checks the defaults given to keys a version-2 file does not have, one per version step as the
// trailing comments mark, and that row 0 is the properties item; the reference dynamic_cast throws
// if it is not.
TEST(ReportFileFixtures, Version2BeginsWithProductAndRepeatsFileVersion) {
  const ReportReadResult rows = readReportFile(dataPath("v02.cvr"));
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  const auto& properties = dynamic_cast<const PropertiesItem&>(*rows.value()[0].item);
  EXPECT_EQ(properties.surveyFile, "../cli/sample.cvs");
  EXPECT_EQ(properties.mapImage, "");
  EXPECT_EQ(properties.footer, "Page @PAGE");
  // An untitled text item keeps its row text.
  EXPECT_EQ(rows.value()[1].text, "Text");
  const auto& text = dynamic_cast<const TextItem&>(*rows.value()[1].item);
  // The escaped line break in the fixture's text comes back as CR LF, matching the escaping cases
  // above.
  EXPECT_EQ(text.text, "<b>Summary</b>\r\n<i>to follow</i>");
  const GraphItem& noise = graphAt(rows.value(), 2);
  EXPECT_EQ(noise.valueToPlot, 2);
  EXPECT_EQ(noise.apsToInclude, "Associated");  // before version 6
  EXPECT_EQ(noise.legendThresholdLeft, 0);       // before version 5
  EXPECT_EQ(noise.transOverlayPercent, 50);      // before version 8
  EXPECT_TRUE(noise.estimateApLocation);         // before version 12
  EXPECT_EQ(noise.contourStyle, 0);
  EXPECT_FALSE(rows.value()[3].item->checked);
  const GraphItem& area = graphAt(rows.value(), 4);
  EXPECT_EQ(area.apsToInclude, "All");
  EXPECT_EQ(area.minSignalDbm, 0);
}

// Only a Checked value of 1 makes an item checked; row 3, saved as "Checked: 2", loads unchecked.
TEST(ReportFileFixtures, Version4CheckedOnlyByOne) {
  const ReportReadResult rows = readReportFile(dataPath("v04.cvr"));
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  ASSERT_EQ(rows.value().size(), 8u);
  EXPECT_TRUE(rows.value()[2].item->checked);
  EXPECT_FALSE(rows.value()[3].item->checked);  // "Checked: 2"
  EXPECT_EQ(graphAt(rows.value(), 6).subType(), GraphSubType::Scatter3D);
  EXPECT_EQ(graphAt(rows.value(), 7).cellSizeMm, 305);
}

// A version-8 file has no keys for value source, graph size or spectrum channels, so they load as
// 0, 0 and an empty string, while the values that are present come through unchanged.
TEST(ReportFileFixtures, Version8ContourHasNoSpectrumKeys) {
  const ReportReadResult rows = readReportFile(dataPath("v08.cvr"));
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  const GraphItem& twoD = graphAt(rows.value(), 1);
  EXPECT_EQ(twoD.valueSourceChoice, 0);
  EXPECT_EQ(twoD.graphSizeChoice, 0);
  EXPECT_EQ(twoD.spectrumChannels, "");
  EXPECT_FALSE(twoD.transAutoDetect);
  EXPECT_TRUE(twoD.transBackgroundTransparent);
  EXPECT_EQ(twoD.transOverlayPercent, 35);
  EXPECT_EQ(twoD.legendThresholdRight, 25);
  const GraphItem& area = graphAt(rows.value(), 3);
  EXPECT_EQ(area.minSignalDbm, -80);
  EXPECT_EQ(area.spectrumCoverageChoice, 1);
}

TEST(ReportFileFixtures, Version10SpecChannelsBecomeChannelText) {
  const ReportReadResult rows = readReportFile(dataPath("v10.cvr"));
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  // 2081 = bits 0, 5 and 11: channels 1, 6 and 12; the range is dropped.
  const GraphItem& twoD = graphAt(rows.value(), 1);
  EXPECT_EQ(twoD.spectrumChannels, "|1|6|12");
  EXPECT_EQ(twoD.spectrumStartMhz, 0);
  EXPECT_EQ(twoD.spectrumEndMhz, 0);
  EXPECT_FALSE(twoD.spectrumIgnore24);
  EXPECT_EQ(twoD.valueSourceChoice, 1);
  EXPECT_EQ(twoD.graphSizeChoice, 1);
  // No channels: the range stays.
  const GraphItem& threeD = graphAt(rows.value(), 2);
  EXPECT_EQ(threeD.spectrumChannels, "");
  EXPECT_EQ(threeD.spectrumStartMhz, 2412);
  EXPECT_EQ(threeD.spectrumEndMhz, 2462);
  const GraphItem& area = graphAt(rows.value(), 3);
  // The area plot keeps its own coverage and size choices, separate from the 2D contour's.
  EXPECT_EQ(area.spectrumCoverageChoice, 0);
  EXPECT_EQ(area.graphSizeChoice, 2);
  EXPECT_EQ(area.xAxisRangeMaxMm, 12000);
}

// A row's text comes from the item: the fixed "Global Properties" for properties, the image file
// for an untitled image, and otherwise the title.
TEST(ReportFileFixtures, RowTextsAfterReading) {
  const ReportReadResult rows = readReportFile(dataPath("v12.cvr"));
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  EXPECT_EQ(rows.value()[0].text, "Global Properties");
  EXPECT_EQ(rows.value()[4].text, "photos/entrance.jpg");  // untitled image: its file
  // A title replaces the saved row text.
  const std::string renamed = replaced(readAll(dataPath("v12.cvr")), "Item: Signal per cell", "Item: Old name");
  const ReportReadResult again = readText(renamed);
  ASSERT_TRUE(again.ok());
  // Row 5 shows the title again, so the reader rebuilds the row text from the title instead of
  // keeping what the Item line held.
  EXPECT_EQ(again.value()[5].text, "Signal per cell");
}

// --- Refusals ---

TEST(ReportFileRefusals, BadFiles) {
  const std::string valid = readAll(dataPath("v12.cvr"));
  const std::string unexpected = kUnexpectedReportFormatMessage;
  const std::string notReport = kNotAReportFileMessage;
  struct Case {
    const char* name;
    std::string text;
    std::string message;
    int line;
  };
  const std::size_t propertiesItem = valid.find("Item: Global Properties");
  const std::size_t titlePageItem = valid.find("Item: Warehouse");
  const std::size_t textItem = valid.find("Item: Introduction");
  // Three kinds of message appear: a named "Expected" message when a key is wrong or missing, the
  // unexpected-format message when the file ends early or has stray blank lines, and the
  // not-a-report message for bad values, unknown types and misplaced properties items.
  const Case cases[] = {
      {"empty file", "", notReport, 0},
      {"empty first line", "\nFileType: SSREPORT\n", notReport, 1},
      {"other first line", replaced(valid, "FileType: SSREPORT", "FileType: SSSURVEY"), notReport, 1},
      {"first line in other case", replaced(valid, "FileType: SSREPORT", "filetype: SSREPORT"), notReport, 1},
      {"no product line", replaced(valid, "Product: Corvanta Site Survey, 2.1.2\n", ""),
       "Expected \"Product\" on line 2 while loading report file.", 2},
      {"only the header", "FileType: SSREPORT\nProduct: x\n", unexpected, 2},
      {"version 13", replaced(valid, "FileVersion: 12", "FileVersion: 13"), kNewerReportFileMessage, 3},
      {"version not a number", replaced(valid, "FileVersion: 12", "FileVersion: twelve"), notReport, 3},
      {"truncated mid-item", valid.substr(0, valid.find("Justify: 1")), unexpected, 66},
      {"truncated mid-line", valid.substr(0, valid.find("Justify: 1") + 4),
       "Expected \":\" on line 67 while loading report file.", 67},
      {"key in the wrong case", replaced(valid, "FontSize: 3", "Fontsize: 3"),
       "Expected \"FontSize\" on line 66 while loading report file.", 66},
      {"blank line between items", replaced(valid, "Item: Introduction", "\nItem: Introduction"), unexpected, 60},
      {"non-numeric integer", replaced(valid, "MaxCols: 8", "MaxCols: eight"), notReport, 87},
      {"unknown type", replaced(valid, "Type: Text", "Type: Chart"), notReport, 61},
      {"type in other case", replaced(valid, "Type: Text", "Type: text"), notReport, 61},
      {"unknown subtype", replaced(valid, "SubType: 3", "SubType: 8"), notReport, 259},
      {"negative subtype", replaced(valid, "SubType: 3", "SubType: -1"), notReport, 259},
      {"first item not properties", valid.substr(0, propertiesItem) + valid.substr(textItem), notReport, 6},
      {"second properties item", valid + valid.substr(propertiesItem, titlePageItem - propertiesItem), notReport, 435},
      {"missing Checked", replaced(valid, "Checked: 0\n", ""),
       "Expected \"Checked\" on line 60 while loading report file.", 60},
      {"key not where expected", replaced(valid, "IncludeBorder: 1\nFontSize: 3", "FontSize: 3\nIncludeBorder: 1"),
       "Expected \"IncludeBorder\" on line 65 while loading report file.", 65},
      {"text after the end", valid + "\ntrailing\n", unexpected, 434},
      {"wrong key where Item belongs", replaced(valid, "Item: Introduction", "Items: Introduction"),
       "Expected \"Item\" on line 59 while loading report file.", 59},
  };
  // ASSERT_FALSE stops at the first case that wrongly loads, because error() is only meaningful on
  // a failed result.
  for (const Case& c : cases) {
    const ReportReadResult result = readText(c.text);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().kind, ReportReadError::Kind::Format) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
    if (c.line != 0) {
      EXPECT_EQ(result.error().lineNumber, c.line) << c.name;
    }
  }
}

// Variants the reader must still load: one trailing empty line, CR LF line ends throughout, no
// blank after the colon, and a Checked value that is not a number.
TEST(ReportFileRefusals, AcceptedVariants) {
  const std::string valid = readAll(dataPath("v12.cvr"));
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"one empty line at the end", valid + "\n"},
      {"carriage returns and line feeds", [&] {
         std::string crlf;
         for (const char c : valid) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }()},
      {"keys without the blank", replaced(valid, "MaxCols: 8", "MaxCols:8")},
      {"checked yes", replaced(valid, "Checked: 0", "Checked: yes")},
  };
  for (const Case& c : cases) {
    const ReportReadResult result = readText(c.text);
    EXPECT_TRUE(result.ok()) << c.name << ": " << (result.ok() ? "" : result.error().message);
  }
}

// A missing file is an Open error, not a Format error; its message is only checked for being
// non-empty.
TEST(ReportFileRefusals, MissingFile) {
  const ReportReadResult result = readReportFile(dataPath("no-such-report.cvr"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, ReportReadError::Kind::Open);
  EXPECT_FALSE(result.error().message.empty());
}

// --- Writing ---

TEST(ReportFileWriter, SingleLineValuesCannotBreakTheFile) {
  // Only Text is escaped. Every other single-line value, the row text included, has each line
  // break replaced by one blank, and a CR LF pair counts as one break, so "Two\r\nlines" becomes
  // "Two lines".
  std::vector<ReportRow> rows;
  rows.push_back({"Global Properties", std::make_unique<PropertiesItem>()});
  auto text = std::make_unique<TextItem>();
  text->title = "Two\r\nlines";
  text->caption = "a\nb\rc";
  text->text = "body\nwith\\n";
  rows.push_back({"Row\ntext", std::move(text)});
  const std::string saved = reportText(rows, kNow);
  EXPECT_NE(saved.find("Item: Row text\n"), std::string::npos);
  EXPECT_NE(saved.find("Title: Two lines\n"), std::string::npos);
  EXPECT_NE(saved.find("Caption: a b c\n"), std::string::npos);
  EXPECT_NE(saved.find("Text: body\\nwith\\\\n\n"), std::string::npos);
  const ReportReadResult again = readText(saved);
  ASSERT_TRUE(again.ok()) << again.error().message;
  // On reading, the escaped LF comes back as CR LF and the doubled backslash as a single one.
  EXPECT_EQ(dynamic_cast<const TextItem&>(*again.value()[1].item).text, "body\r\nwith\\n");
}

// --- Texts of every byte value ---

// How the report file carries a text.
enum class Carried {
  Line,     // written as it stands: a line break (CR LF, CR or LF) becomes a blank
  Escaped,  // escaped: a line break comes back as CR LF, every other byte as it was
};

// Computes what a text should read back as after saving. A CR followed by LF is consumed as one
// break, and a lone CR or LF is also one break. For example, "a\r\n\rb" gives "a  b" when carried
// as a line and "a\r\n\r\nb" when escaped.
std::string carriedText(const std::string& text, Carried carried) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += carried == Carried::Line ? " " : "\r\n";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// A text of one item kind: the item it lives in and where.
struct ReportTextKey {
  // Label printed in failure messages.
  const char* name;
  Carried carried;
  // Builds a fresh item of the kind that owns the key.
  std::function<std::unique_ptr<ReportItem>()> make;
  // Returns a reference to the string under test inside any item of that kind, so checkReportText
  // can both set it and read it back.
  std::function<std::string&(ReportItem&)> text;
};

// The dynamic_cast to a reference throws std::bad_cast if the item is not an Item; for members of
// ReportItem itself, Item is ReportItem and the cast always succeeds.
template <class Item>
std::function<std::string&(ReportItem&)> textOf(std::string Item::*member) {
  return [member](ReportItem& item) -> std::string& { return dynamic_cast<Item&>(item).*member; };
}

// Reaches the text held inside one of DetailsItem's IncludedText members.
std::function<std::string&(ReportItem&)> includedTextOf(IncludedText DetailsItem::*member) {
  return [member](ReportItem& item) -> std::string& { return (dynamic_cast<DetailsItem&>(item).*member).text; };
}

// The static table is built on the first call and shared by every later one. Only Text and details
// Notes are carried escaped; every other entry is carried as a single line.
const std::vector<ReportTextKey>& reportTextKeys() {
  const auto properties = [] { return std::make_unique<PropertiesItem>(); };
  const auto titlePage = [] { return std::make_unique<TitlePageItem>(); };
  const auto text = [] { return std::make_unique<TextItem>(); };
  const auto image = [] { return std::make_unique<ImageItem>(); };
  const auto table = [] { return std::make_unique<TableItem>(); };
  const auto details = [] { return std::make_unique<DetailsItem>(kNow); };
  // Returns a factory for a GraphItem of the given subtype, so several graph kinds can share one
  // table.
  const auto graph = [](GraphSubType subType) {
    return [subType] { return std::make_unique<GraphItem>(subType, "Graph"); };
  };
  static const std::vector<ReportTextKey> keys = {
      {"SurveyFile", Carried::Line, properties, textOf(&PropertiesItem::surveyFile)},
      {"FloorPlanImageReport", Carried::Line, properties, textOf(&PropertiesItem::mapImage)},
      {"Header", Carried::Line, properties, textOf(&PropertiesItem::header)},
      {"Footer", Carried::Line, properties, textOf(&PropertiesItem::footer)},
      {"properties Caption", Carried::Line, properties, textOf(&ReportItem::caption)},
      {"title page Title", Carried::Line, titlePage, textOf(&ReportItem::title)},
      {"Author", Carried::Line, titlePage, textOf(&TitlePageItem::author)},
      {"title page Date", Carried::Line, titlePage, textOf(&TitlePageItem::date)},
      {"title page ImageFile", Carried::Line, titlePage, textOf(&TitlePageItem::imageFile)},
      {"text Title", Carried::Line, text, textOf(&ReportItem::title)},
      {"Text", Carried::Escaped, text, textOf(&TextItem::text)},
      {"Width", Carried::Line, text, textOf(&TextItem::width)},
      {"text Caption", Carried::Line, text, textOf(&ReportItem::caption)},
      {"image Title", Carried::Line, image, textOf(&ReportItem::title)},
      {"image ImageFile", Carried::Line, image, textOf(&ImageItem::imageFile)},
      {"table Title", Carried::Line, table, textOf(&ReportItem::title)},
      {"details Name", Carried::Line, details, includedTextOf(&DetailsItem::name)},
      {"details Company", Carried::Line, details, includedTextOf(&DetailsItem::company)},
      {"details Contact", Carried::Line, details, includedTextOf(&DetailsItem::contact)},
      {"details Surveyor", Carried::Line, details, includedTextOf(&DetailsItem::surveyor)},
      {"details Date", Carried::Line, details, textOf(&DetailsItem::date)},
      {"details Time", Carried::Line, details, textOf(&DetailsItem::time)},
      {"details Address", Carried::Line, details, includedTextOf(&DetailsItem::address)},
      {"details Building", Carried::Line, details, includedTextOf(&DetailsItem::building)},
      {"details Floor", Carried::Line, details, includedTextOf(&DetailsItem::floor)},
      {"details Area", Carried::Line, details, includedTextOf(&DetailsItem::area)},
      {"details Notes", Carried::Escaped, details, includedTextOf(&DetailsItem::notes)},
      {"details Caption", Carried::Line, details, textOf(&ReportItem::caption)},
      {"2D contour Title", Carried::Line, graph(GraphSubType::Contour2D), textOf(&ReportItem::title)},
      {"2D contour SubTitle", Carried::Line, graph(GraphSubType::Contour2D), textOf(&GraphItem::subtitle)},
      {"2D contour APsToInclude", Carried::Line, graph(GraphSubType::Contour2D), textOf(&GraphItem::apsToInclude)},
      {"2D contour SpecChannelsStr", Carried::Line, graph(GraphSubType::Contour2D),
       textOf(&GraphItem::spectrumChannels)},
      {"3D contour SpecChannelsStr", Carried::Line, graph(GraphSubType::Contour3D),
       textOf(&GraphItem::spectrumChannels)},
      {"cross section SubTitle", Carried::Line, graph(GraphSubType::CrossSection), textOf(&GraphItem::subtitle)},
      {"scatter Title", Carried::Line, graph(GraphSubType::Scatter3D), textOf(&ReportItem::title)},
      {"survey trail Caption", Carried::Line, graph(GraphSubType::SurveyTrail), textOf(&ReportItem::caption)},
      {"stretched trail SubTitle", Carried::Line, graph(GraphSubType::StretchedTrail), textOf(&GraphItem::subtitle)},
      {"area plot APsToInclude", Carried::Line, graph(GraphSubType::AreaPlot), textOf(&GraphItem::apsToInclude)},
      {"access point plot Title", Carried::Line, graph(GraphSubType::AccessPointPlot), textOf(&ReportItem::title)},
  };
  return keys;
}

// Saves a report with `text` in one key (and as the row text of a table
// without title), loads it, and checks that it loads and that the key and
// the row text hold what the file carries while the rest of the item is as
// it was.
void checkReportText(const ReportTextKey& key, const std::string& text, const std::string& label) {
  std::vector<ReportRow> rows;
  std::unique_ptr<ReportItem> item = key.make();
  const bool isProperties = item->kind() == ReportItemKind::Properties;
  if (!isProperties) rows.push_back({"Global Properties", std::make_unique<PropertiesItem>()});
  key.text(*item) = text;
  // The clone is taken after the raw text is set, and then only that one field is changed to what
  // the file will carry.
  std::unique_ptr<ReportItem> expected = item->clone();
  key.text(*expected) = carriedText(text, key.carried);
  rows.push_back({"Row", std::move(item)});
  auto untitled = std::make_unique<TableItem>();
  // With its title cleared, the table's row text has to come from the saved Item line, so the test
  // text also goes through the row-text path.
  untitled->title.clear();
  rows.push_back({text, std::move(untitled)});

  const ReportReadResult read = readText(reportText(rows, kNow));
  ASSERT_TRUE(read.ok()) << key.name << ", " << label << ": " << read.error().message << " (line "
                         << read.error().lineNumber << ")";
  ASSERT_EQ(read.value().size(), rows.size()) << key.name << ", " << label;
  ReportItem& back = *read.value()[rows.size() - 2].item;
  EXPECT_EQ(key.text(back), key.text(*expected)) << key.name << ", " << label;
  EXPECT_EQ(back.textBlock(kNow), expected->textBlock(kNow)) << key.name << ", " << label;
  // The row text is written on the Item line, so it always comes back carried as a line, whatever
  // the key.
  EXPECT_EQ(read.value().back().text, carriedText(text, Carried::Line)) << "row text, " << label;
}

// Each key gets 512 round trips: every byte between "a" and "b", and every byte at the very start.
// A leading byte matters because the reader drops one blank after the colon, so for example a
// leading blank has to survive saving and loading.
TEST(ReportFileWriter, EveryByteValueInEveryTextReadsBack) {
  for (const ReportTextKey& key : reportTextKeys()) {
    for (int value = 0; value < 256; ++value) {
      const char byte = static_cast<char>(value);
      checkReportText(key, std::string("a") + byte + "b", "byte " + std::to_string(value) + " inside");
      checkReportText(key, std::string(1, byte) + "x", "byte " + std::to_string(value) + " first");
    }
  }
}

TEST(ReportFileWriter, LineBreaksInEveryTextReadBack) {
  std::string everyByte;
  // Every byte from 255 down to 0 in one string, including NUL, CR, LF and backslash.
  for (int value = 255; value >= 0; --value) everyByte += static_cast<char>(value);
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"two lines", "Office\nFloor 2"},
      {"Windows line break", "Office\r\nFloor 2"},
      {"line breaks at both ends", "\r\nOffice\n"},
      {"only line breaks", "\n\r\n\r"},
      {"keys inside", "Caption: x\nType: Graph\n\n"},
      {"backslash codes", "\\n\\\\\\"},
      {"every byte value", everyByte},
  };
  for (const ReportTextKey& key : reportTextKeys()) {
    // The cases cover line breaks at the edges, text that looks like key lines, and backslash
    // runs, none of which may create extra lines or keys in the saved file.
    for (const auto& c : cases) checkReportText(key, c.text, c.label);
  }
}

// Saving the loaded fixture has to write it back byte for byte. saveReportFile returns a value
// only on failure, so has_value is the failure check.
TEST(ReportFileWriter, SavesAtomically) {
  const std::string path = testing::TempDir() + "report_file_test_save.cvr";
  const ReportReadResult rows = readReportFile(dataPath("v12.cvr"));
  ASSERT_TRUE(rows.ok());
  ASSERT_FALSE(saveReportFile(rows.value(), path, kNow).has_value());
  EXPECT_EQ(readAll(path), readAll(dataPath("v12.cvr")));
  // A folder that does not exist: the failure is reported.
  EXPECT_TRUE(saveReportFile(rows.value(), testing::TempDir() + "no-such-folder/x.cvr", kNow).has_value());
  // Removes the saved copy so repeated runs start without it.
  std::remove(path.c_str());
}

// An item block starts at its Type line, without Item and Checked lines, and textBlock gives back
// exactly the block it was read from.
TEST(ReportItemBlock, ReadsOneItemAndRefusesProperties) {
  const std::string block =
      "Type: Image\nTitle: \nImageFile: a.png\nImageLocation: 4\nFigNumber: 0\nPageBreak: 2\nOrientation: 0\n"
      "Caption: x\n";
  const auto item = readItemBlock(block);
  ASSERT_TRUE(item.ok()) << item.error().message;
  EXPECT_EQ(dynamic_cast<const ImageItem&>(*item.value()).imageLocation, 4);
  EXPECT_EQ(item.value()->textBlock(kNow), block);

  // A properties block is refused with the not-a-report message.
  const auto properties = readItemBlock(PropertiesItem().textBlock(kNow));
  ASSERT_FALSE(properties.ok());
  EXPECT_EQ(properties.error().message, kNotAReportFileMessage);
  // The first 30 bytes end right after "ImageFile:" with no line end, so that cut is refused, as
  // is empty input.
  EXPECT_FALSE(readItemBlock(block.substr(0, 30)).ok());
  EXPECT_FALSE(readItemBlock("").ok());
}

}  // namespace
}  // namespace corvanta
