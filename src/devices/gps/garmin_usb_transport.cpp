/*
 * Carries Garmin packets over UsbPipes. Writes go out as one bulk transfer. Reads listen on the
 * interrupt pipe and switch to the bulk pipe after a Data Available packet, staying there until it
 * falls quiet. takeTransfer splits the bytes from either pipe into packets queued in ready_, which
 * readPacket serves first. Interrupt chunks are gathered in assembling_ until a short chunk ends
 * the transfer. discarding_ and malformed_ handle transfers that are too long or cannot be
 * decoded.
 */
#include "devices/gps/garmin_usb_transport.h"

#include <array>

namespace corvanta {

GarminUsbPipeTransport::GarminUsbPipeTransport(std::unique_ptr<UsbPipes> pipes,
                                               std::function<std::chrono::milliseconds()> now)
    : pipes_(std::move(pipes)), now_(std::move(now)) {}

TransportStatus GarminUsbPipeTransport::writePacket(const GarminPacket& packet, std::chrono::milliseconds timeout) {
  // The deadline is taken before the first write, so the empty end packet gets only the time that
  // is left.
  const auto deadline = now_() + timeout;
  const std::vector<std::uint8_t> bytes = encodeGarminPacket(packet);
  const TransportResult result = pipes_->bulkWrite(bytes, timeout);
  if (result.status != TransportStatus::Ok) return result.status;
  // A transfer that fills its last USB packet exactly does not end by
  // itself: an empty packet ends it.
  const std::size_t packetSize = pipes_->bulkOutPacketSize();
  // The zero check avoids a modulo by zero. Example: with 64-byte USB packets, a 12-byte header
  // plus 52 data bytes fills one exactly and needs the empty packet.
  if (packetSize == 0 || bytes.size() % packetSize != 0) return TransportStatus::Ok;
  return pipes_->bulkWrite({}, deadline - now_()).status;
}

void GarminUsbPipeTransport::takeTransfer(std::span<const std::uint8_t> transfer) {
  while (!transfer.empty()) {
    GarminDecodeResult decoded = decodeGarminPacket(transfer);
    // The first bad packet ends the whole transfer; any bytes after it are dropped.
    if (decoded.status != GarminDecodeStatus::Ok) {
      ++malformed_;
      return;
    }
    transfer = transfer.subspan(decoded.consumed);
    // Data Available is not queued: it switches the following reads to the bulk pipe.
    if (decoded.packet.type == kGarminUsbProtocolLayer && decoded.packet.id == kGarminDataAvailable) {
      readingBulk_ = true;
    } else {
      ready_.push_back(std::move(decoded.packet));
    }
  }
}

GarminPacketRead GarminUsbPipeTransport::readPacket(std::chrono::milliseconds timeout) {
  const auto deadline = now_() + timeout;
  for (;;) {
    // Queued packets are handed out without touching the pipes, even when the deadline has already
    // passed.
    if (!ready_.empty()) {
      GarminPacketRead read{TransportStatus::Ok, std::move(ready_.front())};
      ready_.pop_front();
      return read;
    }
    const auto left = deadline - now_();
    if (left <= std::chrono::milliseconds::zero()) return {};

    if (readingBulk_) {
      // One bulk read holds at most one maximum-size packet's worth of bytes.
      std::vector<std::uint8_t> buffer(kGarminMaxPacketSize);
      const auto wait = std::min(left, kBulkQuietTime);
      const TransportResult result = pipes_->bulkRead(buffer, wait);
      if (result.status == TransportStatus::TimedOut) {
        // Only a full quiet time means the receiver has nothing more; a
        // wait cut short by the caller's deadline keeps reading the bulk
        // pipe next time.
        if (wait >= kBulkQuietTime) readingBulk_ = false;
        continue;
      }
      if (result.status != TransportStatus::Ok) return {result.status, {}};
      // An empty bulk transfer also means the receiver has nothing more on that pipe.
      if (result.bytes == 0) {
        readingBulk_ = false;
      } else {
        takeTransfer(std::span(buffer).first(result.bytes));
      }
      continue;
    }

    std::array<std::uint8_t, kInterruptChunkSize> chunk{};
    const TransportResult result = pipes_->interruptRead(chunk, left);
    if (result.status == TransportStatus::TimedOut) return {};
    if (result.status != TransportStatus::Ok) return {result.status, {}};
    // A full chunk means more of the same transfer follows; only a shorter one ends it.
    const bool ends = result.bytes < kInterruptChunkSize;
    if (discarding_) {
      discarding_ = !ends;
      continue;
    }
    assembling_.insert(assembling_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(result.bytes));
    // Too long to be a packet: it is dropped, and if this chunk did not end the transfer, the rest
    // is discarded until a short chunk arrives.
    if (assembling_.size() > kGarminMaxPacketSize) {
      ++malformed_;
      assembling_.clear();
      discarding_ = !ends;
      continue;
    }
    if (!ends) continue;
    // Cleared after the move because a moved-from vector's contents are not guaranteed to be
    // empty.
    const std::vector<std::uint8_t> transfer = std::move(assembling_);
    assembling_.clear();
    takeTransfer(transfer);
  }
}

}  // namespace corvanta
