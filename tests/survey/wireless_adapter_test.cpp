#include "survey/acquisition/wireless_adapter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "survey/acquisition/ap_id_cache.h"

namespace corvanta {
namespace {

TEST(SecurityNameTest, NamesEveryCodeOfTheTableAndUnknownForTheRest) {
  const std::map<std::int32_t, std::string_view> names = {
      {0, "Clear"}, {1, "WEP"}, {2, "WPA"}, {3, "WPA2"}, {99, "Unknown"}, {4, "Unknown"}, {-1, "Unknown"}};
  for (const auto& [code, name] : names) EXPECT_EQ(securityName(code), name) << code;
}

// An adapter backend with a fixed answer per interface index and per name.
struct BackendScript {
  std::vector<int> indexResults;            // openByIndex answer per index; past the end: no adapter
  std::map<std::string, int> nameResults;   // openByName answer per name; others: no adapter
  std::vector<int> indexesTried;
  int closes = 0;
  int made = 0;
};

class FixedAnswerAdapter final : public WirelessAdapter {
 public:
  explicit FixedAnswerAdapter(BackendScript& script) : script_(script) {}
  int openByIndex(int index, bool, std::string& name, std::string& description) override {
    script_.indexesTried.push_back(index);
    name = "wlan" + std::to_string(index);
    description.clear();
    const int result = index < static_cast<int>(script_.indexResults.size()) ? script_.indexResults[index] : kNoAdapter;
    if (result == kOpened) name_ = name;
    return result;
  }
  int openByName(const std::string& name, bool) override {
    const auto found = script_.nameResults.find(name);
    const int result = found == script_.nameResults.end() ? kNoAdapter : found->second;
    if (result == kOpened) name_ = name;
    return result;
  }
  void close() override { ++script_.closes; }
  int checkSupport() override { return 0; }
  AdapterStatus signal(int&, int&, int&) override { return AdapterStatus::Failed; }
  AdapterStatus channel(int&) override { return AdapterStatus::Failed; }
  AdapterStatus bssid(MacAddress&) override { return AdapterStatus::Failed; }
  AdapterStatus ssid(std::string&) override { return AdapterStatus::Failed; }
  AdapterStatus rate(int&) override { return AdapterStatus::Failed; }
  AdapterStatus security(SecurityCode&) override { return AdapterStatus::Failed; }
  AdapterStatus mode(int&) override { return AdapterStatus::Failed; }
  AdapterStatus scanList(const MacAddress&, int, ScanList&, int) override { return AdapterStatus::Failed; }
  int requestScan() override { return 1; }
  ScanMethod scanMethod() const override { return ScanMethod::CachedOnly; }
  AdapterStatus counters(AdapterCounters&) override { return AdapterStatus::Failed; }
  const std::string& name() const override { return name_; }

