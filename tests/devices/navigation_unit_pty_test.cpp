// The navigation unit link over a real pseudo-terminal pair: the link opens
// the slave's path as a serial port, a thread plays the unit on the master
// side and reads the line's rate from there, so the rate change is seen
// as the unit would see it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

#include "devices/navigation/navigation_unit_link.h"
#include "support/simulated_navigation_unit.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::HostFrameSplitter;
using testing::SimulatedNavigationUnit;

// The unit hears a frame only when the line runs at its own rate; once
// started it streams a position every 50 ms, x growing by 150 mm.
class PseudoTerminalUnit {
 public:
  explicit PseudoTerminalUnit(SimulatedNavigationUnit unit) : unit_(std::move(unit)) {
    std::array<char, 256> name{};
    termios settings{};
    cfmakeraw(&settings);
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    int slave = -1;
    if (::openpty(&master_, &slave, name.data(), &settings, nullptr) != 0) return;
    // Nobody else holds the slave: a port closed by the link is closed.
    ::close(slave);
    // The unit never blocks on a line nobody reads.
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    path_ = name.data();
    thread_ = std::thread([this] { run(); });
  }
  ~PseudoTerminalUnit() {
    stop();
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminalUnit(const PseudoTerminalUnit&) = delete;
  PseudoTerminalUnit& operator=(const PseudoTerminalUnit&) = delete;

  const std::string& path() const { return path_; }
  // The unit as it ended; call after stop().
  const SimulatedNavigationUnit& unit() const { return unit_; }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // The positions streamed so far.
  std::vector<NavPosition> streamed() const {
    const std::lock_guard lock(mutex_);
    return streamed_;
  }

 private:
  // The slave's rate, as its termios settings say (the master sees them).
  int lineBaudRate() const {
    termios settings{};
    if (::tcgetattr(master_, &settings) != 0) return 0;
    switch (cfgetospeed(&settings)) {
      case B9600: return 9600;
      case B38400: return 38400;
      default: return 0;
    }
  }
  void send(const std::string& bytes) const { (void)::write(master_, bytes.data(), bytes.size()); }

  void run() {
    HostFrameSplitter splitter;
    std::array<char, 256> buffer{};
    auto nextPosition = std::chrono::steady_clock::now();
    std::int32_t x = 0;
    while (!stopping_) {
      pollfd entry{master_, POLLIN, 0};
      // With the slave closed the master reports a hang-up at once: pause.
      if (::poll(&entry, 1, 5) > 0 && (entry.revents & POLLIN) != 0) {
        const ssize_t count = ::read(master_, buffer.data(), buffer.size());
        if (count > 0) {
          for (const auto& frame : splitter.feed(std::string(buffer.data(), static_cast<std::size_t>(count)))) {
            const std::string answer = unit_.answer(frame, lineBaudRate());
            if (!answer.empty()) send(answer);
          }
        }
      } else if ((entry.revents & POLLHUP) != 0) {
        std::this_thread::sleep_for(5ms);
      }
      const auto now = std::chrono::steady_clock::now();
      if (unit_.started && now >= nextPosition && lineBaudRate() == unit_.baudRate) {
        const NavPosition position{x, -2 * x, 0x2000};
        {
          // Noted before it goes out: the link may read it at once.
          const std::lock_guard lock(mutex_);
          streamed_.push_back(position);
        }
        send(testing::positionFrame(position.x, position.y, position.rawHeading));
        x += 150;
        nextPosition = now + 50ms;
      }
    }
  }

  SimulatedNavigationUnit unit_;
  int master_ = -1;
  std::string path_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<NavPosition> streamed_;
};

TEST(NavigationUnitPtyTest, ConnectsSwitchesRateAndStreams) {
  SimulatedNavigationUnit unit;
  unit.headings = {0x3000, 0x3000, 0x3010, 0x3020, 0x3030};
  unit.textBeforeAnswers = "\r\n$PRI,DRM,ok\r\n";
  PseudoTerminalUnit pty(unit);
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
  PseudoTerminalUnit pty(unit);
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
