#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/survey.h"

namespace corvanta {

// Measurement flags: what a sample of the acquisition carries.
inline constexpr std::uint32_t kMeasurementNewPosition = 0x01;
inline constexpr std::uint32_t kMeasurementData = 0x02;
inline constexpr std::uint32_t kMeasurementSpectrum = 0x40;
inline constexpr std::uint32_t kMeasurementWifi = 0x80;

// What was collected: the same bits as a data point's flags.
inline constexpr std::uint32_t kCollectSpectrum = 0x01;
inline constexpr std::uint32_t kCollectWifi = 0x02;

// One sample of the acquisition: the associated access point, the other
// access points heard, the adapter's counters and the sweeps, at a position.
struct Measurement {
  std::uint32_t flags = 0;
  std::uint32_t collected = 0;
  WorldPoint position{kUnsetCoordinate, kUnsetCoordinate};
  std::int32_t headingTenthsOfDegree = 0;
  std::int16_t signalDbm = 0;
  std::int16_t noiseDbm = -100;      // at the associated access point's channel; -100 unknown
  std::int32_t apNumber = -1;        // survey AP number of the associated access point
  std::int16_t channel = 0;
  std::int16_t rateMbps = 0;
  std::int16_t txErrors = 0;         // counter changes since the previous sample
  std::int16_t rxErrors = 0;
  std::int16_t collisions = 0;
  std::int16_t multiCollisions = 0;
  std::int16_t rttMs = 0;            // 0 when not measured
  std::vector<ApReading> accessPoints;   // the other access points heard, in adapter order
  std::int32_t unrecordedBss = 0;    // BSSs heard on bands a survey cannot hold (6 GHz, 60 GHz)
  std::array<std::int8_t, kSweepBins24> spectrum24{};
  std::array<std::int8_t, kSweepBins5> spectrum5{};
  bool has24 = false;
  bool has5 = false;
  std::int32_t spectrumKind = 1;     // analyzer family: 1 first generation, 2 2.4x, 3 DBx

  bool hasWifi() const { return (collected & kCollectWifi) != 0; }
  bool hasSpectrum() const { return (collected & kCollectSpectrum) != 0; }
};

// The noise of every access point of the measurement from its sweeps, where
// they cover the access point's channel; the adapter's values stay
// otherwise (channel 14, 5 GHz channels the table lacks, a band not swept).
void applySweepNoise(Measurement& measurement);
// The same from sweeps that are not the measurement's own (a sweep made only
// for the noise); an empty span is a band that was not swept. A channel's
// noise is the mean of its bins (2.4 GHz: the 23 bins from its low to its
// high edge; 5 GHz: the 21 bins of its channel-table row), rounded to the
// nearest dBm.
void applySweepNoise(Measurement& measurement, std::span<const std::int8_t> sweep24,
                     std::span<const std::int8_t> sweep5);

}  // namespace corvanta
