/*
 * Tests NavigationUnitLink against a simulated unit on a scripted serial port, in counted time.
 * Bench holds the simulated unit, the clock and a record of everything done to the port. BenchPort
 * is the SerialLink that Bench::opener hands to the link: it passes each written host frame to the
 * unit and queues the answers and streamed position frames by the time they arrive, and its reads
 * move the counted clock forward. BenchLink builds a link on a fresh Bench, and every test case
 * makes its own BenchLink. The tests check the command letters sent, the line rate of each
 * command, the payload bytes, the retries and the results of open, checkPresence, readPosition,
 * orient and calibrate.
 */
#include "devices/navigation/navigation_unit_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "support/simulated_navigation_unit.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testing::HostFrame;
using testing::HostFrameSplitter;
using testing::positionFrame;
using testing::SimulatedNavigationUnit;

// The simulated unit on the other end of a scripted serial line, in
// counted time: answers arrive a few milliseconds after the request, reads
// that find nothing take their whole time-out, and once started the unit
// streams the positions of `stream` every 100 ms.
struct Bench {
  // The tests and BenchPort read the unit's started flag, baudRate and received log.
  SimulatedNavigationUnit unit;
  // Counted time. Only reads and the clock's sleep move it, so no test waits in real time.
  milliseconds now{0};
  // Each answer is queued this long after the write that asked for it.
  milliseconds answerDelay{5};
  // Each port delivers these once, in order, starting from the first one. A port opened later
  // starts again from the first position.
  std::vector<NavPosition> stream;
  // The length passed to positionFrame, so tests can stream frames that are too short or too long.
  std::size_t streamLength = 25;

  // What happened to the port.
  std::vector<int> openRates;
  std::vector<int> rateChanges;
  // Every pause the link asked the clock for, in order.
  std::vector<milliseconds> sleeps;
  // True from BenchPort's construction to its destruction; tests use it to check that the link
  // released the port.
  bool portOpen = false;
  bool refuseOpen = false;
  bool unplugged = false;
  // Writes are still counted, but the unit hears nothing.
  bool writesTimeOut = false;
  // Counts every write made while plugged in, including writes that time out.
  int writes = 0;

  // The returned clock captures this. BenchLink declares bench before link, so the Bench exists
  // before the link and outlives it.
  NavigationUnitClock clock() {
    return {[this] { return now; }, [this](milliseconds pause) {
              sleeps.push_back(pause);
              now += pause;
            }};
  }
  // Defined after BenchPort, because it constructs one.
  SerialLinkOpener opener();
};

class BenchPort final : public SerialLink {
 public:
  BenchPort(Bench& bench, int baudRate) : bench_(bench), baudRate_(baudRate) { bench_.portOpen = true; }
  ~BenchPort() override { bench_.portOpen = false; }

