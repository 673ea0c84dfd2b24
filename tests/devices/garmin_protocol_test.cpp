/*
 * Tests the Garmin packet codec and the PVT record checks. A packet is a 12-byte header followed
 * by its data: the type byte at offset 0, a little-endian 16-bit id at offset 4 and a
 * little-endian 32-bit data size at offset 8, with the other header bytes zero. Decoding must take
 * only whole packets within kGarminMaxDataSize. Position records need type 20, id 51 and a whole
 * 64-byte record. garminFix turns a record in radians into degrees and a rounded accuracy in
 * metres.
 */
#include "devices/gps/garmin_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "support/garmin_packets.h"

namespace corvanta {
namespace {

using testing::garminPacketBytes;
using testing::pvtRecord;

constexpr double kPi = std::numbers::pi;

double radians(double degrees) { return degrees * kPi / 180.0; }

TEST(GarminProtocolTest, EncodesHeaderAndData) {
  // Start Session has no data, so the packet is the bare header with size 0.
  EXPECT_EQ(encodeGarminPacket({0, 5, {}}), (std::vector<std::uint8_t>{0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}))
      << "Start Session";
  // The start-PVT command is type 20, id 10, with the two data bytes 49, 0 and a size of 2.
  EXPECT_EQ(encodeGarminPacket(garminCommand(kGarminStartPvtData)),
            (std::vector<std::uint8_t>{20, 0, 0, 0, 10, 0, 0, 0, 2, 0, 0, 0, 49, 0}))
      << "the start-PVT command";
  EXPECT_EQ(encodeGarminPacket({20, 0x1234, std::vector<std::uint8_t>(300, 7)}),
            garminPacketBytes(20, 0x1234, std::vector<std::uint8_t>(300, 7)))
      << "id and size little-endian";
}

// consumed is 12 plus the data size when the packet is whole (17 for five data bytes), and 0
// otherwise. Bytes after a whole packet are left for the next decode.
TEST(GarminProtocolTest, DecodesOnlyWholePacketsOfSaneSize) {
  const std::vector<std::uint8_t> data{1, 2, 3, 4, 5};
  const std::vector<std::uint8_t> whole = garminPacketBytes(20, 51, data);
  std::vector<std::uint8_t> withTrailer = whole;
  withTrailer.insert(withTrailer.end(), {9, 9, 9});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    GarminDecodeStatus status;
    std::size_t consumed;
  };
  // The last case must be TooLarge: 0xFFFFFFF8 plus the 12 header bytes is 0x100000004, which
  // wraps to 4 in 32 bits and could pass a header check done after the addition.
  const std::vector<Case> cases = {
      {"whole packet", whole, GarminDecodeStatus::Ok, 17},
      {"whole packet and more after it", withTrailer, GarminDecodeStatus::Ok, 17},
      {"no data", garminPacketBytes(0, 6), GarminDecodeStatus::Ok, 12},
      {"nothing", {}, GarminDecodeStatus::Truncated, 0},
      {"half a header", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 7), GarminDecodeStatus::Truncated, 0},
      {"data cut short", std::vector<std::uint8_t>(whole.begin(), whole.end() - 1), GarminDecodeStatus::Truncated, 0},
      {"size beyond the bytes", garminPacketBytes(20, 51, data, 200), GarminDecodeStatus::Truncated, 0},
      {"largest packet", garminPacketBytes(20, 51, std::vector<std::uint8_t>(kGarminMaxDataSize, 1)),
       GarminDecodeStatus::Ok, kGarminMaxPacketSize},
      {"one byte beyond the largest", garminPacketBytes(20, 51, data, kGarminMaxDataSize + 1),
       GarminDecodeStatus::TooLarge, 0},
      {"absurd size", garminPacketBytes(20, 51, data, 0xFFFFFFFF), GarminDecodeStatus::TooLarge, 0},
      {"size that wraps when the header is added", garminPacketBytes(20, 51, data, 0xFFFFFFF8),
       GarminDecodeStatus::TooLarge, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GarminDecodeResult result = decodeGarminPacket(c.bytes);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.consumed, c.consumed);
    if (c.status != GarminDecodeStatus::Ok) {
      // A failed decode also leaves the packet's data empty.
      EXPECT_TRUE(result.packet.data.empty());
    }
  }
  const GarminDecodeResult decoded = decodeGarminPacket(withTrailer);
  EXPECT_EQ(decoded.packet, (GarminPacket{20, 51, data}));
}

