#include "export/googleearth/graph_list.h"

#include <algorithm>
#include <cstdio>

#include "export/googleearth/kml_text.h"

namespace corvanta {
namespace {

unsigned char lowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Whole texts compared byte by byte with ASCII letters lowered, as a
// case-insensitive string comparison of the C library does.
bool lessIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = lowerAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = lowerAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string GraphLine::text() const {
  // Joined piece by piece: a key read from a file may hold any byte.
  return ssid + '\t' + kmlFormat("%010lld", static_cast<long long>(number)) + '\t' + key + '\t' + security + '\t' +
         mode + '\n';
}

std::string GraphLine::macPart() const { return key.substr(0, key.find('/')); }

std::string GraphLine::channelPart() const {
  const std::size_t slash = key.find('/');
  return slash == std::string::npos ? std::string() : key.substr(slash + 1);
}

std::string escapeGraphListSsid(std::string_view ssid) {
  std::string out;
  out.reserve(ssid.size());
  for (const char c : ssid) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t' || c == '\n') {
      out.push_back(' ');
    } else if (byte < 32) {
      out += kmlFormat("\\%02X", byte);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string securityCodeName(std::int32_t code) {
  switch (code) {
    case 1: return "WEP";
    case 2: return "WPA";
    case 3: return "WPA2";
    case 99: return "Unknown";
    default: return "Clear";
  }
}

std::string networkModeText(std::int32_t infrastructure) { return infrastructure != 0 ? "Infra" : "Ad hoc"; }

std::vector<std::string> apsToIncludeEntries(std::string_view list) {
  std::vector<std::string> entries;
  std::size_t position = 0;
  while (position < list.size()) {
    const std::size_t start = list.find_first_not_of(' ', position);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(list.find(' ', start), list.size());
    entries.emplace_back(list.substr(start, end - start));
    position = end;
  }
  return entries;
}

bool apListEntryNames(std::string_view entry, std::string_view key) {
  return accessPointKeysMatch(lowered(entry), lowered(key));
}

std::string effectiveApsToInclude(const Survey& survey, std::string_view list) {
  const std::vector<std::string> entries = apsToIncludeEntries(list);
  if (entries.empty() || (entries.size() == 1 && entries.front() == "All")) return {};
  for (const std::string& entry : entries) {
    const bool known = std::any_of(survey.accessPoints.begin(), survey.accessPoints.end(),
                                   [&](const AccessPoint& ap) { return apListEntryNames(entry, ap.key); });
    if (!known) return {};
  }
  return std::string(list);
}

std::string apsToIncludeFromSelection(const std::vector<std::string>& entries) {
  if (entries.size() == 1 && entries.front() == "All") return {};
  std::string list;
  for (const std::string& entry : entries) {
    if (!list.empty()) list.push_back(' ');
    list += entry;
  }
  return list;
}

std::string apsToIncludeSummary(std::string_view list) {
  const std::vector<std::string> entries = apsToIncludeEntries(list);
  // The single entry "All" means every access point, as the empty list does
  // (the selection would store it as the empty list).
  if (entries.empty() || (entries.size() == 1 && entries.front() == "All")) return "All";
  if (entries.size() >= 3) return "Custom List  (click Edit to view)";
  return apsToIncludeFromSelection(entries);
}

GraphList GraphList::build(const Survey& survey, std::string_view apsToInclude, bool groupedBySsid) {
  const std::vector<std::string> entries = apsToIncludeEntries(apsToInclude);
  GraphList list;
  std::vector<GraphLine>& lines = list.lines_;
  for (std::size_t index = 0; index < survey.accessPoints.size(); ++index) {
    const AccessPoint& ap = survey.accessPoints[index];
    if (!entries.empty() && std::none_of(entries.begin(), entries.end(),
                                         [&](const std::string& entry) { return apListEntryNames(entry, ap.key); })) {
      continue;
    }
    GraphLine line;
    line.kind = GraphLineKind::AccessPoint;
    line.ssid = escapeGraphListSsid(ap.ssid);
    line.number = static_cast<std::int64_t>(index);
    line.key = ap.key;
    line.security = securityCodeName(ap.security);
    line.mode = networkModeText(ap.infrastructure);
    const bool groupMissing =
        groupedBySsid && std::none_of(lines.begin(), lines.end(), [&](const GraphLine& existing) {
          return existing.kind == GraphLineKind::Group && existing.ssid == line.ssid;
        });
    std::string ssid = line.ssid;
    lines.push_back(std::move(line));
    if (groupMissing) {
      lines.push_back(GraphLine{GraphLineKind::Group, std::move(ssid), kGroupLineNumber, std::string(kGroupLineKey), {}, {}});
    }
  }
  // Lines equal but for letter case keep the order they were made in.
  std::vector<std::string> texts;
  std::vector<std::size_t> order(lines.size());
  texts.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    texts.push_back(lines[i].text());
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return lessIgnoringCase(texts[a], texts[b]); });
  std::vector<GraphLine> sorted;
  sorted.reserve(lines.size() + 1);
  sorted.push_back(GraphLine{GraphLineKind::Combined, std::string(kCombinedLineSsid), kCombinedLineNumber,
                             std::string(kGroupLineKey), {}, {}});
  for (const std::size_t i : order) sorted.push_back(std::move(lines[i]));
  lines = std::move(sorted);
  return list;
}

std::vector<GraphLine> GraphList::usedLines(const GoogleEarthExportOptions& options) const {
  const bool beyondCombined = options.graphEachAp || options.graphGroupedBySsid;
  std::vector<GraphLine> used;
  for (const GraphLine& line : lines_) {
    switch (line.kind) {
      case GraphLineKind::Combined:
        if (options.graphAllCombined) used.push_back(line);
        break;
      case GraphLineKind::AccessPoint:
        if (beyondCombined && options.graphEachAp) used.push_back(line);
        break;
      case GraphLineKind::Group:
        if (beyondCombined && options.graphGroupedBySsid) used.push_back(line);
        break;
    }
  }
  return used;
}

std::vector<std::int32_t> GraphList::accessPointsOf(const GraphLine& line) const {
  std::vector<std::int32_t> numbers;
  if (line.kind == GraphLineKind::AccessPoint) {
    numbers.push_back(static_cast<std::int32_t>(line.number));
    return numbers;
  }
  for (const GraphLine& other : lines_) {
    if (other.kind != GraphLineKind::AccessPoint) continue;
    if (line.kind == GraphLineKind::Group && other.ssid != line.ssid) continue;
    numbers.push_back(static_cast<std::int32_t>(other.number));
  }
  return numbers;
}

std::size_t GraphList::accessPointLineCount() const {
  return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [](const GraphLine& line) {
    return line.kind == GraphLineKind::AccessPoint;
  }));
}

std::size_t GraphList::groupLineCount() const {
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(), [](const GraphLine& line) { return line.kind == GraphLineKind::Group; }));
}

}  // namespace corvanta
