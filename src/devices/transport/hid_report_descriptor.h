#pragma once

// The report lengths of a HID device, read from its report descriptor.
//
// A report descriptor is a list of items. A short item is one prefix byte
// and 0, 1, 2 or 4 data bytes (little-endian):
//
//   prefix bits 7-4 tag, 3-2 type (0 main, 1 global, 2 local), 1-0 size
//   code (0, 1, 2 bytes; 3 means 4 bytes)
//
// A long item is 0xFE, a data size byte, a tag byte and that many bytes.
// Only these items decide the lengths:
//
//   0x75 Report Size (bits per field)   0x95 Report Count (fields)
//   0x85 Report ID (1 to 255)           0xA4 Push, 0xB4 Pop (global state)
//   0x81 Input, 0x91 Output, 0xB1 Feature: add size x count bits to the
//   current report of that kind
//
// Sample, a device with one unnumbered 63-byte feature report and one
// 64-byte input report:
//
//   06 00 FF 09 01 A1 01 15 00 26 FF 00 75 08 95 3F 09 01 B1 02
//   95 40 09 01 81 02 C0
//
// Report lengths are given as the reports travel through the HID calls:
// one byte for the report ID (0 when the device does not number its
// reports) followed by the longest report of that kind, so the sample's
// feature report length is 64 and its input report length 65.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvanta {

// Longest report descriptor a device may have (the kernel's limit too).
inline constexpr std::size_t kMaxReportDescriptorBytes = 4096;
// Longest report the parser accepts, in bytes without the ID byte; a longer
// one cannot come through hidraw.
inline constexpr std::size_t kMaxHidReportBytes = 16384;

struct HidReportLayout {
  // Each: 0 when the device has no report of that kind, else 1 + the bytes
  // of its longest report of that kind.
  std::size_t inputReportLength = 0;
  std::size_t outputReportLength = 0;
  std::size_t featureReportLength = 0;
  // The descriptor declares report IDs: every report then starts with its
  // ID on the wire.
  bool numberedReports = false;
  friend bool operator==(const HidReportLayout&, const HidReportLayout&) = default;
};

// The layout of a descriptor; none when it is malformed (an item cut off
// by the end, a Report ID of 0, a Pop without a Push, Push nested deeper
// than 32, a field wider than 256 bits or counted more than 12288 times,
// a report longer than kMaxHidReportBytes) or longer than
// kMaxReportDescriptorBytes. Reads only inside `descriptor`.
std::optional<HidReportLayout> parseReportDescriptor(std::span<const std::uint8_t> descriptor);

// The report descriptor the kernel publishes for a hidraw device node
// ("/dev/hidraw3" -> <sysfsRoot>/class/hidraw/hidraw3/device/report_descriptor).
// None when the path is not a hidraw node, the file cannot be read, or it is
// longer than kMaxReportDescriptorBytes.
std::optional<std::vector<std::uint8_t>> readReportDescriptor(const std::string& devicePath,
                                                               const std::filesystem::path& sysfsRoot = "/sys");

}  // namespace corvanta
