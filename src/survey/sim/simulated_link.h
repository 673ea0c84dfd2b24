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

// The link to access point `ap` at `position` in sample `sample`, given what
// is heard there. Errors grow as the link weakens, collisions with the other
// cells on the same channel; all randomness comes from the radio's seed.
LinkSample linkSample(const RadioEnvironment& radio, const std::vector<RadioEnvironment::Heard>& heard,
                      std::size_t ap, SitePoint position, std::uint64_t sample);

// The highest rate the simulated access points advertise (802.11a/g), Mbit/s.
inline constexpr int kSimulatedScanRateMbps = 54;

}  // namespace corvanta::sim
