#pragma once

// The seam between a HID device protocol (the spectrum analyzers) and the
// device: feature reports out and in, input reports in with a time-out.
// Protocols are written against HidTransport and HidBus, so they are tested
// with scripted reports; the real devices are opened through hidapi
// (devices/transport/hid_device.h).
//
// Every report buffer is laid out as the report travels through the HID
// calls: byte 0 is the report ID (0 for a device that does not number its
// reports), the report's data follows. Lengths count that ID byte.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "devices/transport/byte_transport.h"

namespace corvanta {

// One open HID device. Not thread-safe: one thread uses a device at a time.
class HidTransport {
 public:
  virtual ~HidTransport() = default;

  // Sends `report` (ID byte first) as a feature report: Ok when all of it
  // went out, else Closed / Failed.
  virtual TransportStatus sendFeatureReport(std::span<const std::uint8_t> report) = 0;

  // Asks the device for the feature report whose ID is in report[0] and
  // puts it into `report` (ID byte first): Ok with the length received,
  // at most report.size(); Closed / Failed. The exchange is bounded by the
  // system's control-transfer time-out.
  virtual TransportResult getFeatureReport(std::span<std::uint8_t> report) = 0;

  // Waits at most `timeout` for the next input report and puts it into
  // `buffer` (ID byte first), cut to buffer.size(): Ok with its length,
  // TimedOut with 0, or Closed / Failed.
  virtual TransportResult readInputReport(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;

  // Length of the device's longest feature report, ID byte included, as
  // its report descriptor declares it.
  virtual std::size_t featureReportLength() const = 0;

  // What went wrong with the last call that did not return Ok or TimedOut,
  // naming the device ("/dev/hidraw3: device unplugged"); empty before.
  virtual std::string lastError() const = 0;
};

struct HidOpenResult {
  TransportStatus status = TransportStatus::NotFound;
  // For the user when status is not Ok: names the device file and, for
  // PermissionDenied, says how to get access.
  std::string message;
  std::unique_ptr<HidTransport> device;  // set only when status is Ok
};

// The HID devices attached to the machine.
class HidBus {
 public:
  virtual ~HidBus() = default;

  // Opens the first attached device with this vendor and product id (0
  // matches any) that can be opened. NotFound when none is attached;
  // PermissionDenied when one is attached but this user may not open it
  // (the message names its device file and the fix); Failed otherwise.
  virtual HidOpenResult open(std::uint16_t vendorId, std::uint16_t productId) = 0;
};

}  // namespace corvanta