  // Queues the positions that fall due before this read's time-out ends, so a frame can arrive
  // during the read. If the earliest chunk arrives after now plus the time-out, the whole time-out
  // passes and the read returns TimedOut. Otherwise time jumps to that chunk's arrival and up to
  // buffer.size() of its bytes are handed out. Example: an answer due at 5 ms, now at 0 and a 100
  // ms time-out give now 5 and the answer's bytes.
  TransportResult read(std::span<char> buffer, milliseconds timeout) override {
    if (bench_.unplugged) return {TransportStatus::Closed, 0};
    scheduleStream(bench_.now + timeout);
    if (incoming_.empty() || incoming_.front().first > bench_.now + timeout) {
      bench_.now += timeout;
      return {TransportStatus::TimedOut, 0};
    }
    auto& [arrival, bytes] = incoming_.front();
    // A chunk that is already due leaves now unchanged, so time never runs backwards.
    bench_.now = std::max(bench_.now, arrival);
    const std::size_t count = std::min(buffer.size(), bytes.size());
    std::memcpy(buffer.data(), bytes.data(), count);
    // The rest of a chunk larger than the buffer stays at the front for the next read.
    bytes.erase(0, count);
    if (bytes.empty()) incoming_.pop_front();
    return {TransportStatus::Ok, count};
  }
  // The splitter may hold a partial frame across writes. Each whole frame is answered by the unit
  // at this port's current rate, and the answer is queued answerDelay after now.
  TransportResult write(std::span<const char> bytes, milliseconds) override {
    if (bench_.unplugged) return {TransportStatus::Closed, 0};
    ++bench_.writes;
    if (bench_.writesTimeOut) return {TransportStatus::TimedOut, 0};
    for (const HostFrame& frame : splitter_.feed(std::string(bytes.data(), bytes.size()))) {
      const bool wasStarted = bench_.unit.started;
      const std::string answer = bench_.unit.answer(frame, baudRate_);
      if (!answer.empty()) arrive(bench_.now + bench_.answerDelay, answer);
      // Only the frame that starts the unit schedules the first position, 100 ms later.
      if (!wasStarted && bench_.unit.started) nextPositionAt_ = bench_.now + 100ms;
    }
    return {TransportStatus::Ok, bytes.size()};
  }
  // Always Ok and does nothing, so no queued answer is thrown away.
  TransportStatus drain(milliseconds) override { return TransportStatus::Ok; }
  std::string lastError() const override { return bench_.unplugged ? "bench port: unplugged" : ""; }
  // Only this port's rate changes. Frames written afterwards are answered at the new rate, and
  // streamed positions arrive only while it matches the unit's rate.
  TransportStatus setBaudRate(int baudRate) override {
    bench_.rateChanges.push_back(baudRate);
    baudRate_ = baudRate;
    return TransportStatus::Ok;
  }
  int baudRate() const override { return baudRate_; }

 private:
  // Keeps incoming_ sorted by arrival time. The walk stops at the first chunk that is not later,
  // so chunks with equal times keep their order. Example: inserting 50 into [5, 100] steps back
  // past 100 and lands between the two.
  void arrive(milliseconds at, const std::string& bytes) {
    auto place = incoming_.end();
    while (place != incoming_.begin() && std::prev(place)->first > at) --place;
    incoming_.insert(place, {at, bytes});
  }
  // Moves each position due by `until` into the queue, 100 ms apart. A position that falls due
  // while the rates differ is used up but never delivered.
  void scheduleStream(milliseconds until) {
    while (bench_.unit.started && streamed_ < bench_.stream.size() && nextPositionAt_ <= until) {
      const NavPosition& position = bench_.stream[streamed_++];
      if (baudRate_ == bench_.unit.baudRate) {
        arrive(nextPositionAt_, positionFrame(position.x, position.y, position.rawHeading, bench_.streamLength));
      }
      nextPositionAt_ += 100ms;
    }
  }

  Bench& bench_;
  // The line rate on the port's side, compared with the unit's rate for every answer and position.
  int baudRate_;
  HostFrameSplitter splitter_;
  // Chunks of bytes with their arrival times, earliest first.
  std::deque<std::pair<milliseconds, std::string>> incoming_;
  // The index in bench_.stream of the next position to schedule.
  std::size_t streamed_ = 0;
  milliseconds nextPositionAt_{0};
};

// Every open must name /dev/ttyUSB0. The opener records the rate, then either refuses with a
// message or returns a BenchPort at that rate.
SerialLinkOpener Bench::opener() {
  return [this](const std::string& path, int baudRate) {
    EXPECT_EQ(path, "/dev/ttyUSB0");
    openRates.push_back(baudRate);
    if (refuseOpen) return SerialLinkOpenResult{nullptr, "No serial device /dev/ttyUSB0."};
    return SerialLinkOpenResult{std::make_unique<BenchPort>(*this, baudRate), {}};
  };
}

// The member order matters: bench is built first, so the opener and clock given to link point at a
// live Bench.
struct BenchLink {
  Bench bench;
  NavigationUnitLink link{"/dev/ttyUSB0", bench.opener(), bench.clock()};
};

