/*
 * Simulates a surveyor's laptop on a site. SimulatedStation holds the position, the association,
 * the counter totals and any sweep waiting to be paired with a sample, all under one mutex.
 * SimulatedAdapter takes one station sample when it is opened and answers every link query from
 * that sample until it is closed. SimulatedAnalyzer and SimulatedNetworkProbe read the same
 * station, so the spectrum, the adapter's noise and the ping time describe one measurement.
 * Samples and sweeps are numbered by separate counters, so the random draws for one never shift
 * the other.
 */
#include "survey/sim/simulated_adapter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "devices/analyzer/wispy_analyzer.h"
#include "spectrum/channel_table.h"
#include "spectrum/spectrum_statistics.h"
#include "survey/sim/wifi_rates.h"

namespace corvanta::sim {
namespace {

constexpr MacAddress kNotAssociatedBssid{0x44, 0x44, 0x44, 0x44, 0x44, 0x44};
constexpr std::uint32_t kSimulatedGateway = 0x0101A8C0;   // 192.168.1.1

}  // namespace

SimulatedStation::SimulatedStation(const Site& site, std::uint64_t seed)
    : site_(site), radio_(site, seed), association_(site) {}

void SimulatedStation::setPosition(SitePoint position) {
  const std::lock_guard lock(mutex_);
  position_ = position;
}

SitePoint SimulatedStation::position() const {
  const std::lock_guard lock(mutex_);
  return position_;
}

// The sample number is taken and advanced under the lock, so each sample's draws are its own even
// when several adapters sample. The order matters: the association needs the heard list, and the
// link needs the associated access point's channel to get its noise. Error counters grow only
// while associated. Without association the round trip is reset to 0, which ping reports as -1.
SimulatedStation::Sample SimulatedStation::takeSample() {
  const std::lock_guard lock(mutex_);
  Sample sample;
  const std::uint64_t number = nextSample_++;
  sample.heard = radio_.heard(position_, number);
  sample.associated = association_.update(sample.heard);
  if (sample.associated) {
    const int noise = noiseForSample(site_.accessPoints[*sample.associated].channel, number);
    sample.link = linkSample(radio_, sample.heard, *sample.associated, noise, number);
    totals_.transmitErrors += static_cast<std::uint32_t>(sample.link.txErrors);
    totals_.receiveErrors += static_cast<std::uint32_t>(sample.link.rxErrors);
    totals_.oneCollision += static_cast<std::uint32_t>(sample.link.collisions);
    totals_.moreCollisions += static_cast<std::uint32_t>(sample.link.multiCollisions);
    lastRoundTripMs_ = sample.link.rttMs;
  } else {
    lastRoundTripMs_ = 0;
  }
  sample.totals = totals_;
  // A sweep serves only the sample right after it; a later sample at the same place needs a sweep
  // of its own.
  sweptBefore_.reset();
  return sample;
}

// Called with mutex_ held. A sweep taken since the last sample at this exact position is used
// first. Otherwise, if an analyzer is carried, a new sweep is taken and kept in sweptAhead_ for
// the analyzer's coming call. Otherwise, or when channelNoise finds nothing in the sweep, the
// radio model's noise is used, rounded to whole dBm. For example, if a sweep was taken at (3,4)
// and the surveyor then moved to (5,4), a carried analyzer makes the sample take a new sweep.
int SimulatedStation::noiseForSample(int channel, std::uint64_t sample) {
  const auto fromSweep = [&](const Sweep& sweep) { return channelNoise(channel, sweep.bins24, sweep.bins5); };
  if (sweptBefore_ && sweptBefore_->position == position_) {
    if (const std::optional<int> noise = fromSweep(*sweptBefore_)) return *noise;
  } else if (analyzerCarried_) {
    sweptAhead_ = takeSweep();
    if (const std::optional<int> noise = fromSweep(*sweptAhead_)) return *noise;
  }
  return static_cast<int>(std::lround(radio_.noiseDbm(channel, position_, sample)));
}

// Takes no lock, because callers already hold mutex_. The heard list is recomputed with the
// sweep's own number, so the access points shown in a sweep can differ from the sample's list.
SimulatedStation::Sweep SimulatedStation::takeSweep() {
  // Sweeps are numbered apart from the adapter's samples (far above them),
  // so that sweeping does not change what the adapter measures.
  Sweep sweep;
  // Sweep numbers stay apart from sample numbers as long as fewer than 2^40 samples are taken.
  sweep.number = (std::uint64_t{1} << 40) + nextSweep_++;
  sweep.position = position_;
  radio_.sweep(position_, sweep.number, radio_.heard(position_, sweep.number), sweep.bins24, sweep.bins5);
  return sweep;
}

// A sweep that the last sample took ahead at this position is handed over once, so the recorded
// spectrum is the one whose noise the adapter reported. Otherwise a new sweep is taken and kept
// for the next sample's noise. sweptAhead_ is dropped either way. Each copy stops at the shorter
// of the caller's span and the fixed bin array, and any extra caller bins are left untouched.
void SimulatedStation::sweep(std::span<std::int8_t> sweep24, std::span<std::int8_t> sweep5) {
  const std::lock_guard lock(mutex_);
  Sweep taken;
  if (sweptAhead_ && sweptAhead_->position == position_) {
    taken = *sweptAhead_;
  } else {
    taken = takeSweep();
    sweptBefore_ = taken;
  }
  sweptAhead_.reset();
  std::copy_n(taken.bins24.begin(), std::min(sweep24.size(), taken.bins24.size()), sweep24.begin());
  std::copy_n(taken.bins5.begin(), std::min(sweep5.size(), taken.bins5.size()), sweep5.begin());
}

// Nothing turns this off again.
void SimulatedStation::carryAnalyzer() {
  const std::lock_guard lock(mutex_);
  analyzerCarried_ = true;
}

int SimulatedStation::lastRoundTripMs() const {
  const std::lock_guard lock(mutex_);
  return lastRoundTripMs_;
}

// Only index 0 exists, and the support flag is ignored. The outputs are cleared first, so a
// missing index leaves them empty.
int SimulatedAdapter::openByIndex(int index, bool, std::string& name, std::string& description) {
  name.clear();
  description.clear();
  if (index != 0) return kNoAdapter;
  const int result = open();
  name = name_;
  description = "simulated adapter on " + station_.site().name;
  return result;
}

int SimulatedAdapter::openByName(const std::string& name, bool) {
  if (name != kName) return kNoAdapter;
  return open();
}

// Every open takes a fresh station sample, so opening is what advances the simulation; reopening
// without close replaces the previous sample.
int SimulatedAdapter::open() {
  name_ = kName;
  sample_ = station_.takeSample();
  return kOpened;
}

void SimulatedAdapter::close() {
  name_.clear();
  sample_.reset();
}

// Null when closed or when the sample found no access point with the client's SSID. All link
// queries except bssid and scanList fail on null.
const SiteAccessPoint* SimulatedAdapter::associated() const {
  if (!sample_ || !sample_->associated) return nullptr;
  return &station_.site().accessPoints[*sample_->associated];
}

AdapterStatus SimulatedAdapter::signal(int& level, int& signalDbm, int& noiseDbm) {
  level = 0;
  signalDbm = 0;
  noiseDbm = -100;
  if (associated() == nullptr) return AdapterStatus::Failed;
  signalDbm = sample_->link.signalDbm;
  noiseDbm = sample_->link.noiseDbm;
  // The level is dBm above -100, floored at 0: -67 dBm gives 33, and -105 dBm gives 0.
  level = std::max(0, signalDbm + 100);
  return AdapterStatus::Ok;
}

AdapterStatus SimulatedAdapter::channel(int& channel) {
  channel = 0;
  if (associated() == nullptr) return AdapterStatus::Failed;
  channel = sample_->link.channel;
  return AdapterStatus::Ok;
}

// Unlike the other link queries, this succeeds while open but unassociated and reports
// kNotAssociatedBssid.
AdapterStatus SimulatedAdapter::bssid(MacAddress& bssid) {
  bssid = {};
  if (!sample_) return AdapterStatus::Failed;
  const SiteAccessPoint* accessPoint = associated();
  bssid = accessPoint != nullptr ? accessPoint->bssid : kNotAssociatedBssid;
  return AdapterStatus::Ok;
}

AdapterStatus SimulatedAdapter::ssid(std::string& ssid) {
  ssid.clear();
  const SiteAccessPoint* accessPoint = associated();
  if (accessPoint == nullptr) return AdapterStatus::Failed;
  ssid = accessPoint->ssid;
  return AdapterStatus::Ok;
}

AdapterStatus SimulatedAdapter::rate(int& rateMbps) {
  rateMbps = 0;
  if (associated() == nullptr) return AdapterStatus::Failed;
  rateMbps = sample_->link.rateMbps;
  return AdapterStatus::Ok;
}

AdapterStatus SimulatedAdapter::security(SecurityCode& security) {
  security = static_cast<SecurityCode>(-1);
  const SiteAccessPoint* accessPoint = associated();
  if (accessPoint == nullptr) return AdapterStatus::Failed;
  security = static_cast<SecurityCode>(accessPoint->security);
  return AdapterStatus::Ok;
}

AdapterStatus SimulatedAdapter::mode(int& mode) {
  mode = -1;
  const SiteAccessPoint* accessPoint = associated();
  if (accessPoint == nullptr) return AdapterStatus::Failed;
  mode = accessPoint->infrastructure ? kModeInfrastructure : kModeAdHoc;
  return AdapterStatus::Ok;
}

// Entries follow the sample's heard order, strongest first. The entry matching both the excluded
// BSSID and the excluded channel is skipped, and so is any repeated BSSID and channel pair. Noise
// is a fixed -100, the rate is the radio's maximum rather than a negotiated one, and the retries
// argument is ignored.
AdapterStatus SimulatedAdapter::scanList(const MacAddress& excludeBssid, int excludeChannel, ScanList& list, int) {
  list = ScanList{};
  if (!sample_) return AdapterStatus::Failed;
  for (const RadioEnvironment::Heard& heard : sample_->heard) {
    const SiteAccessPoint& accessPoint = station_.site().accessPoints[heard.ap];
    const auto same = [&](const ScanEntry& entry) {
      return entry.bssid == accessPoint.bssid && entry.channel == accessPoint.channel;
    };
    if (accessPoint.bssid == excludeBssid && accessPoint.channel == excludeChannel) continue;
    if (std::any_of(list.entries.begin(), list.entries.end(), same)) continue;
    ScanEntry entry;
    entry.bssid = accessPoint.bssid;
    entry.channel = accessPoint.channel;
    entry.ssid = accessPoint.ssid;
    entry.signalDbm = heard.signalDbm;
    entry.noiseDbm = -100;
    entry.rateMbps = toMbps(maxRate100kbps(accessPoint.radio));
    entry.security = static_cast<SecurityCode>(accessPoint.security);
    entry.mode = accessPoint.infrastructure ? kModeInfrastructure : kModeAdHoc;
    list.entries.push_back(std::move(entry));
  }
  return AdapterStatus::Ok;
}

// The totals run from the station's creation, not from this open.
AdapterStatus SimulatedAdapter::counters(AdapterCounters& counters) {
  counters = {};
  if (!sample_) return AdapterStatus::Failed;
  counters = sample_->totals;
  return AdapterStatus::Ok;
}

// The station is captured by reference, so it must outlive every adapter made.
AdapterFactory simulatedAdapterFactory(SimulatedStation& station) {
  return [&station]() -> std::unique_ptr<WirelessAdapter> { return std::make_unique<SimulatedAdapter>(station); };
}

// Only the simulated adapter's interface has a gateway; any other name gives 0.
std::uint32_t SimulatedNetworkProbe::discoverGateway(const std::string& interfaceName) {
  return interfaceName == SimulatedAdapter::kName ? kSimulatedGateway : 0;
}

// Address 0 gives 0 without reading the station. Any other address, or a last sample without
// association, gives -1. The time comes from whichever adapter sampled last.
int SimulatedNetworkProbe::ping(std::uint32_t address) {
  if (address == 0) return 0;
  if (address != kSimulatedGateway) return -1;
  const int rtt = station_.lastRoundTripMs();
  return rtt > 0 ? rtt : -1;
}

}  // namespace corvanta::sim

