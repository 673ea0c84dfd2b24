#include "spectrum/spectrum_statistics.h"

#include <array>
#include <cmath>
#include <utility>

#include "common/number_text.h"
#include "spectrum/channel_table.h"

namespace corvanta {
namespace {

bool isSweep24(std::span<const std::int8_t> sweep) { return sweep.size() == kSweepBins24; }
bool isSweep5(std::span<const std::int8_t> sweep) { return sweep.size() == kSweepBins5; }

// Which 5 GHz bins some channel of the table covers.
std::array<bool, kSweepBins5> coveredBins5() {
  std::array<bool, kSweepBins5> covered{};
  for (const ChannelRow& row : channelTable()) {
    const std::optional<BinRange> bins = channelBins5(row);
    if (!bins) continue;
    for (std::size_t i = bins->first; i <= bins->last; ++i) covered[i] = true;
  }
  return covered;
}

// Accumulates the maximum and the mean of the bins added to it.
class BinAccumulator {
 public:
  void add(std::int8_t dBm) {
    if (dBm > maximumDbm_) maximumDbm_ = dBm;
    sumDbm_ += dBm;
    ++count_;
  }
  void addRange(std::span<const std::int8_t> sweep, BinRange bins) {
    for (std::size_t i = bins.first; i <= bins.last; ++i) add(sweep[i]);
  }
  std::int64_t sumDbm() const { return sumDbm_; }
  std::size_t count() const { return count_; }

  ChannelStatisticsRow row(std::string label, double lowGhz, double highGhz) const {
    ChannelStatisticsRow row;
    row.label = std::move(label);
    row.lowGhz = lowGhz;
    row.highGhz = highGhz;
    row.maximumDbm = maximumDbm_;
    row.averageDbm = count_ == 0 ? 0.0 : static_cast<double>(sumDbm_) / static_cast<double>(count_);
    row.binCount = count_;
    return row;
  }

 private:
  int maximumDbm_ = -128;
  std::int64_t sumDbm_ = 0;
  std::size_t count_ = 0;
};

ChannelStatisticsRow allRow24(std::span<const std::int8_t> sweep) {
  BinAccumulator all;
  all.addRange(sweep, {0, kSweepBins24 - 1});
  return all.row("All", kSweepStartGhz24, kSweepEndGhz24);
}

ChannelStatisticsRow allRow5(std::span<const std::int8_t> sweep) {
  const std::array<bool, kSweepBins5> covered = coveredBins5();
  BinAccumulator all;
  for (std::size_t i = 0; i < kSweepBins5; ++i) {
    if (covered[i]) all.add(sweep[i]);
  }
  return all.row("All", kSweepStartGhz5, kSweepEndGhz5);
}

std::vector<ChannelStatisticsRow> rows24(std::span<const std::int8_t> sweep) {
  std::vector<ChannelStatisticsRow> rows;
  rows.push_back(allRow24(sweep));
  for (const ChannelRow& row : channelTable()) {
    const std::optional<BinRange> bins = channelBins24(row.channel);
    if (!bins) continue;  // a 5 GHz row
    BinAccumulator channel;
    channel.addRange(sweep, *bins);
    rows.push_back(channel.row(std::to_string(row.channel), row.lowGhz, row.highGhz));
  }
  return rows;
}

std::vector<ChannelStatisticsRow> rows5(std::span<const std::int8_t> sweep) {
  std::vector<ChannelStatisticsRow> rows;
  rows.push_back(allRow5(sweep));
  for (const ChannelRow& row : channelTable()) {
    const std::optional<BinRange> bins = channelBins5(row);
    if (!bins) continue;
    BinAccumulator channel;
    channel.addRange(sweep, *bins);
    rows.push_back(channel.row(std::to_string(row.channel), row.lowGhz, row.highGhz));
  }
  return rows;
}

double absoluteDeviation(std::span<const std::int8_t> sweep, double averageDbm) {
  double sum = 0.0;
  for (std::int8_t dBm : sweep) sum += std::fabs(dBm - averageDbm);
  return sum;
}

void appendPeaks(std::span<const std::int8_t> sweep, double thresholdDbm, double startGhz, std::vector<BinLevel>& out) {
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    if (sweep[i] >= thresholdDbm) out.push_back({startGhz + 0.001 * static_cast<double>(i), sweep[i]});
  }
}

}  // namespace

std::span<const std::int8_t> sweepAmplitudes(const SpectrumSweep* sweep) {
  if (sweep == nullptr) return {};
  return sweep->amplitudesDbm;
}

int roundedMeanDbm(std::int64_t sumDbm, std::size_t count) {
  if (count == 0) return 0;
  const auto n = static_cast<std::int64_t>(count);
  // Both quotient and remainder truncate towards zero, so a remainder of at
  // least half the count moves the mean one step further from zero.
  std::int64_t mean = sumDbm / n;
  const std::int64_t remainder = sumDbm % n;
  if (2 * (remainder < 0 ? -remainder : remainder) >= n) mean += sumDbm < 0 ? -1 : 1;
  return static_cast<int>(mean);
}

std::optional<int> channelNoise(int channel, std::span<const std::int8_t> sweep24,
                                std::span<const std::int8_t> sweep5) {
  BinAccumulator bins;
  if (const std::optional<BinRange> range24 = channelBins24(channel)) {
    if (!isSweep24(sweep24)) return std::nullopt;
    bins.addRange(sweep24, *range24);
  } else {
    const ChannelRow* row = lookupChannel(channel);
    const std::optional<BinRange> range5 = row ? channelBins5(*row) : std::nullopt;
    if (!range5 || !isSweep5(sweep5)) return std::nullopt;
    bins.addRange(sweep5, *range5);
  }
  return roundedMeanDbm(bins.sumDbm(), bins.count());
}

SpectrumStatistics channelStatistics(std::span<const std::int8_t> sweep24, std::span<const std::int8_t> sweep5) {
  SpectrumStatistics statistics;
  if (isSweep24(sweep24)) statistics.rows24 = rows24(sweep24);
  if (isSweep5(sweep5)) statistics.rows5 = rows5(sweep5);
  return statistics;
}

AboveAverageBins aboveAverage(std::span<const std::int8_t> sweep24, std::span<const std::int8_t> sweep5) {
  const bool has24 = isSweep24(sweep24);
  const bool has5 = isSweep5(sweep5);
  const double average24 = has24 ? allRow24(sweep24).averageDbm : 0.0;
  const double average5 = has5 ? allRow5(sweep5).averageDbm : 0.0;

  double deviation = 0.0;
  if (has24) deviation += absoluteDeviation(sweep24, average24);
  if (has5) deviation += absoluteDeviation(sweep5, average5);

  AboveAverageBins result;
  result.flat = deviation < 1.0;
  if (result.flat) return result;
  if (has24) appendPeaks(sweep24, average24 + kPeakMarginDb24, kSweepStartGhz24, result.bins);
  if (has5) appendPeaks(sweep5, average5 + kPeakMarginDb5, kSweepStartGhz5, result.bins);
  return result;
}

std::string formatGhz(double ghz) { return formatFixed(ghz, 3); }

std::string formatAverageDbm(double dBm) { return formatFixed(dBm, 1); }

}  // namespace corvanta
