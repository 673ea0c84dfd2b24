/*
 * Tests NavFrameChannel over a scripted transport whose counter serves as the clock. It covers
 * assembling frames from split, trickled or batched reads, and the receive statuses for time-outs,
 * checksum errors, text noise, unplugging and device errors. Other cases check that time-limited
 * waits stay bounded under endless input, and that answers are checked by length and other frames
 * are dropped while waiting. The rest cover the three-try request and its bytes sent, the send
 * limit, and discarding input until the line goes quiet. Time moves only through script delays and
 * the channel's own pauses, so the timing assertions are exact.
 */
#include "devices/navigation/nav_frame_channel.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/scripted_transport.h"
#include "support/simulated_navigation_unit.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::positionFrame;
using testing::ScriptedTransport;
using testing::unitFrame;

// Four data bytes, a length the 'I' answer accepts.
const std::vector<std::uint8_t> kHeadingData{0x00, 0x00, 0x34, 0x12};

// One step of a script: bytes (or a status) arriving `delay` after the
// step before.
struct Step {
  std::string bytes;
  TransportStatus status = TransportStatus::Ok;
  // Measured from the step before, so a script's absolute times are the running sum of its delays.
  std::chrono::milliseconds delay{0};
};

// A channel over a scripted transport whose counter is the clock.
struct ScriptedChannel {
  // Steps are queued in order as byte chunks or status events.
  explicit ScriptedChannel(const std::vector<Step>& script = {}) {
    for (const Step& step : script) {
      if (step.status == TransportStatus::Ok) transport.bytes(step.bytes, step.delay);
      else transport.status(step.status, step.delay);
    }
  }
  ScriptedTransport transport;
  // The channel reads time from transport.now, and pausing advances it, so no test sleeps for
  // real. transport is declared before channel, so it already exists when the channel takes a
  // reference to it.
  NavFrameChannel channel{transport, NavigationUnitClock{[this] { return transport.now; },
                                                         [this](std::chrono::milliseconds pause) { transport.now += pause; }}};
};

TEST(NavFrameChannelTest, FrameSplitAtEveryByteBoundary) {
  const std::string frame = unitFrame('I', kHeadingData);
  const NavFrame expected{'I', kHeadingData};
  struct Gap {
    std::chrono::milliseconds between;
    bool oneCall;  // the frame completes within one receiveFrame
  };
  // The unit sends a frame in one go: a pause of up to 30 ms inside it is
  // waited for; after a longer one the call gives up, keeping the part, and
  // the next call completes the frame.
  for (const Gap gap : {Gap{0ms, true}, Gap{25ms, true}, Gap{45ms, false}}) {
    for (std::size_t cut = 1; cut < frame.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + ", gap " + std::to_string(gap.between.count()) + " ms");
      ScriptedChannel scripted;
      // The first part arrives at 10 ms and the rest after the gap. 25 ms stays within the 30 ms
      // pause allowed inside a frame, while 45 ms does not.
      scripted.transport.bytes(frame.substr(0, cut), 10ms).bytes(frame.substr(cut), gap.between);
      NavReply reply = scripted.channel.receiveFrame(100ms);
      if (!gap.oneCall) {
        EXPECT_EQ(reply.status, NavStatus::Missed);
        reply = scripted.channel.receiveFrame(100ms);
      }
      EXPECT_EQ(reply.status, NavStatus::Ok);
      EXPECT_EQ(reply.frame, expected);
      // Nothing may be left unread, so a call never reads past the frame it returns.
      EXPECT_TRUE(scripted.transport.exhausted());
    }
  }
}

