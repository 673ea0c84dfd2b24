#include "devices/gps/gps_fix_filter.h"

#include <algorithm>

namespace corvanta {
namespace {

// Entries better by this much count against a new fix.
constexpr std::int64_t kAccuracyMargin = 3;
// This many such entries drop it.
constexpr int kBetterEntriesToDrop = 5;

}  // namespace

GpsFixFilter::GpsFixFilter() { clearAccuracyRing(); }

void GpsFixFilter::clearAccuracyRing() {
  ring_.fill(kUnknownGpsAccuracy);
  nextSlot_ = 0;
}

std::optional<GpsFix> GpsFixFilter::accept(const GpsFix& fix, std::chrono::milliseconds now) {
  if (lastTime_ && now < *lastTime_) lastTime_.reset();
  if (lastTime_ && last_ && now - *lastTime_ < kMinimumInterval && fix.accuracy >= last_->accuracy) {
    return std::nullopt;
  }

  int better = 0;
  for (const std::int32_t entry : ring_) {
    if (better == kBetterEntriesToDrop) break;
    if (static_cast<std::int64_t>(entry) + kAccuracyMargin < fix.accuracy) ++better;
  }
  ring_[nextSlot_] = fix.accuracy;
  nextSlot_ = (nextSlot_ + 1) % kAccuracyRingSize;
  if (better >= kBetterEntriesToDrop) return std::nullopt;

  lastTime_ = now;
  GpsFix accepted = fix;
  if (last_ && last_->latitude == fix.latitude && last_->longitude == fix.longitude) {
    accepted.accuracy = std::min(accepted.accuracy, last_->accuracy);
  }
  last_ = accepted;
  return accepted;
}

}  // namespace corvanta
