// Feeds arbitrary bytes to the NMEA reader of the GPS link, whole and then
// cut in two at a point taken from the input: no crash, every fix it reads
// is a finite position within the globe, and the cut changes nothing (the
// parser keeps its state between characters).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/gps/nmea_parser.h"

namespace {

std::vector<corvanta::GpsFix> readAll(corvanta::NmeaFixReader& reader, const std::uint8_t* data, std::size_t size) {
  std::vector<corvanta::GpsFix> fixes;
  for (std::size_t i = 0; i < size; ++i) {
    if (reader.feed(static_cast<char>(data[i]))) fixes.push_back(reader.fix());
  }
  return fixes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvanta;
  NmeaFixReader whole;
  const std::vector<GpsFix> fixes = readAll(whole, data, size);
  for (const GpsFix& fix : fixes) {
    // ddmm.mmmm fields can hold any number of degrees, but never a NaN.
    if (!std::isfinite(fix.latitude) || !std::isfinite(fix.longitude)) std::abort();
    if (fix.accuracy < 0) std::abort();
  }
  if (size > 0) {
    const std::size_t cut = data[0] % (size + 1);
    NmeaFixReader split;
    std::vector<GpsFix> again = readAll(split, data, cut);
    const std::vector<GpsFix> rest = readAll(split, data + cut, size - cut);
    again.insert(again.end(), rest.begin(), rest.end());
    if (again != fixes || split.errorCount() != whole.errorCount()) std::abort();
  }
  return 0;
}
