#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "survey/acquisition/wireless_adapter.h"

namespace corvanta {

// The survey access-point numbers the acquisition worker has already asked
// the main window for, so that an access point heard again costs no round
// trip. An access point is a BSSID on a channel: the same BSSID on another
// channel is another access point with a number of its own. Used on the
// worker's thread only.
class ApIdCache {
 public:
  // The number of the access point, or none when it was not asked for yet.
  std::optional<std::int32_t> find(const MacAddress& bssid, int channel) const;
  void insert(const MacAddress& bssid, int channel, std::int32_t apNumber);
  void clear() { numbers_.clear(); }
  std::size_t size() const { return numbers_.size(); }

  // The bucket hash: h = h * 33 + byte over the six BSSID bytes, from 0, in
  // unsigned 32-bit arithmetic. The channel is not hashed (both channels of
  // a BSSID share a bucket) but is part of the key.
  static std::uint32_t hash(const MacAddress& bssid);

 private:
  struct Key {
    MacAddress bssid{};
    std::int32_t channel = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const { return ApIdCache::hash(key.bssid); }
  };
  std::unordered_map<Key, std::int32_t, KeyHash> numbers_;
};

}  // namespace corvanta
