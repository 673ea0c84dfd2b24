#include "devices/gps/nmea_link.h"

#include <array>

#include "common/number_text.h"
#include "devices/gps/gps_trace.h"

namespace corvanta {
namespace {

// Read size once the drain is done. Bigger reads than the one byte a time
// the protocol is specified with cost nothing: a read returns as soon as
// anything arrived, and what follows a fix stays buffered.
constexpr std::size_t kReadBlockSize = 256;

}  // namespace

NmeaLink::NmeaLink(ByteTransport& transport, GpsTrace* trace, NmeaLinkClock clock)
    : transport_(transport), trace_(trace), clock_(std::move(clock)), lastInput_(clock_.now()) {}

std::string NmeaLink::lastError() const {
  if (fellSilent_) return "the receiver has sent nothing for " + formatInteger(kSilenceLimit.count() / 1000) + " s";
  return transport_.lastError();
}

bool NmeaLink::connect() {
  filter_.clearAccuracyRing();
  reader_.reset();
  pending_.clear();
  pendingStart_ = 0;
  lastInput_ = clock_.now();
  fellSilent_ = false;
  return awaitFirstFix(*this, clock_, kConnectAttempts, kConnectRetryPause);
}

int NmeaLink::drainInput(std::chrono::milliseconds deadline) {
  pending_.clear();
  pendingStart_ = 0;
  reader_.reset();
  std::array<char, kDrainBlockSize> block{};
  auto quietSince = clock_.now();
  while (clock_.now() < deadline) {
    const auto now = clock_.now();
    const auto quietLeft = kDrainQuietTime - (now - quietSince);
    if (quietLeft <= std::chrono::milliseconds::zero()) return 0;
    const TransportResult result = transport_.read(block, quietLeft);
    if (result.status == TransportStatus::TimedOut) return 0;
    if (result.status != TransportStatus::Ok) return -1;
    if (trace_ != nullptr) trace_->write(std::string_view(block.data(), result.bytes));
    quietSince = clock_.now();
    lastInput_ = quietSince;
  }
  return 0;
}

bool NmeaLink::feedBuffered() {
  while (pendingStart_ < pending_.size()) {
    const char character = pending_[pendingStart_++];
    if (reader_.feed(character)) return true;
  }
  pending_.clear();
  pendingStart_ = 0;
  return false;
}

int NmeaLink::readFix(bool first, GpsFix& fix) {
  fellSilent_ = false;
  const auto deadline = clock_.now() + kReadLimit;
  if (first && drainInput(deadline) < 0) return -1;

  bool completed = feedBuffered();
  std::array<char, kReadBlockSize> block{};
  while (!completed) {
    if (clock_.now() >= deadline) return 0;
    const TransportResult result = transport_.read(block, kByteTimeout);
    if (result.status == TransportStatus::TimedOut) {
      if (trace_ != nullptr) trace_->write("Timeout\n");
      if (clock_.now() - lastInput_ >= kSilenceLimit) {
        fellSilent_ = true;
        return -1;
      }
      return 0;
    }
    if (result.status != TransportStatus::Ok) return -1;
    lastInput_ = clock_.now();
    if (trace_ != nullptr) trace_->write(std::string_view(block.data(), result.bytes));
    pending_.append(block.data(), result.bytes);
    completed = feedBuffered();
  }

  const std::optional<GpsFix> accepted = filter_.accept(reader_.fix(), clock_.now());
  if (!accepted) return 0;
  fix = *accepted;
  return 1;
}

}  // namespace corvanta