TEST(NavFrameChannelTest, ByteByByteAndBackToBack) {
  const std::string heading = unitFrame('I', kHeadingData);
  ScriptedChannel scripted;
  // Bytes arrive 20 ms apart, inside the in-frame pause, so this frame is built one byte at a time
  // in a single call.
  for (const char byte : heading) scripted.transport.bytes(std::string(1, byte), 20ms);
  // Two frames and the start of a third in one read: the rest waits in the
  // channel for the next calls.
  const std::string position = positionFrame(-5, 7, 9);
  scripted.transport.bytes(unitFrame('V', {}) + position + heading.substr(0, 4), 50ms).bytes(heading.substr(4), 20ms);
  EXPECT_EQ(scripted.channel.receiveFrame(100ms).frame, (NavFrame{'I', kHeadingData}));
  EXPECT_EQ(scripted.channel.receiveFrame(100ms).frame, (NavFrame{'V', {}}));
  // A frame already in the buffer is returned even with a zero time-out.
  EXPECT_EQ(scripted.channel.receiveFrame(0ms).frame.command, 'W') << "buffered: no wait needed";
  EXPECT_EQ(scripted.channel.receiveFrame(100ms).frame, (NavFrame{'I', kHeadingData}));
}

TEST(NavFrameChannelTest, ReceiveResults) {
  const std::string heading = unitFrame('I', kHeadingData);
  std::string damaged = heading;
  damaged.back() = static_cast<char>(damaged.back() ^ 0x40);
  struct Case {
    const char* name;
    std::vector<Step> script;
    std::vector<NavStatus> results;  // of successive receiveFrame(100 ms)
  };
  // The time-out is inclusive: a first byte at exactly 100 ms is received, while at 101 ms the
  // call misses and the next one gets the frame. A checksum error is Missed, not Failed. Text
  // lines are skipped, and a trailing partial line only times out. Closed or Failed from the
  // transport is Failed, even partway through a frame.
  const std::vector<Case> cases = {
      {"first byte at the time-out's end", {{heading, TransportStatus::Ok, 100ms}}, {NavStatus::Ok}},
      {"first byte after the time-out", {{heading, TransportStatus::Ok, 101ms}}, {NavStatus::Missed, NavStatus::Ok}},
      {"checksum mismatch, then a good frame", {{damaged + heading}}, {NavStatus::Missed, NavStatus::Ok}},
      {"text lines between frames", {{"\r\n$PRI,ready\r\n" + heading + "\r\n$PRI,x"}}, {NavStatus::Ok, NavStatus::Missed}},
      {"unplugged while idle", {{"", TransportStatus::Closed}}, {NavStatus::Failed}},
      {"unplugged mid-frame", {{heading.substr(0, 7)}, {"", TransportStatus::Closed}}, {NavStatus::Failed}},
      {"device error", {{"", TransportStatus::Failed}}, {NavStatus::Failed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedChannel scripted(c.script);
    // Each case makes successive calls on one channel, so bytes left by one call feed the next.
    for (const NavStatus expected : c.results) EXPECT_EQ(scripted.channel.receiveFrame(100ms).status, expected);
  }
}

TEST(NavFrameChannelTest, NoiseThatNeverMakesAFrameEndsTheWait) {
  ScriptedChannel scripted;
  // A frame header announcing 255 bytes, then bytes trickling in for ever
  // (every 25 ms, each within the next-byte time-out): the call gives up.
  scripted.transport.bytes("\r\n~D\xFF");
  // 400 × 25 ms = 10 s of trickle; the bound checks the call gives up within kFrameTimeLimit after
  // its own time-out.
  for (int i = 0; i < 400; ++i) scripted.transport.bytes("x", 25ms);
  EXPECT_EQ(scripted.channel.receiveFrame(100ms).status, NavStatus::Missed);
  EXPECT_LE(scripted.transport.now, 100ms + NavFrameChannel::kFrameTimeLimit);
}

TEST(NavFrameChannelTest, AnswerLengths) {
  struct Case {
    char command;
    std::size_t length;
    bool fits;
  };
  // Pairs sit on each side of every accepted length, so an off-by-one in either direction fails.
  const std::vector<Case> cases = {
      {'D', 0, true},   {'D', 200, true}, {'C', 12, true}, {'C', 11, false}, {'C', 13, false},
      {'^', 25, true},  {'^', 24, false}, {'G', 1, true},  {'G', 0, false},  {'G', 2, false},
      {'V', 0, true},   {'V', 5, false},  {'P', 5, true},  {'P', 4, false},  {'I', 4, true},
      {'I', 8, true},   {'I', 3, false},  {'W', 25, true}, {'W', 26, true},  {'W', 24, false},
      {'W', 27, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.command) + " with " + std::to_string(c.length) + " bytes");
    EXPECT_EQ(navAnswerLengthFits(c.command, c.length), c.fits);
    ScriptedChannel scripted;
    // The data is filled with spaces (0x20), so only its length differs between cases.
    scripted.transport.bytes(unitFrame(c.command, std::vector<std::uint8_t>(c.length, 0x20)));
    const NavReply reply = scripted.channel.awaitAnswer(c.command, 100ms);
    // A well-formed frame of the wrong length is treated as no answer, so awaitAnswer reports
    // Missed.
    EXPECT_EQ(reply.status, c.fits ? NavStatus::Ok : NavStatus::Missed);
    if (c.fits) {
      EXPECT_EQ(reply.frame.data.size(), c.length);
    }
  }
}

TEST(NavFrameChannelTest, AwaitAnswerDropsOtherFrames) {
  ScriptedChannel scripted;
  // The 'I' answer arrives last, at 60 ms, after a position frame, a 'P' frame and another
  // position frame, all of which must be dropped.
  scripted.transport.bytes(positionFrame(1, 2, 3)).bytes(unitFrame('P', {2, 0, 0, 0, 0}), 20ms)
      .bytes(positionFrame(4, 5, 6), 20ms).bytes(unitFrame('I', kHeadingData), 20ms);
  const NavReply reply = scripted.channel.awaitAnswer('I', 100ms);
  EXPECT_EQ(reply.status, NavStatus::Ok);
  EXPECT_EQ(reply.frame, (NavFrame{'I', kHeadingData}));
}

TEST(NavFrameChannelTest, AwaitAnswerEndsWhileOtherFramesKeepComing) {
  ScriptedChannel scripted;
  // Position frames every 10 ms and never the answer asked for.
  for (int i = 0; i < 500; ++i) scripted.transport.bytes(positionFrame(i, i, 0), 10ms);
  EXPECT_EQ(scripted.channel.awaitAnswer('I', 100ms).status, NavStatus::Missed);
  EXPECT_LE(scripted.transport.now, 100ms + NavFrameChannel::kFrameTimeLimit);
  // What came after the wait is still there.
  EXPECT_EQ(scripted.channel.receiveFrame(100ms).frame.command, 'W');
}

TEST(NavFrameChannelTest, AwaitAnswerEndsWithBufferedFramesAndATricklingOne) {
  // Reads that end inside a frame keep bytes buffered after every frame the
  // wait drops; behind them a frame of 255 bytes trickles in for ever. The
  // wait still ends at its limit, not at a limit of the last frame's own.
  std::string stream;
  for (int i = 0; i < 30; ++i) stream += positionFrame(i, i, 0);
  stream += "\r\n~D\xFF";
  ScriptedChannel scripted;
  scripted.transport.bytes(stream.substr(0, 10));
  // 31-byte chunks make reads end inside frames, so bytes stay buffered after each dropped frame.
  for (std::size_t at = 10; at < stream.size(); at += 31) scripted.transport.bytes(stream.substr(at, 31), 15ms);
  for (int i = 0; i < 400; ++i) scripted.transport.bytes("x", 25ms);
  EXPECT_EQ(scripted.channel.awaitAnswer('I', 100ms).status, NavStatus::Missed);
  EXPECT_LE(scripted.transport.now, 100ms + NavFrameChannel::kFrameTimeLimit);
}

TEST(NavFrameChannelTest, RequestTriesThreeTimes) {
  const std::string request = unitFrame('C', {});
  const std::string answer = unitFrame('C', std::vector<std::uint8_t>(12, 0));
  std::string damaged = answer;
  damaged.back() = static_cast<char>(damaged.back() + 1);
  struct Case {
    const char* name;
    std::vector<Step> script;
    NavStatus status;
    int framesSent;
  };
  // Tries start at 0, 100 and 200 ms and the last one ends at 300 ms, so 350 ms is too late.
  // Damaged answers at 5, 105 and 205 ms spoil one try each. An unplugged transport ends the
  // request after one frame, with no retry.
  const std::vector<Case> cases = {
      {"answered at once", {{answer, TransportStatus::Ok, 5ms}}, NavStatus::Ok, 1},
      // The first try waits 100 ms, the second until 200 ms.
      {"answered on the second try", {{answer, TransportStatus::Ok, 150ms}}, NavStatus::Ok, 2},
      {"answered on the third try", {{answer, TransportStatus::Ok, 250ms}}, NavStatus::Ok, 3},
      {"never answered", {}, NavStatus::Missed, 3},
      {"answered too late", {{answer, TransportStatus::Ok, 350ms}}, NavStatus::Missed, 3},
      {"damaged answers", {{damaged, TransportStatus::Ok, 5ms},
                           {damaged, TransportStatus::Ok, 100ms},
                           {damaged, TransportStatus::Ok, 100ms}},
       NavStatus::Missed, 3},
      {"answers of the wrong length", {{unitFrame('C', {1, 2}), TransportStatus::Ok, 5ms},
                                       {unitFrame('C', {1, 2}), TransportStatus::Ok, 100ms},
                                       {unitFrame('C', {1, 2}), TransportStatus::Ok, 100ms}},
       NavStatus::Missed, 3},
      {"unplugged", {{"", TransportStatus::Closed, 5ms}}, NavStatus::Failed, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedChannel scripted(c.script);
    const NavReply reply = scripted.channel.request('C');
    EXPECT_EQ(reply.status, c.status);
    std::string expectedWritten;
    // The request frame is written once per try, so the written bytes count the tries.
    for (int i = 0; i < c.framesSent; ++i) expectedWritten += request;
    EXPECT_EQ(scripted.transport.written, expectedWritten);
  }
}

TEST(NavFrameChannelTest, SendFrameRefusesMoreDataThanTheUnitTakes) {
  ScriptedChannel scripted;
  // 101 data bytes are refused before anything is written; 100 is the largest length
  // encodeNavFrame accepts.
  EXPECT_EQ(scripted.channel.sendFrame('P', std::vector<std::uint8_t>(101, 0)), NavStatus::Failed);
  EXPECT_TRUE(scripted.transport.written.empty());
  const std::vector<std::uint8_t> configuration{3, 0x7E, 0x04, 0, 0};
  EXPECT_EQ(scripted.channel.sendFrame('P', configuration), NavStatus::Ok);
  EXPECT_EQ(scripted.transport.written, unitFrame('P', configuration));
}

TEST(NavFrameChannelTest, DiscardUntilQuiet) {
  ScriptedChannel scripted;
  // Ten frames 20 ms apart, then a 200 ms pause before 'V'; the 50 ms quiet is reached inside the
  // pause.
  for (int i = 0; i < 10; ++i) scripted.transport.bytes(positionFrame(i, i, 0), 20ms);
  scripted.transport.bytes(unitFrame('V', {}), 200ms);
  scripted.channel.discardUntilQuiet(50ms, 1000ms);
  EXPECT_EQ(scripted.channel.receiveFrame(500ms).frame.command, 'V') << "what came after the pause is kept";

  ScriptedChannel endless;
  // 500 × 20 ms = 10 s of frames that never pause. Discarding ends by limit + quiet +
  // kFrameTimeLimit and leaves input unread.
  for (int i = 0; i < 500; ++i) endless.transport.bytes(positionFrame(i, i, 0), 20ms);
  endless.channel.discardUntilQuiet(50ms, 1000ms);
  EXPECT_LE(endless.transport.now, 1000ms + 50ms + NavFrameChannel::kFrameTimeLimit);
  EXPECT_FALSE(endless.transport.exhausted());
}

}  // namespace
}  // namespace corvanta
