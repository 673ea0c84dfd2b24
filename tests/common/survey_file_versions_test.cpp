// Loads one hand-written survey file of every format version, 0 to 12, from
// tests/data/versions/ in both flavours and compares every loaded value with
// what the file says. Each file exercises what its version adds:
//
//   v00  version 0 loads with the layout of versions 1 and 2
//   v01  no FileType line, no calibration lines (Scale 469.9), "O:" line,
//        access points as key,AP number,name (security and infrastructure
//        -1, a skipped AP number leaves an empty entry), data points without
//        the associated AP, readings without noise, old sweep text, a reading
//        after a segment end is dropped
//   v02  data points carry the associated AP; a short old 5 GHz sweep
//   v03  FileType line, Image, Width, Height and placement; no "O:" line
//   v04  SSIDs in access-point lines, with escapes
//   v05  Scale; a survey named "Untitled"
//   v06  security and infrastructure in access-point lines
//   v07  access-point lines without a number (table entries only)
//   v08  geo-reference; still the old sweep text
//   v09  new sweep text; unset placement and geo-reference
//   v10  ScaleDist and ScalePixels
//   v11  readings carry their noise; a spectrum-only point with both sweeps
//   v12  tree pane settings (discarded by the report flavour)

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/survey.h"
#include "common/survey_file.h"

namespace corvanta {

// Test names and failure messages show the flavour by name.
void PrintTo(SurveyFlavour flavour, std::ostream* out) {
  *out << (flavour == SurveyFlavour::SurveyProgram ? "SurveyProgram" : "ReportProgram");
}

namespace {

// Joins the build-defined CORVANTA_TEST_DATA_DIR with the versions subdirectory, so "v03.cvs"
// becomes "<data dir>/versions/v03.cvs". The path does not depend on the working directory the
// tests run from.
std::string versionFilePath(const char* fileName) {
  return std::string(CORVANTA_TEST_DATA_DIR) + "/versions/" + fileName;
}

// Every flavour other than SurveyProgram counts as the report program here. All flavour-dependent
// expectations below branch on this one test.
bool isSurveyProgram(SurveyFlavour flavour) { return flavour == SurveyFlavour::SurveyProgram; }

// The id of the n-th data point of a file: the survey program numbers them,
// the report program leaves them at -1.
std::int32_t pointId(SurveyFlavour flavour, std::int32_t n) { return isSurveyProgram(flavour) ? n : -1; }

// --- expected values ----------------------------------------------------------

// Sweep amplitudes written as runs and single values in bin order.
class Bins {
 public:
  // Appends count copies of one amplitude to the end, so a count of 0 adds nothing. It returns the
  // same object so runs and single values can be chained in bin order.
  Bins& run(std::size_t count, int dbm) {
    values_.insert(values_.end(), count, dbm);
    return *this;
  }
  // Appends the listed amplitudes in the order written, after everything appended so far.
  Bins& then(std::initializer_list<int> dbm) {
    values_.insert(values_.end(), dbm);
    return *this;
  }
  // Builds the sweep only at the end of a chain. The bins of a sweep are therefore exactly the sum
  // of its runs and lists, for example 16 + 68 = 84 bins for the 2.4 GHz sweep of v08.
  ValuePtr<SpectrumSweep> sweep() const {
    SpectrumSweep sweep;
    // Each int is narrowed to int8 in bin order. Every amplitude used in this file lies between
    // -117 and -17, so the narrowing keeps its value.
    for (const int v : values_) sweep.amplitudesDbm.push_back(static_cast<std::int8_t>(v));
    // The sweep is wrapped so that the expected point holds a value. expectSameSweep tests that
    // through hasValue() before it compares amplitudes.
    return ValuePtr<SpectrumSweep>(std::move(sweep));
  }

