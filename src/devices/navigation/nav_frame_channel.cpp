/*
 * Sends command frames and collects answer frames over a byte transport, adding the unit's
 * time-outs around a receiver that takes one byte at a time. receiveFrameBy does the work: it
 * feeds bytes already in pending_ to receiver_ and reads the transport only when none are left.
 * receiveFrame and awaitAnswer set its two deadlines, request repeats send-then-await, and
 * discardUntilQuiet loops over receiveFrame. pending_, pendingStart_ and receiver_ persist between
 * calls, so bytes read past the end of one frame feed the next call; reset clears all three.
 */
#include "devices/navigation/nav_frame_channel.h"

#include <algorithm>
#include <array>
#include <thread>

namespace corvanta {
namespace {

using std::chrono::milliseconds;

// A read returns at most this many bytes; anything more stays in the transport for the next read.
constexpr std::size_t kReadBlockSize = 64;

}  // namespace

NavigationUnitClock NavigationUnitClock::system() {
  return {[] { return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()); },
          [](milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

// Commands without a case here, D among them, accept any length.
bool navAnswerLengthFits(char command, std::size_t length) {
  switch (command) {
    case 'C': return length == 12;
    case '^': return length == 25;
    case 'G': return length == 1;
    case 'V': return length == 0;
    case 'P': return length == 5;
    case 'I': return length >= 4;
    case 'W': return length == 25 || length == 26;
    default: return true;
  }
}

NavFrameChannel::NavFrameChannel(ByteTransport& transport, NavigationUnitClock clock)
    : transport_(transport), clock_(std::move(clock)) {}

void NavFrameChannel::reset() {
  receiver_.reset();
  pending_.clear();
  pendingStart_ = 0;
}

NavStatus NavFrameChannel::sendFrame(char command, std::span<const std::uint8_t> data) {
  const std::optional<std::string> frame = encodeNavFrame(command, data);
  if (!frame) return NavStatus::Failed;
  // A frame of 10 bytes gets 20 + 10 * 10 = 120 ms.
  const milliseconds timeout = kWriteTimeoutBase + kWriteTimeoutPerByte * static_cast<int>(frame->size());
  const TransportResult result = transport_.write(std::span<const char>(frame->data(), frame->size()), timeout);
  switch (result.status) {
    // A short write reported as Ok counts as Missed, so request sends the frame again instead of
    // giving up.
    case TransportStatus::Ok: return result.bytes == frame->size() ? NavStatus::Ok : NavStatus::Missed;
    case TransportStatus::TimedOut: return NavStatus::Missed;
    default: return NavStatus::Failed;
  }
}

NavReply NavFrameChannel::receiveFrame(milliseconds timeout) {
  // A negative time-out is treated as zero; the overall limit is then kFrameTimeLimit past the
  // first-byte deadline.
  const milliseconds firstByteDeadline = clock_.now() + std::max(timeout, milliseconds::zero());
  return receiveFrameBy(firstByteDeadline, firstByteDeadline + kFrameTimeLimit);
}

NavReply NavFrameChannel::receiveFrameBy(milliseconds firstByteDeadline, milliseconds limit) {
  bool byteCame = false;
  std::array<char, kReadBlockSize> block{};
  for (;;) {
    // A return from inside this loop leaves pendingStart_ on the next unread byte, so the
    // following call resumes there without reading.
    while (pendingStart_ < pending_.size()) {
      const auto byte = static_cast<std::uint8_t>(pending_[pendingStart_++]);
      byteCame = true;
      switch (receiver_.feed(byte)) {
        case NavFrameReceiver::Event::Frame: return {NavStatus::Ok, receiver_.frame()};
        case NavFrameReceiver::Event::ChecksumMismatch: return {NavStatus::Missed, {}};
        case NavFrameReceiver::Event::None: break;
      }
    }
    // Reached only once every buffered byte has gone to the receiver, so clearing loses nothing.
    pending_.clear();
    pendingStart_ = 0;

    const milliseconds now = clock_.now();
    if (now >= limit) return {NavStatus::Missed, {}};
    // Before any byte, the read waits until the first-byte deadline, or polls with zero once it
    // has passed. After a byte it waits at most kNextByteTimeout and never past the limit: at now
    // 480 with limit 500 it waits 20 ms.
    const milliseconds wait =
        byteCame ? std::min(kNextByteTimeout, limit - now) : std::max(firstByteDeadline - now, milliseconds::zero());
    const TransportResult result = transport_.read(block, wait);
    // The receiver keeps any partial frame, so a later call can complete it.
    if (result.status == TransportStatus::TimedOut) return {NavStatus::Missed, {}};
    if (result.status != TransportStatus::Ok) return {NavStatus::Failed, {}};
    pending_.assign(block.data(), std::min(result.bytes, block.size()));
  }
}

NavReply NavFrameChannel::awaitAnswer(char command, milliseconds timeout) {
  const milliseconds deadline = clock_.now() + std::max(timeout, milliseconds::zero());
  // A unit that streams other frames without pause must not keep the wait
  // going: past this, even buffered bytes are left for the next call.
  const milliseconds limit = deadline + kFrameTimeLimit;
  for (;;) {
    NavReply reply = receiveFrameBy(deadline, limit);
    if (reply.status != NavStatus::Ok) return reply;
    if (reply.frame.command == command) {
      if (!navAnswerLengthFits(command, reply.frame.data.size())) return {NavStatus::Missed, {}};
      return reply;
    }
    const milliseconds now = clock_.now();
    // Frames already buffered are still read after the deadline, up to the limit; without buffered
    // bytes no new frame is waited for.
    const bool buffered = pendingStart_ < pending_.size();
    if (now >= limit || (now >= deadline && !buffered)) return {NavStatus::Missed, {}};
  }
}

NavReply NavFrameChannel::request(char command, std::span<const std::uint8_t> data) {
  for (int attempt = 0; attempt < kRequestAttempts; ++attempt) {
    const NavStatus sent = sendFrame(command, data);
    if (sent == NavStatus::Failed) return {NavStatus::Failed, {}};
    if (sent == NavStatus::Missed) continue;
    NavReply reply = awaitAnswer(command, kAnswerTimeout);
    // Ok and Failed end the request at once; only Missed sends the frame again.
    if (reply.status != NavStatus::Missed) return reply;
  }
  return {NavStatus::Missed, {}};
}

void NavFrameChannel::discardUntilQuiet(milliseconds quiet, milliseconds limit) {
  const milliseconds end = clock_.now() + limit;
  while (clock_.now() < end) {
    // Ends on the first Missed (the line stayed quiet) or Failed; only whole frames keep the loop
    // going.
    if (receiveFrame(quiet).status != NavStatus::Ok) return;
  }
}

}  // namespace corvanta
