#include "survey/acquisition/system_network_probe.h"

#include "survey/acquisition/gateway.h"

namespace corvanta {

std::uint32_t SystemNetworkProbe::discoverGateway(const std::string& interfaceName) {
  interfaceName_ = interfaceName;
  gateway_ = corvanta::discoverGateway(interfaceName);
  return gateway_;
}

int SystemNetworkProbe::ping(std::uint32_t address) {
  PingOptions options;
  options.interfaceName = interfaceName_;
  lastPing_ = corvanta::ping(address, options);
  return lastPing_.roundTripMs;
}

}  // namespace corvanta
