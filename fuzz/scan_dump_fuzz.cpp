// Drives the nl80211 decoders with arbitrary bytes taken as back-to-back
// netlink messages, as one receive gives them: a scan dump, station and
// survey answers and interfaces. No read outside the bytes; every listed
// entry keeps the scan-list rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "survey/acquisition/nl80211_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvanta;
  std::vector<NetlinkMessage> messages;
  for (const auto message : splitNetlinkMessages(std::span<const std::uint8_t>(data, size))) {
    // Copies, so that the sanitizer sees each message's own end.
    messages.emplace_back(message.begin(), message.end());
  }
  const MacAddress exclude{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  const ScanDump dump = decodeScanDump(messages, exclude, 36, 10000u);
  for (const ScanEntry& entry : dump.list.entries) {
    if (entry.signalDbm >= 0 || entry.ssid.size() > 32) std::abort();
    if (entry.bssid == exclude && entry.channel == 36) std::abort();
  }
  for (const NetlinkMessage& message : messages) {
    if (const auto station = decodeStation(message)) countersFromStation(*station);
    decodeInterface(message);
  }
  noiseFromSurvey(messages, 5180);
  return 0;
}
