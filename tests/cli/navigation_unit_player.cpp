// navigation_unit_player DX,DY: a navigation unit on a pseudo-terminal for
// the command-line tests. Prints the terminal's path as the first line of
// standard output, then answers the host's frames and, once started,
// streams a straight walk of DX,DY per position frame (every 100 ms) until
// standard input closes. Then prints one line per configure (P) command it
// received: "P MODE STRIDE HEADING", and exits.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/pty_navigation_unit.h"

int main(int argc, char** argv) {
  using corvanta::NavPosition;
  using corvanta::testing::PseudoTerminalNavigationUnit;
  using corvanta::testing::SimulatedNavigationUnit;
  if (argc != 2) {
    std::fprintf(stderr, "usage: navigation_unit_player DX,DY\n");
    return 2;
  }
  const std::string step = argv[1];
  const auto comma = step.find(',');
  if (comma == std::string::npos) return 2;
  const std::int32_t dx = std::atoi(step.substr(0, comma).c_str());
  const std::int32_t dy = std::atoi(step.substr(comma + 1).c_str());
  PseudoTerminalNavigationUnit player(
      SimulatedNavigationUnit{},
      [dx, dy](std::int32_t index) { return NavPosition{dx * index, dy * index, 0x4000}; },
      std::chrono::milliseconds(100));
  if (player.path().empty()) {
    std::fprintf(stderr, "navigation_unit_player: no pseudo-terminal\n");
    return 1;
  }
  std::printf("%s\n", player.path().c_str());
  std::fflush(stdout);
  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  player.stop();
  for (const auto& command : player.unit().all('P')) {
    if (command.data.size() != 5) continue;
    const unsigned stride = command.data[1] | (command.data[2] << 8);
    const auto heading = static_cast<std::int16_t>(command.data[3] | (command.data[4] << 8));
    std::printf("P %u %u %d\n", command.data[0], stride, heading);
  }
  return 0;
}
