#include "survey/acquisition/nl80211_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>

#include "support/nl80211_messages.h"
#include "support/temporary_folder.h"
#include "survey/acquisition/wireless_interfaces.h"

namespace corvanta {
namespace {

using namespace nl80211_messages;

// Answers each nl80211 command from a script and records the requests.
class ScriptedNl80211 final : public Nl80211Transport {
 public:
  struct Answer {
    NetlinkStatus status = NetlinkStatus::Ok;
    std::vector<NetlinkMessage> messages;
  };

  NetlinkStatus exchange(const Nl80211Request& request, std::vector<NetlinkMessage>& answers) override {
    requests.push_back(request);
    answers.clear();
    auto& queue = script[request.command];
    if (queue.empty()) return NetlinkStatus::Failed;
    const Answer answer = queue.size() > 1 ? queue.front() : queue.back();
    if (queue.size() > 1) queue.erase(queue.begin());
    if (answer.status == NetlinkStatus::Ok) answers = answer.messages;
    return answer.status;
  }

  // The answer to a command, from now on (or the next ones, queued).
  void answer(std::uint8_t command, Answer answer) { script[command].push_back(std::move(answer)); }
  void fail(NetlinkStatus status) {
    for (std::uint8_t command : {NL80211_CMD_GET_INTERFACE, NL80211_CMD_GET_SCAN, NL80211_CMD_GET_STATION,
                                 NL80211_CMD_GET_SURVEY, NL80211_CMD_TRIGGER_SCAN}) {
      script[command] = {Answer{status, {}}};
    }
  }
  int count(std::uint8_t command) const {
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [&](const Nl80211Request& r) { return r.command == command; }));
  }

  std::map<std::uint8_t, std::vector<Answer>> script;
  std::vector<Nl80211Request> requests;
};

const MacAddress kAssociated = mac(4);

std::vector<NetlinkMessage> officeScan(bool associated, std::uint32_t neighbourAgeMs = 100) {
  std::vector<NetlinkMessage> messages;
  Bss ours{kAssociated, 5180, -5100, 0x0011,
           concat({ssidElement("office"), rates11g(), rsnElement({0x04}, {0x08}), htCapabilities(0x0062, 2),
                   htOperation(36, 0x05)}),
           false, std::nullopt, 0};
  if (associated) ours.status = NL80211_BSS_STATUS_ASSOCIATED;
  messages.push_back(scanResult(ours));
  messages.push_back(scanResult({mac(5), 2437, -7100, 0x0001, concat({ssidElement("guest"), rates11g()}), false,
                                 std::nullopt, neighbourAgeMs}));
  messages.push_back(scanResult({mac(6), 6115, -6600, 0x0011, ssidElement("six"), false, std::nullopt, 100}));
  return messages;
}

// A station interface wlan0 (index 3) on phy0 with an access point around,
// associated or not.
void scriptOffice(ScriptedNl80211& kernel, bool associated) {
  kernel.answer(NL80211_CMD_GET_INTERFACE,
                {NetlinkStatus::Ok,
                 {interface(9, "mon0", NL80211_IFTYPE_MONITOR, 0), interface(kIfindex, "wlan0", NL80211_IFTYPE_STATION, 0, associated ? "office" : "")}});
  kernel.answer(NL80211_CMD_GET_SCAN, {NetlinkStatus::Ok, officeScan(associated)});
  Station answer;
  answer.mac = kAssociated;
  kernel.answer(NL80211_CMD_GET_STATION, {associated ? NetlinkStatus::Ok : NetlinkStatus::NotFound,
                                          {station(answer)}});
  kernel.answer(NL80211_CMD_GET_SURVEY, {NetlinkStatus::Ok, {survey(5170, -97, false), survey(5180, -94, true)}});
  kernel.answer(NL80211_CMD_TRIGGER_SCAN, {NetlinkStatus::Ok, {}});
}

// Scan services that record what was asked.
struct FakeServices {
  NetworkManagerResult find = NetworkManagerResult::NoBus;
  NetworkManagerResult request = NetworkManagerResult::Ok;
  bool netAdmin = false;
  int requests = 0;

  ScanServices services() {
    ScanServices s;
    s.findDevice = [this](const std::string& name, std::string& path) {
      if (find == NetworkManagerResult::Ok) path = "/org/freedesktop/NetworkManager/Devices/" + name;
      return find;
    };
    s.requestScan = [this](const std::string& path) {
      EXPECT_EQ(path, "/org/freedesktop/NetworkManager/Devices/wlan0");
      ++requests;
      return request;
    };
    s.hasNetAdmin = [this] { return netAdmin; };
    return s;
  }
};

