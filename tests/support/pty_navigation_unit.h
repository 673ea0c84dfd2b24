#pragma once

// A navigation unit played on the master side of a real pseudo-terminal
// pair: the code under test opens the slave's path as a serial port, and a
// thread answers its frames as a SimulatedNavigationUnit and streams
// position frames once the unit was started. The unit reads the line's rate
// from the master side (the slave's termios settings), so a rate change is
// seen as the unit would see it: a frame sent at the wrong rate is noise.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/pty_line.h"
#include "devices/navigation/navigation_unit_link.h"
#include "support/simulated_navigation_unit.h"

namespace corvanta::testing {

class PseudoTerminalNavigationUnit {
 public:
  // The position streamed as the `index`th frame (0, 1, 2, ...).
  using Track = std::function<NavPosition(std::int32_t index)>;

  // By default the unit streams every 50 ms, x growing by 150 and y falling
  // by 300 per frame, at raw heading 0x2000.
  static NavPosition straightLine(std::int32_t index) { return {150 * index, -300 * index, 0x2000}; }

  explicit PseudoTerminalNavigationUnit(SimulatedNavigationUnit unit, Track track = straightLine,
                                        std::chrono::milliseconds interval = std::chrono::milliseconds(50))
      : unit_(std::move(unit)), track_(std::move(track)), interval_(interval) {
    const PtyLine line = openRawPtyLine(B9600);
    if (line.path.empty()) return;
    master_ = line.master;
    path_ = line.path;
    thread_ = std::thread([this] { run(); });
  }
  ~PseudoTerminalNavigationUnit() { hangUp(); }
  PseudoTerminalNavigationUnit(const PseudoTerminalNavigationUnit&) = delete;
  PseudoTerminalNavigationUnit& operator=(const PseudoTerminalNavigationUnit&) = delete;

  // The slave's path; empty when no pseudo-terminal could be made.
  const std::string& path() const { return path_; }
  // The unit as it ended; call after stop().
  const SimulatedNavigationUnit& unit() const { return unit_; }
  // Ends the unit's thread; the line stays.
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // The unit goes away: its thread ends and the master side closes, which
  // hangs up the line under whoever holds the slave.
  void hangUp() {
    stop();
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // The positions streamed so far, in order.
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
    using namespace std::chrono_literals;
    HostFrameSplitter splitter;
    std::array<char, 256> buffer{};
    auto nextPosition = std::chrono::steady_clock::now();
    std::int32_t index = 0;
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
        const NavPosition position = track_(index++);
        {
          // Noted before it goes out: the link may read it at once.
          const std::lock_guard lock(mutex_);
          streamed_.push_back(position);
        }
        send(positionFrame(position.x, position.y, position.rawHeading));
        nextPosition = now + interval_;
      }
    }
  }

  SimulatedNavigationUnit unit_;
  Track track_;
  std::chrono::milliseconds interval_;
  int master_ = -1;
  std::string path_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<NavPosition> streamed_;
};

}  // namespace corvanta::testing