namespace corvanta::sim {

// The station always sweeps all of 5 GHz into full5 and all of 2.4 GHz straight into bins24, so
// the channel range does not affect 2.4 GHz. In 5 GHz only bins from sweepRange5Mhz's start
// (raised to kSweepStartMhz5) through its end, and below kSweepBins5, are copied; each bin index
// is mhz - kSweepStartMhz5. The rest stay kUnmeasuredDbm. A reversed range leaves 5 GHz unmeasured
// but still returns true.
bool SimulatedAnalyzer::sweep(int lowChannel, int highChannel, std::span<std::int8_t, kSweepBins24> bins24,
                              std::span<std::int8_t, kSweepBins5> bins5) {
  std::array<std::int8_t, kSweepBins5> full5{};
  station_.sweep(bins24, full5);
  std::fill(bins5.begin(), bins5.end(), kUnmeasuredDbm);
  if (highChannel < lowChannel) return true;
  // The partial sweep covers the channels asked for, as the real analyzer
  // sweeps them.
  const FrequencyRangeMhz range = sweepRange5Mhz(lowChannel, highChannel);
  const int startMhz = range.startMhz;
  const int endMhz = range.endMhz;
  for (int mhz = std::max(startMhz, kSweepStartMhz5); mhz <= endMhz; ++mhz) {
    const auto bin = static_cast<std::size_t>(mhz - kSweepStartMhz5);
    if (bin >= kSweepBins5) break;
    bins5[bin] = full5[bin];
  }
  return true;
}

// The station is marked as carrying an analyzer when the factory is made, before any analyzer
// exists, so every sample from then on takes its noise from sweeps.
SpectrumAnalyzerFactory simulatedAnalyzerFactory(SimulatedStation& station) {
  station.carryAnalyzer();
  return [&station] { return std::make_unique<SimulatedAnalyzer>(station); };
}

}  // namespace corvanta::sim
