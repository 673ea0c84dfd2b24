#include "survey/acquisition/scan_rules.h"

#include <gtest/gtest.h>

#include "support/nl80211_messages.h"

namespace corvanta {
namespace {

using namespace nl80211_messages;

TEST(ChannelFromFrequency, BandEdges) {
  struct Case {
    int frequencyMhz;
    std::optional<int> channel;
  };
  const Case cases[] = {
      {2412, 1},     {2437, 6},     {2472, 13},   {2484, 14},  // channel 14 is not on the 5 MHz grid
      {5000, 0},     {5170, 34},    {5180, 36},   {5825, 165}, {5920, 184},
      {5925, std::nullopt},  {5955, std::nullopt}, {7115, std::nullopt},    // 6 GHz
      {58320, std::nullopt}, {70200, std::nullopt},                          // 60 GHz
      {4920, 4920},  {2407, 2407},  {0, 0},  // off both bands: the MHz stand as the channel
  };
  for (const Case& c : cases) {
    EXPECT_EQ(channelFromFrequency(c.frequencyMhz), c.channel) << c.frequencyMhz << " MHz";
  }
}

TEST(SecurityFromIes, ElementWalk) {
  const Bytes ssid = ssidElement("corvanta-office");
  struct Case {
    const char* what;
    bool privacy;
    Bytes ies;
    SecurityCode expected;
  };
  const Case cases[] = {
      {"no privacy bit: clear whatever the elements", false, concat({ssid, rsnElement({0x04}, {0x02})}),
       SecurityCode::Clear},
      {"privacy without RSN or WPA: WEP", true, concat({ssid, rates11g()}), SecurityCode::Wep},
      {"WPA vendor element", true, concat({ssid, wpaElement()}), SecurityCode::Wpa},
      {"RSN with CCMP", true, concat({ssid, rsnElement({0x04}, {0x02})}), SecurityCode::Wpa2},
      {"RSN with TKIP only", true, concat({ssid, rsnElement({0x02}, {0x02})}), SecurityCode::Wpa},
      {"RSN TKIP and CCMP", true, concat({ssid, rsnElement({0x02, 0x04}, {0x02})}), SecurityCode::Wpa2},
      {"RSN with GCMP-256", true, concat({ssid, rsnElement({0x09}, {0x02})}), SecurityCode::Wpa2},
      {"SAE AKM raises a TKIP pairwise", true, concat({ssid, rsnElement({0x02}, {0x08})}), SecurityCode::Wpa2},
      {"SAE-EXT-KEY AKM", true, concat({ssid, rsnElement({0x02}, {0x18})}), SecurityCode::Wpa2},
      {"OWE AKM", true, concat({ssid, rsnElement({0x02}, {0x12})}), SecurityCode::Wpa2},
      {"WPA then RSN: the higher wins", true, concat({ssid, wpaElement(), rsnElement({0x04}, {0x02})}),
       SecurityCode::Wpa2},
      {"short RSN body (under 12 bytes)", true, concat({ssid, element(48, {1, 0, 0x00, 0x0F, 0xAC, 0x04})}),
       SecurityCode::Wpa2},
      {"RSN of version 2 is not read", true, concat({ssid, element(48, {2, 0, 0x00, 0x0F, 0xAC, 0x04})}),
       SecurityCode::Wep},
      {"fewer than 13 bytes leave WEP", true, element(48, {1, 0, 0x00, 0x0F, 0xAC, 0x04}), SecurityCode::Wep},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(securityFromIes(c.privacy, c.ies), c.expected) << c.what;
  }
}

TEST(SecurityFromIes, ElementRunningPastTheEndIsNotRead) {
  // The RSN element claims 200 bytes where 10 follow: the walk stops there
  // (under the sanitizers a read past the vector would fail the test).
  Bytes ies = concat({ssidElement("corvanta"), Bytes{48, 200, 1, 0, 0x00, 0x0F, 0xAC, 0x04, 1, 0, 0x00, 0x0F}});
  Bytes exact(ies.begin(), ies.end());
  EXPECT_EQ(securityFromIes(true, exact), SecurityCode::Wep);
  // A pairwise count larger than the suites present reads only those present.
  Bytes counted = concat({ssidElement("corvanta"),
                          element(48, {1, 0, 0x00, 0x0F, 0xAC, 0x04, 0xFF, 0xFF, 0x00, 0x0F, 0xAC, 0x02})});
  EXPECT_EQ(securityFromIes(true, counted), SecurityCode::Wpa);
}

TEST(HighestRate, Generations) {
  struct Case {
    const char* what;
    Bytes ies;
    int expected;
  };
  const Case cases[] = {
      {"none", ssidElement("x"), 0},
      {"802.11b", element(1, {0x82, 0x84, 0x8B, 0x96}), 11},
      {"802.11g", rates11g(), 54},
      {"membership selectors are not rates", concat({rates11g(), element(1, {0xFF, 0xFE, 0xFB})}), 54},
      {"HT20 two streams, long GI", concat({rates11g(), htCapabilities(0x0000, 2), htOperation(6, 0x00)}), 130},
      {"HT20 two streams, short GI", concat({rates11g(), htCapabilities(0x0020, 2), htOperation(6, 0x00)}), 144},
      {"HT40-capable AP on a 20 MHz channel offers 20 MHz rates",
       concat({htCapabilities(0x0062, 2), htOperation(6, 0x00)}), 144},
      {"HT40 three streams, short GI", concat({htCapabilities(0x0062, 3), htOperation(36, 0x05)}), 450},
      {"HT capabilities without an operation element", htCapabilities(0x0062, 1), 150},
      {"VHT80 two streams MCS 9 short GI",
       concat({rates11g(), htCapabilities(0x0062, 2), htOperation(36, 0x05), vhtCapabilities(0x00000020, 0xFFFA),
               vhtOperation(1, 42, 0)}),
       867},
      {"VHT80 two streams MCS 9 long GI",
       concat({htCapabilities(0x0002, 2), htOperation(36, 0x05), vhtCapabilities(0, 0xFFFA), vhtOperation(1, 42, 0)}),
       780},
      {"VHT160 one stream MCS 9 short GI",
       concat({htCapabilities(0x0062, 1), htOperation(36, 0x05), vhtCapabilities(0x00000064, 0xFFFE),
               vhtOperation(1, 42, 50)}),
       867},
      {"HE80 two streams MCS 11",
       concat({htCapabilities(0x0062, 2), htOperation(36, 0x05), vhtCapabilities(0x20, 0xFFFA),
               vhtOperation(1, 42, 0), heCapabilities(0x04, 0xFFFA)}),
       1201},
      {"HE on 2.4 GHz at 20 MHz, one stream MCS 11",
       concat({rates11g(), htCapabilities(0x0020, 1), htOperation(6, 0x00), heCapabilities(0x02, 0xFFFE)}), 143},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(highestRateMbps(c.ies), c.expected) << c.what;
  }
}

TEST(HighestRate, TruncatedCapabilityElementsAreIgnored) {
  // An HT element shorter than its MCS set, a VHT element without its MCS
  // map and an HE element cut after the MAC capabilities.
  const Bytes ies = concat({rates11g(), element(45, {0x62, 0x00, 0x00, 0xFF}), element(191, {0x20, 0, 0, 0}),
                            element(255, {35, 0, 0, 0, 0, 0, 0})});
  EXPECT_EQ(highestRateMbps(ies), 54);
}

TEST(SsidFromIes, RawBytesUpTo32) {
  EXPECT_EQ(ssidFromIes(concat({ssidElement("corvanta"), rates11g()})), "corvanta");
  EXPECT_EQ(ssidFromIes(ssidElement("")), "");                                   // hidden
  EXPECT_EQ(ssidFromIes(element(0, {0, 0, 0, 0})), "");                          // hidden, zero bytes
  EXPECT_EQ(ssidFromIes(element(0, {0xC3, 0x28, 0xFF})), std::string("\xC3\x28\xFF"));  // not UTF-8: kept
  const Bytes longSsid = ssidElement(std::string(40, 'a'));                      // no such SSID; cut to 32
  EXPECT_EQ(ssidFromIes(longSsid), std::string(32, 'a'));
  EXPECT_EQ(ssidFromIes(Bytes{0, 9, 'a', 'b'}), "");                             // runs past the end
}

TEST(AddToScanList, Rules) {
  const MacAddress associated = mac(1);
  ScanList list;
  auto entry = [](MacAddress bssid, int channel, int signalDbm) {
    ScanEntry e;
    e.bssid = bssid;
    e.channel = channel;
    e.signalDbm = signalDbm;
    return e;
  };
  struct Case {
    const char* what;
    ScanEntry entry;
    bool added;
  };
  const Case cases[] = {
      {"an access point heard", entry(mac(2), 6, -60), true},
      {"signal 0 dBm is no reading", entry(mac(3), 6, 0), false},
      {"positive signal is no reading", entry(mac(4), 6, 5), false},
      {"the associated access point on its channel", entry(associated, 36, -40), false},
      {"the associated BSSID on another channel", entry(associated, 40, -70), true},
      {"a repeat of a BSSID on its channel", entry(mac(2), 6, -58), false},
      {"the same BSSID on another channel", entry(mac(2), 11, -75), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(addToScanList(list, c.entry, associated, 36), c.added) << c.what;
  }
  ASSERT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.entries[0].signalDbm, -60);   // the first of a repeat is kept, in order
  EXPECT_EQ(list.entries[2].channel, 11);
}

}  // namespace
}  // namespace corvanta
