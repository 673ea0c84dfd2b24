/*
 * Accumulates per-cell sums and sums of squares of Wi-Fi and spectrum values from data points, and
 * derives means and sample deviations from them. Each value's sums are divided by its own count:
 * Wi-Fi values by wifiCount_, and each band's spectrum values by the number of points whose sweep
 * of that band had amplitudes.
 */
#include "analysis/cell_statistics.h"

#include <algorithm>
#include <cmath>

namespace corvanta {
namespace {

// A sweep without any amplitude is treated as absent.
const SpectrumSweep* sweepOrNull(const ValuePtr<SpectrumSweep>& sweep) {
  // The two helpers below take the largest and the mean of amplitudesDbm, so only non-empty sweeps
  // may reach them, and this check ensures that.
  return sweep && !sweep->amplitudesDbm.empty() ? sweep.get() : nullptr;
}

double largestAmplitude(const SpectrumSweep& sweep) {
  return *std::max_element(sweep.amplitudesDbm.begin(), sweep.amplitudesDbm.end());
}

double averageAmplitude(const SpectrumSweep& sweep) {
  double sum = 0.0;
  for (const std::int8_t amplitude : sweep.amplitudesDbm) sum += amplitude;
  return sum / static_cast<double>(sweep.amplitudesDbm.size());
}

}  // namespace

double sampleStdDev(std::size_t count, double sum, double sumOfSquares) {
  if (count <= 1) return 0.0;
  const double n = static_cast<double>(count);
  const double numerator = sumOfSquares - sum * sum / n;
  // The negated test also returns 0 for a NaN numerator. Example: 2, 4, 6 give sum 12 and squares
  // 56; the numerator is 56 - 144 / 3 = 8, and sqrt(8 / 2) = 2.
  if (!(numerator > 0.0)) return 0.0;
  return std::sqrt(numerator / (n - 1.0));
}

double ValueSums::mean(std::size_t count) const {
  return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

std::size_t CellStatistics::count(CellSpectrumValue value) const {
  switch (value) {
    case CellSpectrumValue::Maximum24:
    case CellSpectrumValue::Average24:
      return sweep24Count_;
    case CellSpectrumValue::Maximum5:
    case CellSpectrumValue::Average5:
      return sweep5Count_;
  }
  // Reached only for a value outside the four enumerators.
  return 0;
}

void CellStatistics::add(const DataPoint& point) {
  addWifi(point);
  addSpectrum(point);
}

void CellStatistics::addWifi(const DataPoint& point) {
  if (!point.isData() || !point.hasWifi()) return;
  ++wifiCount_;
  // Example: signal -90 dBm with noise -85 dBm gives 0, not -5.
  const int signalToNoise = std::max(0, point.signalDbm - point.noiseDbm);
  // The order must match CellWifiValue, since sums(value) indexes wifiSums_ by the enumerator.
  const std::array<double, kCellWifiValueCount> values = {
      static_cast<double>(signalToNoise), static_cast<double>(point.signalDbm),
      static_cast<double>(point.noiseDbm), static_cast<double>(point.rxErrors),
      static_cast<double>(point.txErrors), static_cast<double>(point.collisions),
      static_cast<double>(point.multiCollisions), static_cast<double>(point.rttMs),
  };
  for (std::size_t i = 0; i < kCellWifiValueCount; ++i) wifiSums_[i].add(values[i]);
  dataRatesMbps_.insert(point.rateMbps);
  channels_.insert(point.channel);
  if (point.associatedAp >= 0) associatedAccessPoints_.insert(point.associatedAp);
}

void CellStatistics::addSpectrum(const DataPoint& point) {
  if (!point.isData() || !point.hasSpectrum()) return;
  // Counting through countSpectrum keeps counts and sums on the same rule: a band's count rises
  // exactly when its sums do.
  countSpectrum(point);
  if (const SpectrumSweep* sweep = sweepOrNull(point.sweep24)) {
    spectrumSums_[index(CellSpectrumValue::Maximum24)].add(largestAmplitude(*sweep));
    spectrumSums_[index(CellSpectrumValue::Average24)].add(averageAmplitude(*sweep));
  }
  if (const SpectrumSweep* sweep = sweepOrNull(point.sweep5)) {
    spectrumSums_[index(CellSpectrumValue::Maximum5)].add(largestAmplitude(*sweep));
    spectrumSums_[index(CellSpectrumValue::Average5)].add(averageAmplitude(*sweep));
  }
}

void CellStatistics::countSpectrum(const DataPoint& point) {
  if (!point.isData() || !point.hasSpectrum()) return;
  ++spectrumCount_;
  if (sweepOrNull(point.sweep24) != nullptr) ++sweep24Count_;
  if (sweepOrNull(point.sweep5) != nullptr) ++sweep5Count_;
}

}  // namespace corvanta
