// The golden file tests/data/googleearth/small_survey.kml holds the exact
// bytes of one document. When a change of the document is intended,
// regenerate it with
//   CORVANTA_UPDATE_GOLDEN=1 ./build/default/tests/survey/corvanta_survey_tests --gtest_filter='KmlDocumentGolden.*'
// and read the difference before committing it.

#include "export/googleearth/kml_document.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/png_codec.h"
#include "kml_xml.h"
#include "common/number_text.h"
#include "support/comma_locale.h"
#include "support/temporary_folder.h"
#include "support/recording_sink.h"
#include "graphs/contour_picture.h"
#include "export/googleearth/graph_list.h"
#include "export/googleearth/kml_text.h"
#include "export/googleearth/tents.h"
#include "export/googleearth/zip_writer.h"
#include "common/georeference.h"
#include "zip_entries.h"

namespace corvanta {
namespace {

using testing::KmlXml;

// Paths below the document and the coverage folders.
const std::string kDocument = "/k:kml/k:Document";
const std::string kCoverage = kDocument + "/k:Folder[k:name='Corvanta Wireless Coverage Map']";
const std::string kInterference = kDocument + "/k:Folder[k:name='Corvanta Wireless Interference Map']";

constexpr std::int32_t kStepMm = 3000;

// A 2.4 GHz sweep at -95 dBm with a peak around channel 6 (2437 MHz).
SpectrumSweep sweep24(std::int8_t peakDbm) {
  SpectrumSweep sweep;
  sweep.amplitudesDbm.assign(kSweepBins24, -95);
  for (std::size_t bin = 30; bin <= 44; ++bin) sweep.amplitudesDbm[bin] = peakDbm;
  return sweep;
}

// Three access points on a 5 x 5 walk, 3 m apart, tied to the globe at the
// origin:
// - AP#0 "beta" (WPA2, infrastructure) is the associated access point
//   everywhere, strongest in the middle;
// - AP#1 "Alpha" (Clear, ad hoc) is heard in a reading except in the first
//   column (x = 0);
// - AP#2 "beta" (WEP, infrastructure) is heard in a reading in the upper half.
// Every second Wi-Fi point also carries a 2.4 GHz sweep. The third point of
// kind Data is a spectrum-only point; a segment end closes the walk.
Survey fixtureSurvey() {
  Survey survey;
  survey.calibration.gpsLatitude = 37.0;
  survey.calibration.gpsLongitude = -122.0;
  survey.calibration.gpsWorldX = 0;
  survey.calibration.gpsWorldY = 0;
  survey.accessPoints = {
      {"00:11:22:33:44:00/Ch6", "beta", 3, 1},
      {"00:11:22:33:44:01/Ch1", "Alpha", 0, 0},
      {"00:11:22:33:44:02/Ch11", "beta", 1, 1},
  };
  int index = 0;
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 5; ++column, ++index) {
      if (index == 2) {
        DataPoint spectrumOnly;
        spectrumOnly.position = {6000, 6000};
        spectrumOnly.flags = kFlagSpectrum;
        spectrumOnly.sweep24 = ValuePtr<SpectrumSweep>(sweep24(-60));
        spectrumOnly.signalDbm = -60;
        spectrumOnly.noiseDbm = -100;
        survey.points.push_back(spectrumOnly);
      }
      DataPoint point;
      point.position = {column * kStepMm, row * kStepMm};
      point.flags = kFlagWifi;
      const int distance = std::abs(column - 2) + std::abs(row - 2);
      point.signalDbm = static_cast<std::int16_t>(-40 - 8 * distance);
      point.noiseDbm = -95;
      point.channel = 6;
      point.rateMbps = 54;
      point.associatedAp = 0;
      if (column > 0) point.readings.push_back(ApReading{1, -70 - 2 * column, -92, 1, 0, 0, 11});
      if (row >= 3) point.readings.push_back(ApReading{2, -65, -90, 11, 0, 0, 36});
      if (index % 2 == 0) {
        point.flags |= kFlagSpectrum;
        point.sweep24 = ValuePtr<SpectrumSweep>(sweep24(static_cast<std::int8_t>(-50 - 4 * distance)));
      }
      survey.points.push_back(point);
    }
  }
  survey.points.push_back(DataPoint::segmentEnd());
  return survey;
}

// Options that write only what a test looks at.
GoogleEarthExportOptions nothingOn() {
  GoogleEarthExportOptions options;
  options.includeCoverageGraphs = options.labelVertices = options.includeDatapoints = options.labelApLocations = false;
  options.includeCoverageGraphsSpectrum = options.labelVerticesSpectrum = options.includeDatapointsSpectrum = false;
  options.graphGroupedBySsid = false;
  return options;
}

using corvanta::testing::RecordingSink;

struct Built {
  KmlDocument document;
  std::string text;   // what the builder wrote into its sink
  std::string error;
  StatusKind kind = StatusKind::Ok;
};

// The document of a snapshot of `survey`; `sink`, when given, sees the
// progress and may cancel.
Built build(const Survey& survey, const GoogleEarthExportOptions& options, KmlExportContext context = {},
            RecordingSink* sink = nullptr) {
  if (context.outputPath.empty()) context.outputPath = "/home/kim/site.kmz";
  Job job = sink != nullptr ? Job(*sink) : Job();
  StringByteSink kml;
  auto result = buildGoogleEarthDocument(std::make_shared<const Survey>(survey), options, context, kml, job);
  if (!result) return Built{{}, kml.take(), result.error().message, result.error().kind};
  return Built{std::move(result.value()), kml.take(), {}, StatusKind::Ok};
}

// "AP#0: -55dBm" -> -55.
int levelOfName(const std::string& name) {
  const std::size_t colon = name.rfind(": ");
  return std::stoi(name.substr(colon + 2));
}

TEST(KmlDocument, ASurveyNotTiedToTheGlobeIsRefused) {
  Survey survey = fixtureSurvey();
  survey.calibration.gpsLatitude = kUnsetDegrees;
  EXPECT_EQ(build(survey, {}).error, kNoGeoReferenceMessage);

  const std::vector<std::pair<double, double>> broken = {{95.0, 10.0}, {10.0, 200.0}, {NAN, 10.0}};
  for (const auto& [latitude, longitude] : broken) {
    Survey bad = fixtureSurvey();
    bad.calibration.gpsLatitude = latitude;
    bad.calibration.gpsLongitude = longitude;
    EXPECT_EQ(build(bad, {}).error, kBadGeoReferenceMessage) << latitude << " " << longitude;
  }
  Survey unplaced = fixtureSurvey();
  unplaced.calibration.gpsWorldX = kUnsetCoordinate;
  EXPECT_EQ(build(unplaced, {}).error, kBadGeoReferenceMessage);
}

