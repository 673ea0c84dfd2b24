// Report files cut short (a copy that stopped early, a full disk), at every
// byte (sampled in the largest): each cut loads the start of the report, with a warning when its last
// line has no line break, or is refused with the line where the reading
// stopped. A report has no end marker, so a cut that falls exactly between
// two items is a shorter report, and loads as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/survey_file.h"
#include "report/document/report_file.h"
#include "report/document/report_template.h"
#include "support/file_content.h"

namespace corvanta {
namespace {

const LocalDateTime kNow{2026, 3, 9, 14, 30};

using corvanta::testing::fileContent;

LoadedReportResult load(std::string_view text) {
  MemoryByteSource source(text);
  return loadReport(source);
}

// The lines of a text, split at line feeds; the text after the last line
// feed is a line of its own when there is any.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t feed = text.find('\n'); feed != std::string_view::npos; feed = text.find('\n', start)) {
    lines.emplace_back(text.substr(start, feed - start));
    start = feed + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// The number of the last line of a cut, whole or cut; a carriage return
// ends a line as a line feed does, and the two together end one line.
int lastLineNumber(std::string_view text) {
  int lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') continue;
    if (text[i] == '\n' || text[i] == '\r') ++lines;
  }
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') ++lines;
  return lines;
}

// The version 12 text of `count` rows, as saving them writes it.
std::string savedText(const std::vector<ReportRow>& rows, std::size_t count) {
  return reportText(std::span<const ReportRow>(rows.data(), count), kNow);
}

struct WholeReport {
  std::string name;
  std::string text;
};

// The report files a user has: the example, the fixtures of every version,
// one with carriage returns and line feeds, and the template made from the
// example survey (as corvanta-cli report-template writes it).
std::vector<WholeReport> wholeReports() {
  const std::string data = std::string(CORVANTA_TEST_DATA_DIR) + "/report/";
  const std::string examples = std::string(CORVANTA_TEST_DATA_DIR) + "/../../examples/office/";
  std::vector<WholeReport> reports = {
      {"example office.cvr", fileContent(examples + "office.cvr")},
      {"v02.cvr", fileContent(data + "v02.cvr")},
      {"v04.cvr", fileContent(data + "v04.cvr")},
      {"v08.cvr", fileContent(data + "v08.cvr")},
      {"v10.cvr", fileContent(data + "v10.cvr")},
      {"v12.cvr", fileContent(data + "v12.cvr")},
  };
  std::string crlf;
  for (const char c : reports.front().text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  reports.push_back({"example with carriage returns", crlf});

  const SurveyReadResult survey = readSurveyFile(examples + "office.cvs", SurveyFlavour::ReportProgram);
  EXPECT_TRUE(survey.ok());
  if (survey.ok()) {
    ReportTemplateRequest request;
    request.surveyFile = "office.cvs";
    request.mapImage = "floor-plan.png";
    request.now = kNow;
    reports.push_back({"template of the example", makeTemplateReport(survey.value().survey, request).text(kNow)});
  }
  return reports;
}

// Offsets at which the text is a whole number of items: where a line that
// begins an item starts (after the line breaks that end the line before),
// and the end.
std::vector<std::size_t> itemBoundaries(const std::string& text) {
  std::vector<std::size_t> boundaries;
  for (std::size_t at = text.find("\nItem:"); at != std::string::npos; at = text.find("\nItem:", at + 1)) {
    boundaries.push_back(at + 1);
    if (at > 0 && text[at - 1] == '\r') boundaries.push_back(at);  // between the carriage return and line feed
  }
  boundaries.push_back(text.size());
  if (text.ends_with("\r\n")) boundaries.push_back(text.size() - 1);
  return boundaries;
}

// Where a report is cut: every byte of a file up to 8 KiB; in a larger one
// (the template) every byte of its first and last 4 KiB, two bytes either
// side of every line end and every 7th byte between.
std::vector<std::size_t> cutOffsets(const std::string& text) {
  constexpr std::size_t kEnds = 4096;
  std::vector<std::size_t> offsets;
  for (std::size_t offset = 0; offset < text.size(); ++offset) {
    const bool nearEnd = offset < kEnds || offset + kEnds >= text.size();
    const bool nearLineEnd = text.find('\n', offset < 2 ? 0 : offset - 2) <= offset + 2;
    if (text.size() <= 2 * kEnds || nearEnd || nearLineEnd || offset % 7 == 0) offsets.push_back(offset);
  }
  return offsets;
}

TEST(ReportFileTruncation, EveryCutLoadsTheStartWithAWarningOrIsRefusedWithItsLine) {
  const std::string unexpected = kUnexpectedReportFormatMessage;
  const std::string notReport = kNotAReportFileMessage;
  const std::vector<WholeReport> reports = wholeReports();
  ASSERT_EQ(reports.size(), 8u);
  for (const WholeReport& report : reports) {
    SCOPED_TRACE(report.name);
    const std::string& whole = report.text;
    const LoadedReportResult wholeRead = load(whole);
    ASSERT_TRUE(wholeRead.ok()) << wholeRead.error().message;
    ASSERT_FALSE(wholeRead.value().truncation.has_value());
    const std::vector<ReportRow>& wholeRows = wholeRead.value().rows;
    ASSERT_GE(wholeRows.size(), 4u);
    // What saving the first n items writes, for every n, and its lines.
    std::vector<std::string> wholeTexts;
    std::vector<std::vector<std::string>> wholeLines;
    for (std::size_t n = 0; n <= wholeRows.size(); ++n) {
      wholeTexts.push_back(savedText(wholeRows, n));
      wholeLines.push_back(linesOf(wholeTexts.back()));
    }
    const std::vector<std::size_t> boundaries = itemBoundaries(whole);
    const std::size_t firstLineEnd = whole.find_first_of("\r\n");

    int refused = 0, warned = 0, shorter = 0;
    for (const std::size_t offset : cutOffsets(whole)) {
      const std::string_view cut = std::string_view(whole).substr(0, offset);
      const LoadedReportResult result = load(cut);
      if (!result.ok()) {
        ++refused;
        const ReportReadError& error = result.error();
        ASSERT_EQ(error.kind, ReportReadError::Kind::Format) << "offset " << offset;
        if (offset == 0) {
          EXPECT_EQ(error.message, notReport);
          continue;
        }
        // The line where the reading stopped: the cut's last line.
        EXPECT_EQ(error.lineNumber, lastLineNumber(cut)) << "offset " << offset << ": " << error.message;
        if (offset <= firstLineEnd) {
          // Cut inside the first line: not a report file at all, or (for a
          // file that begins with the product line) its version is missing.
          EXPECT_TRUE(error.message == notReport || error.message == unexpected)
              << "offset " << offset << ": " << error.message;
        } else if (error.message != unexpected && error.message != notReport) {
          EXPECT_NE(error.message.find("line " + std::to_string(error.lineNumber)), std::string::npos)
              << "offset " << offset << ": " << error.message;
        }
        continue;
      }
      const LoadedReport& loaded = result.value();
      ASSERT_LE(loaded.rows.size(), wholeRows.size()) << "offset " << offset;
      const std::size_t count = loaded.rows.size();
      if (!loaded.truncation) {
        // Only a whole number of items, which no reader can tell from a
        // shorter report.
        ++shorter;
        EXPECT_TRUE(std::find(boundaries.begin(), boundaries.end(), offset) != boundaries.end())
            << "offset " << offset << " loaded silently";
        EXPECT_EQ(savedText(loaded.rows, count), wholeTexts[count]) << "offset " << offset;
        continue;
      }
      ++warned;
      EXPECT_TRUE(cut.back() != '\n' && cut.back() != '\r') << "offset " << offset;
      EXPECT_EQ(loaded.truncation->lineNumber, lastLineNumber(cut)) << "offset " << offset;
      EXPECT_NE(loaded.truncation->message.find("line " + std::to_string(loaded.truncation->lineNumber) + ","),
                std::string::npos)
          << loaded.truncation->message;
      // The items before the cut as they were; the last one with its last
      // value as far as the file goes. (A cut inside the version line
      // leaves no item.)
      if (count == 0) continue;
      const std::vector<std::string> read = linesOf(savedText(loaded.rows, count));
      const std::vector<std::string>& expected = wholeLines[count];
      ASSERT_EQ(read.size(), expected.size()) << "offset " << offset;
      int differing = 0;
      for (std::size_t line = 0; line < read.size(); ++line) {
        if (read[line] == expected[line]) continue;
        ++differing;
        EXPECT_GE(line, wholeLines[count - 1].size()) << "offset " << offset << ": an earlier item changed";
        const std::size_t colon = expected[line].find(':');
        EXPECT_EQ(read[line].substr(0, colon + 1), expected[line].substr(0, colon + 1))
            << "offset " << offset << ": " << read[line];
      }
      EXPECT_LE(differing, 1) << "offset " << offset;
    }
    // Each kind of cut occurs: items cut anywhere but in their last line
    // are refused, cuts in an item's last line warn, and every item
    // boundary loads.
    EXPECT_GT(refused, warned) << report.name;
    EXPECT_GT(warned, 0) << report.name;
    EXPECT_GE(shorter, static_cast<int>(wholeRows.size())) << report.name;
  }
}

// A saved report whose last line break was lost (an editor, a cut) loads
// whole, with the warning; readReport(), for callers that show no warnings,
// reads the same rows. Line breaks of any kind at the end give no warning.
TEST(ReportFileTruncation, AFileWithoutItsLastLineBreakStillLoadsWithAWarning) {
  const std::string whole = fileContent(std::string(CORVANTA_TEST_DATA_DIR) + "/report/v12.cvr");
  ASSERT_TRUE(whole.ends_with("\n"));
  const std::string cut = whole.substr(0, whole.size() - 1);
  const LoadedReportResult loaded = load(cut);
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  ASSERT_TRUE(loaded.value().truncation.has_value());
  const int lastLine = lastLineNumber(whole);
  EXPECT_EQ(loaded.value().truncation->lineNumber, lastLine);
  EXPECT_EQ(loaded.value().truncation->message,
            "the file ends inside line " + std::to_string(lastLine) +
                ", without the line break that ends every line of a saved report; it may have been cut short");
  const LoadedReportResult wholeRead = load(whole);
  ASSERT_TRUE(wholeRead.ok());
  EXPECT_EQ(savedText(loaded.value().rows, loaded.value().rows.size()),
            savedText(wholeRead.value().rows, wholeRead.value().rows.size()));

  MemoryByteSource source(cut);
  const ReportReadResult rows = readReport(source);
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(savedText(rows.value(), rows.value().size()), savedText(loaded.value().rows, loaded.value().rows.size()));

  for (const char* end : {"\n", "\r", "\r\n", "\n\n"}) {
    const std::string text = end == std::string("\n\n") ? whole + "\n" : cut + end;
    const LoadedReportResult read = load(text);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_FALSE(read.value().truncation.has_value()) << read.value().truncation->message;
  }
}

}  // namespace
}  // namespace corvanta
