#pragma once

#include <chrono>
#include <functional>

namespace corvanta {

// Time as a GPS link sees it; tests replace both.
struct GpsLinkClock {
  // A monotonic clock (the fix filter's intervals and the read deadlines).
  std::function<std::chrono::milliseconds()> now;
  // Waits between connect attempts.
  std::function<void(std::chrono::milliseconds)> sleep;

  // The steady clock and a real sleep.
  static GpsLinkClock system();
};

}  // namespace corvanta
