#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/survey.h"
#include "survey/sim/site.h"

namespace corvanta::sim {

// Spectrum an access point occupies: its primary channel at 20 MHz, the
// 40 or 80 MHz block that holds the primary channel when wider. MHz.
struct OccupiedBand {
  double lowMhz = 0.0;
  double highMhz = 0.0;
  double centreMhz = 0.0;
  bool band5 = false;
};
std::optional<OccupiedBand> occupiedBand(const SiteAccessPoint& accessPoint);

// Whether an access point of this width may use this primary channel: any
// channel of the table at 20 MHz; at 40 and 80 MHz a 5 GHz channel whose
// whole block (36-48, 52-64, 100-112, 116-128, 132-144, 149-161 at 80 MHz;
// the pairs within them at 40) is in the band.
bool widthFitsChannel(int widthMhz, int channel);

// Free-space path loss, 20 log10(4 pi d f / c), dB.
double freeSpaceLossDb(double distanceM, double frequencyMhz);

// What a Wi-Fi adapter and a spectrum analyzer would see at a place of a
// simulated site. Received power is the radiated power plus the client's
// antenna gain, less the log-distance path loss from 1 m at the channel's
// frequency (site.h), the loss of every wall the direct path crosses in the
// channel's band and the access point's extra loss; plus shadow fading that
// is correlated over the site's correlation distance and fading of its own
// for every sample. Everything random is derived by hashing the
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

  // Total attenuation of the walls between two points in one band, dB.
  double wallLossDb(SitePoint from, SitePoint to, bool band5) const;

  // Path loss over a distance at a frequency, walls aside, dB.
  double pathLossDb(double distanceM, double frequencyMhz) const;

  // The adapter's noise level on a channel at a position: the noise floor
  // and the interferers that overlap the channel, dBm.
  double noiseDbm(int channel, SitePoint position, std::uint64_t sample) const;

  struct Heard {
    std::size_t ap = 0;
    int signalDbm = 0;
  };
  // Every access point heard at the position, strongest first.
  std::vector<Heard> heard(SitePoint position, std::uint64_t sample) const;

  // Sweeps of both bands: the noise floor (with a dB of ripple from bin to
  // bin), the access points heard over the spectrum they occupy and the
  // interferers that are on. The analyzer reads each bin at its own instant,
  // so an access point shows in about the share of its bins that its cell's
  // utilisation says, and the mean of a quiet channel's bins stays at the
  // floor. Values are dBm per 1 MHz bin, -127 to 0.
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

}  // namespace corvanta::sim
