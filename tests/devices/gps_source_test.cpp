#include "devices/gps/gps_source.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

TEST(GpsSourceTest, KindsAreNamedByTheWordsOfTheSettings) {
  for (const GpsSourceKind kind : {GpsSourceKind::Serial, GpsSourceKind::Garmin, GpsSourceKind::Gpsd}) {
    EXPECT_EQ(gpsSourceKindFromName(gpsSourceKindName(kind)), kind);
  }
  EXPECT_FALSE(gpsSourceKindFromName("Serial"));
  EXPECT_FALSE(gpsSourceKindFromName(""));
}

TEST(GpsSourceTest, ASerialReceiverThatCannotBeOpenedSaysWhichAndWhy) {
  struct Case {
    const char* port;
    int baud;
    TransportStatus status;
    const char* named;
  };
  const Case cases[] = {
      {"/dev/corvanta-no-such-port", 4800, TransportStatus::NotFound, "/dev/corvanta-no-such-port"},
      {"/dev/ttyUSB0", 1200, TransportStatus::Failed, "1200 baud"},
  };
  for (const Case& c : cases) {
    GpsSourceSettings settings;
    settings.serialPort = c.port;
    settings.baudRate = c.baud;
    const GpsOpenResult result = openGpsLink(settings, nullptr);
    EXPECT_EQ(result.status, c.status) << c.port;
    EXPECT_EQ(result.link, nullptr);
    EXPECT_NE(result.message.find(c.named), std::string::npos) << result.message;
  }
}

TEST(GpsSourceTest, AGpsdThatDoesNotListenIsNamedByItsAddress) {
  GpsSourceSettings settings;
  settings.kind = GpsSourceKind::Gpsd;
  settings.gpsdHost = "127.0.0.1";
  settings.gpsdPort = 1;
  EXPECT_EQ(gpsSourceDescription(settings), "gpsd at 127.0.0.1:1");
  const GpsOpenResult result = openGpsLink(settings, nullptr);
  EXPECT_NE(result.status, TransportStatus::Ok);
  EXPECT_EQ(result.link, nullptr);
  EXPECT_EQ(result.message.rfind("cannot reach gpsd at 127.0.0.1:1: ", 0), 0U) << result.message;
  settings.gpsdHost = "::1";
  EXPECT_EQ(gpsSourceDescription(settings), "gpsd at [::1]:1");
}

}  // namespace
}  // namespace corvanta
