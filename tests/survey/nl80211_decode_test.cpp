#include "survey/acquisition/nl80211_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/nl80211_messages.h"

namespace corvanta {
namespace {

using namespace nl80211_messages;

// The scan dump of a busy floor: one BSS of every kind the decoder must
// tell apart, in the order a kernel might send them.
std::vector<NetlinkMessage> mixedScanDump() {
  const Bytes rates = rates11g();
  std::vector<Bss> bsss(9);
  bsss[0] = {mac(1), 2412, -4500, 0x0001, concat({ssidElement("open-cafe"), rates}), false, std::nullopt, 200};
  bsss[1] = {mac(2), 2437, -6720, 0x0011, concat({ssidElement("old-wep"), rates}), false, std::nullopt, 300};
  bsss[2] = {mac(3), 2462, -7000, 0x0011, concat({ssidElement("legacy-wpa"), rates, wpaElement()}), false,
             std::nullopt, 300};
  bsss[3] = {mac(4), 5180, -5100, 0x0011,
             concat({ssidElement("office"), rates, rsnElement({0x04}, {0x02}), htCapabilities(0x0062, 2),
                     htOperation(36, 0x05), vhtCapabilities(0x20, 0xFFFA), vhtOperation(1, 42, 0)}),
             false, NL80211_BSS_STATUS_ASSOCIATED, 0};
  bsss[4] = {mac(5), 5500, -8050, 0x0011, concat({ssidElement("wpa3-only"), rates, rsnElement({0x08}, {0x08})}),
             true, std::nullopt, 1500};
  bsss[5] = {mac(6), 2412, -6000, 0x0011, concat({ssidElement(""), rates, rsnElement({0x04}, {0x02})}), false,
             std::nullopt, 100};
  bsss[6] = {mac(7), 2422, -7700, 0x0002, concat({ssidElement("adhoc-net"), element(1, {0x82, 0x84})}), false,
             std::nullopt, 100};
  bsss[7] = {mac(8), 5975, -6000, 0x0011, concat({ssidElement("six-ghz"), rsnElement({0x04}, {0x08})}), false,
             std::nullopt, 100};
  bsss[8] = {mac(9), 2484, -9000, 0x0001, concat({ssidElement("japan-14"), element(1, {0x82, 0x84})}), false,
             std::nullopt, 100};
  std::vector<NetlinkMessage> messages;
  for (const Bss& bss : bsss) messages.push_back(scanResult(bss));
  return messages;
}

TEST(DecodeScanDump, EveryKindOfBss) {
  const ScanDump dump = decodeScanDump(mixedScanDump(), mac(4), 36, std::nullopt);

  ASSERT_TRUE(dump.associated);
  EXPECT_EQ(dump.associated->bssid, mac(4));
  EXPECT_EQ(dump.associated->frequencyMhz, 5180);
  EXPECT_EQ(dump.list.skippedOtherBands, 1);   // the 6 GHz BSS

  struct Expected {
    std::uint8_t last;
    const char* ssid;
    int channel;
    int signalDbm;
    SecurityCode security;
    int mode;
    int rateMbps;
  };
  const Expected expected[] = {
      {1, "open-cafe", 1, -45, SecurityCode::Clear, kModeInfrastructure, 54},
      {2, "old-wep", 6, -67, SecurityCode::Wep, kModeInfrastructure, 54},
      {3, "legacy-wpa", 11, -70, SecurityCode::Wpa, kModeInfrastructure, 54},
      {5, "wpa3-only", 100, -81, SecurityCode::Wpa2, kModeInfrastructure, 54},   // beacon IEs only; -80.5 rounds away
      {6, "", 1, -60, SecurityCode::Wpa2, kModeInfrastructure, 54},              // hidden
      {7, "adhoc-net", 3, -77, SecurityCode::Clear, kModeAdHoc, 2},
      {9, "japan-14", 14, -90, SecurityCode::Clear, kModeInfrastructure, 2},
  };
  ASSERT_EQ(dump.list.entries.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const ScanEntry& entry = dump.list.entries[i];
    const Expected& want = expected[i];
    SCOPED_TRACE(want.ssid);
    EXPECT_EQ(entry.bssid, mac(want.last));
    EXPECT_EQ(entry.ssid, want.ssid);
    EXPECT_EQ(entry.channel, want.channel);
    EXPECT_EQ(entry.signalDbm, want.signalDbm);
    EXPECT_EQ(entry.noiseDbm, -100);
    EXPECT_EQ(entry.security, want.security);
    EXPECT_EQ(entry.mode, want.mode);
    EXPECT_EQ(entry.rateMbps, want.rateMbps);
  }
}

TEST(DecodeScanDump, AssociatedBssKeepsItsRecord) {
  const ScanDump dump = decodeScanDump(mixedScanDump(), MacAddress{}, -1, std::nullopt);
  ASSERT_TRUE(dump.associated);
  const auto entry = scanEntryFromBss(*dump.associated);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->ssid, "office");
  EXPECT_EQ(entry->channel, 36);
  EXPECT_EQ(entry->rateMbps, 867);
  EXPECT_EQ(dump.list.entries.size(), 8u);   // nothing excluded
}

TEST(DecodeScanDump, OldEntriesLeftOutButNotTheAssociated) {
  std::vector<NetlinkMessage> messages;
  messages.push_back(scanResult({mac(1), 2412, -5000, 1, ssidElement("fresh"), false, std::nullopt, 9000}));
  messages.push_back(scanResult({mac(2), 2412, -5000, 1, ssidElement("stale"), false, std::nullopt, 10001}));
  messages.push_back(
      scanResult({mac(3), 2412, -5000, 1, ssidElement("ours"), false, NL80211_BSS_STATUS_ASSOCIATED, 60000}));
  const ScanDump dump = decodeScanDump(messages, MacAddress{}, -1, 10000u);
  ASSERT_EQ(dump.list.entries.size(), 2u);
  EXPECT_EQ(dump.list.entries[0].ssid, "fresh");
  EXPECT_EQ(dump.list.entries[1].ssid, "ours");
  EXPECT_TRUE(dump.associated);
}

// Finds the payload `needle` in a message and returns the offset of the
// attribute header in front of it.
std::size_t attributeHeaderOf(const NetlinkMessage& message, const Bytes& needle) {
  const auto found = std::search(message.begin(), message.end(), needle.begin(), needle.end());
  EXPECT_NE(found, message.end());
  return static_cast<std::size_t>(found - message.begin()) - 4;
}

void setAttributeLength(NetlinkMessage& message, std::size_t header, std::uint16_t length) {
  std::memcpy(message.data() + header, &length, sizeof length);
}

TEST(DecodeBss, BadLengths) {
  const MacAddress bssid = mac(0x5A);
  const Bytes ies = concat({ssidElement("lengths"), rsnElement({0x04}, {0x02})});
  const NetlinkMessage good = scanResult({bssid, 2437, -5500, 0x0011, ies, true, std::nullopt, 10});
  ASSERT_TRUE(decodeBss(good));

  const Bytes bssidBytes(bssid.begin(), bssid.end());

  {
    SCOPED_TRACE("BSSID attribute one byte short");
    NetlinkMessage message = good;
    setAttributeLength(message, attributeHeaderOf(message, bssidBytes), 4 + 5);
    // The padding keeps the attributes after it in place; a 5-byte BSSID
    // is still no BSSID.
    EXPECT_FALSE(decodeBss(message));
  }
  {
    SCOPED_TRACE("IE attribute longer than its nest");
    NetlinkMessage message = good;
    setAttributeLength(message, attributeHeaderOf(message, ies), 4000);
    const auto bss = decodeBss(message);
    ASSERT_TRUE(bss);              // the attributes before it still stand
    EXPECT_TRUE(bss->ies.empty());
    EXPECT_FALSE(bss->signalMbm);  // those after it are not read
  }
  {
    SCOPED_TRACE("message cut short of its length field");
    NetlinkMessage message = good;
    message.resize(message.size() / 2);
    EXPECT_FALSE(decodeBss(message));
    EXPECT_FALSE(genlCommand(message));
  }
  {
    SCOPED_TRACE("length field below a header");
    NetlinkMessage message = good;
    const std::uint32_t tiny = 3;
    std::memcpy(message.data(), &tiny, sizeof tiny);
    EXPECT_FALSE(decodeBss(message));
  }
  {
    SCOPED_TRACE("fewer bytes than a netlink header");
    EXPECT_FALSE(decodeBss(NetlinkMessage(good.begin(), good.begin() + 10)));
    EXPECT_FALSE(decodeBss(NetlinkMessage{}));
  }
}

TEST(DecodeBss, ShortValuesCountAsAbsent) {
  Builder message(NL80211_CMD_NEW_SCAN_RESULTS);
  nlattr* nest = nla_nest_start(message.get(), NL80211_ATTR_BSS);
  const MacAddress bssid = mac(0x10);
  nla_put(message.get(), NL80211_BSS_BSSID, 6, bssid.data());
  nla_put_u32(message.get(), NL80211_BSS_FREQUENCY, 2412);
  nla_put_u16(message.get(), NL80211_BSS_SIGNAL_MBM, 0xEC78);   // 2 bytes where 4 belong
  nla_put_u8(message.get(), NL80211_BSS_CAPABILITY, 0x11);      // 1 byte where 2 belong
  nla_put_u8(message.get(), NL80211_BSS_SEEN_MS_AGO, 1);
  nla_nest_end(message.get(), nest);
  const auto bss = decodeBss(message.bytes());
  ASSERT_TRUE(bss);
  EXPECT_FALSE(bss->signalMbm);
  EXPECT_EQ(bss->capability, 0);
  EXPECT_FALSE(bss->seenMsAgo);
  // Without a signal the entry is no reading and the scan-list rules drop it.
  const ScanDump dump = decodeScanDump(std::vector<NetlinkMessage>{message.bytes()}, MacAddress{}, -1, std::nullopt);
  EXPECT_TRUE(dump.list.entries.empty());
}

TEST(DecodeBss, IeListRunningPastItsEnd) {
  // The IE attribute is intact, but its last element claims more bytes than
  // the list holds.
  const Bytes ies = concat({ssidElement("past-the-end"), rates11g(), Bytes{48, 250, 1, 0, 0x00, 0x0F, 0xAC}});
  const auto bss = decodeBss(scanResult({mac(0x20), 2412, -4000, 0x0011, ies, false, std::nullopt, 10}));
  ASSERT_TRUE(bss);
  const auto entry = scanEntryFromBss(*bss);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->ssid, "past-the-end");
  EXPECT_EQ(entry->security, SecurityCode::Wep);
  EXPECT_EQ(entry->rateMbps, 54);
}

