// Drives the site description reader with arbitrary text: no crash, no
// exception, and a site that is accepted renders and simulates.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "survey/sim/site_reader.h"
#include "survey/sim/simulated_survey.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvanta::sim;
  const auto site = parseSite(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!site.ok()) return 0;
  // Keep the walk short: the point is that accepted values cannot break the
  // simulator, not how long a huge walk takes.
  SimulationOptions options;
  options.targetPoints = 50;
  simulateSurvey(site.value(), options);
  return 0;
}