TEST(KmlDocument, SkeletonStylesAndScreenOverlayInWritingOrder) {
  const Built built = build(fixtureSurvey(), nothingOn());
  ASSERT_EQ(built.error, "");
  const KmlXml xml(built.text);
  ASSERT_TRUE(xml.parsed());
  EXPECT_EQ(built.text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  EXPECT_EQ(xml.text(kDocument + "/k:name"), "/home/kim/site.kmz");   // no map image: the output path

  std::vector<std::string> order;
  for (const std::string& id : xml.texts(kDocument + "/*[self::k:Style or self::k:StyleMap]/@id")) order.push_back(id);
  const std::vector<std::string> expected = {"datapoint", "datapointHighlight", "msDatapoint",  "vertice",
                                             "verticeHighlight", "msVertice", "APLocation", "APLocationHighlight",
                                             "msAPLocation", "coverageMap"};
  EXPECT_EQ(order, expected);
  // The styles come first, then the screen overlay; nothing else is on.
  EXPECT_EQ(xml.number("count(" + kDocument + "/k:ScreenOverlay/preceding-sibling::*)"), 11.0);
  EXPECT_EQ(xml.count(kDocument + "/k:Folder"), 0);

  EXPECT_EQ(xml.text(kDocument + "/k:StyleMap[@id='msVertice']/k:Pair[k:key='highlight']/k:styleUrl"),
            "#verticeHighlight");
  EXPECT_EQ(xml.text(kDocument + "/k:Style[@id='datapoint']/k:BalloonStyle/k:text"),
            "<b><font color=\"#CC0000\" size=\"+1\">$[name]</font></b><br/><br/>$[description]");
  // The highlighted grid point's balloon colour comes before its text.
  EXPECT_EQ(xml.text(kDocument + "/k:Style[@id='verticeHighlight']/k:BalloonStyle/*[1]"), "cc8c3121");
  EXPECT_EQ(xml.text(kDocument + "/k:Style[@id='vertice']/k:BalloonStyle/*[2]"), "cc8c3121");
  EXPECT_EQ(xml.text(kDocument + "/k:Style[@id='APLocationHighlight']/k:LineStyle/k:width"), "2");
  EXPECT_EQ(xml.text(kDocument + "/k:Style[@id='coverageMap']/k:PolyStyle/k:color"), "7fff6060");
  EXPECT_EQ(xml.count(kDocument + "/k:Style[@id='coverageMap']/*"), 1);

  const std::string overlay = kDocument + "/k:ScreenOverlay[@id='CorvantaLogo']";
  EXPECT_EQ(xml.text(overlay + "/k:name"), "Corvanta Site Survey");
  EXPECT_EQ(xml.text(overlay + "/k:color"), "a0ffffff");
  EXPECT_EQ(xml.text(overlay + "/k:Icon/k:href"), "ge/corvanta.png");   // packed beside the document
  EXPECT_EQ(xml.text(overlay + "/k:overlayXY/@x") + xml.text(overlay + "/k:overlayXY/@y"), "00");
  EXPECT_EQ(xml.text(overlay + "/k:screenXY/@y"), "50");
  EXPECT_EQ(xml.text(overlay + "/k:screenXY/@yunits"), "pixels");
}

TEST(KmlDocument, IconScalesFollowTheDetailLevelAndTheIconHostPrefixesProductIcons) {
  struct Case {
    int detail;
    const char* datapoint;
    const char* datapointHighlight;
    const char* vertice;
    const char* verticeHighlight;
  };
  const std::vector<Case> cases = {
      {100, "0.50", "0.60", "0.25", "0.35"},
      {1, "0.70", "0.80", "0.40", "0.50"},
      {50, "0.60", "0.70", "0.33", "0.42"},
  };
  for (const Case& c : cases) {
    GoogleEarthExportOptions options = nothingOn();
    options.detailLevel = c.detail;
    const KmlXml xml(build(fixtureSurvey(), options).text);
    ASSERT_TRUE(xml.parsed());
    const auto scale = [&](const char* id) {
      return xml.text(kDocument + "/k:Style[@id='" + id + "']/k:IconStyle/k:scale");
    };
    EXPECT_EQ(scale("datapoint"), c.datapoint) << c.detail;
    EXPECT_EQ(scale("datapointHighlight"), c.datapointHighlight) << c.detail;
    EXPECT_EQ(scale("vertice"), c.vertice) << c.detail;
    EXPECT_EQ(scale("verticeHighlight"), c.verticeHighlight) << c.detail;
    EXPECT_EQ(scale("APLocation"), "0.9");
  }

  KmlExportContext context;
  context.iconHost = "https://icons.example.com/";
  const KmlXml xml(build(fixtureSurvey(), nothingOn(), context).text);
  EXPECT_EQ(xml.text(kDocument + "/k:Style[@id='datapoint']/k:IconStyle/k:Icon/k:href"),
            "https://icons.example.com/ge/dpicon.png");
  EXPECT_EQ(xml.text(kDocument + "/k:Style[@id='APLocationHighlight']/k:IconStyle/k:Icon/k:href"),
            "https://icons.example.com/ge/GE-AP-HiLite.png");
  EXPECT_EQ(xml.text(kDocument + "/k:ScreenOverlay/k:Icon/k:href"), "https://icons.example.com/ge/corvanta.png");
  // The public icon set keeps its own host.
  EXPECT_EQ(xml.text(kDocument + "/k:Style[@id='vertice']/k:IconStyle/k:Icon/k:href"),
            "http://maps.google.com/mapfiles/kml/pal4/icon49.png");
}

TEST(KmlDocument, ProductIconsArePackedNamesUnlessAnIconHostServesThem) {
  const struct {
    const char* iconHost;
    std::vector<std::string> hrefs;   // datapoint, datapointHighlight, APLocation, APLocationHighlight, logo
    std::vector<std::string> icons;   // to be packed
  } cases[] = {
      {"",
       {"ge/dpicon.png", "ge/dpicon.png", "ge/GE-AP.png", "ge/GE-AP-HiLite.png", "ge/corvanta.png"},
       {"ge/dpicon.png", "ge/GE-AP.png", "ge/GE-AP-HiLite.png", "ge/corvanta.png"}},
      {"https://icons.example.com",
       {"https://icons.example.com/ge/dpicon.png", "https://icons.example.com/ge/dpicon.png",
        "https://icons.example.com/ge/GE-AP.png", "https://icons.example.com/ge/GE-AP-HiLite.png",
        "https://icons.example.com/ge/corvanta.png"},
       {}},
      {"http://icons.example.org:8080/corvanta//",
       {"http://icons.example.org:8080/corvanta/ge/dpicon.png", "http://icons.example.org:8080/corvanta/ge/dpicon.png",
        "http://icons.example.org:8080/corvanta/ge/GE-AP.png", "http://icons.example.org:8080/corvanta/ge/GE-AP-HiLite.png",
        "http://icons.example.org:8080/corvanta/ge/corvanta.png"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iconHost);
    KmlExportContext context;
    context.iconHost = c.iconHost;
    GoogleEarthExportOptions options = nothingOn();
    options.graphEachAp = options.includeDatapoints = options.labelApLocations = true;
    const Built built = build(fixtureSurvey(), options, context);
    ASSERT_EQ(built.error, "");
    const KmlXml xml(built.text);
    ASSERT_TRUE(xml.parsed());
    std::vector<std::string> hrefs;
    for (const char* id : {"datapoint", "datapointHighlight", "APLocation", "APLocationHighlight"}) {
      hrefs.push_back(xml.text(kDocument + "/k:Style[@id='" + id + "']/k:IconStyle/k:Icon/k:href"));
    }
    hrefs.push_back(xml.text(kDocument + "/k:ScreenOverlay/k:Icon/k:href"));
    EXPECT_EQ(hrefs, c.hrefs);
    EXPECT_EQ(built.document.icons, c.icons);
    // Every icon the document names without a host is one it lists for packing.
    for (const std::string& href : xml.texts("//k:Icon/k:href")) {
      if (href.find("://") != std::string::npos) continue;
      EXPECT_EQ(std::count(built.document.icons.begin(), built.document.icons.end(), href), 1) << href;
    }
    // The grid points' icon is Google Earth's own in every case.
    EXPECT_EQ(xml.text(kDocument + "/k:Style[@id='verticeHighlight']/k:IconStyle/k:Icon/k:href"),
              "http://maps.google.com/mapfiles/kml/pal4/icon49.png");
  }
}

TEST(KmlDocument, SsidFoldersAreSortedEscapedAndNamed) {
  Survey survey = fixtureSurvey();
  survey.accessPoints.push_back({"00:11:22:33:44:03/Ch1", "x]]>y", 0, 1});
  survey.accessPoints.push_back({"00:11:22:33:44:04/Ch1", "tab\there", 0, 1});
  survey.accessPoints.push_back({"00:11:22:33:44:05/Ch1", "", 0, 1});
  survey.accessPoints.push_back({"00:11:22:33:44:06/Ch1", "Caf\xE9\x01<&\"", 0, 1});
  GoogleEarthExportOptions options = nothingOn();
  options.labelApLocations = true;   // a Wi-Fi option, so the coverage folder is written
  options.graphGroupedBySsid = true;
  const KmlXml xml(build(survey, options).text);
  ASSERT_TRUE(xml.parsed());
  const std::vector<std::string> folders = xml.texts(kCoverage + "/k:Folder/k:name");
  const std::vector<std::string> expected = {"N/A", "Alpha", "beta", "Caf\xC3\xA9\\01\u2039&\"", "tab here", "x}]\u203Ay"};
  EXPECT_EQ(folders, expected);
  // Each SSID folder holds its group's folder.
  EXPECT_EQ(xml.count(kCoverage + "/k:Folder/k:Folder[k:name='All APs from this SSID']"), 6);
}

TEST(KmlDocument, OnlyAllCombinedGivesOneFolder) {
  GoogleEarthExportOptions options;
  options.graphGroupedBySsid = false;
  options.graphAllCombined = true;
  const KmlXml xml(build(fixtureSurvey(), options).text);
  ASSERT_TRUE(xml.parsed());
  EXPECT_EQ(xml.count(kCoverage + "/k:Folder"), 1);
  EXPECT_EQ(xml.text(kCoverage + "/k:Folder/k:name"), "All APs Combined");
  EXPECT_EQ(xml.text(kCoverage + "/k:open"), "0");
  const std::string set = kCoverage + "/k:Folder/k:Folder[k:name='All APs from this SSID']";
  EXPECT_EQ(xml.count(set), 1);
  // Coverage, grid points, data points and locations of all three access points.
  EXPECT_EQ(xml.count(set + "/k:Placemark[k:name='Coverage Graph']"), 1);
  EXPECT_EQ(xml.count(set + "/k:Folder[k:name='Data Points']"), 1);
  EXPECT_EQ(xml.count(set + "/k:Folder[k:name='Grid Points']"), 1);
  EXPECT_EQ(xml.text(set + "/k:Folder[k:name='Grid Points']/k:Placemark[1]/k:name").rfind("All APs Combined: ", 0), 0u);
  EXPECT_EQ(xml.count(set + "/k:Folder[k:name='AP Locations']/k:Placemark[k:styleUrl='#msAPLocation']"), 3);
}

TEST(KmlDocument, AccessPointDataPointsOnlyWhereItWasHeard) {
  GoogleEarthExportOptions options = nothingOn();
  options.graphEachAp = true;
  options.includeDatapoints = true;
  const Built built = build(fixtureSurvey(), options);
  const KmlXml xml(built.text);
  ASSERT_TRUE(xml.parsed());
  // AP#1 is not heard in the first column: 20 of the 25 points.
  const std::string alpha = kCoverage + "/k:Folder[k:name='Alpha']/k:Folder[k:name='Data Points']";
  EXPECT_EQ(xml.count(alpha + "/k:Placemark"), 20);
  // AP#2 only in the upper two rows.
  const std::string betaFolder = kCoverage + "/k:Folder[k:name='beta']";
  EXPECT_EQ(xml.count(betaFolder + "/k:Folder[k:name='Data Points']"), 2);
  EXPECT_EQ(xml.count(betaFolder + "/k:Folder[k:name='Data Points'][2]/k:Placemark"), 10);

  // Points are numbered among every Data point: the spectrum-only point is
  // number 2, so the third Wi-Fi point is #3.
  const std::vector<std::string> names = xml.texts(betaFolder + "/k:Folder[k:name='Data Points'][1]/k:Placemark/k:name");
  ASSERT_EQ(names.size(), 25u);
  EXPECT_EQ(names[0], "#0: AP#0, -72dBm, 54Mbps, Assoc.");
  EXPECT_EQ(names[2], "#3: AP#0, -56dBm, 54Mbps, Assoc.");
  const std::string first = alpha + "/k:Placemark[1]";
  EXPECT_EQ(xml.text(first + "/k:name"), "#1: AP#1, -72dBm, 11Mbps");
  EXPECT_EQ(xml.text(first + "/k:visibility"), "0");
  EXPECT_EQ(xml.text(first + "/k:styleUrl"), "#msDatapoint");
  EXPECT_EQ(xml.text(first + "/k:Point/k:altitudeMode"), "relativeToGround");
  const GeoPoint geo = *worldToGeo(GeoReference{-122.0, 37.0, 0, 0}, {kStepMm, 0});
  EXPECT_EQ(xml.text(first + "/k:Point/k:coordinates"),
            formatFixed(geo.longitude, 6) + "," + formatFixed(geo.latitude, 6));
  EXPECT_EQ(xml.text(first + "/k:description"),
            "<table style=\"color:black;\">  <tr><td>SSID:</td><td>Alpha</td></tr>  <tr><td>MAC:</td><td>"
            "00:11:22:33:44:01</td></tr>  <tr><td>Signal Strength:</td><td>-72dBm</td></tr>  <tr><td>Noise Level:</td>"
            "<td>-92dBm</td></tr>  <tr><td>SNR:</td><td>20dB</td></tr>  <tr><td>Data Rate:</td><td>11Mbps</td></tr>  "
            "<tr><td>Channel:</td><td>1</td></tr>  <tr><td>Infrastructure:</td><td>No</td></tr>  <tr><td>Security:</td>"
            "<td>Clear</td></tr>  <tr><td>Associated:</td><td>No</td></tr>  <tr><td>Lat, Lon:</td><td>(" +
                formatFixed(geo.latitude, 6) + ", " + formatFixed(geo.longitude, 6) +
                ")</td></tr>  <tr><td>X, Y:</td><td>(9.8ft, 0.0ft)</td></tr></table>");
}

TEST(KmlDocument, GroupDataPointsSummariseTheirAccessPoints) {
  GoogleEarthExportOptions options = nothingOn();
  options.graphGroupedBySsid = true;
  options.includeDatapoints = true;
  KmlExportContext context;
  context.unit = DisplayUnit::Metres;
  const KmlXml xml(build(fixtureSurvey(), options, context).text);
  ASSERT_TRUE(xml.parsed());
  const std::string points = kCoverage + "/k:Folder[k:name='beta']/k:Folder[k:name='All APs from this SSID']/"
                                         "k:Folder[k:name='Data Points']/k:Placemark";
  ASSERT_EQ(xml.count(points), 25);
  // Upper-left point (0, 12 m): AP#0 at -72 dBm associated, AP#2 at -65 dBm.
  const std::string both = points + "[k:name='#21: 0, 2, -68.5dBm']";
  ASSERT_EQ(xml.count(both), 1) << xml.texts(points + "/k:name")[20];
  EXPECT_EQ(xml.text(both + "/k:description"),
            "<table style=\"color:black;\">  <tr><td>AP#:</td><td>0, 2</td></tr>  <tr><td>Signal Strength:</td><td>"
            "Ave -68.5dBm, Max -65dBm, Min -72dBm</td></tr>  <tr><td>Noise Level:</td><td>Ave -92.5dBm, Max -90dBm, "
            "Min -95dBm</td></tr>  <tr><td>SNR:</td><td>24dB</td></tr>  <tr><td>Data Rates:</td><td>54Mbps, 36Mbps"
            "</td></tr>  <tr><td>Channels:</td><td>6, 11</td></tr>  <tr><td>Infrastructure:</td><td>Yes</td></tr>  "
            "<tr><td>Security:</td><td>WPA2, WEP</td></tr>  <tr><td>Lat, Lon:</td><td>(" +
                kmlFormat("%.6f, %.6f", worldToGeo(GeoReference{-122.0, 37.0, 0, 0}, {0, 12000})->latitude, -122.0) +
                ")</td></tr>  <tr><td>X, Y:</td><td>(0.0m, 12.0m)</td></tr></table>");
  // A point where only AP#0 was heard shows one value.
  EXPECT_EQ(xml.count(points + "[1][contains(k:description, '<td>-72.0dBm</td>')]"), 1);

  // Alpha (ad hoc) and beta (infrastructure) together are "Mixed".
  GoogleEarthExportOptions combined = nothingOn();
  combined.graphAllCombined = true;
  combined.includeDatapoints = true;
  const KmlXml all(build(fixtureSurvey(), combined).text);
  EXPECT_EQ(all.count("//k:Placemark[contains(k:description, 'Infrastructure:</td><td>Mixed')]"), 20);
}

TEST(KmlDocument, SubFoldersAndPlacemarkNamesFollowHowManyOptionsAreOn) {
  GoogleEarthExportOptions coverageOnly = nothingOn();
  coverageOnly.graphEachAp = true;
  coverageOnly.includeCoverageGraphs = true;
  const KmlXml only(build(fixtureSurvey(), coverageOnly).text);
  ASSERT_TRUE(only.parsed());
  const std::string alpha = kCoverage + "/k:Folder[k:name='Alpha']";
  EXPECT_EQ(only.count(alpha + "/k:Folder"), 0);
  EXPECT_EQ(only.text(alpha + "/k:Placemark/k:name"), "AP#1: Ch1, Clear, Ad hoc");
  EXPECT_EQ(only.text(alpha + "/k:Placemark/k:description"), "00:11:22:33:44:01");
  EXPECT_EQ(only.text(alpha + "/k:Placemark/k:styleUrl"), "#coverageMap");
  EXPECT_EQ(only.text(alpha + "/k:Placemark/k:Style/k:PolyStyle/k:color"), tentColour("00:11:22:33:44:01"));
  EXPECT_GT(only.count(alpha + "/k:Placemark/k:MultiGeometry/k:Polygon"), 0);

  GoogleEarthExportOptions two = coverageOnly;
  two.includeNoiseGraphs = true;
  const KmlXml xml(build(fixtureSurvey(), two).text);
  ASSERT_TRUE(xml.parsed());
  const std::string sub = alpha + "/k:Folder[k:name='AP#1: Ch1, Clear, Ad hoc']";
  EXPECT_EQ(xml.text(sub + "/k:description"), "00:11:22:33:44:01");
  EXPECT_EQ(xml.text(sub + "/k:Placemark[1]/k:name"), "Coverage Graph");
  EXPECT_EQ(xml.text(sub + "/k:Placemark[2]/k:name"), "Interference Graph");
  EXPECT_EQ(xml.text(sub + "/k:Placemark[2]/k:Style/k:PolyStyle/k:color"),
            tentColour("Interference00:11:22:33:44:01"));

  // A group's tents are coloured by the MAC part of its key and the SSID.
  GoogleEarthExportOptions grouped = nothingOn();
  grouped.graphGroupedBySsid = true;
  grouped.includeCoverageGraphs = true;
  const KmlXml groups(build(fixtureSurvey(), grouped).text);
  EXPECT_EQ(groups.text(kCoverage + "/k:Folder[k:name='beta']/k:Folder/k:Placemark/k:Style/k:PolyStyle/k:color"),
            tentColour("00:00:00:00:00:00beta"));
}

TEST(KmlDocument, GridPointsBelowTheThresholdAreLeftOut) {
  GoogleEarthExportOptions options = nothingOn();
  options.graphEachAp = true;
  options.labelVertices = true;
  options.apsToInclude = "00:11:22:33:44:00/Ch6";
  const std::string grid = kCoverage + "/k:Folder[k:name='beta']/k:Folder[k:name='Grid Points']/k:Placemark";
  std::vector<int> counts;
  for (const int threshold : {-99, -60, -45}) {
    options.minSignalStrengthDbm = threshold;
    const KmlXml xml(build(fixtureSurvey(), options).text);
    ASSERT_TRUE(xml.parsed());
    const std::vector<std::string> names = xml.texts(grid + "/k:name");
    for (const std::string& name : names) {
      EXPECT_EQ(name.rfind("AP#0: ", 0), 0u) << name;
      EXPECT_GE(levelOfName(name), threshold) << name;
    }
    counts.push_back(static_cast<int>(names.size()));
    if (!names.empty()) {
      EXPECT_EQ(xml.text(grid + "[1]/k:styleUrl"), "#msVertice");
      EXPECT_NE(xml.text(grid + "[1]/k:description").find("<tr><td>Signal Strength:</td><td>"), std::string::npos);
    }
  }
  EXPECT_GT(counts[0], counts[1]);
  EXPECT_GT(counts[1], counts[2]);
  EXPECT_GT(counts[2], 0);
}

TEST(KmlDocument, GridPointHeightsFollowTheHeightOfGraphs) {
  struct Case {
    int setting;
    std::int32_t mapWidthMm;
    double metresPerLevel;
  };
  const std::vector<Case> cases = {
      {0, 100000, 0.33},   // 0.0000033 x 100000 mm
      {0, 20000, 0.1},     // 0.066 is raised to 0.1
      {1, 20000, 0.5},
      {2, 20000, 20.0},    // a 70 dB level stands 1400 m high
      {3, 20000, 200.0},
  };
  for (const Case& c : cases) {
    Survey survey = fixtureSurvey();
    survey.calibration.widthMm = c.mapWidthMm;
    survey.calibration.heightMm = 10000;
    GoogleEarthExportOptions options = readGoogleEarthExportOptions({{"GEAltitudeScale", std::to_string(c.setting)}});
    options.includeCoverageGraphs = options.includeDatapoints = options.labelApLocations = false;
    options.includeCoverageGraphsSpectrum = options.labelVerticesSpectrum = options.includeDatapointsSpectrum = false;
    const KmlXml xml(build(survey, options).text);
    ASSERT_TRUE(xml.parsed());
    const std::string points = kCoverage + "//k:Folder[k:name='Grid Points']/k:Placemark";
    const std::vector<std::string> names = xml.texts(points + "/k:name");
    const std::vector<std::string> coordinates = xml.texts(points + "/k:Point/k:coordinates");
    ASSERT_FALSE(names.empty());
    ASSERT_EQ(names.size(), coordinates.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      double longitude = 0.0, latitude = 0.0, altitude = 0.0;
      ASSERT_EQ(std::sscanf(coordinates[i].c_str(), "%lf,%lf,%lf", &longitude, &latitude, &altitude), 3);
      // The name shows the level rounded to whole dBm, the altitude has one decimal.
      const double level = levelOfName(names[i]) + 100.0;
      EXPECT_NEAR(altitude / c.metresPerLevel, level, 0.5 + 0.05 / c.metresPerLevel + 1e-9)
          << c.setting << " " << names[i] << " " << coordinates[i];
    }
  }
}

TEST(KmlDocument, EstimatedLocationOfAnAccessPoint) {
  GoogleEarthExportOptions options = nothingOn();
  options.graphEachAp = true;
  options.labelApLocations = true;
  const KmlXml xml(build(fixtureSurvey(), options).text);
  ASSERT_TRUE(xml.parsed());
  const std::string placemark = kCoverage + "/k:Folder[k:name='beta']/k:Placemark[k:styleUrl='#msAPLocation']";
  ASSERT_EQ(xml.count(placemark), 2);
  EXPECT_EQ(xml.text(placemark + "[1]/k:name"), "AP#0: beta, Ch6");
  EXPECT_EQ(xml.text(placemark + "[1]/k:Point/k:extrude"), "1");
  const std::string description = xml.text(placemark + "[1]/k:description");
  EXPECT_EQ(description.rfind("<table style=\"color:white;\">  <tr><td colspan=2>Estimated Location</td></tr>  "
                              "<tr><td>MAC:</td><td>00:11:22:33:44:00</td></tr>  <tr><td>Mode:</td><td>Infra</td>"
                              "</tr>  <tr><td>Security:</td><td>WPA2</td></tr>",
                              0),
            0u)
      << description;
  // AP#0 is strongest in the middle of the walk, (6 m, 6 m) = about 20 ft.
  const std::regex position("X, Y:</td><td>\\((-?\\d+)ft, (-?\\d+)ft\\)");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(description, match, position)) << description;
  EXPECT_NEAR(std::stoi(match[1]), 20, 4);
  EXPECT_NEAR(std::stoi(match[2]), 20, 4);
  double longitude = 0.0, latitude = 0.0, height = -1.0;
  ASSERT_EQ(std::sscanf(xml.text(placemark + "[1]/k:Point/k:coordinates").c_str(), "%lf,%lf,%lf", &longitude,
                        &latitude, &height),
            3);
  EXPECT_GT(height, 0.0);
  EXPECT_NEAR(latitude, 37.0 + 6.0 / 111300.0, 2e-5);
}

TEST(KmlDocument, SpectrumChannelSetsDataPointsAndGridPoints) {
  GoogleEarthExportOptions options = nothingOn();
  options.includeDatapointsSpectrum = true;
  options.includeCoverageGraphsSpectrum = true;
  options.labelVerticesSpectrum = true;
  RecordingSink progress;
  const KmlXml xml(build(fixtureSurvey(), options, {}, &progress).text);
  ASSERT_TRUE(xml.parsed());
  EXPECT_EQ(xml.count(kCoverage), 0);
  EXPECT_EQ(xml.text(kInterference + "/k:open"), "0");
  // Only 2.4 GHz sweeps: the combined set and channels 1 to 13.
  const std::vector<std::string> sets = xml.texts(kInterference + "/k:Folder/k:name");
  ASSERT_EQ(sets.size(), 15u);
  EXPECT_EQ(sets[0], "Data Points");
  EXPECT_EQ(sets[1], "All Channels Combined");
  EXPECT_EQ(sets[2], "Channel 1");
  EXPECT_EQ(sets[14], "Channel 13");

  const std::string points = kInterference + "/k:Folder[k:name='Data Points']/k:Placemark";
  EXPECT_EQ(xml.count(points), 14);   // 13 Wi-Fi points with a sweep and the spectrum-only one
  // The first point's sweep: 15 bins at -66 dBm, 69 at -95: (15 x -66 + 69 x -95) / 84 = -89.82.
  EXPECT_EQ(xml.text(points + "[1]/k:name"), "#0: Max -66dBm, Ave -89.8dBm");
  const std::string description = xml.text(points + "[1]/k:description");
  EXPECT_NE(description.find("<tr><td><b>All</b></td><td align=center>2.400 - 2.483</td>"), std::string::npos);
  EXPECT_NE(description.find("<tr><td><b>6</b></td><td align=center>2.426 - 2.448</td>"), std::string::npos);
  EXPECT_NE(description.find("<tr><td>2.430GHz&nbsp;</td>"), std::string::npos);

  const std::string combined = kInterference + "/k:Folder[k:name='All Channels Combined']";
  EXPECT_EQ(xml.text(combined + "/k:Placemark/k:name"), "Coverage Graph");
  EXPECT_EQ(xml.text(combined + "/k:Placemark/k:Style/k:PolyStyle/k:color"), tentColour("All Channels Combined"));
  const std::string gridPoint = combined + "/k:Folder[k:name='Grid Points']/k:Placemark[1]";
  EXPECT_EQ(xml.text(gridPoint + "/k:name").rfind("All Channels Combined: ", 0), 0u);
  EXPECT_NE(xml.text(gridPoint + "/k:description").find("<tr><td>Max Noise Level:</td>"), std::string::npos);
  EXPECT_NE(xml.text(gridPoint + "/k:description").find("2.400GHz - 2.483GHz"), std::string::npos);
  EXPECT_NE(xml.text(kInterference + "/k:Folder[k:name='Channel 6']/k:Folder/k:Placemark[1]/k:description")
                .find("2.426GHz - 2.448GHz"),
            std::string::npos);

  // 14 channel sets and one step of data points (the packaging's two steps
  // are the export's): the job's steps in order, each set's grid half way.
  EXPECT_EQ(googleEarthProgressSteps(fixtureSurvey(), options), 2 + 14 + 1);
  EXPECT_TRUE(progress.fractionsInOrder());
  for (int step = 1; step <= 15; ++step) {
    EXPECT_GE(std::count_if(progress.fractions.begin(), progress.fractions.end(),
                            [&](double f) { return std::fabs(f - step / 15.0) < 1e-9; }),
              1)
        << "step " << step;
  }
  EXPECT_DOUBLE_EQ(progress.lastFraction(), 1.0);
  ASSERT_FALSE(progress.texts.empty());
  EXPECT_EQ(progress.texts[0].rfind("Data Point 0\n\nSize: ", 0), 0u) << progress.texts[0];
  EXPECT_EQ(progress.texts[1].rfind("Interference All Channels Combined\n\nSize: ", 0), 0u) << progress.texts[1];
  EXPECT_NE(progress.texts[1].find("KB (uncompressed)"), std::string::npos) << progress.texts[1];
}

TEST(KmlDocument, ProgressTextsAndStepsOfWifiGraphSets) {
  GoogleEarthExportOptions options = nothingOn();
  options.graphEachAp = true;
  options.graphGroupedBySsid = true;
  options.graphAllCombined = true;
  options.labelApLocations = true;
  RecordingSink progress;
  const Built built = build(fixtureSurvey(), options, {}, &progress);
  ASSERT_TRUE(KmlXml(built.text).parsed());
  // 3 access points, 2 groups, the combined set, and packaging.
  EXPECT_EQ(googleEarthProgressSteps(fixtureSurvey(), options), 2 + 3 + 2 + 1);
  // Each of the six sets ends on its step, and shows its progress inside it.
  EXPECT_TRUE(progress.fractionsInOrder());
  for (int set = 0; set < 6; ++set) {
    EXPECT_GE(progress.fractionsBetween(set / 6.0 + 1e-9, (set + 1) / 6.0 - 1e-9), 2u) << "set " << set;
  }
  EXPECT_DOUBLE_EQ(progress.lastFraction(), 1.0);
  ASSERT_EQ(progress.texts.size(), 6u);
  EXPECT_EQ(progress.texts[0].rfind("All APs Combined\n\nSize: ", 0), 0u);
  EXPECT_EQ(progress.texts[1].rfind("AP#1: Alpha\nMAC: 00:11:22:33:44:01, Ch1, Clear, Ad hoc\n\nSize: ", 0), 0u);
  EXPECT_EQ(progress.texts[2].rfind("All APs in SSID: Alpha\n\nSize: ", 0), 0u);
  EXPECT_EQ(built.kind, StatusKind::Ok);
}

// A cancel is noticed inside the work of one graph set (its grid's
// approximation, its data points, its grid points), not only between sets.
TEST(KmlDocument, ACancelIsNoticedInsideTheFirstGraphSet) {
  GoogleEarthExportOptions options;
  options.graphEachAp = true;
  const int sets = googleEarthProgressSteps(fixtureSurvey(), options) - 2;
  ASSERT_GE(sets, 3);

  RecordingSink whole;
  ASSERT_EQ(build(fixtureSurvey(), options, {}, &whole).kind, StatusKind::Ok);
  const int checksOfAWholeBuild = whole.checks;

  RecordingSink progress;
  progress.cancelPastFraction = 0.0;  // at the first sign of progress
  const Built built = build(fixtureSurvey(), options, {}, &progress);
  EXPECT_EQ(built.kind, StatusKind::Cancelled);
  EXPECT_EQ(built.error, "Operation canceled.");
  // What was written before the cancel is no whole document.
  EXPECT_FALSE(KmlXml(built.text).parsed());
  EXPECT_TRUE(built.document.pictures.empty());
  // It stopped before the first set was done, at the check that followed.
  EXPECT_LT(progress.lastFraction(), 1.0 / sets);
  // The first set's text at its start, then the first sign of progress.
  ASSERT_EQ(progress.fractions.size(), 2u);
  EXPECT_EQ(progress.fractions[0], 0.0);
  EXPECT_LT(progress.checks, checksOfAWholeBuild / 2);

  // Cancelled at checks spread over a whole build, the last one included:
  // every one ends the build as cancelled.
  for (int check = checksOfAWholeBuild - 1; check >= 0; check -= std::max(1, checksOfAWholeBuild / 12)) {
    RecordingSink cancelling;
    cancelling.cancelAfterChecks = check;
    EXPECT_EQ(build(fixtureSurvey(), options, {}, &cancelling).kind, StatusKind::Cancelled) << "check " << check;
  }
}

TEST(KmlDocument, ContourOverlaysReferToTheirPicturesMadeInMemory) {
  GoogleEarthExportOptions options = nothingOn();
  options.graphAllCombined = true;
  options.includeContourMap = true;
  options.includeContourMapSpectrum = true;
  options.spectrumChannels = SpectrumChannelSets::Combined;
  const Built built = build(fixtureSurvey(), options);
  ASSERT_EQ(built.error, "");
  ASSERT_EQ(built.document.pictures.size(), 2u);
  const KmlXml xml(built.text);
  ASSERT_TRUE(xml.parsed());
  const std::vector<std::string> hrefs = xml.texts("//k:GroundOverlay[k:name='Contour Map']/k:Icon/k:href");
  // Numbered as an export in an empty temporary folder numbered them.
  EXPECT_EQ(hrefs, (std::vector<std::string>{"CVtmp0.png", "CVtmp1.png"}));
  for (std::size_t i = 0; i < hrefs.size(); ++i) {
    const KmlPicture& picture = built.document.pictures[i];
    EXPECT_EQ(picture.name, hrefs[i]);
    // The picture of its grid, as the map view draws it too, already
    // encoded as it is packed.
    auto image = decodePng(picture.png);
    ASSERT_TRUE(image.ok()) << picture.name;
    EXPECT_GT(image.value().width(), 1);
    auto again = encodePng(image.value(), kContourPicturePngCompression);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().bytes, picture.png) << picture.name;
  }
}