class Nl80211AdapterTest : public ::testing::Test {
 protected:
  std::unique_ptr<Nl80211Adapter> makeAdapter(int actScanFrequency = 0) {
    Nl80211AdapterOptions options;
    options.actScanFrequencySeconds = actScanFrequency;
    options.scanServices = services.services();
    options.sleep = [this](std::chrono::milliseconds wait) { sleeps.push_back(wait); };
    options.sysfsNetRoot = "/nonexistent";
    return std::make_unique<Nl80211Adapter>(kernel, std::move(options));
  }

  std::shared_ptr<ScriptedNl80211> kernel = std::make_shared<ScriptedNl80211>();
  FakeServices services;
  std::vector<std::chrono::milliseconds> sleeps;
};

TEST_F(Nl80211AdapterTest, AssociatedAccessPoint) {
  scriptOffice(*kernel, true);
  auto adapter = makeAdapter();
  std::string name, description;
  ASSERT_EQ(adapter->openByIndex(0, true, name, description), WirelessAdapter::kOpened);   // mon0 is not listed
  EXPECT_EQ(name, "wlan0");
  EXPECT_EQ(adapter->name(), "wlan0");
  EXPECT_EQ(adapter->openByIndex(1, true, name, description), WirelessAdapter::kNoAdapter);
  ASSERT_EQ(adapter->openByName("wlan0", true), WirelessAdapter::kOpened);

  int level = 0, signalDbm = 0, noiseDbm = 0;
  EXPECT_EQ(adapter->signal(level, signalDbm, noiseDbm), AdapterStatus::Ok);
  EXPECT_EQ(signalDbm, -52);   // the station's signal, not the scan's -51
  EXPECT_EQ(level, 48);
  EXPECT_EQ(noiseDbm, -94);
  int channel = 0;
  EXPECT_EQ(adapter->channel(channel), AdapterStatus::Ok);
  EXPECT_EQ(channel, 36);
  MacAddress bssid{};
  EXPECT_EQ(adapter->bssid(bssid), AdapterStatus::Ok);
  EXPECT_EQ(bssid, kAssociated);
  std::string ssid;
  EXPECT_EQ(adapter->ssid(ssid), AdapterStatus::Ok);
  EXPECT_EQ(ssid, "office");
  int rate = 0;
  EXPECT_EQ(adapter->rate(rate), AdapterStatus::Ok);
  EXPECT_EQ(rate, 867);
  SecurityCode security{};
  EXPECT_EQ(adapter->security(security), AdapterStatus::Ok);
  EXPECT_EQ(security, SecurityCode::Wpa2);
  int mode = -1;
  EXPECT_EQ(adapter->mode(mode), AdapterStatus::Ok);
  EXPECT_EQ(mode, kModeInfrastructure);
  AdapterCounters counters;
  EXPECT_EQ(adapter->counters(counters), AdapterStatus::Ok);
  EXPECT_EQ(counters.transmitErrors, 7u);
  EXPECT_EQ(counters.receiveErrors, 34u);
  EXPECT_EQ(counters.oneCollision, 120u);
  EXPECT_EQ(counters.moreCollisions, 2u);
  // One read of the association per measurement, whatever the number of queries.
  EXPECT_EQ(kernel->count(NL80211_CMD_GET_STATION), 1);
  EXPECT_EQ(kernel->requests.back().ifindex, kIfindex);

  ScanList list;
  EXPECT_EQ(adapter->scanList(bssid, channel, list, 1), AdapterStatus::Ok);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].ssid, "guest");
  EXPECT_EQ(list.skippedOtherBands, 1);
}

