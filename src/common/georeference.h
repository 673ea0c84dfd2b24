#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/length_unit.h"
#include "common/result.h"
#include "common/survey.h"

namespace corvanta {

// The geo-reference ties one world position of the survey map to a latitude
// and longitude. With it, world positions and GPS fixes convert both ways on
// a spherical earth whose radius depends on the latitude:
//   R(p) = 6378 - 21 * sin(p) kilometres.
// World coordinates count 10^6 units per kilometre (millimetres), x grows
// eastward and y northward. All functions here are pure and thread-safe.

// A latitude and longitude in decimal degrees, north and east positive.
struct GeoPoint {
  double latitude = 0.0;
  double longitude = 0.0;
  friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// The reference record, in the order it is passed around and stored in the
// survey file (longitude first). The same fields live in MapCalibration; the
// acquisition worker keeps its own copy.
struct GeoReference {
  double gpsLongitude = kUnsetDegrees;  // degrees, east positive
  double gpsLatitude = kUnsetDegrees;   // degrees, north positive
  std::int32_t gpsWorldX = kUnsetCoordinate;
  std::int32_t gpsWorldY = kUnsetCoordinate;

  // The reference exists when both angles differ from the unset value.
  bool exists() const { return gpsLongitude != kUnsetDegrees && gpsLatitude != kUnsetDegrees; }

