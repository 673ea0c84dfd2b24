#include "devices/gps/gps_link.h"

#include "common/number_text.h"

namespace corvanta {

bool awaitFirstFix(GpsLink& link, const GpsLinkClock& clock, int attempts, std::chrono::milliseconds pause) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (clock.hasGivenUp()) return false;
    GpsFix fix;
    const int result = link.readFix(attempt == 0, fix);
    if (result < 0) return false;
    if (result > 0 && (fix.latitude != 0.0 || fix.longitude != 0.0)) return true;
    if (result == 0) clock.sleep(pause);
  }
  return false;
}

std::string gpsStatusText(const GpsReceiverStatus& status, LengthUnit displayUnit) {
  if (!status.hasPosition) return "GPS: Connecting...";
  const bool feet = displayUnit == LengthUnit::Feet;
  const std::int32_t accuracy =
      feet ? convertLengthRounded(status.accuracyMetres, LengthUnit::Metres, LengthUnit::Feet) : status.accuracyMetres;
  return "GPS Accuracy: \u00B1" + formatInteger(accuracy) + (feet ? "ft" : "m");
}

}  // namespace corvanta
