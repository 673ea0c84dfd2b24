/*
 * Builds the "Site Survey Information" block of a report and the texts it shows. writeDetailsHtml
 * decides which sections to write, then passes each one through writeSection, which opens a
 * section with a claimed row count, writes its label/value rows and closes it; statistics and
 * access points have their own helpers. Every writer call has to sit between beginItem,
 * writeTitleBlock and beginDetailsTable on one side and endDetailsTable, the caption and endItem
 * on the other. The date, security, mode, key and notes helpers turn raw survey values into
 * display text.
 */
#include "report/output/details_item.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "analysis/survey_statistics.h"
#include "common/number_text.h"

namespace corvanta {
namespace {

// The number made of exactly the characters [from, from + length) of
// `text`, all of them digits.
std::optional<int> digitsAt(std::string_view text, std::size_t from, std::size_t length) {
  // Each field has a fixed width, so the text must reach its last character. Separator characters
  // between fields are not checked. Example: "2024/03/09" from 5 with length 2 gives 3. At most
  // four digits are read, so `value` cannot overflow.
  if (text.size() < from + length) return std::nullopt;
  int value = 0;
  for (std::size_t i = from; i < from + length; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::string fixed1(double value) { return formatFixed(value, 1); }

// The item's text, or the survey's value when the item's is empty.
const std::string& shown(const IncludedText& text, const std::string& surveyValue) {
  // The returned reference points into either argument, so both must outlive its use.
  return text.text.empty() ? surveyValue : text.text;
}

struct DetailsRow {
  std::string label;  // markup of our own
  std::string value;  // plain text
};

// `claimedRows` only feeds the section's NEED estimate, so it may differ from the number of rows
// actually written.
void writeSection(ReportHtmlWriter& writer, std::string_view heading, const std::vector<DetailsRow>& rows,
                  int claimedRows) {
  writer.writeDetailsSection(heading, claimedRows);
  for (const DetailsRow& row : rows) writer.writeDetailsRow(row.label, row.value);
  writer.endDetailsSection();
}

// Claims exactly one line per row; the notes section uses the other overload because a single
// notes row can wrap across many lines.
void writeSection(ReportHtmlWriter& writer, std::string_view heading, const std::vector<DetailsRow>& rows) {
  writeSection(writer, heading, rows, static_cast<int>(rows.size()));
}

bool validApNumber(const Survey& survey, std::int32_t apNumber) {
  // A marker's AP number is used as an index into `survey.accessPoints`. Negative or past-the-end
  // numbers are rejected here so that no lookup goes out of range.
  return apNumber >= 0 && static_cast<std::size_t>(apNumber) < survey.accessPoints.size();
}

// Writes two grids: every marker whose AP number resolves, then only the markers that carry a
// label number. Both grids walk the markers from last to first.
void writeAccessPoints(ReportHtmlWriter& writer, const Survey& survey, DisplayUnit unit) {
  const std::vector<MapMarker>& entries = survey.apLocations.markers();
  // With no markers at all, the section holds a single "None Found" row and no grids.
  if (entries.empty()) {
    writeSection(writer, "Access Points", {{" ", "None Found"}});
    return;
  }
  // Claims 2 rows, one per grid heading row, whatever the grid sizes.
  writer.writeDetailsSection("Access Points", 2);

  writer.writeDetailsRow("Discovered APs", "");
  static const std::array<std::string, 7> kDiscoveredHeadings = {" ",        "MAC",  "Ch",     "Security",
                                                                 "Mode",     "Assoc", "Unassoc"};
  static const std::vector<bool> kDiscoveredCentred = {true, false, true, true, true, true, true};
  writer.beginDetailsGrid(kDiscoveredHeadings);
  const std::vector<AccessPointCounts> counts = accessPointCounts(survey);
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    // Markers that point at no access point are dropped from this grid. They can still appear in
    // the labelled grid, with an empty MAC and channel.
    if (!validApNumber(survey, entry->apNumber)) continue;
    const auto index = static_cast<std::size_t>(entry->apNumber);
    const AccessPoint& accessPoint = survey.accessPoints[index];
    const AccessPointKeyParts key = splitAccessPointKey(accessPoint.key);
    // The counts may hold fewer entries than there are access points; a missing entry shows as
    // zero associated and zero unassociated.
    const AccessPointCounts heard = index < counts.size() ? counts[index] : AccessPointCounts{};
    const std::array<std::string, 7> cells = {"#" + std::to_string(entry->apNumber),
                                              key.mac,
                                              key.channel,
                                              securityName(accessPoint.security),
                                              networkModeName(accessPoint.infrastructure),
                                              std::to_string(heard.associated),
                                              std::to_string(heard.unassociated)};
    writer.writeDetailsGridRow(cells, kDiscoveredCentred);
    const std::array<std::string, 2> ssidRow = {" ", "SSID: " + accessPoint.ssid};
    // The SSID line spans the remaining six columns under its AP's row. gridCell escapes it, so
    // SSID text cannot turn into markup.
    writer.writeDetailsGridSpanRow(ssidRow, static_cast<int>(kDiscoveredHeadings.size()));
  }
  writer.endDetailsGrid();

  writer.writeDetailsRow("Labeled APs", "");
  const bool anyLabelled = std::any_of(entries.begin(), entries.end(),
                                       [](const MapMarker& entry) { return entry.number != kUnsetMarkerNumber; });
  if (!anyLabelled) {
    writer.writeDetailsRow(" ", "None Found");
  } else {
    static const std::array<std::string, 5> kLabelledHeadings = {"Label", "Location", "MAC", "Ch", "Name"};
    static const std::vector<bool> kLabelledCentred = {true, true, false, true, false};
    writer.beginDetailsGrid(kLabelledHeadings);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
      if (entry->number == kUnsetMarkerNumber) continue;
      // An unresolvable AP number leaves MAC and channel empty, and gridCell renders those cells
      // as a space.
      const AccessPointKeyParts key = validApNumber(survey, entry->apNumber)
                                          ? splitAccessPointKey(survey.accessPoints[static_cast<std::size_t>(
                                                                    entry->apNumber)].key)
                                          : AccessPointKeyParts{};
      const std::array<std::string, 5> cells = {
          "AP" + std::to_string(entry->number),
          "(" + std::to_string(toDisplayUnitsRounded(entry->position.x, unit)) + ", " +
              std::to_string(toDisplayUnitsRounded(entry->position.y, unit)) + ")",
          key.mac, key.channel, entry->name};
      writer.writeDetailsGridRow(cells, kLabelledCentred);
    }
    writer.endDetailsGrid();
  }
  writer.endDetailsSection();
}

// The labels carry &nbsp; so they stay on one line; they are written raw, which is why they must
// be markup of our own.
void writeStatistics(ReportHtmlWriter& writer, const DetailsItem& item, const Survey& survey, DisplayUnit unit) {
  const bool feet = unit == DisplayUnit::Feet;
  const std::string lengthUnit = feet ? "ft" : "m";
  std::vector<DetailsRow> rows;
  if (item.totalArea) {
    rows.push_back({"Total&nbsp;Area:",
                    std::to_string(totalArea(survey, lengthUnitOf(unit))) + (feet ? " sq ft" : " sq m")});
  }
  // Computed even when the trail row is off, but it is used only when that row is shown.
  const std::int64_t trail = trailLength(survey, lengthUnitOf(unit));
  if (item.surveyTrailLength) {
    rows.push_back({"Survey&nbsp;Trail&nbsp;Length:", std::to_string(trail) + " " + lengthUnit});
  }
  if (item.numPoints) {
    const StrideCounts counts = strideCounts(survey);
    rows.push_back({"Number&nbsp;of&nbsp;Strides:", std::to_string(counts.strides)});
    // The average stride length needs the trail length, so it appears only when both options are
    // on.
    if (item.surveyTrailLength) {
      rows.push_back({"Ave.&nbsp;Stride&nbsp;Length:", fixed1(averageStrideLength(trail, counts)) + " " + lengthUnit});
    }
    rows.push_back({"Number&nbsp;of&nbsp;Survey&nbsp;Points:", std::to_string(counts.points)});
    rows.push_back({"Wi-Fi&nbsp;Only&nbsp;Points:", std::to_string(counts.wifiOnlyPoints)});
    rows.push_back({"Spectrum&nbsp;Only&nbsp;Points:", std::to_string(counts.spectrumOnlyPoints)});
    rows.push_back({"Ave.&nbsp;Points&nbsp;per&nbsp;Stride:", fixed1(averagePointsPerStride(counts))});
  }
  // Only reached when at least one statistic is enabled, so `rows` is never empty here.
  writeSection(writer, "Survey Statistics", rows);
}

}  // namespace

std::optional<LocalDateTime> parseSurveyDateTime(std::string_view date, std::string_view time) {
  const auto year = digitsAt(date, 0, 4);
  const auto month = digitsAt(date, 5, 2);
  const auto day = digitsAt(date, 8, 2);
  const auto hour = digitsAt(time, 0, 2);
  const auto minute = digitsAt(time, 3, 2);
  if (!year || !month || !day || !hour || !minute) return std::nullopt;
  // ok() rejects impossible dates such as month 0 or 2023/02/29. The clock range is checked by
  // hand because chrono does not validate the hour and minute here.
  const std::chrono::year_month_day calendar{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                             std::chrono::day(static_cast<unsigned>(*day))};
  if (!calendar.ok() || *hour > 23 || *minute > 59) return std::nullopt;
  return LocalDateTime{*year, *month, *day, *hour, *minute};
}

std::string longDateTimeText(const LocalDateTime& when) {
  static constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                           "Thursday", "Friday", "Saturday"};
  static constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",
                                                          "May",     "June",     "July",      "August",
                                                          "September", "October", "November", "December"};
  const std::chrono::year_month_day calendar{std::chrono::year(when.year),
                                             std::chrono::month(static_cast<unsigned>(when.month)),
                                             std::chrono::day(static_cast<unsigned>(when.day))};
  if (!calendar.ok() || when.hour < 0 || when.hour > 23 || when.minute < 0 || when.minute > 59) return {};
  // c_encoding() counts 0 as Sunday, which matches the order of kWeekdays.
  const std::chrono::weekday weekday{std::chrono::sys_days(calendar)};
  // Only the minute is zero-padded; 14:00 becomes "14:00:00" and 7:05 keeps a bare "7".
  const std::string minute = (when.minute < 10 ? "0" : "") + std::to_string(when.minute);
  return std::string(kWeekdays[weekday.c_encoding()]) + ", " + kMonths[static_cast<std::size_t>(when.month - 1)] +
         " " + std::to_string(when.day) + ", " + std::to_string(when.year) + ", " + std::to_string(when.hour) + ":" +
         minute + ":00";
}

