/*
 * Tests GarminLink's readFix and connect, gpsStatusText and the GPS trace, running the real
 * GarminUsbPipeTransport over ScriptedUsbPipes. Each test builds a fresh ScriptedLink, scripts
 * transfers and pipe statuses with delays on the pipes' clock, then calls connect or readFix and
 * checks the returned value, the fix, the bytes written, the recorded pauses and how far the clock
 * moved. The clock only moves when scripted items are consumed or when the link pauses, so time
 * limits such as kReadLimit and kSessionStartLimit can be checked exactly. readFix is expected to
 * return 1 with a fix, 0 without one and -1 when a pipe closes or fails.
 */
#include "devices/gps/garmin_link.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numbers>
#include <sstream>

#include "devices/gps/gps_trace.h"
#include "support/garmin_packets.h"
#include "support/scripted_usb_pipes.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::bulkTransfer;
using testing::garminPacketBytes;
using testing::interruptTransfer;
using testing::pvtPacket;
using testing::ScriptedUsbPipes;
using Pipe = ScriptedUsbPipes::Pipe;

// pvtPacket takes latitude and longitude in radians, so every position below is given in degrees
// and converted here.
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Munich, 48.1173 N 11.516667 E, with the given fix type and eph.
std::vector<std::uint8_t> munich(float eph, std::int16_t fixType = 3) {
  // The default fix type 3 is one that counts as a position. Types 0 and 1 do not.
  return pvtPacket(fixType, eph, radians(48.1173), radians(11.516667));
}

// Packet type 0, id 6, is the Session Started answer that connect waits for before it sends the
// start-PVT command. The trace test prints it as "PktType: 0, PktID: 6".
const std::vector<std::uint8_t> kSessionStarted = garminPacketBytes(0, 6, {0x78, 0x56, 0x34, 0x12});

// The link over the real packet layer over scripted pipes, with the pipes'
// counter as the clock and sleeps recorded instead of taken.
struct ScriptedLink {
  // The same now lambda drives both the transport's deadlines and the link's clock. The pause
  // lambda advances that clock, so scripted delays elapse without real waiting.
  explicit ScriptedLink(GpsTrace* trace = nullptr) {
    auto owned = std::make_unique<ScriptedUsbPipes>();
    // The raw pointer is taken before owned is moved into the transport. After the move it is the
    // test's only handle on the pipes.
    pipes = owned.get();
    // The lambdas capture this, so a ScriptedLink must stay where it was built. A copy or move
    // would leave them reading the original's fields.
    auto now = [this] { return pipes->now; };
    link = std::make_unique<GarminLink>(std::make_unique<GarminUsbPipeTransport>(std::move(owned), now), trace,
                                        GpsLinkClock{now,
                                                     [this](std::chrono::milliseconds pause) {
                                                       sleeps.push_back(pause);
                                                       pipes->now += pause;
                                                       // With giveUpWhenPausing set, the first pause flips
                                                       // givenUp, and the third lambda reports it to the
                                                       // link from then on.
                                                       if (giveUpWhenPausing) givenUp = true;
                                                     },
                                                     [this] { return givenUp; }});
  }
  // Owned by the transport inside link; valid as long as link lives.
  ScriptedUsbPipes* pipes;
  // Every pause the link asked for, in order.
  std::vector<std::chrono::milliseconds> sleeps;
  // Whoever waits for the link gives up at its first pause.
  bool giveUpWhenPausing = false;
  bool givenUp = false;
  // Declared last, so it is built after the fields its lambdas use.
  std::unique_ptr<GarminLink> link;
};

