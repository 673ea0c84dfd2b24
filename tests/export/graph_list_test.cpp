/*
 * Tests the graph list behind the Google Earth export: how SSIDs are escaped, how lines are sorted
 * and grouped, which lines a set of graph options uses, which access points an include list picks,
 * and the short texts for the list box and the security and mode codes. Each test builds a
 * GraphList from a small Survey and compares line texts, kinds, counts or access-point indices
 * with fixed expectations.
 */
#include "export/googleearth/graph_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanta {
namespace {

// Access points whose SSIDs sort differently with and without letter case,
// an empty SSID and one with a control character.
Survey tableSurvey() {
  Survey survey;
  // Each entry is key, SSID, security code and mode, as the expectations show: 3 gives WPA2, 0
  // gives Clear, 1 gives WEP, 99 gives Unknown, and mode 1 is Infra while 0 is Ad hoc. The
  // position in this table becomes the line's number.
  survey.accessPoints = {
      {"00:00:00:00:00:b0/Ch6", "beta", 3, 1},        // 0
      {"00:00:00:00:00:a1/Ch1", "Alpha", 0, 1},       // 1
      {"00:00:00:00:00:c2/Ch11", "Charlie", 1, 0},    // 2
      {"00:00:00:00:00:a3/Ch?", "alpha2", 99, 1},     // 3
      {"00:00:00:00:00:b4/Ch36", "beta", 7, 1},       // 4: unknown security code
      {"00:00:00:00:00:e5/Ch1", "", 2, 1},            // 5
      {"00:00:00:00:00:f6/Ch6", "ctl\r", 0, 1},       // 6
  };
  return survey;
}

std::vector<std::string> textsOf(const std::vector<GraphLine>& lines) {
  std::vector<std::string> texts;
  // Each line's text is its tab-separated row ending in a newline, so one comparison checks the
  // order and every field.
  for (const GraphLine& line : lines) texts.push_back(line.text());
  return texts;
}

TEST(GraphList, SsidEscaping) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\tb", "a b"},          {"a\nb", "a b"},      {"a\rb", "a\\0Db"},    {std::string("a\0b", 3), "a\\00b"},
      {"\x01\x1F", "\\01\\1F"}, {"Caf\xC3\xA9", "Caf\xC3\xA9"},                {"x]]y", "x]]y"},
      {"", ""},
  };
  // Tab and line feed become a space. A carriage return, NUL and other control bytes become a
  // backslash and two hex digits, while UTF-8 bytes, "]]" and the empty SSID pass through
  // unchanged.
  for (const auto& [ssid, escaped] : cases) EXPECT_EQ(escapeGraphListSsid(ssid), escaped);
}

TEST(GraphList, LinesSortedIgnoringCaseGroupsAfterTheirAccessPointsCombinedFirst) {
  // Lines sort by SSID ignoring case, so the empty SSID comes first and "beta" falls between
  // "alpha2" and "Charlie". A group line has number 2147483647, so it follows its own access
  // points. The combined line's 9999999999 comes first regardless. Both use the all-zero MAC with
  // Ch0 and leave security and mode empty.
  const GraphList list = GraphList::build(tableSurvey(), "", true);
  const std::vector<std::string> expected = {
      "All APs Combined\t9999999999\t00:00:00:00:00:00/Ch0\t\t\n",
      "\t0000000005\t00:00:00:00:00:e5/Ch1\tWPA\tInfra\n",
      "\t2147483647\t00:00:00:00:00:00/Ch0\t\t\n",
      "Alpha\t0000000001\t00:00:00:00:00:a1/Ch1\tClear\tInfra\n",
      "Alpha\t2147483647\t00:00:00:00:00:00/Ch0\t\t\n",
      "alpha2\t0000000003\t00:00:00:00:00:a3/Ch?\tUnknown\tInfra\n",
      "alpha2\t2147483647\t00:00:00:00:00:00/Ch0\t\t\n",
      "beta\t0000000000\t00:00:00:00:00:b0/Ch6\tWPA2\tInfra\n",
      "beta\t0000000004\t00:00:00:00:00:b4/Ch36\tClear\tInfra\n",
      "beta\t2147483647\t00:00:00:00:00:00/Ch0\t\t\n",
      "Charlie\t0000000002\t00:00:00:00:00:c2/Ch11\tWEP\tAd hoc\n",
      "Charlie\t2147483647\t00:00:00:00:00:00/Ch0\t\t\n",
      "ctl\\0D\t0000000006\t00:00:00:00:00:f6/Ch6\tClear\tInfra\n",
      "ctl\\0D\t2147483647\t00:00:00:00:00:00/Ch0\t\t\n",
  };
  EXPECT_EQ(textsOf(list.lines()), expected);
  EXPECT_EQ(list.accessPointLineCount(), 7u);
  // Six distinct SSIDs ("", Alpha, alpha2, beta, Charlie, ctl\r) give six groups. The two "beta"
  // points share one group.
  EXPECT_EQ(list.groupLineCount(), 6u);
  EXPECT_EQ(list.lines()[1].kind, GraphLineKind::AccessPoint);
  EXPECT_EQ(list.lines()[2].kind, GraphLineKind::Group);

  const GraphList ungrouped = GraphList::build(tableSurvey(), "", false);
  EXPECT_EQ(ungrouped.groupLineCount(), 0u);
  // Without grouping, the 7 access-point lines plus the combined line give 8.
  EXPECT_EQ(ungrouped.lines().size(), 8u);
}

