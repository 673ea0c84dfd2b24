#include "devices/gps/gps_link_clock.h"

#include <thread>

namespace corvanta {

GpsLinkClock GpsLinkClock::system() {
  return {[] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
          },
          [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

}  // namespace corvanta
