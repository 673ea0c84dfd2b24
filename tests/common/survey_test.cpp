#include "common/survey.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

constexpr std::array<std::uint8_t, 6> kBssid{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

TEST(Survey, AccessPointKeys) {
  EXPECT_EQ(accessPointKey({0xAB, 0x01, 0x22, 0x33, 0x44, 0xFF}, 6), "ab:01:22:33:44:ff/Ch6");
  EXPECT_EQ(accessPointKey(kBssid, 165), "00:11:22:33:44:55/Ch165");
  EXPECT_EQ(accessPointKey(kBssid, -1), "00:11:22:33:44:55/Ch?");
}

TEST(Survey, LookupOrAddAccessPoint) {
  Survey survey;
  const auto onSix = survey.lookupOrAddAccessPoint(kBssid, 6, "Office", 3, 1);
  const auto onEleven = survey.lookupOrAddAccessPoint(kBssid, 11, "Office", 3, 1);
  EXPECT_EQ(onSix, 0);
  EXPECT_EQ(onEleven, 1);  // same BSSID on another channel is another entry
  EXPECT_EQ(survey.lookupOrAddAccessPoint(kBssid, 6, "Office", 3, 1), onSix);

  // A new SSID updates SSID, security and infrastructure, not the number.
  EXPECT_EQ(survey.lookupOrAddAccessPoint(kBssid, 6, "Renamed", 0, 0), onSix);
  EXPECT_EQ(survey.accessPoints[0], (AccessPoint{"00:11:22:33:44:55/Ch6", "Renamed", 0, 0}));
  // The same SSID leaves security and infrastructure as they are.
  EXPECT_EQ(survey.lookupOrAddAccessPoint(kBssid, 6, "Renamed", 2, 1), onSix);
  EXPECT_EQ(survey.accessPoints[0].security, 0);
  EXPECT_EQ(survey.accessPoints.size(), 2u);
}

TEST(Survey, BareBssidKeysMatchAnyChannelAndTheLastEntryWins) {
  Survey survey;
  survey.accessPoints.push_back(AccessPoint{"00:11:22:33:44:55", "Old", 1, 1});   // as old files hold
  survey.accessPoints.push_back(AccessPoint{"00:11:22:33:44:55/Ch1", "New", 1, 1});
  survey.accessPoints.push_back(AccessPoint{"00:11:22:33:44:56", "Other", 1, 1});
  EXPECT_EQ(survey.lookupOrAddAccessPoint(kBssid, 1, "New", 1, 1), 1);   // highest index matches first
  EXPECT_EQ(survey.lookupOrAddAccessPoint(kBssid, 9, "Old", 1, 1), 0);   // bare key, any channel
  EXPECT_EQ(survey.lookupOrAddAccessPoint(kBssid, -1, "Old", 1, 1), 0);
  EXPECT_EQ(survey.accessPoints.size(), 3u);
  EXPECT_FALSE(accessPointKeysMatch("00:11:22:33:44:55/Ch1", "00:11:22:33:44:55/Ch11"));
}

TEST(Survey, MarkerNumbers) {
  struct Case {
    const char* name;
    std::vector<std::size_t> removeAfterThree;  // indexes removed, highest first
    std::int32_t next;
  };
  const std::vector<Case> cases = {
      {"Fourth", {}, 4},
      {"AfterFirstRemoved", {0}, 4},
      {"AfterLastRemoved", {2}, 3},
      {"AfterAllRemoved", {2, 1, 0}, 1},
  };
  for (const Case& c : cases) {
    MarkerList list('R', kReferencePointColourRgb);
    EXPECT_EQ(list.add({0, 0}, "a").number, 1) << c.name;
    list.add({0, 0}, "b");
    list.add({0, 0}, "c");
    for (std::size_t index : c.removeAfterThree) list.remove(index);
    EXPECT_EQ(list.add({1, 1}, "new").number, c.next) << c.name;
  }
  MarkerList list('A', kApLocationColourRgb);
  list.remove(5);  // out of range: nothing happens
  EXPECT_TRUE(list.empty());
}

TEST(Survey, PointListAndClearing) {
  Survey survey;
  survey.lookupOrAddAccessPoint(kBssid, 6, "Office", 3, 1);
  survey.referencePoints.add({1, 2}, "R");
  survey.apLocations.add({3, 4}, "A", 0);
  EXPECT_FALSE(survey.closeLastSegment());  // nothing to close
  DataPoint point;
  point.id = 0;
  survey.appendPoint(point);
  EXPECT_TRUE(survey.closeLastSegment());
  EXPECT_FALSE(survey.closeLastSegment());
  EXPECT_EQ(survey.points.back(), DataPoint::segmentEnd());
  survey.removeLastPoint();
  EXPECT_EQ(survey.points.size(), 1u);

  survey.deleteAllApLocations();
  EXPECT_TRUE(survey.apLocations.empty());
  EXPECT_EQ(survey.accessPoints.size(), 1u);
  EXPECT_EQ(survey.referencePoints.size(), 1u);
  survey.deleteAllDataPoints();
  EXPECT_TRUE(survey.points.empty());
  survey.deleteEverything();
  EXPECT_TRUE(survey.referencePoints.empty());
  EXPECT_TRUE(survey.accessPoints.empty());
}

TEST(Survey, SegmentEndHasNoMeasurements) {
  const DataPoint end = DataPoint::segmentEnd();
  EXPECT_EQ(end.kind, PointKind::SegmentEnd);
  EXPECT_EQ(end.position, (WorldPoint{0, 0}));
  EXPECT_EQ(end.flags, 0u);
  EXPECT_EQ(end.associatedAp, -1);
  EXPECT_EQ(end.id, -1);
  EXPECT_FALSE(end.sweep24);
}

TEST(Survey, SweepsAreCopiedWithThePoint) {
  DataPoint point;
  point.sweep24.emplace(SpectrumSweep{std::vector<std::int8_t>(kSweepBins24, -90)});
  DataPoint copy = point;
  copy.sweep24->amplitudesDbm[0] = -40;
  EXPECT_EQ(point.sweep24->amplitudesDbm[0], -90);
  EXPECT_EQ(copy.largestSweepAmplitude(), -40);
  EXPECT_EQ(DataPoint{}.largestSweepAmplitude(), kSweepFloorDbm);
}

TEST(Survey, UntitledName) {
  struct Case {
    std::string name;
    std::string path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Untitled", "/home/kim/surveys/Level 2.cvs", "Level 2.cvs"},
      {"Untitled", "C:\\Surveys\\old.cvs", "old.cvs"},
      {"Untitled", "D:plain.cvs", "plain.cvs"},
      {"Untitled", "bare.cvs", "bare.cvs"},
      {"untitled", "/x/y.cvs", "untitled"},
      {"Untitled 2", "/x/y.cvs", "Untitled 2"},
  };
  for (const Case& c : cases) {
    Survey survey;
    survey.properties.name = c.name;
    survey.applyUntitledName(c.path);
    EXPECT_EQ(survey.properties.name, c.expected) << c.path;
  }
}

TEST(Survey, NewSurveyDefaults) {
  std::tm now{};
  now.tm_year = 2026 - 1900;
  now.tm_mon = 0;
  now.tm_mday = 5;
  now.tm_hour = 7;
  now.tm_min = 3;
  const Survey feet = Survey::createNew(LengthUnit::Feet, now);
  EXPECT_EQ(feet.properties.date, "2026/01/05");
  EXPECT_EQ(feet.properties.time, "07:03");
  EXPECT_FLOAT_EQ(feet.calibration.scaleMmPerPixel, 304.8f);
  EXPECT_FLOAT_EQ(Survey::createNew(LengthUnit::Metres, now).calibration.scaleMmPerPixel, 500.0f);
  EXPECT_EQ(feet.calibration.widthMm, -1);
  EXPECT_EQ(feet.calibration.xUpperLeft, kUnsetCoordinate);
  EXPECT_EQ(feet.calibration.gpsLatitude, kUnsetDegrees);
  EXPECT_EQ(feet.treeSettings, (ApTreeSettings{"", 0, 0, -80, -60, 128}));
  EXPECT_EQ(feet.nextPointId, 0);
}

TEST(MapCalibration, ImageSizeRecomputesExtentAndCentresUnsetPlacement) {
  MapCalibration calibration;
  calibration.scaleMmPerPixel = 25.4f;
  calibration.applyImageSize(801, 599);
  EXPECT_EQ(calibration.widthMm, 20345);   // trunc(801 x 25.4)
  EXPECT_EQ(calibration.heightMm, 15214);  // trunc(599 x 25.4)
  EXPECT_EQ(calibration.xUpperLeft, -10172);
  EXPECT_EQ(calibration.yUpperLeft, 7607);

  calibration.scaleMmPerPixel = 50.0f;  // placement set: kept
  calibration.applyImageSize(100, 100);
  EXPECT_EQ(calibration.widthMm, 5000);
  EXPECT_EQ(calibration.xUpperLeft, -10172);

  calibration.scaleMmPerPixel = 0.0f;  // no scale: nothing changes
  calibration.applyImageSize(1, 1);
  EXPECT_EQ(calibration.widthMm, 5000);
}

}  // namespace
}  // namespace corvanta
