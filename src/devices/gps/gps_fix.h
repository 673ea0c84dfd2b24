#pragma once

#include <cstdint>

namespace corvanta {

// The accuracy of a fix whose receiver did not say how good it is. Large
// enough to lose every comparison, small enough that adding the filter's
// margin of 3 cannot overflow a 32-bit integer.
inline constexpr std::int32_t kUnknownGpsAccuracy = 2147483597;

// One position from a GPS receiver: degrees, north and east positive. The
// accuracy is a small integer where smaller is better: the rounded HDOP of an
// NMEA GGA sentence, the PDOP of a Garmin PGRMF sentence, or the rounded
// estimated horizontal error in metres of a Garmin USB receiver.
struct GpsFix {
  double latitude = 0.0;
  double longitude = 0.0;
  std::int32_t accuracy = kUnknownGpsAccuracy;

  friend bool operator==(const GpsFix&, const GpsFix&) = default;
};

}  // namespace corvanta
