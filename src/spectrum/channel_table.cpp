/*
 * Holds a compile-time table of 41 channels, 13 at 2.4 GHz and 28 at 5 GHz, each with its centre
 * and edge frequencies in GHz, plus the US/Canadian list of 35 channels and the European list of
 * 32. Callers look channels up by number in the table and turn them into index ranges of a
 * frequency sweep.
 */
#include "spectrum/channel_table.h"

#include <array>

#include "common/survey.h"

namespace corvanta {
namespace {

// Centres step 5 MHz from 2.412 with edges 11 MHz either side: channel 6 is centred at 2.437, from
// 2.426 to 2.448.
constexpr ChannelRow row24(int channel) {
  const double centre = 2.412 + 0.005 * (channel - 1);
  return {channel, centre, centre - 0.011, centre + 0.011};
}

// Edges lie 10 MHz either side of the centre: channel 36 runs from 5.170 to 5.190.
constexpr ChannelRow row5(int channel, double centre) { return {channel, centre, centre - 0.010, centre + 0.010}; }

constexpr std::array<ChannelRow, 41> kChannelTable = {
    row24(1),          row24(2),          row24(3),          row24(4),          row24(5),
    row24(6),          row24(7),          row24(8),          row24(9),          row24(10),
    row24(11),         row24(12),         row24(13),
    row5(34, 5.170),   row5(36, 5.180),   row5(38, 5.190),   row5(40, 5.200),   row5(42, 5.210),
    row5(44, 5.220),   row5(46, 5.230),   row5(48, 5.240),   row5(52, 5.260),   row5(56, 5.280),
    row5(60, 5.300),   row5(64, 5.320),
    row5(100, 5.500),  row5(104, 5.520),  row5(108, 5.540),  row5(112, 5.560),  row5(116, 5.580),
    row5(120, 5.600),  row5(124, 5.620),  row5(128, 5.640),  row5(132, 5.660),  row5(136, 5.680),
    row5(140, 5.700),
    row5(149, 5.745),  row5(153, 5.765),  row5(157, 5.785),  row5(161, 5.805),  row5(165, 5.825),
};

constexpr std::array<int, 35> kUsCanadianChannels = {
    1,  2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  36,  40,  44,  48,  52,  56, 60,
    64, 100, 104, 108, 112, 116, 120, 124, 128, 132, 136, 140, 149, 153, 157, 161, 165,
};

constexpr std::array<int, 32> kEuropeanChannels = {
    1,  2,  3,  4,  5,   6,   7,   8,   9,   10,  11,  12,  13,  36,  40,  44,
    48, 52, 56, 60, 64, 100, 104, 108, 112, 116, 120, 124, 128, 132, 136, 140,
};

// Whole MHz of an edge in GHz; the half added first absorbs the binary error
// of values such as 5.17 - 0.01.
long edgeMhz(double ghz) { return static_cast<long>(ghz * 1000.0 + 0.5); }

}  // namespace

std::span<const ChannelRow> channelTable() { return kChannelTable; }

// The lowest 5 GHz centre, 5.170, is above the 5.16 threshold and the highest 2.4 GHz centre,
// 2.472, below it, so every row falls in the right band.
bool isBand5Row(const ChannelRow& row) { return row.centreGhz >= 5.16; }

const ChannelRow* lookupChannel(int channel) {
  for (const ChannelRow& row : kChannelTable) {
    if (row.channel != channel) continue;
    // A 2.4 GHz channel number is accepted only from a row whose centre is below 3 GHz.
    if (isChannel24(row.channel) && row.centreGhz >= 3.0) continue;
    return &row;
  }
  return nullptr;
}

std::optional<BinRange> channelBins24(int channel) {
  // Five indexes per channel, each range 23 wide: channel 1 gives 1..23, channel 13 gives 61..83.
  if (channel < 1 || channel > 13) return std::nullopt;
  return BinRange{static_cast<std::size_t>(5 * channel - 4), static_cast<std::size_t>(5 * channel + 18)};
}

std::optional<BinRange> channelBins5(const ChannelRow& row) {
  if (!isBand5Row(row)) return std::nullopt;
  // Channel 36's edges give 5170 and 5190 MHz before kSweepStartMhz5 is subtracted; a row reaching
  // outside the sweep's kSweepBins5 bins gives no range.
  const long first = edgeMhz(row.lowGhz) - kSweepStartMhz5;
  const long last = edgeMhz(row.highGhz) - kSweepStartMhz5;
  if (first < 0 || last < first || last >= static_cast<long>(kSweepBins5)) return std::nullopt;
  return BinRange{static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

std::span<const int> usCanadianChannels() { return kUsCanadianChannels; }

std::span<const int> europeanChannels() { return kEuropeanChannels; }

}  // namespace corvanta