// Each case scripts one read and gives readFix's expected result and rounded accuracy: an eph of
// 3.4 gives 3, 3.6 gives 4 and 2.0 gives 2. The output starts as {1.0, 2.0, 3}, so any write on a
// failed read shows up.
TEST(GarminLinkTest, ReadFixResults) {
  struct Case {
    const char* name;
    std::function<void(ScriptedUsbPipes&)> script;
    int expected;
    std::int32_t accuracy;
  };
  const std::vector<Case> cases = {
      {"position on the interrupt pipe", [](ScriptedUsbPipes& p) { interruptTransfer(p, munich(3.4F)); }, 1, 3},
      {"position on the bulk pipe", [](ScriptedUsbPipes& p) { bulkTransfer(p, munich(3.6F)); }, 1, 4},
      {"other packets around it",
       [](ScriptedUsbPipes& p) {
         // Id 114 with 30 bytes is a packet the link must skip, both before and after the
         // position.
         interruptTransfer(p, garminPacketBytes(20, 114, std::vector<std::uint8_t>(30, 1)));
         interruptTransfer(p, munich(2.0F), 20ms);
         interruptTransfer(p, garminPacketBytes(20, 114, std::vector<std::uint8_t>(30, 1)), 20ms);
       },
       1, 2},
      {"silence", [](ScriptedUsbPipes&) {}, 0, 0},
      {"no fix yet", [](ScriptedUsbPipes& p) { interruptTransfer(p, munich(3.0F, 1)); }, 0, 0},
      {"unusable fix", [](ScriptedUsbPipes& p) { interruptTransfer(p, munich(3.0F, 0)); }, 0, 0},
      {"negative eph", [](ScriptedUsbPipes& p) { interruptTransfer(p, munich(-1.0F)); }, 0, 0},
      {"record one byte short",
       [](ScriptedUsbPipes& p) {
         // Header bytes 8 to 11 hold the data size. Dropping the last byte and setting the size to
         // 63 keeps the packet well formed, so only the record is short of its 64 bytes.
         std::vector<std::uint8_t> bytes = munich(3.0F);
         bytes.pop_back();
         bytes[8] = 63;
         interruptTransfer(p, bytes);
       },
       0, 0},
      {"truncated position packet",
       [](ScriptedUsbPipes& p) {
         const std::vector<std::uint8_t> bytes = munich(3.0F);
         // Forty bytes keep the header, which announces more data than follows.
         interruptTransfer(p, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 40));
       },
       0, 0},
      {"size larger than the bytes",
       [](ScriptedUsbPipes& p) { interruptTransfer(p, garminPacketBytes(20, 51, std::vector<std::uint8_t>(30), 64)); },
       0, 0},
      {"device gone mid-packet",
       [](ScriptedUsbPipes& p) {
         const std::vector<std::uint8_t> bytes = munich(3.0F);
         // The first 64 bytes fill one interrupt chunk of the 76-byte packet. The pipe then closes
         // before the rest arrives.
         p.transfer(Pipe::Interrupt, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 64));
         p.status(Pipe::Interrupt, TransportStatus::Closed, 10ms);
       },
       -1, 0},
      {"device gone after a position",
       [](ScriptedUsbPipes& p) {
         interruptTransfer(p, munich(3.0F));
         // A close after a valid position still makes the read return -1, not 1.
         p.status(Pipe::Interrupt, TransportStatus::Closed, 10ms);
       },
       -1, 0},
      {"device fails on the bulk pipe",
       [](ScriptedUsbPipes& p) {
         // Type 0, id 2, sends the transport to the bulk pipe, which is scripted to fail.
         interruptTransfer(p, garminPacketBytes(0, 2));
         p.status(Pipe::Bulk, TransportStatus::Failed);
       },
       -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLink scripted;
    c.script(*scripted.pipes);
    GpsFix out{1.0, 2.0, 3};
    EXPECT_EQ(scripted.link->readFix(false, out), c.expected);
    if (c.expected == 1) {
      EXPECT_NEAR(out.latitude, 48.1173, 1e-9);
      EXPECT_NEAR(out.longitude, 11.516667, 1e-9);
      EXPECT_EQ(out.accuracy, c.accuracy);
    } else {
      // On 0 or -1 the fix must compare equal to its initial value.
      EXPECT_EQ(out, (GpsFix{1.0, 2.0, 3})) << "a read without a fix leaves the output alone";
    }
  }
}

// Within one read the lowest eph wins, and an equal eph replaces the earlier one. A fix type 1
// record is never a candidate, even with eph 0.5, yet receiverStatus still reflects it because the
// status is taken from the last record.
TEST(GarminLinkTest, TheBestPositionOfARead) {
  ScriptedLink scripted;
  interruptTransfer(*scripted.pipes, pvtPacket(3, 6.0F, radians(-33.8), radians(151.2)));
  interruptTransfer(*scripted.pipes, pvtPacket(3, 2.0F, radians(-33.9), radians(151.3)), 50ms);
  interruptTransfer(*scripted.pipes, pvtPacket(3, 2.0F, radians(-34.0), radians(151.4)), 50ms);  // equal: later wins
  interruptTransfer(*scripted.pipes, pvtPacket(3, 9.0F, radians(-34.1), radians(151.5)), 50ms);
  interruptTransfer(*scripted.pipes, pvtPacket(1, 0.5F, radians(-34.2), radians(151.6)), 50ms);  // no fix
  GpsFix fix;
  ASSERT_EQ(scripted.link->readFix(false, fix), 1);
  EXPECT_NEAR(fix.latitude, -34.0, 1e-9);
  EXPECT_NEAR(fix.longitude, 151.4, 1e-9);
  EXPECT_EQ(fix.accuracy, 2);
  ASSERT_TRUE(scripted.link->receiverStatus().has_value());
  EXPECT_FALSE(scripted.link->receiverStatus()->hasPosition) << "the status is the last record's";
}

