#include "common/georeference.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "common/number_text.h"

namespace corvanta {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr double kUnitsPerKm = 1e6;

double radiusAtRadians(double latitudeRadians) { return 6378.0 - 21.0 * std::sin(latitudeRadians); }

// Brings a longitude into (-180, 180]; values already there are returned
// unchanged, so the reference longitude survives a zero step exactly.
double normalizedLongitude(double degrees) {
  if (!std::isfinite(degrees) || (degrees > -180.0 && degrees <= 180.0)) return degrees;
  double wrapped = std::remainder(degrees, 360.0);
  return wrapped <= -180.0 ? wrapped + 360.0 : wrapped;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// One decimal number: an optional leading minus (when allowed), digits and at
// most one point, at least one digit. Parsing is independent of the locale,
// so "53.48" reads the same under a locale with a decimal comma.
std::optional<double> decimalNumber(std::string_view text, bool allowMinus, bool allowPoint) {
  std::size_t position = 0;
  if (allowMinus && !text.empty() && text.front() == '-') position = 1;
  int digits = 0;
  int points = 0;
  for (std::size_t i = position; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && allowPoint && points == 0) {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  const std::optional<double> value = parseDouble(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

bool inRange(GeoPoint point) {
  return std::fabs(point.latitude) <= 90.0 && std::fabs(point.longitude) <= 180.0;
}

bool displayable(GeoPoint point) {
  return point.latitude != 0.0 && point.longitude != 0.0 && std::isfinite(point.latitude) &&
         std::isfinite(point.longitude);
}

// Splits |degrees| into whole degrees, whole minutes and seconds after
// rounding to 1 / `secondsScale` of a second, shown with `secondsDecimals`.
DmsAngle splitAngle(double degrees, std::int64_t secondsScale, int secondsDecimals) {
  const std::int64_t perMinute = 60 * secondsScale;
  const std::int64_t perDegree = 60 * perMinute;
  std::int64_t total = std::llround(std::fabs(degrees) * static_cast<double>(perDegree));
  DmsAngle angle;
  angle.degrees = formatInteger(total / perDegree);
  angle.minutes = formatInteger(total % perDegree / perMinute);
  angle.seconds =
      formatFixed(static_cast<double>(total % perMinute) / static_cast<double>(secondsScale), secondsDecimals);
  angle.negative = degrees < 0.0;
  return angle;
}

}  // namespace

GeoReference geoReferenceOf(const MapCalibration& calibration) {
  return GeoReference{calibration.gpsLongitude, calibration.gpsLatitude, calibration.gpsWorldX,
                      calibration.gpsWorldY};
}

void storeGeoReference(MapCalibration& calibration, const GeoReference& reference) {
  calibration.gpsLongitude = reference.gpsLongitude;
  calibration.gpsLatitude = reference.gpsLatitude;
  calibration.gpsWorldX = reference.gpsWorldX;
  calibration.gpsWorldY = reference.gpsWorldY;
}

double earthRadiusKm(double latitudeDegrees) { return radiusAtRadians(latitudeDegrees * kRadiansPerDegree); }

double eastDistance(double refLat, double refLon, double lon) {
  double p = refLat * kRadiansPerDegree;
  // The short way round: a step across the 180th meridian keeps its direction.
  double longitudeStep = std::remainder(lon - refLon, 360.0);
  double dl = longitudeStep * kRadiansPerDegree;
  double halfSine = std::sin(dl / 2.0);
  double cosine = std::cos(p);
  double s = std::min(1.0, std::sqrt(halfSine * halfSine * cosine * cosine));
  double distance = radiusAtRadians(p) * 2.0 * std::asin(s);
  return longitudeStep > 0.0 ? distance : -distance;
}

double northDistance(double refLat, double lat) {
  double p1 = refLat * kRadiansPerDegree;
  double p2 = lat * kRadiansPerDegree;
  double s = std::min(1.0, std::sin((p2 - p1) / 2.0));
  return radiusAtRadians((p1 + p2) / 2.0) * 2.0 * std::asin(s);
}

double latitudeAt(double refLat, double northKm) {
  // asin(sin(p)) is not always p in floating point (near the poles it is
  // not); the reference itself must come back exactly.
  if (northKm == 0.0) return refLat;
  double p = refLat * kRadiansPerDegree;
  double d = std::fabs(northKm) / radiusAtRadians(p);
  double sign = northKm >= 0.0 ? 1.0 : -1.0;
  // Mathematically sin(p ± d); rounding can push it just past ±1 near the
  // poles, where asin would give NaN.
  double sine = std::clamp(sign * std::sin(d) * std::cos(p) + std::sin(p) * std::cos(d), -1.0, 1.0);
  return std::asin(sine) / kRadiansPerDegree;
}

double longitudeAt(double refLon, double refLat, double eastKm) {
  double p = refLat * kRadiansPerDegree;
  double d = std::fabs(eastKm) / radiusAtRadians(p);
  double sign = eastKm >= 0.0 ? 1.0 : -1.0;
  double sinP = std::sin(p);
  double step = std::atan2(sign * std::sin(d) * std::cos(p), std::cos(d) - sinP * sinP);
  return normalizedLongitude(refLon + step / kRadiansPerDegree);
}

std::optional<GeoPoint> worldToGeo(const GeoReference& reference, WorldPoint world) {
  if (!reference.exists()) return std::nullopt;
  double eastKm = (static_cast<double>(world.x) - static_cast<double>(reference.gpsWorldX)) * 1e-6;
  double northKm = (static_cast<double>(world.y) - static_cast<double>(reference.gpsWorldY)) * 1e-6;
  return GeoPoint{latitudeAt(reference.gpsLatitude, northKm),
                  longitudeAt(reference.gpsLongitude, reference.gpsLatitude, eastKm)};
}

namespace {

// base + trunc(offsetKm * 10^6) rounded to the nearest multiple of 100
// (halves upward); nothing when it is not a finite 32-bit coordinate.
std::optional<std::int32_t> snappedCoordinate(std::int32_t base, double offsetKm) {
  double offset = std::trunc(offsetKm * kUnitsPerKm);
  // Far beyond any 32-bit position, but small enough to convert safely.
  if (!std::isfinite(offset) || std::fabs(offset) > 1e12) return std::nullopt;
  std::int64_t sum = static_cast<std::int64_t>(base) + static_cast<std::int64_t>(offset) + 50;
  // Floor division: truncating toward zero would move every negative
  // position up by a further step (-200 would become -100, -149 would become 0).
  std::int64_t steps = sum / 100;
  if (sum % 100 != 0 && sum < 0) --steps;
  std::int64_t snapped = steps * 100;
  if (snapped < std::numeric_limits<std::int32_t>::min() || snapped > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(snapped);
}

}  // namespace

std::optional<WorldPoint> geoToWorld(const GeoReference& reference, GeoPoint fix) {
  if (!reference.exists() || !std::isfinite(fix.latitude) || !std::isfinite(fix.longitude)) return std::nullopt;
  double eastKm = eastDistance(reference.gpsLatitude, reference.gpsLongitude, fix.longitude);
  double northKm = northDistance(reference.gpsLatitude, fix.latitude);
  std::optional<std::int32_t> x = snappedCoordinate(reference.gpsWorldX, eastKm);
  std::optional<std::int32_t> y = snappedCoordinate(reference.gpsWorldY, northKm);
  if (!x || !y) return std::nullopt;
  return WorldPoint{*x, *y};
}

std::optional<GeoReference> referenceFromFirstFix(const GeoReference& current, GeoPoint fix, WorldPoint origin) {
  if (current.exists()) return std::nullopt;
  return GeoReference{fix.longitude, fix.latitude, origin.x, origin.y};
}

bool anyFieldFilled(const DegreesEntry& entry) {
  return !trimmed(entry.latitude).empty() || !trimmed(entry.longitude).empty();
}

bool anyFieldFilled(const DmsEntry& entry) {
  for (const DmsAngle* angle : {&entry.latitude, &entry.longitude}) {
    if (!trimmed(angle->degrees).empty() || !trimmed(angle->minutes).empty() || !trimmed(angle->seconds).empty())
      return true;
  }
  return false;
}

Result<GeoPoint, std::string> parseDegreesEntry(const DegreesEntry& entry) {
  std::string_view latitudeText = trimmed(entry.latitude);
  std::string_view longitudeText = trimmed(entry.longitude);
  std::optional<double> latitude =
      latitudeText.empty() ? std::optional<double>(0.0) : decimalNumber(latitudeText, true, true);
  std::optional<double> longitude = decimalNumber(longitudeText, true, true);
  if (!latitude || !longitude) return std::string(kInvalidDegreesMessage);
  GeoPoint point{*latitude, *longitude};
  if (!inRange(point)) return std::string(kInvalidDegreesMessage);
  return point;
}

namespace {

// An unsigned field of the DMS form; empty reads as 0 unless `required`.
std::optional<double> dmsField(const std::string& text, bool allowPoint, bool required) {
  std::string_view field = trimmed(text);
  if (field.empty()) return required ? std::nullopt : std::optional<double>(0.0);
  return decimalNumber(field, false, allowPoint);
}

std::optional<double> dmsAngle(const DmsAngle& angle, bool degreesRequired) {
  std::optional<double> degrees = dmsField(angle.degrees, false, degreesRequired);
  std::optional<double> minutes = dmsField(angle.minutes, false, false);
  std::optional<double> seconds = dmsField(angle.seconds, true, false);
  if (!degrees || !minutes || !seconds || *minutes >= 60.0 || *seconds >= 60.0) return std::nullopt;
  double value = *degrees + *minutes / 60.0 + *seconds / 3600.0;
  return angle.negative ? -value : value;
}

}  // namespace

Result<GeoPoint, std::string> parseDmsEntry(const DmsEntry& entry) {
  std::optional<double> latitude = dmsAngle(entry.latitude, true);
  std::optional<double> longitude = dmsAngle(entry.longitude, false);
  if (!latitude || !longitude) return std::string(kInvalidDmsMessage);
  GeoPoint point{*latitude, *longitude};
  if (!inRange(point)) return std::string(kInvalidDmsMessage);
  return point;
}

std::optional<DegreesEntry> formatDegreesEntry(GeoPoint point) {
  if (!displayable(point)) return std::nullopt;
  return DegreesEntry{formatFixed(point.latitude, 6), formatFixed(point.longitude, 6)};
}

std::optional<DmsEntry> formatDmsEntry(GeoPoint point) {
  if (!displayable(point)) return std::nullopt;
  return DmsEntry{splitAngle(point.latitude, 100, 2), splitAngle(point.longitude, 10000, 4)};
}

}  // namespace corvanta

namespace corvanta {
namespace {

std::string_view axisName(GeoAxis axis) { return axis == GeoAxis::Latitude ? "latitude" : "longitude"; }

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isNumberCharacter(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// The degree sign in UTF-8.
constexpr std::string_view kDegreeSign = "\xC2\xB0";

// The numbers of a degrees-minutes-seconds text without its hemisphere
// letter: runs of digits and points, separated by blanks and at most one
// mark (':', the degree sign, "'" or '"'); marks may also close the text.
// Nothing when anything else appears or there are more than three numbers.
std::optional<std::vector<std::string_view>> dmsParts(std::string_view body) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < body.size()) {
    const std::size_t start = i;
    while (i < body.size() && isNumberCharacter(body[i])) ++i;
    if (i == start) return std::nullopt;
    parts.push_back(body.substr(start, i - start));
    int marks = 0;
    while (i < body.size()) {
      if (isBlank(body[i])) {
        ++i;
      } else if (body[i] == ':' || body[i] == '\'' || body[i] == '"') {
        ++marks;
        ++i;
      } else if (body.substr(i, kDegreeSign.size()) == kDegreeSign) {
        ++marks;
        i += kDegreeSign.size();
      } else {
        break;
      }
    }
    if (i < body.size() && marks > 1) return std::nullopt;
  }
  if (parts.empty() || parts.size() > 3) return std::nullopt;
  return parts;
}

// The hemisphere letter closing `text` (upper case), or 0.
char hemisphereLetter(std::string_view text) {
  if (text.empty()) return 0;
  const char last = text.back();
  const char upper = (last >= 'a' && last <= 'z') ? static_cast<char>(last - 'a' + 'A') : last;
  return (upper == 'N' || upper == 'S' || upper == 'E' || upper == 'W') ? upper : 0;
}

}  // namespace

Result<double, std::string> parseAngleText(std::string_view text, GeoAxis axis) {
  const std::string_view angle = trimmed(text);
  const std::string name(axisName(axis));
  const bool latitude = axis == GeoAxis::Latitude;
  const double limit = latitude ? 90.0 : 180.0;
  std::optional<double> value;
  if (const char hemisphere = hemisphereLetter(angle)) {
    const bool northSouth = hemisphere == 'N' || hemisphere == 'S';
    if (northSouth != latitude) {
      return name + " " + quoted(angle) + " takes " + (latitude ? "N or S" : "E or W") + ", not " +
             std::string(1, hemisphere);
    }
    const auto parts = dmsParts(trimmed(angle.substr(0, angle.size() - 1)));
    if (parts) {
      DmsAngle dms;
      dms.degrees = std::string((*parts)[0]);
      if (parts->size() > 1) dms.minutes = std::string((*parts)[1]);
      if (parts->size() > 2) dms.seconds = std::string((*parts)[2]);
      dms.negative = hemisphere == 'S' || hemisphere == 'W';
      value = dmsAngle(dms, true);
    }
    if (!value) {
      return name + " " + quoted(angle) +
             " is not degrees, minutes and seconds such as " + (latitude ? "33:30:53.48N" : "111:57:42.78W") +
             ": degrees and minutes are whole numbers, seconds a decimal number, none signed, minutes and "
             "seconds below 60";
    }
  } else {
    value = decimalNumber(angle, true, true);
    if (!value) {
      return name + " " + quoted(angle) + " is neither decimal degrees such as " +
             (latitude ? "33.514856" : "-111.961883") + " nor degrees, minutes and seconds such as " +
             (latitude ? "33:30:53.48N" : "111:57:42.78W");
    }
  }
  if (std::fabs(*value) > limit) {
    return name + " " + quoted(angle) + " lies outside " + (latitude ? "-90 to 90" : "-180 to 180") + " degrees";
  }
  return *value;
}

namespace {

// Millimetres in one of each length unit, exactly (1 ft = 0.3048 m).
double millimetresPer(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Feet: return 304.8;
    case LengthUnit::Metres: return 1000.0;
    case LengthUnit::Millimetres: return 1.0;
    case LengthUnit::Centimetres: return 10.0;
    case LengthUnit::Inches: return 25.4;
    case LengthUnit::TenthsOfFoot: return 30.48;
    case LengthUnit::HundredthsOfFoot: return 3.048;
  }
  return 1.0;
}

Result<std::int32_t, std::string> worldCoordinate(std::string_view name, std::string_view text, LengthUnit unit) {
  const std::string_view field = trimmed(text);
  const std::optional<double> value = decimalNumber(field, true, true);
  if (!value) return std::string(name) + " " + quoted(field) + " is not a number such as -12.5";
  const double millimetres = std::round(*value * millimetresPer(unit));
  // The lowest 32-bit value marks an unset position.
  if (!(std::fabs(millimetres) <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
    return std::string(name) + " " + quoted(field) + " lies beyond the world positions (2147483647 mm either way)";
  }
  return static_cast<std::int32_t>(millimetres);
}

}  // namespace

Result<GeoReference, std::string> parseGeoReferenceText(std::string_view text, LengthUnit unit) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    fields.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (fields.size() != 4) {
    return quoted(text) + " is not X,Y,LAT,LON: four values separated by commas, such as 10,-5,33.514856,-111.961883";
  }
  auto x = worldCoordinate("X", fields[0], unit);
  if (!x) return x.error();
  auto y = worldCoordinate("Y", fields[1], unit);
  if (!y) return y.error();
  auto latitude = parseAngleText(fields[2], GeoAxis::Latitude);
  if (!latitude) return latitude.error();
  auto longitude = parseAngleText(fields[3], GeoAxis::Longitude);
  if (!longitude) return longitude.error();
  return GeoReference{longitude.value(), latitude.value(), x.value(), y.value()};
}

}  // namespace corvanta
