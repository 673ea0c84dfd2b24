/*
 * Encodes and decodes Garmin USB packets and pulls the fields the link uses out of a position
 * record. All reading and writing is done byte by byte in little-endian, so host byte order and
 * alignment do not matter. The transport splits transfers with decodeGarminPacket, which checks
 * the header's size field before copying anything. The link then filters with
 * isGarminPositionPacket, decodes with decodeGarminPvt, checks with hasGarminPosition and converts
 * with garminFix.
 */
#include "devices/gps/garmin_protocol.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace corvanta {
namespace {

// span indexing is not checked, so callers must ensure offset + 1 is in range.
std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // Each byte is widened to 32 bits before shifting; a byte of 0x80 or more shifted left by 24 as
  // an int would overflow.
  return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

std::uint64_t readU64(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint64_t>(readU32(bytes, offset)) |
         (static_cast<std::uint64_t>(readU32(bytes, offset + 4)) << 32);
}

float readFloat(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // Reinterprets the bits as an IEEE 754 float; for example, bytes 00 00 80 3F give 1.0.
  return std::bit_cast<float>(readU32(bytes, offset));
}

double readDouble(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::bit_cast<double>(readU64(bytes, offset));
}

// The vector must already be large enough; these write in place without growing it.
void putU16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::size_t kTypeOffset = 0;
constexpr std::size_t kIdOffset = 4;
constexpr std::size_t kSizeOffset = 8;

// These offsets are within the record's data, not the packet; the doubles sit at unaligned
// offsets, hence byte-wise reads.
constexpr std::size_t kEphOffset = 8;
constexpr std::size_t kFixTypeOffset = 16;
constexpr std::size_t kLatitudeOffset = 26;
constexpr std::size_t kLongitudeOffset = 34;

// Fix types from 2 on are 2D or 3D fixes.
constexpr std::int16_t kFirstFixType = 2;

}  // namespace

std::vector<std::uint8_t> encodeGarminPacket(const GarminPacket& packet) {
  // Cutting the data here keeps every encoded packet within kGarminMaxPacketSize.
  const std::size_t dataSize = std::min(packet.data.size(), kGarminMaxDataSize);
  // Zero-filled, so the reserved header bytes go out as zero.
  std::vector<std::uint8_t> bytes(kGarminHeaderSize + dataSize, 0);
  bytes[kTypeOffset] = packet.type;
  putU16(bytes, kIdOffset, packet.id);
  putU32(bytes, kSizeOffset, static_cast<std::uint32_t>(dataSize));
  std::copy_n(packet.data.begin(), dataSize, bytes.begin() + kGarminHeaderSize);
  return bytes;
}

GarminPacket garminCommand(std::uint16_t command) {
  // The command becomes two little-endian bytes: 49 is sent as 31 00.
  return {kGarminApplicationLayer, kGarminCommandData,
          {static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(command >> 8)}};
}

GarminDecodeResult decodeGarminPacket(std::span<const std::uint8_t> bytes) {
  GarminDecodeResult result;
  // Fewer than 12 bytes keeps the default Truncated status.
  if (bytes.size() < kGarminHeaderSize) return result;
  const std::uint32_t dataSize = readU32(bytes, kSizeOffset);
  // Checked before any allocation, so a corrupt size field cannot make the copy below huge.
  if (dataSize > kGarminMaxDataSize) {
    result.status = GarminDecodeStatus::TooLarge;
    return result;
  }
  // The subtraction cannot underflow because size >= 12 was checked above. Example: a header
  // announcing 4 bytes with only 14 bytes present is Truncated.
  if (bytes.size() - kGarminHeaderSize < dataSize) return result;
  result.status = GarminDecodeStatus::Ok;
  result.packet.type = bytes[kTypeOffset];
  result.packet.id = readU16(bytes, kIdOffset);
  const auto data = bytes.subspan(kGarminHeaderSize, dataSize);
  result.packet.data.assign(data.begin(), data.end());
  // Lets the caller step to the next packet packed in the same transfer.
  result.consumed = kGarminHeaderSize + dataSize;
  return result;
}

bool isGarminPositionPacket(const GarminPacket& packet) {
  // The size test guarantees that decodeGarminPvt succeeds on this packet's data.
  return packet.type == kGarminApplicationLayer && packet.id == kGarminPvtData && packet.data.size() >= kGarminPvtSize;
}

std::optional<GarminPvt> decodeGarminPvt(std::span<const std::uint8_t> data) {
  if (data.size() < kGarminPvtSize) return std::nullopt;
  GarminPvt pvt;
  pvt.ephMetres = readFloat(data, kEphOffset);
  // The unsigned bits are read as signed; FF FF becomes -1, which fails hasGarminPosition.
  pvt.fixType = static_cast<std::int16_t>(readU16(data, kFixTypeOffset));
  pvt.latitudeRadians = readDouble(data, kLatitudeOffset);
  pvt.longitudeRadians = readDouble(data, kLongitudeOffset);
  return pvt;
}

bool hasGarminPosition(const GarminPvt& pvt) {
  // Written so that a NaN fails every test.
  return pvt.fixType >= kFirstFixType && pvt.ephMetres >= 0.0F && std::isfinite(pvt.ephMetres) &&
         std::abs(pvt.latitudeRadians) <= std::numbers::pi / 2 && std::abs(pvt.longitudeRadians) <= std::numbers::pi;
}

GpsFix garminFix(const GarminPvt& pvt) {
  GpsFix fix;
  fix.latitude = pvt.latitudeRadians * 180.0 / std::numbers::pi;
  fix.longitude = pvt.longitudeRadians * 180.0 / std::numbers::pi;
  // Rounds half up for the non-negative eph that hasGarminPosition allows: 2.5 gives 3, 2.4 gives
  // 2.
  const double rounded = std::trunc(static_cast<double>(pvt.ephMetres) + 0.5);
  // The range check comes before the cast, so a huge eph such as 1e10 maps to kUnknownGpsAccuracy
  // instead of an out-of-range integer conversion.
  fix.accuracy = rounded >= 0.0 && rounded < static_cast<double>(kUnknownGpsAccuracy)
                     ? static_cast<std::int32_t>(rounded)
                     : kUnknownGpsAccuracy;
  return fix;
}

}  // namespace corvanta
