#pragma once

// Garmin USB packets written byte by byte from the format (independent of
// the codec under test), and scripts of them on USB pipes.

#include <bit>
#include <cstdint>
#include <vector>

#include "support/scripted_usb_pipes.h"

namespace corvanta::testing {

inline void putLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Header (type, 3 reserved, id LE, 2 reserved, size LE) and data. The size
// field says `declaredSize` when given, else the data's size.
inline std::vector<std::uint8_t> garminPacketBytes(std::uint8_t type, std::uint16_t id,
                                                   const std::vector<std::uint8_t>& data = {},
                                                   std::int64_t declaredSize = -1) {
  std::vector<std::uint8_t> bytes(12, 0);
  bytes[0] = type;
  putLittleEndian(bytes, 4, id, 2);
  putLittleEndian(bytes, 8, declaredSize < 0 ? data.size() : static_cast<std::uint64_t>(declaredSize), 4);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// A 64-byte position record (Garmin's D800) with the given fix type, eph
// and position; the other fields hold plausible values.
inline std::vector<std::uint8_t> pvtRecord(std::int16_t fixType, float ephMetres, double latitudeRadians,
                                           double longitudeRadians) {
  std::vector<std::uint8_t> record(64, 0);
  putLittleEndian(record, 0, std::bit_cast<std::uint32_t>(312.5F), 4);       // altitude
  putLittleEndian(record, 4, std::bit_cast<std::uint32_t>(ephMetres * 1.5F), 4);  // epe
  putLittleEndian(record, 8, std::bit_cast<std::uint32_t>(ephMetres), 4);    // eph
  putLittleEndian(record, 12, std::bit_cast<std::uint32_t>(7.25F), 4);       // epv
  putLittleEndian(record, 16, static_cast<std::uint16_t>(fixType), 2);
  putLittleEndian(record, 18, std::bit_cast<std::uint64_t>(302400.0), 8);    // time of week
  putLittleEndian(record, 26, std::bit_cast<std::uint64_t>(latitudeRadians), 8);
  putLittleEndian(record, 34, std::bit_cast<std::uint64_t>(longitudeRadians), 8);
  putLittleEndian(record, 54, std::bit_cast<std::uint32_t>(-47.0F), 4);      // mean sea level height
  putLittleEndian(record, 58, 18, 2);                                          // leap seconds
  putLittleEndian(record, 60, 12691, 4);                                       // week start day
  return record;
}

inline std::vector<std::uint8_t> pvtPacket(std::int16_t fixType, float ephMetres, double latitudeRadians,
                                           double longitudeRadians) {
  return garminPacketBytes(20, 51, pvtRecord(fixType, ephMetres, latitudeRadians, longitudeRadians));
}

// One transfer on the interrupt pipe, ended by a zero-length packet when it
// fills its last 64-byte chunk.
inline void interruptTransfer(ScriptedUsbPipes& pipes, std::vector<std::uint8_t> bytes,
                              std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
  const bool needsEnd = bytes.size() % 64 == 0;
  pipes.transfer(ScriptedUsbPipes::Pipe::Interrupt, std::move(bytes), delay);
  if (needsEnd) pipes.transfer(ScriptedUsbPipes::Pipe::Interrupt, {});
}

// Data Available on the interrupt pipe, then the transfer on the bulk pipe
// and the empty transfer that ends the bulk data.
inline void bulkTransfer(ScriptedUsbPipes& pipes, std::vector<std::uint8_t> bytes,
                         std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
  interruptTransfer(pipes, garminPacketBytes(0, 2), delay);
  pipes.transfer(ScriptedUsbPipes::Pipe::Bulk, std::move(bytes));
  pipes.transfer(ScriptedUsbPipes::Pipe::Bulk, {});
}

}  // namespace corvanta::testing
