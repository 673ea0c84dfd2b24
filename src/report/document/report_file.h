#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_stream.h"
#include "common/result.h"
#include "report/document/report_items.h"
#include "report/document/report_key_lines.h"

namespace corvanta {

inline constexpr const char* kReportProductName = "Corvanta Site Survey";
inline constexpr const char* kReportProductVersion = "2.1.2";

// One row of the item list: its text and its item.
struct ReportRow {
  std::string text;
  std::unique_ptr<ReportItem> item;
};

// The row text an item shows after it was read or edited: its title when not
// empty; for an image item without a title, its image file when not empty;
// otherwise `fallback`.
std::string rowTextAfterEdit(const ReportItem& item, std::string fallback);

using ReportReadResult = Result<std::vector<ReportRow>, ReportReadError>;

// Reads a report file of any version from 1 to 12:
//
//   FileType: SSREPORT                 (files before version 3 may begin
//   Product: Corvanta Site Survey, 2.1.2   with the Product line)
//   FileVersion: 12
//   Item: Global Properties            then per item: its row text,
//   Checked: 1                         "1" checks it (any other value not),
//   Type: Properties                   its type, a graph's "SubType", and
//   ...                                the item's own keys.
//
// After the last item the file ends, or holds one empty line and ends. The
// first item must be the properties item and no other item may be one; an
// unknown type or subtype is refused with kNotAReportFileMessage. Either all
// rows are returned or exactly one error, which names the line where the
// reading stopped; a message that the reader showed always fails the load.
ReportReadResult readReport(ByteSource& source);
ReportReadResult readReportFile(const std::string& path);

// Writes the report as version 12; every line ends in a line feed and there
// is no end marker. `now` replaces an empty details date.
void writeReport(std::span<const ReportRow> rows, ByteSink& sink, const LocalDateTime& now = currentLocalDateTime());
std::string reportText(std::span<const ReportRow> rows, const LocalDateTime& now = currentLocalDateTime());

// Saves the report to `path` atomically: the previous file stays untouched
// unless the new one was written completely. Returns the reason of a
// failure, or nothing on success.
std::optional<std::string> saveReportFile(std::span<const ReportRow> rows, const std::string& path,
                                          const LocalDateTime& now = currentLocalDateTime());

// Reads one item from its text block (duplicate, clipboard, drag and drop):
// the "Type" line, for a graph the "SubType" line, then the item's keys of
// the current version. A properties item is refused: the list has one.
Result<std::unique_ptr<ReportItem>, ReportReadError> readItemBlock(std::string_view block);

}  // namespace corvanta