TEST(KmlDocument, MapOverlayWhenAskedAndTheMapIsPlaced) {
  Survey survey = fixtureSurvey();
  survey.calibration.image = "/home/kim/maps/level 2.png";
  survey.calibration.xUpperLeft = -3000;
  survey.calibration.yUpperLeft = 15000;
  survey.calibration.widthMm = 18000;
  survey.calibration.heightMm = 18000;
  GoogleEarthExportOptions options = nothingOn();
  options.includeImageMap = true;
  const KmlXml xml(build(survey, options).text);
  ASSERT_TRUE(xml.parsed());
  EXPECT_EQ(xml.text(kDocument + "/k:name"), "/home/kim/maps/level 2.png");
  EXPECT_EQ(xml.text(kDocument + "/k:GroundOverlay/k:name"), "level 2");
  EXPECT_EQ(xml.text(kDocument + "/k:GroundOverlay/k:Icon/k:href"), "level 2.png");
  EXPECT_EQ(xml.number("count(" + kDocument + "/k:GroundOverlay/preceding-sibling::k:ScreenOverlay)"), 1.0);

  survey.calibration.widthMm = -1;   // never sized: nothing to lay down
  const KmlXml unsized(build(survey, options).text);
  ASSERT_TRUE(unsized.parsed());
  EXPECT_EQ(unsized.count(kDocument + "/k:GroundOverlay"), 0);
}

