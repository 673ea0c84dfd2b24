#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// The clipboard format of report items. The data is one text, for each item
// in list order: the row text, "\n", the check state "1" or "0", "\n", the
// item's text block exactly as the report file holds it (from its "Type"
// line to its "Caption" line, each line ending in "\n"), and one more "\n".
// There is no terminating zero. Example of one text item:
//
//   Notes\n1\nType: Text\nTitle: Notes\n ... Caption: \n\n
inline constexpr const char* kReportItemClipboardFormat = "CF_VELNORREPORTITEM";
// The MIME type that carries the bytes on this platform's clipboard.
inline constexpr const char* kReportItemMimeType = "application/x-corvanta-report-items";

struct ClipboardRecord {
  std::string rowText;
  bool checked = true;
  std::string itemBlock;  // from "Type: " to the "Caption" line and its "\n"
  friend bool operator==(const ClipboardRecord&, const ClipboardRecord&) = default;
};

// A line break in a row text is written as a blank (see
// ReportKeyWriter::singleLine), so that every record parses back.
std::string writeClipboardRecords(std::span<const ClipboardRecord> records);

// Splits clipboard data into records. Each record's row text runs to the
// first "\n"; it is checked when the next character is "1"; its item block
// starts after the following "\n" and runs up to and including the first
// "\n" of the next "\n\n", after which the next record starts. A record
// without that "\n\n" ends the list and is dropped, as is any trailing text
// that is not a whole record.
std::vector<ClipboardRecord> parseClipboardRecords(std::string_view data);

}  // namespace corvanta
