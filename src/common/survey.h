#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/length_unit.h"
#include "common/value_ptr.h"

namespace corvanta {

// Sentinel of an integer position or coordinate that has not been set.
inline constexpr std::int32_t kUnsetCoordinate = std::numeric_limits<std::int32_t>::min();
// Sentinel of a longitude or latitude that has not been set.
inline constexpr double kUnsetDegrees = 2147483648.0;

// A position in millimetres: x to the right of the map image, y towards its
// top (y up).
struct WorldPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const WorldPoint&, const WorldPoint&) = default;
};

// The eleven descriptive texts of a survey. Date is "YYYY/MM/DD", Time is
// "HH:MM" (24-hour clock). Only Notes may contain line breaks.
struct SurveyProperties {
  std::string name;
  std::string company;
  std::string contact;
  std::string surveyor;
  std::string date;
  std::string time;
  std::string address;
  std::string building;
  std::string floor;
  std::string area;
  std::string notes;
  friend bool operator==(const SurveyProperties&, const SurveyProperties&) = default;
};

// The map image and how it is placed in the world frame.
// Image pixel (px, py) covers world x = xUpperLeft + px * scale and
// world y = yUpperLeft - py * scale.
struct MapCalibration {
  std::string image;                     // path of the map image file
  float scaleMmPerPixel = 304.8f;        // never 0
  float scaleDistanceMm = 0.0f;          // reference segment last entered in Set Scale
  std::int32_t scalePixels = 0;          // that segment in image pixels
  std::int32_t widthMm = -1;             // trunc(image width in pixels x scale)
  std::int32_t heightMm = -1;            // trunc(image height in pixels x scale)
  std::int32_t xUpperLeft = kUnsetCoordinate;
  std::int32_t yUpperLeft = kUnsetCoordinate;
  double gpsLongitude = kUnsetDegrees;   // decimal degrees of the geo-reference point
  double gpsLatitude = kUnsetDegrees;
  std::int32_t gpsWorldX = kUnsetCoordinate;
  std::int32_t gpsWorldY = kUnsetCoordinate;

  // Called once the map image has actually been decoded: recomputes Width and
  // Height from its pixel size (when the scale is not 0) and, when the
  // placement is unset, centres the image on the origin. Until then the
  // values read from the file stay as they are.
  void applyImageSize(std::int32_t widthPixels, std::int32_t heightPixels);

  friend bool operator==(const MapCalibration&, const MapCalibration&) = default;
};

// Settings of the access-point tree pane stored with the survey.
struct ApTreeSettings {
  std::string apsChecked;       // comma-separated: AP numbers, or minus a channel number
  std::int32_t apLocations = 0;
  std::int32_t select = 0;
  std::int32_t threshold1Dbm = -80;
  std::int32_t threshold2Dbm = -60;
  std::int32_t transparency = 128;
  friend bool operator==(const ApTreeSettings&, const ApTreeSettings&) = default;
};

// Label number of a numberless access-point location (the report program
// keeps one for every access point that has no place on the map).
inline constexpr std::int32_t kUnsetMarkerNumber = std::numeric_limits<std::int32_t>::min();

// A reference point or an access-point location placed on the map.
struct MapMarker {
  std::int32_t number = 0;      // label number: R3, A1
  WorldPoint position;
  std::string name;             // single line
  std::int32_t apNumber = -1;   // -1: none (always for reference points)
  friend bool operator==(const MapMarker&, const MapMarker&) = default;
};

// An ordered list of markers with its tag letter and label colour.
class MarkerList {
 public:
  MarkerList(char tag, std::uint32_t labelColourRgb) : tag_(tag), labelColourRgb_(labelColourRgb) {}

  char tag() const { return tag_; }
  std::uint32_t labelColourRgb() const { return labelColourRgb_; }
  const std::vector<MapMarker>& markers() const { return markers_; }
  std::vector<MapMarker>& markers() { return markers_; }
  std::size_t size() const { return markers_.size(); }
  bool empty() const { return markers_.empty(); }

  // Largest label number in the list + 1 (1 for an empty list).
  std::int32_t nextNumber() const;
  // Appends a new marker numbered nextNumber(); returns that marker.
  MapMarker& add(WorldPoint position, std::string name, std::int32_t apNumber = -1);
  // Appends a marker exactly as given (readers, merge).
  void append(MapMarker marker) { markers_.push_back(std::move(marker)); }
  // Removes the marker at `index`; out-of-range indexes are ignored.
  void remove(std::size_t index);
  void removeAll() { markers_.clear(); }

  friend bool operator==(const MarkerList&, const MarkerList&) = default;

 private:
  char tag_;
  std::uint32_t labelColourRgb_;
  std::vector<MapMarker> markers_;
};

// One entry of the access-point table; its index is the AP number.
struct AccessPoint {
  std::string key;   // "aa:bb:cc:dd:ee:ff/Ch6", "/Ch?" when the channel is unknown
  std::string ssid;  // any characters
  std::int32_t security = 0;
  std::int32_t infrastructure = 0;
  friend bool operator==(const AccessPoint&, const AccessPoint&) = default;
};

// One access point heard at a data point. The network name is not kept
// here: the access-point table holds it under the AP number, and a survey
// holds hundreds of thousands of readings.
struct ApReading {
  std::int32_t apNumber = 0;
  std::int32_t signalDbm = 0;
  std::int32_t noiseDbm = -100;
  std::int16_t channel = 0;
  std::int16_t attrA = 0;      // not stored in files
  std::int16_t attrB = 0;      // not stored in files
  std::int16_t rateMbps = 0;
  friend bool operator==(const ApReading&, const ApReading&) = default;
};