// A description read as Google Earth reads it, as HTML: the elements and
// attributes it holds and the text it shows.
struct HtmlSeen {
  std::set<std::string> elements;
  std::set<std::string> attributes;
  std::string text;
};

HtmlSeen readAsHtml(const std::string& description) {
  HtmlSeen seen;
  htmlDocPtr document =
      htmlReadMemory(description.data(), static_cast<int>(description.size()), nullptr, "UTF-8",
                     HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  if (document == nullptr) return seen;
  const std::function<void(xmlNodePtr)> visit = [&](xmlNodePtr node) {
    for (; node != nullptr; node = node->next) {
      if (node->type == XML_ELEMENT_NODE) {
        seen.elements.insert(reinterpret_cast<const char*>(node->name));
        for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
          seen.attributes.insert(reinterpret_cast<const char*>(attribute->name));
        }
      }
      visit(node->children);
    }
  };
  visit(xmlDocGetRootElement(document));
  xmlChar* text = xmlNodeGetContent(xmlDocGetRootElement(document));
  if (text != nullptr) seen.text = reinterpret_cast<const char*>(text);
  xmlFree(text);
  xmlFreeDoc(document);
  return seen;
}

// Texts of a survey that hold markup: a tag that would run a script in a
// balloon, every character HTML gives a meaning, and a key whose MAC part
// holds markup too.
const std::string kLiveSsid = "<img src=x onerror=alert(1)><b>EVIL</b>";
const std::string kQuotedSsid = "Tom's \"AP\" & <Jerry>";
const std::string kMarkupMac = "<s>00:11:22:33:44:01&";

