#include "survey/sim/wifi_rates.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace corvanta::sim {
namespace {

// Rates as the 802.11 MCS tables print them, in 100 kbit/s.
TEST(WifiRates, MatchThePublishedMcsTables) {
  struct Case {
    PhyStandard standard;
    int mcs;
    int widthMhz;
    int streams;
    bool shortGuard;
    std::optional<int> rate;
  };
  const std::vector<Case> cases{
      {PhyStandard::Legacy, 0, 20, 1, false, 60},
      {PhyStandard::Legacy, 7, 20, 1, false, 540},
      {PhyStandard::Ht, 0, 20, 1, false, 65},
      {PhyStandard::Ht, 7, 20, 1, false, 650},
      {PhyStandard::Ht, 7, 20, 1, true, 722},
      {PhyStandard::Ht, 2, 20, 1, true, 217},
      {PhyStandard::Ht, 5, 20, 1, true, 578},
      {PhyStandard::Ht, 0, 40, 1, false, 135},
      {PhyStandard::Ht, 7, 40, 1, false, 1350},
      {PhyStandard::Ht, 7, 40, 1, true, 1500},
      {PhyStandard::Ht, 7, 20, 2, true, 1444},
      {PhyStandard::Ht, 7, 40, 4, true, 6000},
      {PhyStandard::Vht, 8, 20, 1, false, 780},
      {PhyStandard::Vht, 8, 20, 1, true, 867},
      {PhyStandard::Vht, 9, 40, 1, false, 1800},
      {PhyStandard::Vht, 9, 40, 1, true, 2000},
      {PhyStandard::Vht, 0, 80, 1, false, 293},
      {PhyStandard::Vht, 0, 80, 1, true, 325},
      {PhyStandard::Vht, 9, 80, 1, false, 3900},
      {PhyStandard::Vht, 9, 80, 1, true, 4333},
      {PhyStandard::Vht, 9, 80, 2, true, 8667},
      {PhyStandard::Vht, 9, 80, 3, true, 13000},
      {PhyStandard::Vht, 9, 20, 3, false, 2600},
      // Combinations the standard leaves out.
      {PhyStandard::Vht, 9, 20, 1, false, std::nullopt},
      {PhyStandard::Vht, 9, 20, 2, true, std::nullopt},
      {PhyStandard::Vht, 9, 20, 4, false, std::nullopt},
      {PhyStandard::Vht, 6, 80, 3, false, std::nullopt},
      {PhyStandard::Ht, 7, 80, 1, false, std::nullopt},
      {PhyStandard::Ht, 8, 20, 1, false, std::nullopt},
      {PhyStandard::Legacy, 3, 40, 1, false, std::nullopt},
      {PhyStandard::Vht, 0, 160, 1, false, std::nullopt},
      {PhyStandard::Vht, 0, 20, 5, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mcsRate100kbps(c.standard, c.mcs, c.widthMhz, c.streams, c.shortGuard), c.rate)
        << "standard " << static_cast<int>(c.standard) << " MCS " << c.mcs << " " << c.widthMhz << " MHz "
        << c.streams << " streams" << (c.shortGuard ? " short GI" : "");
  }
}

TEST(WifiRates, ChoosesTheFastestMcsTheSnrReaches) {
  struct Case {
    const char* what;
    RadioCapabilities radio;
    int clientStreams;
    double snrDb;
    int mcs;
    int rate100kbps;
  };
  const RadioCapabilities ht20{PhyStandard::Ht, 20, 1, false};
  const RadioCapabilities ht40{PhyStandard::Ht, 40, 2, false};
  const RadioCapabilities vht80{PhyStandard::Vht, 80, 2, true};
  const RadioCapabilities vht20{PhyStandard::Vht, 20, 1, false};
  const RadioCapabilities legacy{PhyStandard::Legacy, 20, 1, false};
  const std::vector<Case> cases{
      {"HT20 well above MCS 7", ht20, 2, 40.0, 7, 650},
      {"HT20 exactly at MCS 7", ht20, 2, 27.0, 7, 650},
      {"HT20 just below MCS 7 and 6", ht20, 2, 25.9, 5, 520},
      {"HT20 at MCS 0", ht20, 2, 9.0, 0, 65},
      {"HT20 below MCS 0 stays at it", ht20, 2, 2.0, 0, 65},
      {"HT40 needs 3 dB more: 29.9 is MCS 6", ht40, 2, 29.9, 6, 2430},
      {"HT40 at 30 dB: MCS 7", ht40, 2, 30.0, 7, 2700},
      {"VHT80 needs 6 dB more: 40 dB is MCS 9", vht80, 2, 40.0, 9, 8667},
      {"VHT80 at 39.9 dB: MCS 8", vht80, 2, 39.9, 8, 7800},
      {"VHT80 with a one-stream client", vht80, 1, 50.0, 9, 4333},
      {"VHT20 has no MCS 9 for one stream", vht20, 1, 50.0, 8, 780},
      {"802.11a/g 54 at 26 dB", legacy, 2, 26.0, 7, 540},
      {"802.11a/g 48 just below", legacy, 2, 25.9, 6, 480},
      {"802.11a/g 9 at 10 dB", legacy, 2, 10.0, 1, 90},
  };
  for (const Case& c : cases) {
    const RateStep step = rateForSnr(c.radio, c.clientStreams, c.snrDb);
    EXPECT_EQ(step.mcs, c.mcs) << c.what;
    EXPECT_EQ(step.rate100kbps, c.rate100kbps) << c.what;
  }
}

TEST(WifiRates, RateNeverAboveWhatTheSnrSupportsAndNeverFallsAsItRises) {
  const std::vector<RadioCapabilities> radios{
      {PhyStandard::Legacy, 20, 1, false}, {PhyStandard::Ht, 20, 1, false}, {PhyStandard::Ht, 40, 2, true},
      {PhyStandard::Vht, 20, 2, false},    {PhyStandard::Vht, 40, 3, true}, {PhyStandard::Vht, 80, 4, true},
      {PhyStandard::Vht, 80, 3, false}};
  for (const RadioCapabilities& radio : radios) {
    for (const int clientStreams : {1, 2, 4}) {
      int previous = 0;
      for (double snr = -5.0; snr <= 60.0; snr += 0.25) {
        const RateStep step = rateForSnr(radio, clientStreams, snr);
        // The chosen MCS exists, and either its SNR is reached or it is the slowest there is.
        EXPECT_TRUE(snr >= step.minimumSnrDb || step.mcs == 0) << snr;
        const int streams = radio.standard == PhyStandard::Legacy ? 1 : std::min(radio.streams, clientStreams);
        EXPECT_EQ(mcsRate100kbps(radio.standard, step.mcs, radio.widthMhz, streams, radio.shortGuardInterval),
                  step.rate100kbps);
        for (int mcs = step.mcs + 1; mcs <= 9; ++mcs) {
          const auto faster = mcsRate100kbps(radio.standard, mcs, radio.widthMhz, streams, radio.shortGuardInterval);
          if (faster) {
            EXPECT_LT(snr, minimumSnrDb(radio.standard, mcs, radio.widthMhz)) << "MCS " << mcs << " was reachable";
          }
        }
        EXPECT_GE(step.rate100kbps, previous);
        EXPECT_LE(step.rate100kbps, maxRate100kbps(radio));
        previous = step.rate100kbps;
      }
    }
  }
}

TEST(WifiRates, AdvertisedMaximumAndWholeMegabits) {
  EXPECT_EQ(maxRate100kbps({PhyStandard::Legacy, 20, 1, false}), 540);
  EXPECT_EQ(maxRate100kbps({PhyStandard::Ht, 20, 2, true}), 1444);
  EXPECT_EQ(maxRate100kbps({PhyStandard::Vht, 20, 1, false}), 780);
  EXPECT_EQ(maxRate100kbps({PhyStandard::Vht, 80, 3, false}), 11700);
  EXPECT_EQ(toMbps(65), 7);
  EXPECT_EQ(toMbps(722), 72);
  EXPECT_EQ(toMbps(4333), 433);
  EXPECT_EQ(toMbps(8667), 867);
}

}  // namespace
}  // namespace corvanta::sim
