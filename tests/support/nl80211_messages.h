#pragma once

// nl80211 answers as the kernel sends them, built with libnl's own message
// API (nlmsg_alloc, genlmsg_put, nla_put, nla_nest_start), and information
// elements as access points send them. For the decoding tests, the adapter
// tests over a scripted transport and the decode benchmark.

#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "survey/acquisition/nl80211_decode.h"

namespace corvanta::nl80211_messages {

inline constexpr int kFamily = 0x1c;   // any family number: decoding does not look at it
inline constexpr std::uint32_t kIfindex = 3;

using Bytes = std::vector<std::uint8_t>;

// One generic netlink message under construction.
class Builder {
 public:
  explicit Builder(std::uint8_t command, int flags = NLM_F_MULTI) : message_(nlmsg_alloc()) {
    genlmsg_put(message_, 0, 1, kFamily, 0, flags, command, 0);
  }
  ~Builder() { nlmsg_free(message_); }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  nl_msg* get() { return message_; }
  NetlinkMessage bytes() const {
    const nlmsghdr* header = nlmsg_hdr(message_);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(header);
    return NetlinkMessage(begin, begin + header->nlmsg_len);
  }

 private:
  nl_msg* message_;
};

// Information elements.
inline Bytes element(std::uint8_t id, std::initializer_list<std::uint8_t> body) {
  Bytes bytes{id, static_cast<std::uint8_t>(body.size())};
  bytes.insert(bytes.end(), body);
  return bytes;
}

inline Bytes ssidElement(const std::string& ssid) {
  std::string raw(2, '\0');
  raw[1] = static_cast<char>(ssid.size());
  raw += ssid;
  return Bytes(raw.begin(), raw.end());
}

// 802.11g: 1, 2, 5.5, 11 (basic), 6, 9, 12, 18 and extended 24, 36, 48, 54.
inline Bytes rates11g() {
  Bytes bytes = element(1, {0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24});
  const Bytes extended = element(50, {0x30, 0x48, 0x60, 0x6C});
  bytes.insert(bytes.end(), extended.begin(), extended.end());
  return bytes;
}

// RSN version 1, group CCMP, the given pairwise and AKM suite types (all
// 00-0F-AC), capabilities 0.
inline Bytes rsnElement(std::initializer_list<std::uint8_t> pairwise, std::initializer_list<std::uint8_t> akms) {
  Bytes body{1, 0, 0x00, 0x0F, 0xAC, 0x04, static_cast<std::uint8_t>(pairwise.size()), 0};
  for (const std::uint8_t type : pairwise) body.insert(body.end(), {0x00, 0x0F, 0xAC, type});
  body.insert(body.end(), {static_cast<std::uint8_t>(akms.size()), 0});
  for (const std::uint8_t type : akms) body.insert(body.end(), {0x00, 0x0F, 0xAC, type});
  body.insert(body.end(), {0, 0});
  Bytes bytes{48, static_cast<std::uint8_t>(body.size())};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// The WPA vendor element: TKIP group and pairwise, PSK.
inline Bytes wpaElement() {
  return element(221, {0x00, 0x50, 0xF2, 0x01, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02, 0x01, 0x00, 0x00, 0x50, 0xF2,
                       0x02, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02});
}

// HT Capabilities: capability info, A-MPDU parameters, the receive MCS set
// (one byte per spatial stream set here), the rest zero.
inline Bytes htCapabilities(std::uint16_t info, int streams) {
  Bytes body(26, 0);
  body[0] = static_cast<std::uint8_t>(info & 0xFF);
  body[1] = static_cast<std::uint8_t>(info >> 8);
  for (int k = 0; k < streams; ++k) body[3 + static_cast<std::size_t>(k)] = 0xFF;
  Bytes bytes{45, 26};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// HT Operation: primary channel, then secondary offset and width bits.
inline Bytes htOperation(std::uint8_t primary, std::uint8_t info) {
  Bytes body(22, 0);
  body[0] = primary;
  body[1] = info;
  Bytes bytes{61, 22};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

inline Bytes vhtCapabilities(std::uint32_t info, std::uint16_t receiveMap) {
  Bytes bytes{191, 12};
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(info >> shift));
  bytes.push_back(static_cast<std::uint8_t>(receiveMap & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(receiveMap >> 8));
  bytes.insert(bytes.end(), {0, 0, 0xFF, 0xFF, 0, 0});
  return bytes;
}

inline Bytes vhtOperation(std::uint8_t width, std::uint8_t segment0, std::uint8_t segment1) {
  return element(192, {width, segment0, segment1, 0xFC, 0xFF});
}

// HE Capabilities (extension 35): MAC capabilities, PHY capabilities whose
// first byte holds the channel-width set, receive and transmit HE-MCS maps
// up to 80 MHz.
inline Bytes heCapabilities(std::uint8_t widthSet, std::uint16_t receiveMap) {
  Bytes body{35, 0, 0, 0, 0, 0, 0, widthSet, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  body.push_back(static_cast<std::uint8_t>(receiveMap & 0xFF));
  body.push_back(static_cast<std::uint8_t>(receiveMap >> 8));
  body.push_back(static_cast<std::uint8_t>(receiveMap & 0xFF));
  body.push_back(static_cast<std::uint8_t>(receiveMap >> 8));
  Bytes bytes{255, static_cast<std::uint8_t>(body.size())};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One BSS of a scan dump.
struct Bss {
  MacAddress bssid{};
  std::uint32_t frequencyMhz = 2412;
  std::optional<std::int32_t> signalMbm = -5000;
  std::uint16_t capability = 0x0001;   // ESS
  Bytes ies;
  bool beaconIesOnly = false;          // IEs only as NL80211_BSS_BEACON_IES
  std::optional<std::uint32_t> status;
  std::uint32_t seenMsAgo = 100;
};

inline MacAddress mac(std::uint8_t last) { return MacAddress{0x02, 0x11, 0x22, 0x33, 0x44, last}; }

// NL80211_CMD_NEW_SCAN_RESULTS with the attributes a kernel puts in a BSS
// nest, in its order.
inline NetlinkMessage scanResult(const Bss& bss) {
  Builder message(NL80211_CMD_NEW_SCAN_RESULTS);
  nla_put_u32(message.get(), NL80211_ATTR_GENERATION, 42);
  nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, kIfindex);
  nla_put_u64(message.get(), NL80211_ATTR_WDEV, 1);
  nlattr* nest = nla_nest_start(message.get(), NL80211_ATTR_BSS);
  nla_put(message.get(), NL80211_BSS_BSSID, 6, bss.bssid.data());
  nla_put_u32(message.get(), NL80211_BSS_FREQUENCY, bss.frequencyMhz);
  nla_put_u64(message.get(), NL80211_BSS_TSF, 123456789);
  nla_put_u16(message.get(), NL80211_BSS_BEACON_INTERVAL, 100);
  nla_put_u16(message.get(), NL80211_BSS_CAPABILITY, bss.capability);
  if (!bss.beaconIesOnly) {
    nla_put(message.get(), NL80211_BSS_INFORMATION_ELEMENTS, static_cast<int>(bss.ies.size()), bss.ies.data());
  }
  nla_put(message.get(), NL80211_BSS_BEACON_IES, static_cast<int>(bss.ies.size()), bss.ies.data());
  if (bss.signalMbm) nla_put_u32(message.get(), NL80211_BSS_SIGNAL_MBM, static_cast<std::uint32_t>(*bss.signalMbm));
  nla_put_u32(message.get(), NL80211_BSS_SEEN_MS_AGO, bss.seenMsAgo);
  if (bss.status) nla_put_u32(message.get(), NL80211_BSS_STATUS, *bss.status);
  nla_nest_end(message.get(), nest);
  return message.bytes();
}

// NL80211_CMD_NEW_STATION for the associated access point.
struct Station {
  MacAddress mac{};
  std::optional<std::int8_t> signalDbm = -52;
  std::optional<std::uint32_t> bitrate100kbps = 8667;
  std::uint32_t txFailed = 7;
  std::uint32_t txRetries = 120;
  std::uint64_t rxDropMisc = 30;
  std::optional<std::uint32_t> fcsErrors = 4;
  std::uint32_t beaconLoss = 2;
};

inline NetlinkMessage station(const Station& station) {
  Builder message(NL80211_CMD_NEW_STATION, 0);
  nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, kIfindex);
  nla_put(message.get(), NL80211_ATTR_MAC, 6, station.mac.data());
  nlattr* info = nla_nest_start(message.get(), NL80211_ATTR_STA_INFO);
  nla_put_u32(message.get(), NL80211_STA_INFO_INACTIVE_TIME, 20);
  nla_put_u64(message.get(), NL80211_STA_INFO_RX_BYTES64, 1000000);
  if (station.signalDbm) nla_put_u8(message.get(), NL80211_STA_INFO_SIGNAL, static_cast<std::uint8_t>(*station.signalDbm));
  if (station.bitrate100kbps) {
    nlattr* rate = nla_nest_start(message.get(), NL80211_STA_INFO_TX_BITRATE);
    nla_put_u32(message.get(), NL80211_RATE_INFO_BITRATE32, *station.bitrate100kbps);
    nla_put_u16(message.get(), NL80211_RATE_INFO_BITRATE, static_cast<std::uint16_t>(*station.bitrate100kbps));
    nla_put_u8(message.get(), NL80211_RATE_INFO_VHT_MCS, 9);
    nla_put_u8(message.get(), NL80211_RATE_INFO_VHT_NSS, 2);
    nla_put_flag(message.get(), NL80211_RATE_INFO_80_MHZ_WIDTH);
    nla_put_flag(message.get(), NL80211_RATE_INFO_SHORT_GI);
    nla_nest_end(message.get(), rate);
  }
  nla_put_u32(message.get(), NL80211_STA_INFO_TX_RETRIES, station.txRetries);
  nla_put_u32(message.get(), NL80211_STA_INFO_TX_FAILED, station.txFailed);
  nla_put_u32(message.get(), NL80211_STA_INFO_BEACON_LOSS, station.beaconLoss);
  nla_put_u64(message.get(), NL80211_STA_INFO_RX_DROP_MISC, station.rxDropMisc);
  if (station.fcsErrors) nla_put_u32(message.get(), NL80211_STA_INFO_FCS_ERROR_COUNT, *station.fcsErrors);
  nla_nest_end(message.get(), info);
  return message.bytes();
}

// One channel of NL80211_CMD_NEW_SURVEY_RESULTS.
inline NetlinkMessage survey(std::uint32_t frequencyMhz, std::optional<std::int8_t> noiseDbm, bool inUse) {
  Builder message(NL80211_CMD_NEW_SURVEY_RESULTS);
  nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, kIfindex);
  nlattr* info = nla_nest_start(message.get(), NL80211_ATTR_SURVEY_INFO);
  nla_put_u32(message.get(), NL80211_SURVEY_INFO_FREQUENCY, frequencyMhz);
  if (noiseDbm) nla_put_u8(message.get(), NL80211_SURVEY_INFO_NOISE, static_cast<std::uint8_t>(*noiseDbm));
  if (inUse) nla_put_flag(message.get(), NL80211_SURVEY_INFO_IN_USE);
  nla_put_u64(message.get(), NL80211_SURVEY_INFO_TIME, 5000);
  nla_nest_end(message.get(), info);
  return message.bytes();
}

// NL80211_CMD_NEW_INTERFACE.
inline NetlinkMessage interface(std::uint32_t ifindex, const std::string& name, std::uint32_t type,
                                std::uint32_t wiphy, const std::string& ssid = {}) {
  Builder message(NL80211_CMD_NEW_INTERFACE);
  nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, ifindex);
  nla_put_string(message.get(), NL80211_ATTR_IFNAME, name.c_str());
  nla_put_u32(message.get(), NL80211_ATTR_WIPHY, wiphy);
  nla_put_u32(message.get(), NL80211_ATTR_IFTYPE, type);
  nla_put_u64(message.get(), NL80211_ATTR_WDEV, (std::uint64_t{wiphy} << 32) | ifindex);
  const MacAddress address{0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(ifindex)};
  nla_put(message.get(), NL80211_ATTR_MAC, 6, address.data());
  if (!ssid.empty()) {
    nla_put(message.get(), NL80211_ATTR_SSID, static_cast<int>(ssid.size()), ssid.data());
    nla_put_u32(message.get(), NL80211_ATTR_WIPHY_FREQ, 5180);
  }
  return message.bytes();
}

}  // namespace corvanta::nl80211_messages