// Four hundred packets 10 ms apart make four seconds of traffic. The read must stop at kReadLimit,
// give or take one packet interval, and leave the rest unread.
TEST(GarminLinkTest, EndlessPacketsDoNotKeepAReadGoing) {
  ScriptedLink scripted;
  for (int i = 0; i < 400; ++i) {
    interruptTransfer(*scripted.pipes, garminPacketBytes(20, 114, std::vector<std::uint8_t>(30, 1)), 10ms);
  }
  GpsFix fix;
  EXPECT_EQ(scripted.link->readFix(false, fix), 0);
  EXPECT_FALSE(scripted.pipes->exhausted());
  EXPECT_LE(scripted.pipes->now, GarminLink::kReadLimit + 10ms);

  // Positions among them: the read still ends at its limit, with the best.
  ScriptedLink withFixes;
  // The eph falls from 400 to 1, so each record beats the one before. An accuracy below 400 shows
  // the read kept the best it saw before its limit rather than the first.
  for (int i = 0; i < 400; ++i) interruptTransfer(*withFixes.pipes, munich(static_cast<float>(400 - i)), 10ms);
  ASSERT_EQ(withFixes.link->readFix(false, fix), 1);
  EXPECT_LE(withFixes.pipes->now, GarminLink::kReadLimit + 10ms);
  EXPECT_LT(fix.accuracy, 400);
}

// Feet are rounded after conversion: 3 m is 9.84 ft, giving 10, and 25 m is 82.02 ft, giving 82.
// Without a position the text is the connecting one, whatever the unit.
TEST(GarminLinkTest, StatusText) {
  struct Case {
    GpsReceiverStatus status;
    LengthUnit unit;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{false, kUnknownGpsAccuracy}, LengthUnit::Metres, "GPS: Connecting..."},
      {{false, kUnknownGpsAccuracy}, LengthUnit::Feet, "GPS: Connecting..."},
      {{true, 3}, LengthUnit::Metres, "GPS Accuracy: \u00B13m"},
      {{true, 3}, LengthUnit::Feet, "GPS Accuracy: \u00B110ft"},   // 9.84 ft
      {{true, 0}, LengthUnit::Feet, "GPS Accuracy: \u00B10ft"},
      {{true, 25}, LengthUnit::Feet, "GPS Accuracy: \u00B182ft"},  // 82.02 ft
  };
  for (const Case& c : cases) EXPECT_EQ(gpsStatusText(c.status, c.unit), c.text);

  ScriptedLink scripted;
  // An eph of 4.6 rounds to an accuracy of 5 m.
  interruptTransfer(*scripted.pipes, munich(4.6F));
  GpsFix fix;
  ASSERT_EQ(scripted.link->readFix(false, fix), 1);
  ASSERT_TRUE(scripted.link->receiverStatus().has_value());
  EXPECT_EQ(gpsStatusText(*scripted.link->receiverStatus(), LengthUnit::Metres), "GPS Accuracy: \u00B15m");
  // Nothing more is scripted, so this read times out, and the status goes back to empty.
  EXPECT_EQ(scripted.link->readFix(false, fix), 0);
  EXPECT_FALSE(scripted.link->receiverStatus().has_value()) << "no record in that read";
}

