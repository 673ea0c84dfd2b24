#include "survey/acquisition/nl80211_adapter.h"

#include <linux/nl80211.h>

#include <algorithm>
#include <thread>

#include "survey/acquisition/scan_rules.h"
#include "survey/acquisition/wireless_interfaces.h"

namespace corvanta {

namespace {

AdapterStatus statusOfScanRead(NetlinkStatus status) {
  return status == NetlinkStatus::NotFound ? AdapterStatus::NotSupported : AdapterStatus::Failed;
}

}  // namespace

Nl80211Adapter::Nl80211Adapter(std::shared_ptr<Nl80211Transport> transport, Nl80211AdapterOptions options)
    : transport_(std::move(transport)), options_(std::move(options)) {}

Nl80211Adapter::~Nl80211Adapter() = default;

int Nl80211Adapter::openByIndex(int index, bool checkSupport, std::string& name, std::string& description) {
  name.clear();
  description.clear();
  close();
  if (!transport_ || index < 0) return kNoAdapter;
  std::vector<InterfaceRecord> interfaces;
  const NetlinkStatus status = dumpWirelessInterfaces(*transport_, interfaces);
  if (status == NetlinkStatus::PermissionDenied) return kAccessDenied;
  if (status != NetlinkStatus::Ok || static_cast<std::size_t>(index) >= interfaces.size()) return kNoAdapter;
  const InterfaceRecord& interface = interfaces[static_cast<std::size_t>(index)];
  name = interface.name;
  const std::string driver = interfaceDriver(options_.sysfsNetRoot, interface.name);
  description = driver.empty() ? std::string("nl80211") : driver + " (nl80211)";
  return openInterface(interface, checkSupport);
}

int Nl80211Adapter::openByName(const std::string& name, bool checkSupport) {
  close();
  if (!transport_) return kNoAdapter;
  std::vector<InterfaceRecord> interfaces;
  const NetlinkStatus status = dumpWirelessInterfaces(*transport_, interfaces);
  if (status == NetlinkStatus::PermissionDenied) return kAccessDenied;
  if (status != NetlinkStatus::Ok) return kNoAdapter;
  const auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                  [&](const InterfaceRecord& interface) { return interface.name == name; });
  if (found == interfaces.end()) return kNoAdapter;
  return openInterface(*found, checkSupport);
}

int Nl80211Adapter::openInterface(const InterfaceRecord& interface, bool checkSupport) {
  interface_ = interface;
  name_ = interface.name;
  if (!checkSupport) return kOpened;
  return this->checkSupport() == 0 ? kOpened : kNotUsable;
}

void Nl80211Adapter::close() {
  interface_.reset();
  name_.clear();
  association_.reset();
  method_.reset();
  networkManagerPath_.clear();
}

int Nl80211Adapter::checkSupport() {
  if (!interface_) return 1;
  switch (interface_->type) {
    case NL80211_IFTYPE_STATION:
    case NL80211_IFTYPE_ADHOC:
    case NL80211_IFTYPE_P2P_CLIENT:
      return 0;
    default:
      return 1;
  }
}

const Nl80211Association& Nl80211Adapter::association() {
  if (association_) return *association_;
  association_.emplace();
  Nl80211Association& current = *association_;
  if (!interface_ || !transport_) return current;

  Nl80211Request request;
  request.ifindex = interface_->ifindex;
  request.command = NL80211_CMD_GET_SCAN;
  request.dump = true;
  std::vector<NetlinkMessage> answers;
  if (transport_->exchange(request, answers) != NetlinkStatus::Ok) return current;
  ScanDump dump = decodeScanDump(answers, MacAddress{}, -1, std::nullopt);
  if (!dump.associated) return current;
  current.bss = std::move(dump.associated);
  current.status = AdapterStatus::Ok;

  // The access point as a station entry of this interface: what the
  // interface hears of it and sends to it.
  request.command = NL80211_CMD_GET_STATION;
  request.dump = false;
  request.mac = current.bss->bssid;
  if (transport_->exchange(request, answers) == NetlinkStatus::Ok) {
    for (const NetlinkMessage& answer : answers) {
      if (auto station = decodeStation(answer); station && station->mac == current.bss->bssid) {
        current.station = std::move(station);
        break;
      }
    }
  }

  request.command = NL80211_CMD_GET_SURVEY;
  request.dump = true;
  request.mac.reset();
  if (transport_->exchange(request, answers) == NetlinkStatus::Ok) {
    current.noiseDbm = noiseFromSurvey(answers, current.bss->frequencyMhz);
  }
  return current;
}

AdapterStatus Nl80211Adapter::signal(int& level, int& signalDbm, int& noiseDbm) {
  level = 0;
  signalDbm = -100;
  noiseDbm = -100;
  const Nl80211Association& current = association();
  if (current.status != AdapterStatus::Ok) return current.status;
  if (current.station && current.station->signalDbm) {
    signalDbm = *current.station->signalDbm;
  } else if (current.bss->signalMbm) {
    signalDbm = dbmFromMbm(*current.bss->signalMbm);
  } else {
    return AdapterStatus::NotSupported;
  }
  level = std::clamp(signalDbm + 100, 0, 100);
  noiseDbm = current.noiseDbm;
  return AdapterStatus::Ok;
}

AdapterStatus Nl80211Adapter::channel(int& channel) {
  channel = 0;
  const Nl80211Association& current = association();
  if (current.status != AdapterStatus::Ok) return current.status;
  const auto number = channelFromFrequency(current.bss->frequencyMhz);
  if (!number) return AdapterStatus::OutOfRange;
  channel = *number;
  return AdapterStatus::Ok;
}

