/*
 * Simulates what a survey adapter measures at a point of a site: each access point's signal, the
 * noise on a channel, and spectrum sweeps of the 2.4 and 5 GHz bands. No random generator state is
 * kept. Every random value is a hash of the seed, a stream key and the quantity's own keys, so the
 * same seed, access point, position and sample always give the same value. signalDbm adds path
 * loss, wall loss, shadowing and fading; heard filters and orders its results; sweep takes that
 * heard list and places each access point's and interferer's power into 1 MHz bins.
 */
#include "survey/sim/radio_environment.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "spectrum/channel_table.h"

namespace corvanta::sim {
namespace {

// SplitMix64's finalizer: a well-mixed 64-bit hash of a 64-bit value.
std::uint64_t mix(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// Each key is folded in after a further mix, so the order of the keys matters: (a, b) and (b, a)
// give different hashes.
std::uint64_t hashKeys(std::uint64_t seed, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  return mix(mix(mix(mix(seed) ^ a) ^ b) ^ c);
}

// Keeps the top 53 bits, a double's mantissa width, and scales them by 2^-53, giving a value in
// [0, 1) that never reaches 1.
double unitInterval(std::uint64_t hash) { return static_cast<double>(hash >> 11) * 0x1.0p-53; }

// u1 is offset by half a step so the log never sees 0. u2 comes from a second mix of the same
// hash. Only the cosine output of the pair is used.
double standardNormal(std::uint64_t hash) {
  // Box-Muller from two independent uniforms; the first kept away from 0.
  const double u1 = (static_cast<double>(hash >> 11) + 0.5) * 0x1.0p-53;
  const double u2 = unitInterval(mix(hash));
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// Keys that keep the different random quantities apart.
enum Stream : std::uint64_t { kShadow = 1, kFading, kAirtime, kInterfererOn, kBinNoise, kAdapter };

double distanceM(SitePoint a, SitePoint b) { return std::hypot(a.xM - b.xM, a.yM - b.yM); }

// Positive when b lies counter-clockwise of the ray from o through a, negative when clockwise,
// zero when the three are collinear.
double cross(SitePoint o, SitePoint a, SitePoint b) { return (a.xM - o.xM) * (b.yM - o.yM) - (a.yM - o.yM) * (b.xM - o.xM); }

// Whether the segments ab and cd cross (touching counts).
bool segmentsCross(SitePoint a, SitePoint b, SitePoint c, SitePoint d) {
  // For collinear segments all four cross products are zero and the test below passes, so only
  // this box check keeps separate collinear segments from counting.
  if (std::max(a.xM, b.xM) < std::min(c.xM, d.xM) || std::max(c.xM, d.xM) < std::min(a.xM, b.xM) ||
      std::max(a.yM, b.yM) < std::min(c.yM, d.yM) || std::max(c.yM, d.yM) < std::min(a.yM, b.yM)) {
    return false;
  }
  const double d1 = cross(c, d, a);
  const double d2 = cross(c, d, b);
  const double d3 = cross(a, b, c);
  const double d4 = cross(a, b, d);
  // Each segment's ends must lie on opposite sides of the other's line. A zero counts, so meeting
  // at an end point is a crossing.
  return ((d1 <= 0 && d2 >= 0) || (d1 >= 0 && d2 <= 0)) && ((d3 <= 0 && d4 >= 0) || (d3 >= 0 && d4 <= 0));
}

// For example, -70 dBm is 1e-7 mW, and 10 mW is 10 dBm.
double toMilliwatts(double dbm) { return std::pow(10.0, dbm / 10.0); }
double toDbm(double milliwatts) { return 10.0 * std::log10(milliwatts); }

// Power of a Wi-Fi transmission falls into 1 MHz bins as a flat top over
// its width with sloping edges: this is the level of a bin `offsetMhz` from
// the centre, relative to the transmission's total power.
double wifiBinShapeDb(double offsetMhz, double widthMhz) {
  const double distance = std::abs(offsetMhz);
  const double flat = -10.0 * std::log10(widthMhz);   // -13 dB for 1 MHz of 20
  // The flat top stops 2 MHz short of each edge and then falls 6 dB per MHz. At 20 MHz, offsets up
  // to 8 MHz sit at -13 dB and 9 MHz sits at -19 dB.
  const double flatHalfWidth = widthMhz / 2.0 - 2.0;
  if (distance <= flatHalfWidth) return flat;
  return flat - (distance - flatHalfWidth) * 6.0;      // -18 dB at the edge of a 2.4 GHz channel
}

double frequencyMhzOf(int channel) {
  const ChannelRow* row = lookupChannel(channel);
  // An unknown channel is treated as 2437 MHz, so callers that test for 5000 MHz or more count it
  // as 2.4 GHz.
  return row != nullptr ? row->centreGhz * 1000.0 : 2437.0;
}

constexpr double kSpeedOfLightMps = 299'792'458.0;

}  // namespace

// 20 MHz fits any channel in the table. 40 or 80 MHz fits only a channel on the 4-number grid of a
// sub-band whose whole aligned block stays within that sub-band.
bool widthFitsChannel(int widthMhz, int channel) {
  if (lookupChannel(channel) == nullptr) return false;
  if (widthMhz == 20) return true;
  if (widthMhz != 40 && widthMhz != 80) return false;
  // Blocks start at the first channel of their sub-band, 4 channel numbers per 20 MHz.
  struct SubBand {
    int first;
    int last;
  };
  static constexpr SubBand kSubBands[] = {{36, 64}, {100, 144}, {149, 161}};
  // Channel numbers are 5 MHz apart, so 40 MHz spans 8 numbers and 80 MHz spans 16.
  const int span = widthMhz / 5;
  for (const SubBand& subBand : kSubBands) {
    if (channel < subBand.first || channel > subBand.last || (channel - subBand.first) % 4 != 0) continue;
    // Channel 56 at 80 MHz: (56 - 36) / 16 * 16 = 16, so the block starts at 52 and its last
    // channel is 64, which is within 36..64 and fits.
    const int start = subBand.first + (channel - subBand.first) / span * span;
    return start + span - 4 <= subBand.last;
  }
  return false;
}

std::optional<OccupiedBand> occupiedBand(const SiteAccessPoint& accessPoint) {
  const ChannelRow* row = lookupChannel(accessPoint.channel);
  if (row == nullptr) return std::nullopt;
  OccupiedBand band;
  band.band5 = isBand5Row(*row);
  // Narrow widths, and widths the channel cannot carry, use the single channel's edges from the
  // table.
  if (accessPoint.radio.widthMhz <= 20 || !widthFitsChannel(accessPoint.radio.widthMhz, accessPoint.channel)) {
    band.lowMhz = row->lowGhz * 1000.0;
    band.highMhz = row->highGhz * 1000.0;
    band.centreMhz = row->centreGhz * 1000.0;
    return band;
  }
  // The block's lowest channel, then its width upwards from that channel's lower edge.
  const int span = accessPoint.radio.widthMhz / 5;
  // Reached only after widthFitsChannel succeeded, so the channel is in one of these three
  // sub-bands.
  const int first = accessPoint.channel >= 149 ? 149 : accessPoint.channel >= 100 ? 100 : 36;
  const int start = first + (accessPoint.channel - first) / span * span;
  // Channel n is centred at 5000 + 5n MHz, and the block starts 10 MHz below its first channel.
  // Channel 56 at 80 MHz gives 5250 to 5330, centred at 5290.
  band.lowMhz = 5000.0 + 5.0 * start - 10.0;
  band.highMhz = band.lowMhz + accessPoint.radio.widthMhz;
  band.centreMhz = (band.lowMhz + band.highMhz) / 2.0;
  return band;
}

double freeSpaceLossDb(double distanceM, double frequencyMhz) {
  // At 1 m and 2437 MHz this is about 40.2 dB.
  return 20.0 * std::log10(4.0 * std::numbers::pi * distanceM * frequencyMhz * 1.0e6 / kSpeedOfLightMps);
}

RadioEnvironment::RadioEnvironment(const Site& site, std::uint64_t seed) : site_(site), seed_(seed) {}

double RadioEnvironment::pathLossDb(double distanceM, double frequencyMhz) const {
  const SiteEnvironment& environment = site_.environment;
  // Closer than 1 m counts as 1 m: the antennas are not in each other's near field.
  const double distance = std::max(distanceM, 1.0);
  // A configured lossAt1mDb replaces the free-space value at 1 m. Beyond that, loss grows by 10
  // times the exponent per decade, so an exponent of 3 adds 30 dB at 10 m.
  return environment.lossAt1mDb.value_or(freeSpaceLossDb(1.0, frequencyMhz)) +
         10.0 * environment.pathLossExponent * std::log10(distance);
}

double RadioEnvironment::uniform(std::uint64_t key1, std::uint64_t key2, std::uint64_t key3) const {
  // The stream sits in the low byte and key1 above it, so adapter draws stay apart from the other
  // streams for any key1 below 2^56.
  return unitInterval(hashKeys(seed_, kAdapter ^ (key1 << 8), key2, key3));
}

double RadioEnvironment::normal(std::uint64_t key1, std::uint64_t key2, std::uint64_t key3) const {
  return standardNormal(hashKeys(seed_, kAdapter ^ (key1 << 8), key2, key3));
}

double RadioEnvironment::wallLossDb(SitePoint from, SitePoint to, bool band5) const {
  double loss = 0.0;
  for (const Wall& wall : site_.walls) {
    // Each crossed wall adds its loss once. A path through a point where two walls meet counts
    // both walls, because touching counts.
    if (segmentsCross(from, to, wall.from, wall.to)) loss += site_.materials[wall.material].attenuationDbIn(band5);
  }
  return loss;
}

double RadioEnvironment::shadowDb(std::size_t ap, SitePoint position) const {
  // Normal values at the nodes of a grid as wide as the correlation
  // distance, interpolated bilinearly in between.
  const double cell = std::max(site_.environment.correlationM, 0.1);
  const double gx = position.xM / cell;
  const double gy = position.yM / cell;
  const double fx = gx - std::floor(gx);
  const double fy = gy - std::floor(gy);
  // floor, not truncation, keeps fx and fy in [0, 1) for negative coordinates. Nodes are keyed by
  // access point and not by sample, so the shadow field is fixed per access point and position.
  const auto ix = static_cast<std::int64_t>(std::floor(gx));
  const auto iy = static_cast<std::int64_t>(std::floor(gy));
  auto node = [&](std::int64_t x, std::int64_t y) {
    return standardNormal(hashKeys(seed_, kShadow ^ (ap << 8), static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)));
  };
  // At a node the value is that node's normal. At fx = fy = 0.5 it is the mean of the four
  // surrounding nodes.
  const double value = (node(ix, iy) * (1 - fx) + node(ix + 1, iy) * fx) * (1 - fy) +
                       (node(ix, iy + 1) * (1 - fx) + node(ix + 1, iy + 1) * fx) * fy;
  return value * site_.environment.shadowingDb;
}

double RadioEnvironment::signalDbm(std::size_t ap, SitePoint position, std::uint64_t sample) const {
  const SiteAccessPoint& accessPoint = site_.accessPoints[ap];
  const double frequencyMhz = frequencyMhzOf(accessPoint.channel);
  const double pathLoss = pathLossDb(distanceM(accessPoint.position, position), frequencyMhz);
  const double walls = wallLossDb(accessPoint.position, position, frequencyMhz >= 5000.0);
  // Fading changes with the sample and not with the position, which is the opposite of shadowing.
  const double fading = standardNormal(hashKeys(seed_, kFading ^ (ap << 8), sample, 0)) * site_.environment.fadingDb;
  return accessPoint.txPowerDbm + site_.client.antennaGainDbi - pathLoss - walls - accessPoint.extraLossDb +
         shadowDb(ap, position) + fading;
}

double RadioEnvironment::interfererLevelDbm(std::size_t index, SitePoint position) const {
  const Interferer& interferer = site_.interferers[index];
  // Interferers get no shadowing or fading, only distance and wall loss plus the client antenna
  // gain.
  return interferer.powerDbm + site_.client.antennaGainDbi -
         pathLossDb(distanceM(interferer.position, position), interferer.centreMhz) -
         wallLossDb(interferer.position, position, interferer.centreMhz >= 5000.0);
}

double RadioEnvironment::noiseDbm(int channel, SitePoint position, std::uint64_t sample) const {
  double milliwatts = toMilliwatts(site_.environment.noiseFloorDbm);
  if (const ChannelRow* row = lookupChannel(channel)) {
    const double lowMhz = row->lowGhz * 1000.0;
    const double highMhz = row->highGhz * 1000.0;
    for (std::size_t index = 0; index < site_.interferers.size(); ++index) {
      const Interferer& interferer = site_.interferers[index];
      // The interferer's band overlapping the channel. For a channel of 2402 to 2422 and an
      // interferer at 2420 MHz, 10 MHz wide, the overlap is 7 MHz, so 7/10 of its power is added.
      const double overlapMhz = std::min(highMhz, interferer.centreMhz + interferer.widthMhz / 2) -
                                std::max(lowMhz, interferer.centreMhz - interferer.widthMhz / 2);
      if (overlapMhz <= 0) continue;
      // On with probability dutyCycle, decided once per sample with the same key sweep uses, so
      // noise and sweep agree on which interferers are on.
      if (unitInterval(hashKeys(seed_, kInterfererOn ^ (index << 8), sample, 0)) >= interferer.dutyCycle) continue;
      milliwatts += toMilliwatts(interfererLevelDbm(index, position)) * overlapMhz / interferer.widthMhz;
    }
  }
  return toDbm(milliwatts);
}

std::vector<RadioEnvironment::Heard> RadioEnvironment::heard(SitePoint position, std::uint64_t sample) const {
  std::vector<Heard> result;
  for (std::size_t ap = 0; ap < site_.accessPoints.size(); ++ap) {
    const double signal = signalDbm(ap, position, sample);
    // Kept at or above kSensitivityDbm. The level is capped at -10 dBm and rounded to a whole dBm.
    if (signal >= kSensitivityDbm) result.push_back({ap, static_cast<int>(std::lround(std::min(signal, -10.0)))});
  }
  // stable_sort keeps access points of equal level in index order.
  std::stable_sort(result.begin(), result.end(), [](const Heard& a, const Heard& b) { return a.signalDbm > b.signalDbm; });
  return result;
}

void RadioEnvironment::sweep(SitePoint position, std::uint64_t sample, const std::vector<Heard>& heardAps,
                             std::span<std::int8_t> sweep24, std::span<std::int8_t> sweep5) const {
  // Power per bin in milliwatts: the noise floor with a dB of ripple from
  // bin to bin.
  std::vector<double> bins24(sweep24.size());
  std::vector<double> bins5(sweep5.size());
  const double floorDbm = site_.environment.noiseFloorDbm;
  for (std::size_t bin = 0; bin < bins24.size(); ++bin) {
    // Each bin is the noise floor with a ripple of one dB standard deviation. 5 GHz bins are keyed
    // from 1000 so they reuse no 2.4 GHz draw while sweep24 has fewer than 1000 bins.
    bins24[bin] = toMilliwatts(floorDbm + standardNormal(hashKeys(seed_, kBinNoise, sample, bin)));
  }
  for (std::size_t bin = 0; bin < bins5.size(); ++bin) {
    bins5[bin] = toMilliwatts(floorDbm + standardNormal(hashKeys(seed_, kBinNoise, sample, 1000 + bin)));
  }
  // Adds a source around its centre to the bins it reaches; `onAir` says
  // whether it is on the air at the instant a bin is read.
  auto addAround = [&](double centreMhz, double halfWidthMhz, auto levelOfBinDbm, auto onAir) {
    const bool band5 = centreMhz >= 5000.0;
    std::vector<double>& bins = band5 ? bins5 : bins24;
    const double startMhz = band5 ? kSweepStartMhz5 : kSweepStartMhz24;
    // Bin k covers the MHz at startMhz + k. The span is widened outward by floor and ceil and then
    // clipped to the bins that exist.
    const auto first = static_cast<std::int64_t>(std::floor(centreMhz - halfWidthMhz - startMhz));
    const auto last = static_cast<std::int64_t>(std::ceil(centreMhz + halfWidthMhz - startMhz));
    for (std::int64_t bin = std::max<std::int64_t>(first, 0); bin <= last && bin < static_cast<std::int64_t>(bins.size()); ++bin) {
      const auto index = static_cast<std::size_t>(bin);
      // Each bin decides on its own whether the source is on the air, using the same +1000 key
      // offset for 5 GHz as the noise bins.
      if (!onAir(index + (band5 ? 1000 : 0))) continue;
      bins[index] += toMilliwatts(levelOfBinDbm(startMhz + static_cast<double>(bin) - centreMhz));
    }
  };
  for (const Heard& heardAp : heardAps) {
    const SiteAccessPoint& accessPoint = site_.accessPoints[heardAp.ap];
    const std::optional<OccupiedBand> band = occupiedBand(accessPoint);
    if (!band) continue;
    const double widthMhz = band->highMhz - band->lowMhz;
    const double level = heardAp.signalDbm;
    const std::uint64_t key = kAirtime ^ (heardAp.ap << 8);
    addAround(
        band->centreMhz, widthMhz / 2.0 + 1.0, [&](double offsetMhz) { return level + wifiBinShapeDb(offsetMhz, widthMhz); },
        [&](std::size_t bin) { return unitInterval(hashKeys(seed_, key, sample, bin)) < accessPoint.utilisation; });
  }
  for (std::size_t index = 0; index < site_.interferers.size(); ++index) {
    const Interferer& interferer = site_.interferers[index];
    if (unitInterval(hashKeys(seed_, kInterfererOn ^ (index << 8), sample, 0)) >= interferer.dutyCycle) continue;
    // Spreads the interferer's level over its width per MHz, taking the width as at least 1 MHz so
    // the log stays finite.
    const double perMhz = interfererLevelDbm(index, position) - toDbm(std::max(interferer.widthMhz, 1.0));
    const double halfWidth = interferer.widthMhz / 2.0;
    addAround(
        interferer.centreMhz, halfWidth,
        [&](double offsetMhz) {
          // A rounded hump: full level in the middle, 10 dB down at the edges.
          const double share = std::min(std::abs(offsetMhz) / std::max(halfWidth, 0.5), 1.0);
          return perMhz - 10.0 * share * share;
        },
        [](std::size_t) { return true; });
  }
  auto store = [](const std::vector<double>& bins, std::span<std::int8_t> out) {
    for (std::size_t bin = 0; bin < bins.size(); ++bin) {
      // The summed power is rounded to whole dBm and clamped to -127..0 to fit int8.
      out[bin] = static_cast<std::int8_t>(std::clamp<long>(std::lround(toDbm(bins[bin])), -127, 0));
    }
  };
  store(bins24, sweep24);
  store(bins5, sweep5);
}

}  // namespace corvanta::sim
