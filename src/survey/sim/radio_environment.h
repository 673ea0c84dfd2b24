#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/survey.h"
#include "survey/sim/site.h"

namespace corvanta::sim {

// What a Wi-Fi adapter and a spectrum analyzer would see at a place of a
// simulated site. Received power follows the log-distance path-loss model,
// minus the attenuation of every wall the direct path crosses, plus shadow
// fading that is correlated over the site's correlation distance and fading
// of its own for every sample. Everything random is derived by hashing the
// seed with what it concerns (access point, grid cell, sample), so the same
// site and seed give the same values on every machine and in any order of
// queries.
class RadioEnvironment {
 public:
  // Access points below this level are not heard.
  static constexpr double kSensitivityDbm = -95.0;

  RadioEnvironment(const Site& site, std::uint64_t seed);

  const Site& site() const { return site_; }

  // Signal of access point `ap` at `position` in sample `sample`, dBm.
  double signalDbm(std::size_t ap, SitePoint position, std::uint64_t sample) const;

  // Total attenuation of the walls between two points, dB.
  double wallLossDb(SitePoint from, SitePoint to) const;

  // The adapter's noise level on a channel at a position: the noise floor
  // and the interferers that overlap the channel, dBm.
  double noiseDbm(int channel, SitePoint position, std::uint64_t sample) const;

  struct Heard {
    std::size_t ap = 0;
    int signalDbm = 0;
  };
  // Every access point heard at the position, strongest first.
  std::vector<Heard> heard(SitePoint position, std::uint64_t sample) const;

  // Sweeps of both bands: the noise floor, the access points heard on their
  // channels (as busy as their share of airtime in this sample) and the
  // interferers that are on. Values are dBm per 1 MHz bin, -127 to 0.
  void sweep(SitePoint position, std::uint64_t sample, const std::vector<Heard>& heardAps,
             std::span<std::int8_t> sweep24, std::span<std::int8_t> sweep5) const;

  // Deterministic random numbers for the simulation of adapters, from the
  // seed and a key: uniform in [0, 1) and standard normal.
  double uniform(std::uint64_t key1, std::uint64_t key2 = 0, std::uint64_t key3 = 0) const;
  double normal(std::uint64_t key1, std::uint64_t key2 = 0, std::uint64_t key3 = 0) const;

 private:
  double shadowDb(std::size_t ap, SitePoint position) const;
  double interfererLevelDbm(std::size_t interferer, SitePoint position) const;

  const Site& site_;
  std::uint64_t seed_;
};

// The data rate an adapter settles at for a signal-to-noise ratio, Mbit/s.
int rateForSnr(double snrDb);

}  // namespace corvanta::sim