TEST_F(Nl80211AdapterTest, NotAssociatedGivesFailedWithClearedOutputs) {
  scriptOffice(*kernel, false);
  auto adapter = makeAdapter();
  ASSERT_EQ(adapter->openByName("wlan0", true), WirelessAdapter::kOpened);
  int level = 7, signalDbm = 7, noiseDbm = 7;
  EXPECT_EQ(adapter->signal(level, signalDbm, noiseDbm), AdapterStatus::Failed);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(signalDbm, -100);
  EXPECT_EQ(noiseDbm, -100);
  MacAddress bssid = mac(0xEE);
  EXPECT_EQ(adapter->bssid(bssid), AdapterStatus::Failed);
  EXPECT_EQ(bssid, MacAddress{});
  std::string ssid = "stale";
  EXPECT_EQ(adapter->ssid(ssid), AdapterStatus::Failed);
  EXPECT_EQ(ssid, "");
  int channel = 5, rate = 5;
  EXPECT_EQ(adapter->channel(channel), AdapterStatus::Failed);
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(adapter->rate(rate), AdapterStatus::Failed);
  EXPECT_EQ(rate, 0);
  AdapterCounters counters{1, 2, 3, 4};
  EXPECT_EQ(adapter->counters(counters), AdapterStatus::Failed);
  EXPECT_EQ(counters.transmitErrors + counters.receiveErrors + counters.oneCollision + counters.moreCollisions, 0u);
  // The access points around are still heard.
  ScanList list;
  EXPECT_EQ(adapter->scanList(MacAddress{}, 0, list, 0), AdapterStatus::Ok);
  EXPECT_EQ(list.entries.size(), 2u);
}

TEST_F(Nl80211AdapterTest, InterfaceGoneMidMeasurement) {
  scriptOffice(*kernel, true);
  auto adapter = makeAdapter();
  ASSERT_EQ(adapter->openByName("wlan0", false), WirelessAdapter::kOpened);
  kernel->fail(NetlinkStatus::NoDevice);   // the USB adapter is pulled out
  int level = 0, signalDbm = 0, noiseDbm = 0;
  EXPECT_EQ(adapter->signal(level, signalDbm, noiseDbm), AdapterStatus::Failed);
  ScanList list;
  list.entries.resize(3);
  EXPECT_EQ(adapter->scanList(MacAddress{}, 0, list, 2), AdapterStatus::Failed);
  EXPECT_TRUE(list.entries.empty());
  EXPECT_NE(adapter->requestScan(), 0);
  // The next measurement finds no adapter.
  auto next = makeAdapter();
  std::string name, description;
  EXPECT_EQ(next->openByIndex(0, true, name, description), WirelessAdapter::kNoAdapter);
  EXPECT_EQ(next->openByName("wlan0", true), WirelessAdapter::kNoAdapter);
  EXPECT_EQ(name, "");
}

TEST_F(Nl80211AdapterTest, SupportCheckSkipsAccessPointInterfaces) {
  kernel->answer(NL80211_CMD_GET_INTERFACE, {NetlinkStatus::Ok,
                                             {interface(2, "ap0", NL80211_IFTYPE_AP, 0),
                                              interface(3, "wlan0", NL80211_IFTYPE_STATION, 1)}});
  Nl80211AdapterOptions options;
  options.sysfsNetRoot = "/nonexistent";
  Nl80211Adapter adapter(kernel, options);
  std::string name, description;
  EXPECT_EQ(adapter.openByIndex(0, true, name, description), WirelessAdapter::kNotUsable);
  EXPECT_EQ(name, "ap0");
  EXPECT_EQ(adapter.openByIndex(1, true, name, description), WirelessAdapter::kOpened);
  EXPECT_EQ(name, "wlan0");
  EXPECT_EQ(description, "nl80211");
  // Without the check any interface opens.
  EXPECT_EQ(adapter.openByIndex(0, false, name, description), WirelessAdapter::kOpened);
}

