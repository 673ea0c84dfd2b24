#pragma once

#include <string>

#include "survey/acquisition/network_probe.h"
#include "survey/acquisition/ping.h"

namespace corvanta {

// The machine's own routing table and ICMP echo. Remembers the interface
// whose gateway it found, so that the echo leaves through that interface,
// and the last echo's result, so that a program can say why a round-trip
// time is missing.
class SystemNetworkProbe final : public NetworkProbe {
 public:
  std::uint32_t discoverGateway(const std::string& interfaceName) override;
  int ping(std::uint32_t address) override;

  // The gateway the last discovery found (0: none).
  std::uint32_t gateway() const { return gateway_; }
  // The result of the last echo (Failed with -1 before the first).
  const PingResult& lastPing() const { return lastPing_; }

 private:
  std::string interfaceName_;
  std::uint32_t gateway_ = 0;
  PingResult lastPing_;
};

}  // namespace corvanta
