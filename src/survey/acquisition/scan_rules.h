#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "survey/acquisition/wireless_adapter.h"

namespace corvanta {

// The channel number the survey file records for a centre frequency in MHz.
//   2412..2483 MHz: (f - 2412) / 5 + 1 (channels 1 to 13); 2484 MHz: 14.
//   5000..5924 MHz: (f - 5000) / 5 (channels 0 to 184).
//   5925..7125 MHz (6 GHz) and 57000..71000 MHz (60 GHz): none. Their
//   channel numbers would collide with the 2.4 GHz ones in the file, so
//   such BSSs are not recorded but counted as skipped.
//   Any other frequency (4.9 GHz public-safety channels, ...): the
//   frequency in MHz stands as the channel number.
std::optional<int> channelFromFrequency(int frequencyMhz);

// Whether a frequency lies on a band the survey file cannot hold.
bool isUnrecordableFrequency(int frequencyMhz);

// The security of a BSS from its capability privacy bit and its information
// elements (id byte, length byte, body; as a beacon or probe response
// carries them, without the fixed fields).
//   No privacy bit: Clear. Privacy bit: WEP, raised while walking the
//   elements (only when the list holds at least 13 bytes):
//   - RSN (48) of version 1: a body shorter than 12 bytes gives WPA2; else
//     a pairwise cipher CCMP (00-0F-AC-04), GCMP (-08), GCMP-256 (-09) or
//     CCMP-256 (-0A) gives WPA2, TKIP (-02) at least WPA; an AKM suite SAE
//     (-08, -09, -18, -19) or OWE (-12) gives WPA2 (the file has no code for
//     WPA3 or OWE).
//   - vendor element (221) 00-50-F2-01 (WPA) gives WPA.
// The walk never reads past the list or past an element: an element whose
// length runs past the end of the list ends the walk.
SecurityCode securityFromIes(bool privacy, std::span<const std::uint8_t> ies);

// The highest data rate in Mbit/s (rounded to the nearest) a BSS offers,
// from its information elements; 0 when they name none. See scan_rules.cpp
// for the formula of each generation.
int highestRateMbps(std::span<const std::uint8_t> ies);

// The SSID of a BSS from its information elements (element 0), as up to 32
// raw bytes; empty when hidden or missing.
std::string ssidFromIes(std::span<const std::uint8_t> ies);

// Adds one heard access point to a scan list under the scan-list rules: an
// entry whose signal is 0 dBm or above is dropped (no real reading), and so
// is the excluded (associated) BSSID on its channel and a repeat of a BSSID
// on a channel already listed. Returns whether the entry was added.
bool addToScanList(ScanList& list, const ScanEntry& entry, const MacAddress& excludeBssid,
                   int excludeChannel);

}  // namespace corvanta
