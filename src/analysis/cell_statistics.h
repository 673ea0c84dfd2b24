#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>

#include "common/survey.h"

namespace corvanta {

// Sample standard deviation from a count, a sum and a sum of squares:
// sqrt((sumOfSquares - sum^2 / count) / (count - 1)). It is 0 for fewer than
// two samples, and 0 when rounding makes the numerator zero or negative (a
// cell of equal values).
double sampleStdDev(std::size_t count, double sum, double sumOfSquares);

// The measured values of a Wi-Fi point that a cell averages, in the order of
// their table bits 0x01 to 0x80 (bit = 1 << index).
enum class CellWifiValue : int {
  SignalToNoise = 0,    // signal - noise in dB, 0 when negative
  SignalDbm,
  NoiseDbm,
  ReceiveErrors,
  TransmitErrors,
  Collisions,
  MultipleCollisions,
  RoundTripTime,
};
inline constexpr std::size_t kCellWifiValueCount = 8;

// Values of the spectrum sweeps that a cell averages, in dBm.
enum class CellSpectrumValue : int {
  Maximum24 = 0,   // largest amplitude of the 2.4 GHz sweep
  Average24,       // mean amplitude of the 2.4 GHz sweep
  Maximum5,        // largest amplitude of the 5 GHz sweep
  Average5,        // mean amplitude of the 5 GHz sweep
};
inline constexpr std::size_t kCellSpectrumValueCount = 4;

// The running sum and sum of squares of one value.
struct ValueSums {
  double sum = 0.0;
  double sumOfSquares = 0.0;

  void add(double value) {
    sum += value;
    sumOfSquares += value * value;
  }
  // sum / count; 0 without samples.
  double mean(std::size_t count) const;
  double standardDeviation(std::size_t count) const { return sampleStdDev(count, sum, sumOfSquares); }
};

// What the data points that fall into one cell of a grid add up to: counts,
// sums and sums of squares of the measured values, and the distinct data
// rates, channels and associated access points. Means and deviations are
// computed from the sums on request; an empty cell reports zeros, and callers
// that show an empty cell differently test the counts.
class CellStatistics {
 public:
  // Adds a data point: its Wi-Fi values when it has Wi-Fi data, its spectrum
  // values when it has spectrum data, both when it has both. Trail breaks
  // add nothing.
  void add(const DataPoint& point);
  // Adds only the Wi-Fi values (graphs that show nothing of the spectrum);
  // a point without Wi-Fi data or a trail break adds nothing.
  void addWifi(const DataPoint& point);
  // Adds only the spectrum values; a point without spectrum data or a trail
  // break adds nothing.
  void addSpectrum(const DataPoint& point);
  // Counts the point's spectrum data as addSpectrum does, without the
  // amplitude sums: for tables that show only counts of the spectrum.
  void countSpectrum(const DataPoint& point);

  std::size_t wifiCount() const { return wifiCount_; }
  std::size_t spectrumCount() const { return spectrumCount_; }
  // Spectrum points that held a sweep of the band. The band's values are
  // averaged over these, so that a missing sweep never counts as 0 dBm.
  std::size_t sweep24Count() const { return sweep24Count_; }
  std::size_t sweep5Count() const { return sweep5Count_; }

  const ValueSums& sums(CellWifiValue value) const { return wifiSums_[index(value)]; }
  const ValueSums& sums(CellSpectrumValue value) const { return spectrumSums_[index(value)]; }
  std::size_t count(CellWifiValue) const { return wifiCount_; }
  std::size_t count(CellSpectrumValue value) const;

  double mean(CellWifiValue value) const { return sums(value).mean(count(value)); }
  double mean(CellSpectrumValue value) const { return sums(value).mean(count(value)); }
  double standardDeviation(CellWifiValue value) const { return sums(value).standardDeviation(count(value)); }
  double standardDeviation(CellSpectrumValue value) const {
    return sums(value).standardDeviation(count(value));
  }

  // Distinct values of the Wi-Fi points, ascending.
  const std::set<std::int16_t>& dataRatesMbps() const { return dataRatesMbps_; }
  const std::set<std::int16_t>& channels() const { return channels_; }
  // AP numbers of the associated access points; points associated with none
  // (a negative number) add nothing.
  const std::set<std::int32_t>& associatedAccessPoints() const { return associatedAccessPoints_; }

 private:
  static std::size_t index(CellWifiValue value) { return static_cast<std::size_t>(value); }
  static std::size_t index(CellSpectrumValue value) { return static_cast<std::size_t>(value); }

  std::size_t wifiCount_ = 0;
  std::size_t spectrumCount_ = 0;
  std::size_t sweep24Count_ = 0;
  std::size_t sweep5Count_ = 0;
  std::array<ValueSums, kCellWifiValueCount> wifiSums_{};
  std::array<ValueSums, kCellSpectrumValueCount> spectrumSums_{};
  std::set<std::int16_t> dataRatesMbps_;
  std::set<std::int16_t> channels_;
  std::set<std::int32_t> associatedAccessPoints_;
};

}  // namespace corvanta
