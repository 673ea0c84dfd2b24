#include "survey/acquisition/measurement.h"

#include "spectrum/spectrum_statistics.h"

namespace corvanta {

void applySweepNoise(Measurement& measurement) {
  const std::span<const std::int8_t> sweep24 =
      measurement.has24 ? std::span<const std::int8_t>(measurement.spectrum24) : std::span<const std::int8_t>();
  const std::span<const std::int8_t> sweep5 =
      measurement.has5 ? std::span<const std::int8_t>(measurement.spectrum5) : std::span<const std::int8_t>();
  applySweepNoise(measurement, sweep24, sweep5);
}

void applySweepNoise(Measurement& measurement, std::span<const std::int8_t> sweep24,
                     std::span<const std::int8_t> sweep5) {
  if (sweep24.empty() && sweep5.empty()) return;
  if (measurement.hasWifi()) {
    if (const auto noise = channelNoise(measurement.channel, sweep24, sweep5)) {
      measurement.noiseDbm = static_cast<std::int16_t>(*noise);
    }
  }
  for (ApReading& reading : measurement.accessPoints) {
    if (const auto noise = channelNoise(reading.channel, sweep24, sweep5)) reading.noiseDbm = *noise;
  }
}

}  // namespace corvanta
