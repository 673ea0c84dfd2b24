#pragma once

// The machine's wireless interfaces as nl80211 lists them, for choosing an
// adapter and for showing what the machine has.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "survey/acquisition/network_manager_scan.h"
#include "survey/acquisition/nl80211_transport.h"

namespace corvanta {

// Every interface of NL80211_CMD_GET_INTERFACE that can be surveyed through
// (monitor and P2P-device interfaces left out), in kernel order. NoFamily
// (no wireless driver loaded) gives Ok and no interfaces.
NetlinkStatus dumpWirelessInterfaces(Nl80211Transport& transport, std::vector<InterfaceRecord>& interfaces);

// The kernel driver of a network interface: the name the link
// <sysfsNetRoot>/<name>/device/driver points to; empty when there is none.
std::string interfaceDriver(const std::filesystem::path& sysfsNetRoot, const std::string& name);

struct WirelessInterfaceInfo {
  std::string name;
  std::string driver;
  std::optional<std::uint32_t> phy;   // the N of phyN
  std::string mode;                   // "managed", "IBSS", ...
  bool associated = false;
  std::string ssid;                   // up to 32 raw bytes
  MacAddress bssid{};
  int frequencyMhz = 0;
  ScanMethod scanMethod = ScanMethod::CachedOnly;
};

struct WirelessInterfaceList {
  // Ok (the list may be empty: no wireless interface), or why netlink
  // could not be asked (Unavailable, TimedOut, ...).
  NetlinkStatus status = NetlinkStatus::Ok;
  std::vector<WirelessInterfaceInfo> interfaces;
};

WirelessInterfaceList listWirelessInterfaces(Nl80211Transport& transport, const ScanServices& services,
                                             const std::filesystem::path& sysfsNetRoot);

// The same over a new nl80211 socket, the system bus and /sys/class/net.
WirelessInterfaceList listWirelessInterfaces();

}  // namespace corvanta
