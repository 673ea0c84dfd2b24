/*
 * Models the client's side of a simulated link. ClientAssociation keeps the associated access
 * point across samples and roams with hysteresis. sharedLoad sums the utilisation of audible,
 * overlapping access points in the same band. linkSample turns one access point's signal, a given
 * noise and that load into a rate, error and collision counts, and a round-trip time. Each draw
 * uses a fixed stream key and the sample number, so results repeat for the same seed.
 */
#include "survey/sim/simulated_link.h"

#include <algorithm>
#include <cmath>

#include "survey/sim/wifi_rates.h"

namespace corvanta::sim {
namespace {

// Draws a count from a Poisson distribution of the given mean.
int poisson(double mean, double uniform) {
  // Inverse-transform sampling: Poisson probabilities are added until the cumulative total passes
  // the uniform draw. With mean 1 and draw 0.5, P(0) is 0.368, which is below the draw, and the
  // cumulative after 1 is 0.736, so the count is 1.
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

// Only entries with the client's SSID count, and because heard is strongest first, the first match
// is the strongest. The association is lost when nothing matches. It switches when the current
// access point is not heard, or when the strongest beats it by more than the hysteresis. With a
// hysteresis of 5 and the current one at -70, a strongest of -66 keeps it and -64 roams.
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

// Another access point adds its utilisation when it is heard at or above kClearChannelDbm, is in
// the same band, and overlaps by more than 0 MHz; edges that only touch do not count. An access
// point without an occupied band gives load 0.
double sharedLoad(const Site& site, const std::vector<RadioEnvironment::Heard>& heard, std::size_t ap) {
  const std::optional<OccupiedBand> own = occupiedBand(site.accessPoints[ap]);
  if (!own) return 0.0;
  double load = 0.0;
  for (const auto& entry : heard) {
    if (entry.ap == ap || entry.signalDbm < kClearChannelDbm) continue;
    const std::optional<OccupiedBand> other = occupiedBand(site.accessPoints[entry.ap]);
    if (!other || other->band5 != own->band5) continue;
    if (std::min(other->highMhz, own->highMhz) - std::max(other->lowMhz, own->lowMhz) <= 0.0) continue;
    load += site.accessPoints[entry.ap].utilisation;
  }
  return load;
}

LinkSample linkSample(const RadioEnvironment& radio, const std::vector<RadioEnvironment::Heard>& heard,
                      std::size_t ap, int noiseDbm, std::uint64_t sample) {
  const Site& site = radio.site();
  const SiteAccessPoint& accessPoint = site.accessPoints[ap];
  LinkSample link;
  for (const auto& entry : heard) {
    // If the access point is not in heard, the signal keeps LinkSample's default.
    if (entry.ap == ap) link.signalDbm = entry.signalDbm;
  }
  link.noiseDbm = noiseDbm;
  link.channel = accessPoint.channel;
  const double snr = link.signalDbm - link.noiseDbm;
  const RateStep rate = rateForSnr(accessPoint.radio, site.client.streams, snr);
  link.rateMbps = toMbps(rate.rate100kbps);
  // Frames fail as the SNR nears what even the slowest rate needs (the
  // adapter then stays at it), and more the further it falls.
  const double shortfall =
      std::max(0.0, minimumSnrDb(accessPoint.radio.standard, 0, accessPoint.radio.widthMhz) + 6.0 - snr);
  const double load = sharedLoad(site, heard, ap);
  link.rxErrors = poisson(shortfall * 0.4 + load * 0.5, radio.uniform(1, sample));
  link.txErrors = poisson(shortfall * 0.3 + load * 1.5, radio.uniform(2, sample));
  link.collisions = poisson(load * 2.0, radio.uniform(3, sample));
  link.multiCollisions = poisson(load * load * 0.8, radio.uniform(4, sample));
  // A congested or weak link waits longer for the air and for retries.
  const double rtt = 1.0 + std::max(0.0, 25.0 - snr) * 0.8 + load * 6.0 - 2.0 * std::log(1.0 - radio.uniform(5, sample));
  link.rttMs = static_cast<int>(std::clamp<long>(std::lround(rtt), 1, 5000));
  return link;
}

}  // namespace corvanta::sim
