#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "survey/acquisition/network_manager_scan.h"
#include "survey/acquisition/nl80211_decode.h"
#include "survey/acquisition/nl80211_transport.h"
#include "survey/acquisition/wireless_adapter.h"

namespace corvanta {

struct Nl80211AdapterOptions {
  // The setting "ActScanFreq" in seconds (0 off). Without a way to ask for
  // scans, results older than twice this are left out of the scan list.
  int actScanFrequencySeconds = 0;
  // How scans are asked for; empty functions count as unavailable.
  ScanServices scanServices;
  // Waits between scan-list reads that came back empty.
  std::function<void(std::chrono::milliseconds)> sleep;
  std::filesystem::path sysfsNetRoot = "/sys/class/net";
};

// What an Nl80211Adapter read of its association: the BSS, the station
// entry of its BSSID and the noise of its channel.
struct Nl80211Association {
  AdapterStatus status = AdapterStatus::Failed;   // Ok when associated
  std::optional<BssRecord> bss;
  std::optional<StationRecord> station;
  int noiseDbm = -100;
};

// A Wi-Fi interface read through nl80211. The associated access point comes
// from the scan dump's BSS marked associated (SSID, BSSID, channel,
// security, mode), the station entry of that BSSID (signal, transmit rate,
// counters) and the survey of the channel in use (noise). These are read
// once, at the first query after opening: an adapter object lives for one
// measurement. An interface that is not associated, or that disappears,
// makes the queries return Failed with cleared outputs; nothing throws.
// Used on one thread.
class Nl80211Adapter final : public WirelessAdapter {
 public:
  Nl80211Adapter(std::shared_ptr<Nl80211Transport> transport, Nl80211AdapterOptions options);
  ~Nl80211Adapter() override;

  void setActScanFrequency(int seconds) { options_.actScanFrequencySeconds = seconds; }

  int openByIndex(int index, bool checkSupport, std::string& name, std::string& description) override;
  int openByName(const std::string& name, bool checkSupport) override;
  void close() override;
  // 0 for a station or IBSS interface (one that hears access points as a
  // client does), 1 for anything else or when not open. The check reads
  // only the interface type the open already has, so it needs no
  // AdapterSupportCache: opening with the check asks it directly.
  int checkSupport() override;

  // level = signal + 100 (0..100); noise from the channel survey, -100 when
  // the driver has none. Not associated: Failed, signal and noise -100.
  AdapterStatus signal(int& level, int& signalDbm, int& noiseDbm) override;
  // Out of range (channel 0) on a 6 GHz or 60 GHz association.
  AdapterStatus channel(int& channel) override;
  AdapterStatus bssid(MacAddress& bssid) override;
  AdapterStatus ssid(std::string& ssid) override;
  // The station's current transmit rate.
  AdapterStatus rate(int& rateMbps) override;
  AdapterStatus security(SecurityCode& security) override;
  AdapterStatus mode(int& mode) override;
  AdapterStatus scanList(const MacAddress& excludeBssid, int excludeChannel, ScanList& list, int retries) override;
  // NetworkManager: 0 when asked or refused for now ("Scanning not allowed");
  // direct: 0 when triggered or busy; cached only: 4 (not supported).
  int requestScan() override;
  ScanMethod scanMethod() const override;
  // The station counters standing for the survey's four (see
  // countersFromStation); Failed when not associated.
  AdapterStatus counters(AdapterCounters& counters) override;
  const std::string& name() const override { return name_; }

 private:
  int openInterface(const InterfaceRecord& interface, bool checkSupport);
  const Nl80211Association& association();
  int triggerDirectScan();

  std::shared_ptr<Nl80211Transport> transport_;
  Nl80211AdapterOptions options_;
  std::optional<InterfaceRecord> interface_;
  std::string name_;
  std::optional<Nl80211Association> association_;
  mutable std::optional<ScanMethod> method_;
  mutable std::string networkManagerPath_;
};

// The adapters of this machine for the acquisition worker: each one over a
// new nl80211 socket, asking for scans as the machine allows (NetworkManager,
// a direct trigger, or cached results only), with the scan interval that
// `actScanFrequencySeconds` gives when the adapter is made.
AdapterFactory systemAdapterFactory(std::function<int()> actScanFrequencySeconds);

}  // namespace corvanta
