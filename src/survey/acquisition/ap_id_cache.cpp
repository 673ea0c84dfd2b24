#include "survey/acquisition/ap_id_cache.h"

namespace corvanta {

std::optional<std::int32_t> ApIdCache::find(const MacAddress& bssid, int channel) const {
  const auto found = numbers_.find(Key{bssid, channel});
  if (found == numbers_.end()) return std::nullopt;
  return found->second;
}

void ApIdCache::insert(const MacAddress& bssid, int channel, std::int32_t apNumber) {
  numbers_[Key{bssid, channel}] = apNumber;
}

std::uint32_t ApIdCache::hash(const MacAddress& bssid) {
  std::uint32_t h = 0;
  for (const std::uint8_t byte : bssid) h = h * 33U + byte;
  return h;
}

}  // namespace corvanta
