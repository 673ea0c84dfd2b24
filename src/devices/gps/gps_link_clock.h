#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace corvanta {

// Time as a GPS link sees it; tests replace the functions.
struct GpsLinkClock {
  GpsLinkClock(std::function<std::chrono::milliseconds()> nowFunction,
               std::function<void(std::chrono::milliseconds)> sleepFunction,
               std::function<bool()> givenUpFunction = {})
      : now(std::move(nowFunction)), sleep(std::move(sleepFunction)), givenUp(std::move(givenUpFunction)) {}

  // A monotonic clock (the fix filter's intervals and the read deadlines).
  std::function<std::chrono::milliseconds()> now;
  // Waits between connect attempts.
  std::function<void(std::chrono::milliseconds)> sleep;
  // Whoever waits for the link has given up (the survey is stopping): a
  // connect() ends, failed, before its next try. Empty: never. A sleep()
  // that can be cut short should end as soon as this turns true.
  std::function<bool()> givenUp;

  bool hasGivenUp() const { return givenUp && givenUp(); }

  // The steady clock and a real sleep; nobody gives up.
  static GpsLinkClock system();
};

}  // namespace corvanta
