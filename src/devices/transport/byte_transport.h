#pragma once

// The seam between a device protocol and the wire it runs over. Protocols
// (NMEA, the navigation unit) are written against ByteTransport, so they are
// tested with scripted bytes; each real transport (serial port, ...) lives
// in a file of its own.

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace corvanta {

enum class TransportStatus {
  Ok,                // bytes moved
  TimedOut,          // nothing arrived (or nothing could be written) in time
  Closed,            // the device went away: unplugged, hung up, closed
  PermissionDenied,  // the device exists but this user may not open it
  NotFound,          // no such device
  Failed,            // anything else the system reported
};

// Short English name of a status, for logs and messages.
std::string_view transportStatusName(TransportStatus status);

// The status an errno value from opening a device file maps to.
TransportStatus openErrorStatus(int error);

struct TransportResult {
  TransportStatus status = TransportStatus::Ok;
  // Bytes read or written; may be above 0 with TimedOut after a partial
  // write.
  std::size_t bytes = 0;
};

// Not thread-safe: one thread uses a transport at a time. No call blocks
// longer than the time-out it is given (plus scheduling).
class ByteTransport {
 public:
  virtual ~ByteTransport() = default;

  // Waits at most `timeout` for input and returns what has arrived, up to
  // buffer.size() bytes: Ok with at least one byte, TimedOut with none, or
  // Closed / Failed. It does not wait to fill the buffer.
  virtual TransportResult read(std::span<char> buffer, std::chrono::milliseconds timeout) = 0;

  // Writes all of `bytes` within `timeout`: Ok, or TimedOut with the count
  // that went out, or Closed / Failed.
  virtual TransportResult write(std::span<const char> bytes, std::chrono::milliseconds timeout) = 0;

  // Waits at most `timeout` until everything written has left the device:
  // Ok or TimedOut, or Closed / Failed.
  virtual TransportStatus drain(std::chrono::milliseconds timeout) = 0;

  // What went wrong with the last call that did not return Ok or TimedOut,
  // naming the device ("/dev/ttyUSB0: device unplugged"); empty before.
  virtual std::string lastError() const = 0;
};

}  // namespace corvanta
