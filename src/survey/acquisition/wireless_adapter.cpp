#include "survey/acquisition/wireless_adapter.h"

namespace corvanta {
namespace {

// A backend that answers "not usable" for ever would keep the automatic
// search going; no machine has this many wireless interfaces.
constexpr int kMaxAdapterIndex = 256;

}  // namespace

std::string_view securityName(std::int32_t code) {
  switch (static_cast<SecurityCode>(code)) {
    case SecurityCode::Clear: return "Clear";
    case SecurityCode::Wep: return "WEP";
    case SecurityCode::Wpa: return "WPA";
    case SecurityCode::Wpa2: return "WPA2";
    case SecurityCode::Unknown: break;
  }
  return "Unknown";
}

std::optional<bool> AdapterSupportCache::find(const std::string& name) const {
  const auto found = usable_.find(name);
  if (found == usable_.end()) return std::nullopt;
  return found->second;
}

void AdapterSupportCache::set(const std::string& name, bool usable) { usable_[name] = usable; }

std::unique_ptr<WirelessAdapter> openAdapter(const std::string& wirelessCard, bool checkSupport,
                                             const AdapterFactory& make, OpenFailure& failure) {
  failure = OpenFailure::NotFound;
  std::unique_ptr<WirelessAdapter> adapter = make ? make() : nullptr;
  if (!adapter) return nullptr;

  int result = WirelessAdapter::kNoAdapter;
  if (!wirelessCard.empty()) {
    result = adapter->openByName(wirelessCard, checkSupport);
  } else {
    // The first interface that opens usable; an unusable one is closed and
    // the next index tried, anything else ends the search.
    std::string name;
    std::string description;
    for (int index = 0; index < kMaxAdapterIndex; ++index) {
      result = adapter->openByIndex(index, checkSupport, name, description);
      if (result != WirelessAdapter::kNotUsable) break;
      adapter->close();
    }
  }
  if (result > 0) {
    failure = OpenFailure::None;
    return adapter;
  }
  adapter->close();
  if (result == WirelessAdapter::kAccessDenied) failure = OpenFailure::AccessDenied;
  return nullptr;
}

}  // namespace corvanta