// Each case gives connect's result, the number of writes and the number of retry pauses. Start
// Session is always the first write. The start-PVT command follows only after Session Started
// arrives, so cases that fail the handshake show a single write. Thirty-nine noise packets before
// Session Started still connect, forty do not.
TEST(GarminLinkTest, Connect) {
  struct Case {
    const char* name;
    std::function<void(ScriptedUsbPipes&)> script;
    bool connected;
    std::size_t writes;  // Start Session, then the start-PVT command
    std::size_t sleeps;
  };
  // Noise packets are type 20, id 253, 5 ms apart, none of them Session Started.
  const auto noise = [](ScriptedUsbPipes& p, int count) {
    for (int i = 0; i < count; ++i) interruptTransfer(p, garminPacketBytes(20, 253, {1, 2, 3}), 5ms);
  };
  const std::vector<Case> cases = {
      {"session and fix at once",
       [](ScriptedUsbPipes& p) {
         interruptTransfer(p, kSessionStarted, 5ms);
         interruptTransfer(p, munich(3.0F), 100ms);
       },
       true, 2, 0},
      {"noise before Session Started",
       [&](ScriptedUsbPipes& p) {
         noise(p, 39);
         interruptTransfer(p, kSessionStarted, 5ms);
         bulkTransfer(p, munich(3.0F), 100ms);
       },
       true, 2, 0},
      {"40 packets without Session Started",
       [&](ScriptedUsbPipes& p) {
         noise(p, 40);
         interruptTransfer(p, kSessionStarted, 5ms);
         interruptTransfer(p, munich(3.0F), 100ms);
       },
       false, 1, 0},
      {"no answer at all", [](ScriptedUsbPipes&) {}, false, 1, 0},
      {"fix on the third try",
       [](ScriptedUsbPipes& p) {
         interruptTransfer(p, kSessionStarted, 5ms);
         // A fix type 1 record is not yet a fix, so connect pauses and tries again.
         interruptTransfer(p, munich(3.0F, 1), 100ms);    // still searching
         interruptTransfer(p, munich(3.0F), 2000ms);
       },
       true, 2, 2},
      {"no fix in five tries",
       [](ScriptedUsbPipes& p) {
         interruptTransfer(p, kSessionStarted, 5ms);
         for (int i = 0; i < 8; ++i) interruptTransfer(p, munich(3.0F, 0), 1000ms);
       },
       false, 2, 5},
      {"only positions at 0, 0",
       [](ScriptedUsbPipes& p) {
         interruptTransfer(p, kSessionStarted, 5ms);
         // Positions at exactly 0, 0 are expected to leave connect without a fix.
         interruptTransfer(p, pvtPacket(3, 3.0F, 0.0, 0.0), 100ms);
       },
       false, 2, 4},
      {"unplugged during the handshake",
       [&](ScriptedUsbPipes& p) {
         noise(p, 3);
         // The pipe closes before Session Started, so connect fails without writing the start-PVT
         // command.
         p.status(Pipe::Interrupt, TransportStatus::Closed, 5ms);
       },
       false, 1, 0},
      {"unplugged while waiting for a fix",
       [](ScriptedUsbPipes& p) {
         interruptTransfer(p, kSessionStarted, 5ms);
         p.status(Pipe::Interrupt, TransportStatus::Closed, 100ms);
       },
       false, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLink scripted;
    c.script(*scripted.pipes);
    EXPECT_EQ(scripted.link->connect(), c.connected);
    ASSERT_EQ(scripted.pipes->written.size(), c.writes);
    // Every case expects at least one write, so index 0 always exists here.
    EXPECT_EQ(scripted.pipes->written[0], garminPacketBytes(0, 5)) << "Start Session";
    if (c.writes > 1) {
      EXPECT_EQ(scripted.pipes->written[1], garminPacketBytes(20, 10, {49, 0})) << "start PVT data";
    }
    EXPECT_EQ(scripted.sleeps.size(), c.sleeps);
    // Every recorded pause is exactly kConnectRetryPause.
    for (const auto pause : scripted.sleeps) EXPECT_EQ(pause, GarminLink::kConnectRetryPause);
  }
}

// The first retry pause sets givenUp, so connect must stop with exactly one pause recorded instead
// of going through all its tries.
TEST(GarminLinkTest, ConnectEndsWhenTheCallerGivesUp) {
  ScriptedLink scripted;
  scripted.giveUpWhenPausing = true;
  interruptTransfer(*scripted.pipes, kSessionStarted, 5ms);
  for (int i = 0; i < 8; ++i) interruptTransfer(*scripted.pipes, munich(3.0F, 0), 1000ms);   // no fix yet
  EXPECT_FALSE(scripted.link->connect());
  EXPECT_EQ(scripted.sleeps.size(), 1U) << "no try after the caller gave up";
}

// With nothing scripted, the handshake must end within kSessionStartLimit on the scripted clock
// and after at most kSessionStartPackets interrupt reads.
TEST(GarminLinkTest, ASilentReceiverFailsTheHandshakeInBoundedTime) {
  ScriptedLink scripted;
  EXPECT_FALSE(scripted.link->connect());
  EXPECT_LE(scripted.pipes->now, GarminLink::kSessionStartLimit);
  EXPECT_LE(scripted.pipes->interruptReads, GarminLink::kSessionStartPackets);
}

TEST(GarminLinkTest, ConnectFailsWhenAWriteFails) {
  for (const std::size_t failingWrite : {0U, 1U}) {
    SCOPED_TRACE(failingWrite == 0 ? "Start Session" : "start PVT data");
    ScriptedLink scripted;
    interruptTransfer(*scripted.pipes, kSessionStarted, 5ms);
    interruptTransfer(*scripted.pipes, munich(3.0F), 100ms);
    // writeResults holds one status per write in order: failingWrite Ok results, then Closed. The
    // write at index failingWrite fails, and connect must stop there, with that failed write still
    // recorded in written.
    scripted.pipes->writeResults.assign(failingWrite, TransportStatus::Ok);
    scripted.pipes->writeResults.push_back(TransportStatus::Closed);
    EXPECT_FALSE(scripted.link->connect());
    EXPECT_EQ(scripted.pipes->written.size(), failingWrite + 1);
  }
}

TEST(GarminLinkTest, FixFilterAndConnectStartingItAfresh) {
  // Ten accurate fixes, then a rough one: the fix filter drops it; after a
  // new connect the accuracy ring is empty and the rough fix is taken.
  ScriptedLink scripted;
  ScriptedUsbPipes& pipes = *scripted.pipes;
  GpsFix fix;
  for (int i = 0; i < 10; ++i) {
    // Ten fixes with eph 2 fill the accuracy ring with accuracy 2. The next fix with eph 9 is then
    // dropped.
    interruptTransfer(pipes, pvtPacket(3, 2.0F, radians(48.0 + i * 0.001), radians(11.5)), pipes.delayFromNow(100ms));
    ASSERT_EQ(scripted.link->readFix(false, fix), 1);
  }
  interruptTransfer(pipes, munich(9.0F), pipes.delayFromNow(100ms));
  EXPECT_EQ(scripted.link->readFix(false, fix), 0) << "dropped by the fix filter";

  interruptTransfer(pipes, kSessionStarted, pipes.delayFromNow(5ms));
  interruptTransfer(pipes, munich(9.0F), 100ms);
  // Only a connect that empties the ring lets the eph 9 fix through.
  EXPECT_TRUE(scripted.link->connect());
}

// Reads the whole file as bytes. A file that cannot be opened yields an empty string.
std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The trace gets one line per packet, and one extra line per position record with eph, latitude
// and longitude to six decimals. A read that ends by time out adds "Timeout". connect consumes the
// type 3 position, so the later readFix sees only the type 1 record at 0, 0, returns 0, and ends
// by timing out.
TEST(GarminLinkTest, TraceNamesEveryPacketAndPosition) {
  const testing::TemporaryFolder folder;
  const std::string path = folder / "state/corvanta/gps-trace.out";
  GpsTrace trace(path);
  trace.enable();
  ScriptedLink scripted(&trace);
  interruptTransfer(*scripted.pipes, kSessionStarted, 5ms);
  interruptTransfer(*scripted.pipes, garminPacketBytes(20, 114, {1, 2}), 50ms);
  bulkTransfer(*scripted.pipes, pvtPacket(3, 3.25F, radians(-33.856784), radians(-151.215297)), 50ms);
  interruptTransfer(*scripted.pipes, pvtPacket(1, 24.5F, 0.0, 0.0), 50ms);
  ASSERT_TRUE(scripted.link->connect());
  GpsFix fix;
  EXPECT_EQ(scripted.link->readFix(false, fix), 0);
  EXPECT_EQ(fileText(path),
            "PktType: 0, PktID: 6\n"
            "PktType: 20, PktID: 114\n"
            "PktType: 20, PktID: 51\n"
            "fix: 3, eph: 3.250000, lat: -33.856784, lon: -151.215297\n"
            "PktType: 20, PktID: 51\n"
            "fix: 1, eph: 24.500000, lat: 0.000000, lon: 0.000000\n"
            "Timeout\n");
}

}  // namespace
}  // namespace corvanta
