#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace corvanta {

// Bin i of a 2.4 GHz sweep covers kSweepStartMhz24 + i MHz, bin i of a 5 GHz
// sweep kSweepStartMhz5 + i MHz (kSweepBins24 and kSweepBins5 bins).
inline constexpr int kSweepStartMhz24 = 2400;
inline constexpr int kSweepStartMhz5 = 5160;
inline constexpr double kSweepStartGhz24 = 2.400;
inline constexpr double kSweepStartGhz5 = 5.160;
inline constexpr double kSweepEndGhz24 = 2.483;
inline constexpr double kSweepEndGhz5 = 5.835;

// Amplitude of a bin in which the spectrum device measured nothing.
inline constexpr std::int8_t kUnmeasuredDbm = -127;

// One channel the product knows, with the band it occupies.
struct ChannelRow {
  int channel = 0;
  double centreGhz = 0.0;
  double lowGhz = 0.0;
  double highGhz = 0.0;
  friend bool operator==(const ChannelRow&, const ChannelRow&) = default;
};

// The 41 channels in their fixed order: 1 to 13 of 2.4 GHz (22 MHz wide,
// there is no channel 14), then the 5 GHz channels 34 to 165 (20 MHz wide).
// Everything that lists channels "in table order" means this order.
std::span<const ChannelRow> channelTable();

// A row is a 5 GHz row when its centre is at least 5.16 GHz.
bool isBand5Row(const ChannelRow& row);

// Where a list of channel numbers is split by band, 13 and below are 2.4 GHz
// channels and 14 and above 5 GHz channels; the number alone decides, so
// numbers outside the table split the same way.
constexpr bool isChannel24(int channel) { return channel <= 13; }

// The first table row with this number, skipping a row numbered 13 or less
// whose centre is 3 GHz or more (a low number there would be mistaken for a
// 2.4 GHz channel). Null when the table has no such channel (14, 144); the
// pointer stays valid for the whole run.
const ChannelRow* lookupChannel(int channel);

// Inclusive range of sweep bins.
struct BinRange {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t count() const { return last - first + 1; }
  friend bool operator==(const BinRange&, const BinRange&) = default;
};

// Bins of a 2.4 GHz channel: 5*ch-4 to 5*ch+18, the 23 MHz from its low to
// its high edge (channel 6: bins 26 to 48, 2426 to 2448 MHz). None outside
// 1 to 13.
std::optional<BinRange> channelBins24(int channel);

// Bins of a 5 GHz row: its edges rounded to whole MHz, from 5160 MHz (21
// bins). None for a row that is not a 5 GHz row or lies outside the sweep.
std::optional<BinRange> channelBins5(const ChannelRow& row);

// Channel lists of the regulatory regions, in table order.
// US/Canadian: 1 to 11, 36 to 64 and 100 to 140 in steps of 4, 149 to 165
// in steps of 4 (35 channels).
std::span<const int> usCanadianChannels();
// European: 1 to 13, 36 to 64 and 100 to 140 in steps of 4 (32 channels).
std::span<const int> europeanChannels();

}  // namespace corvanta
