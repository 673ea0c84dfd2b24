#pragma once

// The navigation unit's serial frames, the same in both directions:
//
//   bytes 0-2   0x0D 0x0A 0x7E   carriage return, line feed, "~"
//   byte 3      command letter
//   byte 4      data length n
//   5 .. 4+n    data
//   5+n         checksum: the sum, modulo 256, of bytes 0 .. 4+n
//
// Sample: the identification request "D" without data is
//   0D 0A 7E 44 00 D9          (0x0D + 0x0A + 0x7E + 0x44 + 0x00 = 0xD9)
// and a heading answer "I" with four data bytes (raw heading 0x4000 at 2)
//   0D 0A 7E 49 04 00 00 00 40 22
//
// Between frames the unit may print text lines "\r\n$...\r\n"; they are
// skipped up to their line feed. Multi-byte values are little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvanta {

// The unit takes at most this many data bytes in a frame sent to it.
inline constexpr std::size_t kNavFrameMaxSendData = 100;

struct NavFrame {
  char command = 0;
  std::vector<std::uint8_t> data;  // 0 to 255 bytes

  bool operator==(const NavFrame&) const = default;
};

// The bytes of a frame carrying `data`, or none when `data` is longer than
// the unit takes (kNavFrameMaxSendData).
std::optional<std::string> encodeNavFrame(char command, std::span<const std::uint8_t> data);

// Collects frames from the unit's bytes, one byte at a time, so a frame may
// arrive in any number of reads. Bytes outside a frame (text lines, noise,
// the remains of a frame whose start was lost) are skipped; a frame whose
// checksum does not match is dropped and reported once.
class NavFrameReceiver {
 public:
  enum class Event {
    None,              // nothing completed with this byte
    Frame,             // frame() holds a frame whose checksum matched
    ChecksumMismatch,  // a complete frame was dropped
  };

  Event feed(std::uint8_t byte);
  // The last frame completed; valid until the next feed().
  const NavFrame& frame() const { return frame_; }
  // True between frames: no part of a frame is waiting for its rest.
  bool idle() const { return state_ == State::Idle; }
  // Forgets a partial frame (after the line changed rate, or a new port).
  void reset();

 private:
  enum class State { Idle, CarriageReturn, LineFeed, TextLine, Command, Length, Data, Checksum };

  State state_ = State::Idle;
  std::uint8_t sum_ = 0;
  char command_ = 0;
  std::size_t length_ = 0;
  std::size_t received_ = 0;
  // The length byte cannot say more than 255: every frame fits.
  std::array<std::uint8_t, 255> data_{};
  NavFrame frame_;
};

// Little-endian values inside a frame's data; none when the value does not
// lie wholly inside `data`.
std::optional<std::uint16_t> navUint16At(std::span<const std::uint8_t> data, std::size_t offset);
std::optional<std::int32_t> navInt32At(std::span<const std::uint8_t> data, std::size_t offset);

}  // namespace corvanta