Survey markupSurvey() {
  Survey survey = fixtureSurvey();
  survey.accessPoints[0].ssid = kLiveSsid;
  survey.accessPoints[2].ssid = kLiveSsid;
  survey.accessPoints[1].ssid = kQuotedSsid;
  survey.accessPoints[1].key = kMarkupMac + "/Ch1";
  return survey;
}

TEST(KmlDocument, SurveyTextsInBalloonsAreShownAsWrittenAndNeverBecomeMarkup) {
  const auto with = [](const std::function<void(GoogleEarthExportOptions&)>& change) {
    GoogleEarthExportOptions options = nothingOn();
    change(options);
    return options;
  };
  const struct {
    const char* what;
    GoogleEarthExportOptions options;
    std::string descriptions;           // the balloons looked at
    std::vector<std::string> shown;     // texts some balloon shows as written
  } cases[] = {
      {"access points' data points",
       with([](auto& o) { o.graphEachAp = o.includeDatapoints = true; }),
       "//k:Folder[k:name='Data Points']/k:Placemark/k:description",
       {kLiveSsid, kQuotedSsid, kMarkupMac}},
      {"access points' grid points",
       with([](auto& o) { o.graphEachAp = o.labelVertices = true; }),
       "//k:Folder[k:name='Grid Points']/k:Placemark/k:description",
       {kLiveSsid, kQuotedSsid, kMarkupMac}},
      {"estimated locations of access points",
       with([](auto& o) { o.graphEachAp = o.labelApLocations = true; }),
       "//k:Placemark[k:styleUrl='#msAPLocation']/k:description",
       {kMarkupMac}},
      {"estimated locations in a group",
       with([](auto& o) { o.graphGroupedBySsid = o.labelApLocations = true; }),
       "//k:Folder[k:name='AP Locations']/k:Placemark/k:description",
       {kMarkupMac}},
      {"a group's data points and grid points",
       with([](auto& o) { o.graphGroupedBySsid = o.includeDatapoints = o.labelVertices = true; }),
       "//k:Placemark/k:description",
       {}},
      {"all combined",
       with([](auto& o) { o.graphAllCombined = o.includeDatapoints = o.labelVertices = o.labelApLocations = true; }),
       "//k:Placemark/k:description",
       {kMarkupMac}},
      {"an access point's folder",
       with([](auto& o) { o.graphEachAp = o.includeCoverageGraphs = o.includeNoiseGraphs = true; }),
       kCoverage + "/k:Folder/k:Folder/k:description",
       {kMarkupMac}},
      {"an access point's lone tent",
       with([](auto& o) { o.graphEachAp = o.includeCoverageGraphs = true; }),
       "//k:Placemark[k:styleUrl='#coverageMap']/k:description",
       {kMarkupMac}},
      {"spectrum data points and grid points",
       with([](auto& o) { o.includeDatapointsSpectrum = o.labelVerticesSpectrum = true; }),
       kInterference + "//k:description",
       {}},
  };
  // The markup the export itself writes into descriptions.
  const std::set<std::string> ownElements = {"html", "body", "p", "table", "tr", "td", "th", "b", "br"};
  const std::set<std::string> ownAttributes = {"style", "colspan", "border", "cellpadding", "cellspacing", "align"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KmlXml xml(build(markupSurvey(), c.options).text);
    ASSERT_TRUE(xml.parsed());
    const std::vector<std::string> descriptions = xml.texts(c.descriptions);
    ASSERT_FALSE(descriptions.empty());
    std::vector<bool> found(c.shown.size(), false);
    for (const std::string& description : descriptions) {
      // After XML unescaping the markup of a survey text is still escaped
      // once, as HTML.
      EXPECT_EQ(description.find("<img"), std::string::npos) << description;
      EXPECT_EQ(description.find("<b>EVIL"), std::string::npos) << description;
      EXPECT_EQ(description.find("<Jerry>"), std::string::npos) << description;
      EXPECT_EQ(description.find("<s>"), std::string::npos) << description;
      const HtmlSeen seen = readAsHtml(description);
      for (const std::string& element : seen.elements) {
        EXPECT_EQ(ownElements.count(element), 1u) << element << " in " << description;
      }
      for (const std::string& attribute : seen.attributes) {
        EXPECT_EQ(ownAttributes.count(attribute), 1u) << attribute << " in " << description;
      }
      for (std::size_t i = 0; i < c.shown.size(); ++i) {
        if (seen.text.find(c.shown[i]) != std::string::npos) found[i] = true;
      }
    }
    for (std::size_t i = 0; i < c.shown.size(); ++i) EXPECT_TRUE(found[i]) << "no balloon shows " << c.shown[i];
  }

  // The escaped forms, as the document holds them after XML unescaping.
  GoogleEarthExportOptions options = nothingOn();
  options.graphEachAp = options.includeDatapoints = true;
  const KmlXml xml(build(markupSurvey(), options).text);
  const std::string balloons =
      xml.text(kCoverage + "/k:Folder[1]/k:Folder[k:name='Data Points']/k:Placemark[1]/k:description");
  EXPECT_NE(balloons.find("<td>SSID:</td><td>&lt;img src=x onerror=alert(1)&gt;&lt;b&gt;EVIL&lt;/b&gt;</td>"),
            std::string::npos)
      << balloons;
  EXPECT_NE(xml.text(kCoverage + "/k:Folder[2]/k:Folder[k:name='Data Points']/k:Placemark[1]/k:description")
                .find("<td>SSID:</td><td>Tom&#39;s &quot;AP&quot; &amp; &lt;Jerry&gt;</td></tr>  <tr><td>MAC:</td><td>"
                      "&lt;s&gt;00:11:22:33:44:01&amp;</td>"),
            std::string::npos);
  // Names are plain text in KML, but viewers also put them into balloons
  // ("$[name]") as HTML: they keep the survey's text but for its angle
  // brackets, which become single angle quotation marks.
  EXPECT_EQ(xml.texts(kCoverage + "/k:Folder/k:name"),
            (std::vector<std::string>{"\u2039img src=x onerror=alert(1)\u203A\u2039b\u203AEVIL\u2039/b\u203A",
                                      "Tom's \"AP\" & \u2039Jerry\u203A"}));

  // No name of any kind of placemark or folder carries a bracket, with every
  // option on.
  GoogleEarthExportOptions everything = nothingOn();
  everything.graphEachAp = everything.graphGroupedBySsid = everything.graphAllCombined = true;
  everything.includeDatapoints = everything.labelVertices = everything.labelApLocations = true;
  everything.includeCoverageGraphs = everything.includeNoiseGraphs = true;
  const KmlXml all(build(markupSurvey(), everything).text);
  ASSERT_TRUE(all.parsed());
  const std::vector<std::string> names = all.texts("//k:name");
  ASSERT_GT(names.size(), 10u);
  bool sawSsid = false;
  for (const std::string& name : names) {
    EXPECT_EQ(name.find_first_of("<>"), std::string::npos) << name;
    if (name.find("EVIL") != std::string::npos) sawSsid = true;
  }
  EXPECT_TRUE(sawSsid);
}

