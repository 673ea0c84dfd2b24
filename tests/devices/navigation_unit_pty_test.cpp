// The navigation unit link over a real pseudo-terminal pair: the link opens
// the slave's path as a serial port, a thread plays the unit on the master
// side and reads the line's rate from there, so the rate change is seen
// as the unit would see it. Once started the unit streams a position every
// 50 ms, x growing by 150 mm.

#include <gtest/gtest.h>

#include <algorithm>

#include "devices/navigation/navigation_unit_link.h"
#include "support/pty_navigation_unit.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::SimulatedNavigationUnit;
using testing::PseudoTerminalNavigationUnit;

TEST(NavigationUnitPtyTest, ConnectsSwitchesRateAndStreams) {
  SimulatedNavigationUnit unit;
  unit.headings = {0x3000, 0x3000, 0x3010, 0x3020, 0x3030};
  unit.textBeforeAnswers = "\r\n$PRI,DRM,ok\r\n";
  PseudoTerminalNavigationUnit pty(unit);
  ASSERT_FALSE(pty.path().empty());
  NavigationUnitLink link(pty.path(), serialPortOpener());

  ASSERT_TRUE(link.checkPresence()) << link.lastError();
  EXPECT_FALSE(link.isOpen());
  const std::optional<std::uint16_t> heading = link.open(1150, 0);
  ASSERT_EQ(heading, 0x3000) << link.lastError();
  EXPECT_EQ(link.baudRate(), 38400);

  // Positions stream: read until three came (generously, under load).
  std::vector<NavPosition> read;
  for (int attempt = 0; attempt < 100 && read.size() < 3; ++attempt) {
    NavPosition position;
    const int result = link.readPosition(position);
    ASSERT_GE(result, 0) << link.lastError();
    if (result == 1) read.push_back(position);
  }
  ASSERT_EQ(read.size(), 3U);
  const std::vector<NavPosition> streamed = pty.streamed();
  ASSERT_GE(streamed.size(), 3U);
  // Positions queued while connecting may be dropped; those read follow
  // the stream in order.
  const auto first = std::find(streamed.begin(), streamed.end(), read[0]);
  ASSERT_NE(first, streamed.end());
  ASSERT_GE(streamed.end() - first, 3);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), first));

  // Orienting and calibrating while positions keep streaming. A machine
  // under load may lose an answer now and then: the surveyor retries.
  int prompts = 0;
  const auto retry = [&prompts] { return ++prompts < 5; };
  const std::optional<NavOrientation> orientation = link.orient(retry);
  ASSERT_TRUE(orientation) << link.lastError();
  EXPECT_EQ(orientation->reference, 0x3030);
  EXPECT_TRUE(link.calibrate(retry)) << link.lastError();
  link.close();
  pty.stop();

  // What the unit saw, with the line's rate as its side of the line read it.
  std::string letters;
  for (const auto& received : pty.unit().received) {
    if (received.command == 'D' || received.command == 'C' || received.command == 'G') {
      EXPECT_EQ(received.lineBaudRate, 9600) << received.command;
    } else {
      EXPECT_EQ(received.lineBaudRate, 38400) << received.command;
    }
    // A request sent again (an answer lost under load) counts once.
    if (letters.empty() || letters.back() != received.command) letters.push_back(received.command);
  }
  // Presence check, then the connection, orientation (P, headings, P) and
  // calibration.
  EXPECT_EQ(letters, "DC" "DCGVPI" "PIP" "V");
}

TEST(NavigationUnitPtyTest, FindsAUnitLeftAt38400) {
  SimulatedNavigationUnit unit;
  unit.baudRate = 38400;
  PseudoTerminalNavigationUnit pty(unit);
  ASSERT_FALSE(pty.path().empty());
  NavigationUnitLink link(pty.path(), serialPortOpener());

  EXPECT_FALSE(link.checkPresence()) << "the presence check stays at 9600";
  EXPECT_EQ(link.baudRate(), 9600);
  ASSERT_TRUE(link.open(1150, 0)) << link.lastError();
  EXPECT_EQ(link.baudRate(), 38400);
  link.close();
  pty.stop();

  std::vector<std::pair<char, int>> heard;
  int unheard = 0;
  for (const auto& received : pty.unit().received) {
    if (!received.heard) {
      ++unheard;
    } else if (heard.empty() || heard.back().first != received.command) {
      // A request sent again (an answer lost under load) counts once.
      heard.emplace_back(received.command, received.lineBaudRate);
    }
  }
  // Three D at 9600 for the check and three for the connection, unheard.
  EXPECT_EQ(unheard, 6);
  const std::vector<std::pair<char, int>> expected = {{'D', 38400}, {'C', 38400}, {'V', 38400}, {'P', 38400}, {'I', 38400}};
  EXPECT_EQ(heard, expected);
}

}  // namespace
}  // namespace corvanta
