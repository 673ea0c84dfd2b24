#include "export/spectrum_export.h"

#include <gtest/gtest.h>

#include "support/temporary_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {
namespace {

// Local time is UTC in these tests, so timestamps are the same everywhere.
class SpectrumExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

std::vector<std::int8_t> bins(std::size_t count, int dbm) { return std::vector<std::int8_t>(count, static_cast<std::int8_t>(dbm)); }

DataPoint pointWith(std::vector<std::int8_t> sweep24, std::vector<std::int8_t> sweep5, std::uint32_t flags = kFlagSpectrum) {
  DataPoint point;
  point.flags = flags;
  if (!sweep24.empty()) point.sweep24.emplace(SpectrumSweep{std::move(sweep24)});
  if (!sweep5.empty()) point.sweep5.emplace(SpectrumSweep{std::move(sweep5)});
  return point;
}

// The survey whose 2.4 GHz file tests/data/spectrum/make_golden.py computes.
Survey smallSpectrumSurvey() {
  Survey survey;
  survey.properties.name = "Lab";
  survey.properties.date = "2026/12/13";
  survey.properties.time = "09:05";
  auto first = bins(kSweepBins24, -100);
  first.front() = -117;
  first.back() = -40;
  survey.appendPoint(pointWith(first, {}, kFlagSpectrum | kFlagWifi));
  survey.appendPoint(pointWith(bins(kSweepBins24, -60), {}, kFlagWifi));  // sweep without the flag: skipped
  survey.appendPoint(DataPoint::segmentEnd());
  std::vector<std::int8_t> second(kSweepBins24);
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::int8_t>(-117 + static_cast<int>(i % 50));
  survey.appendPoint(pointWith(second, {}));
  survey.appendPoint(pointWith({}, bins(kSweepBins5, -90)));
  return survey;
}

std::string fileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::uint32_t bigEndian32(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
  return value;
}

TEST_F(SpectrumExport, WsrBytesEqualTheHandComputedFile) {
  const Survey survey = smallSpectrumSurvey();
  const auto wsr = makeWsrFile(survey, false, surveyStartTime(survey.properties, 0));
  ASSERT_TRUE(wsr.has_value());
  EXPECT_EQ(*wsr, fileContent(std::string(CORVANTA_TEST_DATA_DIR) + "/spectrum/small24.wsr"));
}

TEST_F(SpectrumExport, WsrRecords) {
  Survey survey = smallSpectrumSurvey();
  survey.appendPoint(pointWith(bins(kSweepBins24, -100), bins(kSweepBins5, -100)));
  const auto wsr = makeWsrFile(survey, false, 1000);
  ASSERT_TRUE(wsr.has_value());
  const std::size_t recordSize = 8 + kSweepBins24;
  ASSERT_EQ(wsr->size(), 34 + 3 * recordSize);
  for (std::size_t record = 0; record < 3; ++record) {
    EXPECT_EQ(bigEndian32(*wsr, 34 + record * recordSize), 1000 + record);  // one second apart
    EXPECT_EQ(bigEndian32(*wsr, 34 + record * recordSize + 4), 0u);
  }
  EXPECT_EQ(static_cast<std::uint8_t>((*wsr)[34 + 2 * recordSize + 8]), 68);  // -100 dBm

  const auto wsr5 = makeWsrFile(survey, true, 1000);
  ASSERT_TRUE(wsr5.has_value());
  EXPECT_EQ(wsr5->size(), 34 + 2 * (8 + kSweepBins5));
  EXPECT_EQ(bigEndian32(*wsr5, 6), 5160000u);
  EXPECT_EQ(static_cast<std::uint8_t>((*wsr5)[14]), 676 >> 8);
  EXPECT_EQ(static_cast<std::uint8_t>((*wsr5)[15]), 676 & 0xFF);
}

TEST_F(SpectrumExport, AnalyzerModelBytes) {
  struct Case {
    std::int32_t device;
    std::uint8_t high;
    std::uint8_t low;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 3}, {1, 0, 3}, {2, 0, 2}, {10, 0, 10}, {0x123, 1, 3}}) {
    Survey survey = smallSpectrumSurvey();
    survey.spectrumDevice = c.device;
    const auto wsr = makeWsrFile(survey, false, 0);
    ASSERT_TRUE(wsr.has_value());
    EXPECT_EQ(static_cast<std::uint8_t>((*wsr)[4]), c.high) << c.device;
    EXPECT_EQ(static_cast<std::uint8_t>((*wsr)[5]), c.low) << c.device;
  }
}