// The shape of a document: every element with its attributes' names, in
// document order, and inside each description (a balloon's HTML) the
// elements and attribute names as a browser reads them. Two documents of the
// same shape differ only in their texts.
std::vector<std::string> documentShape(const std::string& kml) {
  std::vector<std::string> shape;
  xmlDocPtr document = xmlReadMemory(kml.data(), static_cast<int>(kml.size()), "shape.kml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (document == nullptr) return {"<unparsed>"};
  const std::function<void(xmlNodePtr, bool)> visit = [&](xmlNodePtr node, bool html) {
    for (; node != nullptr; node = node->next) {
      if (node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE) shape.push_back(html ? "html comment" : "comment");
      if (node->type != XML_ELEMENT_NODE) continue;
      std::string entry = (html ? "html " : "") + std::string(reinterpret_cast<const char*>(node->name));
      for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        entry += std::string(" @") + reinterpret_cast<const char*>(attribute->name);
      }
      shape.push_back(entry);
      if (!html && std::string_view(reinterpret_cast<const char*>(node->name)) == "description") {
        xmlChar* text = xmlNodeGetContent(node);
        const std::string description = text == nullptr ? "" : reinterpret_cast<const char*>(text);
        xmlFree(text);
        htmlDocPtr balloon = htmlReadMemory(description.data(), static_cast<int>(description.size()), nullptr,
                                            "UTF-8", HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
        if (balloon != nullptr) visit(xmlDocGetRootElement(balloon), true);
        xmlFreeDoc(balloon);
        shape.push_back("end of description");
      }
      visit(node->children, html);
      shape.push_back("/" + entry);
    }
  };
  visit(xmlDocGetRootElement(document), false);
  xmlFreeDoc(document);
  return shape;
}

// Texts of every byte value (NUL, line breaks, bytes that are no UTF-8,
// markup that would close an element, open a comment or run a script) in
// every survey text the document shows: the document still parses strictly
// and has exactly the shape it has for plain texts, so no text added an
// element, an attribute or a comment, in the KML or in a balloon.
TEST(KmlDocument, SurveyTextsOfEveryByteValueAddNoElementOrAttribute) {
  std::string everyByte;
  for (int value = 0; value < 256; ++value) everyByte += static_cast<char>(value);
  const std::string markup =
      "</name></Folder><Placemark><name>x</name></Placemark><![CDATA[ ]]> <!-- c --> "
      "<img src=x onerror=alert(1)> \"><script>alert(2)</script> ' \" &amp; &#60; ]]> $[name]";
  // The first letters keep the order of the SSID folders as it is for the
  // plain names "Alpha" and "beta".
  const std::string ssid0 = "B" + everyByte + markup;
  const std::string ssid1 = "A" + markup + everyByte;
  const auto withTexts = [](const std::string& first, const std::string& second, const std::string& image,
                            const std::string& mac0, const std::string& mac1) {
    Survey survey = fixtureSurvey();
    survey.accessPoints[0].ssid = survey.accessPoints[2].ssid = first;
    survey.accessPoints[1].ssid = second;
    survey.accessPoints[0].key = mac0 + "/Ch6";
    survey.accessPoints[1].key = mac1 + "/Ch1";
    survey.calibration.image = image;
    return survey;
  };
  const Survey plain =
      withTexts("beta", "Alpha", "level 2.png", "00:11:22:33:44:00", "00:11:22:33:44:01");
  // A key's MAC part ends at its first "/".
  std::string macBytes = everyByte;
  std::erase(macBytes, '/');
  std::string macMarkup = markup;
  std::erase(macMarkup, '/');
  const Survey hostile = withTexts(ssid0, ssid1, everyByte + markup, macMarkup + macBytes, macBytes);

  GoogleEarthExportOptions options = nothingOn();
  options.graphEachAp = options.graphGroupedBySsid = options.graphAllCombined = true;
  options.includeDatapoints = options.labelVertices = options.labelApLocations = true;
  options.includeCoverageGraphs = options.includeNoiseGraphs = true;
  options.includeCoverageGraphsSpectrum = options.labelVerticesSpectrum = options.includeDatapointsSpectrum = true;

  const Built plainBuilt = build(plain, options);
  const Built hostileBuilt = build(hostile, options);
  ASSERT_EQ(hostileBuilt.error, "");
  const KmlXml xml(hostileBuilt.text);
  ASSERT_TRUE(xml.parsed());
  const std::vector<std::string> plainShape = documentShape(plainBuilt.text);
  ASSERT_GT(plainShape.size(), 100u);
  EXPECT_EQ(documentShape(hostileBuilt.text), plainShape);

  // The texts are there, made safe but not cut: the document's name, the
  // SSID folders' names and the SSID and MAC in some balloon. SSIDs are
  // shown as the graph list writes them, and folders and some balloons show
  // "]]" as "}]".
  const auto asLabel = [](const std::string& ssid) {
    std::string label = escapeGraphListSsid(ssid);
    for (std::size_t at = label.find("]]"); at != std::string::npos; at = label.find("]]", at + 2)) {
      label.replace(at, 2, "}]");
    }
    return label;
  };
  EXPECT_EQ(xml.text(kDocument + "/k:name"), kmlNameText(kmlSafeText(everyByte + markup)));
  const std::vector<std::string> names = xml.texts("//k:Folder/k:name");
  for (const std::string& ssid : {ssid0, ssid1}) {
    EXPECT_NE(std::find(names.begin(), names.end(), kmlNameText(kmlSafeText(asLabel(ssid)))), names.end());
  }
  // A balloon's HTML reader may fold a carriage return into the line feed.
  const auto shown = [](std::string text) {
    std::erase(text, '\r');
    return text;
  };
  const std::string ssidText = shown(kmlSafeText(escapeGraphListSsid(ssid0)));
  const std::string ssidTextAsLabel = shown(kmlSafeText(asLabel(ssid0)));
  const std::string macText = shown(kmlSafeText(macMarkup + macBytes));
  bool ssidShown = false;
  bool macShown = false;
  for (const std::string& description : xml.texts("//k:description")) {
    const std::string text = shown(readAsHtml(description).text);
    if (text.find(ssidText) != std::string::npos || text.find(ssidTextAsLabel) != std::string::npos) ssidShown = true;
    if (text.find(macText) != std::string::npos) macShown = true;
  }
  EXPECT_TRUE(ssidShown);
  EXPECT_TRUE(macShown);
}

// Every combination below must give a document that parses, whatever the
// survey holds.
TEST(KmlDocument, BadInputStillGivesAValidDocument) {
  struct SurveyCase {
    const char* what;
    std::function<void(Survey&)> change;
  };
  const std::vector<SurveyCase> surveys = {
      {"as it is", [](Survey&) {}},
      {"no Wi-Fi points",
       [](Survey& s) {
         for (DataPoint& p : s.points) p.flags &= ~kFlagWifi;
       }},
      {"no spectrum points",
       [](Survey& s) {
         for (DataPoint& p : s.points) {
           p.flags &= ~kFlagSpectrum;
           p.sweep24 = {};
         }
       }},
      {"a single point", [](Survey& s) { s.points.resize(1); }},
      {"no points at all", [](Survey& s) { s.points.clear(); }},
      {"all points at one place",
       [](Survey& s) {
         for (DataPoint& p : s.points) p.position = {1234, -5678};
       }},
      {"reference at latitude 89.9", [](Survey& s) { s.calibration.gpsLatitude = 89.9; }},
      {"readings of access points the table lacks",
       [](Survey& s) {
         for (DataPoint& p : s.points) p.readings.push_back(ApReading{57, -60, -90, 6, 0, 0, 11});
         s.points[0].associatedAp = 99;
       }},
      {"no access points", [](Survey& s) { s.accessPoints.clear(); }},
  };
  std::vector<std::map<std::string, std::string>> settings = {
      {{"GEGraphEachAP", "1"}, {"GEGraphAllCombined", "1"}, {"GEIncludeContourMap", "0"}, {"GEIncludeNoiseGraphs", "1"}},
      {{"GEDetailLevel", "0"}, {"GEAltitudeScale", "7"}, {"GESAChannels", "5"}},
      {{"GEDetailLevel", "500"}, {"GEMinSignalStrength", "-200"}, {"GEMinSignalStrengthSA", "40"}},
      {{"GEAPsToInclude", "00:11:22:33:44:00/Ch6 ff:ff:ff:ff:ff:ff/Ch1"}, {"GEGraphEachAP", "1"}},
      {{"GEGraphGroupedBySSID", "0"}},
  };
  for (const SurveyCase& surveyCase : surveys) {
    Survey survey = fixtureSurvey();
    surveyCase.change(survey);
    for (const auto& stored : settings) {
      const GoogleEarthExportOptions options = readGoogleEarthExportOptions(stored);
      const Built built = build(survey, options);
      ASSERT_EQ(built.error, "") << surveyCase.what;
      const KmlXml xml(built.text);
      ASSERT_TRUE(xml.parsed()) << surveyCase.what;
      for (const std::string& coordinates : xml.texts("//k:coordinates")) {
        EXPECT_EQ(coordinates.find("nan"), std::string::npos) << surveyCase.what;
        EXPECT_EQ(coordinates.find("inf"), std::string::npos) << surveyCase.what;
      }
    }
  }
}

TEST(KmlDocument, AListForAnotherSurveyExportsEveryAccessPoint) {
  GoogleEarthExportOptions options = nothingOn();
  options.graphEachAp = true;
  options.includeCoverageGraphs = true;
  options.apsToInclude = "00:11:22:33:44:00/Ch6 ff:ff:ff:ff:ff:ff/Ch1";
  const KmlXml xml(build(fixtureSurvey(), options).text);
  ASSERT_TRUE(xml.parsed());
  EXPECT_EQ(xml.count(kCoverage + "//k:Placemark[k:styleUrl='#coverageMap']"), 3);
  options.apsToInclude = "00:11:22:33:44:02/Ch11";
  const KmlXml one(build(fixtureSurvey(), options).text);
  EXPECT_EQ(one.texts(kCoverage + "//k:Placemark[k:styleUrl='#coverageMap']/k:name"),
            (std::vector<std::string>{"AP#2: Ch11, WEP, Infra"}));
}

// Two access points heard at three points of a 2 x 1 m walk (one of them
// with a sweep), with texts that need care: markup characters and a byte
// that is not UTF-8.
// What the golden file is made of: a small survey with every option but
// contour pictures.
struct GoldenInput {
  Survey survey;
  GoogleEarthExportOptions options;
  KmlExportContext context;
};

GoldenInput smallSurveyInput() {
  Survey survey;
  survey.calibration.gpsLatitude = -33.856784;
  survey.calibration.gpsLongitude = 151.215297;
  survey.calibration.gpsWorldX = 1000;
  survey.calibration.gpsWorldY = -500;
  survey.calibration.image = "C:\\Maps\\Lab <1>.png";
  survey.calibration.xUpperLeft = -500;
  survey.calibration.yUpperLeft = 1500;
  survey.calibration.widthMm = 3000;
  survey.calibration.heightMm = 2000;
  survey.accessPoints = {{"00:1a:2b:3c:4d:5e/Ch6", "Lab <&> ]]net", 3, 1}, {"00:1a:2b:3c:4d:5f/Ch?", "Caf\xE9", 1, 0}};
  const std::vector<std::pair<WorldPoint, int>> walk = {{{0, 0}, -48}, {{2000, 0}, -63}, {{1000, 1000}, -55}};
  for (std::size_t i = 0; i < walk.size(); ++i) {
    DataPoint point;
    point.position = walk[i].first;
    point.flags = kFlagWifi;
    point.signalDbm = static_cast<std::int16_t>(walk[i].second);
    point.noiseDbm = -96;
    point.channel = 6;
    point.rateMbps = 48;
    point.associatedAp = 0;
    point.readings.push_back(ApReading{1, walk[i].second - 20, -97, 3, 0, 0, 11});
    if (i == 2) {
      point.flags |= kFlagSpectrum;
      point.sweep24 = ValuePtr<SpectrumSweep>(sweep24(-58));
    }
    survey.points.push_back(point);
  }
  survey.points.push_back(DataPoint::segmentEnd());

  GoogleEarthExportOptions options;
  options.graphEachAp = options.graphGroupedBySsid = options.graphAllCombined = true;
  options.includeNoiseGraphs = true;
  options.includeImageMap = true;
  options.spectrumChannels = SpectrumChannelSets::Combined;
  options.minSignalStrengthDbm = -90;
  KmlExportContext context;
  context.unit = DisplayUnit::Metres;
  context.iconHost = "https://www.example.com";
  context.outputPath = "/home/kim/site.kmz";
  return {std::move(survey), options, context};
}

// The document of the golden file.
std::string smallSurveyDocument() {
  const GoldenInput input = smallSurveyInput();
  const Built built = build(input.survey, input.options, input.context);
  EXPECT_EQ(built.error, "");
  EXPECT_TRUE(KmlXml(built.text).parsed());
  return built.text;
}

std::string goldenPath() { return std::string(CORVANTA_TEST_DATA_DIR) + "/googleearth/small_survey.kml"; }

std::string goldenDocument() {
  std::ifstream golden(goldenPath(), std::ios::binary);
  EXPECT_TRUE(golden) << goldenPath();
  return std::string((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
}

TEST(KmlDocumentGolden, SmallSurveyWithEveryOptionButContourPictures) {
  const std::string document = smallSurveyDocument();
  ASSERT_FALSE(document.empty());
  if (std::getenv("CORVANTA_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(std::filesystem::path(goldenPath()).parent_path());
    std::ofstream(goldenPath(), std::ios::binary) << document;
  }
  EXPECT_EQ(document, goldenDocument());
}

// Coordinates, sizes, levels and frequencies keep their points when the
// program runs under a comma locale: the same bytes as the golden file.
TEST(KmlDocumentGolden, SameBytesUnderACommaLocale) {
  const auto name = testing::findCommaLocale();
  if (!name) GTEST_SKIP() << testing::kNoCommaLocale;
  const testing::ProcessLocale locale(*name);
  ASSERT_TRUE(locale.active()) << *name;
  const std::string document = smallSurveyDocument();
  ASSERT_FALSE(document.empty());
  EXPECT_EQ(document, goldenDocument());
}

// Streamed into an entry of an archive as it is built, the document reads
// back from the archive as the golden file, byte for byte.
TEST(KmlDocumentGolden, StreamedIntoAnArchiveEntryItReadsBackAsTheGoldenFile) {
  const testing::TemporaryFolder folder;
  const std::string archive = folder / "golden.kmz";
  const GoldenInput input = smallSurveyInput();
  auto zip = ZipWriter::create(archive);
  ASSERT_TRUE(zip.ok()) << zip.error();
  auto entry = zip.value()->openEntry("CorvantaReport.kml", 0);
  ASSERT_TRUE(entry.ok()) << entry.error();
  Job job;
  auto built = buildGoogleEarthDocument(std::make_shared<const Survey>(input.survey), input.options, input.context,
                                        *entry.value(), job);
  ASSERT_TRUE(built.ok()) << built.error().message;
  ASSERT_EQ(entry.value()->close(), std::nullopt);
  ASSERT_EQ(zip.value()->close(), std::nullopt);

  const std::string golden = goldenDocument();
  EXPECT_EQ(built.value().textLength, golden.size());
  const auto entries = testing::readZipEntries(archive);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->front().name, "CorvantaReport.kml");
  EXPECT_TRUE(entries->front().content == golden) << entries->front().content.size() << " bytes, not " << golden.size();
}

// A sink that takes at most `capacity` bytes, then fails for good, as a
// full disk does.
class FullingSink : public ByteSink {
 public:
  explicit FullingSink(std::size_t capacity) : capacity_(capacity) {}
  void write(std::string_view bytes) override {
    if (failed_ || text_.size() + bytes.size() > capacity_) {
      failed_ = true;
      return;
    }
    text_.append(bytes);
  }
  bool failed() const override { return failed_; }

 private:
  std::size_t capacity_;
  std::string text_;
  bool failed_ = false;
};

// When the document can no longer be written, the build fails as the output
// failing, and stops there rather than computing the rest of the document.
TEST(KmlDocument, ASinkThatFailsEndsTheBuildAsAnOutputFailure) {
  GoogleEarthExportOptions options;
  options.graphEachAp = true;
  options.includeContourMap = true;
  const int sets = googleEarthProgressSteps(fixtureSurvey(), options) - 2;
  ASSERT_GE(sets, 3);
  const Built whole = build(fixtureSurvey(), options);
  ASSERT_EQ(whole.kind, StatusKind::Ok);

  const struct {
    const char* what;
    std::size_t capacity;
    std::optional<double> stopsBelow;   // the fraction of the job it must not reach
  } cases[] = {
      {"full from the start", 0, 1.0 / sets},
      {"full within the styles", 4096, 1.0 / sets},
      {"full halfway", whole.text.size() / 2, 1.0},
      {"full at the last bytes", whole.text.size() - 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FullingSink kml(c.capacity);
    RecordingSink progress;
    Job job(progress);
    KmlExportContext context;
    context.outputPath = "/home/kim/site.kmz";
    auto built = buildGoogleEarthDocument(std::make_shared<const Survey>(fixtureSurvey()), options, context, kml, job);
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().kind, StatusKind::OutputFailed);
    EXPECT_EQ(built.error().message, "Error writing to output file.");
    EXPECT_EQ(built.error().subject, "/home/kim/site.kmz");
    if (c.stopsBelow) {
      EXPECT_LT(progress.lastFraction(), *c.stopsBelow);
    }
  }
}

}  // namespace
}  // namespace corvanta