// Narrows each int to one byte, for writing expected payloads as literals.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> result;
  for (const int value : values) result.push_back(static_cast<std::uint8_t>(value));
  return result;
}

TEST(NavigationUnitLinkTest, ConnectsAt9600AndMovesTheUnitTo38400) {
  BenchLink b;
  const std::optional<std::uint16_t> heading = b.link.open(1150, 0x1234);
  ASSERT_EQ(heading, 0x4000);
  EXPECT_TRUE(b.link.isOpen());
  EXPECT_EQ(b.bench.unit.commandLetters(), "DCGVPI");
  EXPECT_EQ(b.bench.openRates, std::vector<int>{9600});
  EXPECT_EQ(b.bench.rateChanges, std::vector<int>{38400});
  EXPECT_EQ(b.link.baudRate(), 38400);
  for (const auto& received : b.bench.unit.received) {
    SCOPED_TRACE(std::string(1, received.command));
    EXPECT_TRUE(received.heard);
    const bool beforeSwitch = received.command == 'D' || received.command == 'C' || received.command == 'G';
    EXPECT_EQ(received.lineBaudRate, beforeSwitch ? 9600 : 38400);
  }
  EXPECT_EQ(b.bench.unit.all('G').at(0).data, bytes({3}));
  EXPECT_TRUE(b.bench.unit.all('V').at(0).data.empty()) << "V without data starts the unit";
  // Mode 3, stride 1150 = 0x047E, heading offset -0x1234 = 0xEDCC, little-endian.
  EXPECT_EQ(b.bench.unit.all('P').at(0).data, bytes({3, 0x7E, 0x04, 0xCC, 0xED}));
  // The reference kept is the one passed to open, not the heading the unit answered.
  EXPECT_EQ(b.link.headingReference(), 0x1234);
  // A pause after the switch, and the wait for quiet before it.
  EXPECT_NE(std::find(b.bench.sleeps.begin(), b.bench.sleeps.end(), 30ms), b.bench.sleeps.end());

  b.link.close();
  EXPECT_FALSE(b.link.isOpen());
  EXPECT_FALSE(b.bench.portOpen);
  // The rate found is kept: the next connection starts at 38400 and sends no G.
  b.bench.unit.received.clear();
  // The link remembers 38400, so it opens there directly and needs no G.
  ASSERT_TRUE(b.link.open(1150, 0));
  EXPECT_EQ(b.bench.openRates, (std::vector<int>{9600, 38400}));
  EXPECT_EQ(b.bench.unit.commandLetters(), "DCVPI");
}