TEST_F(SpectrumExport, OnlyFiveGigahertzSweeps) {
  Survey survey;
  survey.properties.date = "2026/01/02";
  survey.properties.time = "23:59";
  survey.appendPoint(pointWith({}, bins(kSweepBins5, -95)));
  EXPECT_FALSE(makeWsrFile(survey, false, 0).has_value());
  EXPECT_TRUE(makeWsrFile(survey, true, 0).has_value());
  const std::string csv = makeSpectrumCsv(survey, "site", 0);
  EXPECT_EQ(csv.substr(0, csv.find('\n', csv.find("2483"))), [] {
    std::string header = "TimeStamp,01/02/2026 23:59:00\nDescription,Corvanta:site\n\n";
    for (int mhz = 2400; mhz < 2483; ++mhz) header += std::to_string(mhz) + ",";
    return header + "2483";
  }());
  EXPECT_EQ(csv.back(), '\n');
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);  // the header lines only
}

TEST_F(SpectrumExport, CsvLinesPerTwoPointFourSweep) {
  const Survey survey = smallSpectrumSurvey();
  const std::string csv = makeSpectrumCsv(survey, "ignored", 0);
  std::istringstream lines(csv);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0], "TimeStamp,12/13/2026 09:05:00");
  EXPECT_EQ(all[1], "Description,Corvanta:Lab");
  EXPECT_EQ(all[2], "");
  EXPECT_EQ(all[4].substr(0, 14), "-117,-100,-100");
  EXPECT_EQ(all[4].substr(all[4].size() - 9), ",-100,-40");
  EXPECT_EQ(std::count(all[5].begin(), all[5].end(), ','), 83);
  EXPECT_EQ(all[5].substr(0, 14), "-117,-116,-115");
}

// The records of a CSV text as a CSV reader takes them: fields separated by
// commas, records ended by a line feed (or CR LF), a field in double quotes
// holding commas, line breaks and doubled double quotes. Nothing when a
// quoted field is not closed or a quote stands inside an unquoted field.
std::optional<std::vector<std::vector<std::string>>> csvRecords(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"' && field.empty()) {
      for (++i;; ++i) {
        if (i >= text.size()) return std::nullopt;
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        field += text[i];
      }
      if (i < text.size() && text[i] != ',' && text[i] != '\n' && text.substr(i, 2) != "\r\n") return std::nullopt;
      continue;
    }
    if (text[i] == ',') {
      record.push_back(std::move(field));
      field.clear();
      ++i;
    } else if (text[i] == '\n' || text.substr(i, 2) == "\r\n") {
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
      i += text[i] == '\n' ? 1 : 2;
    } else if (text[i] == '"') {
      return std::nullopt;
    } else {
      field += text[i++];
    }
  }
  if (!field.empty() || !record.empty()) {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return records;
}

// A Name or Time of any bytes (commas, quotes, line breaks, NUL, bytes that
// are no UTF-8) stays one field of its line: a CSV reader gets the same
// lines and fields as for a plain name, and the texts exactly.
TEST_F(SpectrumExport, CsvFieldsHoldSurveyTextsOfEveryByteValue) {
  std::string everyByte;
  for (int value = 0; value < 256; ++value) everyByte += static_cast<char>(value);
  std::vector<std::string> texts = {everyByte, "Hall 2, east", "\"quoted\"", "\"", "a\r\nb", "\n", "\r", ",", ""};
  for (int value = 0; value < 256; ++value) texts.push_back(std::string("a") + static_cast<char>(value) + "b");
  const Survey plain = smallSpectrumSurvey();
  const auto plainRecords = csvRecords(makeSpectrumCsv(plain, "title", 0));
  ASSERT_TRUE(plainRecords.has_value());
  ASSERT_EQ(plainRecords->size(), 6u);
  for (const std::string& text : texts) {
    for (const bool inName : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (inName ? "Name" : "Time") << " of " << text.size() << " bytes: "
                                      << ::testing::PrintToString(text));
      Survey survey = plain;
      (inName ? survey.properties.name : survey.properties.time) = text;
      const auto records = csvRecords(makeSpectrumCsv(survey, "title", 0));
      ASSERT_TRUE(records.has_value());
      ASSERT_EQ(records->size(), plainRecords->size());
      for (std::size_t line = 0; line < records->size(); ++line) {
        ASSERT_EQ((*records)[line].size(), (*plainRecords)[line].size()) << "line " << line + 1;
      }
      EXPECT_EQ((*records)[0][1], "12/13/2026 " + survey.properties.time + ":00");
      EXPECT_EQ((*records)[1][1], "Corvanta:" + (survey.properties.name.empty() ? "title" : survey.properties.name));
      for (std::size_t line = 2; line < records->size(); ++line) EXPECT_EQ((*records)[line], (*plainRecords)[line]);
    }
  }
}

