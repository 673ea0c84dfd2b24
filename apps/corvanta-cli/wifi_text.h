#pragma once

#include <optional>
#include <string>

#include "survey/acquisition/wireless_adapter.h"
#include "survey/acquisition/wireless_interfaces.h"

namespace corvanta::cli {

// An SSID for a terminal: printable ASCII as it is, a backslash as "\\" and
// every other byte as "\xNN", so that no SSID can move the cursor or hide
// itself; the empty SSID of a hidden network as is.
std::string printableSsid(const std::string& ssid);

// The channel of a frequency as the survey file records it, or "not
// recorded" for the bands the file cannot hold.
std::string channelText(int frequencyMhz);

// "networkmanager", "direct", "cached": the method as a JSON value.
std::string scanMethodKey(ScanMethod method);

// The method as a sentence for people.
std::string scanMethodText(ScanMethod method);

// Why the listing cannot be shown (no wireless interface, no netlink), or
// nothing when it can.
std::optional<std::string> wirelessListProblem(const WirelessInterfaceList& list);

}  // namespace corvanta::cli