  friend bool operator==(const GeoReference&, const GeoReference&) = default;
};

GeoReference geoReferenceOf(const MapCalibration& calibration);
void storeGeoReference(MapCalibration& calibration, const GeoReference& reference);

// Earth radius in kilometres at latitude `latitudeDegrees`.
double earthRadiusKm(double latitudeDegrees);

// Distance in kilometres along the parallel of `refLat` from `refLon` to
// `lon`: positive eastward, negative westward. The longitude difference is
// taken the short way round, so a reference just west of the 180th meridian
// sees a fix just east of it as a short step east.
double eastDistance(double refLat, double refLon, double lon);

// Distance in kilometres from `refLat` to `lat` along a meridian, negative
// southward.
double northDistance(double refLat, double lat);

// The latitude in degrees `northKm` kilometres north (south when negative) of
// `refLat`. Always finite for finite inputs and within [-90, 90].
double latitudeAt(double refLat, double northKm);

// The longitude in degrees `eastKm` kilometres east (west when negative) of
// `refLon` at latitude `refLat`, brought into (-180, 180].
double longitudeAt(double refLon, double refLat, double eastKm);

// Latitude and longitude of a world position; nothing when the reference
// does not exist. At the reference point it returns the reference exactly.
std::optional<GeoPoint> worldToGeo(const GeoReference& reference, WorldPoint world);

// The world position of a GPS fix, snapped to 100 units (0.1 m):
//   x = floor((gpsWorldX + trunc(east * 10^6) + 50) / 100) * 100
// (likewise y with north): the nearest multiple of 100, halves upward, on
// both sides of the origin, so a snapped position converts back to itself.
// Nothing when the reference does not exist, when an input is not finite,
// or when the position does not fit in a 32-bit world coordinate (a fix
// thousands of kilometres from the reference).
std::optional<WorldPoint> geoToWorld(const GeoReference& reference, GeoPoint fix);

// The reference a GPS run sets from its first accepted fix: the fix tied to
// `origin`, where the surveyor started walking. Nothing when `current`
// already exists (the worker never replaces a reference).
std::optional<GeoReference> referenceFromFirstFix(const GeoReference& current, GeoPoint fix,
                                                  WorldPoint origin);

// --- Manual entry of a latitude and longitude -----------------------------

// Shown when a decimal-degrees entry is rejected.
inline constexpr std::string_view kInvalidDegreesMessage =
    "The Latitude/Longitude you entered is not valid.  The\n"
    "value should be either a positive or negative decimal number.\n\n"
    "For example:\n\n\tDegrees: \"-111.961883\"";

// Shown when a degrees-minutes-seconds entry is rejected.
inline constexpr std::string_view kInvalidDmsMessage =
    "The Latitude/Longitude you entered is not valid.  Degrees\n"
    " and minutes should be enter as non-negative, whole numbers.\n"
    " Seconds should be non-negative, decimal numbers.  For example:\n\n"
    "\tDegrees: \"33\"  Mins: \"30\"  Secs: \"53.48\"";

// The two text fields of the decimal-degrees form.
struct DegreesEntry {
  std::string latitude;
  std::string longitude;
  friend bool operator==(const DegreesEntry&, const DegreesEntry&) = default;
};

// One angle of the degrees-minutes-seconds form; the hemisphere is chosen
// with radio buttons (N/S, E/W), so the numbers themselves are unsigned.
struct DmsAngle {
  std::string degrees;
  std::string minutes;
  std::string seconds;
  bool negative = false;  // S for the latitude, W for the longitude
  friend bool operator==(const DmsAngle&, const DmsAngle&) = default;
};

struct DmsEntry {
  DmsAngle latitude;
  DmsAngle longitude;
  friend bool operator==(const DmsEntry&, const DmsEntry&) = default;
};

// Whether any field holds text after trimming; a format switch validates the
// old form only then.
bool anyFieldFilled(const DegreesEntry& entry);
bool anyFieldFilled(const DmsEntry& entry);

// Reads a decimal-degrees entry ("-111.961883"). Blanks around each field
// are ignored; the longitude must be given, an empty latitude reads as 0.
// Each field must be one decimal number: an optional leading minus, digits
// and at most one point. The latitude must lie within [-90, 90] and the
// longitude within [-180, 180]. Otherwise the error is kInvalidDegreesMessage.
Result<GeoPoint, std::string> parseDegreesEntry(const DegreesEntry& entry);

// Reads a degrees-minutes-seconds entry: value = degrees + minutes / 60 +
// seconds / 3600, negated for S or W. Degrees and minutes are whole numbers,
// seconds a decimal number with at most one point, none signed; empty fields
// read as 0 except the latitude degrees, which must be given. Minutes and
// seconds must be below 60 and the angles within range as above. Otherwise
// the error is kInvalidDmsMessage.
Result<GeoPoint, std::string> parseDmsEntry(const DmsEntry& entry);

// The fields showing `point`: "%.6f" for each value. Nothing when the
// latitude or the longitude is exactly 0 (or not finite): the fields then
// stay as they are.
std::optional<DegreesEntry> formatDegreesEntry(GeoPoint point);

// The fields showing `point` in degrees, minutes and seconds: whole degrees
// and minutes "%d", latitude seconds "%.2f" and longitude seconds "%.4f",
// the hemisphere from the sign. The angle is rounded to the shown precision
// before it is split, so seconds never read "60.00". Nothing under the same
// condition as formatDegreesEntry.
std::optional<DmsEntry> formatDmsEntry(GeoPoint point);

// --- A geo-reference typed as one text (the command line) ------------------

enum class GeoAxis { Latitude, Longitude };

// Reads one angle typed as text, with the rules of the manual entry above:
//   - decimal degrees: an optional leading minus, digits and at most one
//     point ("-111.961883"), north and east positive;
//   - degrees, minutes and seconds: up to three unsigned numbers separated by
//     ':' or marked with the degree, minute and second signs, then the
//     hemisphere letter, N or S for a latitude and E or W for a longitude
//     ("33:30:53.48N", "111°57'42.8\"W", "33 30 53.48 N"). Degrees and
//     minutes are whole numbers, seconds a decimal number; minutes and
//     seconds lie below 60. S and W negate the value.
// Blanks around the text and its parts are ignored; letters compare without
// case. A latitude lies within [-90, 90], a longitude within [-180, 180].
// The error says what is wrong with `text`, naming the axis.
Result<double, std::string> parseAngleText(std::string_view text, GeoAxis axis);

// Reads "X,Y,LAT,LON": the world position X,Y counted in `unit` (a decimal
// number each, such as -12.5) tied to latitude LAT and longitude LON, each
// as parseAngleText reads it. The position is rounded to whole world units
// (millimetres) and must be a 32-bit world coordinate other than the unset
// value. The error says which part is wrong and why.
Result<GeoReference, std::string> parseGeoReferenceText(std::string_view text, LengthUnit unit);

}  // namespace corvanta
