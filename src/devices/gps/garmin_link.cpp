/*
 * Drives a Garmin receiver through a GarminUsbTransport. openUsb opens the USB device and wraps
 * it. connect runs the session handshake, sends the start-PVT command and leaves the wait for a
 * first fix to awaitFirstFix. readFix drains packets until the receiver pauses, keeps the
 * lowest-eph position and passes it to the fix filter. Every wait is cut to what is left of a
 * deadline taken from the injected clock, so a silent or chatty receiver cannot stretch one call.
 */
#include "devices/gps/garmin_link.h"

#include <algorithm>
#include <numbers>

#include "common/number_text.h"
#include "devices/gps/gps_trace.h"
#include "devices/transport/usb_device.h"

namespace corvanta {
namespace {

bool isSessionStarted(const GarminPacket& packet) {
  return packet.type == kGarminUsbProtocolLayer && packet.id == kGarminSessionStarted;
}

// Used only for the trace lines; garminFix does its own conversion.
double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

}  // namespace

GarminOpenResult GarminLink::openUsb(GpsTrace* trace, int index, GpsLinkClock clock) {
  UsbOpenResult opened = UsbDevice::open({kUsbVendorId, kUsbProductId, index, 0, "Garmin USB GPS receiver"});
  GarminOpenResult result;
  result.status = opened.status;
  result.message = std::move(opened.message);
  // On failure the link stays null and the caller gets only the status and message.
  if (opened.status != TransportStatus::Ok) return result;
  // clock.now is copied into the transport before clock is moved into the link; swapping these two
  // lines would hand the transport a moved-from clock.
  auto transport = std::make_unique<GarminUsbPipeTransport>(std::move(opened.device), clock.now);
  result.link = std::make_unique<GarminLink>(std::move(transport), trace, std::move(clock));
  return result;
}

GarminLink::GarminLink(std::unique_ptr<GarminUsbTransport> transport, GpsTrace* trace, GpsLinkClock clock)
    : transport_(std::move(transport)), trace_(trace), clock_(std::move(clock)) {}

bool GarminLink::startSession() {
  if (transport_->writePacket({kGarminUsbProtocolLayer, kGarminStartSession, {}}, kPacketTimeout) !=
      TransportStatus::Ok) {
    return false;
  }
  // Example: after 4.8 s of packets, left is 200 ms, so the next read waits 200 ms rather than the
  // full 500.
  const auto deadline = clock_.now() + kSessionStartLimit;
  // A packet time-out counts as one of the packets: a silent receiver
  // fails after 40 waits at the most.
  for (int packet = 0; packet < kSessionStartPackets; ++packet) {
    const auto left = deadline - clock_.now();
    if (left <= std::chrono::milliseconds::zero()) return false;
    const GarminPacketRead read = transport_->readPacket(std::min(kPacketTimeout, left));
    if (read.status == TransportStatus::TimedOut) continue;
    if (read.status != TransportStatus::Ok) return false;
    if (trace_ != nullptr) {
      trace_->write("PktType: " + formatInteger(read.packet.type) + ", PktID: " + formatInteger(read.packet.id) + "\n");
    }
    // Any other packet, such as a stray position record, is skipped but still counts toward the
    // 40.
    if (isSessionStarted(read.packet)) return true;
  }
  return false;
}

bool GarminLink::connect() {
  // Cleared before the session starts, so a reconnect does not filter against an earlier
  // connection's accuracy history.
  filter_.clearAccuracyRing();
  if (!startSession()) return false;
  if (transport_->writePacket(garminCommand(kGarminStartPvtData), kPacketTimeout) != TransportStatus::Ok) {
    return false;
  }
  return awaitFirstFix(*this, clock_, kConnectAttempts, kConnectRetryPause);
}

int GarminLink::readFix(bool /*first*/, GpsFix& fix) {
  const auto deadline = clock_.now() + kReadLimit;
  // Reset so that receiverStatus reports nothing when this read sees no position record.
  lastStatus_.reset();
  std::optional<GpsFix> candidate;
  float bestEph = 0.0F;
  for (;;) {
    const auto left = deadline - clock_.now();
    if (left <= std::chrono::milliseconds::zero()) break;
    const GarminPacketRead read = transport_->readPacket(std::min(kPacketTimeout, left));
    // A time-out means the receiver has paused; it ends the batch normally and is not an error.
    if (read.status == TransportStatus::TimedOut) break;
    if (read.status != TransportStatus::Ok) return -1;
    const GarminPacket& packet = read.packet;
    if (trace_ != nullptr) {
      trace_->write("PktType: " + formatInteger(packet.type) + ", PktID: " + formatInteger(packet.id) + "\n");
    }
    // Other packets are skipped, but they still use up the same deadline.
    if (!isGarminPositionPacket(packet)) continue;
    const std::optional<GarminPvt> pvt = decodeGarminPvt(packet.data);
    if (!pvt) continue;
    if (trace_ != nullptr) {
      trace_->write("fix: " + formatInteger(pvt->fixType) + ", eph: " + formatFixed(pvt->ephMetres, 6) +
                    ", lat: " + formatFixed(degrees(pvt->latitudeRadians), 6) +
                    ", lon: " + formatFixed(degrees(pvt->longitudeRadians), 6) + "\n");
    }
    // A receiver without a position (still searching, or a record with an
    // invalid fix type) gives no fix, only its status.
    if (!hasGarminPosition(*pvt)) {
      lastStatus_ = GpsReceiverStatus{false, kUnknownGpsAccuracy};
      continue;
    }
    const GpsFix position = garminFix(*pvt);
    lastStatus_ = GpsReceiverStatus{true, position.accuracy};
    // The <= keeps the later of equal errors; bestEph is compared only once candidate is set.
    // Example: eph 5, 3, 3 in turn picks the third record.
    if (!candidate || pvt->ephMetres <= bestEph) {
      candidate = position;
      bestEph = pvt->ephMetres;
    }
  }
  // Reached both when the receiver paused and when kReadLimit ran out, so "Timeout" covers both
  // cases.
  if (!candidate) {
    if (trace_ != nullptr) trace_->write("Timeout\n");
    return 0;
  }
  const std::optional<GpsFix> accepted = filter_.accept(*candidate, clock_.now());
  // A candidate the filter rejects also gives 0, and fix is left unchanged.
  if (!accepted) return 0;
  fix = *accepted;
  return 1;
}

}  // namespace corvanta
