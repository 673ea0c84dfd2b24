#include "survey/sim/simulated_link.h"

#include <algorithm>
#include <cmath>

namespace corvanta::sim {
namespace {

// Draws a count from a Poisson distribution of the given mean.
int poisson(double mean, double uniform) {
  if (mean <= 0.0) return 0;
  double probability = std::exp(-mean);
  double cumulative = probability;
  int count = 0;
  while (uniform > cumulative && count < 1000) {
    ++count;
    probability *= mean / count;
    cumulative += probability;
  }
  return count;
}

}  // namespace

std::optional<std::size_t> ClientAssociation::update(const std::vector<RadioEnvironment::Heard>& heard) {
  const RadioEnvironment::Heard* strongest = nullptr;
  const RadioEnvironment::Heard* current = nullptr;
  for (const auto& entry : heard) {
    if (site_.accessPoints[entry.ap].ssid != site_.client.ssid) continue;
    if (strongest == nullptr) strongest = &entry;
    if (associated_ && entry.ap == *associated_) current = &entry;
  }
  if (strongest == nullptr) {
    associated_.reset();
  } else if (current == nullptr || strongest->signalDbm > current->signalDbm + site_.client.roamingHysteresisDb) {
    associated_ = strongest->ap;
  }
  return associated_;
}

LinkSample linkSample(const RadioEnvironment& radio, const std::vector<RadioEnvironment::Heard>& heard,
                      std::size_t ap, SitePoint position, std::uint64_t sample) {
  const Site& site = radio.site();
  const SiteAccessPoint& accessPoint = site.accessPoints[ap];
  LinkSample link;
  int coChannel = 0;
  for (const auto& entry : heard) {
    if (entry.ap == ap) link.signalDbm = entry.signalDbm;
    if (site.accessPoints[entry.ap].channel == accessPoint.channel) ++coChannel;
  }
  link.noiseDbm = static_cast<int>(std::lround(radio.noiseDbm(accessPoint.channel, position, sample)));
  link.channel = accessPoint.channel;
  const double snr = link.signalDbm - link.noiseDbm;
  link.rateMbps = rateForSnr(snr);
  const double weak = std::max(0.0, 20.0 - snr);
  link.rxErrors = poisson(weak * 0.4, radio.uniform(1, sample));
  link.txErrors = poisson(weak * 0.3, radio.uniform(2, sample));
  link.collisions = poisson(0.3 * (coChannel - 1), radio.uniform(3, sample));
  link.multiCollisions = poisson(0.1 * (coChannel - 1), radio.uniform(4, sample));
  const double rtt = 1.0 + std::max(0.0, 25.0 - snr) * 0.8 - 2.0 * std::log(1.0 - radio.uniform(5, sample));
  link.rttMs = static_cast<int>(std::clamp<long>(std::lround(rtt), 1, 5000));
  return link;
}

}  // namespace corvanta::sim
