#include "geo_text.h"

#include "common/number_text.h"

namespace corvanta::cli {

std::string geoReferenceText(const GeoReference& reference) {
  if (!reference.exists()) return "none";
  return "x " + formatInteger(reference.gpsWorldX) + " mm, y " + formatInteger(reference.gpsWorldY) +
         " mm at latitude " + formatFixed(reference.gpsLatitude, 6) + ", longitude " +
         formatFixed(reference.gpsLongitude, 6);
}

}  // namespace corvanta::cli
