// Drives the readers of a typed latitude and longitude with arbitrary text:
// the decimal-degrees entry, the degrees-minutes-seconds entry, one angle
// typed as text and the command line's "X,Y,LAT,LON". The first byte chooses
// the reader (and the hemispheres or unit); the rest, split at line feeds,
// gives the fields. Whatever is accepted is finite and in range (latitude
// -90..90, longitude -180..180, a world position other than the unset one),
// and what the fields show for it reads back to the same point within the
// precision they show.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/georeference.h"
#include "common/number_text.h"

namespace {

using namespace corvanta;

std::vector<std::string> fieldsOf(std::string_view text, std::size_t count) {
  std::vector<std::string> fields;
  while (fields.size() + 1 < count) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    fields.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  fields.emplace_back(text);
  fields.resize(count);
  return fields;
}

[[noreturn]] void fail(const char* what, double latitude, double longitude) {
  std::fprintf(stderr, "%s: latitude %.17g, longitude %.17g\n", what, latitude, longitude);
  std::abort();
}

void checkInRange(GeoPoint point) {
  if (!std::isfinite(point.latitude) || !std::isfinite(point.longitude)) {
    fail("accepted a value that is not finite", point.latitude, point.longitude);
  }
  if (std::fabs(point.latitude) > 90.0 || std::fabs(point.longitude) > 180.0) {
    fail("accepted a value out of range", point.latitude, point.longitude);
  }
}

bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance * (1.0 + 1e-9) + 1e-12; }

// The decimal fields of `point` read back within half their last digit, and
// reading and showing them again gives the same text.
void checkDegreesShown(GeoPoint point) {
  const auto shown = formatDegreesEntry(point);
  if (!shown) return;
  const auto again = parseDegreesEntry(*shown);
  if (!again) fail("the shown decimal degrees are refused", point.latitude, point.longitude);
  checkInRange(again.value());
  if (!near(again.value().latitude, point.latitude, 5e-7) || !near(again.value().longitude, point.longitude, 5e-7)) {
    fail("the shown decimal degrees read back elsewhere", point.latitude, point.longitude);
  }
  // A value shown as 0.000000 reads as 0, which the fields do not show.
  const auto reshown = formatDegreesEntry(again.value());
  if (reshown && reshown != shown) fail("the shown decimal degrees change when read", point.latitude, point.longitude);
}

// The degrees-minutes-seconds fields of `point` read back within half their
// last digit of seconds, in the form and as typed angles.
void checkDmsShown(GeoPoint point) {
  const auto shown = formatDmsEntry(point);
  if (!shown) return;
  const auto again = parseDmsEntry(*shown);
  if (!again) fail("the shown degrees, minutes and seconds are refused", point.latitude, point.longitude);
  checkInRange(again.value());
  if (!near(again.value().latitude, point.latitude, 0.005 / 3600.0) ||
      !near(again.value().longitude, point.longitude, 0.00005 / 3600.0)) {
    fail("the shown degrees, minutes and seconds read back elsewhere", point.latitude, point.longitude);
  }
  const auto typed = [](const DmsAngle& angle, char positive, char negative) {
    return angle.degrees + ":" + angle.minutes + ":" + angle.seconds + (angle.negative ? negative : positive);
  };
  const auto latitude = parseAngleText(typed(shown->latitude, 'N', 'S'), GeoAxis::Latitude);
  const auto longitude = parseAngleText(typed(shown->longitude, 'E', 'W'), GeoAxis::Longitude);
  if (!latitude || !longitude || latitude.value() != again.value().latitude ||
      longitude.value() != again.value().longitude) {
    fail("the shown degrees, minutes and seconds typed as text read differently", point.latitude, point.longitude);
  }
}

void checkDegreesEntry(std::string_view text) {
  const auto fields = fieldsOf(text, 2);
  const auto point = parseDegreesEntry(DegreesEntry{fields[0], fields[1]});
  if (!point) return;
  checkInRange(point.value());
  checkDegreesShown(point.value());
  checkDmsShown(point.value());
}

void checkDmsEntry(std::string_view text, std::uint8_t hemispheres) {
  const auto fields = fieldsOf(text, 6);
  const DmsEntry entry{{fields[0], fields[1], fields[2], (hemispheres & 1) != 0},
                       {fields[3], fields[4], fields[5], (hemispheres & 2) != 0}};
  const auto point = parseDmsEntry(entry);
  if (!point) return;
  checkInRange(point.value());
  checkDmsShown(point.value());
  checkDegreesShown(point.value());
}

void checkAngleText(std::string_view text, GeoAxis axis) {
  const auto angle = parseAngleText(text, axis);
  const bool latitude = axis == GeoAxis::Latitude;
  if (!angle) {
    if (angle.error().rfind(latitude ? "latitude " : "longitude ", 0) != 0) {
      std::fprintf(stderr, "the message does not name the axis: %s\n", angle.error().c_str());
      std::abort();
    }
    return;
  }
  const double value = angle.value();
  checkInRange(latitude ? GeoPoint{value, 0.0} : GeoPoint{0.0, value});
  const auto again = parseAngleText(formatFixed(value, 9), axis);
  if (!again || !near(again.value(), value, 5e-10)) fail("the angle written with 9 decimals reads back elsewhere", value, value);
}

void checkReferenceText(std::string_view text, LengthUnit unit) {
  const auto reference = parseGeoReferenceText(text, unit);
  if (!reference) return;
  const GeoReference& read = reference.value();
  if (!read.exists() || read.gpsWorldX == kUnsetCoordinate || read.gpsWorldY == kUnsetCoordinate) {
    fail("accepted a reference that reads as unset", read.gpsLatitude, read.gpsLongitude);
  }
  checkInRange(GeoPoint{read.gpsLatitude, read.gpsLongitude});
  const std::string written = formatInteger(read.gpsWorldX) + "," + formatInteger(read.gpsWorldY) + "," +
                              formatFixed(read.gpsLatitude, 9) + "," + formatFixed(read.gpsLongitude, 9);
  const auto again = parseGeoReferenceText(written, LengthUnit::Millimetres);
  if (!again || again.value().gpsWorldX != read.gpsWorldX || again.value().gpsWorldY != read.gpsWorldY ||
      !near(again.value().gpsLatitude, read.gpsLatitude, 5e-10) ||
      !near(again.value().gpsLongitude, read.gpsLongitude, 5e-10)) {
    fail("the reference written in millimetres reads back elsewhere", read.gpsLatitude, read.gpsLongitude);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (choice % 4) {
    case 0: checkDegreesEntry(text); break;
    case 1: checkDmsEntry(text, static_cast<std::uint8_t>(choice >> 2)); break;
    case 2: checkAngleText(text, (choice & 4) != 0 ? GeoAxis::Longitude : GeoAxis::Latitude); break;
    default: {
      constexpr LengthUnit kUnits[] = {LengthUnit::Feet,        LengthUnit::Metres,       LengthUnit::Millimetres,
                                       LengthUnit::Centimetres, LengthUnit::Inches,       LengthUnit::TenthsOfFoot,
                                       LengthUnit::HundredthsOfFoot};
      checkReferenceText(text, kUnits[(choice >> 2) % 7]);
      break;
    }
  }
  return 0;
}
