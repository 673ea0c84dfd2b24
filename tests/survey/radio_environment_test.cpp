#include "survey/sim/radio_environment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvanta::sim {
namespace {

// 40 m x 20 m, one concrete wall across at x = 20 m, one AP on each side;
// no shadowing or fading unless a test asks for it.
Site twoRoomSite() {
  Site site;
  site.name = "Two rooms";
  site.map = {"plan.png", 40.0, 20.0, 50.0};
  site.materials = {{"concrete", 12.0, 250.0}};
  site.walls = {{{20.0, 0.0}, {20.0, 20.0}, 0}};
  SiteAccessPoint west;
  west.bssid = {0, 1, 2, 3, 4, 5};
  west.ssid = "Office";
  west.channel = 6;
  west.txPowerDbm = 17.0;
  west.position = {5.0, 10.0};
  SiteAccessPoint east = west;
  east.bssid = {0, 1, 2, 3, 4, 6};
  east.channel = 36;
  east.position = {35.0, 10.0};
  site.accessPoints = {west, east};
  site.environment.shadowingDb = 0.0;
  site.environment.fadingDb = 0.0;
  site.client.ssid = "Office";
  return site;
}

TEST(RadioEnvironment, LogDistancePathLossAndWalls) {
  const Site site = twoRoomSite();
  const RadioEnvironment radio(site, 1);
  // 17 dBm - 40 dB at 1 m - 30 dB per decade.
  EXPECT_NEAR(radio.signalDbm(0, {15.0, 10.0}, 0), 17.0 - 40.0 - 30.0, 1e-9);
  EXPECT_NEAR(radio.signalDbm(0, {5.0, 10.5}, 0), 17.0 - 40.0, 1e-9);  // closer than 1 m counts as 1 m
  // Through the wall: 12 dB less than the same distance in the open.
  EXPECT_NEAR(radio.signalDbm(0, {25.0, 10.0}, 0), 17.0 - 40.0 - 30.0 * std::log10(20.0) - 12.0, 1e-9);
  EXPECT_DOUBLE_EQ(radio.wallLossDb({19.0, 5.0}, {21.0, 5.0}), 12.0);
  EXPECT_DOUBLE_EQ(radio.wallLossDb({1.0, 5.0}, {19.0, 15.0}), 0.0);
}

TEST(RadioEnvironment, HearsWhatIsAboveTheSensitivityStrongestFirst) {
  Site site = twoRoomSite();
  const RadioEnvironment radio(site, 1);
  const auto heard = radio.heard({8.0, 10.0}, 0);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].ap, 0u);
  EXPECT_GT(heard[0].signalDbm, heard[1].signalDbm);
  site.accessPoints[1].txPowerDbm = -20.0;  // too weak to be heard from the west room
  EXPECT_EQ(RadioEnvironment(site, 1).heard({8.0, 10.0}, 0).size(), 1u);
}

TEST(RadioEnvironment, RandomPartsFollowTheSeed) {
  Site site = twoRoomSite();
  site.environment.shadowingDb = 4.0;
  site.environment.fadingDb = 1.5;
  const RadioEnvironment first(site, 42);
  const RadioEnvironment again(site, 42);
  const RadioEnvironment other(site, 43);
  const SitePoint place{12.3, 7.7};
  EXPECT_EQ(first.signalDbm(0, place, 9), again.signalDbm(0, place, 9));
  EXPECT_NE(first.signalDbm(0, place, 9), other.signalDbm(0, place, 9));
  EXPECT_NE(first.signalDbm(0, place, 9), first.signalDbm(0, place, 10));  // fading differs per sample

  // Shadowing is correlated: nearby places differ little, the spread over
  // the floor is about the configured deviation.
  site.environment.fadingDb = 0.0;
  const RadioEnvironment shadowed(site, 7);
  double sum = 0.0, sumSquares = 0.0, neighbourGap = 0.0;
  int count = 0;
  for (double x = 6.0; x < 19.0; x += 0.5) {
    for (double y = 1.0; y < 19.0; y += 0.5) {
      const double open = 17.0 - 40.0 - 30.0 * std::log10(std::max(std::hypot(x - 5.0, y - 10.0), 1.0));
      const double shadow = shadowed.signalDbm(0, {x, y}, 0) - open;
      const double next = shadowed.signalDbm(0, {x + 0.1, y}, 0) -
                          (17.0 - 40.0 - 30.0 * std::log10(std::max(std::hypot(x + 0.1 - 5.0, y - 10.0), 1.0)));
      sum += shadow;
      sumSquares += shadow * shadow;
      neighbourGap += std::abs(next - shadow);
      ++count;
    }
  }
  const double deviation = std::sqrt(sumSquares / count - (sum / count) * (sum / count));
  EXPECT_GT(deviation, 1.5);
  EXPECT_LT(deviation, 6.0);
  EXPECT_LT(neighbourGap / count, 0.5);
}

TEST(RadioEnvironment, SweepsShowAccessPointsAndInterferers) {
  Site site = twoRoomSite();
  Interferer oven;
  oven.name = "Microwave oven";
  oven.centreMhz = 2460.0;
  oven.widthMhz = 10.0;
  oven.powerDbm = 30.0;
  oven.position = {10.0, 10.0};
  oven.dutyCycle = 1.0;
  site.interferers = {oven};
  const RadioEnvironment radio(site, 3);
  const SitePoint place{8.0, 10.0};
  const auto heard = radio.heard(place, 0);
  std::array<std::int8_t, kSweepBins24> sweep24{};
  std::array<std::int8_t, kSweepBins5> sweep5{};
  radio.sweep(place, 0, heard, sweep24, sweep5);

  const int floor = static_cast<int>(site.environment.noiseFloorDbm) - 5;
  EXPECT_NEAR(sweep24[5], floor, 4);            // 2405 MHz: nothing there
  EXPECT_GT(sweep24[37], floor + 20);           // 2437 MHz: the west AP on channel 6
  EXPECT_GT(sweep24[60], floor + 20);           // 2460 MHz: the oven
  EXPECT_NEAR(sweep5[300], floor, 4);           // 5460 MHz: nothing there
  // In the east room, 5180 MHz shows the east AP on channel 36.
  const SitePoint east{30.0, 10.0};
  radio.sweep(east, 1, radio.heard(east, 1), sweep24, sweep5);
  EXPECT_GT(sweep5[20], floor + 20);
  EXPECT_NEAR(sweep5[300], floor, 4);
  // The oven raises the adapter's noise on channel 11 (2451 to 2473 MHz), not on channel 1.
  EXPECT_GT(radio.noiseDbm(11, place, 0), site.environment.noiseFloorDbm + 10.0);
  EXPECT_NEAR(radio.noiseDbm(1, place, 0), site.environment.noiseFloorDbm, 1e-9);
}

TEST(RadioEnvironment, RateFollowsTheSignalToNoiseRatio) {
  struct Case {
    double snr;
    int rate;
  };
  for (const Case& c : std::vector<Case>{{40, 54}, {25, 54}, {24.9, 48}, {16, 24}, {5, 6}, {2, 2}, {-3, 1}}) {
    EXPECT_EQ(rateForSnr(c.snr), c.rate) << c.snr;
  }
}

}  // namespace
}  // namespace corvanta::sim
