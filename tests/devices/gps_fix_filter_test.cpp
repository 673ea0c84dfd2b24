#include "devices/gps/gps_fix_filter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvanta {
namespace {

using std::chrono::milliseconds;

GpsFix fixAt(double latitude, std::int32_t accuracy) { return GpsFix{latitude, 11.5, accuracy}; }

// Fixes one second apart at distinct positions, all accepted.
void feedAccepted(GpsFixFilter& filter, std::int32_t accuracy, int count, milliseconds& now) {
  for (int i = 0; i < count; ++i) {
    now += milliseconds(1000);
    ASSERT_TRUE(filter.accept(fixAt(48.0 + 0.001 * i, accuracy), now).has_value()) << "fix " << i;
  }
}

TEST(GpsFixFilter, FixesWithinHalfASecondMustBeMoreAccurate) {
  struct Case {
    milliseconds after;
    std::int32_t accuracy;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {milliseconds(300), 4, false}, {milliseconds(300), 3, false}, {milliseconds(300), 2, true},
      {milliseconds(499), kUnknownGpsAccuracy, false}, {milliseconds(500), 4, true}, {milliseconds(0), 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.after.count()) + " ms, accuracy " + std::to_string(c.accuracy));
    GpsFixFilter filter;
    ASSERT_TRUE(filter.accept(fixAt(48.0, 3), milliseconds(10'000)));
    EXPECT_EQ(filter.accept(fixAt(48.1, c.accuracy), milliseconds(10'000) + c.after).has_value(), c.accepted);
  }
}

TEST(GpsFixFilter, FirstFixAndClockGoingBackAreNotHeldBack) {
  GpsFixFilter filter;
  EXPECT_TRUE(filter.accept(fixAt(48.0, 5), milliseconds(0)));
  ASSERT_TRUE(filter.accept(fixAt(48.1, 5), milliseconds(60'000)));
  // The clock started over: no half-second rule against the old time.
  EXPECT_TRUE(filter.accept(fixAt(48.2, 6), milliseconds(100)));
  // From then on the new time counts.
  EXPECT_FALSE(filter.accept(fixAt(48.3, 6), milliseconds(400)));
  EXPECT_TRUE(filter.accept(fixAt(48.3, 6), milliseconds(600)));
}

TEST(GpsFixFilter, MuchWorseFixAfterGoodOnesIsDropped) {
  GpsFixFilter filter;
  milliseconds now(0);
  feedAccepted(filter, 2, 10, now);
  now += milliseconds(1000);
  EXPECT_FALSE(filter.accept(fixAt(50.0, 9), now));
  // Better by exactly 3 does not count against a fix.
  now += milliseconds(1000);
  EXPECT_TRUE(filter.accept(fixAt(50.0, 5), now));
}

TEST(GpsFixFilter, FourBetterEntriesDoNotDropAFix) {
  GpsFixFilter filter;
  milliseconds now(0);
  feedAccepted(filter, 1, 4, now);
  now += milliseconds(1000);
  EXPECT_TRUE(filter.accept(fixAt(50.0, 20), now));
}

TEST(GpsFixFilter, DroppedAccuraciesFillTheRingUntilTheyAreTheNorm) {
  GpsFixFilter filter;
  milliseconds now(0);
  feedAccepted(filter, 2, 15, now);
  // Each dropped 9 replaces a 2 in the ring of 15; with only 4 twos left
  // the 12th is accepted.
  for (int i = 1; i <= 12; ++i) {
    now += milliseconds(1000);
    EXPECT_EQ(filter.accept(fixAt(50.0, 9), now).has_value(), i == 12) << "fix " << i;
  }
}

TEST(GpsFixFilter, ConnectClearsTheAccuracyRing) {
  GpsFixFilter filter;
  milliseconds now(0);
  feedAccepted(filter, 2, 10, now);
  filter.clearAccuracyRing();
  now += milliseconds(1000);
  EXPECT_TRUE(filter.accept(fixAt(50.0, 9), now));
}

TEST(GpsFixFilter, SamePositionKeepsTheBetterAccuracy) {
  GpsFixFilter filter;
  ASSERT_TRUE(filter.accept(fixAt(48.0, 2), milliseconds(1000)));
  const auto same = filter.accept(fixAt(48.0, 4), milliseconds(2000));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->accuracy, 2);
  EXPECT_EQ(filter.lastAccepted()->accuracy, 2);
  const auto moved = filter.accept(fixAt(48.001, 4), milliseconds(3000));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->accuracy, 4);
  const auto better = filter.accept(fixAt(48.001, 1), milliseconds(4000));
  ASSERT_TRUE(better);
  EXPECT_EQ(better->accuracy, 1);
  EXPECT_EQ(*filter.lastAccepted(), fixAt(48.001, 1));
}

}  // namespace
}  // namespace corvanta
