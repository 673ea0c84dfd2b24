#include "survey/acquisition/nl80211_decode.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>

#include <algorithm>
#include <cstring>

#include "survey/acquisition/scan_rules.h"

namespace corvanta {

namespace {

constexpr std::size_t kAttributeHeader = 4;   // nla_len (u16), nla_type (u16)
constexpr std::size_t kMessageHeader = sizeof(nlmsghdr);
constexpr std::size_t kGenericHeader = sizeof(genlmsghdr);

constexpr std::size_t align4(std::size_t length) { return (length + 3) & ~std::size_t{3}; }

template <typename T>
T readHost(std::span<const std::uint8_t> bytes) {
  T value;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

// An attribute's value of type T: none when the payload is shorter than T.
template <typename T>
std::optional<T> readValue(std::span<const std::uint8_t> payload) {
  if (payload.size() < sizeof(T)) return std::nullopt;
  return readHost<T>(payload);
}

// The span of one whole netlink message at the start of `buffer`; none when
// its length field is below a header or past the buffer.
std::optional<std::span<const std::uint8_t>> firstMessage(std::span<const std::uint8_t> buffer) {
  if (buffer.size() < kMessageHeader) return std::nullopt;
  const auto length = readHost<std::uint32_t>(buffer);
  if (length < kMessageHeader || length > buffer.size()) return std::nullopt;
  return buffer.first(length);
}

}  // namespace

NetlinkAttributes NetlinkAttributes::parse(std::span<const std::uint8_t> bytes) {
  NetlinkAttributes result;
  std::size_t offset = 0;
  while (offset + kAttributeHeader <= bytes.size()) {
    const auto length = readHost<std::uint16_t>(bytes.subspan(offset));
    const auto type = readHost<std::uint16_t>(bytes.subspan(offset + 2));
    if (length < kAttributeHeader || offset + length > bytes.size()) break;
    result.attributes_.push_back(
        {type & NLA_TYPE_MASK, bytes.subspan(offset + kAttributeHeader, length - kAttributeHeader)});
    offset += align4(length);
  }
  return result;
}

NetlinkAttributes NetlinkAttributes::parseMessage(std::span<const std::uint8_t> message) {
  const auto whole = firstMessage(message);
  if (!whole || whole->size() < kMessageHeader + kGenericHeader) return {};
  return parse(whole->subspan(kMessageHeader + kGenericHeader));
}

bool NetlinkAttributes::has(int type) const {
  return std::any_of(attributes_.begin(), attributes_.end(), [type](const Attribute& a) { return a.type == type; });
}

std::span<const std::uint8_t> NetlinkAttributes::bytes(int type) const {
  for (auto it = attributes_.rbegin(); it != attributes_.rend(); ++it) {
    if (it->type == type) return it->payload;
  }
  return {};
}

std::optional<std::uint8_t> NetlinkAttributes::u8(int type) const { return readValue<std::uint8_t>(bytes(type)); }
std::optional<std::uint16_t> NetlinkAttributes::u16(int type) const { return readValue<std::uint16_t>(bytes(type)); }
std::optional<std::uint32_t> NetlinkAttributes::u32(int type) const { return readValue<std::uint32_t>(bytes(type)); }
std::optional<std::uint64_t> NetlinkAttributes::u64(int type) const { return readValue<std::uint64_t>(bytes(type)); }
std::optional<std::int32_t> NetlinkAttributes::s32(int type) const { return readValue<std::int32_t>(bytes(type)); }

NetlinkAttributes NetlinkAttributes::nested(int type) const { return parse(bytes(type)); }

std::optional<std::uint8_t> genlCommand(std::span<const std::uint8_t> message) {
  const auto whole = firstMessage(message);
  if (!whole || whole->size() < kMessageHeader + kGenericHeader) return std::nullopt;
  return (*whole)[kMessageHeader];
}

std::vector<std::span<const std::uint8_t>> splitNetlinkMessages(std::span<const std::uint8_t> buffer) {
  std::vector<std::span<const std::uint8_t>> messages;
  std::size_t offset = 0;
  while (offset < buffer.size()) {
    const auto message = firstMessage(buffer.subspan(offset));
    if (!message) break;
    messages.push_back(*message);
    offset += align4(message->size());
  }
  return messages;
}

std::optional<InterfaceRecord> decodeInterface(std::span<const std::uint8_t> message) {
  const NetlinkAttributes attributes = NetlinkAttributes::parseMessage(message);
  const auto ifindex = attributes.u32(NL80211_ATTR_IFINDEX);
  const auto name = attributes.bytes(NL80211_ATTR_IFNAME);
  if (!ifindex || name.empty()) return std::nullopt;
  InterfaceRecord record;
  record.ifindex = *ifindex;
  // A NUL-terminated name of at most 15 characters.
  const auto length = std::min<std::ptrdiff_t>(std::find(name.begin(), name.end(), std::uint8_t{0}) - name.begin(), 15);
  record.name.assign(name.begin(), name.begin() + length);
  if (record.name.empty()) return std::nullopt;
  record.type = attributes.u32(NL80211_ATTR_IFTYPE).value_or(NL80211_IFTYPE_UNSPECIFIED);
  if (record.type == NL80211_IFTYPE_MONITOR || record.type == NL80211_IFTYPE_P2P_DEVICE) return std::nullopt;
  record.wiphy = attributes.u32(NL80211_ATTR_WIPHY);
  const auto ssid = attributes.bytes(NL80211_ATTR_SSID);
  record.ssid.assign(ssid.begin(), ssid.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(ssid.size(), 32)));
  record.frequencyMhz = attributes.u32(NL80211_ATTR_WIPHY_FREQ);
  return record;
}

std::string interfaceTypeName(std::uint32_t type) {
  switch (type) {
    case NL80211_IFTYPE_ADHOC: return "IBSS";
    case NL80211_IFTYPE_STATION: return "managed";
    case NL80211_IFTYPE_AP: return "AP";
    case NL80211_IFTYPE_AP_VLAN: return "AP/VLAN";
    case NL80211_IFTYPE_WDS: return "WDS";
    case NL80211_IFTYPE_MONITOR: return "monitor";
    case NL80211_IFTYPE_MESH_POINT: return "mesh point";
    case NL80211_IFTYPE_P2P_CLIENT: return "P2P-client";
    case NL80211_IFTYPE_P2P_GO: return "P2P-GO";
    case NL80211_IFTYPE_P2P_DEVICE: return "P2P-device";
    case NL80211_IFTYPE_OCB: return "outside context of a BSS";
    default: return "unknown";
  }
}

bool BssRecord::associated() const {
  return status && (*status == NL80211_BSS_STATUS_ASSOCIATED || *status == NL80211_BSS_STATUS_IBSS_JOINED);
}

std::optional<BssRecord> decodeBss(std::span<const std::uint8_t> message) {
  const NetlinkAttributes bss = NetlinkAttributes::parseMessage(message).nested(NL80211_ATTR_BSS);
  const auto bssid = bss.bytes(NL80211_BSS_BSSID);
  const auto frequency = bss.u32(NL80211_BSS_FREQUENCY);
  if (bssid.size() != 6 || !frequency || *frequency > 1000000) return std::nullopt;
  BssRecord record;
  std::copy(bssid.begin(), bssid.end(), record.bssid.begin());
  record.frequencyMhz = static_cast<int>(*frequency);
  if (const auto mbm = bss.s32(NL80211_BSS_SIGNAL_MBM)) {
    record.signalMbm = *mbm;
  } else if (const auto quality = bss.u8(NL80211_BSS_SIGNAL_UNSPEC)) {
    // A driver without dBm gives a quality of 0 to 100; read as the
    // Native Wi-Fi quality scale, -100 to -50 dBm.
    record.signalMbm = ((std::min<int>(*quality, 100) + 1) / 2 - 100) * 100;
  }
  record.capability = bss.u16(NL80211_BSS_CAPABILITY).value_or(0);
  auto ies = bss.bytes(NL80211_BSS_INFORMATION_ELEMENTS);
  if (ies.empty()) ies = bss.bytes(NL80211_BSS_BEACON_IES);
  record.ies.assign(ies.begin(), ies.end());
  record.seenMsAgo = bss.u32(NL80211_BSS_SEEN_MS_AGO);
  record.status = bss.u32(NL80211_BSS_STATUS);
  return record;
}

int dbmFromMbm(int mbm) { return mbm >= 0 ? (mbm + 50) / 100 : -((-mbm + 50) / 100); }

std::optional<ScanEntry> scanEntryFromBss(const BssRecord& bss) {
  const auto channel = channelFromFrequency(bss.frequencyMhz);
  if (!channel) return std::nullopt;
  ScanEntry entry;
  entry.bssid = bss.bssid;
  entry.channel = *channel;
  entry.ssid = ssidFromIes(bss.ies);
  // No signal at all is no reading: 0 dBm, which the scan-list rules drop.
  entry.signalDbm = bss.signalMbm ? dbmFromMbm(*bss.signalMbm) : 0;
  entry.noiseDbm = -100;
  entry.rateMbps = highestRateMbps(bss.ies);
  entry.security = securityFromIes(bss.privacy(), bss.ies);
  entry.mode = (bss.capability & 0x0002) != 0 ? kModeAdHoc : kModeInfrastructure;
  return entry;
}

ScanDump decodeScanDump(std::span<const NetlinkMessage> messages, const MacAddress& excludeBssid,
                        int excludeChannel, std::optional<std::uint32_t> maxAgeMs) {
  ScanDump dump;
  for (const NetlinkMessage& message : messages) {
    if (genlCommand(message) != NL80211_CMD_NEW_SCAN_RESULTS) continue;
    auto bss = decodeBss(message);
    if (!bss) continue;
    const bool associated = bss->associated();
    if (!associated && maxAgeMs && bss->seenMsAgo && *bss->seenMsAgo > *maxAgeMs) continue;
    if (const auto entry = scanEntryFromBss(*bss)) {
      addToScanList(dump.list, *entry, excludeBssid, excludeChannel);
    } else if (!associated) {
      ++dump.list.skippedOtherBands;
    }
    if (associated && !dump.associated) dump.associated = std::move(bss);
  }
  return dump;
}

std::optional<StationRecord> decodeStation(std::span<const std::uint8_t> message) {
  const NetlinkAttributes attributes = NetlinkAttributes::parseMessage(message);
  const auto mac = attributes.bytes(NL80211_ATTR_MAC);
  if (mac.size() != 6 || !attributes.has(NL80211_ATTR_STA_INFO)) return std::nullopt;
  StationRecord record;
  std::copy(mac.begin(), mac.end(), record.mac.begin());
  const NetlinkAttributes info = attributes.nested(NL80211_ATTR_STA_INFO);
  if (const auto signal = info.u8(NL80211_STA_INFO_SIGNAL)) record.signalDbm = static_cast<std::int8_t>(*signal);
  const NetlinkAttributes bitrate = info.nested(NL80211_STA_INFO_TX_BITRATE);
  if (const auto rate32 = bitrate.u32(NL80211_RATE_INFO_BITRATE32)) {
    record.txBitrate100kbps = *rate32;
  } else if (const auto rate16 = bitrate.u16(NL80211_RATE_INFO_BITRATE)) {
    record.txBitrate100kbps = *rate16;
  }
  record.txFailed = info.u32(NL80211_STA_INFO_TX_FAILED);
  record.txRetries = info.u32(NL80211_STA_INFO_TX_RETRIES);
  record.rxDropMisc = info.u64(NL80211_STA_INFO_RX_DROP_MISC);
  record.fcsErrors = info.u32(NL80211_STA_INFO_FCS_ERROR_COUNT);
  record.beaconLoss = info.u32(NL80211_STA_INFO_BEACON_LOSS);
  return record;
}

AdapterCounters countersFromStation(const StationRecord& station) {
  AdapterCounters counters;
  counters.transmitErrors = station.txFailed.value_or(0);
  // Totals wrap like the counters they stand for; the worker keeps deltas.
  counters.receiveErrors =
      static_cast<std::uint32_t>(station.rxDropMisc.value_or(0)) + station.fcsErrors.value_or(0);
  counters.oneCollision = station.txRetries.value_or(0);
  counters.moreCollisions = station.beaconLoss.value_or(0);
  return counters;
}

std::optional<SurveyRecord> decodeSurvey(std::span<const std::uint8_t> message) {
  const NetlinkAttributes info = NetlinkAttributes::parseMessage(message).nested(NL80211_ATTR_SURVEY_INFO);
  const auto frequency = info.u32(NL80211_SURVEY_INFO_FREQUENCY);
  if (!frequency) return std::nullopt;
  SurveyRecord record;
  record.frequencyMhz = *frequency;
  if (const auto noise = info.u8(NL80211_SURVEY_INFO_NOISE)) record.noiseDbm = static_cast<std::int8_t>(*noise);
  record.inUse = info.has(NL80211_SURVEY_INFO_IN_USE);
  return record;
}

int noiseFromSurvey(std::span<const NetlinkMessage> messages, int frequencyMhz) {
  std::optional<int> onFrequency;
  for (const NetlinkMessage& message : messages) {
    const auto survey = decodeSurvey(message);
    if (!survey || !survey->noiseDbm) continue;
    if (survey->inUse) return *survey->noiseDbm;
    if (static_cast<int>(survey->frequencyMhz) == frequencyMhz && !onFrequency) onFrequency = survey->noiseDbm;
  }
  return onFrequency.value_or(-100);
}

int mbpsFrom100kbps(std::uint32_t value) { return static_cast<int>((static_cast<std::uint64_t>(value) + 5) / 10); }

}  // namespace corvanta