inline constexpr std::size_t kSweepBins24 = 84;    // 1 MHz bins from 2400 MHz
inline constexpr std::size_t kSweepBins5 = 676;    // 1 MHz bins from 5160 MHz
inline constexpr std::int8_t kSweepFloorDbm = -117;

// Amplitudes in dBm, one per 1 MHz bin of its band; values below -116 are
// stored as -117.
struct SpectrumSweep {
  std::vector<std::int8_t> amplitudesDbm;
  friend bool operator==(const SpectrumSweep&, const SpectrumSweep&) = default;
};

enum class PointKind : std::int32_t { Data = 0, SegmentEnd = 1 };

inline constexpr std::uint32_t kFlagSpectrum = 1u << 0;
inline constexpr std::uint32_t kFlagWifi = 1u << 1;

struct DataPoint {
  WorldPoint position;
  std::int32_t id = -1;              // point number of a Data point; -1 otherwise
  PointKind kind = PointKind::Data;
  std::uint32_t flags = 0;           // kFlagSpectrum, kFlagWifi
  std::int32_t count = 0;            // later identical samples merged into this one
  std::int16_t signalDbm = 0;
  std::int16_t noiseDbm = 0;
  std::int16_t channel = 0;
  std::int16_t rateMbps = 0;
  std::int32_t associatedAp = -1;
  std::uint16_t txErrors = 0;
  std::uint16_t rxErrors = 0;
  std::uint16_t collisions = 0;
  std::uint16_t multiCollisions = 0;
  std::int16_t rttMs = 0;
  std::vector<ApReading> readings;
  ValuePtr<SpectrumSweep> sweep24;   // empty when the point has no 2.4 GHz sweep
  ValuePtr<SpectrumSweep> sweep5;    // empty when the point has no 5 GHz sweep
  std::int32_t strideId = 0;

  // The record that closes a data segment: position (0, 0), no measurements.
  static DataPoint segmentEnd();

  bool isData() const { return kind == PointKind::Data; }
  bool hasWifi() const { return (flags & kFlagWifi) != 0; }
  bool hasSpectrum() const { return (flags & kFlagSpectrum) != 0; }
  // Largest amplitude of the sweeps the point has; -117 without any.
  std::int8_t largestSweepAmplitude() const;

  friend bool operator==(const DataPoint&, const DataPoint&) = default;
};

// Navigation-unit bookkeeping of one data point.
struct StrideRecord {
  WorldPoint uncorrectedPosition;
  std::int32_t pointIndex = -1;
  std::int32_t strideId = 0;
  friend bool operator==(const StrideRecord&, const StrideRecord&) = default;
};

inline constexpr std::uint32_t kReferencePointColourRgb = 0xC00000;  // 192,0,0
inline constexpr std::uint32_t kApLocationColourRgb = 0x008000;      // 0,128,0

// Everything that one survey file holds.
class Survey {
 public:
  Survey() = default;

  // A survey as the survey program creates it: Date and Time set to the
  // given local time, the scale chosen for the user's display unit (304.8
  // mm per pixel for feet, 500 for metres).
  static Survey createNew(LengthUnit displayUnit, const std::tm& localTime);

  SurveyProperties properties;
  MapCalibration calibration;
  ApTreeSettings treeSettings;
  MarkerList referencePoints{'R', kReferencePointColourRgb};
  MarkerList apLocations{'A', kApLocationColourRgb};
  std::vector<AccessPoint> accessPoints;
  std::vector<DataPoint> points;
  std::int32_t nextPointId = 0;
  std::int32_t spectrumDevice = 0;   // not stored in files
  std::vector<StrideRecord> strideRecords;   // not stored in files

  // Returns the AP number of the access point with this BSSID and channel
  // (negative: unknown), adding a table entry when none matches. A match
  // whose SSID differs takes the given SSID, security and infrastructure.
  std::int32_t lookupOrAddAccessPoint(const std::array<std::uint8_t, 6>& bssid, int channel,
                                      std::string_view ssid, std::int32_t security,
                                      std::int32_t infrastructure);

  void appendPoint(DataPoint point) { points.push_back(std::move(point)); }
  void removeLastPoint();
  // Appends a SegmentEnd unless the list is empty or already ends with one.
  // Returns whether one was appended.
  bool closeLastSegment();

  // The three clearing commands.
  void deleteAllDataPoints();
  void deleteAllApLocations();   // the access-point table is kept
  void deleteEverything();       // data points, both marker lists, the access-point table

  // A loaded survey named exactly "Untitled" takes the file's name (the part
  // of the path after the last '/', ':' or '\\', extension included).
  void applyUntitledName(std::string_view filePath);

  friend bool operator==(const Survey&, const Survey&) = default;
};

// "aa:bb:cc:dd:ee:ff": a BSSID as the survey's keys write it.
std::string bssidText(const std::array<std::uint8_t, 6>& bssid);

// "aa:bb:cc:dd:ee:ff/Ch6", or ".../Ch?" when the channel is negative.
std::string accessPointKey(const std::array<std::uint8_t, 6>& bssid, int channel);

// Whether two table keys name the same access point: equal, or one of them is
// a bare 17-character BSSID and the other starts with it.
bool accessPointKeysMatch(std::string_view a, std::string_view b);

}  // namespace corvanta
