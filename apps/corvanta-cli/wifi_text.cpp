#include "wifi_text.h"

#include <cstdio>

#include "survey/acquisition/scan_rules.h"

namespace corvanta::cli {

std::string printableSsid(const std::string& ssid) {
  std::string out;
  for (const char c : ssid) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    }
  }
  return out;
}

std::string channelText(int frequencyMhz) {
  if (const auto channel = channelFromFrequency(frequencyMhz)) return std::to_string(*channel);
  return "not recorded";
}

std::string scanMethodKey(ScanMethod method) {
  switch (method) {
    case ScanMethod::NetworkManager: return "networkmanager";
    case ScanMethod::Direct: return "direct";
    case ScanMethod::CachedOnly: return "cached";
  }
  return "cached";
}

std::string scanMethodText(ScanMethod method) {
  switch (method) {
    case ScanMethod::NetworkManager: return "asks NetworkManager for new scans (D-Bus)";
    case ScanMethod::Direct: return "triggers new scans itself (the program has CAP_NET_ADMIN)";
    case ScanMethod::CachedOnly:
      return "reads the kernel's last scan results only (no NetworkManager, no CAP_NET_ADMIN); "
             "entries older than twice the scan interval are left out";
  }
  return {};
}

std::optional<std::string> wirelessListProblem(const WirelessInterfaceList& list) {
  switch (list.status) {
    case NetlinkStatus::Ok:
      if (list.interfaces.empty()) return "no wireless interface found on this machine";
      return std::nullopt;
    case NetlinkStatus::NoFamily:
      return "no wireless interface found on this machine (the kernel has no nl80211: no wireless driver is loaded)";
    case NetlinkStatus::Unavailable:
      return "no wireless interface found on this machine (no generic netlink socket could be opened to ask the "
             "kernel)";
    case NetlinkStatus::TimedOut:
      return "the kernel did not answer the question for wireless interfaces in time";
    default:
      return "cannot list the wireless interfaces (nl80211 refused the question)";
  }
}

}  // namespace corvanta::cli
