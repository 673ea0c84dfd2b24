/*
 * Tests the navigation unit's frame format. encodeNavFrame writes CR, LF, '~', the command, the
 * data length, the data and a byte checksum, and refuses over 100 data bytes. NavFrameReceiver is
 * fed one byte at a time and reports a complete frame, a checksum mismatch or nothing, ignoring
 * noise and text lines that lack the full CR LF '~' header. The receiver keeps a partial frame
 * between feeds until it is reset. The little-endian helpers return a value only when the whole
 * field lies inside the data.
 */
#include "devices/navigation/nav_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/simulated_navigation_unit.h"

namespace corvanta {
namespace {

using testing::unitFrame;

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Everything the receiver makes of `stream`, fed one byte at a time.
struct Fed {
  std::vector<NavFrame> frames;
  int mismatches = 0;
};
// The receiver takes unsigned bytes, so each char is cast first; a frame is copied out when its
// Frame event fires.
Fed feedAll(NavFrameReceiver& receiver, const std::string& stream) {
  Fed fed;
  for (const char byte : stream) {
    switch (receiver.feed(static_cast<std::uint8_t>(byte))) {
      case NavFrameReceiver::Event::Frame: fed.frames.push_back(receiver.frame()); break;
      case NavFrameReceiver::Event::ChecksumMismatch: ++fed.mismatches; break;
      case NavFrameReceiver::Event::None: break;
    }
  }
  return fed;
}

TEST(NavFrameTest, EncodesTheFrameLayout) {
  // The checksum is the sum of all bytes before it: 0x0D + 0x0A + 0x7E + 0x44 + 0 = 217 = 0xD9.
  EXPECT_EQ(encodeNavFrame('D', {}), std::string("\x0D\x0A\x7E\x44\x00\xD9", 6));
  const std::vector<std::uint8_t> heading{0x00, 0x00, 0x00, 0x40};
  // 0x0D + 0x0A + 0x7E + 0x49 + 4 + 0x40 = 290, and 290 mod 256 = 34 = 0x22.
  EXPECT_EQ(encodeNavFrame('I', heading), std::string("\x0D\x0A\x7E\x49\x04\x00\x00\x00\x40\x22", 10));
  // The checksum wraps: 0x0D + 0x0A + 0x7E + 'P' + 5 + 5 * 0xFF.
  const std::vector<std::uint8_t> ones(5, 0xFF);
  const std::optional<std::string> wrapped = encodeNavFrame('P', ones);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(static_cast<std::uint8_t>(wrapped->back()), (0x0D + 0x0A + 0x7E + 'P' + 5 + 5 * 0xFF) % 256);
  EXPECT_EQ(*wrapped, unitFrame('P', ones));

  // encodeNavFrame returns an optional: present for 100 data bytes, empty for 101.
  EXPECT_TRUE(encodeNavFrame('P', std::vector<std::uint8_t>(100, 1)));
  EXPECT_FALSE(encodeNavFrame('P', std::vector<std::uint8_t>(101, 1))) << "longer than the unit takes";
}

TEST(NavFrameTest, ReceiverFindsFramesInTheUnitsOutput) {
  const std::string heading = unitFrame('I', {0x00, 0x00, 0x34, 0x12});
  std::string damaged = unitFrame('I', {0x00, 0x00, 0x34, 0x12});
  damaged.back() = static_cast<char>(damaged.back() + 1);
  // The receiver accepts a full 255-byte length field, more than the encoder sends.
  std::string longest = unitFrame('D', std::vector<std::uint8_t>(255, 'x'));
  struct Case {
    const char* name;
    std::string stream;
    std::vector<NavFrame> frames;
    int mismatches;
  };
  // A frame counts only after CR LF '~'. Text and noise are skipped, and a mismatch discards the
  // frame without blocking the ones that follow.
  const std::vector<Case> cases = {
      {"one frame", heading, {{'I', {0x00, 0x00, 0x34, 0x12}}}, 0},
      {"no data", unitFrame('V', {}), {{'V', {}}}, 0},
      {"255 data bytes", longest, {{'D', std::vector<std::uint8_t>(255, 'x')}}, 0},
      {"noise before", "\x01\x7E\r\r~garbage\n" + heading, {{'I', {0x00, 0x00, 0x34, 0x12}}}, 0},
      {"text line before", "\r\n$PRI,DRM,boot ~ok\r\n" + heading, {{'I', {0x00, 0x00, 0x34, 0x12}}}, 0},
      // The frame's header shares the text line's carriage return and line feed.
      {"text line running into a frame", "\r\n$PRI,calibrating" + heading, {{'I', {0x00, 0x00, 0x34, 0x12}}}, 0},
      {"text line holding a frame mark", "\r\n$PRI,~~~\r\n", {}, 0},
      // A frame's header needs its carriage return.
      {"text line ended by a bare line feed", "\r\n$PRI,ok\n" + heading.substr(2), {}, 0},
      {"checksum mismatch", damaged, {}, 1},
      {"mismatch, then a good frame", damaged + heading, {{'I', {0x00, 0x00, 0x34, 0x12}}}, 1},
      {"two frames back to back", unitFrame('P', {3, 1, 2, 3, 4}) + unitFrame('V', {}),
       {{'P', {3, 1, 2, 3, 4}}, {'V', {}}}, 0},
      {"carriage returns before the header", "\r\r\r" + heading, {{'I', {0x00, 0x00, 0x34, 0x12}}}, 0},
      {"frame cut short, then a frame", heading.substr(0, 6) + heading,
       // The cut frame swallows the next frame's bytes as its data and
       // fails its checksum; what follows the swallowed part is found again.
       {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavFrameReceiver receiver;
    const Fed fed = feedAll(receiver, c.stream);
    EXPECT_EQ(fed.frames, c.frames);
    EXPECT_EQ(fed.mismatches, c.mismatches);
  }
}

TEST(NavFrameTest, ReceiverKeepsAPartialFrameUntilReset) {
  const std::string heading = unitFrame('I', {0x00, 0x00, 0x34, 0x12});
  NavFrameReceiver receiver;
  EXPECT_TRUE(receiver.idle());
  // After any proper prefix the receiver is not idle; the rest completes exactly one frame and
  // makes it idle again.
  for (std::size_t cut = 1; cut < heading.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_TRUE(feedAll(receiver, heading.substr(0, cut)).frames.empty());
    EXPECT_FALSE(receiver.idle());
    EXPECT_EQ(feedAll(receiver, heading.substr(cut)).frames.size(), 1U);
    EXPECT_TRUE(receiver.idle());
  }
  feedAll(receiver, heading.substr(0, 7));
  // reset drops the partial frame, so the bytes after the cut have no header and yield nothing.
  receiver.reset();
  EXPECT_TRUE(receiver.idle());
  EXPECT_TRUE(feedAll(receiver, heading.substr(7)).frames.empty()) << "the rest alone is no frame";
  EXPECT_EQ(feedAll(receiver, heading).frames.size(), 1U);
}

TEST(NavFrameTest, LittleEndianValuesStayInsideTheData) {
  const std::vector<std::uint8_t> data{0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(navUint16At(data, 0), 0x5678);
  EXPECT_EQ(navUint16At(data, 6), 0xFFFF);
  EXPECT_FALSE(navUint16At(data, 7));
  EXPECT_FALSE(navUint16At(data, 8));
  // An offset near the size_t maximum is refused, so the bounds check does not wrap around.
  EXPECT_FALSE(navUint16At(data, static_cast<std::size_t>(-1)));
  EXPECT_EQ(navInt32At(data, 0), 0x12345678);
  // 0xFFFFFFFE read as a signed 32-bit value is -2.
  EXPECT_EQ(navInt32At(data, 4), -2);
  EXPECT_FALSE(navInt32At(data, 5));
  EXPECT_FALSE(navInt32At({}, 0));
  EXPECT_FALSE(navInt32At(bytesOf("abc"), 0));
}

}  // namespace
}  // namespace corvanta
