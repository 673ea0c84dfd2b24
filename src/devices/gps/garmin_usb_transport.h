#pragma once

// Garmin's USB packet layer: whole packets to and from a receiver on USB.
//
// The host writes packets to the bulk-out pipe. The receiver sends small
// packets on the interrupt-in pipe, as transfers of 64-byte chunks (a
// chunk shorter than 64 bytes ends a transfer; one that fills its last
// chunk exactly is ended by an empty one). When it has more to say it
// sends Data Available there instead, and the host reads the bulk-in pipe
// until an empty transfer (or half a second without one) says it is done,
// then goes back to the interrupt pipe.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "devices/gps/garmin_protocol.h"
#include "devices/transport/usb_pipes.h"

namespace corvanta {

struct GarminPacketRead {
  TransportStatus status = TransportStatus::TimedOut;
  GarminPacket packet;  // with Ok only
};

// The seam between the Garmin link and the receiver. Not thread-safe; no
// call blocks longer than the time-out it is given (plus scheduling).
class GarminUsbTransport {
 public:
  virtual ~GarminUsbTransport() = default;

  // Sends one packet: Ok, or TimedOut / Closed / Failed.
  virtual TransportStatus writePacket(const GarminPacket& packet, std::chrono::milliseconds timeout) = 0;

  // The next whole packet the receiver sent, waiting at most `timeout`:
  // Ok with the packet, TimedOut when none came, Closed / Failed when the
  // device failed. USB-layer Data Available packets are handled here and
  // never returned.
  virtual GarminPacketRead readPacket(std::chrono::milliseconds timeout) = 0;

  // What went wrong with the last call that failed, naming the device.
  virtual std::string lastError() const = 0;
};

// The packet layer over a device's pipes (UsbDevice, or scripted pipes in
// the tests).
class GarminUsbPipeTransport final : public GarminUsbTransport {
 public:
  // The interrupt pipe is read in chunks of this size.
  static constexpr std::size_t kInterruptChunkSize = 64;
  // After Data Available, this long without a bulk transfer ends the bulk
  // reading as an empty transfer would.
  static constexpr std::chrono::milliseconds kBulkQuietTime{500};

  // `now` is a monotonic clock (the read deadlines).
  GarminUsbPipeTransport(std::unique_ptr<UsbPipes> pipes, std::function<std::chrono::milliseconds()> now);

  TransportStatus writePacket(const GarminPacket& packet, std::chrono::milliseconds timeout) override;
  GarminPacketRead readPacket(std::chrono::milliseconds timeout) override;
  std::string lastError() const override { return pipes_->lastError(); }

  // Transfers (or their rest) dropped because they held no whole packet:
  // cut short, or with a size beyond the largest packet.
  std::uint64_t malformedCount() const { return malformed_; }

 private:
  // Queues the packets of one transfer; Data Available switches to the
  // bulk pipe instead of being queued.
  void takeTransfer(std::span<const std::uint8_t> transfer);

  std::unique_ptr<UsbPipes> pipes_;
  std::function<std::chrono::milliseconds()> now_;
  std::deque<GarminPacket> ready_;
  // The interrupt transfer being put together from chunks; kept across
  // reads, so a read that ends mid-transfer loses nothing.
  std::vector<std::uint8_t> assembling_;
  // The rest of a transfer that grew beyond the largest packet is dropped
  // until the chunk that ends it.
  bool discarding_ = false;
  bool readingBulk_ = false;
  std::uint64_t malformed_ = 0;
};

}  // namespace corvanta
