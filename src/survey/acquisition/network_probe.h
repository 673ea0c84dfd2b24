#pragma once

#include <cstdint>
#include <string>

namespace corvanta {

// The round-trip time side of a Wi-Fi measurement. Used on the worker's
// thread only.
class NetworkProbe {
 public:
  virtual ~NetworkProbe() = default;

  // The IPv4 default gateway reached through the interface, first dotted
  // number in the lowest byte (192.168.1.1 is 0x0101A8C0); 0 when it has
  // none.
  virtual std::uint32_t discoverGateway(const std::string& interfaceName) = 0;
  // One ICMP echo, waiting at most 100 ms: the round-trip time in ms (at
  // least 1), 0 when the address is 0, -1 when no answer came.
  virtual int ping(std::uint32_t address) = 0;
};

}  // namespace corvanta
