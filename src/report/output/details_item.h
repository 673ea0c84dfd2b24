#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "report/document/report_items.h"

namespace corvanta {

// The texts the details item (and the title page) make of a survey.

// A date text "YYYY/MM/DD" and a time text "HH:MM" as a date and time: the
// year from characters 1-4, month 6-7 and day 9-10 of the date, hours 1-2
// and minutes 4-5 of the time. Nothing when a part is not a number or the
// result is not a real calendar date and clock time.
std::optional<LocalDateTime> parseSurveyDateTime(std::string_view date, std::string_view time);

// The long form of a date and time, seconds 0, in English whatever the
// process's locale, so that a report reads the same on every machine:
// "Saturday, March 9, 2024, 7:05:00".
std::string longDateTimeText(const LocalDateTime& when);
// The long form of a survey's date and time texts. Texts that give no real
// date and time are shown as they stand ("date time", or the one that is
// not empty), so that nothing the surveyor typed is lost.
std::string longDateTimeText(std::string_view date, std::string_view time);

// The name of a security code: "Clear", "WEP", "WPA", "WPA2", "Unknown";
// -1 (not reported) "N/A"; any code not listed "Clear".
std::string securityName(std::int32_t code);
// The network mode: -1 "N/A", 0 "Ad hoc", any other value "Infra".
std::string networkModeName(std::int32_t infrastructure);

// An access-point key "aa:bb:cc:dd:ee:ff/Ch6" split into the MAC address
// and the channel text after "/Ch" ("6", "?"); a key without "/" is all
// MAC address with an empty channel.
struct AccessPointKeyParts {
  std::string mac;
  std::string channel;
  friend bool operator==(const AccessPointKeyParts&, const AccessPointKeyParts&) = default;
};
AccessPointKeyParts splitAccessPointKey(std::string_view key);

// The rows the notes section claims: the lines of the notes, where a line
// ends at a line break or after 50 characters (carriage returns do not
// count), at least 1 and at most 8.
int notesRowCount(std::string_view notes);

// Writes the details block ("Site Survey Information" with its sections)
// of `item` over the context's survey. Lengths and areas are in the
// writer's unit (feet or metres). Returns false, writing nothing, when the
// item includes nothing.
bool writeDetailsHtml(const DetailsItem& item, const ReportHtmlContext& context);

}  // namespace corvanta
