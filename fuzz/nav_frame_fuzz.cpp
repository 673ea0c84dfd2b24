// Feeds arbitrary bytes as the navigation unit's output: to the frame
// receiver one byte at a time, and over a line that hands them out in
// chunks of varying size to the link (connection, positions, orientation,
// calibration) and to the channel's answer wait. No crash, no endless
// loop (time is a counter the line advances), and every frame found lies
// in the input byte for byte with its checksum right; every answer the
// channel accepts has a length its command allows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "devices/navigation/nav_frame.h"
#include "devices/navigation/nav_frame_channel.h"
#include "devices/navigation/navigation_unit_link.h"

namespace {

using std::chrono::milliseconds;
using namespace corvanta;

// The frame's bytes, without the sending limit of encodeNavFrame.
std::string frameBytes(const NavFrame& frame) {
  std::string bytes = {'\r', '\n', '~', frame.command, static_cast<char>(frame.data.size())};
  for (const std::uint8_t value : frame.data) bytes.push_back(static_cast<char>(value));
  unsigned sum = 0;
  for (const char byte : bytes) sum += static_cast<unsigned char>(byte);
  bytes.push_back(static_cast<char>(sum & 0xFF));
  return bytes;
}

// The input as a unit's output: chunks of 1 to 32 bytes, 7 ms apart, then
// silence. Writes and rate changes succeed.
struct Line {
  std::string_view input;
  std::uint8_t seed = 0;
  milliseconds now{0};
  milliseconds nextArrival{0};
  std::size_t reads = 0;
};

class FuzzPort final : public SerialLink {
 public:
  explicit FuzzPort(Line& line) : line_(line) {}
  TransportResult read(std::span<char> buffer, milliseconds timeout) override {
    if (timeout < milliseconds::zero()) std::abort();  // the link never asks for a negative wait
    if (line_.input.empty() || line_.nextArrival > line_.now + timeout) {
      line_.now += timeout;
      return {TransportStatus::TimedOut, 0};
    }
    line_.now = std::max(line_.now, line_.nextArrival);
    const std::size_t chunk = 1 + (line_.seed + 7 * line_.reads++) % 32;
    const std::size_t count = std::min({buffer.size(), chunk, line_.input.size()});
    std::memcpy(buffer.data(), line_.input.data(), count);
    line_.input.remove_prefix(count);
    line_.nextArrival = line_.now + milliseconds(7);
    return {TransportStatus::Ok, count};
  }
  TransportResult write(std::span<const char> bytes, milliseconds) override {
    line_.now += milliseconds(1);
    return {TransportStatus::Ok, bytes.size()};
  }
  TransportStatus drain(milliseconds) override { return TransportStatus::Ok; }
  std::string lastError() const override { return {}; }
  TransportStatus setBaudRate(int baudRate) override {
    baudRate_ = baudRate;
    return TransportStatus::Ok;
  }
  int baudRate() const override { return baudRate_; }

 private:
  Line& line_;
  int baudRate_ = 9600;
};

NavigationUnitClock clockOf(Line& line) {
  return {[&line] { return line.now; }, [&line](milliseconds pause) { line.now += pause; }};
}

void checkReceiver(std::string_view input) {
  NavFrameReceiver receiver;
  for (const char byte : input) {
    if (receiver.feed(static_cast<std::uint8_t>(byte)) == NavFrameReceiver::Event::Frame) {
      const NavFrame& frame = receiver.frame();
      if (frame.data.size() > 255) std::abort();
      if (input.find(frameBytes(frame)) == std::string_view::npos) std::abort();
    }
  }
}

void checkChannel(std::string_view input, std::uint8_t seed) {
  Line line{input, seed};
  FuzzPort port(line);
  NavFrameChannel channel(port, clockOf(line));
  for (const char command : {'D', 'C', '^', 'G', 'V', 'P', 'I', 'W'}) {
    const milliseconds before = line.now;
    const NavReply reply = channel.awaitAnswer(command, milliseconds(100));
    if (reply.status == NavStatus::Ok &&
        (reply.frame.command != command || !navAnswerLengthFits(command, reply.frame.data.size()))) {
      std::abort();
    }
    // However the bytes come, a wait ends: a frame under way may finish
    // past the time-out, but not by more than the frame limit.
    if (line.now - before > milliseconds(100) + NavFrameChannel::kFrameTimeLimit) {
      std::abort();
    }
  }
}

void checkLink(std::string_view input, std::uint8_t seed) {
  Line line{input, seed};
  NavigationUnitLink link(
      "/dev/fuzz",
      [&line](const std::string&, int) { return SerialLinkOpenResult{std::make_unique<FuzzPort>(line), {}}; },
      clockOf(line));
  (void)link.checkPresence();
  if (!link.open(static_cast<std::int32_t>(seed) * 40, static_cast<std::uint16_t>(seed * 257))) return;
  for (int i = 0; i < 4; ++i) {
    NavPosition position;
    if (link.readPosition(position) < 0) std::abort();  // the line never fails
  }
  int prompts = 0;
  (void)link.orient([&prompts] { return ++prompts < 2; });
  (void)link.calibrate([] { return false; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t seed = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  checkReceiver(input);
  checkChannel(input, seed);
  checkLink(input, seed);
  return 0;
}
