#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/survey.h"

namespace corvanta {

// The functions below take each band's amplitudes as a span. An empty span
// means the band was not swept; so does a span whose length is not the
// band's bin count (kSweepBins24, kSweepBins5), which no reader produces and
// which would otherwise be read past its end.

// The amplitudes of a sweep, empty for a missing one (a null pointer), so a
// data point's optional sweeps can be passed as they are.
std::span<const std::int8_t> sweepAmplitudes(const SpectrumSweep* sweep);

// The mean of `count` dBm values whose sum is `sumDbm`, rounded to the
// nearest integer with halves away from zero (-99.4 -> -99, -99.5 -> -100,
// -99.6 -> -100). Exact for any sum. Adding half the count before a
// truncating division is wrong here: dBm sums are negative. 0 when count is 0.
int roundedMeanDbm(std::int64_t sumDbm, std::size_t count);

// Noise of a channel at one data point: the rounded mean of the channel's
// bins. Channels 1 to 13 are read from the 2.4 GHz sweep, any other channel
// the table holds from the 5 GHz sweep. None for a channel the table lacks
// (14, 144) or whose band was not swept; the caller then keeps the noise it
// has.
std::optional<int> channelNoise(int channel, std::span<const std::int8_t> sweep24,
                                std::span<const std::int8_t> sweep5);

// One line of the channel statistics of a band.
struct ChannelStatisticsRow {
  std::string label;        // "All" or the channel number
  double lowGhz = 0.0;
  double highGhz = 0.0;
  int maximumDbm = -128;    // highest bin; -128 when there are no bins
  double averageDbm = 0.0;  // mean of the bins, not rounded; 0 when there are none
  std::size_t binCount = 0;
  friend bool operator==(const ChannelStatisticsRow&, const ChannelStatisticsRow&) = default;
};

// Statistics of both bands; a band that was not swept has no rows.
struct SpectrumStatistics {
  // "All" over the 84 bins (2.400 to 2.483 GHz), then channels 1 to 13.
  std::vector<ChannelStatisticsRow> rows24;
  // "All" over the bins some 5 GHz channel covers (shown as 5.160 to 5.835
  // GHz, but 5331 to 5489 and 5711 to 5734 MHz are left out: no channel
  // uses them), then every 5 GHz channel in table order.
  std::vector<ChannelStatisticsRow> rows5;
};

SpectrumStatistics channelStatistics(std::span<const std::int8_t> sweep24, std::span<const std::int8_t> sweep5);

// A bin picked out of a sweep.
struct BinLevel {
  double frequencyGhz = 0.0;
  int levelDbm = 0;
  friend bool operator==(const BinLevel&, const BinLevel&) = default;
};

// How far above the band's "All" average a bin must be to count as a peak.
inline constexpr double kPeakMarginDb24 = 1.0;
inline constexpr double kPeakMarginDb5 = 2.0;

struct AboveAverageBins {
  // 2.4 GHz bins at least kPeakMarginDb24 above the 2.4 GHz "All" average,
  // then 5 GHz bins at least kPeakMarginDb5 above the 5 GHz one, each in
  // frequency order. Every 5 GHz bin may appear, also one that no channel
  // covers and the average therefore leaves out.
  std::vector<BinLevel> bins;
  // The swept bands are flat: the bins differ from their band's average by
  // less than 1 dB in total, which for whole-dBm bins means every bin equals
  // its band's average. The list is then empty and shown as "None"; an
  // empty list of sweeps that are not flat is shown as it is.
  bool flat = false;
};

AboveAverageBins aboveAverage(std::span<const std::int8_t> sweep24, std::span<const std::int8_t> sweep5);

// "%.3f" of a frequency in GHz and "%.1f" of an average, whatever the locale.
std::string formatGhz(double ghz);
std::string formatAverageDbm(double dBm);

}  // namespace corvanta