TEST(GraphList, SetsOfGroupAndCombinedLines) {
  const GraphList list = GraphList::build(tableSurvey(), "", true);
  // Returns a copy of the first matching line. On a miss it records a failure and returns a
  // default line so the remaining checks still run.
  const auto lineNamed = [&](GraphLineKind kind, const std::string& ssid) {
    for (const GraphLine& line : list.lines()) {
      if (line.kind == kind && line.ssid == ssid) return line;
    }
    ADD_FAILURE() << "no line " << ssid;
    return GraphLine{};
  };
  EXPECT_EQ(list.accessPointsOf(lineNamed(GraphLineKind::Group, "beta")), (std::vector<std::int32_t>{0, 4}));
  EXPECT_EQ(list.accessPointsOf(lineNamed(GraphLineKind::Group, "Alpha")), (std::vector<std::int32_t>{1}));
  // The combined set lists access points in the sorted line order, not in table order.
  EXPECT_EQ(list.accessPointsOf(lineNamed(GraphLineKind::Combined, "All APs Combined")),
            (std::vector<std::int32_t>{5, 1, 3, 0, 4, 2, 6}));
  EXPECT_EQ(list.accessPointsOf(lineNamed(GraphLineKind::AccessPoint, "Charlie")), (std::vector<std::int32_t>{2}));
  const GraphLine charlie = lineNamed(GraphLineKind::AccessPoint, "Charlie");
  // The key splits at its "/" into the MAC part and the channel part.
  EXPECT_EQ(charlie.macPart(), "00:00:00:00:00:c2");
  EXPECT_EQ(charlie.channelPart(), "Ch11");
}

TEST(GraphList, UseFollowsWhatToGraph) {
  using K = GraphLineKind;
  struct Case {
    bool eachAp;
    bool grouped;
    bool combined;
    std::vector<K> kinds;
  };
  // Survey: two SSIDs, one access point each.
  Survey survey;
  survey.accessPoints = {{"00:00:00:00:00:01/Ch1", "one", 0, 1}, {"00:00:00:00:00:02/Ch6", "two", 0, 1}};
  const std::vector<Case> cases = {
      {false, false, true, {K::Combined}},
      {true, false, false, {K::AccessPoint, K::AccessPoint}},
      {false, true, false, {K::Group, K::Group}},
      {true, true, false, {K::AccessPoint, K::Group, K::AccessPoint, K::Group}},
      {true, true, true, {K::Combined, K::AccessPoint, K::Group, K::AccessPoint, K::Group}},
      {false, false, false, {}},
  };
  for (const Case& c : cases) {
    GoogleEarthExportOptions options;
    options.graphEachAp = c.eachAp;
    options.graphGroupedBySsid = c.grouped;
    options.graphAllCombined = c.combined;
    // Group lines exist only when the list is built grouped. usedLines then keeps the kinds the
    // three options ask for, in list order, so the combined line leads.
    const GraphList list = GraphList::build(survey, "", c.grouped);
    std::vector<K> kinds;
    for (const GraphLine& line : list.usedLines(options)) kinds.push_back(line.kind);
    EXPECT_EQ(kinds, c.kinds) << c.eachAp << c.grouped << c.combined;
  }
}

