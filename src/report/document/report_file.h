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

// A sign that a report file was cut short (a copy that stopped early, a
// disk that filled up). The program ends every line it writes with a line
// feed, so a file whose last line has no line break may have lost its end.
// Editors may drop the last line break of a file edited by hand, so such a
// file still loads, its last line read as it stands; the warning lets the
// user check it. A cut that falls exactly between two items cannot be told
// from a shorter report: the format has no end marker.
struct ReportTruncation {
  // For the user: "the file ends inside line 98, without the line break
  // that ends every line of a saved report; it may have been cut short".
  std::string message;
  int lineNumber = 0;  // the file's last line
};

struct LoadedReport {
  std::vector<ReportRow> rows;
  std::optional<ReportTruncation> truncation;  // set when the file looks cut short
};

using LoadedReportResult = Result<LoadedReport, ReportReadError>;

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
// After the last item the file ends, or holds one empty line and ends; a
// last line without its line feed is read, and loadReport() then tells that
// the file may have been cut short. The
// first item must be the properties item and no other item may be one; an
// unknown type or subtype is refused with kNotAReportFileMessage. Either all
// rows are returned or exactly one error, which names the line where the
// reading stopped; a message that the reader showed always fails the load.
ReportReadResult readReport(ByteSource& source);
ReportReadResult readReportFile(const std::string& path);

// The same reads, with the signs of a file cut short: for callers that show
// the user warnings (the report program's Open, corvanta-cli report).
LoadedReportResult loadReport(ByteSource& source);
LoadedReportResult loadReportFile(const std::string& path);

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
