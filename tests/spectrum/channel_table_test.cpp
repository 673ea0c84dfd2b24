/*
 * Checks the fixed channel table: its order, the centre and edge frequencies of each row, lookup
 * by channel number, the split between the two bands, where each channel's edges fall among the
 * spectrum sweep bins of its band, and the US/Canadian and European lists. Frequencies are held in
 * GHz and compared as whole MHz through wholeMhz. The bin tests tie each row's edges to bin
 * indexes, one bin per MHz, counted from each band's sweep start.
 */
#include "spectrum/channel_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "common/survey.h"

namespace corvanta {
namespace {

// Rounds to the nearest MHz, so a stored value such as 2.412, which is not exact in binary,
// compares as 2412.
long wholeMhz(double ghz) { return std::lround(ghz * 1000.0); }

TEST(ChannelTable, HoldsTheChannelsInTheirOrder) {
  // There are 41 rows: 13 at 2.4 GHz and 28 at 5 GHz, so channel 165 is at row 40.
  const std::vector<int> expected = {1,  2,  3,  4,  5,   6,   7,   8,   9,   10,  11,  12,  13,  34,
                                     36, 38, 40, 42, 44,  46,  48,  52,  56,  60,  64,  100, 104, 108,
                                     112, 116, 120, 124, 128, 132, 136, 140, 149, 153, 157, 161, 165};
  std::vector<int> numbers;
  for (const ChannelRow& row : channelTable()) numbers.push_back(row.channel);
  EXPECT_EQ(numbers, expected);

  // The 2.4 GHz rows come first; the band follows the centre.
  for (std::size_t i = 0; i < channelTable().size(); ++i) {
    // Rows 0 to 12 are 2.4 GHz and every later row is 5 GHz.
    EXPECT_EQ(isBand5Row(channelTable()[i]), i >= 13) << channelTable()[i].channel;
  }
}

TEST(ChannelTable, RowsHaveTheirCentreAndEdges) {
  struct Case {
    int channel;
    long centreMhz;
    long lowMhz;
    long highMhz;
  };
  // Channels at 2.4 GHz span their centre plus or minus 11 MHz, for example channel 1 runs from
  // 2401 to 2423 around 2412. Channels at 5 GHz span plus or minus 10 MHz.
  const std::vector<Case> cases = {
      {1, 2412, 2401, 2423},  {6, 2437, 2426, 2448},  {13, 2472, 2461, 2483},
      {34, 5170, 5160, 5180}, {64, 5320, 5310, 5330}, {100, 5500, 5490, 5510},
      {140, 5700, 5690, 5710}, {149, 5745, 5735, 5755}, {165, 5825, 5815, 5835},
  };
  for (const Case& c : cases) {
    const ChannelRow* row = lookupChannel(c.channel);
    ASSERT_NE(row, nullptr) << c.channel;
    EXPECT_EQ(row->channel, c.channel);
    EXPECT_EQ(wholeMhz(row->centreGhz), c.centreMhz) << c.channel;
    EXPECT_EQ(wholeMhz(row->lowGhz), c.lowMhz) << c.channel;
    EXPECT_EQ(wholeMhz(row->highGhz), c.highMhz) << c.channel;
  }
}

TEST(ChannelTable, LookupFindsTableChannelsOnly) {
  struct Case {
    int channel;
    int rowIndex;  // -1: not in the table
  };
  const std::vector<Case> cases = {
      {1, 0},   {2, 1},   {13, 12}, {34, 13}, {165, 40}, {14, -1},
      {144, -1}, {0, -1}, {-1, -1}, {35, -1}, {166, -1},
  };
  for (const Case& c : cases) {
    // The expected value is the row's address in the table, so lookup must return a pointer into
    // the table itself.
    const ChannelRow* expected = c.rowIndex < 0 ? nullptr : &channelTable()[static_cast<std::size_t>(c.rowIndex)];
    EXPECT_EQ(lookupChannel(c.channel), expected) << c.channel;
  }
}

TEST(ChannelTable, SplitsChannelNumbersByBand) {
  EXPECT_TRUE(isChannel24(1));
  EXPECT_TRUE(isChannel24(13));
  EXPECT_FALSE(isChannel24(14));
  EXPECT_FALSE(isChannel24(36));
}

TEST(ChannelTable, Bins24) {
  struct Case {
    int channel;
    std::optional<BinRange> bins;
  };
  // Channel 1's low edge of 2401 MHz maps to bin 1, so the 2.4 GHz bins count from 2400 MHz.
  // Channels outside 1 to 13 have no bins.
  const std::vector<Case> cases = {
      {1, BinRange{1, 23}},  {6, BinRange{26, 48}},  {13, BinRange{61, 83}},
      {0, std::nullopt},     {14, std::nullopt},     {-3, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(channelBins24(c.channel), c.bins) << c.channel;

  // Every 2.4 GHz channel covers exactly the MHz between its edges.
  for (const ChannelRow& row : channelTable()) {
    if (isBand5Row(row)) continue;
    const std::optional<BinRange> bins = channelBins24(row.channel);
    ASSERT_TRUE(bins) << row.channel;
    // Both edges are inclusive, so 2423 − 2401 + 1 gives 23 bins.
    EXPECT_EQ(bins->count(), 23u);
    EXPECT_EQ(static_cast<long>(bins->first) + kSweepStartMhz24, wholeMhz(row.lowGhz)) << row.channel;
    EXPECT_EQ(static_cast<long>(bins->last) + kSweepStartMhz24, wholeMhz(row.highGhz)) << row.channel;
  }
}

TEST(ChannelTable, Bins5) {
  struct Case {
    int channel;
    BinRange bins;
  };
  // The 5 GHz bins count from 5160 MHz, channel 34's low edge. Channel 36, with edges 5170 and
  // 5190, covers bins 10 to 30, and channel 165 ends at bin 675.
  const std::vector<Case> cases = {
      {34, {0, 20}},      {36, {10, 30}},     {64, {150, 170}},   {100, {330, 350}},
      {140, {530, 550}},  {149, {575, 595}},  {165, {655, 675}},
  };
  for (const Case& c : cases) {
    const ChannelRow* row = lookupChannel(c.channel);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(channelBins5(*row), c.bins) << c.channel;
  }
  for (const ChannelRow& row : channelTable()) {
    const std::optional<BinRange> bins = channelBins5(row);
    // 2.4 GHz rows give no 5 GHz bins.
    if (!isBand5Row(row)) {
      EXPECT_FALSE(bins) << row.channel;
      continue;
    }
    ASSERT_TRUE(bins) << row.channel;
    EXPECT_EQ(bins->count(), 21u) << row.channel;
    // Every 5 GHz channel's last bin must lie inside the sweep.
    EXPECT_LT(bins->last, kSweepBins5);
  }
}

TEST(ChannelTable, RegionalLists) {
  const std::vector<int> us(usCanadianChannels().begin(), usCanadianChannels().end());
  const std::vector<int> europe(europeanChannels().begin(), europeanChannels().end());
  // The US/Canadian list has channels 1 to 11 and the 5 GHz channels from 36 up in steps of four;
  // the European list adds 12 and 13 and stops at 140.
  EXPECT_EQ(us, (std::vector<int>{1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  36,
                                  40,  44,  48,  52,  56,  60,  64,  100, 104, 108, 112, 116,
                                  120, 124, 128, 132, 136, 140, 149, 153, 157, 161, 165}));
  EXPECT_EQ(europe, (std::vector<int>{1,  2,  3,  4,  5,  6,   7,   8,   9,   10,  11,  12,  13,  36,  40,  44,
                                      48, 52, 56, 60, 64, 100, 104, 108, 112, 116, 120, 124, 128, 132, 136, 140}));
  // Every regional channel must be a table channel, so lookups on these lists never give null.
  for (int channel : us) EXPECT_NE(lookupChannel(channel), nullptr) << channel;
  for (int channel : europe) EXPECT_NE(lookupChannel(channel), nullptr) << channel;
}

}  // namespace
}  // namespace corvanta
