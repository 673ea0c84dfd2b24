// Drives the readings of a survey's Date and Time texts (any bytes a survey
// file holds) with arbitrary text: the report's (parseSurveyDateTime and the
// long form of the details and the title page) and the spectrum export's
// (the first sweep's time, the CSV's time stamp). The input is the date, a
// line feed, then the time.
// - A date and time the report accepts is a real calendar date and clock
//   time; written back as "YYYY/MM/DD" and "HH:MM" it reads the same, and its
//   long form is not empty. A pair it refuses is shown as typed.
// - Where the export reads the same texts (exactly "YYYY/MM/DD" and "HH:MM")
//   its time is that date and time.
// - The CSV's first two lines keep their two fields whatever the texts hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "common/survey.h"
#include "export/spectrum_export.h"
#include "report/output/details_item.h"

namespace {

using namespace corvanta;

[[noreturn]] void fail(const char* what, std::string_view date, std::string_view time) {
  std::fprintf(stderr, "%s: date \"%.*s\", time \"%.*s\"\n", what, static_cast<int>(date.size()), date.data(),
               static_cast<int>(time.size()), time.data());
  std::abort();
}

// The records of CSV text as a CSV reader gives them back: fields separated
// by commas, a field in double quotes holding commas, line breaks and
// doubled quotes. Reads `count` records at most.
std::vector<std::vector<std::string>> csvRecords(std::string_view text, std::size_t count) {
  std::vector<std::vector<std::string>> records;
  std::size_t i = 0;
  while (i < text.size() && records.size() < count) {
    std::vector<std::string> record(1);
    bool quoted = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (quoted) {
        if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          record.back() += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          record.back() += c;
        }
      } else if (c == '"' && record.back().empty()) {
        quoted = true;
      } else if (c == ',') {
        record.emplace_back();
      } else if (c == '\n') {
        ++i;
        break;
      } else {
        record.back() += c;
      }
    }
    records.push_back(std::move(record));
  }
  return records;
}

bool exactForm(std::string_view date, std::string_view time) {
  const auto digits = [](std::string_view text, std::size_t from, std::size_t length) {
    for (std::size_t i = from; i < from + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
  };
  return date.size() == 10 && date[4] == '/' && date[7] == '/' && digits(date, 0, 4) && digits(date, 5, 2) &&
         digits(date, 8, 2) && time.size() == 5 && time[2] == ':' && digits(time, 0, 2) && digits(time, 3, 2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The export reads the texts as local time: UTC keeps every day 24 hours long.
  setenv("TZ", "UTC0", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string_view date = input.substr(0, split);
  const std::string_view time = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  const auto when = parseSurveyDateTime(date, time);
  const std::string shown = longDateTimeText(date, time);
  if (when) {
    if (when->month < 1 || when->month > 12 || when->day < 1 || when->day > 31 || when->hour < 0 || when->hour > 23 ||
        when->minute < 0 || when->minute > 59 || when->year < 0 || when->year > 9999) {
      fail("accepted a date or time out of range", date, time);
    }
    if (parseSurveyDateTime(formatSurveyDate(*when), formatSurveyTime(*when)) != when) {
      fail("the accepted date and time written back read differently", date, time);
    }
    if (shown.empty() || shown != longDateTimeText(*when)) fail("no long form for an accepted date and time", date, time);
  } else {
    const std::string typed = date.empty()   ? std::string(time)
                              : time.empty() ? std::string(date)
                                             : std::string(date) + " " + std::string(time);
    if (shown != typed) fail("a refused date and time is not shown as typed", date, time);
  }

  Survey survey;
  survey.properties.date = std::string(date);
  survey.properties.time = std::string(time);
  constexpr std::time_t kNow = 1700000000;  // 2023/11/14 22:13 UTC
  const std::time_t start = surveyStartTime(survey.properties, kNow);
  if (when && exactForm(date, time)) {
    std::tm local{};
    if (gmtime_r(&start, &local) == nullptr || local.tm_year + 1900 != when->year || local.tm_mon + 1 != when->month ||
        local.tm_mday != when->day || local.tm_hour != when->hour || local.tm_min != when->minute) {
      fail("the export's start time differs from the report's date and time", date, time);
    }
  }

  const std::string csv = makeSpectrumCsv(survey, "fuzz", kNow);
  const auto records = csvRecords(csv, 3);
  if (records.size() != 3 || records[0].size() != 2 || records[0][0] != "TimeStamp" || records[1].size() != 2 ||
      records[1][0] != "Description" || records[1][1] != "Corvanta:fuzz" || records[2] != std::vector<std::string>{""}) {
    fail("the CSV's first lines lost their fields", date, time);
  }
  const std::string stampEnd = " " + std::string(time) + ":00";
  if (records[0][1].size() < stampEnd.size() || records[0][1].compare(records[0][1].size() - stampEnd.size(),
                                                                       stampEnd.size(), stampEnd) != 0) {
    fail("the CSV's time stamp does not end with the survey's time", date, time);
  }
  return 0;
}
