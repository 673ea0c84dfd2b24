/*
 * Tests NmeaLink reading GGA fixes from a ScriptedTransport in counted time, along with GpsTrace
 * and gpsTracePath. sentence and gga build checksummed sentences. Step and ScriptedLink turn a
 * script into timed transport chunks, and the link's clock reads transport.now, advances it and
 * records every sleep instead of sleeping. The tests cover readFix results (1 for a fix, 0 for
 * none, -1 for a failed link), bytes kept between reads, the fix filter, the first-read drain,
 * read and silence limits, connect retries and cancelling, and what the trace file receives.
 */
#include "devices/gps/nmea_link.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "devices/gps/gps_trace.h"
#include "support/scripted_transport.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedTransport;

// "$<body>*CS\r\n" with the checksum computed.
std::string sentence(const std::string& body) {
  // The NMEA checksum is the XOR of every byte between "$" and "*". It is written as two uppercase
  // hex digits, and digits holds those two plus the terminating NUL.
  unsigned checksum = 0;
  for (const char c : body) checksum ^= static_cast<unsigned char>(c);
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", checksum);
  return "$" + body + "*" + digits + "\r\n";
}

std::string gga(const std::string& latitude, const std::string& longitude, const std::string& hdop) {
  // The fields are degrees and minutes. 4807.038 N reads as 48 + 7.038 / 60, or 48.1173, and
  // 01131.000 E as 11 + 31 / 60. The tests expect an HDOP of 2.4 to give accuracy 2 and 0.9 to
  // give 1.
  return sentence("GPGGA,083015," + latitude + ",N," + longitude + ",E,1,05," + hdop + ",21.0,M,22.1,M,,");
}

// One chunk of a script. A status other than Ok is delivered instead of bytes, after its delay.
struct Step {
  std::string bytes;
  TransportStatus status = TransportStatus::Ok;
  std::chrono::milliseconds delay{0};
};

// The link over a scripted transport, with the transport's counter as the
// clock and sleeps recorded instead of taken.
struct ScriptedLink {
  explicit ScriptedLink(const std::vector<Step>& script = {}) {
    for (const Step& step : script) {
      if (step.status == TransportStatus::Ok) transport.bytes(step.bytes, step.delay);
      else transport.status(step.status, step.delay);
    }
  }
  // Declared before link, which holds it.
  ScriptedTransport transport;
  std::vector<std::chrono::milliseconds> sleeps;
  NmeaLink link{transport, nullptr,
                NmeaLinkClock{[this] { return transport.now; },
                              [this](std::chrono::milliseconds pause) {
                                sleeps.push_back(pause);
                                transport.now += pause;
                              }}};
};