AdapterStatus Nl80211Adapter::bssid(MacAddress& bssid) {
  bssid = MacAddress{};
  const Nl80211Association& current = association();
  if (current.status != AdapterStatus::Ok) return current.status;
  bssid = current.bss->bssid;
  return AdapterStatus::Ok;
}

AdapterStatus Nl80211Adapter::ssid(std::string& ssid) {
  ssid.clear();
  const Nl80211Association& current = association();
  if (current.status != AdapterStatus::Ok) return current.status;
  ssid = ssidFromIes(current.bss->ies);
  // A hidden network's beacon has no SSID; the interface knows what it joined.
  if (ssid.empty() && interface_) ssid = interface_->ssid;
  return AdapterStatus::Ok;
}

AdapterStatus Nl80211Adapter::rate(int& rateMbps) {
  rateMbps = 0;
  const Nl80211Association& current = association();
  if (current.status != AdapterStatus::Ok) return current.status;
  if (!current.station || !current.station->txBitrate100kbps) return AdapterStatus::Failed;
  rateMbps = mbpsFrom100kbps(*current.station->txBitrate100kbps);
  return AdapterStatus::Ok;
}

AdapterStatus Nl80211Adapter::security(SecurityCode& security) {
  security = static_cast<SecurityCode>(-1);
  const Nl80211Association& current = association();
  if (current.status != AdapterStatus::Ok) return current.status;
  security = securityFromIes(current.bss->privacy(), current.bss->ies);
  return AdapterStatus::Ok;
}

AdapterStatus Nl80211Adapter::mode(int& mode) {
  mode = -1;
  const Nl80211Association& current = association();
  if (current.status != AdapterStatus::Ok) return current.status;
  const bool adHoc = (current.bss->capability & 0x0002) != 0 ||
                     current.bss->status == static_cast<std::uint32_t>(NL80211_BSS_STATUS_IBSS_JOINED);
  mode = adHoc ? kModeAdHoc : kModeInfrastructure;
  return AdapterStatus::Ok;
}

AdapterStatus Nl80211Adapter::counters(AdapterCounters& counters) {
  counters = AdapterCounters{};
  const Nl80211Association& current = association();
  if (current.status != AdapterStatus::Ok) return current.status;
  if (!current.station) return AdapterStatus::Failed;
  counters = countersFromStation(*current.station);
  return AdapterStatus::Ok;
}

AdapterStatus Nl80211Adapter::scanList(const MacAddress& excludeBssid, int excludeChannel, ScanList& list,
                                       int retries) {
  list = ScanList{};
  if (!interface_ || !transport_) return AdapterStatus::Failed;
  std::optional<std::uint32_t> maxAgeMs;
  if (options_.actScanFrequencySeconds > 0 && scanMethod() == ScanMethod::CachedOnly) {
    maxAgeMs = static_cast<std::uint32_t>(options_.actScanFrequencySeconds) * 2000U;
  }
  Nl80211Request request;
  request.command = NL80211_CMD_GET_SCAN;
  request.dump = true;
  request.ifindex = interface_->ifindex;
  std::vector<NetlinkMessage> answers;
  const int reads = std::max(retries, 1);
  for (int read = 0; read < reads; ++read) {
    if (read > 0 && options_.sleep) options_.sleep(std::chrono::milliseconds(250));
    const NetlinkStatus status = transport_->exchange(request, answers);
    if (status != NetlinkStatus::Ok) return statusOfScanRead(status);
    list = decodeScanDump(answers, excludeBssid, excludeChannel, maxAgeMs).list;
    if (!list.entries.empty()) break;
  }
  return AdapterStatus::Ok;
}

ScanMethod Nl80211Adapter::scanMethod() const {
  if (!interface_) return ScanMethod::CachedOnly;
  if (!method_) method_ = chooseScanMethod(options_.scanServices, interface_->name, networkManagerPath_);
  return *method_;
}

int Nl80211Adapter::triggerDirectScan() {
  Nl80211Request request;
  request.command = NL80211_CMD_TRIGGER_SCAN;
  request.ifindex = interface_->ifindex;
  std::vector<NetlinkMessage> answers;
  const NetlinkStatus status = transport_->exchange(request, answers);
  // A scan already running (EBUSY) answers the request as well as a new one.
  return status == NetlinkStatus::Ok || status == NetlinkStatus::Busy ? 0 : 1;
}

int Nl80211Adapter::requestScan() {
  if (!interface_ || !transport_) return 1;
  switch (scanMethod()) {
    case ScanMethod::NetworkManager: {
      const NetworkManagerResult result =
          options_.scanServices.requestScan ? options_.scanServices.requestScan(networkManagerPath_)
                                            : NetworkManagerResult::Failed;
      if (result == NetworkManagerResult::Ok || result == NetworkManagerResult::RateLimited) return 0;
      // NetworkManager said no but the process may scan itself.
      if (options_.scanServices.hasNetAdmin && options_.scanServices.hasNetAdmin()) return triggerDirectScan();
      return 1;
    }
    case ScanMethod::Direct:
      return triggerDirectScan();
    case ScanMethod::CachedOnly:
      break;
  }
  return static_cast<int>(AdapterStatus::NotSupported);
}

AdapterFactory systemAdapterFactory(std::function<int()> actScanFrequencySeconds) {
  return [actScanFrequencySeconds = std::move(actScanFrequencySeconds)]() -> std::unique_ptr<WirelessAdapter> {
    Nl80211AdapterOptions options;
    options.actScanFrequencySeconds = actScanFrequencySeconds ? actScanFrequencySeconds() : 0;
    options.scanServices = ScanServices::system();
    options.sleep = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    return std::make_unique<Nl80211Adapter>(std::make_shared<LibnlTransport>(), std::move(options));
  };
}

}  // namespace corvanta