TEST_F(Nl80211AdapterTest, ScanMethods) {
  struct Case {
    const char* what;
    NetworkManagerResult find;
    NetworkManagerResult request;
    bool netAdmin;
    NetlinkStatus trigger;
    ScanMethod method;
    int requestResult;
    int triggers;
  };
  const Case cases[] = {
      {"NetworkManager scans", NetworkManagerResult::Ok, NetworkManagerResult::Ok, false, NetlinkStatus::Ok,
       ScanMethod::NetworkManager, 0, 0},
      {"NetworkManager refuses for now: no error", NetworkManagerResult::Ok, NetworkManagerResult::RateLimited, false,
       NetlinkStatus::Ok, ScanMethod::NetworkManager, 0, 0},
      {"NetworkManager denies, no capability", NetworkManagerResult::Ok, NetworkManagerResult::Denied, false,
       NetlinkStatus::Ok, ScanMethod::NetworkManager, 1, 0},
      {"NetworkManager denies, the process triggers", NetworkManagerResult::Ok, NetworkManagerResult::Denied, true,
       NetlinkStatus::Ok, ScanMethod::NetworkManager, 0, 1},
      {"no NetworkManager, CAP_NET_ADMIN", NetworkManagerResult::NoNetworkManager, NetworkManagerResult::Ok, true,
       NetlinkStatus::Ok, ScanMethod::Direct, 0, 1},
      {"direct while a scan runs: no error", NetworkManagerResult::NoBus, NetworkManagerResult::Ok, true,
       NetlinkStatus::Busy, ScanMethod::Direct, 0, 1},
      {"direct refused by the kernel", NetworkManagerResult::UnknownDevice, NetworkManagerResult::Ok, true,
       NetlinkStatus::PermissionDenied, ScanMethod::Direct, 1, 1},
      {"neither: cached results only", NetworkManagerResult::NoBus, NetworkManagerResult::Ok, false,
       NetlinkStatus::Ok, ScanMethod::CachedOnly, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kernel = std::make_shared<ScriptedNl80211>();
    scriptOffice(*kernel, true);
    kernel->script[NL80211_CMD_TRIGGER_SCAN] = {{c.trigger, {}}};
    services = FakeServices{c.find, c.request, c.netAdmin, 0};
    auto adapter = makeAdapter();
    EXPECT_EQ(adapter->scanMethod(), ScanMethod::CachedOnly);   // not open yet
    ASSERT_EQ(adapter->openByName("wlan0", true), WirelessAdapter::kOpened);
    EXPECT_EQ(adapter->scanMethod(), c.method);
    EXPECT_EQ(adapter->requestScan(), c.requestResult);
    EXPECT_EQ(kernel->count(NL80211_CMD_TRIGGER_SCAN), c.triggers);
  }
}

TEST_F(Nl80211AdapterTest, CachedOnlyDropsResultsOlderThanTwiceTheScanInterval) {
  for (const auto& [method, ageMs, expected] :
       {std::tuple{ScanMethod::CachedOnly, 9999u, 1u}, std::tuple{ScanMethod::CachedOnly, 10001u, 0u},
        std::tuple{ScanMethod::NetworkManager, 10001u, 1u}}) {
    SCOPED_TRACE(ageMs);
    kernel = std::make_shared<ScriptedNl80211>();
    scriptOffice(*kernel, true);
    kernel->script[NL80211_CMD_GET_SCAN] = {{NetlinkStatus::Ok, officeScan(true, ageMs)}};
    services = FakeServices{};
    if (method == ScanMethod::NetworkManager) services.find = NetworkManagerResult::Ok;
    auto adapter = makeAdapter(5);
    ASSERT_EQ(adapter->openByName("wlan0", false), WirelessAdapter::kOpened);
    ScanList list;
    EXPECT_EQ(adapter->scanList(kAssociated, 36, list, 0), AdapterStatus::Ok);
    EXPECT_EQ(list.entries.size(), expected);
  }
}

TEST_F(Nl80211AdapterTest, EmptyScanListIsReadAgainAQuarterSecondLater) {
  scriptOffice(*kernel, true);
  kernel->script[NL80211_CMD_GET_SCAN] = {{NetlinkStatus::Ok, {}}, {NetlinkStatus::Ok, {}},
                                          {NetlinkStatus::Ok, officeScan(true)}};
  auto adapter = makeAdapter();
  ASSERT_EQ(adapter->openByName("wlan0", false), WirelessAdapter::kOpened);
  ScanList list;
  EXPECT_EQ(adapter->scanList(kAssociated, 36, list, 2), AdapterStatus::Ok);
  EXPECT_TRUE(list.entries.empty());   // two reads in all, both empty
  EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(250)}));
  EXPECT_EQ(adapter->scanList(kAssociated, 36, list, 1), AdapterStatus::Ok);
  EXPECT_EQ(list.entries.size(), 1u);
}

TEST(ReadUninterrupted, InterruptedDumpsAreReadAgainNotHalfUsed) {
  int reads = 0;
  std::vector<NetlinkMessage> answers;
  const auto interruptedTwice = [&](std::vector<NetlinkMessage>& read, bool& interrupted) {
    ++reads;
    read.push_back(NetlinkMessage(static_cast<std::size_t>(reads), 0));
    interrupted = reads <= 2;
    return NetlinkStatus::Ok;
  };
  EXPECT_EQ(readUninterrupted(interruptedTwice, 4, answers), NetlinkStatus::Ok);
  ASSERT_EQ(answers.size(), 1u);   // only the third, complete read
  EXPECT_EQ(answers[0].size(), 3u);

  reads = 0;
  const auto alwaysInterrupted = [&](std::vector<NetlinkMessage>& read, bool& interrupted) {
    ++reads;
    read.push_back({1});
    interrupted = true;
    return NetlinkStatus::Ok;
  };
  EXPECT_EQ(readUninterrupted(alwaysInterrupted, 4, answers), NetlinkStatus::Interrupted);
  EXPECT_EQ(reads, 4);
  EXPECT_TRUE(answers.empty());

  const auto gone = [](std::vector<NetlinkMessage>& read, bool&) {
    read.push_back({1});
    return NetlinkStatus::NoDevice;
  };
  EXPECT_EQ(readUninterrupted(gone, 4, answers), NetlinkStatus::NoDevice);
  EXPECT_TRUE(answers.empty());
}