 private:
  BackendScript& script_;
  std::string name_;
};

TEST(OpenAdapterTest, SelectsByNameOrTheFirstUsableInterface) {
  struct Case {
    const char* what;
    std::string wirelessCard;
    std::vector<int> indexResults;
    std::map<std::string, int> nameResults;
    std::string openedName;   // empty: none opened
    OpenFailure failure;
    std::vector<int> indexesTried;
  };
  constexpr int ok = WirelessAdapter::kOpened;
  constexpr int unusable = WirelessAdapter::kNotUsable;
  constexpr int none = WirelessAdapter::kNoAdapter;
  constexpr int denied = WirelessAdapter::kAccessDenied;
  const Case cases[] = {
      {"automatic: the first interface", "", {ok, ok}, {}, "wlan0", OpenFailure::None, {0}},
      {"automatic: unusable ones are skipped", "", {unusable, unusable, ok}, {}, "wlan2", OpenFailure::None, {0, 1, 2}},
      {"automatic: none usable", "", {unusable, unusable}, {}, "", OpenFailure::NotFound, {0, 1, 2}},
      {"automatic: no interface at all", "", {}, {}, "", OpenFailure::NotFound, {0}},
      {"automatic: access denied", "", {denied}, {}, "", OpenFailure::AccessDenied, {0}},
      {"automatic: an error ends the search", "", {unusable, none, ok}, {}, "", OpenFailure::NotFound, {0, 1}},
      {"by name", "wlan7", {ok}, {{"wlan7", ok}}, "wlan7", OpenFailure::None, {}},
      {"by name: not there", "wlan9", {ok}, {{"wlan7", ok}}, "", OpenFailure::NotFound, {}},
      {"by name: not usable", "wlan7", {ok}, {{"wlan7", unusable}}, "", OpenFailure::NotFound, {}},
      {"by name: access denied", "wlan7", {ok}, {{"wlan7", denied}}, "", OpenFailure::AccessDenied, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackendScript script;
    script.indexResults = c.indexResults;
    script.nameResults = c.nameResults;
    const AdapterFactory make = [&script] {
      ++script.made;
      return std::make_unique<FixedAnswerAdapter>(script);
    };
    OpenFailure failure = OpenFailure::None;
    const std::unique_ptr<WirelessAdapter> adapter = openAdapter(c.wirelessCard, true, make, failure);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(adapter ? adapter->name() : std::string(), c.openedName);
    EXPECT_EQ(script.indexesTried, c.indexesTried);
    EXPECT_EQ(script.made, 1) << "one adapter object per selection";
  }
}

TEST(OpenAdapterTest, NoBackendIsNotFound) {
  OpenFailure failure = OpenFailure::None;
  EXPECT_EQ(openAdapter("", true, AdapterFactory{}, failure), nullptr);
  EXPECT_EQ(failure, OpenFailure::NotFound);
}

TEST(AdapterSupportCacheTest, KnowsUsableUnusableAndUnknownUntilCleared) {
  AdapterSupportCache cache;
  cache.set("wlan0", true);
  cache.set("wlan1", false);
  EXPECT_EQ(cache.find("wlan0"), true);
  EXPECT_EQ(cache.find("wlan1"), false);
  EXPECT_EQ(cache.find("wlan2"), std::nullopt);
  cache.clear();
  EXPECT_EQ(cache.find("wlan0"), std::nullopt);
}

TEST(ApIdCacheTest, HashIsTimes33PlusByteOverTheBssid) {
  EXPECT_EQ(ApIdCache::hash({0, 0, 0, 0, 0, 0}), 0u);
  EXPECT_EQ(ApIdCache::hash({0, 0, 0, 0, 0, 1}), 1u);
  EXPECT_EQ(ApIdCache::hash({0, 0, 0, 0, 1, 2}), 35u);
  // 255 * (33^5 + 33^4 + 33^3 + 33^2 + 33 + 1) wraps in 32 bits.
  const std::uint64_t sum = 39135393ULL + 1185921 + 35937 + 1089 + 33 + 1;
  EXPECT_EQ(ApIdCache::hash({255, 255, 255, 255, 255, 255}), static_cast<std::uint32_t>(255 * sum));
}

TEST(ApIdCacheTest, KeyIsTheBssidAndTheChannel) {
  ApIdCache cache;
  const MacAddress bssid{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  cache.insert(bssid, 6, 4);
  cache.insert(bssid, 36, 5);
  EXPECT_EQ(cache.find(bssid, 6), 4);
  EXPECT_EQ(cache.find(bssid, 36), 5);
  EXPECT_EQ(cache.find(bssid, 11), std::nullopt);
  EXPECT_EQ(cache.find({0x00, 0x11, 0x22, 0x33, 0x44, 0x56}, 6), std::nullopt);
  EXPECT_EQ(cache.size(), 2u);
  cache.clear();
  EXPECT_EQ(cache.find(bssid, 6), std::nullopt);
}

}  // namespace
}  // namespace corvanta