TEST(SplitNetlinkMessages, BackToBackUntilOneDoesNotFit) {
  Bytes buffer;
  for (const NetlinkMessage& message : mixedScanDump()) buffer.insert(buffer.end(), message.begin(), message.end());
  EXPECT_EQ(splitNetlinkMessages(buffer).size(), 9u);
  buffer.resize(buffer.size() - 1);
  EXPECT_EQ(splitNetlinkMessages(buffer).size(), 8u);
}

TEST(DecodeStation, SignalRateAndCounters) {
  Station answer;
  answer.mac = mac(4);
  const auto record = decodeStation(station(answer));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->mac, mac(4));
  EXPECT_EQ(record->signalDbm, -52);
  EXPECT_EQ(mbpsFrom100kbps(record->txBitrate100kbps.value()), 867);
  const AdapterCounters counters = countersFromStation(*record);
  EXPECT_EQ(counters.transmitErrors, 7u);
  EXPECT_EQ(counters.receiveErrors, 34u);   // rx_drop_misc 30 + FCS errors 4
  EXPECT_EQ(counters.oneCollision, 120u);
  EXPECT_EQ(counters.moreCollisions, 2u);

  answer.fcsErrors.reset();
  answer.bitrate100kbps.reset();
  answer.signalDbm.reset();
  const auto sparse = decodeStation(station(answer));
  ASSERT_TRUE(sparse);
  EXPECT_FALSE(sparse->signalDbm);
  EXPECT_FALSE(sparse->txBitrate100kbps);
  EXPECT_EQ(countersFromStation(*sparse).receiveErrors, 30u);
}

