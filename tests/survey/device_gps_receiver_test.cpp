/*
 * Checks getGpsLocation against a scripted receiver, and checks that DeviceGpsReceiver fails
 * cleanly on a missing serial port. getGpsLocation opens a closed link for the query and closes it
 * afterwards, but leaves an already open link open. It reads until a fix arrives, calling the
 * pause callback between reads, and gives up after five quiet reads, a failing read, or a failed
 * open.
 */
#include "survey/acquisition/device_gps_receiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "scripted_devices.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

TEST(GetGpsLocationTest, OpensForTheQueryAndClosesAgain) {
  testing::ScriptedGps gps;
  // A read with result 0 and no fix is quiet. It causes one 500 ms pause before the second read,
  // which brings the fix.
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
  // With nothing scripted, every read is quiet. The query pauses five times, then fails and closes
  // the link it opened.
  EXPECT_FALSE(getGpsLocation(quiet, [&](std::chrono::milliseconds) { ++pauses; }));
  EXPECT_EQ(pauses, 5);
  EXPECT_FALSE(quiet.isOpen());

  testing::ScriptedGps failing;
  // A result of -1 ends the query at once, so the fix scripted after it is never used.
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
  // Reading on the unopened receiver reports -1, the same failure result used by the scripted
  // link.
  EXPECT_EQ(receiver.read(false, false).result, -1);
}

}  // namespace
}  // namespace corvanta