TEST_F(SpectrumExport, StartTime) {
  SurveyProperties properties;
  properties.date = "2026/12/13";
  properties.time = "09:05";
  EXPECT_EQ(surveyStartTime(properties, 0), 1797152700);
  properties.time = "";
  EXPECT_EQ(surveyStartTime(properties, 0), 1797120000);
  // Without a date: today, at the survey's time.
  properties.date = "";
  properties.time = "01:30";
  EXPECT_EQ(surveyStartTime(properties, 1797152700), 1797125400);
  properties.date = "13.12.2026";
  EXPECT_EQ(surveyStartTime(properties, 1797152700), 1797125400);
}

// A Date read from a file may hold any numbers. One whose year or month
// lies too far below zero for the calendar's fields reads as no date, like
// one that is not a date at all: both files take today's date. (Before, the
// year less 1900 overflowed an int.)
TEST_F(SpectrumExport, DatesBeyondTheCalendarReadAsToday) {
  const char* dates[] = {"-2147483648/01/01", "-2147481749/06/15", "2026/-2147483648/13", "13.12.2026"};
  for (const char* date : dates) {
    SCOPED_TRACE(date);
    Survey survey;
    survey.properties.date = date;
    survey.properties.time = "01:30";
    EXPECT_EQ(surveyStartTime(survey.properties, 1797152700), 1797125400);
    const std::string csv = makeSpectrumCsv(survey, "title", 1797152700);
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "TimeStamp,12/13/2026 01:30:00");
  }
  // The lowest year that still fits is a date (the time it gives is
  // whatever the C library makes of it).
  Survey survey;
  survey.properties.date = "-2147481748/01/01";
  const std::string csv = makeSpectrumCsv(survey, "title", 1797152700);
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "TimeStamp,01/01/-2147481748 :00");
}

TEST_F(SpectrumExport, WritesFilesAndRefusesWithoutData) {
  const corvanta::testing::TemporaryFolder temporary;
  const std::string folder = temporary.path();
  const std::string wsr = std::string(folder) + "/out.wsr";
  const std::string csv = std::string(folder) + "/Level 2.csv";
  const Survey survey = smallSpectrumSurvey();
  EXPECT_EQ(exportSpectrum(survey, SpectrumExportFormat::Wsr24, wsr, 0), std::nullopt);
  EXPECT_EQ(fileContent(wsr), fileContent(std::string(CORVANTA_TEST_DATA_DIR) + "/spectrum/small24.wsr"));

  Survey untitled = survey;
  untitled.properties.name.clear();
  EXPECT_EQ(exportSpectrum(untitled, SpectrumExportFormat::Csv, csv, 0), std::nullopt);
  EXPECT_NE(fileContent(csv).find("\nDescription,Corvanta:Level 2\n"), std::string::npos);

  Survey noSweeps;
  noSweeps.appendPoint(DataPoint{});
  const std::string never = std::string(folder) + "/never.wsr";
  EXPECT_EQ(exportSpectrum(noSweeps, SpectrumExportFormat::Wsr5, never, 0), std::string(kNoSpectrumDataMessage));
  EXPECT_FALSE(std::ifstream(never).good());

  EXPECT_NE(exportSpectrum(survey, SpectrumExportFormat::Wsr24, std::string(folder) + "/no/such/x.wsr", 0),
            std::nullopt);
  std::remove(wsr.c_str());
  std::remove(csv.c_str());
  EXPECT_TRUE(std::filesystem::is_empty(folder));  // nothing else was left behind
}

}  // namespace
}  // namespace corvanta