std::string longDateTimeText(std::string_view date, std::string_view time) {
  // Falls back to the raw texts only when parsing fails, so an unreadable date stays readable.
  if (const auto when = parseSurveyDateTime(date, time)) return longDateTimeText(*when);
  if (date.empty()) return std::string(time);
  if (time.empty()) return std::string(date);
  return std::string(date) + " " + std::string(time);
}

std::string securityName(std::int32_t code) {
  switch (code) {
    case -1: return "N/A";
    case 0: return "Clear";
    case 1: return "WEP";
    case 2: return "WPA";
    case 3: return "WPA2";
    case 99: return "Unknown";
    default: return "Clear";
  }
}

std::string networkModeName(std::int32_t infrastructure) {
  if (infrastructure == -1) return "N/A";
  return infrastructure == 0 ? "Ad hoc" : "Infra";
}

AccessPointKeyParts splitAccessPointKey(std::string_view key) {
  const std::size_t slash = key.find('/');
  if (slash == std::string_view::npos) return {std::string(key), {}};
  // The channel follows "/Ch"; a key cut short after the slash has none.
  const std::size_t channel = std::min(slash + 3, key.size());
  return {std::string(key.substr(0, slash)), std::string(key.substr(channel))};
}

int notesRowCount(std::string_view notes) {
  constexpr int kMaxRows = 8;
  constexpr int kLineLength = 50;
  int lines = 1;
  int column = 0;
  // Example: 120 characters with no line break wrap after characters 50 and 100, giving 3 lines.
  // "abc\n" gives 2 lines, because a trailing break starts a new one.
  for (const char c : notes) {
    if (c == '\r') continue;
    if (c == '\n') {
      ++lines;
      column = 0;
    } else {
      if (column == kLineLength) {
        ++lines;
        column = 0;
      }
      ++column;
    }
    // Stops scanning as soon as the cap is reached, so long notes cost no more than 8 lines' worth
    // of work.
    if (lines >= kMaxRows) return kMaxRows;
  }
  return lines;
}

