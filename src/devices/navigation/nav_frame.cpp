#include "devices/navigation/nav_frame.h"

namespace corvanta {
namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kFrameMark = 0x7E;  // "~"
constexpr std::uint8_t kTextMark = 0x24;   // "$"

}  // namespace

std::optional<std::string> encodeNavFrame(char command, std::span<const std::uint8_t> data) {
  if (data.size() > kNavFrameMaxSendData) return std::nullopt;
  std::string bytes;
  bytes.reserve(data.size() + 6);
  bytes.push_back(static_cast<char>(kCarriageReturn));
  bytes.push_back(static_cast<char>(kLineFeed));
  bytes.push_back(static_cast<char>(kFrameMark));
  bytes.push_back(command);
  bytes.push_back(static_cast<char>(data.size()));
  for (const std::uint8_t value : data) bytes.push_back(static_cast<char>(value));
  std::uint8_t sum = 0;
  for (const char byte : bytes) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(byte));
  bytes.push_back(static_cast<char>(sum));
  return bytes;
}

void NavFrameReceiver::reset() {
  state_ = State::Idle;
  sum_ = 0;
  length_ = 0;
  received_ = 0;
}

NavFrameReceiver::Event NavFrameReceiver::feed(std::uint8_t byte) {
  switch (state_) {
    case State::Idle:
      if (byte == kCarriageReturn) state_ = State::CarriageReturn;
      return Event::None;
    case State::CarriageReturn:
      if (byte == kLineFeed) {
        state_ = State::LineFeed;
      } else if (byte != kCarriageReturn) {
        state_ = State::Idle;
      }
      return Event::None;
    case State::LineFeed:
      if (byte == kFrameMark) {
        state_ = State::Command;
        sum_ = static_cast<std::uint8_t>(kCarriageReturn + kLineFeed + kFrameMark);
      } else if (byte == kTextMark) {
        state_ = State::TextLine;
      } else {
        state_ = byte == kCarriageReturn ? State::CarriageReturn : State::Idle;
      }
      return Event::None;
    case State::TextLine:
      // A text line ends at its line feed. Its "\r\n" may also be the
      // start of the next frame's header (the unit may not send a second
      // one), so a carriage return is read as a header start.
      if (byte == kCarriageReturn) state_ = State::CarriageReturn;
      else if (byte == kLineFeed) state_ = State::Idle;
      return Event::None;
    case State::Command:
      command_ = static_cast<char>(byte);
      sum_ = static_cast<std::uint8_t>(sum_ + byte);
      state_ = State::Length;
      return Event::None;
    case State::Length:
      length_ = byte;
      received_ = 0;
      sum_ = static_cast<std::uint8_t>(sum_ + byte);
      state_ = length_ == 0 ? State::Checksum : State::Data;
      return Event::None;
    case State::Data:
      if (received_ < length_ && received_ < data_.size()) data_[received_++] = byte;
      sum_ = static_cast<std::uint8_t>(sum_ + byte);
      if (received_ >= length_) state_ = State::Checksum;
      return Event::None;
    case State::Checksum: {
      const bool matched = byte == sum_;
      state_ = State::Idle;
      if (!matched) return Event::ChecksumMismatch;
      frame_.command = command_;
      frame_.data.assign(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(received_));
      return Event::Frame;
    }
  }
  return Event::None;
}

std::optional<std::uint16_t> navUint16At(std::span<const std::uint8_t> data, std::size_t offset) {
  if (offset > data.size() || data.size() - offset < 2) return std::nullopt;
  return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

std::optional<std::int32_t> navInt32At(std::span<const std::uint8_t> data, std::size_t offset) {
  if (offset > data.size() || data.size() - offset < 4) return std::nullopt;
  const std::uint32_t value = static_cast<std::uint32_t>(data[offset]) | (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
                              (static_cast<std::uint32_t>(data[offset + 2]) << 16) |
                              (static_cast<std::uint32_t>(data[offset + 3]) << 24);
  return static_cast<std::int32_t>(value);
}

}  // namespace corvanta
