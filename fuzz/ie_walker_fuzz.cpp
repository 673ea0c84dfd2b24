// Drives the information-element walks (security, highest rate, SSID) with
// arbitrary bytes: no read outside the list, a security code of the table,
// a rate within what 802.11 can carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "survey/acquisition/scan_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvanta;
  const std::span<const std::uint8_t> ies(data, size);
  for (const bool privacy : {false, true}) {
    const SecurityCode code = securityFromIes(privacy, ies);
    if (static_cast<int>(code) < 0 || static_cast<int>(code) > 3) std::abort();
    if (!privacy && code != SecurityCode::Clear) std::abort();
  }
  // Eight HE streams at 160 MHz and MCS 11 are about 9.6 Gbit/s.
  const int rate = highestRateMbps(ies);
  if (rate < 0 || rate > 10000) std::abort();
  if (ssidFromIes(ies).size() > 32) std::abort();
  return 0;
}