TEST(NmeaLinkTest, ReadFixResults) {
  const std::string fix = gga("4807.038", "01131.000", "2.4");
  struct Case {
    const char* name;
    std::vector<Step> script;
    int expected;
  };
  const std::vector<Case> cases = {
      {"whole sentence", {{fix}}, 1},
      {"sentence in pieces", {{fix.substr(0, 10)}, {fix.substr(10, 30), TransportStatus::Ok, 20ms}, {fix.substr(40)}}, 1},
      {"noise then sentence", {{"\x01\xff garbage $GP\r\n"}, {fix}}, 1},
      {"silence", {}, 0},
      {"receiver falls silent mid-sentence", {{fix.substr(0, 20)}}, 0},
      {"bad checksum then silence", {{fix.substr(0, fix.size() - 4) + "00\r\n"}}, 0},
      {"unplugged mid-sentence", {{fix.substr(0, 20)}, {"", TransportStatus::Closed}}, -1},
      {"device fails", {{"", TransportStatus::Failed}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLink scripted(c.script);
    // A marker value, to prove that a read without a fix leaves its output alone.
    GpsFix out{1.0, 2.0, 3};
    EXPECT_EQ(scripted.link.readFix(false, out), c.expected);
    if (c.expected == 1) {
      EXPECT_NEAR(out.latitude, 48.1173, 1e-4);
      EXPECT_NEAR(out.longitude, 11.516667, 1e-6);
      EXPECT_EQ(out.accuracy, 2);
    } else {
      EXPECT_EQ(out, (GpsFix{1.0, 2.0, 3})) << "a read without a fix leaves the output alone";
    }
  }
}

TEST(NmeaLinkTest, BytesAfterAFixStayForTheNextRead) {
  ScriptedLink scripted;
  // Two sentences in one chunk; the second is more accurate, so the fix
  // filter takes it although it comes at once.
  scripted.transport.bytes(gga("4807.038", "01131.000", "2.4") + gga("4807.100", "01131.000", "0.9"));
  GpsFix fix;
  ASSERT_EQ(scripted.link.readFix(false, fix), 1);
  EXPECT_EQ(fix.accuracy, 2);
  // No further transport read below shows that the second sentence was served from the link's
  // buffer.
  const int readsAfterFirst = scripted.transport.reads;
  ASSERT_EQ(scripted.link.readFix(false, fix), 1);
  EXPECT_EQ(fix.accuracy, 1);
  EXPECT_NEAR(fix.latitude, 48.118333, 1e-6);
  EXPECT_EQ(scripted.transport.reads, readsAfterFirst) << "the second fix came from the buffer";
}

// Within half a second of the last fix, a fix that is no more accurate gives 0. The same accuracy
// 600 ms after it is taken.
TEST(NmeaLinkTest, FixFilterDropsALessAccurateFixWithinHalfASecond) {
  ScriptedLink scripted;
  scripted.transport.bytes(gga("4807.038", "01131.000", "2.4"));
  GpsFix fix;
  ASSERT_EQ(scripted.link.readFix(false, fix), 1);
  scripted.transport.now += 300ms;
  scripted.transport.bytes(gga("4807.100", "01131.000", "2.4"), scripted.transport.now);
  EXPECT_EQ(scripted.link.readFix(false, fix), 0) << "300 ms after the first and no better";
  scripted.transport.now += 300ms;
  scripted.transport.bytes(gga("4807.200", "01131.000", "2.4"), 300ms);
  ASSERT_EQ(scripted.link.readFix(false, fix), 1) << "600 ms after the first";
  EXPECT_NEAR(fix.latitude, 48.12, 1e-6);
}

// A first read throws away input, in blocks of kDrainBlockSize, until a quiet gap: 20 ms is not
// quiet and 80 ms is. Only the fix after that gap is returned.
TEST(NmeaLinkTest, FirstReadDrainsWhatQueuedUp) {
  ScriptedLink scripted;
  const std::string stale = gga("1111.000", "02222.000", "1.0");
  scripted.transport.bytes(std::string(3000, 'x') + stale)   // handed out in 1024-byte blocks
      .bytes(stale, 20ms)                                     // still within the quiet time
      .bytes(gga("4807.038", "01131.000", "2.4"), 80ms);      // after a quiet gap
  GpsFix fix;
  ASSERT_EQ(scripted.link.readFix(true, fix), 1);
  EXPECT_NEAR(fix.latitude, 48.1173, 1e-4) << "the stale fixes were drained";
  ASSERT_GE(scripted.transport.readSizes.size(), 4U);
  EXPECT_EQ(scripted.transport.readSizes[0], NmeaLink::kDrainBlockSize);
}

TEST(NmeaLinkTest, EndlessInputDoesNotKeepAReadGoing) {
  // A receiver sending without pause, and noise that never makes a
  // sentence: the drain and the read each give up after their limit.
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "drain" : "read");
    ScriptedLink scripted;
    // 400 chunks 10 ms apart make four seconds of input that never forms a sentence. Both kinds of
    // read must stop within their limit and leave the script unfinished.
    for (int i = 0; i < 400; ++i) scripted.transport.bytes(std::string(20, 'n'), 10ms);
    GpsFix fix;
    EXPECT_EQ(scripted.link.readFix(first, fix), 0);
    EXPECT_FALSE(scripted.transport.exhausted());
    EXPECT_LE(scripted.transport.now, 2 * NmeaLink::kReadLimit + 20ms);
  }
}

// A receiver that sends nothing at all for the silence limit is gone; a
// pause, or input that makes no sentence, is not.
TEST(NmeaLinkTest, AReceiverSilentForTheSilenceLimitFailsTheRead) {
  ScriptedLink scripted;
  scripted.transport.bytes(gga("4807.038", "01131.000", "2.4")).bytes("\r\n", 2900ms);
  GpsFix fix;
  ASSERT_EQ(scripted.link.readFix(false, fix), 1);
  const auto readWhileNothingNew = [&] {
    int result = 0;
    while (result == 0 && scripted.transport.now < 60s) result = scripted.link.readFix(false, fix);
    return result;
  };
  EXPECT_EQ(readWhileNothingNew(), -1);
  EXPECT_GE(scripted.transport.now, 2900ms + NmeaLink::kSilenceLimit) << "counted from the last input";
  EXPECT_LE(scripted.transport.now, 2900ms + NmeaLink::kSilenceLimit + NmeaLink::kByteTimeout);
  EXPECT_TRUE(scripted.link.fellSilent());
  EXPECT_EQ(scripted.link.lastError(), "the receiver has sent nothing for 3 s");

  // The receiver is back: the link reads on, and connecting starts the
  // count afresh.
  scripted.transport.bytes(gga("4807.100", "01131.000", "2.4"), scripted.transport.now - 2900ms);
  EXPECT_EQ(scripted.link.readFix(false, fix), 1);
  EXPECT_FALSE(scripted.link.fellSilent());
  // Ten seconds later; the first fix comes after the first try of the
  // connection found nothing.
  scripted.transport.now += 10s;
  scripted.transport.bytes(gga("4807.200", "01131.000", "2.4"), 10s + 300ms);
  EXPECT_TRUE(scripted.link.connect());
}

