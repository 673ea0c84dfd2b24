#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/survey.h"
#include "export/googleearth/export_options.h"

namespace corvanta {

// The Wi-Fi graph sets of a Google Earth export, one line each. A line is the
// tab-separated text
//   SSID \t number \t key \t security \t mode \n
// where the SSID is escaped (escapeGraphListSsid), the number is the AP
// number as ten zero-padded digits, 2147483647 for an SSID group and
// 9999999999 for all access points combined, the key is the access point's
// table key ("00:00:00:00:00:00/Ch0" for group and combined lines), and
// security ("Clear", "WEP", ...) and mode ("Infra", "Ad hoc") are empty for
// group and combined lines. The lines are sorted by their whole text without
// regard to letter case, so each SSID's access points come in AP-number
// order followed by the SSID's group line; the combined line goes in front.

enum class GraphLineKind { Combined, Group, AccessPoint };

struct GraphLine {
  GraphLineKind kind = GraphLineKind::AccessPoint;
  std::string ssid;             // escaped
  std::int64_t number = 0;      // AP number, kGroupLineNumber or kCombinedLineNumber
  std::string key;
  std::string security;
  std::string mode;

  // The tab-separated text of the line, with its line feed.
  std::string text() const;
  // The key's part before "/" (the MAC address) and after it (the channel,
  // "Ch6"); the whole key and "" when it has no "/".
  std::string macPart() const;
  std::string channelPart() const;
  friend bool operator==(const GraphLine&, const GraphLine&) = default;
};

inline constexpr std::int64_t kGroupLineNumber = 2147483647;
inline constexpr std::int64_t kCombinedLineNumber = 9999999999;
inline constexpr std::string_view kGroupLineKey = "00:00:00:00:00:00/Ch0";
inline constexpr std::string_view kCombinedLineSsid = "All APs Combined";

// The SSID as a graph list writes it: tabs and line feeds become spaces, and
// every other byte below 32 is written as a backslash and two uppercase
// hexadecimal digits ("\0D"). Bytes from 128 up are not control characters
// and stay as they are.
std::string escapeGraphListSsid(std::string_view ssid);

// The name of a security code in "0|Clear|1|WEP|2|WPA|3|WPA2|99|Unknown";
// a code not in the table gives the first name, "Clear".
std::string securityCodeName(std::int32_t code);
// "Infra" for an infrastructure network, "Ad hoc" otherwise.
std::string networkModeText(std::int32_t infrastructure);

// --- The "APs to Include" list --------------------------------------------
//
// Access points are named by their table keys ("00:11:22:33:44:55/Ch6", or
// ".../Ch?" for an unknown channel) separated by single spaces; the empty
// list, and the single entry "All", stand for every access point.

// The entries of a list, split at spaces (runs of spaces count as one).
std::vector<std::string> apsToIncludeEntries(std::string_view list);

// Whether a list entry names the access point with table key `key`: the keys
// match as the access-point table matches them (a bare 17-character BSSID
// matches that BSSID on any channel), without regard to letter case.
bool apListEntryNames(std::string_view entry, std::string_view key);

// The list as the export uses it for `survey`: the empty list when it is
// "All" or names any key the survey's access-point table lacks (the stored
// list belongs to another survey), else the list itself.
std::string effectiveApsToInclude(const Survey& survey, std::string_view list);

// The list made of the selection dialog's entries: a selection of exactly
// "All" becomes the empty list; otherwise the entries joined by spaces.
std::string apsToIncludeFromSelection(const std::vector<std::string>& entries);

// What the dialog's list box shows for a list: "All" for the empty list and
// for "All", the keys separated by spaces for one or two, and "Custom List
// (click Edit to view)" for three or more.
std::string apsToIncludeSummary(std::string_view list);

// --- The graph list -------------------------------------------------------

class GraphList {
 public:
  // The lines of `survey`'s access points named by `apsToInclude` (all when
  // it is empty; pass effectiveApsToInclude()), with a group line per SSID
  // when `groupedBySsid` is set, sorted, the combined line in front.
  static GraphList build(const Survey& survey, std::string_view apsToInclude, bool groupedBySsid);

  // Every line, the combined line first.
  const std::vector<GraphLine>& lines() const { return lines_; }

  // The lines the export graphs, in list order: the combined line only with
  // "All Combined"; access-point lines only with "Each AP"; group lines
  // (present only with "APs Grouped by SSID"). With neither "Each AP" nor
  // "APs Grouped by SSID" only the combined line is considered.
  std::vector<GraphLine> usedLines(const GoogleEarthExportOptions& options) const;

  // The access points of a line's graph set, as AP numbers in list order:
  // the access point itself, every access-point line of the group's SSID, or
  // every access-point line for the combined line.
  std::vector<std::int32_t> accessPointsOf(const GraphLine& line) const;

  // The number of access-point lines and of group lines.
  std::size_t accessPointLineCount() const;
  std::size_t groupLineCount() const;

 private:
  std::vector<GraphLine> lines_;
};

}  // namespace corvanta
