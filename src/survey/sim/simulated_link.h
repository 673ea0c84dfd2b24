#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "survey/sim/radio_environment.h"
#include "survey/sim/site.h"

namespace corvanta::sim {

// The simulated laptop's association: it joins the strongest access point of
// the client's network and stays with it until another of that network is
// stronger by the roaming hysteresis, or until it is no longer heard.
class ClientAssociation {
 public:
  explicit ClientAssociation(const Site& site) : site_(site) {}

  // Follows the access points heard in one sample; returns the access point
  // (index into the site's list) associated afterwards, if any.
  std::optional<std::size_t> update(const std::vector<RadioEnvironment::Heard>& heard);
  std::optional<std::size_t> associated() const { return associated_; }

 private:
  const Site& site_;
  std::optional<std::size_t> associated_;
};

// What the adapter reports of its link to the associated access point in one
// sample. The error and collision counts are this sample's increases.
struct LinkSample {
  int signalDbm = 0;
  int noiseDbm = -100;
  int channel = 0;
  int rateMbps = 0;
  int rxErrors = 0;
  int txErrors = 0;
  int collisions = 0;
  int multiCollisions = 0;
  int rttMs = 0;
};

// The link to access point `ap` in sample `sample`, given what is heard
// there and the noise the adapter reports (the noise floor and interferers,
// or the channel's noise from the analyzer's sweep when one is carried:
// the rate is chosen from the SNR that is recorded). The rate is the fastest
// the SNR supports (wifi_rates.h); errors grow as the SNR falls below what
// the rate needs and with the other cells that share the spectrum. Cells
// that share it are heard above the threshold at which a station defers
// (kClearChannelDbm); each contributes its utilisation to the load, and
// collisions and retries grow with the load. All randomness comes from the
// radio's seed.
LinkSample linkSample(const RadioEnvironment& radio, const std::vector<RadioEnvironment::Heard>& heard,
                      std::size_t ap, int noiseDbm, std::uint64_t sample);

// A station defers to a Wi-Fi transmission it hears at this level or above
// (the standard's clear-channel threshold for a 20 MHz primary channel).
inline constexpr int kClearChannelDbm = -82;

// The utilisation of the cells heard above kClearChannelDbm whose spectrum
// overlaps that of access point `ap` (not counting `ap` itself).
double sharedLoad(const Site& site, const std::vector<RadioEnvironment::Heard>& heard, std::size_t ap);

}  // namespace corvanta::sim