// Every pause between tries is kConnectRetryPause. Sentences with fix quality 0 and empty fields
// do not count as a fix. A Closed transport ends connect at once, with no pause.
TEST(NmeaLinkTest, Connect) {
  const std::string fix = gga("4807.038", "01131.000", "2.4");
  const std::string noPosition = sentence("GPGGA,083015,,,,,0,00,,,M,,M,,");
  struct Case {
    const char* name;
    std::vector<Step> script;
    bool connected;
    std::size_t sleeps;
  };
  const std::vector<Case> cases = {
      {"fix at once", {{fix, TransportStatus::Ok, 100ms}}, true, 0},
      {"fix on the third try", {{fix, TransportStatus::Ok, 1100ms}}, true, 2},
      {"no fix in five tries", {}, false, 5},
      {"only empty positions", {{noPosition, TransportStatus::Ok, 100ms}, {noPosition, TransportStatus::Ok, 600ms}}, false, 3},
      {"unplugged", {{"", TransportStatus::Closed}}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLink scripted(c.script);
    EXPECT_EQ(scripted.link.connect(), c.connected);
    EXPECT_EQ(scripted.sleeps.size(), c.sleeps);
    for (const auto pause : scripted.sleeps) EXPECT_EQ(pause, NmeaLink::kConnectRetryPause);
  }
}

// The third clock function tells the link that the caller gave up. Here it turns true during the
// first pause, so connect stops before a second try, and a later connect makes no reads at all.
TEST(NmeaLinkTest, ConnectEndsWhenTheCallerGivesUp) {
  ScriptedLink scripted;   // a receiver that never sends a fix
  bool givenUp = false;
  NmeaLink link(scripted.transport, nullptr,
                NmeaLinkClock{[&] { return scripted.transport.now; },
                              [&](std::chrono::milliseconds pause) {
                                scripted.sleeps.push_back(pause);
                                scripted.transport.now += pause;
                                givenUp = true;   // while it pauses, the survey stops
                              },
                              [&] { return givenUp; }});
  EXPECT_FALSE(link.connect());
  EXPECT_EQ(scripted.sleeps.size(), 1U) << "no try after the caller gave up";
  const int reads = scripted.transport.reads;
  EXPECT_FALSE(link.connect()) << "nor a new connection";
  EXPECT_EQ(scripted.transport.reads, reads);
}

// Reads the whole file in binary, so CR and LF come back exactly as written.
std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Bytes read while tracing is off are never written later. "$GPR", already buffered before enable,
// does not appear. Once tracing is on, each raw read goes to the file, and a read that finds
// nothing adds "Timeout" on its own line.
TEST(NmeaLinkTest, TraceGetsEveryRawByteAndTimeouts) {
  const testing::TemporaryFolder folder;
  const std::string path = folder / "state/corvanta/gps-trace.out";
  GpsTrace trace(path);
  ScriptedTransport transport;
  const std::string fix = gga("4807.038", "01131.000", "2.4");
  transport.bytes("\x01junk\r\n" + fix.substr(0, 15)).bytes(fix.substr(15) + "$GPR");
  NmeaLink link(transport, &trace, NmeaLinkClock{[&] { return transport.now; }, [](auto) {}});

  GpsFix out;
  ASSERT_EQ(link.readFix(false, out), 1);
  EXPECT_FALSE(std::filesystem::exists(path)) << "no file while tracing is off";

  trace.enable();
  transport.bytes("MC,1\r\n");
  EXPECT_EQ(link.readFix(false, out), 0);
  EXPECT_EQ(fileText(path), "MC,1\r\nTimeout\n");
}

// The cases show the rules. XDG_STATE_HOME is used only when it is absolute. Otherwise the path is
// HOME/.local/state, with a trailing slash on HOME dropped. A HOME that is unset or relative gives
// an empty path.
TEST(GpsTraceTest, PathIsInTheUserStateFolder) {
  struct Case {
    const char* xdgStateHome;
    const char* home;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"/home/ann/.state", "/home/ann", "/home/ann/.state/corvanta/gps-trace.out"},
      {nullptr, "/home/ann", "/home/ann/.local/state/corvanta/gps-trace.out"},
      {"relative/state", "/home/ann/", "/home/ann/.local/state/corvanta/gps-trace.out"},
      {"", "/home/ann", "/home/ann/.local/state/corvanta/gps-trace.out"},
      {nullptr, nullptr, ""},
      {nullptr, "not/absolute", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gpsTracePath(c.xdgStateHome, c.home).string(), c.expected)
        << (c.xdgStateHome ? c.xdgStateHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

// The first enabled writer replaces the earlier contents. A second trace on the same path gets an
// error and adds nothing, and the first keeps writing without error. An empty path also fails with
// an error.
TEST(GpsTraceTest, StartsAnewAndKeepsOtherWritersOut) {
  const testing::TemporaryFolder folder;
  const std::string path = folder / "gps-trace.out";
  { std::ofstream(path) << "an earlier run"; }
  GpsTrace trace(path);
  trace.enable();
  trace.write("$GP");
  GpsTrace second(path);
  second.enable();
  second.write("other");
  EXPECT_FALSE(second.error().empty());
  trace.write("GGA");
  EXPECT_EQ(fileText(path), "$GPGGA");
  EXPECT_TRUE(trace.error().empty());

  GpsTrace atRoot("");
  atRoot.enable();
  atRoot.write("x");
  EXPECT_FALSE(atRoot.error().empty());
}

}  // namespace
}  // namespace corvanta
