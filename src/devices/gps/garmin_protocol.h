#pragma once

// Garmin's USB packets and the position record of its receivers, from
// Garmin's published documentation of its device interface protocol.
//
// A packet is a 12-byte header, little-endian, then the data:
//
//   offset size  field
//   0      1     packet type: 0 USB protocol layer, 20 application layer
//   1      3     reserved (zero)
//   4      2     packet id
//   6      2     reserved (zero)
//   8      4     data size in bytes
//   12     n     data
//
// e.g. Start Session: 00 00 00 00 05 00 00 00 00 00 00 00 (no data).
//
// Position, velocity and time (application packet 51, Garmin's D800
// record), 64 bytes, little-endian; floats and doubles in IEEE 754:
//
//   offset type    field
//   0      float   altitude above the WGS 84 ellipsoid, metres
//   4      float   estimated position error (2 sigma), metres
//   8      float   estimated horizontal error (eph), metres
//   12     float   estimated vertical error, metres
//   16     int16   fix type: 0 unusable, 1 invalid, 2 2D, 3 3D,
//                  4 2D differential, 5 3D differential
//   18     double  time of week, seconds
//   26     double  latitude, radians, north positive
//   34     double  longitude, radians, east positive
//   42     float   velocity east, metres per second
//   46     float   velocity north
//   50     float   velocity up
//   54     float   height of mean sea level above the ellipsoid, metres
//   58     int16   leap seconds
//   60     int32   days from 31 Dec 1989 to the start of the week

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "devices/gps/gps_fix.h"

namespace corvanta {

// Packet types.
inline constexpr std::uint8_t kGarminUsbProtocolLayer = 0;
inline constexpr std::uint8_t kGarminApplicationLayer = 20;

// USB protocol layer packet ids.
// The device has packets waiting on the bulk-in pipe (sent on the
// interrupt pipe).
inline constexpr std::uint16_t kGarminDataAvailable = 2;
inline constexpr std::uint16_t kGarminStartSession = 5;
// The answer to Start Session; its data is the unit id (4 bytes).
inline constexpr std::uint16_t kGarminSessionStarted = 6;

// Application layer packet ids.
// A command; its data is the 16-bit command number.
inline constexpr std::uint16_t kGarminCommandData = 10;
inline constexpr std::uint16_t kGarminPvtData = 51;

// Command numbers.
inline constexpr std::uint16_t kGarminStartPvtData = 49;
inline constexpr std::uint16_t kGarminStopPvtData = 50;

inline constexpr std::size_t kGarminHeaderSize = 12;
// The largest packet, header included: the buffer size of the USB layer.
// A header announcing more is corrupt (nothing is allocated for it).
inline constexpr std::size_t kGarminMaxPacketSize = 4096;
inline constexpr std::size_t kGarminMaxDataSize = kGarminMaxPacketSize - kGarminHeaderSize;
inline constexpr std::size_t kGarminPvtSize = 64;

struct GarminPacket {
  std::uint8_t type = 0;
  std::uint16_t id = 0;
  std::vector<std::uint8_t> data;

  friend bool operator==(const GarminPacket&, const GarminPacket&) = default;
};

// Header and data; the reserved bytes zero. The data must not be larger
// than kGarminMaxDataSize (a longer one is cut there).
std::vector<std::uint8_t> encodeGarminPacket(const GarminPacket& packet);

// A command packet (application layer, id 10) carrying `command`.
GarminPacket garminCommand(std::uint16_t command);

enum class GarminDecodeStatus {
  Ok,         // a whole packet
  Truncated,  // fewer bytes than the header or its data size needs
  TooLarge,   // the header announces more than kGarminMaxDataSize
};

struct GarminDecodeResult {
  GarminDecodeStatus status = GarminDecodeStatus::Truncated;
  GarminPacket packet;      // with Ok only
  std::size_t consumed = 0;  // with Ok: header and data
};

// The packet at the start of `bytes` (which may hold more after it). The
// data size is checked against the maximum and against the bytes there are
// before anything is copied. Reserved bytes are not checked.
GarminDecodeResult decodeGarminPacket(std::span<const std::uint8_t> bytes);

// A packet of position data is application packet 51 with at least 64
// bytes of data.
bool isGarminPositionPacket(const GarminPacket& packet);

// The fields of a position record the link uses.
struct GarminPvt {
  float ephMetres = 0.0F;
  std::int16_t fixType = 0;
  double latitudeRadians = 0.0;
  double longitudeRadians = 0.0;
};

// The record in the data of a position packet; nothing when `data` is
// shorter than 64 bytes. Values are as the receiver sent them (any float,
// NaN included).
std::optional<GarminPvt> decodeGarminPvt(std::span<const std::uint8_t> data);

// Whether the record holds a position: a 2D or 3D fix (fix type 2 or
// more), eph not negative, and a latitude within ±pi/2 and longitude within
// ±pi (all finite). A receiver still searching for satellites sends records
// that fail this.
bool hasGarminPosition(const GarminPvt& pvt);

// The fix of a record that holds a position: degrees, and the accuracy
// trunc(eph + 0.5) in metres (unknown when that is beyond the accuracy
// scale).
GpsFix garminFix(const GarminPvt& pvt);

}  // namespace corvanta
