#include "export/spectrum_export.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "common/atomic_file.h"
#include "common/number_text.h"
#include "common/text_helpers.h"

namespace corvanta {
namespace {

// The integer fields of a "YYYY/MM/DD" or "HH:MM" text; nothing when the
// text does not have `count` numbers separated by `separator`.
std::optional<std::vector<int>> numberFields(std::string_view text, char separator, std::size_t count) {
  std::vector<int> fields;
  while (fields.size() < count) {
    if (!text.empty() && text.front() == '+') return std::nullopt;  // fields are bare digits
    const auto number = parseIntegerPrefix<int>(text);
    if (!number) return std::nullopt;
    fields.push_back(number->value);
    text.remove_prefix(number->length);
    if (fields.size() < count) {
      if (text.empty() || text[0] != separator) return std::nullopt;
      text.remove_prefix(1);
    }
  }
  return fields;
}

struct LocalDate {
  int year;
  int month;
  int day;
};

// The date of a "YYYY/MM/DD" text; nothing when it has no such fields, or
// when its year or month lies so far below zero that std::tm's years since
// 1900 or months since January cannot hold it (a Date read from a file may
// hold any numbers).
std::optional<LocalDate> readDate(std::string_view text) {
  const auto fields = numberFields(text, '/', 3);
  if (!fields) return std::nullopt;
  const LocalDate date{(*fields)[0], (*fields)[1], (*fields)[2]};
  constexpr int kLowest = std::numeric_limits<int>::min();
  if (date.year < kLowest + 1900 || date.month < kLowest + 1) return std::nullopt;
  return date;
}

LocalDate surveyDate(const SurveyProperties& properties, std::time_t now) {
  if (const auto date = readDate(properties.date)) return *date;
  std::tm today{};
  ::localtime_r(&now, &today);
  return {today.tm_year + 1900, today.tm_mon + 1, today.tm_mday};
}

void appendBigEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A field of the CSV text as a CSV reader gives it back: a field that holds
// a comma, a double quote or a line break is put in double quotes, with its
// double quotes doubled; any other field stays as it is, so that the usual
// texts keep the form the analysis program has always read.
std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::time_t surveyStartTime(const SurveyProperties& properties, std::time_t now) {
  const LocalDate date = surveyDate(properties, now);
  const auto time = numberFields(properties.time, ':', 2);
  std::tm local{};
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  local.tm_hour = time ? (*time)[0] : 0;
  local.tm_min = time ? (*time)[1] : 0;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::optional<std::string> makeWsrFile(const Survey& survey, bool band5, std::time_t firstTimestamp) {
  auto sweepOf = [band5](const DataPoint& point) -> const SpectrumSweep* {
    if (!point.hasSpectrum()) return nullptr;
    return band5 ? point.sweep5.get() : point.sweep24.get();
  };
  const std::size_t bins = band5 ? kSweepBins5 : kSweepBins24;
  const int model = survey.spectrumDevice < 2 ? 3 : survey.spectrumDevice;

  std::string out;
  appendBigEndian(out, 3, 4);
  out += static_cast<char>((model >> 8) & 15);
  out += static_cast<char>(model & 15);
  appendBigEndian(out, band5 ? 5160000 : 2400000, 4);
  appendBigEndian(out, 1000000, 4);
  appendBigEndian(out, static_cast<std::uint32_t>(bins), 2);
  appendBigEndian(out, static_cast<std::uint32_t>(-134000), 4);
  appendBigEndian(out, 500, 4);
  appendBigEndian(out, 0x00FF, 2);
  out.append(8, '\0');

  std::uint32_t records = 0;
  for (const DataPoint& point : survey.points) {
    const SpectrumSweep* sweep = sweepOf(point);
    if (sweep == nullptr) continue;
    appendBigEndian(out, static_cast<std::uint32_t>(firstTimestamp) + records, 4);
    appendBigEndian(out, 0, 4);
    for (std::size_t bin = 0; bin < bins; ++bin) {
      // A sweep shorter than its band (none is made so) reads as the floor.
      const int amplitude = bin < sweep->amplitudesDbm.size() ? sweep->amplitudesDbm[bin] : kSweepFloorDbm;
      out += static_cast<char>(static_cast<std::uint8_t>((amplitude + 6) * 2));
    }
    ++records;
  }
  if (records == 0) return std::nullopt;
  return out;
}

std::string makeSpectrumCsv(const Survey& survey, const std::string& fileTitle, std::time_t now) {
  const SurveyProperties& properties = survey.properties;
  std::string stamp;
  if (readDate(properties.date)) {
    // The survey's own texts, reordered as month/day/year.
    const std::string& date = properties.date;
    const std::size_t first = date.find('/');
    const std::size_t second = date.find('/', first + 1);
    stamp = date.substr(first + 1, second - first - 1) + "/" + date.substr(second + 1) + "/" + date.substr(0, first);
  } else {
    const LocalDate today = surveyDate(properties, now);
    stamp = formatZeroPadded(today.month, 2) + "/" + formatZeroPadded(today.day, 2) + "/" +
            formatZeroPadded(today.year, 4);
  }
  // The survey's Time and Name are texts of any bytes: each line keeps its
  // two fields whatever they hold.
  std::string out = "TimeStamp," + csvField(stamp + " " + properties.time + ":00") + "\n";
  out += "Description," + csvField("Corvanta:" + (properties.name.empty() ? fileTitle : properties.name)) + "\n\n";
  for (int frequencyMhz = 2400; frequencyMhz < 2483; ++frequencyMhz) out += std::to_string(frequencyMhz) + ",";
  out += "2483\n";
  for (const DataPoint& point : survey.points) {
    if (!point.hasSpectrum() || !point.sweep24) continue;
    const auto& amplitudes = point.sweep24->amplitudesDbm;
    for (std::size_t bin = 0; bin < amplitudes.size(); ++bin) {
      if (bin > 0) out += ',';
      out += std::to_string(amplitudes[bin]);
    }
    out += '\n';
  }
  return out;
}

Result<SpectrumExportFile, std::string> spectrumExportBytes(const Survey& survey, SpectrumExportFormat format,
                                                            const std::string& path, std::time_t now) {
  if (format == SpectrumExportFormat::Csv) {
    std::string title = fileNamePart(path);
    if (const std::size_t dot = title.rfind('.'); dot != std::string::npos && dot > 0) title.resize(dot);
    return SpectrumExportFile{makeSpectrumCsv(survey, title, now)};
  }
  auto wsr = makeWsrFile(survey, format == SpectrumExportFormat::Wsr5, surveyStartTime(survey.properties, now));
  if (!wsr) return std::string(kNoSpectrumDataMessage);
  return SpectrumExportFile{std::move(*wsr)};
}

std::optional<std::string> exportSpectrum(const Survey& survey, SpectrumExportFormat format, const std::string& path,
                                          std::time_t now) {
  auto file = spectrumExportBytes(survey, format, path, now);
  if (!file) return file.error();
  return replaceFileAtomically(path, file.value().bytes);
}

}  // namespace corvanta
