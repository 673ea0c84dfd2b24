#pragma once

// Records from nl80211 answers. These functions take the bytes of one
// netlink message (netlink header, generic netlink header, attributes) as
// the kernel sends them and never trust a length in them: every message,
// attribute and nested attribute is checked against what encloses it, and
// an attribute too short for its type counts as absent. They keep no state
// and touch no socket, so they are tested from recorded bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "survey/acquisition/wireless_adapter.h"

namespace corvanta {

using NetlinkMessage = std::vector<std::uint8_t>;

// The attributes of one nesting level, by type; a repeated type keeps the
// last. Views into the message bytes.
class NetlinkAttributes {
 public:
  // Parses a run of attributes; a header whose length runs past the run, or
  // is shorter than a header, ends the run (what came before is kept).
  static NetlinkAttributes parse(std::span<const std::uint8_t> bytes);
  // The attributes of a generic netlink message: an empty table when the
  // message is shorter than its headers or its length field says.
  static NetlinkAttributes parseMessage(std::span<const std::uint8_t> message);

  bool has(int type) const;
  std::span<const std::uint8_t> bytes(int type) const;
  // A value of the type's size; none when the attribute is absent or shorter.
  std::optional<std::uint8_t> u8(int type) const;
  std::optional<std::uint16_t> u16(int type) const;
  std::optional<std::uint32_t> u32(int type) const;
  std::optional<std::uint64_t> u64(int type) const;
  std::optional<std::int32_t> s32(int type) const;
  NetlinkAttributes nested(int type) const;

 private:
  struct Attribute {
    int type;
    std::span<const std::uint8_t> payload;
  };
  std::vector<Attribute> attributes_;
};

// The generic netlink command of a message; none when it is too short.
std::optional<std::uint8_t> genlCommand(std::span<const std::uint8_t> message);

// Splits a buffer of back-to-back netlink messages (as one recv gives them);
// stops at the first message whose length does not fit.
std::vector<std::span<const std::uint8_t>> splitNetlinkMessages(std::span<const std::uint8_t> buffer);

// An interface from NL80211_CMD_GET_INTERFACE (NEW_INTERFACE answers).
struct InterfaceRecord {
  std::uint32_t ifindex = 0;
  std::string name;
  std::uint32_t type = 0;           // nl80211_iftype
  std::optional<std::uint32_t> wiphy;
  std::string ssid;                 // the SSID it is connected to, when it says
  std::optional<std::uint32_t> frequencyMhz;
};

// Decodes an interface; none when the message lacks an index or name, or is
// a monitor or P2P-device interface (they cannot be surveyed through).
std::optional<InterfaceRecord> decodeInterface(std::span<const std::uint8_t> message);

// "managed", "IBSS", "AP", ... for an nl80211 interface type.
std::string interfaceTypeName(std::uint32_t type);

// A BSS from the scan dump (NL80211_CMD_NEW_SCAN_RESULTS answers).
struct BssRecord {
  MacAddress bssid{};
  int frequencyMhz = 0;
  std::optional<int> signalMbm;     // 1/100 dBm
  std::uint16_t capability = 0;
  std::vector<std::uint8_t> ies;    // probe-response IEs, else beacon IEs
  std::optional<std::uint32_t> seenMsAgo;
  std::optional<std::uint32_t> status;   // nl80211_bss_status when this BSS is used

  bool privacy() const { return (capability & 0x0010) != 0; }
  bool associated() const;          // authenticated, associated or an IBSS joined
};

// Decodes a BSS; none when the message has no BSS nest, no 6-byte BSSID or
// no frequency.
std::optional<BssRecord> decodeBss(std::span<const std::uint8_t> message);

// The scan entry of a BSS: SSID (element 0, up to 32 raw bytes), channel,
// signal (mBm rounded to dBm), security, mode (IBSS capability bit: ad hoc,
// else infrastructure) and highest rate. None when the BSS is on a band the
// survey file cannot hold (6 GHz, 60 GHz).
std::optional<ScanEntry> scanEntryFromBss(const BssRecord& bss);

// A whole scan dump, in dump order, under the scan-list rules.
struct ScanDump {
  ScanList list;
  std::optional<BssRecord> associated;   // the BSS the interface uses, if any
};

// Decodes every message of a scan dump. Entries older than `maxAgeMs` (when
// given) are left out; the associated BSS is never aged out.
ScanDump decodeScanDump(std::span<const NetlinkMessage> messages, const MacAddress& excludeBssid,
                        int excludeChannel, std::optional<std::uint32_t> maxAgeMs);

// The associated access point as seen by the station (NL80211_CMD_GET_STATION).
struct StationRecord {
  MacAddress mac{};
  std::optional<int> signalDbm;
  std::optional<std::uint32_t> txBitrate100kbps;
  std::optional<std::uint32_t> txFailed;
  std::optional<std::uint32_t> txRetries;
  std::optional<std::uint64_t> rxDropMisc;
  std::optional<std::uint32_t> fcsErrors;
  std::optional<std::uint32_t> beaconLoss;
};

std::optional<StationRecord> decodeStation(std::span<const std::uint8_t> message);

// The survey counters of the adapter from station counters (nl80211 has no
// Ethernet-style counters):
//   transmit errors  = tx_failed (frames the station gave up on),
//   receive errors   = rx_drop_misc + FCS errors (frames received and lost),
//   one collision    = tx_retries (frames that needed a retry),
//   more collisions  = beacon_loss (times the AP's beacons were missed).
// Alignment errors have no counterpart and are not recorded. A counter the
// driver does not report stays 0.
AdapterCounters countersFromStation(const StationRecord& station);

// One channel of NL80211_CMD_GET_SURVEY.
struct SurveyRecord {
  std::uint32_t frequencyMhz = 0;
  std::optional<int> noiseDbm;
  bool inUse = false;
};

std::optional<SurveyRecord> decodeSurvey(std::span<const std::uint8_t> message);

// The noise of the in-use channel (else of `frequencyMhz`); -100 when the
// driver gives none.
int noiseFromSurvey(std::span<const NetlinkMessage> messages, int frequencyMhz);

// The tx bitrate in whole Mbit/s from 100 kbit/s units, rounded.
int mbpsFrom100kbps(std::uint32_t value);

// dBm from mBm, rounded to the nearest (-4550 gives -46).
int dbmFromMbm(int mbm);

}  // namespace corvanta