TEST(NetworkManagerErrors, Classified) {
  struct Case {
    const char* name;
    const char* message;
    NetworkManagerResult expected;
  };
  const Case cases[] = {
      {"org.freedesktop.NetworkManager.Device.NotAllowed", "Scanning not allowed immediately following previous scan",
       NetworkManagerResult::RateLimited},
      {"org.freedesktop.NetworkManager.Device.NotAllowed", "Scanning not allowed while already scanning",
       NetworkManagerResult::RateLimited},
      {"org.freedesktop.NetworkManager.Device.NotAllowed", "Device is not allowed", NetworkManagerResult::Denied},
      {"org.freedesktop.NetworkManager.PermissionDenied", "Not authorized to request scan",
       NetworkManagerResult::Denied},
      {"org.freedesktop.DBus.Error.AccessDenied", "", NetworkManagerResult::Denied},
      {"org.freedesktop.DBus.Error.ServiceUnknown", "The name is not activatable",
       NetworkManagerResult::NoNetworkManager},
      {"org.freedesktop.NetworkManager.UnknownDevice", "No device found for the requested iface.",
       NetworkManagerResult::UnknownDevice},
      {"org.freedesktop.DBus.Error.UnknownMethod", "", NetworkManagerResult::NotWireless},
      {"org.freedesktop.DBus.Error.NoReply", "", NetworkManagerResult::TimedOut},
      {"org.example.Other", "", NetworkManagerResult::Failed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classifyNetworkManagerError(c.name, c.message), c.expected) << c.name << ": " << c.message;
  }
}

TEST(ListWirelessInterfaces, InterfacesWithDriverModeAndAssociation) {
  const testing::TemporaryFolder folder;
  const std::filesystem::path sysfs = folder.path();
  std::filesystem::create_directories(sysfs / "wlan0" / "device");
  std::filesystem::create_symlink("../../../bus/pci/drivers/iwlwifi", sysfs / "wlan0" / "device" / "driver");
  ScriptedNl80211 kernel;
  scriptOffice(kernel, true);
  FakeServices fake;
  fake.netAdmin = true;
  const WirelessInterfaceList list = listWirelessInterfaces(kernel, fake.services(), sysfs);
  EXPECT_EQ(list.status, NetlinkStatus::Ok);
  ASSERT_EQ(list.interfaces.size(), 1u);   // not the monitor interface
  const WirelessInterfaceInfo& info = list.interfaces[0];
  EXPECT_EQ(info.name, "wlan0");
  EXPECT_EQ(info.driver, "iwlwifi");
  EXPECT_EQ(info.phy, 0u);
  EXPECT_EQ(info.mode, "managed");
  EXPECT_TRUE(info.associated);
  EXPECT_EQ(info.ssid, "office");
  EXPECT_EQ(info.bssid, kAssociated);
  EXPECT_EQ(info.frequencyMhz, 5180);
  EXPECT_EQ(info.scanMethod, ScanMethod::Direct);
}

TEST(ListWirelessInterfaces, NoWirelessDriverIsAnEmptyListButNoNetlinkIsAnError) {
  FakeServices fake;
  for (const auto& [status, expected] : {std::pair{NetlinkStatus::NoFamily, NetlinkStatus::Ok},
                                         std::pair{NetlinkStatus::Unavailable, NetlinkStatus::Unavailable},
                                         std::pair{NetlinkStatus::TimedOut, NetlinkStatus::TimedOut}}) {
    ScriptedNl80211 kernel;
    kernel.answer(NL80211_CMD_GET_INTERFACE, {status, {}});
    const WirelessInterfaceList list = listWirelessInterfaces(kernel, fake.services(), "/nonexistent");
    EXPECT_EQ(list.status, expected) << netlinkStatusName(status);
    EXPECT_TRUE(list.interfaces.empty());
  }
}

}  // namespace
}  // namespace corvanta
