#pragma once

// The seam between a USB device protocol and the device's endpoints. A
// protocol that talks to a USB device through pipes (Garmin's USB packet
// layer) is written against UsbPipes, so it is tested with scripted
// transfers; UsbDevice is the real one over libusb.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "devices/transport/byte_transport.h"

namespace corvanta {

// One claimed interface's three pipes: bulk out, bulk in and interrupt in.
// Not thread-safe: one thread uses the pipes at a time. No call blocks
// longer than the time-out it is given (plus scheduling); a time-out of
// zero or less times out at once without touching the device.
//
// Unlike ByteTransport::read, a read that returns Ok may carry 0 bytes: a
// USB transfer can be empty (a zero-length packet), and protocols give that
// a meaning ("no more data", "end of a transfer that filled its last
// packet").
class UsbPipes {
 public:
  virtual ~UsbPipes() = default;

  // One transfer to the bulk-out endpoint, `bytes` may be empty (a
  // zero-length packet): Ok with all bytes, TimedOut with the count that
  // went out, or Closed / Failed.
  virtual TransportResult bulkWrite(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) = 0;

  // One transfer from the bulk-in endpoint into `buffer`: Ok with the bytes
  // of the transfer (it ends at a packet shorter than the endpoint's
  // packet size, or when the buffer is full), TimedOut when nothing came in
  // time, or Closed / Failed.
  virtual TransportResult bulkRead(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;

  // One transfer from the interrupt-in endpoint, as bulkRead.
  virtual TransportResult interruptRead(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;

  // The bulk-out endpoint's packet size in bytes (wMaxPacketSize); a
  // transfer that fills its last packet exactly is ended by a zero-length
  // packet.
  virtual std::size_t bulkOutPacketSize() const = 0;

  // What went wrong with the last call that did not return Ok or TimedOut,
  // naming the device; empty before.
  virtual std::string lastError() const = 0;
};

}  // namespace corvanta
