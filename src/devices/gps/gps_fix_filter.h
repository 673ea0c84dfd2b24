#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "devices/gps/gps_fix.h"

namespace corvanta {

// Decides which fixes from a receiver the survey takes. A receiver sends
// several sentences per second and now and then a position far worse than
// the ones before; the filter keeps the first from bursting the track and
// the second from jumping it.
//
// Not thread-safe; the GPS link uses it on one thread.
class GpsFixFilter {
 public:
  static constexpr std::chrono::milliseconds kMinimumInterval{500};
  static constexpr std::size_t kAccuracyRingSize = 15;

  GpsFixFilter();

  // Forgets the accuracies seen (each connect of the link starts afresh).
  void clearAccuracyRing();

  // `fix` arrived at `now` (a monotonic clock; a value below the time of
  // the last accepted fix means the clock started over, and the interval
  // rule is skipped once). Returns the fix as accepted, or nothing when it
  // is dropped:
  //  - within 500 ms of the last accepted fix it must be strictly more
  //    accurate than that one;
  //  - its accuracy goes into a ring of the last 15; it is dropped when 5
  //    or more of the ring's entries are better than it by more than 3;
  //  - at the very position of the last accepted fix it keeps the better
  //    of the two accuracies.
  std::optional<GpsFix> accept(const GpsFix& fix, std::chrono::milliseconds now);

  const std::optional<GpsFix>& lastAccepted() const { return last_; }

 private:
  std::optional<GpsFix> last_;
  std::optional<std::chrono::milliseconds> lastTime_;
  std::array<std::int32_t, kAccuracyRingSize> ring_{};
  std::size_t nextSlot_ = 0;
};

}  // namespace corvanta
