#pragma once

// The master side of a raw pseudo-terminal for a test that plays a device:
// the code under test opens the slave's path like a serial port.

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <string>

namespace corvanta::testing {

struct PtyLine {
  int master = -1;
  std::string path;   // the slave's; empty when none could be made
};

// A raw line at `speed` (B4800, B9600, ...). Nobody else holds the slave, so
// a port the code under test closes is closed; the master never blocks on a
// line nobody reads.
inline PtyLine openRawPtyLine(speed_t speed) {
  std::array<char, 256> name{};
  termios settings{};
  cfmakeraw(&settings);
  cfsetispeed(&settings, speed);
  cfsetospeed(&settings, speed);
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, name.data(), &settings, nullptr) != 0) return {};
  ::close(slave);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  return {master, name.data()};
}

}  // namespace corvanta::testing