 private:
  // Amplitudes stay as int while the sweep is being written and are narrowed only by sweep().
  std::vector<int> values_;
};

// The AP number defaults to -1, which every reference point in this file relies on. AP locations
// pass the index of the access-point table entry they stand for.
MapMarker marker(std::int32_t number, std::int32_t x, std::int32_t y, std::string name, std::int32_t apNumber = -1) {
  return MapMarker{number, WorldPoint{x, y}, std::move(name), apNumber};
}

// Channel and rate are narrowed to int16 as in ApReading. attrA and attrB are not set, so the
// loaded readings must keep ApReading's defaults for them to pass expectSamePoint. Files before
// version 11 carry no reading noise, and their expected readings pass -100.
ApReading reading(std::int32_t apNumber, int signal, int noise, int channel, int rate) {
  ApReading r;
  r.apNumber = apNumber;
  r.signalDbm = signal;
  r.noiseDbm = noise;
  r.channel = static_cast<std::int16_t>(channel);
  r.rateMbps = static_cast<std::int16_t>(rate);
  return r;
}

// One expected data point: the values of its "D:" or "S:" line in the order
// the line holds them, then its readings and sweeps. Members left out keep the
// values of a point without Wi-Fi.
struct PointLine {
  // Members are listed in the order the point's line holds them, so designated initialisers in
  // each expected survey follow the file text.
  PointKind kind = PointKind::Data;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // -1 is what the report program gives every data point and what each segment end keeps in both
  // flavours.
  std::int32_t id = -1;
  // A bit set of kFlagWifi and kFlagSpectrum. A point with neither flag may still carry readings,
  // as the first point of v00 does.
  std::uint32_t flags = 0;
  int signal = 0;
  int noise = 0;
  int channel = 0;
  int rate = 0;
  // Stays -1 for files whose data points do not carry the associated AP, as in v01. From v02 on it
  // is the table index of the associated access point.
  std::int32_t associatedAp = -1;
  int rxErrors = 0;
  int txErrors = 0;
  int collisions = 0;
  int multiCollisions = 0;
  int rtt = 0;
  // Left at 0 unless the line gives another value. It is compared directly and not derived from
  // the readings.
  std::int32_t count = 0;
  // An empty list and the two absent sweeps are the values of a point without Wi-Fi or spectrum
  // data.
  std::vector<ApReading> readings = {};
  ValuePtr<SpectrumSweep> sweep24 = {};
  ValuePtr<SpectrumSweep> sweep5 = {};
};

// Copies every member of the line into a DataPoint, narrowing to the DataPoint field types.
// strideId is not set here, so the loaded point must keep DataPoint's default for it.
DataPoint point(PointLine line) {
  DataPoint p;
  p.kind = line.kind;
  p.position = WorldPoint{line.x, line.y};
  p.id = line.id;
  p.flags = line.flags;
  p.signalDbm = static_cast<std::int16_t>(line.signal);
  p.noiseDbm = static_cast<std::int16_t>(line.noise);
  p.channel = static_cast<std::int16_t>(line.channel);
  p.rateMbps = static_cast<std::int16_t>(line.rate);
  p.associatedAp = line.associatedAp;
  p.rxErrors = static_cast<std::uint16_t>(line.rxErrors);
  p.txErrors = static_cast<std::uint16_t>(line.txErrors);
  p.collisions = static_cast<std::uint16_t>(line.collisions);
  p.multiCollisions = static_cast<std::uint16_t>(line.multiCollisions);
  p.rttMs = static_cast<std::int16_t>(line.rtt);
  p.count = line.count;
  // The line is taken by value, so its readings and sweeps can be moved rather than copied into
  // the point.
  p.readings = std::move(line.readings);
  p.sweep24 = std::move(line.sweep24);
  p.sweep5 = std::move(line.sweep5);
  return p;
}

// A data point with no flags, all measurements 0, associated AP -1 and no readings or sweeps.
DataPoint plainPoint(std::int32_t x, std::int32_t y, std::int32_t id) {
  return point({.kind = PointKind::Data, .x = x, .y = y, .id = id, .flags = 0});
}

// A segment end lies at the origin with id -1 in both flavours. It takes no number, so nextPointId
// counts only data points: v01 holds three data points and two segment ends and expects 3.
DataPoint segmentEnd() { return point({.kind = PointKind::SegmentEnd, .x = 0, .y = 0, .id = -1}); }

// Calibration of files before version 3, which hold none: the scale they were
// drawn at and everything else unset.
MapCalibration calibrationBeforeVersion3() {
  // Files before version 3 carry no calibration lines, so only the scale is set, at 469.9. Width
  // and height are -1 and both placement and geo-reference use the unset constants. v03 and v04
  // start from this and override image and placement, keeping the 469.9 scale because the Scale
  // line comes only with v05.
  return MapCalibration{.image = "",
                        .scaleMmPerPixel = 469.9f,
                        .scaleDistanceMm = 0.0f,
                        .scalePixels = 0,
                        .widthMm = -1,
                        .heightMm = -1,
                        .xUpperLeft = kUnsetCoordinate,
                        .yUpperLeft = kUnsetCoordinate,
                        .gpsLongitude = kUnsetDegrees,
                        .gpsLatitude = kUnsetDegrees,
                        .gpsWorldX = kUnsetCoordinate,
                        .gpsWorldY = kUnsetCoordinate};
}

// Tree pane settings of every file before version 12, and of any file read by
// the report program.
ApTreeSettings defaultTreeSettings() {
  // The values a survey keeps when no tree pane settings are read. No access points are checked,
  // the thresholds are -80 and -60 dBm and transparency is 128.
  return ApTreeSettings{
      .apsChecked = "", .apLocations = 0, .select = 0, .threshold1Dbm = -80, .threshold2Dbm = -60, .transparency = 128};
}

// Version 0 is expected to load exactly like the layout of versions 1 and 2. It has one access
// point, one reference point and a single segment of two data points.
Survey expectedV00(SurveyFlavour flavour) {
  Survey s;
  // Fields the file leaves empty are expected as empty strings rather than as any placeholder.
  s.properties = {.name = "Pilot",
                  .company = "Aldren Logistics",
                  .contact = "",
                  .surveyor = "J. Okafor",
                  .date = "2002/11/03",
                  .time = "16:40",
                  .address = "",
                  .building = "Depot A",
                  .floor = "1",
                  .area = "",
                  .notes = ""};
  // The scale stays at 469.9 and everything else is unset, since this file has no calibration
  // lines.
  s.calibration = calibrationBeforeVersion3();
  s.treeSettings = defaultTreeSettings();
  // The reference point names no AP and keeps the default -1.
  s.referencePoints.append(marker(1, 0, 0, "Origin"));
  // Marker number 2 with AP number 0 stands for the only table entry below.
  s.apLocations.append(marker(2, 700, -900, "First AP", 0));
  // Each entry is key, SSID, security, infrastructure. An old access-point line carries no SSID,
  // and its security and infrastructure load as -1.
  s.accessPoints = {{"00:0a:95:9d:68:10", "", -1, -1}};
  // Only the first point carries a reading, and its flags stay 0 because it comes from plainPoint.
  DataPoint first = plainPoint(150, -250, pointId(flavour, 0));
  // Noise -100 marks a reading from a file before version 11, which stores no reading noise.
  first.readings = {reading(0, -66, -100, 3, 2)};
  // Points are pushed in file order, and expectSameSurvey compares them by index, so order
  // matters.
  s.points.push_back(first);
  // Its id is 1 in the survey program, numbered after the first point, and -1 in the report
  // program.
  s.points.push_back(plainPoint(350, -250, pointId(flavour, 1)));
  // The segment end closes the file's only segment.
  s.points.push_back(segmentEnd());
  // Two data points, so the next id to hand out is 2 in both flavours, even where the report
  // program leaves the ids at -1.
  s.nextPointId = 2;
  return s;
}

// Version 1 has no FileType or calibration lines and lists access points by AP number. Its data
// points lack the associated AP, and a reading after a segment end is dropped.
Survey expectedV01(SurveyFlavour flavour) {
  Survey s;
  // The notes hold a real newline and a single backslash, so escapes in property values are
  // expected to be decoded.
  s.properties = {.name = "Basement",
                  .company = "Aldren Logistics",
                  .contact = "Mira Holt",
                  .surveyor = "J. Okafor",
                  .date = "2003/04/17",
                  .time = "09:05",
                  .address = "12 Quay Road, Harwick",
                  .building = "Depot B",
                  .floor = "B1",
                  .area = "Cold store",
                  .notes = "Freezer doors\nshut at 10\\11"};
  // No calibration lines are present, so the pre-version-3 scale of 469.9 applies.
  s.calibration = calibrationBeforeVersion3();
  // Before version 12 the tree settings always keep their defaults.
  s.treeSettings = defaultTreeSettings();
  // Marker numbers come from the file and need not start at 1 or follow each other, as the AP
  // markers 1 and 3 below show.
  s.referencePoints.append(marker(1, 1000, -2000, "Stair, north side"));
  // A second reference point, kept in file order after the first.
  s.referencePoints.append(marker(2, -350, 4200, "Lift"));
  // AP number 0 ties this location to the first table entry.
  s.apLocations.append(marker(1, 2500, 1500, "Depot AP", 0));
  // AP number 2 refers to the third table entry, past the empty slot left for AP number 1.
  s.apLocations.append(marker(3, -800, 300, "Spare, unused", 2));
  // AP number 1 is skipped: its entry stays empty, with security and
  // infrastructure 0 rather than the -1 that the file's entries get.
  s.accessPoints = {{"00:0a:95:9d:68:16", "", -1, -1}, {"", "", 0, 0}, {"00:0a:95:9d:68:17", "", -1, -1}};
  // associatedAp stays -1 because version 1 data points do not carry it. The readings keep file
  // order, AP 2 before AP 0, rather than being sorted.
  s.points.push_back(point({.x = 100,
                            .y = 200,
                            .id = pointId(flavour, 0),
                            .flags = kFlagWifi,
                            .signal = -61,
                            .noise = -95,
                            .channel = 6,
                            .rate = 11,
                            .associatedAp = -1,
                            .rxErrors = 1,
                            .txErrors = 2,
                            .collisions = 3,
                            .multiCollisions = 4,
                            .rtt = 5,
                            .count = 0,
                            .readings = {reading(2, -70, -100, 11, 11), reading(0, -82, -100, 1, 2)}}));
  // "*0A" is ten "0" digits; digit d is (d + 1) / 2 + d - 97 dBm. A point
  // with a sweep but no Wi-Fi takes the sweep's largest amplitude as signal.
  s.points.push_back(
      point({.x = 300,
             .y = 200,
             .id = pointId(flavour, 1),
             .flags = kFlagSpectrum,
             .signal = -74,
             .noise = -100,
             .sweep24 = Bins()
                            .run(10, -97)
                            .then({-97, -95, -94, -92, -91, -89, -88, -86, -85, -83, -82, -80, -79, -77, -76, -74})
                            .run(58, -97)
                            .sweep()}));
  // Ends the first segment. The point after it starts a new segment and continues the id numbering
  // at 2.
  s.points.push_back(segmentEnd());
  // The reading after the segment end belongs to no data point.
  s.points.push_back(point({.x = -400,
                            .y = -600,
                            .id = pointId(flavour, 2),
                            .flags = kFlagWifi,
                            .signal = -75,
                            .noise = -92,
                            .channel = 1,
                            .rate = 2,
                            .associatedAp = -1,
                            .rtt = 12,
                            .count = 3}));
  // Ends the second segment, which holds only the point at -400, -600.
  s.points.push_back(segmentEnd());
  // Three data points across two segments; segment ends do not count.
  s.nextPointId = 3;
  return s;
}

// Version 2 data points carry the associated AP. Its table starts at AP number 1, so entry 0 stays
// empty.
Survey expectedV02(SurveyFlavour flavour) {
  Survey s;
  // Properties load the same way as in v01; only their values differ.
  s.properties = {.name = "Ground floor",
                  .company = "Aldren Logistics",
                  .contact = "Mira Holt",
                  .surveyor = "P. Varga",
                  .date = "2003/09/30",
                  .time = "14:22",
                  .address = "12 Quay Road",
                  .building = "Depot B",
                  .floor = "G",
                  .area = "Loading bay",
                  .notes = ""};
  // Still no calibration lines, so the 469.9 scale applies.
  s.calibration = calibrationBeforeVersion3();
  // Tree settings keep their defaults before version 12.
  s.treeSettings = defaultTreeSettings();
  // A single reference point with no AP.
  s.referencePoints.append(marker(1, -1200, 800, "Gate 3"));
  // AP number 1 is the only filled table entry; entry 0 is the empty slot.
  s.apLocations.append(marker(1, 0, 2400, "Bay AP", 1));
  // The empty slot has security and infrastructure 0, while the entry read from the file gets -1.
  s.accessPoints = {{"", "", 0, 0}, {"00:0a:95:9d:68:20", "", -1, -1}};
  // "FF*05E": the text ends after 8 bins.
  s.points.push_back(point({.x = 500,
                            .y = 500,
                            .id = pointId(flavour, 0),
                            .flags = kFlagWifi,
                            .signal = -58,
                            .noise = -96,
                            .channel = 11,
                            .rate = 11,
                            .associatedAp = 1,
                            .rxErrors = 7,
                            .txErrors = 8,
                            .collisions = 9,
                            .multiCollisions = 10,
                            .rtt = 4,
                            .count = 1,
                            .readings = {reading(1, -58, -100, 11, 11)}}));
  // Both flags are set, so the signal is the Wi-Fi value -67 and not the sweep's largest amplitude
  // -74. The 5 GHz sweep still has 2 + 5 + 1 + 668 = 676 bins, and every bin after the text ends
  // is -117.
  s.points.push_back(point({.x = 900,
                            .y = 500,
                            .id = pointId(flavour, 1),
                            .flags = kFlagWifi | kFlagSpectrum,
                            .signal = -67,
                            .noise = -94,
                            .channel = 11,
                            .rate = 5,
                            .associatedAp = 1,
                            .txErrors = 1,
                            .rtt = 3,
                            .count = 0,
                            .sweep5 = Bins().then({-74, -74}).run(5, -97).then({-76}).run(668, -117).sweep()}));
  // A single segment of two data points.
  s.points.push_back(segmentEnd());
  // Two data points were numbered, so the next id is 2.
  s.nextPointId = 2;
  return s;
}

// Version 3 adds the FileType line and the image, width, height and placement lines. The scale
// still keeps the pre-version-5 value of 469.9.
Survey expectedV03(SurveyFlavour flavour) {
  Survey s;
  // Property values may contain spaces and are loaded whole.
  s.properties = {.name = "Office level 2",
                  .company = "Brightwell Insurance",
                  .contact = "Dana Ruiz",
                  .surveyor = "P. Varga",
                  .date = "2004/02/09",
                  .time = "08:00",
                  .address = "4 Market Street",
                  .building = "Tower",
                  .floor = "2",
                  .area = "East wing",
                  .notes = "Image scanned from the fire plan"};
  // The calibration starts from the pre-version-3 values so that only the lines this version adds
  // need overriding.
  s.calibration = calibrationBeforeVersion3();
  // Backslashes in the image path are kept as written.
  s.calibration.image = "C:\\Maps\\level2.bmp";
  // 375920 mm at 469.9 mm per pixel is 800 pixels, and 281940 mm is 600 pixels.
  s.calibration.widthMm = 375920;
  s.calibration.heightMm = 281940;
  // The upper-left corner is minus half the width and plus half the height, 187960 and 140970, so
  // the image is centred on the origin.
  s.calibration.xUpperLeft = -187960;
  s.calibration.yUpperLeft = 140970;
  s.treeSettings = defaultTreeSettings();
  // This reference point sits exactly on the image's upper-left corner.
  s.referencePoints.append(marker(1, -187960, 140970, "Plan corner"));
  s.referencePoints.append(marker(4, 0, 0, "Core"));
  s.apLocations.append(marker(2, -15000, 20000, "Reception", 0));
  s.apLocations.append(marker(5, 30000, -12000, "Meeting rooms", 1));
  s.accessPoints = {{"00:40:96:a1:b2:c3", "", -1, -1}, {"00:40:96:a1:b2:c4", "", -1, -1}};
  // The point's signal, channel and rate match its reading for the associated AP 0. The second
  // reading, for AP 1, is on another channel.
  s.points.push_back(point({.x = -10000,
                            .y = 10000,
                            .id = pointId(flavour, 0),
                            .flags = kFlagWifi,
                            .signal = -64,
                            .noise = -97,
                            .channel = 1,
                            .rate = 11,
                            .associatedAp = 0,
                            .rtt = 2,
                            .readings = {reading(0, -64, -100, 1, 11), reading(1, -79, -100, 6, 11)}}));
  // A Wi-Fi point with counters but no readings; count is 2 as the line gives it.
  s.points.push_back(point({.x = -5000,
                            .y = 10000,
                            .id = pointId(flavour, 1),
                            .flags = kFlagWifi,
                            .signal = -71,
                            .noise = -97,
                            .channel = 1,
                            .rate = 11,
                            .associatedAp = 0,
                            .rxErrors = 3,
                            .rtt = 2,
                            .count = 2}));
  // A single segment of two data points.
  s.points.push_back(segmentEnd());
  // Two data points were numbered, so the next id is 2.
  s.nextPointId = 2;
  return s;
}

// Version 4 adds SSIDs to access-point lines, including escaped characters.
Survey expectedV04(SurveyFlavour flavour) {
  Survey s;
  s.properties = {.name = "Office level 3",
                  .company = "Brightwell Insurance",
                  .contact = "Dana Ruiz",
                  .surveyor = "L. Chen",
                  .date = "2004/08/12",
                  .time = "11:30",
                  .address = "4 Market Street",
                  .building = "Tower",
                  .floor = "3",
                  .area = "Canteen",
                  .notes = ""};
  // The pre-version-3 values serve as the base; only the image and placement lines of this version
  // override them.
  s.calibration = calibrationBeforeVersion3();  // no Scale line before version 5
  // A bare file name is kept as written, with no directory added.
  s.calibration.image = "level3.png";
  s.calibration.widthMm = 470;
  s.calibration.heightMm = 940;
  // The placement is not centred here: the upper-left corner is at 0 across and at the full height
  // of 940 mm up.
  s.calibration.xUpperLeft = 0;
  s.calibration.yUpperLeft = 940;
  s.treeSettings = defaultTreeSettings();
  s.referencePoints.append(marker(1, 100, -100, "Fire exit"));
  s.apLocations.append(marker(1, 200, 300, "Kitchen", 0));
  s.apLocations.append(marker(2, 600, 300, "Store", 1));
  // The keys carry a channel suffix. The SSIDs decode to a comma and a single backslash in the
  // first entry and to a real newline and carriage return in the second.
  s.accessPoints = {{"00:40:96:a1:b2:d0/Ch1", "Cafe,Bar\\2", -1, -1},
                    {"00:40:96:a1:b2:d1/Ch6", "Line\nBreak\rEnd", -1, -1}};
  // The first reading's rate of 54 is also the point's rate, while the second AP's reading runs at
  // 48.
  s.points.push_back(point({.x = 250,
                            .y = 250,
                            .id = pointId(flavour, 0),
                            .flags = kFlagWifi,
                            .signal = -55,
                            .noise = -90,
                            .channel = 1,
                            .rate = 54,
                            .associatedAp = 0,
                            .rtt = 1,
                            .readings = {reading(0, -55, -100, 1, 54), reading(1, -73, -100, 6, 48)}}));
  // A single segment of one data point.
  s.points.push_back(segmentEnd());
  // One data point was numbered, so the next id is 1.
  s.nextPointId = 1;
  return s;
}

// Version 5 adds the Scale line. Its survey name is expected as "Untitled" in the file and is read
// differently by each flavour.
Survey expectedV05(SurveyFlavour flavour) {
  Survey s;
  // Only the survey program names an untitled survey after its file.
  s.properties = {.name = isSurveyProgram(flavour) ? "v05.cvs" : "Untitled",
                  .company = "",
                  .contact = "",
                  .surveyor = "",
                  .date = "2005/06/01",
                  .time = "23:59",
                  .address = "",
                  .building = "",
                  .floor = "",
                  .area = "",
                  .notes = ""};
  // The pre-version-3 values serve as the base for the fields set below.
  s.calibration = calibrationBeforeVersion3();
  s.calibration.image = "yard.jpg";
  // Read from the Scale line. 250500 mm and 125250 mm at this scale are 1000 by 500 pixels.
  s.calibration.scaleMmPerPixel = 250.5f;
  s.calibration.widthMm = 250500;
  s.calibration.heightMm = 125250;
  // Minus half the width and plus half the height, so the image is centred on the origin.
  s.calibration.xUpperLeft = -125250;
  s.calibration.yUpperLeft = 62625;
  s.treeSettings = defaultTreeSettings();
  // Marker number 7 is kept as the file gives it, even as the only reference point.
  s.referencePoints.append(marker(7, -20000, 15000, "Container 7"));
  s.apLocations.append(marker(1, 10000, 5000, "Mast", 0));
  // The table holds a single access point, which the AP marker above refers to by number 0.
  s.accessPoints = {{"00:1b:2f:00:00:01/Ch11", "Yard", -1, -1}};
  // A Wi-Fi point with no readings, so its measurements come only from the point's own line.
  s.points.push_back(point({.x = 0,
                            .y = 0,
                            .id = pointId(flavour, 0),
                            .flags = kFlagWifi,
                            .signal = -80,
                            .noise = -99,
                            .channel = 11,
                            .rate = 2,
                            .associatedAp = 0,
                            .rtt = 9}));
  // count is 5 as the line gives it; the point has no readings.
  s.points.push_back(point({.x = 1000,
                            .y = 0,
                            .id = pointId(flavour, 1),
                            .flags = kFlagWifi,
                            .signal = -77,
                            .noise = -99,
                            .channel = 11,
                            .rate = 2,
                            .associatedAp = 0,
                            .rtt = 8,
                            .count = 5}));
  // A single segment of two data points.
  s.points.push_back(segmentEnd());
  // Two data points were numbered, so the next id is 2.
  s.nextPointId = 2;
  return s;
}

// Version 6 adds security and infrastructure to access-point lines. The table has a gap at AP
// number 2.
Survey expectedV06(SurveyFlavour flavour) {
  Survey s;
  // Properties load as in earlier versions.
  s.properties = {.name = "Clinic",
                  .company = "Northgate Health",
                  .contact = "Sam Ilves",
                  .surveyor = "L. Chen",
                  .date = "2006/01/23",
                  .time = "07:45",
                  .address = "Northgate Road 9",
                  .building = "Clinic",
                  .floor = "1",
                  .area = "Wards",
                  .notes = ""};
  // The calibration starts from the pre-version-3 values and overrides image, scale and placement.
  s.calibration = calibrationBeforeVersion3();
  s.calibration.image = "clinic.gif";
  // 304800 mm and 152400 mm at 304.8 mm per pixel are 1000 by 500 pixels.
  s.calibration.scaleMmPerPixel = 304.8f;
  s.calibration.widthMm = 304800;
  s.calibration.heightMm = 152400;
  // Minus half the width and plus half the height, so the image is centred on the origin.
  s.calibration.xUpperLeft = -152400;
  s.calibration.yUpperLeft = 76200;
  s.treeSettings = defaultTreeSettings();
  // Two reference points placed on opposite corners of the plan.
  s.referencePoints.append(marker(1, -150000, 75000, "Main entrance"));
  s.referencePoints.append(marker(2, 150000, -75000, "Service door"));
  s.apLocations.append(marker(1, 1000, 2000, "Ward A", 0));
  // The AP markers do not follow table order: marker 2 refers to AP 3 and marker 3 refers to AP 1.
  s.apLocations.append(marker(2, -1000, 2000, "Waiting room", 3));
  s.apLocations.append(marker(3, 0, -3000, "Printer", 1));
  // Security and infrastructure now come from the file and differ per entry. The slot for the
  // skipped AP number 2 is empty with 0 and 0.
  s.accessPoints = {{"00:1b:2f:00:10:01/Ch1", "Clinic-Staff", 3, 1},
                    {"00:1b:2f:00:10:03/Ch6", "AdHocPrinter", 2, 0},
                    {"", "", 0, 0},
                    {"00:1b:2f:00:10:02/Ch11", "Clinic-Guest", 1, 1}};
  // The second reading refers to AP 3, past the empty table slot.
  s.points.push_back(point({.x = 0,
                            .y = 1000,
                            .id = pointId(flavour, 0),
                            .flags = kFlagWifi,
                            .signal = -49,
                            .noise = -88,
                            .channel = 1,
                            .rate = 54,
                            .associatedAp = 0,
                            .rtt = 1,
                            .readings = {reading(0, -49, -100, 1, 54), reading(3, -68, -100, 11, 36)}}));
  // A Wi-Fi point with a transmit error count and one reading for its associated AP.
  s.points.push_back(point({.x = 0,
                            .y = 3000,
                            .id = pointId(flavour, 1),
                            .flags = kFlagWifi,
                            .signal = -57,
                            .noise = -89,
                            .channel = 1,
                            .rate = 48,
                            .associatedAp = 0,
                            .txErrors = 2,
                            .rtt = 1,
                            .readings = {reading(0, -57, -100, 1, 48)}}));
  // A single segment of two data points.
  s.points.push_back(segmentEnd());
  // Two data points were numbered, so the next id is 2.
  s.nextPointId = 2;
  return s;
}

// Version 7 access-point lines carry no number. The two flavours therefore expect different AP
// location lists but the same table.
Survey expectedV07(SurveyFlavour flavour) {
  Survey s;
  s.properties = {.name = "Campus library",
                  .company = "Westmere College",
                  .contact = "Ines Paulo",
                  .surveyor = "L. Chen",
                  .date = "2006/10/05",
                  .time = "13:10",
                  .address = "College Green",
                  .building = "Library",
                  .floor = "0",
                  .area = "Reading room",
                  .notes = ""};
  // The calibration starts from the pre-version-3 values and overrides image, scale and placement.
  s.calibration = calibrationBeforeVersion3();
  s.calibration.image = "library.png";
  // 400000 mm and 300000 mm at 500 mm per pixel are 800 by 600 pixels.
  s.calibration.scaleMmPerPixel = 500.0f;
  s.calibration.widthMm = 400000;
  s.calibration.heightMm = 300000;
  // Minus half the width and plus half the height, so the image is centred on the origin.
  s.calibration.xUpperLeft = -200000;
  s.calibration.yUpperLeft = 150000;
  s.treeSettings = defaultTreeSettings();
  s.referencePoints.append(marker(1, -100000, 0, "Desk"));
  // The first AP location is expected in both flavours.
  s.apLocations.append(marker(1, 5000, 5000, "Library", 0));
  // "A:" lines: the survey program keeps only their table entries, the report
  // program also a numberless location at the origin, in file order.
  if (!isSurveyProgram(flavour)) {
    // These numberless locations sit between "Library" and "Hall, west" because the list is
    // compared by index in file order.
    s.apLocations.append(marker(kUnsetMarkerNumber, 0, 0, "", 1));
    s.apLocations.append(marker(kUnsetMarkerNumber, 0, 0, "", 2));
  }
  // Marker 2 refers to AP 3, the last table entry.
  s.apLocations.append(marker(2, -5000, 5000, "Hall, west", 3));
  // Four entries without a gap; several share one SSID, and an escaped comma survives in the
  // third.
  s.accessPoints = {{"00:1b:2f:00:20:01/Ch36", "Campus", 2, 1},
                    {"00:1b:2f:00:20:02/Ch40", "Campus", 2, 1},
                    {"00:1b:2f:00:20:03/Ch6", "Printer,Lab", 0, 0},
                    {"00:1b:2f:00:20:04/Ch149", "Campus", 2, 1}};
  // The readings refer to AP 0 and AP 1 on channels 36 and 40.
  s.points.push_back(point({.x = 0,
                            .y = 0,
                            .id = pointId(flavour, 0),
                            .flags = kFlagWifi,
                            .signal = -60,
                            .noise = -93,
                            .channel = 36,
                            .rate = 54,
                            .associatedAp = 0,
                            .rtt = 1,
                            .readings = {reading(0, -60, -100, 36, 54), reading(1, -71, -100, 40, 54)}}));
  // The first segment holds only this one point.
  s.points.push_back(segmentEnd());
  // The next segment's first point continues the numbering at 1, because ids run across segments.
  s.points.push_back(plainPoint(2000, 0, pointId(flavour, 1)));
  // The point is associated with AP 3, the last table entry.
  s.points.push_back(point({.x = 4000,
                            .y = 0,
                            .id = pointId(flavour, 2),
                            .flags = kFlagWifi,
                            .signal = -66,
                            .noise = -93,
                            .channel = 149,
                            .rate = 24,
                            .associatedAp = 3,
                            .rtt = 2,
                            .count = 1,
                            .readings = {reading(3, -66, -100, 149, 24)}}));
  // Ends the second segment, which holds two data points.
  s.points.push_back(segmentEnd());
  // Three data points across two segments.
  s.nextPointId = 3;
  return s;
}

// Version 8 adds the geo-reference but still writes sweeps in the old text. Its calibration is
// given in full rather than from the pre-version-3 base.
Survey expectedV08(SurveyFlavour flavour) {
  Survey s;
  s.properties = {.name = "Harbour office",
                  .company = "Bayline Freight",
                  .contact = "Tom Greer",
                  .surveyor = "R. Adeyemi",
                  .date = "2007/03/14",
                  .time = "10:02",
                  .address = "Pier 39",
                  .building = "Harbour House",
                  .floor = "1",
                  .area = "Open plan",
                  .notes = ""};
  // scaleDistanceMm and scalePixels stay 0 before version 10. The geo-reference ties the given
  // longitude and latitude to world point 1500, -2500.
  s.calibration = MapCalibration{.image = "harbour.png",
                                 .scaleMmPerPixel = 100.0f,
                                 .scaleDistanceMm = 0.0f,
                                 .scalePixels = 0,
                                 .widthMm = 100000,
                                 .heightMm = 50000,
                                 .xUpperLeft = -50000,
                                 .yUpperLeft = 25000,
                                 .gpsLongitude = -122.419416,
                                 .gpsLatitude = 37.774929,
                                 .gpsWorldX = 1500,
                                 .gpsWorldY = -2500};
  // Tree settings keep their defaults before version 12.
  s.treeSettings = defaultTreeSettings();
  s.referencePoints.append(marker(1, -40000, 20000, "North-west pillar"));
  // An AP location at the origin with a number, unlike the numberless entries of v07.
  s.apLocations.append(marker(1, 0, 0, "Centre", 0));
  // A single table entry whose security and infrastructure come from the file.
  s.accessPoints = {{"00:1b:2f:00:30:01/Ch6", "Bayline", 3, 1}};
  // Old text: one hex digit per bin, "*44" is 68 "0" digits.
  s.points.push_back(
      point({.x = -10000,
             .y = 0,
             .id = pointId(flavour, 0),
             .flags = kFlagWifi | kFlagSpectrum,
             .signal = -63,
             .noise = -91,
             .channel = 6,
             .rate = 54,
             .associatedAp = 0,
             .rtt = 2,
             .readings = {reading(0, -63, -100, 6, 54)},
             .sweep24 = Bins()
                            .then({-97, -95, -94, -92, -91, -89, -88, -86, -85, -83, -82, -80, -79, -77, -76, -74})
                            .run(68, -97)
                            .sweep()}));
  // "*08F": eight bins of -97, one of -74, and the text ends.
  s.points.push_back(point({.x = 10000,
                            .y = 0,
                            .id = pointId(flavour, 1),
                            .flags = kFlagSpectrum,
                            .signal = -74,
                            .noise = -100,
                            .sweep5 = Bins().run(8, -97).then({-74}).run(667, -117).sweep()}));
  // A single segment of two data points.
  s.points.push_back(segmentEnd());
  // Two data points were numbered, so the next id is 2.
  s.nextPointId = 2;
  return s;
}

// Version 9 writes sweeps in the new text and leaves placement and geo-reference unset. Its scale
// is still given.
Survey expectedV09(SurveyFlavour flavour) {
  Survey s;
  s.properties = {.name = "Lab",
                  .company = "Orrin Instruments",
                  .contact = "Kai Brandt",
                  .surveyor = "R. Adeyemi",
                  .date = "2008/05/20",
                  .time = "15:35",
                  .address = "Science Park 2",
                  .building = "R&D",
                  .floor = "2",
                  .area = "RF lab",
                  .notes = ""};
  // An empty image with width and height -1 and every placement and geo-reference member unset,
  // while the scale of 50 is kept.
  s.calibration = MapCalibration{.image = "",
                                 .scaleMmPerPixel = 50.0f,
                                 .scaleDistanceMm = 0.0f,
                                 .scalePixels = 0,
                                 .widthMm = -1,
                                 .heightMm = -1,
                                 .xUpperLeft = kUnsetCoordinate,
                                 .yUpperLeft = kUnsetCoordinate,
                                 .gpsLongitude = kUnsetDegrees,
                                 .gpsLatitude = kUnsetDegrees,
                                 .gpsWorldX = kUnsetCoordinate,
                                 .gpsWorldY = kUnsetCoordinate};
  // Tree settings keep their defaults before version 12.
  s.treeSettings = defaultTreeSettings();
  // Two reference points kept in file order.
  s.referencePoints.append(marker(1, 500, 500, "Bench 1"));
  s.referencePoints.append(marker(2, 1500, 500, "Bench 2"));
  // The only AP location, tied to table entry 0.
  s.apLocations.append(marker(1, 1000, 1000, "Ceiling", 0));
  // A single table entry whose security and infrastructure come from the file.
  s.accessPoints = {{"00:1b:2f:00:40:01/Ch6", "OrrinLab", 3, 1}};
  // "09AZaz^1e^37^78*a06*H45": the ends of the three letter ranges, escapes
  // (-120 is floored to -117) and two runs.
  s.points.push_back(point(
      {.x = 500,
       .y = 400,
       .id = pointId(flavour, 0),
       .flags = kFlagWifi | kFlagSpectrum,
       .signal = -52,
       .noise = -95,
       .channel = 6,
       .rate = 54,
       .associatedAp = 0,
       .rtt = 1,
       .sweep24 = Bins().then({-117, -108, -107, -82, -81, -56, -30, -55, -117}).run(6, -81).run(69, -100).sweep()}));
  // "^*106*H10": the run of six "1" starts inside the escape "^11" (-17) and
  // goes on as four bins of -116; the text ends after 21 bins.
  s.points.push_back(point({.x = 1500,
                            .y = 400,
                            .id = pointId(flavour, 1),
                            .flags = kFlagSpectrum,
                            .signal = -17,
                            .noise = -100,
                            .sweep5 = Bins().then({-17}).run(4, -116).run(16, -100).run(655, -117).sweep()}));
  // The 2.4 GHz sweep above has 9 + 6 + 69 = 84 bins and the 5 GHz sweep 1 + 4 + 16 + 655 = 676.
  // These are the same counts as the old text's sweeps.
  s.points.push_back(segmentEnd());
  // Two data points were numbered, so the next id is 2.
  s.nextPointId = 2;
  return s;
}

// Version 10 adds ScaleDist and ScalePixels, and their ratio matches the scale: 5000 mm over 400
// pixels is 12.5 mm per pixel.
Survey expectedV10(SurveyFlavour flavour) {
  Survey s;
  s.properties = {.name = "Hotel lobby",
                  .company = "Sandmere Hotels",
                  .contact = "Ana Costa",
                  .surveyor = "R. Adeyemi",
                  .date = "2009/12/01",
                  .time = "18:20",
                  .address = "Beach Road 1",
                  .building = "Main",
                  .floor = "0",
                  .area = "Lobby",
                  .notes = ""};
  // 20000 mm and 10000 mm at 12.5 mm per pixel are 1600 by 800 pixels. The geo-reference is tied
  // to world point 0, 0, which counts as set here.
  s.calibration = MapCalibration{.image = "lobby.png",
                                 .scaleMmPerPixel = 12.5f,
                                 .scaleDistanceMm = 5000.0f,
                                 .scalePixels = 400,
                                 .widthMm = 20000,
                                 .heightMm = 10000,
                                 .xUpperLeft = -10000,
                                 .yUpperLeft = 5000,
                                 .gpsLongitude = 151.209290,
                                 .gpsLatitude = -33.868820,
                                 .gpsWorldX = 0,
                                 .gpsWorldY = 0};
  // Tree settings keep their defaults before version 12.
  s.treeSettings = defaultTreeSettings();
  s.referencePoints.append(marker(1, -9000, 4000, "Revolving door"));
  s.apLocations.append(marker(1, 0, 4000, "Front desk", 0));
  // Security 0 with infrastructure 1 is kept as read.
  s.accessPoints = {{"00:1b:2f:00:50:01/Ch1", "Sandmere Guest", 0, 1}};
  s.points.push_back(point({.x = -5000,
                            .y = 0,
                            .id = pointId(flavour, 0),
                            .flags = kFlagWifi | kFlagSpectrum,
                            .signal = -59,
                            .noise = -92,
                            .channel = 1,
                            .rate = 54,
                            .associatedAp = 0,
                            .rtt = 3,
                            .readings = {reading(0, -59, -100, 1, 54)},
                            .sweep24 = Bins().run(84, -100).sweep()}));  // "*H54"
  // A Wi-Fi-only point with one collision and no readings.
  s.points.push_back(point({.x = 5000,
                            .y = 0,
                            .id = pointId(flavour, 1),
                            .flags = kFlagWifi,
                            .signal = -69,
                            .noise = -92,
                            .channel = 1,
                            .rate = 18,
                            .associatedAp = 0,
                            .collisions = 1,
                            .rtt = 6,
                            .count = 2}));
  // A single segment of two data points.
  s.points.push_back(segmentEnd());
  // Two data points were numbered, so the next id is 2.
  s.nextPointId = 2;
  return s;
}

// Version 11 readings carry their own noise in place of -100. A spectrum-only point here holds
// both sweeps.
Survey expectedV11(SurveyFlavour flavour) {
  Survey s;
  s.properties = {.name = "Call centre",
                  .company = "Kestrel Telecom",
                  .contact = "Priya Nair",
                  .surveyor = "M. Doyle",
                  .date = "2010/07/08",
                  .time = "06:55",
                  .address = "Unit 4, Eastfield",
                  .building = "Unit 4",
                  .floor = "1",
                  .area = "Floor 1",
                  .notes = ""};
  // 12000 mm over 300 pixels gives the 40 mm per pixel scale. 32000 mm and 24000 mm are then 800
  // by 600 pixels.
  s.calibration = MapCalibration{.image = "unit4.png",
                                 .scaleMmPerPixel = 40.0f,
                                 .scaleDistanceMm = 12000.0f,
                                 .scalePixels = 300,
                                 .widthMm = 32000,
                                 .heightMm = 24000,
                                 .xUpperLeft = -16000,
                                 .yUpperLeft = 12000,
                                 .gpsLongitude = -1.548567,
                                 .gpsLatitude = 53.801277,
                                 .gpsWorldX = -16000,
                                 .gpsWorldY = 12000};
  // Tree settings keep their defaults before version 12.
  s.treeSettings = defaultTreeSettings();
  s.referencePoints.append(marker(1, 0, 0, "Team A"));
  s.apLocations.append(marker(1, -8000, 6000, "West", 0));
  s.apLocations.append(marker(2, 8000, 6000, "East", 1));
  s.apLocations.append(marker(3, 0, -6000, "South", 2));
  // Three entries sharing one security and infrastructure setting.
  s.accessPoints = {{"00:1b:2f:00:60:01/Ch11", "Kestrel", 3, 1},
                    {"00:1b:2f:00:60:02/Ch6", "Kestrel", 3, 1},
                    {"00:1b:2f:00:60:03/Ch36", "Kestrel-5G", 3, 1}};
  // The first reading's noise of -93 equals the point's noise, while the second reading keeps its
  // own -91.
  s.points.push_back(point({.x = -4000,
                            .y = 0,
                            .id = pointId(flavour, 0),
                            .flags = kFlagWifi,
                            .signal = -62,
                            .noise = -93,
                            .channel = 11,
                            .rate = 54,
                            .associatedAp = 0,
                            .rtt = 2,
                            .readings = {reading(0, -62, -93, 11, 54), reading(1, -70, -91, 6, 54)}}));
  // The first segment holds only this one point.
  s.points.push_back(segmentEnd());
  // The reading's signal, noise, channel and rate all equal those of the point associated with AP
  // 2.
  s.points.push_back(point({.x = 4000,
                            .y = 0,
                            .id = pointId(flavour, 1),
                            .flags = kFlagWifi,
                            .signal = -85,
                            .noise = -101,
                            .channel = 36,
                            .rate = 6,
                            .associatedAp = 2,
                            .rtt = 9,
                            .readings = {reading(2, -85, -101, 36, 6)}}));
  // Signal of a spectrum-only point: the largest amplitude of both sweeps,
  // here in the first ("^2d", -45), not in the 5 GHz sweep read after it.
  s.points.push_back(point({.x = 0,
                            .y = 3000,
                            .id = pointId(flavour, 2),
                            .flags = kFlagSpectrum,
                            .signal = -45,
                            .noise = -100,
                            .sweep24 = Bins().then({-45}).run(83, -100).sweep(),
                            .sweep5 = Bins().run(676, -100).sweep()}));
  // Ends the second segment, which holds two data points.
  s.points.push_back(segmentEnd());
  // Three data points across two segments.
  s.nextPointId = 3;
  return s;
}

// Version 12 adds tree pane settings. Only the survey program keeps them, and its numberless AP
// location is expected only by the report program.
Survey expectedV12(SurveyFlavour flavour) {
  Survey s;
  // The notes decode to a newline, a carriage return and newline pair, and double and single
  // backslashes.
  s.properties = {.name = "Warehouse",
                  .company = "Tarnby Logistics",
                  .contact = "Olle Berg",
                  .surveyor = "M. Doyle",
                  .date = "2011/02/28",
                  .time = "21:05",
                  .address = "Dock Lane 7",
                  .building = "Hall 2",
                  .floor = "0",
                  .area = "Racking",
                  .notes = "Aisles 1-9\nForklifts\r\nShare: \\\\hall2\\maps"};
  // 10000 mm over 400 pixels is the 25 mm per pixel scale. 50000 mm and 25000 mm are then 2000 by
  // 1000 pixels.
  s.calibration = MapCalibration{.image = "hall2.png",
                                 .scaleMmPerPixel = 25.0f,
                                 .scaleDistanceMm = 10000.0f,
                                 .scalePixels = 400,
                                 .widthMm = 50000,
                                 .heightMm = 25000,
                                 .xUpperLeft = -25000,
                                 .yUpperLeft = 12500,
                                 .gpsLongitude = 12.568337,
                                 .gpsLatitude = 55.676098,
                                 .gpsWorldX = -20000,
                                 .gpsWorldY = 10000};
  // The survey program expects the file's settings, including the checked list text as written.
  // The report program discards them and keeps the defaults.
  s.treeSettings = isSurveyProgram(flavour) ? ApTreeSettings{.apsChecked = "1,3,-6",
                                                             .apLocations = 1,
                                                             .select = 2,
                                                             .threshold1Dbm = -85,
                                                             .threshold2Dbm = -65,
                                                             .transparency = 200}
                                            : defaultTreeSettings();
  s.referencePoints.append(marker(1, 1200, -300, "Door, loading side"));
  s.referencePoints.append(marker(3, -1200, 300, "Office"));
  // Marker 1 refers to AP 0.
  s.apLocations.append(marker(1, 500, 700, "Lobby AP", 0));
  // Only the report program expects a numberless location at the origin, placed between the two
  // numbered ones.
  if (!isSurveyProgram(flavour)) s.apLocations.append(marker(kUnsetMarkerNumber, 0, 0, "", 1));
  // Marker 4 refers to AP 3, past the empty table slot.
  s.apLocations.append(marker(4, -500, 700, "Racking 5G", 3));
  // The slot for AP number 2 is empty with 0 and 0. The escaped comma and backslash survive in the
  // SSIDs.
  s.accessPoints = {{"00:11:22:33:44:55/Ch6", "Lobby,2", 3, 1},
                    {"00:11:22:33:44:66/Ch11", "Guest", 0, 1},
                    {"", "", 0, 0},
                    {"00:11:22:33:44:77/Ch36", "Hall\\5G", 4, 1}};
  // Both sweeps are full length here, 84 bins at 2.4 GHz and 676 bins at 5 GHz, and the readings
  // carry their own noise.
  s.points.push_back(point({.x = 100,
                            .y = 200,
                            .id = pointId(flavour, 0),
                            .flags = kFlagWifi | kFlagSpectrum,
                            .signal = -61,
                            .noise = -95,
                            .channel = 6,
                            .rate = 54,
                            .associatedAp = 0,
                            .rtt = 2,
                            .readings = {reading(0, -61, -95, 6, 54), reading(1, -70, -94, 11, 54)},
                            .sweep24 = Bins().run(84, -100).sweep(),
                            .sweep5 = Bins().run(676, -79).sweep()}));  // "*cFF*cFF*cA6"
  // A point with no measurements inside the segment still takes the next id, 1.
  s.points.push_back(plainPoint(300, 200, pointId(flavour, 1)));
  // Associated with AP 3, with the same error counters as the first point of v01.
  s.points.push_back(point({.x = 500,
                            .y = 200,
                            .id = pointId(flavour, 2),
                            .flags = kFlagWifi,
                            .signal = -74,
                            .noise = -96,
                            .channel = 36,
                            .rate = 24,
                            .associatedAp = 3,
                            .rxErrors = 1,
                            .txErrors = 2,
                            .collisions = 3,
                            .multiCollisions = 4,
                            .rtt = 7,
                            .count = 1,
                            .readings = {reading(3, -74, -96, 36, 24)}}));
  // A single segment of three data points.
  s.points.push_back(segmentEnd());
  // Three data points were numbered, so the next id is 3.
  s.nextPointId = 3;
  return s;
}

// --- field-by-field comparison ------------------------------------------------

std::vector<int> amplitudes(const SpectrumSweep& sweep) {
  // The amplitudes are widened from int8 to int so that a failing comparison prints numbers; gtest
  // would print int8 values as characters.
  return std::vector<int>(sweep.amplitudesDbm.begin(), sweep.amplitudesDbm.end());
}

// Both the actual and expected sweep of a band are either absent or present with the same bins.
void expectSameSweep(const char* band, const ValuePtr<SpectrumSweep>& actual, const ValuePtr<SpectrumSweep>& expected) {
  // Failure messages name the band being compared.
  SCOPED_TRACE(band);
  // ASSERT_EQ returns only from this helper. A presence mismatch still lets the caller compare the
  // other band and the remaining points.
  ASSERT_EQ(actual.hasValue(), expected.hasValue());
  // Dereferencing is reached only when both sweeps hold a value, because the assertion above has
  // already passed.
  if (expected) {
    EXPECT_EQ(amplitudes(*actual), amplitudes(*expected));
  }
}

// Compares every member of a point one by one, so a failure names the member. The final equality
// check in expectSameSurvey covers anything not named here.
void expectSamePoint(const DataPoint& actual, const DataPoint& expected) {
  // The kind is cast to int so a mismatch prints a number.
  EXPECT_EQ(static_cast<int>(actual.kind), static_cast<int>(expected.kind));
  EXPECT_EQ(actual.position.x, expected.position.x);
  EXPECT_EQ(actual.position.y, expected.position.y);
  EXPECT_EQ(actual.id, expected.id);
  EXPECT_EQ(actual.flags, expected.flags);
  EXPECT_EQ(actual.signalDbm, expected.signalDbm);
  EXPECT_EQ(actual.noiseDbm, expected.noiseDbm);
  EXPECT_EQ(actual.channel, expected.channel);
  EXPECT_EQ(actual.rateMbps, expected.rateMbps);
  EXPECT_EQ(actual.associatedAp, expected.associatedAp);
  EXPECT_EQ(actual.rxErrors, expected.rxErrors);
  EXPECT_EQ(actual.txErrors, expected.txErrors);
  EXPECT_EQ(actual.collisions, expected.collisions);
  EXPECT_EQ(actual.multiCollisions, expected.multiCollisions);
  EXPECT_EQ(actual.rttMs, expected.rttMs);
  EXPECT_EQ(actual.count, expected.count);
  // strideId is never set by point(), so every loaded point must keep DataPoint's default for it.
  EXPECT_EQ(actual.strideId, expected.strideId);
  // On a count mismatch this returns before indexing past either list. That point's sweeps are
  // then not compared.
  ASSERT_EQ(actual.readings.size(), expected.readings.size());
  for (std::size_t i = 0; i < expected.readings.size(); ++i) {
    // Failure messages name the reading's index within the point.
    SCOPED_TRACE("reading " + std::to_string(i));
    const ApReading& a = actual.readings[i];
    const ApReading& e = expected.readings[i];
    EXPECT_EQ(a.apNumber, e.apNumber);
    EXPECT_EQ(a.signalDbm, e.signalDbm);
    EXPECT_EQ(a.noiseDbm, e.noiseDbm);
    EXPECT_EQ(a.channel, e.channel);
    EXPECT_EQ(a.rateMbps, e.rateMbps);
    // attrA and attrB are never set by reading(), so loaded readings must keep ApReading's
    // defaults for them.
    EXPECT_EQ(a.attrA, e.attrA);
    EXPECT_EQ(a.attrB, e.attrB);
  }
  // Both bands are checked even when one is absent on both sides.
  expectSameSweep("2.4 GHz sweep", actual.sweep24, expected.sweep24);
  expectSameSweep("5 GHz sweep", actual.sweep5, expected.sweep5);
}

// Compares the list's own tag and label colour as well as each marker. Expected lists keep the
// values of a default-constructed Survey, so loading must not change them.
void expectSameMarkers(const MarkerList& actual, const MarkerList& expected) {
  // Failure messages name the marker list by its tag.
  SCOPED_TRACE(std::string("markers ") + expected.tag());
  EXPECT_EQ(actual.tag(), expected.tag());
  EXPECT_EQ(actual.labelColourRgb(), expected.labelColourRgb());
  // On a size mismatch this returns before indexing; the other marker list is still compared by
  // the caller.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Failure messages name the marker's index in the list.
    SCOPED_TRACE("marker " + std::to_string(i));
    const MapMarker& a = actual.markers()[i];
    const MapMarker& e = expected.markers()[i];
    // A numberless marker compares as kUnsetMarkerNumber on both sides.
    EXPECT_EQ(a.number, e.number);
    EXPECT_EQ(a.position.x, e.position.x);
    EXPECT_EQ(a.position.y, e.position.y);
    EXPECT_EQ(a.name, e.name);
    EXPECT_EQ(a.apNumber, e.apNumber);
  }
}

// Checks the survey in named groups, each with its own trace, then compares the whole survey with
// operator==. Any member left out of the named checks still causes a failure.
void expectSameSurvey(const Survey& actual, const Survey& expected) {
  {
    // Failure messages name the properties group.
    SCOPED_TRACE("properties");
    const SurveyProperties& a = actual.properties;
    const SurveyProperties& e = expected.properties;
    EXPECT_EQ(a.name, e.name);
    EXPECT_EQ(a.company, e.company);
    EXPECT_EQ(a.contact, e.contact);
    EXPECT_EQ(a.surveyor, e.surveyor);
    EXPECT_EQ(a.date, e.date);
    EXPECT_EQ(a.time, e.time);
    EXPECT_EQ(a.address, e.address);
    EXPECT_EQ(a.building, e.building);
    EXPECT_EQ(a.floor, e.floor);
    EXPECT_EQ(a.area, e.area);
    EXPECT_EQ(a.notes, e.notes);
  }
  {
    // Failure messages name the calibration group.
    SCOPED_TRACE("calibration");
    const MapCalibration& a = actual.calibration;
    const MapCalibration& e = expected.calibration;
    EXPECT_EQ(a.image, e.image);
    // EXPECT_FLOAT_EQ allows a few units in the last place, so a scale parsed from text such as
    // 469.9 still matches the float literal.
    EXPECT_FLOAT_EQ(a.scaleMmPerPixel, e.scaleMmPerPixel);
    EXPECT_FLOAT_EQ(a.scaleDistanceMm, e.scaleDistanceMm);
    EXPECT_EQ(a.scalePixels, e.scalePixels);
    EXPECT_EQ(a.widthMm, e.widthMm);
    EXPECT_EQ(a.heightMm, e.heightMm);
    EXPECT_EQ(a.xUpperLeft, e.xUpperLeft);
    EXPECT_EQ(a.yUpperLeft, e.yUpperLeft);
    // EXPECT_DOUBLE_EQ allows the same small tolerance for the geo-reference degrees.
    EXPECT_DOUBLE_EQ(a.gpsLongitude, e.gpsLongitude);
    EXPECT_DOUBLE_EQ(a.gpsLatitude, e.gpsLatitude);
    EXPECT_EQ(a.gpsWorldX, e.gpsWorldX);
    EXPECT_EQ(a.gpsWorldY, e.gpsWorldY);
  }
  {
    // Failure messages name the tree settings group.
    SCOPED_TRACE("tree settings");
    const ApTreeSettings& a = actual.treeSettings;
    const ApTreeSettings& e = expected.treeSettings;
    EXPECT_EQ(a.apsChecked, e.apsChecked);
    EXPECT_EQ(a.apLocations, e.apLocations);
    EXPECT_EQ(a.select, e.select);
    EXPECT_EQ(a.threshold1Dbm, e.threshold1Dbm);
    EXPECT_EQ(a.threshold2Dbm, e.threshold2Dbm);
    EXPECT_EQ(a.transparency, e.transparency);
  }
  // Reference points and AP locations are compared as two separate lists.
  expectSameMarkers(actual.referencePoints, expected.referencePoints);
  expectSameMarkers(actual.apLocations, expected.apLocations);
  {
    // Failure messages name the access-point table.
    SCOPED_TRACE("access-point table");
    // ASSERT_EQ here returns from the whole of expectSameSurvey. A table size mismatch skips the
    // point checks and the final equality.
    ASSERT_EQ(actual.accessPoints.size(), expected.accessPoints.size());
    for (std::size_t i = 0; i < expected.accessPoints.size(); ++i) {
      // The table index is the AP number that readings, markers and associatedAp refer to.
      SCOPED_TRACE("AP number " + std::to_string(i));
      EXPECT_EQ(actual.accessPoints[i].key, expected.accessPoints[i].key);
      EXPECT_EQ(actual.accessPoints[i].ssid, expected.accessPoints[i].ssid);
      EXPECT_EQ(actual.accessPoints[i].security, expected.accessPoints[i].security);
      EXPECT_EQ(actual.accessPoints[i].infrastructure, expected.accessPoints[i].infrastructure);
    }
  }
  {
    // Failure messages name the data points group.
    SCOPED_TRACE("data points");
    // Likewise returns from expectSameSurvey on a point count mismatch, before indexing either
    // list.
    ASSERT_EQ(actual.points.size(), expected.points.size());
    for (std::size_t i = 0; i < expected.points.size(); ++i) {
      // Failure messages name the point's index in file order.
      SCOPED_TRACE("point " + std::to_string(i));
      expectSamePoint(actual.points[i], expected.points[i]);
    }
  }
  // nextPointId is compared separately and is the same for both flavours.
  EXPECT_EQ(actual.nextPointId, expected.nextPointId);
  // No version file sets a spectrum device or stride records, and the expected surveys leave them
  // unset. The loader must leave them at 0 and empty.
  EXPECT_EQ(actual.spectrumDevice, 0);
  EXPECT_TRUE(actual.strideRecords.empty());
  // Catches any member the checks above do not name.
  EXPECT_TRUE(actual == expected) << "the loaded survey differs from the expected one in an unchecked member";
}

// --- the table ------------------------------------------------------------------

struct VersionFile {
  // Name of the file under the versions data directory.
  const char* fileName;
  // The format version the loader must report for the file.
  int version;
  const char* exercises;  // part of the test name
  // Builds the expected survey for a flavour. It is called anew for each test so both flavours get
  // their own values.
  Survey (*expected)(SurveyFlavour);
};

// Lets gtest print the parameter by file name in failure output rather than as raw bytes.
void PrintTo(const VersionFile& file, std::ostream* out) { *out << file.fileName; }

// One entry per format version, 0 to 12, with 13 entries in all. Each exercises label is unique,
// so the generated test names do not clash.
const VersionFile kVersionFiles[] = {
    {"v00.cvs", 0, "OldLayout", expectedV00},
    {"v01.cvs", 1, "NoFormatLineNoCalibration", expectedV01},
    {"v02.cvs", 2, "AssociatedAp", expectedV02},
    {"v03.cvs", 3, "FormatLineImagePlacement", expectedV03},
    {"v04.cvs", 4, "Ssid", expectedV04},
    {"v05.cvs", 5, "ScaleUntitled", expectedV05},
    {"v06.cvs", 6, "SecurityInfrastructure", expectedV06},
    {"v07.cvs", 7, "NumberlessApEntries", expectedV07},
    {"v08.cvs", 8, "GeoReferenceOldSweep", expectedV08},
    {"v09.cvs", 9, "NewSweepUnsetPlacement", expectedV09},
    {"v10.cvs", 10, "ScaleDistPixels", expectedV10},
    {"v11.cvs", 11, "ReadingNoise", expectedV11},
    {"v12.cvs", 12, "TreeSettings", expectedV12},
};

// Each test takes one version file and one flavour.
class SurveyFileVersionTest : public testing::TestWithParam<std::tuple<VersionFile, SurveyFlavour>> {};

// "v07_NumberlessApEntries_ReportProgram".
std::string versionTestName(const testing::TestParamInfo<SurveyFileVersionTest::ParamType>& param) {
  // Picks the file entry out of the tuple parameter.
  const VersionFile& file = std::get<0>(param.param);
  // The stem is everything before the first dot, so "v07.cvs" gives "v07".
  const std::string stem = std::string(file.fileName).substr(0, std::string(file.fileName).find('.'));
  const bool survey = isSurveyProgram(std::get<1>(param.param));
  // Stem, exercises label and flavour are joined with underscores. Every part is letters and
  // digits, which keeps the name valid for gtest.
  return stem + "_" + file.exercises + (survey ? "_SurveyProgram" : "_ReportProgram");
}

// Loads one file in one flavour and checks the reported format version and every value of the
// survey.
TEST_P(SurveyFileVersionTest, LoadsEveryValue) {
  const auto& [file, flavour] = GetParam();
  // The file is read from the versions data directory in the flavour under test.
  const SurveyReadResult result = readSurveyFile(versionFilePath(file.fileName), flavour);
  // Stops this test if loading failed and prints the loader's message with the line it stopped at,
  // since none of the comparisons could run.
  ASSERT_TRUE(result.ok()) << result.error().message << " (line " << result.error().lineNumber << ")";
  // The reported version must match the table. v00 must report 0 even though it is expected to
  // load with the layout of versions 1 and 2.
  EXPECT_EQ(result.value().formatVersion, file.version);
  // The loaded survey is compared field by field, and then as a whole, against the expected survey
  // for this flavour.
  expectSameSurvey(result.value().survey, file.expected(flavour));
}

// Every file is combined with both flavours, 13 × 2 = 26 tests, each named by versionTestName.
INSTANTIATE_TEST_SUITE_P(AllVersions, SurveyFileVersionTest,
                         testing::Combine(testing::ValuesIn(kVersionFiles),
                                          testing::Values(SurveyFlavour::SurveyProgram, SurveyFlavour::ReportProgram)),
                         versionTestName);

}  // namespace
}  // namespace corvanta
