#include "survey/acquisition/device_gps_receiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "scripted_devices.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

// A link that reports what a test sets.
class FixedLink final : public GpsLink {
 public:
  double errorMetres = -1.0;
  bool searching = false;
  bool connect() override { return true; }
  int readFix(bool, GpsFix&) override { return 0; }
  std::string lastError() const override { return {}; }
  double horizontalErrorMetres() const override { return errorMetres; }
  bool acquiring() const override { return searching; }
};

TEST(GpsStatusTextTest, SaysWhatTheReceiverReportsInTheDisplayUnit) {
  struct Case {
    bool searching;
    double errorMetres;
    LengthUnit unit;
    const char* text;
  };
  const Case cases[] = {
      {true, 3.0, LengthUnit::Metres, "GPS: Connecting..."},
      {false, 4.4, LengthUnit::Metres, "GPS Accuracy: \u00b14m"},
      {false, 4.5, LengthUnit::Metres, "GPS Accuracy: \u00b15m"},
      {false, 0.0, LengthUnit::Metres, "GPS Accuracy: \u00b10m"},
      // 5 m is 16.4 ft: the error is rounded to whole metres first.
      {false, 4.6, LengthUnit::Feet, "GPS Accuracy: \u00b116ft"},
      // An NMEA receiver gives no error in metres: no text.
      {false, -1.0, LengthUnit::Metres, ""},
  };
  for (const Case& c : cases) {
    FixedLink link;
    link.searching = c.searching;
    link.errorMetres = c.errorMetres;
    EXPECT_EQ(gpsStatusText(link, c.unit), c.text) << c.errorMetres;
  }
}

TEST(GetGpsLocationTest, OpensForTheQueryAndClosesAgain) {
  testing::ScriptedGps gps;
  gps.readings.push_back({0, {}, {}});
  gps.readings.push_back({1, GpsFix{33.5, -111.9, 2}, {}});
  std::vector<std::chrono::milliseconds> pauses;
  const auto location = getGpsLocation(gps, [&](std::chrono::milliseconds pause) { pauses.push_back(pause); });
  ASSERT_TRUE(location);
  EXPECT_EQ(location->latitude, 33.5);
  EXPECT_EQ(gps.opens, 1);
  EXPECT_FALSE(gps.isOpen());
  EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{500ms});
}

TEST(GetGpsLocationTest, UsesAnOpenLinkAndLeavesItOpen) {
  testing::ScriptedGps gps;
  ASSERT_TRUE(gps.open());
  gps.readings.push_back({1, GpsFix{1.0, 2.0, 1}, {}});
  EXPECT_TRUE(getGpsLocation(gps, {}));
  EXPECT_EQ(gps.opens, 1);
  EXPECT_TRUE(gps.isOpen());
}

TEST(GetGpsLocationTest, GivesUpAfterFiveQuietReadsOrAFailingLink) {
  testing::ScriptedGps quiet;
  int pauses = 0;
  EXPECT_FALSE(getGpsLocation(quiet, [&](std::chrono::milliseconds) { ++pauses; }));
  EXPECT_EQ(pauses, 5);
  EXPECT_FALSE(quiet.isOpen());

  testing::ScriptedGps failing;
  failing.readings.push_back({-1, {}, {}});
  failing.readings.push_back({1, GpsFix{1.0, 2.0, 1}, {}});
  EXPECT_FALSE(getGpsLocation(failing, {}));

  testing::ScriptedGps absent;
  absent.opensOk = false;
  EXPECT_FALSE(getGpsLocation(absent, {}));
}

TEST(DeviceGpsReceiverTest, AMissingDeviceLeavesTheLinkClosedWithAMessageNamingIt) {
  GpsSourceSettings settings;
  settings.serialPort = "/dev/corvanta-no-such-port";
  DeviceGpsReceiver receiver([settings] { return settings; }, {}, {});
  EXPECT_FALSE(receiver.open());
  EXPECT_FALSE(receiver.isOpen());
  EXPECT_NE(receiver.lastMessage().find("/dev/corvanta-no-such-port"), std::string::npos) << receiver.lastMessage();
  EXPECT_EQ(receiver.read(false, false).result, -1);
}

}  // namespace
}  // namespace corvanta