TEST(DecodeSurvey, NoiseOfTheChannelInUse) {
  std::vector<NetlinkMessage> messages = {survey(5170, -97, false), survey(5180, -92, true), survey(5200, -99, false)};
  EXPECT_EQ(noiseFromSurvey(messages, 5180), -92);
  // No channel marked in use: the one of the association's frequency.
  messages = {survey(5170, -97, false), survey(5180, -93, false)};
  EXPECT_EQ(noiseFromSurvey(messages, 5180), -93);
  // The driver gives no noise: -100.
  messages = {survey(5180, std::nullopt, true)};
  EXPECT_EQ(noiseFromSurvey(messages, 5180), -100);
  EXPECT_EQ(noiseFromSurvey({}, 5180), -100);
}

TEST(DecodeInterface, SkipsMonitorAndP2pDevice) {
  const auto station = decodeInterface(interface(3, "wlp2s0", NL80211_IFTYPE_STATION, 0, "office"));
  ASSERT_TRUE(station);
  EXPECT_EQ(station->ifindex, 3u);
  EXPECT_EQ(station->name, "wlp2s0");
  EXPECT_EQ(station->wiphy, 0u);
  EXPECT_EQ(station->ssid, "office");
  EXPECT_EQ(station->frequencyMhz, 5180u);
  EXPECT_EQ(interfaceTypeName(station->type), "managed");
  EXPECT_FALSE(decodeInterface(interface(4, "mon0", NL80211_IFTYPE_MONITOR, 0)));
  EXPECT_FALSE(decodeInterface(interface(5, "p2p-dev-wlp2s0", NL80211_IFTYPE_P2P_DEVICE, 0)));
  EXPECT_TRUE(decodeInterface(interface(6, "adhoc0", NL80211_IFTYPE_ADHOC, 1)));
}

TEST(DbmFromMbm, RoundsToNearest) {
  EXPECT_EQ(dbmFromMbm(-4500), -45);
  EXPECT_EQ(dbmFromMbm(-4549), -45);
  EXPECT_EQ(dbmFromMbm(-4550), -46);
  EXPECT_EQ(dbmFromMbm(0), 0);
  EXPECT_EQ(dbmFromMbm(149), 1);
}

}  // namespace
}  // namespace corvanta
