#include "survey/sim/radio_environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "spectrum/spectrum_statistics.h"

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

// Free-space loss in its textbook form, d in metres and f in MHz.
double textbookFreeSpaceLossDb(double distanceM, double frequencyMhz) {
  return 20.0 * std::log10(distanceM) + 20.0 * std::log10(frequencyMhz) - 27.55;
}

TEST(RadioEnvironment, OpenFloorFollowsTheFreeSpaceLawInBothBands) {
  struct Case {
    int channel;
    double frequencyMhz;
  };
  Site site = twoRoomSite();
  site.walls.clear();
  for (const Case& c : std::vector<Case>{{1, 2412}, {6, 2437}, {13, 2472}, {36, 5180}, {100, 5500}, {165, 5825}}) {
    site.accessPoints[0].channel = c.channel;
    const RadioEnvironment radio(site, 1);
    for (const double distance : {1.0, 2.0, 5.0, 10.0, 20.0, 34.0}) {
      const double expected = 17.0 - textbookFreeSpaceLossDb(distance, c.frequencyMhz);
      EXPECT_NEAR(radio.signalDbm(0, {5.0 + distance, 10.0}, 0), expected, 1.0)
          << "channel " << c.channel << " at " << distance << " m";
    }
  }
  // The loss at 1 m is about 40 dB at 2.4 GHz and 47 dB at 5.5 GHz.
  EXPECT_NEAR(freeSpaceLossDb(1.0, 2437.0), 40.2, 0.1);
  EXPECT_NEAR(freeSpaceLossDb(1.0, 5500.0), 47.3, 0.1);
  // Closer than a metre counts as a metre.
  site.accessPoints[0].channel = 6;
  EXPECT_NEAR(RadioEnvironment(site, 1).signalDbm(0, {5.0, 10.4}, 0), 17.0 - freeSpaceLossDb(1.0, 2437.0), 1e-9);
}

TEST(RadioEnvironment, SiteExponentLossAt1mAntennaAndExtraLossApply) {
  Site site = twoRoomSite();
  site.walls.clear();
  site.environment.pathLossExponent = 3.0;
  site.environment.lossAt1mDb = 38.0;
  site.client.antennaGainDbi = -3.0;
  site.accessPoints[0].extraLossDb = 15.0;
  const RadioEnvironment radio(site, 1);
  EXPECT_NEAR(radio.signalDbm(0, {15.0, 10.0}, 0), 17.0 - 3.0 - 38.0 - 30.0 - 15.0, 1e-9);
  EXPECT_NEAR(radio.signalDbm(1, {25.0, 10.0}, 0), 17.0 - 3.0 - 38.0 - 30.0, 1e-9) << "5 GHz, no extra loss";
}

