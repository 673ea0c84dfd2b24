#include "devices/gps/gps_link.h"

#include "common/number_text.h"

namespace corvanta {

std::string gpsStatusText(const GpsReceiverStatus& status, LengthUnit displayUnit) {
  if (!status.hasPosition) return "GPS: Connecting...";
  const bool feet = displayUnit == LengthUnit::Feet;
  const std::int32_t accuracy =
      feet ? convertLengthRounded(status.accuracyMetres, LengthUnit::Metres, LengthUnit::Feet) : status.accuracyMetres;
  return "GPS Accuracy: \u00B1" + formatInteger(accuracy) + (feet ? "ft" : "m");
}

}  // namespace corvanta
