/*
 * Checks the figures drawn from one spectrum sweep per band, where each bin holds a signed dBm
 * level for one MHz. It covers rounding a mean to whole dBm and the noise of one channel. It also
 * covers the per-band statistics rows, an "All" row followed by one row per table channel, as well
 * as picking bins well above the band average and formatting GHz and average dBm values. A band
 * whose sweep is empty or of the wrong length gives no result, while the other band still does.
 * flatSweep and setBins build sweeps with a few chosen loud or quiet bins.
 */
#include "spectrum/spectrum_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "spectrum/channel_table.h"

namespace corvanta {
namespace {

using Sweep = std::vector<std::int8_t>;

// Every bin of the sweep is set to the same level.
Sweep flatSweep(std::size_t bins, int dBm) { return Sweep(bins, static_cast<std::int8_t>(dBm)); }

// Both first and last are included.
void setBins(Sweep& sweep, std::size_t first, std::size_t last, int dBm) {
  for (std::size_t i = first; i <= last; ++i) sweep[i] = static_cast<std::int8_t>(dBm);
}

TEST(RoundedMeanDbm, RoundsHalvesAwayFromZero) {
  struct Case {
    std::int64_t sum;
    std::size_t count;
    int mean;
  };
  // The mean is rounded half away from zero on both signs, so -199/2 = -99.5 gives -100 and 199/2
  // gives 100. A count of zero gives 0.
  const std::vector<Case> cases = {
      {-2300, 23, -100},  // all bins at -100; adding half the count first would give -99
      {-497, 5, -99},     // -99.4
      {-498, 5, -100},    // -99.6
      {-199, 2, -100},    // -99.5
      {-3, 2, -2},        // -1.5
      {-1, 3, 0},         // -0.33
      {199, 2, 100},      // 99.5
      {497, 5, 99},       // 99.4
      {0, 7, 0},
      {-100, 1, -100},
      {-5, 0, 0},         // no values
  };
  for (const Case& c : cases) EXPECT_EQ(roundedMeanDbm(c.sum, c.count), c.mean) << c.sum << " / " << c.count;
}

TEST(SpectrumStatistics, SweepAmplitudesOfAMissingSweepAreEmpty) {
  // A null sweep gives an empty span.
  EXPECT_TRUE(sweepAmplitudes(nullptr).empty());
  const SpectrumSweep sweep{flatSweep(kSweepBins24, -90)};
  // The span points at the sweep's own storage and is not a copy.
  EXPECT_EQ(sweepAmplitudes(&sweep).data(), sweep.amplitudesDbm.data());
  EXPECT_EQ(sweepAmplitudes(&sweep).size(), kSweepBins24);
}

TEST(ChannelNoise, MeansTheChannelBinsOfItsBand) {
  // 2.4 GHz: channel 1 (bins 1-23) averages -99.61, channel 6 (bins 26-48)
  // -99.39; the bins just outside both channels are loud, so a channel read
  // one bin too wide shows.
  Sweep sweep24 = flatSweep(kSweepBins24, -100);
  setBins(sweep24, 1, 9, -99);
  setBins(sweep24, 26, 39, -99);
  for (std::size_t i : {0, 24, 25, 49}) sweep24[i] = 0;
  // 5 GHz: channel 36 (bins 10-30) at -90 between loud bins; channel 165 at
  // the end of the sweep.
  Sweep sweep5 = flatSweep(kSweepBins5, -100);
  // Channel 36 lies at -90 with loud bins 9 and 31 on each side, so any extra bin would raise its
  // mean.
  setBins(sweep5, 10, 30, -90);
  sweep5[9] = 0;
  sweep5[31] = 0;
  // Channel 165 is set over bins 655 to 675, the last bins of the sweep.
  setBins(sweep5, 655, 675, -80);
  // One bin short of a full 2.4 GHz sweep, so it is treated as no sweep.
  const Sweep short24 = flatSweep(kSweepBins24 - 1, -100);

  struct Case {
    const char* name;
    int channel;
    std::span<const std::int8_t> sweep24;
    std::span<const std::int8_t> sweep5;
    std::optional<int> noise;
  };
  // A channel needs a full-length sweep of its own band; the other band's sweep may be missing.
  // Numbers outside the table give no value.
  const std::vector<Case> cases = {
      {"MeanBelowHalf", 6, sweep24, sweep5, -99},
      {"MeanAboveHalf", 1, sweep24, sweep5, -100},
      {"Only24Swept", 6, sweep24, {}, -99},
      {"Channel36", 36, sweep24, sweep5, -90},
      {"Only5Swept", 36, {}, sweep5, -90},
      {"LastChannel", 165, sweep24, sweep5, -80},
      {"Channel14NotInTable", 14, sweep24, sweep5, std::nullopt},
      {"Channel144NotInTable", 144, sweep24, sweep5, std::nullopt},
      {"Channel0", 0, sweep24, sweep5, std::nullopt},
      {"24NotSwept", 6, {}, sweep5, std::nullopt},
      {"5NotSwept", 36, sweep24, {}, std::nullopt},
      {"SweepOfWrongLength", 6, short24, sweep5, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(channelNoise(c.channel, c.sweep24, c.sweep5), c.noise) << c.name;
}

std::vector<std::string> labelsOf(const std::vector<ChannelStatisticsRow>& rows) {
  std::vector<std::string> labels;
  for (const ChannelStatisticsRow& row : rows) labels.push_back(row.label);
  return labels;
}

TEST(ChannelStatistics, ListsAllThenEveryChannelOfEachBand) {
  const SpectrumStatistics statistics =
      channelStatistics(flatSweep(kSweepBins24, -100), flatSweep(kSweepBins5, -100));

  // Each band's labels are "All" followed by that band's channel numbers in table order.
  std::vector<std::string> labels24 = {"All"};
  std::vector<std::string> labels5 = {"All"};
  for (const ChannelRow& row : channelTable()) {
    (isBand5Row(row) ? labels5 : labels24).push_back(std::to_string(row.channel));
  }
  EXPECT_EQ(labelsOf(statistics.rows24), labels24);
  EXPECT_EQ(labelsOf(statistics.rows5), labels5);
  // The counts are 13 channels plus "All" and 28 channels plus "All".
  ASSERT_EQ(statistics.rows24.size(), 14u);
  ASSERT_EQ(statistics.rows5.size(), 29u);

  const ChannelStatisticsRow& all24 = statistics.rows24[0];
  EXPECT_DOUBLE_EQ(all24.lowGhz, 2.400);
  EXPECT_DOUBLE_EQ(all24.highGhz, 2.483);
  // 2483 − 2400 + 1 gives 84 bins.
  EXPECT_EQ(all24.binCount, 84u);

  // The 5 GHz "All" row is shown over the whole sweep but leaves out the
  // 159 MHz from 5331 and the 24 MHz from 5711, which no channel covers.
  const ChannelStatisticsRow& all5 = statistics.rows5[0];
  EXPECT_DOUBLE_EQ(all5.lowGhz, 5.160);
  EXPECT_DOUBLE_EQ(all5.highGhz, 5.835);
  EXPECT_EQ(all5.binCount, 676u - 159u - 24u);

  // Index 6 is channel 6, because index 0 is the "All" row.
  const ChannelStatisticsRow& channel6 = statistics.rows24[6];
  EXPECT_EQ(channel6.lowGhz, lookupChannel(6)->lowGhz);
  EXPECT_EQ(channel6.highGhz, lookupChannel(6)->highGhz);
  for (std::size_t i = 1; i < statistics.rows24.size(); ++i) EXPECT_EQ(statistics.rows24[i].binCount, 23u);
  for (std::size_t i = 1; i < statistics.rows5.size(); ++i) EXPECT_EQ(statistics.rows5[i].binCount, 21u);
}

TEST(ChannelStatistics, TakesMaximumAndMeanOfEachRowsBins) {
  // Bin 31 (2431 MHz) is the first of channel 7 and the last-but-two of
  // channel 3; bin 30 (5190 MHz) is shared by channels 36, 38 and 40. Bins
  // 240 and 560 lie in the two 5 GHz gaps.
  Sweep sweep24 = flatSweep(kSweepBins24, -100);
  sweep24[31] = -40;
  Sweep sweep5 = flatSweep(kSweepBins5, -100);
  sweep5[30] = -50;
  sweep5[240] = 0;
  sweep5[560] = 0;
  const SpectrumStatistics statistics = channelStatistics(sweep24, sweep5);

  // The "All" average is (83 × -100 + -40) / 84, left unrounded. Channels 3 to 7 each include bin
  // 31, so their average is (22 × -100 + -40) / 23.
  std::vector<std::pair<int, double>> expected24 = {{-40, (-8300.0 - 40.0) / 84.0}};
  for (int channel = 1; channel <= 13; ++channel) {
    const bool loud = channel >= 3 && channel <= 7;
    expected24.push_back(loud ? std::pair{-40, (-2200.0 - 40.0) / 23.0} : std::pair{-100, -100.0});
  }
  // The 5 GHz "All" row covers 493 bins, so its maximum stays -50 even though the gap bins hold 0,
  // and the gap bins do not enter its average either.
  std::vector<std::pair<int, double>> expected5 = {{-50, (-49200.0 - 50.0) / 493.0}};
  for (const ChannelRow& row : channelTable()) {
    if (!isBand5Row(row)) continue;
    const bool loud = row.channel == 36 || row.channel == 38 || row.channel == 40;
    expected5.push_back(loud ? std::pair{-50, (-2000.0 - 50.0) / 21.0} : std::pair{-100, -100.0});
  }

  // An ASSERT inside the lambda returns only from the lambda, so the other band is still checked.
  auto check = [](const std::vector<ChannelStatisticsRow>& rows, const std::vector<std::pair<int, double>>& expected) {
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].maximumDbm, expected[i].first) << rows[i].label;
      EXPECT_DOUBLE_EQ(rows[i].averageDbm, expected[i].second) << rows[i].label;
    }
  };
  check(statistics.rows24, expected24);
  check(statistics.rows5, expected5);
}

TEST(ChannelStatistics, ABandThatWasNotSweptHasNoRows) {
  const Sweep sweep24 = flatSweep(kSweepBins24, -100);
  const Sweep sweep5 = flatSweep(kSweepBins5, -100);
  // A sweep of 2.4 GHz length passed as the 5 GHz sweep has the wrong length, which drops the 5
  // GHz rows.
  const Sweep wrongLength = flatSweep(kSweepBins24, -100);

  EXPECT_EQ(channelStatistics(sweep24, {}).rows24.size(), 14u);
  EXPECT_TRUE(channelStatistics(sweep24, {}).rows5.empty());
  EXPECT_TRUE(channelStatistics({}, sweep5).rows24.empty());
  EXPECT_EQ(channelStatistics({}, sweep5).rows5.size(), 29u);
  EXPECT_TRUE(channelStatistics(sweep24, wrongLength).rows5.empty());
}

TEST(ChannelStatistics, SweepWithoutSignal) {
  // The test expects every row to show -127 for both the maximum and the average of such a sweep.
  const Sweep sweep24 = flatSweep(kSweepBins24, kUnmeasuredDbm);
  const Sweep sweep5 = flatSweep(kSweepBins5, kUnmeasuredDbm);
  const SpectrumStatistics statistics = channelStatistics(sweep24, sweep5);
  for (const auto* rows : {&statistics.rows24, &statistics.rows5}) {
    ASSERT_FALSE(rows->empty());
    for (const ChannelStatisticsRow& row : *rows) {
      EXPECT_EQ(row.maximumDbm, -127) << row.label;
      EXPECT_EQ(row.averageDbm, -127.0) << row.label;
    }
  }
  // A sweep at the unmeasured level counts as flat and has no peaks.
  const AboveAverageBins above = aboveAverage(sweep24, sweep5);
  EXPECT_TRUE(above.flat);
  EXPECT_TRUE(above.bins.empty());
  EXPECT_EQ(channelNoise(6, sweep24, sweep5), -127);
}

// Frequencies in whole MHz, to compare without binary noise.
std::vector<std::pair<long, int>> inMhz(const std::vector<BinLevel>& bins) {
  std::vector<std::pair<long, int>> out;
  for (const BinLevel& bin : bins) out.emplace_back(std::lround(bin.frequencyGhz * 1000.0), bin.levelDbm);
  return out;
}

TEST(AboveAverage, PicksBinsAtLeastTheMarginAboveTheBandAverage) {
  // 2.4 GHz average exactly -99: bins at -98 or more count.
  Sweep sweep24 = flatSweep(kSweepBins24, -100);
  sweep24[10] = -18;
  sweep24[20] = -98;    // exactly the margin
  sweep24[30] = -101;
  sweep24[40] = -99;    // above the average, below the margin
  // 5 GHz average over the channels' bins exactly -99: bins at -97 or more
  // count, including one in a gap that the average leaves out.
  Sweep sweep5 = flatSweep(kSweepBins5, -100);
  // Over the 493 channel bins, the changes add 200 + 200 + 90 + 3 + 2 − 2 = 493 dB, which lifts
  // the average to exactly -99.
  sweep5[0] = 100;
  sweep5[100] = 100;
  sweep5[400] = -10;
  sweep5[500] = -97;    // exactly the margin
  sweep5[510] = -98;    // above the average, below the margin
  sweep5[520] = -102;
  sweep5[240] = -50;    // 5400 MHz, in the gap

  const std::vector<std::pair<long, int>> peaks24 = {{2410, -18}, {2420, -98}};
  // 2.4 GHz bins count from 2400 MHz and 5 GHz bins from 5160 MHz, so bin 10 is 2410 and bin 100
  // is 5260. The result lists the 2.4 GHz peaks first, then the 5 GHz ones, by frequency.
  const std::vector<std::pair<long, int>> peaks5 = {{5160, 100}, {5260, 100}, {5400, -50}, {5560, -10}, {5660, -97}};
  std::vector<std::pair<long, int>> both = peaks24;
  both.insert(both.end(), peaks5.begin(), peaks5.end());

  const AboveAverageBins above = aboveAverage(sweep24, sweep5);
  EXPECT_FALSE(above.flat);
  EXPECT_EQ(inMhz(above.bins), both);
  // Leaving one band out still gives the other band's peaks unchanged.
  EXPECT_EQ(inMhz(aboveAverage(sweep24, {}).bins), peaks24);
  EXPECT_EQ(inMhz(aboveAverage({}, sweep5).bins), peaks5);
}

TEST(AboveAverage, FlatSweepsShowNone) {
  Sweep almostFlat24 = flatSweep(kSweepBins24, -100);
  almostFlat24[5] = -99;
  struct Case {
    const char* name;
    Sweep sweep24;
    Sweep sweep5;
    bool flat;
  };
  // A band counts as flat when it has no sweep or all its bins are equal, and a missing band does
  // not make the other band uneven.
  const std::vector<Case> cases = {
      {"BothFlat", flatSweep(kSweepBins24, -100), flatSweep(kSweepBins5, -90), true},
      {"Only5Flat", {}, flatSweep(kSweepBins5, -90), true},
      {"NoSweeps", {}, {}, true},
      // One bin 1 dB up is no peak, yet the band is not flat.
      {"OneBinUp", almostFlat24, flatSweep(kSweepBins5, -90), false},
  };
  for (const Case& c : cases) {
    const AboveAverageBins above = aboveAverage(c.sweep24, c.sweep5);
    EXPECT_EQ(above.flat, c.flat) << c.name;
    EXPECT_TRUE(above.bins.empty()) << c.name;
  }
}

TEST(SpectrumFormat, FixedDecimals) {
  // GHz values always show three decimals, so 2.4 becomes "2.400".
  EXPECT_EQ(formatGhz(2.4), "2.400");
  EXPECT_EQ(formatGhz(2.412), "2.412");
  // The sum may carry a small binary error, yet it must still print as "5.835".
  EXPECT_EQ(formatGhz(5.16 + 0.001 * 675), "5.835");
  EXPECT_EQ(formatAverageDbm(-99.0), "-99.0");
  // Averages show one decimal, rounded, so -97.39 becomes "-97.4".
  EXPECT_EQ(formatAverageDbm((-2200.0 - 40.0) / 23.0), "-97.4");
  EXPECT_EQ(formatAverageDbm(-127.0), "-127.0");
}

}  // namespace
}  // namespace corvanta