TEST(GarminProtocolTest, PositionPacketsNeedTheWholeRecord) {
  const std::vector<std::uint8_t> record = pvtRecord(3, 4.0F, 0.5, 0.5);
  EXPECT_TRUE(isGarminPositionPacket({20, 51, record}));
  EXPECT_FALSE(isGarminPositionPacket({20, 51, std::vector<std::uint8_t>(record.begin(), record.end() - 1)}));
  // Type 0 is the USB layer, so id 51 there is not a position.
  EXPECT_FALSE(isGarminPositionPacket({0, 51, record})) << "USB layer";
  EXPECT_FALSE(isGarminPositionPacket({20, 52, record}));
  // decodeGarminPvt needs all 64 bytes of the record. 63 give no value.
  EXPECT_FALSE(decodeGarminPvt(std::span(record).first(63)).has_value());
}

TEST(GarminProtocolTest, PositionRecordToFix) {
  struct Case {
    const char* name;
    double latitudeDegrees;
    double longitudeDegrees;
    float eph;
    std::int32_t accuracy;
  };
  // Accuracy is eph rounded to the nearest metre, with halves going up: 12.5 gives 13, 1.5 gives
  // 2, 2.49 gives 2, 0.4 gives 0 and 299.7 gives 300.
  const std::vector<Case> cases = {
      {"north-east", 48.1173, 11.516667, 3.2F, 3},
      {"south-west", -33.856784, -151.215297, 12.5F, 13},
      {"south-east", -41.2865, 174.7762, 2.49F, 2},
      {"north-west", 40.748817, -73.985428, 0.4F, 0},
      {"near the pole and the date line", 89.9999, -179.9999, 1.5F, 2},
      {"eph of a rough fix", 0.000001, 0.000001, 299.7F, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> record = pvtRecord(3, c.eph, radians(c.latitudeDegrees), radians(c.longitudeDegrees));
    const std::optional<GarminPvt> pvt = decodeGarminPvt(record);
    ASSERT_TRUE(pvt.has_value());
    EXPECT_EQ(pvt->fixType, 3);
    // The eph comes back as the exact float that was encoded.
    EXPECT_EQ(pvt->ephMetres, c.eph);
    ASSERT_TRUE(hasGarminPosition(*pvt));
    const GpsFix fix = garminFix(*pvt);
    EXPECT_NEAR(fix.latitude, c.latitudeDegrees, 1e-9);
    EXPECT_NEAR(fix.longitude, c.longitudeDegrees, 1e-9);
    EXPECT_EQ(fix.accuracy, c.accuracy);
  }
}

TEST(GarminProtocolTest, RecordsWithoutAPositionAreNotFixes) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::int16_t fixType;
    float eph;
    double latitude;
    double longitude;
    bool position;
  };
  // Fix types 2 to 5 carry a position, while 0, 1 and -1 do not. The eph must be finite and
  // non-negative. Latitude must lie within plus or minus pi/2 and longitude within plus or minus
  // pi, both limits included and NaN excluded. Degree values such as 48.1 fall far outside those
  // ranges.
  const std::vector<Case> cases = {
      {"unusable", 0, 3.0F, 0.8, 0.2, false},
      {"invalid", 1, 3.0F, 0.8, 0.2, false},
      {"2D", 2, 3.0F, 0.8, 0.2, true},
      {"3D differential", 5, 3.0F, 0.8, 0.2, true},
      {"negative fix type (0xFFFF)", -1, 3.0F, 0.8, 0.2, false},
      {"negative eph", 3, -1.0F, 0.8, 0.2, false},
      {"NaN eph", 3, std::numeric_limits<float>::quiet_NaN(), 0.8, 0.2, false},
      {"infinite eph", 3, infinity, 0.8, 0.2, false},
      {"at the pole and the date line", 3, 3.0F, kPi / 2, -kPi, true},
      {"latitude beyond a pole", 3, 3.0F, kPi / 2 + 1e-9, 0.2, false},
      {"longitude beyond the date line", 3, 3.0F, 0.8, -kPi - 1e-9, false},
      {"NaN latitude", 3, 3.0F, nan, 0.2, false},
      {"NaN longitude", 3, 3.0F, 0.8, nan, false},
      {"latitude in degrees by mistake", 3, 3.0F, 48.1, 11.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<GarminPvt> pvt = decodeGarminPvt(pvtRecord(c.fixType, c.eph, c.latitude, c.longitude));
    ASSERT_TRUE(pvt.has_value());
    EXPECT_EQ(hasGarminPosition(*pvt), c.position);
  }
}

// An eph of 3e30 is finite, so the record still has a position, but the value exceeds the int32
// accuracy, so the accuracy is reported as kUnknownGpsAccuracy.
TEST(GarminProtocolTest, EphBeyondTheAccuracyScaleIsUnknown) {
  const std::optional<GarminPvt> pvt = decodeGarminPvt(pvtRecord(3, 3.0e30F, 0.8, 0.2));
  ASSERT_TRUE(pvt && hasGarminPosition(*pvt));
  EXPECT_EQ(garminFix(*pvt).accuracy, kUnknownGpsAccuracy);
}

}  // namespace
}  // namespace corvanta
