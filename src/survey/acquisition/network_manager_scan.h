#pragma once

// Fresh scans without root. The kernel only lets a process with
// CAP_NET_ADMIN trigger a scan; a desktop user asks NetworkManager instead
// (Device.Wireless.RequestScan over the system D-Bus, which polkit allows
// the local active user). Every D-Bus call waits at most a time-out.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "survey/acquisition/wireless_adapter.h"

namespace corvanta {

enum class NetworkManagerResult {
  Ok,                 // found / the scan was requested
  RateLimited,        // "Scanning not allowed ..." now: no error, the last results stay
  NoBus,              // no system bus
  NoNetworkManager,   // NetworkManager does not run
  UnknownDevice,      // NetworkManager does not know the interface
  NotWireless,        // the device has no wireless interface on the bus
  Denied,             // polkit or the bus policy said no
  TimedOut,
  Failed,
};

std::string_view networkManagerResultName(NetworkManagerResult result);

// What a D-Bus error (its name and message) means for a scan request.
NetworkManagerResult classifyNetworkManagerError(std::string_view name, std::string_view message);

// The object path of the NetworkManager device of an interface
// (GetDeviceByIpIface).
NetworkManagerResult findNetworkManagerDevice(const std::string& interfaceName, std::chrono::milliseconds timeout,
                                              std::string& objectPath);

// Asks NetworkManager to scan on a device (RequestScan with no options).
NetworkManagerResult requestNetworkManagerScan(const std::string& objectPath, std::chrono::milliseconds timeout);

// Whether this process may trigger scans itself (CAP_NET_ADMIN effective).
bool processHasNetAdmin();

// The services a scan request uses, replaceable in tests.
struct ScanServices {
  std::function<NetworkManagerResult(const std::string& interfaceName, std::string& objectPath)> findDevice;
  std::function<NetworkManagerResult(const std::string& objectPath)> requestScan;
  std::function<bool()> hasNetAdmin;

  // The real ones: the system bus with `timeout` per call, capget.
  static ScanServices system(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
};

// The method an interface gets: NetworkManager when it knows the interface,
// else a direct trigger with CAP_NET_ADMIN, else the kernel's cached results.
// `objectPath` is set to the device's path for NetworkManager.
ScanMethod chooseScanMethod(const ScanServices& services, const std::string& interfaceName, std::string& objectPath);

}  // namespace corvanta