TEST(RadioEnvironment, EachMaterialLosesItsOwnFigureInEachBand) {
  struct Case {
    Material material;
    double loss24Db;
    double loss5Db;
  };
  const std::vector<Case> cases{
      {{"concrete", 13.2, 250.0, 24.5}, 13.2, 24.5},
      {{"plasterboard", 1.3, 100.0, 1.6}, 1.3, 1.6},
      {{"glass", 1.8, 12.0, 2.9}, 1.8, 2.9},
      {{"unspecified", 4.0, 100.0, std::nullopt}, 4.0, 4.0},   // no 5 GHz figure: the same in both bands
  };
  for (const Case& c : cases) {
    Site walledSite = twoRoomSite();
    walledSite.materials = {c.material};
    Site openSite = walledSite;
    openSite.walls.clear();
    const RadioEnvironment walled(walledSite, 1);
    const RadioEnvironment open(openSite, 1);
    // West AP on channel 6, east AP on channel 36, each 15 m from a point
    // behind the wall at x = 20 m.
    EXPECT_NEAR(open.signalDbm(0, {20.5, 14.0}, 0) - walled.signalDbm(0, {20.5, 14.0}, 0), c.loss24Db, 1e-9)
        << c.material.name;
    EXPECT_NEAR(open.signalDbm(1, {19.5, 14.0}, 0) - walled.signalDbm(1, {19.5, 14.0}, 0), c.loss5Db, 1e-9)
        << c.material.name;
    EXPECT_DOUBLE_EQ(walled.wallLossDb({19.0, 5.0}, {21.0, 5.0}, false), c.loss24Db);
    EXPECT_DOUBLE_EQ(walled.wallLossDb({19.0, 5.0}, {21.0, 5.0}, true), c.loss5Db);
    EXPECT_DOUBLE_EQ(walled.wallLossDb({1.0, 5.0}, {19.0, 15.0}, true), 0.0) << "on one side";
  }
  // Two walls crossed: both count.
  Site site = twoRoomSite();
  site.walls.push_back({{10.0, 0.0}, {10.0, 20.0}, 0});
  EXPECT_DOUBLE_EQ(RadioEnvironment(site, 1).wallLossDb({5.0, 5.0}, {25.0, 5.0}, false), 24.0);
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
  site.environment.pathLossExponent = 3.0;
  site.environment.lossAt1mDb = 40.0;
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
  site.accessPoints[0].utilisation = 1.0;   // on the air in every bin
  site.accessPoints[1].utilisation = 1.0;
  const RadioEnvironment radio(site, 3);
  const SitePoint place{8.0, 10.0};
  const auto heard = radio.heard(place, 0);
  std::array<std::int8_t, kSweepBins24> sweep24{};
  std::array<std::int8_t, kSweepBins5> sweep5{};
  radio.sweep(place, 0, heard, sweep24, sweep5);

  const int floor = static_cast<int>(site.environment.noiseFloorDbm);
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

// The channel noise the spectrum rules take from sweeps at one place,
// averaged over many sweeps, less the floor.
double noiseAboveFloorDb(const Site& site, int channel, SitePoint place) {
  const RadioEnvironment radio(site, 11);
  std::array<std::int8_t, kSweepBins24> sweep24{};
  std::array<std::int8_t, kSweepBins5> sweep5{};
  double sum = 0.0;
  constexpr int kSweeps = 200;
  for (int sample = 0; sample < kSweeps; ++sample) {
    radio.sweep(place, static_cast<std::uint64_t>(sample), radio.heard(place, static_cast<std::uint64_t>(sample)),
                sweep24, sweep5);
    const std::optional<int> noise = channelNoise(channel, sweep24, sweep5);
    EXPECT_TRUE(noise.has_value());
    sum += noise.value_or(0);
  }
  return sum / kSweeps - site.environment.noiseFloorDbm;
}

TEST(RadioEnvironment, ChannelNoiseSitsAtTheFloorWhenQuietAndRisesWithLoad) {
  struct Case {
    const char* what;
    int channel;
    double utilisation;       // of the west AP on channel 6, 2 m away
    double lowestDb;          // the channel's mean noise above the floor
    double highestDb;
  };
  const std::vector<Case> cases{
      {"a channel no one uses (11)", 11, 0.3, -2.0, 2.0},
      {"a 5 GHz channel no one uses (149)", 149, 0.3, -2.0, 2.0},
      {"the AP's channel while it is silent", 6, 0.0, -2.0, 2.0},
      {"the AP's channel at 10 %", 6, 0.1, 3.0, 10.0},
      {"the AP's channel at 30 %", 6, 0.3, 10.0, 20.0},
      {"the AP's channel at 60 %", 6, 0.6, 22.0, 40.0},
  };
  for (const Case& c : cases) {
    Site site = twoRoomSite();
    site.accessPoints[0].utilisation = c.utilisation;
    const double above = noiseAboveFloorDb(site, c.channel, {7.0, 10.0});
    EXPECT_GE(above, c.lowestDb) << c.what;
    EXPECT_LE(above, c.highestDb) << c.what;
  }
}

TEST(RadioEnvironment, WideChannelsOccupyTheirBlock) {
  SiteAccessPoint accessPoint;
  struct Case {
    int channel;
    int widthMhz;
    double lowMhz;
    double highMhz;
  };
  for (const Case& c : std::vector<Case>{{6, 20, 2426, 2448},
                                         {36, 20, 5170, 5190},
                                         {40, 40, 5170, 5210},
                                         {44, 40, 5210, 5250},
                                         {48, 80, 5170, 5250},
                                         {112, 80, 5490, 5570},
                                         {149, 80, 5735, 5815},
                                         {161, 40, 5775, 5815}}) {
    accessPoint.channel = c.channel;
    accessPoint.radio.widthMhz = c.widthMhz;
    const auto band = occupiedBand(accessPoint);
    ASSERT_TRUE(band.has_value()) << c.channel;
    EXPECT_NEAR(band->lowMhz, c.lowMhz, 1e-9) << c.channel << "/" << c.widthMhz;
    EXPECT_NEAR(band->highMhz, c.highMhz, 1e-9) << c.channel << "/" << c.widthMhz;
  }
  EXPECT_FALSE(widthFitsChannel(40, 165));
  EXPECT_FALSE(widthFitsChannel(80, 165));
  EXPECT_FALSE(widthFitsChannel(40, 6));
  EXPECT_TRUE(widthFitsChannel(80, 144 - 4));
  EXPECT_TRUE(widthFitsChannel(20, 165));
}

}  // namespace
}  // namespace corvanta::sim