bool writeDetailsHtml(const DetailsItem& item, const ReportHtmlContext& context) {
  const bool location = item.company.include || item.contact.include || item.address.include ||
                        item.building.include || item.floor.include || item.area.include;
  const bool statistics = item.totalArea || item.numPoints || item.surveyTrailLength;
  if (!item.name.include && !location && !item.surveyor.include && !item.includeDateTime && !statistics &&
      !item.apInfo && !item.notes.include) {
    // Returns before beginItem, so a disabled item leaves the page-break and orientation state
    // untouched.
    return false;
  }

  ReportHtmlWriter& writer = context.writer;
  const SurveyProperties& survey = context.survey.properties;
  // The unit setting is read once and drives both the statistics and the AP positions.
  const DisplayUnit unit = displayUnitFromSetting(writer.units());

  writer.beginItem(context.self, context.mode);
  writer.writeTitleBlock("Site Survey Information");
  writer.beginDetailsTable();
  if (item.name.include) writeSection(writer, "Survey Name", {{"&nbsp;", shown(item.name, survey.name)}});
  if (location) {
    std::vector<DetailsRow> rows;
    if (item.company.include) rows.push_back({"Company:", shown(item.company, survey.company)});
    if (item.address.include) rows.push_back({"Address:", shown(item.address, survey.address)});
    if (item.building.include) rows.push_back({"Building:", shown(item.building, survey.building)});
    if (item.floor.include) rows.push_back({"Floor:", shown(item.floor, survey.floor)});
    if (item.area.include) rows.push_back({"Area&nbsp;Description:", shown(item.area, survey.area)});
    if (item.contact.include) rows.push_back({"Company&nbsp;Contact:", shown(item.contact, survey.contact)});
    writeSection(writer, "Survey Location", rows);
  }
  if (item.surveyor.include) writeSection(writer, "Surveyor", {{"&nbsp;", shown(item.surveyor, survey.surveyor)}});
  if (item.includeDateTime) {
    const std::string when = item.dateFromSurveyFile ? longDateTimeText(survey.date, survey.time)
                                                     : longDateTimeText(item.date, item.time);
    writeSection(writer, "Date of Survey", {{"&nbsp;", when}});
  }
  if (statistics) writeStatistics(writer, item, context.survey, unit);
  if (item.apInfo) writeAccessPoints(writer, context.survey, unit);
  if (item.notes.include) {
    const std::string& notes = shown(item.notes, survey.notes);
    // The claimed rows follow the notes' wrapped line count rather than the single row written.
    writeSection(writer, "Surveyor Notes", {{"&nbsp;", notes}}, notesRowCount(notes));
  }
  writer.endDetailsTable();
  // A figure number of 0 means numbered; writeCaption then takes the next figure counter value.
  writer.writeCaption(item.figNumber == 0, item.caption, false);
  writer.endItem(context.self, context.mode);
  return true;
}

}  // namespace corvanta
