#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "survey/acquisition/network_probe.h"
#include "survey/acquisition/spectrum_analyzer.h"
#include "survey/acquisition/wireless_adapter.h"
#include "survey/sim/radio_environment.h"
#include "survey/sim/simulated_link.h"
#include "survey/sim/site.h"

namespace corvanta::sim {

// The surveyor's laptop on a simulated site: where it is, which access point
// it is associated with and the adapter's counter totals. The adapters the
// acquisition worker makes (one per measurement) all read it; each opened
// adapter takes one sample at the position set last. The site must outlive
// it. Thread-safe: the position is set on one thread and sampled on another.
class SimulatedStation {
 public:
  SimulatedStation(const Site& site, std::uint64_t seed);

  void setPosition(SitePoint position);
  SitePoint position() const;

  struct Sample {
    std::vector<RadioEnvironment::Heard> heard;   // strongest first
    std::optional<std::size_t> associated;        // index into the site's access points
    LinkSample link;                              // valid when associated
    AdapterCounters totals;                       // since the station was made
  };
  // The next sample at the current position: the association follows the
  // access points heard and the counters grow by the link's errors.
  Sample takeSample();
  // The round-trip time of the last sample's link, ms; 0 before any sample
  // or when not associated.
  int lastRoundTripMs() const;

  // One sweep of both bands at the current position, as an analyzer carried
  // by the surveyor would see it (each call is a sweep of its own).
  void sweep(std::span<std::int8_t> sweep24, std::span<std::int8_t> sweep5);

  // An analyzer is carried: the noise the adapter reports is then the
  // channel's noise in the sweep of the same measurement, so that the rate
  // follows the SNR that is recorded. A sweep taken before the sample (the
  // survey's own) is used by it; otherwise the sample takes the sweep ahead
  // and the next sweep at the same place (the one taken for the noise) is
  // that sweep.
  void carryAnalyzer();

  const Site& site() const { return site_; }

 private:
  struct Sweep {
    std::uint64_t number = 0;
    SitePoint position;
    std::array<std::int8_t, kSweepBins24> bins24{};
    std::array<std::int8_t, kSweepBins5> bins5{};
  };
  Sweep takeSweep();
  int noiseForSample(int channel, std::uint64_t sample);

  const Site& site_;
  const RadioEnvironment radio_;
  mutable std::mutex mutex_;
  bool analyzerCarried_ = false;
  std::optional<Sweep> sweptBefore_;   // swept since the last sample
  std::optional<Sweep> sweptAhead_;    // taken by a sample for the sweep to come
  SitePoint position_{};
  ClientAssociation association_;
  std::uint64_t nextSample_ = 0;
  AdapterCounters totals_;
  int lastRoundTripMs_ = 0;
  std::uint64_t nextSweep_ = 0;
};

// A WirelessAdapter over a SimulatedStation, named "sim0". While the station
// is associated it reports the link as the simulated survey records it;
// otherwise it reports the BSSID drivers give while not associated
// (44:44:44:44:44:44) and fails the other link queries. It cannot ask for a
// scan: the scan list is always the current one (ScanMethod::CachedOnly).
class SimulatedAdapter final : public WirelessAdapter {
 public:
  static constexpr const char* kName = "sim0";

  explicit SimulatedAdapter(SimulatedStation& station) : station_(station) {}
  ~SimulatedAdapter() override { close(); }

  int openByIndex(int index, bool checkSupport, std::string& name, std::string& description) override;
  int openByName(const std::string& name, bool checkSupport) override;
  void close() override;
  int checkSupport() override { return 0; }

  AdapterStatus signal(int& level, int& signalDbm, int& noiseDbm) override;
  AdapterStatus channel(int& channel) override;
  AdapterStatus bssid(MacAddress& bssid) override;
  AdapterStatus ssid(std::string& ssid) override;
  AdapterStatus rate(int& rateMbps) override;
  AdapterStatus security(SecurityCode& security) override;
  AdapterStatus mode(int& mode) override;
  AdapterStatus scanList(const MacAddress& excludeBssid, int excludeChannel, ScanList& list, int retries) override;
  int requestScan() override { return name_.empty() ? 1 : 0; }
  ScanMethod scanMethod() const override { return ScanMethod::CachedOnly; }
  AdapterStatus counters(AdapterCounters& counters) override;
  const std::string& name() const override { return name_; }

 private:
  int open();
  const SiteAccessPoint* associated() const;

  SimulatedStation& station_;
  std::string name_;
  std::optional<SimulatedStation::Sample> sample_;
};

// Makes SimulatedAdapters over the station.
AdapterFactory simulatedAdapterFactory(SimulatedStation& station);

// A dual-band analyzer (a Wi-Spy DBx) carried on the simulated site: its
// sweeps are the station's, at the station's position. A partial 5 GHz
// sweep leaves the bins outside its channels unmeasured, as the real one
// does.
class SimulatedAnalyzer final : public SpectrumAnalyzer {
 public:
  explicit SimulatedAnalyzer(SimulatedStation& station) : station_(station) {}
  bool connect() override { return true; }
  AnalyzerModel model() const override { return AnalyzerModel::Dbx; }
  std::string modelName() const override { return "simulated Wi-Spy DBx"; }
  bool sweep(int lowChannel, int highChannel, std::span<std::int8_t, kSweepBins24> bins24,
             std::span<std::int8_t, kSweepBins5> bins5) override;

 private:
  SimulatedStation& station_;
};

SpectrumAnalyzerFactory simulatedAnalyzerFactory(SimulatedStation& station);

// The gateway behind the simulated access points (192.168.1.1) answers
// with the round-trip time of the station's last sample.
class SimulatedNetworkProbe final : public NetworkProbe {
 public:
  explicit SimulatedNetworkProbe(const SimulatedStation& station) : station_(station) {}
  std::uint32_t discoverGateway(const std::string& interfaceName) override;
  int ping(std::uint32_t address) override;

 private:
  const SimulatedStation& station_;
};

}  // namespace corvanta::sim