// The cases show the rules. The stride is clamped to 0 through 65535: 200000 gives 0xFFFF and -5
// gives 0. The reference is negated modulo 65536: 1 gives 0xFFFF, 0xFFFF gives 0x0001 and 0x0100
// gives 0xFF00. Both go little-endian after the mode byte 3.
TEST(NavigationUnitLinkTest, ConfigurationCarriesStrideAndNegatedReference) {
  struct Case {
    std::int32_t strideMm;
    std::uint16_t reference;
    std::vector<std::uint8_t> sent;
  };
  const std::vector<Case> cases = {
      {1150, 0, bytes({3, 0x7E, 0x04, 0x00, 0x00})},
      {1, 1, bytes({3, 0x01, 0x00, 0xFF, 0xFF})},
      {65535, 0x8000, bytes({3, 0xFF, 0xFF, 0x00, 0x80})},
      // A stride from a calibration over very few steps does not wrap round.
      {200000, 0xFFFF, bytes({3, 0xFF, 0xFF, 0x01, 0x00})},
      {-5, 0x0100, bytes({3, 0x00, 0x00, 0x00, 0xFF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.strideMm) + " mm, reference " + std::to_string(c.reference));
    BenchLink b;
    ASSERT_TRUE(b.link.open(c.strideMm, c.reference));
    EXPECT_EQ(b.bench.unit.all('P').at(0).data, c.sent);
  }
}

// Three D requests go unheard at 9600, and the fourth, at 38400, is heard. The only rate change is
// the port's own, and no G is sent.
TEST(NavigationUnitLinkTest, UnitAt38400IsFoundOnTheSecondIdentification) {
  BenchLink b;
  b.bench.unit.baudRate = 38400;  // left there by an earlier session
  ASSERT_TRUE(b.link.open(1150, 0));
  const std::vector<testing::ReceivedCommand> identifications = b.bench.unit.all('D');
  ASSERT_EQ(identifications.size(), 4U);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(identifications[static_cast<std::size_t>(i)].heard) << "at 9600";
  EXPECT_TRUE(identifications[3].heard);
  EXPECT_EQ(identifications[3].lineBaudRate, 38400);
  EXPECT_EQ(b.bench.rateChanges, std::vector<int>{38400});
  EXPECT_EQ(b.bench.unit.count('G'), 0) << "already at 38400";
  EXPECT_EQ(b.link.baudRate(), 38400);
}

// The identification count shows the search. It is 1 when the first try is answered and 3 when all
// tries at one rate go unanswered. It is 4 when three tries at 38400 fail and one more after
// moving back to 9600 is answered.
TEST(NavigationUnitLinkTest, PresenceCheck) {
  struct Case {
    const char* name;
    int unitRate;        // 0: nothing answers
    int linkRateBefore;  // the rate the link has found so far
    bool present;
    std::vector<int> rateChanges;
    int identifications;
  };
  const std::vector<Case> cases = {
      {"unit at 9600", 9600, 9600, true, {}, 1},
      // At 9600 a silent port is not tried at 38400.
      {"unit at 38400, check at 9600", 38400, 9600, false, {}, 3},
      {"unit at 38400, check at 38400", 38400, 38400, true, {}, 1},
      // A unit power-cycled since: the check goes back to 9600 and finds it.
      {"unit at 9600, check at 38400", 9600, 38400, true, {9600}, 4},
      {"nothing there", 0, 9600, false, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BenchLink b;
    // Opening and closing leave the link's remembered rate at 38400. The fresh unit and the
    // cleared rateChanges make the counts below cover only the check.
    if (c.linkRateBefore == 38400) {
      // Find the unit at 38400 first, as an earlier connection would.
      b.bench.unit.baudRate = 38400;
      ASSERT_TRUE(b.link.open(1150, 0));
      b.link.close();
      b.bench.rateChanges.clear();
      b.bench.unit = SimulatedNavigationUnit{};
    }
    b.bench.unit.baudRate = c.unitRate;
    EXPECT_EQ(b.link.checkPresence(), c.present);
    EXPECT_EQ(b.bench.rateChanges, c.rateChanges);
    EXPECT_EQ(b.bench.unit.count('D'), c.identifications);
    // A presence check never starts the unit.
    EXPECT_EQ(b.bench.unit.count('G') + b.bench.unit.count('V') + b.bench.unit.count('P'), 0) << "not started";
    EXPECT_FALSE(b.bench.portOpen) << "closed after the check";
    EXPECT_FALSE(b.link.isOpen());
  }
}

// Over an open port the check sends only D and C. With all three D tries unanswered it fails, but
// the port stays open at 38400 with no rate change.
TEST(NavigationUnitLinkTest, PresenceCheckOverAnOpenPortKeepsItsRate) {
  BenchLink b;
  ASSERT_TRUE(b.link.open(1150, 0));
  b.bench.rateChanges.clear();
  b.bench.unit.received.clear();
  EXPECT_TRUE(b.link.checkPresence());
  EXPECT_EQ(b.bench.unit.commandLetters(), "DC");
  b.bench.unit.ignoreFirst['D'] = 3;
  EXPECT_FALSE(b.link.checkPresence()) << "the answer was lost";
  EXPECT_TRUE(b.bench.rateChanges.empty()) << "a running unit stays at its rate";
  EXPECT_TRUE(b.link.isOpen());
  EXPECT_EQ(b.link.baudRate(), 38400);
}

// The cases show the rules. The identification must contain the accepted name, in that exact case,
// anywhere in its text. With flag 0x0200 set, versions 1 through 8 pass. With it clear, versions 2
// through 8 pass and a ^ carrying one zero byte is sent. 0x01FF counts as clear.
TEST(NavigationUnitLinkTest, IdentificationAndVersionRules) {
  struct Case {
    const char* name;
    std::string identification;
    std::uint16_t version;
    std::uint16_t flags;
    bool accepted;
    bool sendsCaret;
  };
  const std::vector<Case> cases = {
      {"flag set, version 1", "Point Research DRM", 1, 0x0200, true, false},
      {"flag set, version 8", "Point Research DRM", 8, 0x0201, true, false},
      {"flag set, version 0", "Point Research DRM", 0, 0x0200, false, false},
      {"flag set, version 9", "Point Research DRM", 9, 0x0200, false, false},
      {"flag clear, version 1", "Point Research DRM", 1, 0x0000, false, false},
      {"flag clear, version 2", "Point Research DRM", 2, 0x0000, true, true},
      {"flag clear, version 8", "Point Research DRM", 8, 0x01FF, true, true},
      {"flag clear, version 9", "Point Research DRM", 9, 0x0000, false, false},
      {"identification in the middle", "DRM-4000 by Point Research Corp.", 5, 0x0200, true, false},
      {"not a navigation unit", "Garmin GPS 18x", 5, 0x0200, false, false},
      {"name in other case", "POINT RESEARCH", 5, 0x0200, false, false},
      {"empty identification", "", 5, 0x0200, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BenchLink b;
    b.bench.unit.identification = c.identification;
    b.bench.unit.version = c.version;
    b.bench.unit.flags = c.flags;
    EXPECT_EQ(b.link.checkPresence(), c.accepted);
    EXPECT_EQ(b.bench.unit.count('^') == 1, c.sendsCaret);
    if (c.sendsCaret) {
      EXPECT_EQ(b.bench.unit.all('^').at(0).data, bytes({0}));
    }
    // An answer is an answer: a device that is not a unit is not tried at
    // the other rate.
    EXPECT_TRUE(b.bench.rateChanges.empty());
    // The same bench is opened after the check, so open must follow the same acceptance rules.
    EXPECT_EQ(b.link.open(1150, 0).has_value(), c.accepted);
    EXPECT_EQ(b.link.isOpen(), c.accepted) << "a failed connection closes the port";
  }
}

// Every request that goes unanswered is sent three times before open gives up, closes the port and
// returns no heading. A capability answer of the wrong length also gets three tries. A G that
// echoes another code fails after one try.
TEST(NavigationUnitLinkTest, ConnectionFailures) {
  struct Case {
    const char* name;
    char silentCommand;  // never answered
    std::vector<std::uint8_t> wrongAnswer;
    char wrongCommand;
    std::string sentBeforeGivingUp;
  };
  const std::vector<Case> cases = {
      {"no capability answer", 'C', {}, 0, "DCCC"},
      {"capability of the wrong length", 0, std::vector<std::uint8_t>(11, 5), 'C', "DCCC"},
      {"rate change refused", 'G', {}, 0, "DCGGG"},
      {"rate change echoes another code", 0, bytes({2}), 'G', "DCG"},
      {"not started", 'V', {}, 0, "DCGVVV"},
      {"configuration not taken", 'P', {}, 0, "DCGVPPP"},
      {"no heading", 'I', {}, 0, "DCGVPIII"},
      {"heading answer too short for the heading", 0, bytes({0, 0, 7}), 'I', "DCGVPIII"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BenchLink b;
    // 1000 ignored tries means the command is never answered within a test.
    if (c.silentCommand != 0) b.bench.unit.ignoreFirst[c.silentCommand] = 1000;
    if (c.wrongCommand != 0) b.bench.unit.answerData[c.wrongCommand] = c.wrongAnswer;
    EXPECT_FALSE(b.link.open(1150, 0));
    EXPECT_EQ(b.bench.unit.commandLetters(), c.sentBeforeGivingUp);
    EXPECT_FALSE(b.link.isOpen());
    EXPECT_FALSE(b.bench.portOpen);
  }

  // With the opener refusing, both open and checkPresence fail, and lastError carries the opener's
  // message unchanged.
  BenchLink refused;
  refused.bench.refuseOpen = true;
  EXPECT_FALSE(refused.link.open(1150, 0));
  EXPECT_FALSE(refused.link.checkPresence());
  EXPECT_EQ(refused.link.lastError(), "No serial device /dev/ttyUSB0.");
}

// Every write times out, so three D tries at 9600, the switch and three at 38400 make six writes,
// and nothing else is sent.
TEST(NavigationUnitLinkTest, WritesThatTimeOutAreUnansweredTries) {
  BenchLink b;
  b.bench.writesTimeOut = true;  // a line held up by flow control
  EXPECT_FALSE(b.link.open(1150, 0));
  EXPECT_EQ(b.bench.writes, 6) << "three tries of D at each rate";
  EXPECT_EQ(b.bench.rateChanges, std::vector<int>{38400});
  EXPECT_FALSE(b.link.isOpen());
}

// Three positions are read: the int32 extremes and headings 0, 0xFFFF and 0x8000, which must come
// back unchanged. The text the unit sends before its answers must not be taken for a frame. Six
// reads leave room for reads that find nothing.
TEST(NavigationUnitLinkTest, ReadsStreamedPositions) {
  BenchLink b;
  b.bench.stream = {{10, -20, 0x0000}, {-300000, 2147483647, 0xFFFF}, {-2147483647 - 1, 5, 0x8000}};
  b.bench.unit.textBeforeAnswers = "\r\n$PRI,DRM,heartbeat\r\n";
  ASSERT_TRUE(b.link.open(1150, 0));
  std::vector<NavPosition> read;
  for (int i = 0; i < 6; ++i) {
    // A marker value, to prove that a read returning 0 does not touch its output.
    NavPosition position{1, 1, 1};
    const int result = b.link.readPosition(position);
    if (result == 1) {
      read.push_back(position);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(position, (NavPosition{1, 1, 1})) << "left alone";
    }
  }
  EXPECT_EQ(read, b.bench.stream);
}

// Frames of 25 or 26 bytes give 1, and 24 or 27 give 0. An unplugged port, or a link never opened,
// gives -1. Each case must also end within two reads' worth of time-outs.
TEST(NavigationUnitLinkTest, PositionFrameResults) {
  struct Case {
    const char* name;
    std::size_t frameLength;
    bool unplug;
    int result;
  };
  const std::vector<Case> cases = {
      {"25 bytes", 25, false, 1},
      {"26 bytes", 26, false, 1},
      {"24 bytes", 24, false, 0},
      {"27 bytes", 27, false, 0},
      {"unplugged", 25, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BenchLink b;
    b.bench.stream = {{1000, 2000, 0x4000}};
    b.bench.streamLength = c.frameLength;
    ASSERT_TRUE(b.link.open(1150, 0));
    b.bench.unplugged = c.unplug;
    NavPosition position;
    const milliseconds before = b.bench.now;
    int result = b.link.readPosition(position);
    if (result == 0 && c.result == 1) result = b.link.readPosition(position);  // the first frame may be late
    EXPECT_EQ(result, c.result);
    if (c.result == 1) {
      EXPECT_EQ(position, (NavPosition{1000, 2000, 0x4000}));
    }
    EXPECT_LE(b.bench.now - before, 2 * (NavigationUnitLink::kPositionTimeout + NavFrameChannel::kFrameTimeLimit));
  }
  BenchLink closed;
  NavPosition position;
  EXPECT_EQ(closed.link.readPosition(position), -1);
}

// Runs orient() with the unit answering `headings` to I, and with `answers`
// as the surveyor's answers to the retry prompt.
struct Orientation {
  // Empty when orient cancelled.
  std::optional<NavOrientation> result;
  // The P requests sent during orient, in order.
  std::vector<testing::ReceivedCommand> configurations;
  int headingRequests = 0;
  int prompts = 0;
};
// Loads the headings the unit answers to I, and clears the received log so only orient's commands
// are counted. The prompt answers from `answers` in order and returns false once they run out.
// Every call is counted.
Orientation orientWith(BenchLink& b, std::vector<std::uint16_t> headings, std::vector<bool> answers = {}) {
  b.bench.unit.headings = std::move(headings);
  b.bench.unit.headingsAnswered = 0;
  b.bench.unit.received.clear();
  Orientation orientation;
  orientation.result = b.link.orient([&] {
    const bool retry = static_cast<std::size_t>(orientation.prompts) < answers.size() &&
                       answers[static_cast<std::size_t>(orientation.prompts)];
    ++orientation.prompts;
    return retry;
  });
  orientation.configurations = b.bench.unit.all('P');
  orientation.headingRequests = b.bench.unit.count('I', true);
  return orientation;
}

// The cases show the rule. Orient sets mode 2 with no offset, then reads headings until three
// comparisons of consecutive readings are each within 545 modulo 65536, or until the 10th reading.
// The last reading becomes the reference, sent negated in a second P. Example: from 0x0100 to
// 8000, the change is 7744 * 3600 / 65536, which is 425.
TEST(NavigationUnitLinkTest, OrientWaitsForASteadyHeading) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> headings;
    int readings;
    std::uint16_t reference;
  };
  const std::vector<Case> cases = {
      {"steady at once", {8000}, 4, 8000},
      {"settles after turning", {100, 9000, 18000, 20000, 20100, 20645, 20300}, 7, 20300},
      // 545 apart is steady, 546 is not.
      {"at the limit", {1000, 1545, 2090, 2635}, 4, 2635},
      {"just over the limit", {1000, 1546, 2092, 2638, 3184, 3730, 4276, 4822, 5368, 5914, 6460}, 10, 5914},
      // Facing north the heading goes round through 0: that is steady too.
      {"steady across north", {65530, 10, 65300, 200}, 4, 200},
      // A heading that keeps drifting: the 10th reading counts.
      {"drifting", {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000}, 10, 9000},
      // Stable readings need not follow each other.
      {"steady now and then", {0, 100, 5000, 5100, 9000, 9100, 9900}, 6, 9100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BenchLink b;
    ASSERT_TRUE(b.link.open(1150, 0x0100));
    const Orientation orientation = orientWith(b, c.headings);
    ASSERT_TRUE(orientation.result);
    EXPECT_EQ(orientation.result->reference, c.reference);
    EXPECT_EQ(orientation.result->changeTenthsOfDegree, (static_cast<int>(c.reference) - 0x0100) * 3600 / 65536);
    EXPECT_EQ(orientation.headingRequests, c.readings);
    ASSERT_EQ(orientation.configurations.size(), 2U);
    EXPECT_EQ(orientation.configurations[0].data, bytes({2, 0, 0, 0, 0}));
    const auto offset = static_cast<std::uint16_t>(0x10000 - c.reference);
    EXPECT_EQ(orientation.configurations[1].data, bytes({2, 0, 0, offset & 0xFF, offset >> 8}));
    EXPECT_EQ(b.link.headingReference(), c.reference);
    EXPECT_EQ(orientation.prompts, 0);
  }
}

// Turns a change in 65536ths of a turn into tenths of a degree, truncating toward zero and without
// wrapping. Examples: 19 * 3600 / 65536 is 1.04, giving 1, and 0 to 65535 gives 3599 rather than
// -1.
TEST(NavigationUnitLinkTest, HeadingChange) {
  EXPECT_EQ(navHeadingChangeTenthsOfDegree(0, 16384), 900);
  EXPECT_EQ(navHeadingChangeTenthsOfDegree(16384, 0), -900);
  EXPECT_EQ(navHeadingChangeTenthsOfDegree(0, 65535), 3599);
  EXPECT_EQ(navHeadingChangeTenthsOfDegree(100, 100), 0);
  EXPECT_EQ(navHeadingChangeTenthsOfDegree(0, 18), 0) << "truncated";
  EXPECT_EQ(navHeadingChangeTenthsOfDegree(0, 19), 1);
}

// When a request goes unanswered after its three tries, the prompt is asked: true sends the
// request again, false cancels orient. Two lost heading requests need two prompts. On a link never
// opened, orient fails.
TEST(NavigationUnitLinkTest, OrientRetriesAndCancel) {
  struct Case {
    const char* name;
    char silent;
    int silentRequests;
    std::vector<bool> answers;
    bool oriented;
    int prompts;
  };
  const std::vector<Case> cases = {
      {"first configuration lost, Retry", 'P', 1, {true}, true, 1},
      {"first configuration lost, Cancel", 'P', 1, {false}, false, 1},
      {"heading lost, Retry", 'I', 2, {true, true}, true, 2},
      {"heading lost, Cancel", 'I', 1, {false}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BenchLink b;
    ASSERT_TRUE(b.link.open(1150, 0x0100));
    // Each unanswered request is three unanswered tries.
    b.bench.unit.ignoreFirst[c.silent] = 3 * c.silentRequests;
    const Orientation orientation = orientWith(b, {7000}, c.answers);
    EXPECT_EQ(orientation.result.has_value(), c.oriented);
    EXPECT_EQ(orientation.prompts, c.prompts);
    // A failed orient leaves the reference from open unchanged.
    EXPECT_EQ(b.link.headingReference(), c.oriented ? 7000 : 0x0100) << "a cancel keeps the old reference";
  }

  BenchLink notOpen;
  EXPECT_FALSE(notOpen.link.orient([] { return true; }));
}

// Each V carries five zero bytes. One lost try is retried with no prompt, but three lost tries
// make one lost request and ask the prompt.
TEST(NavigationUnitLinkTest, Calibrate) {
  struct Case {
    const char* name;
    int silentTries;
    std::vector<bool> answers;
    bool calibrated;
    int requestsSent;
  };
  const std::vector<Case> cases = {
      {"answered", 0, {}, true, 1},
      {"answered on the second try", 1, {}, true, 2},
      {"lost, Retry, answered", 3, {true}, true, 4},
      {"lost, Cancel", 3, {false}, false, 3},
      {"lost twice, Retry, Cancel", 6, {true, false}, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BenchLink b;
    ASSERT_TRUE(b.link.open(1150, 0));
    b.bench.unit.received.clear();
    b.bench.unit.ignoreFirst['V'] = c.silentTries;
    std::size_t prompts = 0;
    // The prompt returns the answers in order and false once they run out. prompts only counts
    // answers that were used.
    EXPECT_EQ(b.link.calibrate([&] { return prompts < c.answers.size() && c.answers[prompts++]; }), c.calibrated);
    EXPECT_EQ(b.bench.unit.count('V'), c.requestsSent);
    for (const auto& sent : b.bench.unit.all('V')) EXPECT_EQ(sent.data, bytes({0, 0, 0, 0, 0}));
  }
  BenchLink notOpen;
  EXPECT_FALSE(notOpen.link.calibrate([] { return true; }));
}

// With every read and write Closed, the prompt is still asked: two answers of Retry fail again,
// and the third call cancels. lastError then carries the port's message.
TEST(NavigationUnitLinkTest, UnpluggedUnitIsALinkFailureNotAnEndlessRetry) {
  BenchLink b;
  ASSERT_TRUE(b.link.open(1150, 0));
  b.bench.unplugged = true;
  int prompts = 0;
  EXPECT_FALSE(b.link.calibrate([&] { return ++prompts < 3; }));
  EXPECT_EQ(prompts, 3);
  EXPECT_EQ(b.link.lastError(), "bench port: unplugged");
}

}  // namespace
}  // namespace corvanta
