/*
 * Checks how a channel selection is stored as text and read back, how a SpectrumSelection is
 * summed up in words, when a selection is acceptable, how a GHz range edge becomes whole MHz, and
 * which channels the dialog starts with. The stored text puts a bar before each channel, so 1, 6
 * and 11 become "|1|6|11". The channels and range helpers build selections; tableChannels and
 * reversed build lists from the channel table, to show that full band sets are named in any order.
 * Most tests are case tables, and each case's name or text is printed when it fails.
 */
#include "spectrum/channel_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "spectrum/channel_table.h"

namespace corvanta {
namespace {

// Turns a channel list into its stored text, so cases can be built from lists rather than typed
// out.
std::string textOf(std::span<const int> channels) { return formatChannelSelection(channels); }

TEST(ChannelSelection, ParsesStoredText) {
  struct Case {
    std::string text;
    std::vector<int> channels;
  };
  // Parsing keeps only digit runs that follow a bar and name a table channel. A token with a sign,
  // a space, a letter or too many digits is dropped while the other tokens still count. The
  // selection order is kept, and a repeat keeps its first place.
  const std::vector<Case> cases = {
      {"|1|6|11", {1, 6, 11}},
      {"|11|1|6", {11, 1, 6}},          // the order of selection stays
      {"|165|", {165}},
      {"", {}},
      {"abc", {}},
      {"|x|", {}},
      {"||", {}},
      {"|", {}},
      {"|-5|", {}},
      {"|+6|", {}},
      {"|6 |", {}},
      {"|6x|1", {1}},
      {"|99999999999|6", {6}},
      {"|14|144|6", {6}},               // not in the table
      {"|6|1|6|1", {6, 1}},              // a repeat keeps the first place
      {"1|6", {6}},                      // text before the first bar is no channel
  };
  for (const Case& c : cases) EXPECT_EQ(parseChannelSelection(c.text), c.channels) << c.text;
}

TEST(ChannelSelection, WritesStoredText) {
  // Formatting writes a bar before each channel with nothing at the end, and an empty list gives
  // empty text.
  EXPECT_EQ(formatChannelSelection(std::vector<int>{1, 6, 11}), "|1|6|11");
  EXPECT_EQ(formatChannelSelection(std::vector<int>{}), "");
  // The full US/Canadian list survives a round trip through format and parse, in the same order.
  const std::string us = formatChannelSelection(usCanadianChannels());
  const std::vector<int> parsed = parseChannelSelection(us);
  EXPECT_EQ(parsed, std::vector<int>(usCanadianChannels().begin(), usCanadianChannels().end()));
}

// Builds a selection from channel text and the two band-ignore flags only, leaving the MHz range
// fields at their defaults.
SpectrumSelection channels(std::string text, bool ignore24 = false, bool ignore5 = false) {
  SpectrumSelection selection;
  selection.channels = std::move(text);
  selection.ignore24 = ignore24;
  selection.ignore5 = ignore5;
  return selection;
}

// Adds a start and end in MHz to a channel selection; the RangeWinsOverChannels case shows that a
// range takes priority over any channels.
SpectrumSelection range(std::int32_t startMhz, std::int32_t endMhz, std::string text = {}) {
  SpectrumSelection selection = channels(std::move(text));
  selection.startMhz = startMhz;
  selection.endMhz = endMhz;
  return selection;
}

// Collects the table's channels of one band in table order, using the same band test the table
// file checks.
std::vector<int> tableChannels(bool band5) {
  std::vector<int> list;
  for (const ChannelRow& row : channelTable()) {
    if (isBand5Row(row) == band5) list.push_back(row.channel);
  }
  return list;
}

// Reversing a list shows that naming a full set does not depend on the order of selection.
std::vector<int> reversed(std::span<const int> list) { return std::vector<int>(list.rbegin(), list.rend()); }

TEST(SelectionSummary, NamesRangesSetsAndChannels) {
  const std::vector<int> all24 = tableChannels(false);
  const std::vector<int> all5 = tableChannels(true);
  std::vector<int> all = all24;
  all.insert(all.end(), all5.begin(), all5.end());
  const std::string us = textOf(usCanadianChannels());
  const std::string europe = textOf(europeanChannels());

  struct Case {
    const char* name;
    SpectrumSelection selection;
    std::string summary;
  };
  // A range is shown as two GHz values with three decimals, so 2412 MHz becomes "2.412GHz". A
  // start of 0 still counts as a range. Ignored bands are removed before a set is named, and a
  // whole band is named before a regional subset. Otherwise the channels are listed in selection
  // order, with "Channel:" for one and "No channels" when nothing is left.
  const std::vector<Case> cases = {
      {"Range", range(2412, 2432), "2.412GHz - 2.432GHz"},
      {"RangeWinsOverChannels", range(5160, 5835, "|1|6"), "5.160GHz - 5.835GHz"},
      {"RangeWithOnlyAnEnd", range(0, 2483), "0.000GHz - 2.483GHz"},
      {"All5", channels(textOf(all5)), "5GHz"},
      {"All5InAnyOrder", channels(textOf(reversed(all5))), "5GHz"},
      {"All24", channels(textOf(all24)), "2.4GHz"},
      {"All", channels(textOf(all)), "All"},
      {"AllWithout24", channels(textOf(all), true, false), "5GHz"},
      {"AllWithout5", channels(textOf(all), false, true), "2.4GHz"},
      {"UsCanadian", channels(us), "All US/Canadian"},
      {"UsCanadianInAnyOrder", channels(textOf(reversed(usCanadianChannels()))), "All US/Canadian"},
      {"UsCanadianWithout5", channels(us, false, true), "US/Canadian 2.4GHz"},
      {"UsCanadianWithout24", channels(us, true, false), "US/Canadian 5GHz"},
      {"European", channels(europe), "All European"},
      {"EuropeanWithout24", channels(europe, true, false), "European 5GHz"},
      // The European 2.4 GHz channels are all 2.4 GHz channels, named first.
      {"EuropeanWithout5", channels(europe, false, true), "2.4GHz"},
      // The band subsets are named only when the other band is ignored.
      {"UsCanadian24Alone", channels("|1|2|3|4|5|6|7|8|9|10|11"), "Channels: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11"},
      {"ThreeChannels", channels("|1|6|11"), "Channels: 1, 6, 11"},
      {"SelectionOrder", channels("|11|1|6"), "Channels: 11, 1, 6"},
      {"OneChannel", channels("|6"), "Channel: 6"},
      {"IgnoredBandLeftOut", channels("|1|36|6", false, true), "Channels: 1, 6"},
      {"OneLeftAfterIgnoring", channels("|1|36", true, false), "Channel: 36"},
      {"Empty", channels(""), "No channels"},
      {"OnlyUnknownChannels", channels("|14|144|x"), "No channels"},
      {"OnlyIgnoredBand", channels("|36|40", false, true), "No channels"},
      {"BothBandsIgnored", channels("|1|36", true, true), "No channels"},
  };
  // The case name is printed with a failing check.
  for (const Case& c : cases) EXPECT_EQ(selectionSummary(c.selection), c.summary) << c.name;
}

TEST(SelectionAcceptable, NeedsARangeOrAChannelOfABandNotIgnored) {
  struct Case {
    const char* name;
    SpectrumSelection selection;
    bool acceptable;
  };
  // A range is acceptable even with both bands ignored. Channels 14 and 144 are not table
  // channels, so a selection of only those is not acceptable.
  const std::vector<Case> cases = {
      {"Range", range(2412, 2432), true},
      {"RangeWithBothBandsIgnored", [] {
         SpectrumSelection s = range(2412, 2432);
         s.ignore24 = s.ignore5 = true;
         return s;
       }(), true},
      {"OneChannel", channels("|6"), true},
      {"NoChannel", channels(""), false},
      {"OnlyUnknownChannels", channels("|14|144"), false},
      {"BothBandsIgnored", channels("|1|36", true, true), false},
      {"Ignore24With24Only", channels("|1|6|11", true, false), false},
      {"Ignore24WithA5Channel", channels("|1|36", true, false), true},
      {"Ignore5With5Only", channels("|36|165", false, true), false},
      {"Ignore5WithA24Channel", channels("|36|13", false, true), true},
  };
  for (const Case& c : cases) EXPECT_EQ(selectionAcceptable(c.selection), c.acceptable) << c.name;
}

TEST(RangeEdgeMhz, DropsTheFractionOfAMegahertz) {
  struct Case {
    double ghz;
    std::int32_t mhz;
  };
  // The fraction of a megahertz is dropped, so 2.4129 gives 2412, yet 4.004 must give 4004 even
  // though the product falls just below it; plain truncation would give 4003. NaN and infinity
  // give 0, and values beyond the int32 range clamp to its ends.
  const std::vector<Case> cases = {
      {2.412, 2412},
      {2.432, 2432},
      {4.004, 4004},                          // 4.004 * 1000 is 4003.9999999999995
      {static_cast<float>(2.412), 2412},      // 2.41199994 in single precision
      {2.4125, 2412},
      {2.4129, 2412},
      {5.835, 5835},
      {0.0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 0},
      {1e12, std::numeric_limits<std::int32_t>::max()},
      {-1e12, std::numeric_limits<std::int32_t>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(rangeEdgeMhz(c.ghz), c.mhz) << c.ghz;

  // Every whole MHz typed as GHz with three decimals comes back unchanged.
  for (int mhz = 0; mhz <= 6000; ++mhz) {
    // Dividing by 1000 gives the nearest double, which may lie a little below or above the exact
    // value.
    const double ghz = mhz / 1000.0;
    ASSERT_EQ(rangeEdgeMhz(ghz), mhz) << ghz;
    // The same value rounded to float must also come back as the same whole MHz.
    ASSERT_EQ(rangeEdgeMhz(static_cast<float>(ghz)), mhz) << ghz;
  }
}

TEST(DialogChannels, EmptyTextStartsWithTheUsCanadianList) {
  // Empty text opens the dialog with the full US/Canadian list; any other text is parsed.
  EXPECT_EQ(dialogChannels(""), std::vector<int>(usCanadianChannels().begin(), usCanadianChannels().end()));
  EXPECT_EQ(dialogChannels("|6|1"), (std::vector<int>{6, 1}));
  // Text that parses to nothing gives an empty list, not the US/Canadian default.
  EXPECT_TRUE(dialogChannels("|x").empty());
}

}  // namespace
}  // namespace corvanta
