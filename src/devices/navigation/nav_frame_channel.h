#pragma once

// Frames to and from the navigation unit over a transport: sending,
// receiving with the unit's time-outs, waiting for the answer to a command
// and the request (send, await, three tries) that every exchange is made of.
//
// Time-outs: a frame's first byte is awaited as long as the caller says;
// once bytes come, each next byte may take kNextByteTimeout (the unit sends
// a frame in one go: 10 ms per byte plus 20 ms), and no call goes on longer
// than kFrameTimeLimit past the caller's time-out even when the unit keeps
// sending bytes that never make a frame. A partial frame stays in the
// receiver when a call gives up, so the rest may complete it in the next
// call.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "devices/navigation/nav_frame.h"
#include "devices/transport/byte_transport.h"

namespace corvanta {

// Time as the navigation unit's link sees it; tests replace both.
struct NavigationUnitClock {
  // A monotonic clock for the deadlines.
  std::function<std::chrono::milliseconds()> now;
  // The pauses the protocol asks for.
  std::function<void(std::chrono::milliseconds)> sleep;

  static NavigationUnitClock system();
};

enum class NavStatus {
  Ok,      // sent; or a frame (an answer) arrived whole, checksum and length right
  Missed,  // nothing usable in time: a time-out, a checksum mismatch, an answer of the wrong length
  Failed,  // the transport failed (unplugged, closed); transport.lastError() says how
};

struct NavReply {
  NavStatus status = NavStatus::Missed;
  NavFrame frame;  // set when status is Ok
};

// Whether an answer to `command` may carry `length` data bytes:
//   D any (identification text)   C 12 (capability)   ^ 25
//   G 1 (echo of the rate code)   V 0   P 5   I at least 4 (heading at 2)
//   W 25 or 26 (position)         any other command: any
bool navAnswerLengthFits(char command, std::size_t length);

class NavFrameChannel {
 public:
  static constexpr std::chrono::milliseconds kNextByteTimeout{30};
  // A frame of 255 data bytes takes 272 ms at 9600 baud.
  static constexpr std::chrono::milliseconds kFrameTimeLimit{500};
  // A write may take 10 ms per byte plus this.
  static constexpr std::chrono::milliseconds kWriteTimeoutBase{20};
  static constexpr std::chrono::milliseconds kWriteTimeoutPerByte{10};
  static constexpr std::chrono::milliseconds kAnswerTimeout{100};
  static constexpr int kRequestAttempts = 3;

  // `transport` must outlive the channel.
  NavFrameChannel(ByteTransport& transport, NavigationUnitClock clock);

  // Ok when the whole frame went out, Missed when the write timed out,
  // Failed on another error or when `data` is longer than the unit takes.
  NavStatus sendFrame(char command, std::span<const std::uint8_t> data);

  // The next frame: Ok with a frame whose checksum matched; Missed on a
  // checksum mismatch or when nothing came in time; Failed when the
  // transport failed.
  NavReply receiveFrame(std::chrono::milliseconds timeout);

  // Receives frames until one carries `command` (others are dropped): Ok
  // when its length fits navAnswerLengthFits, else Missed. Frames that have
  // begun by the time-out are still read whole; no frame is waited for
  // after it.
  NavReply awaitAnswer(char command, std::chrono::milliseconds timeout);

  // Up to kRequestAttempts times: send the frame, await its answer for
  // kAnswerTimeout. Ok with the first fitting answer; Missed when no try
  // got one; Failed as soon as the transport fails.
  NavReply request(char command, std::span<const std::uint8_t> data = {});

  // Drops frames until `quiet` passes without one; gives up after `limit`
  // for a unit that never pauses.
  void discardUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

  // Forgets buffered bytes and a partial frame (the line changed rate).
  void reset();

 private:
  // receiveFrame with the first byte awaited until `firstByteDeadline` and
  // nothing read after `limit`.
  NavReply receiveFrameBy(std::chrono::milliseconds firstByteDeadline, std::chrono::milliseconds limit);

  ByteTransport& transport_;
  NavigationUnitClock clock_;
  NavFrameReceiver receiver_;
  // Bytes read but not yet given to the receiver: a read may bring the
  // start of the next frame with the end of this one.
  std::string pending_;
  std::size_t pendingStart_ = 0;
};

}  // namespace corvanta