TEST(GraphList, ApsToIncludeSelectsLinesAndAListForAnotherSurveyMeansAll) {
  const Survey survey = tableSurvey();
  struct Case {
    std::string list;
    std::string effective;
    std::vector<std::int64_t> numbers;   // access-point lines built from the effective list
  };
  const std::vector<Case> cases = {
      {"", "", {5, 1, 3, 0, 4, 2, 6}},
      {"All", "", {5, 1, 3, 0, 4, 2, 6}},
      {"00:00:00:00:00:b0/Ch6", "00:00:00:00:00:b0/Ch6", {0}},
      {"00:00:00:00:00:B0/CH6  00:00:00:00:00:c2/Ch11", "00:00:00:00:00:B0/CH6  00:00:00:00:00:c2/Ch11", {0, 2}},
      // A bare BSSID names that BSSID on any channel.
      {"00:00:00:00:00:a3", "00:00:00:00:00:a3", {3}},
      // A key the survey lacks: the list is not this survey's.
      {"00:00:00:00:00:b0/Ch6 00:00:00:00:00:99/Ch6", "", {5, 1, 3, 0, 4, 2, 6}},
      {"00:00:00:00:00:b0/Ch11", "", {5, 1, 3, 0, 4, 2, 6}},
  };
  for (const Case& c : cases) {
    // An empty list or "All" gives an empty result, meaning every access point. Entries match keys
    // ignoring case, and a bare BSSID matches it on any channel. If any entry names a key the
    // survey lacks, the whole list is dropped. A kept list is returned exactly as written, double
    // spaces included.
    const std::string effective = effectiveApsToInclude(survey, c.list);
    EXPECT_EQ(effective, c.effective) << c.list;
    std::vector<std::int64_t> numbers;
    const GraphList list = GraphList::build(survey, effective, false);
    for (const GraphLine& line : list.lines()) {
      if (line.kind == GraphLineKind::AccessPoint) numbers.push_back(line.number);
    }
    EXPECT_EQ(numbers, c.numbers) << c.list;
  }
}

TEST(GraphList, ListBoxTextAndDialogResult) {
  EXPECT_EQ(apsToIncludeSummary(""), "All");
  EXPECT_EQ(apsToIncludeSummary(" All "), "All");  // once shown as an empty line
  EXPECT_EQ(apsToIncludeSummary("a/Ch1"), "a/Ch1");
  EXPECT_EQ(apsToIncludeSummary("a/Ch1 b/Ch6"), "a/Ch1 b/Ch6");
  // Up to two entries are shown as they are. Three or more collapse into the fixed "Custom List"
  // text.
  EXPECT_EQ(apsToIncludeSummary("a/Ch1 b/Ch6 c/Ch11"), "Custom List  (click Edit to view)");
  EXPECT_EQ(apsToIncludeFromSelection({"All"}), "");
  EXPECT_EQ(apsToIncludeFromSelection({"a/Ch1", "b/Ch?"}), "a/Ch1 b/Ch?");
  EXPECT_EQ(apsToIncludeEntries("  a  b "), (std::vector<std::string>{"a", "b"}));
}

TEST(GraphList, SecurityAndModeNames) {
  const std::vector<std::pair<int, std::string>> cases = {{0, "Clear"}, {1, "WEP"}, {2, "WPA"}, {3, "WPA2"},
                                                          {99, "Unknown"}, {4, "Clear"}, {-1, "Clear"}};
  // Any code outside 0 to 3 other than 99 is named Clear, including 4 and -1.
  for (const auto& [code, name] : cases) EXPECT_EQ(securityCodeName(code), name) << code;
  EXPECT_EQ(networkModeText(1), "Infra");
  EXPECT_EQ(networkModeText(0), "Ad hoc");
}

}  // namespace
}  // namespace corvanta
