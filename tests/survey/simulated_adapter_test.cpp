/*
 * Tests the simulated Wi-Fi adapter and station, the client's roaming choice, the link model and
 * the simulated analyzer. Most tests load the example office site, place a SimulatedStation on it,
 * and compare what the adapter or analyzer reports with the site's access points, or with a
 * RadioEnvironment built separately from the same site and seed. The hand-built sites take
 * shadowing and fading out of the calculation so that each case depends only on channel layout and
 * loss. The worker test runs AcquisitionWorker over the simulated adapter, using the scripted
 * clock and message sink, and checks its counter deltas against linkSample computed for the same
 * samples.
 */
#include "survey/sim/simulated_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>

#include "scripted_devices.h"
#include "survey/acquisition/acquisition_worker.h"
#include "survey/sim/site_reader.h"
#include "survey/sim/wifi_rates.h"
#include "spectrum/channel_table.h"
#include "spectrum/spectrum_statistics.h"

namespace corvanta::sim {
namespace {

using namespace std::chrono_literals;

// A file that fails to parse records a non-fatal failure and returns an empty Site, so callers
// that index its access points must check first.
Site officeSite() {
  auto site = readSiteFile(CORVANTA_EXAMPLES_DIR "/office/site.json");
  EXPECT_TRUE(site.ok()) << site.error();
  return site.ok() ? std::move(site).value() : Site{};
}

// Returns the first access point on the channel. When none is found it records a failure and
// returns 0, so the test goes on with the first access point.
std::size_t indexOfChannel(const Site& site, int channel) {
  for (std::size_t i = 0; i < site.accessPoints.size(); ++i) {
    if (site.accessPoints[i].channel == channel) return i;
  }
  ADD_FAILURE() << "no access point on channel " << channel;
  return 0;
}

TEST(SimulatedAdapterTest, NextToAnAccessPointReportsItsLinkAndTheOthersHeard) {
  const Site site = officeSite();
  ASSERT_FALSE(site.accessPoints.empty());
  const SiteAccessPoint& near = site.accessPoints[indexOfChannel(site, 1)];
  SimulatedStation station(site, 1);
  // One metre east of the channel-1 access point, close enough that it is the one the station
  // joins.
  station.setPosition({near.position.xM + 1.0, near.position.yM});
  SimulatedAdapter adapter(station);

  std::string name;
  std::string description;
  ASSERT_EQ(adapter.openByIndex(0, true, name, description), WirelessAdapter::kOpened);
  EXPECT_EQ(name, "sim0");
  EXPECT_EQ(adapter.name(), "sim0");
  MacAddress bssid{};
  ASSERT_EQ(adapter.bssid(bssid), AdapterStatus::Ok);
  EXPECT_EQ(bssid, near.bssid);
  std::string ssid;
  ASSERT_EQ(adapter.ssid(ssid), AdapterStatus::Ok);
  EXPECT_EQ(ssid, site.client.ssid);
  int channel = 0;
  ASSERT_EQ(adapter.channel(channel), AdapterStatus::Ok);
  EXPECT_EQ(channel, 1);
  int level = 0;
  int signalDbm = 0;
  int noiseDbm = 0;
  ASSERT_EQ(adapter.signal(level, signalDbm, noiseDbm), AdapterStatus::Ok);
  EXPECT_GT(signalDbm, -65) << "a metre from the access point";
  EXPECT_LT(signalDbm, -20);
  EXPECT_GT(noiseDbm, -110);
  // The link must have at least 20 dB of SNR this close to the access point.
  EXPECT_LT(noiseDbm, signalDbm - 20);
  int rate = 0;
  ASSERT_EQ(adapter.rate(rate), AdapterStatus::Ok);
  EXPECT_GE(rate, 24);
  SecurityCode security = SecurityCode::Unknown;
  ASSERT_EQ(adapter.security(security), AdapterStatus::Ok);
  // The adapter's security enum is compared with the site's numeric security code.
  EXPECT_EQ(static_cast<int>(security), near.security);

  ScanList list;
  // Excludes the associated access point by its BSSID and channel, just as the worker asks.
  ASSERT_EQ(adapter.scanList(bssid, channel, list, 1), AdapterStatus::Ok);
  EXPECT_GE(list.entries.size(), 2u);
  for (const ScanEntry& entry : list.entries) {
    EXPECT_FALSE(entry.bssid == bssid && entry.channel == channel) << "the associated access point is excluded";
    const auto site_ap = std::find_if(site.accessPoints.begin(), site.accessPoints.end(),
                                      [&](const SiteAccessPoint& ap) { return ap.bssid == entry.bssid; });
    ASSERT_NE(site_ap, site.accessPoints.end());
    EXPECT_EQ(entry.ssid, site_ap->ssid);
    EXPECT_EQ(entry.channel, site_ap->channel);
    // At one metre, every other access point must sound weaker than the associated one.
    EXPECT_LT(entry.signalDbm, signalDbm) << "farther away than the one next to it";
    // Scan entries report the radio's maximum rate, not a rate derived from the SNR.
    EXPECT_EQ(entry.rateMbps, toMbps(maxRate100kbps(site_ap->radio)));
  }
  EXPECT_EQ(adapter.scanMethod(), ScanMethod::CachedOnly);
  // The simulated adapter opens only under the name sim0.
  EXPECT_EQ(adapter.openByName("wlan0", true), WirelessAdapter::kNoAdapter);
}

TEST(SimulatedAdapterTest, AStationOfAnotherNetworkIsNotAssociated) {
  Site site = officeSite();
  // No access point carries this SSID, so the station joins none of them.
  site.client.ssid = "Elsewhere";
  SimulatedStation station(site, 1);
  station.setPosition(site.accessPoints.front().position);
  SimulatedAdapter adapter(station);
  ASSERT_EQ(adapter.openByName("sim0", true), WirelessAdapter::kOpened);
  MacAddress bssid{};
  EXPECT_EQ(adapter.bssid(bssid), AdapterStatus::Ok);
  // Unassociated, bssid still succeeds and reports this fixed address instead of failing, while
  // signal fails.
  EXPECT_EQ(bssid, (MacAddress{0x44, 0x44, 0x44, 0x44, 0x44, 0x44}));
  int level = 0;
  int signalDbm = 0;
  int noiseDbm = 0;
  EXPECT_EQ(adapter.signal(level, signalDbm, noiseDbm), AdapterStatus::Failed);
  ScanList list;
  EXPECT_EQ(adapter.scanList({}, 0, list, 1), AdapterStatus::Ok);
  EXPECT_FALSE(list.entries.empty()) << "the access points are still heard";
}

// The steps share one association object, so each result depends on the step before it. With 6 dB
// of hysteresis, -49 against -55 is exactly 6 dB and keeps the link, while -48 is 7 dB stronger
// and roams. When the current access point is not heard at all, the client joins the one that is,
// however weak.
TEST(ClientAssociationTest, RoamsOnlyToAStrongerAccessPointOfItsNetworkBeyondTheHysteresis) {
  Site site;
  site.client.ssid = "Office";
  site.client.roamingHysteresisDb = 6.0;
  site.accessPoints.resize(3);
  site.accessPoints[0].ssid = "Office";
  site.accessPoints[1].ssid = "Office";
  site.accessPoints[2].ssid = "Guest";
  using Heard = RadioEnvironment::Heard;
  struct Step {
    const char* what;
    std::vector<Heard> heard;   // strongest first
    std::optional<std::size_t> associated;
  };
  const Step steps[] = {
      {"another network's access point is never joined", {{2, -40}}, std::nullopt},
      {"joins the strongest of its network", {{2, -40}, {0, -50}, {1, -60}}, 0},
      {"stays when the other is stronger by less than the hysteresis", {{1, -50}, {0, -55}}, 0},
      {"stays at exactly the hysteresis", {{1, -49}, {0, -55}}, 0},
      {"roams beyond it", {{1, -48}, {0, -55}}, 1},
      {"stays with the new one", {{0, -50}, {1, -54}}, 1},
      {"joins another when its own is lost", {{0, -70}}, 0},
      {"nothing of its network heard", {{2, -40}}, std::nullopt},
  };
  ClientAssociation association(site);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // update returns the new choice, and associated() must agree with it afterwards.
    EXPECT_EQ(association.update(step.heard), step.associated);
    EXPECT_EQ(association.associated(), step.associated);
  }
}

// The worker over the simulated adapter records the same counter changes as
// the simulated survey does for the same samples.
// Our access point on channel 6 (or at 80 MHz on 36) and one other cell;
// the client 2 m from ours. What the other cell adds to the load and to the
// collisions the adapter counts.
TEST(SimulatedLinkTest, CellsSharingTheSpectrumRaiseCollisionsAndRetries) {
  struct Case {
    const char* what;
    int ourChannel;
    int ourWidthMhz;
    int otherChannel;
    int otherWidthMhz;
    // 50 dB of extra loss pushes the neighbour below the level at which our link defers to it, so
    // it adds no load.
    double otherExtraLossDb;   // 0: heard well above the clear-channel level
    double load;
  };
  const std::vector<Case> cases{
      {"a neighbour on our channel", 6, 20, 6, 20, 0.0, 0.4},
      {"a neighbour on the overlapping channel 8", 6, 20, 8, 20, 0.0, 0.4},
      {"a neighbour on channel 11", 6, 20, 11, 20, 0.0, 0.0},
      {"a neighbour on our channel too weak to defer to", 6, 20, 6, 20, 50.0, 0.0},
      {"a 40 MHz neighbour inside our 80 MHz block", 36, 80, 44, 40, 0.0, 0.4},
      {"a 5 GHz neighbour outside our block", 36, 80, 52, 20, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    Site site;
    site.map = {"plan.png", 40.0, 20.0, 50.0};
    // Turning off random level variation makes the expected load in each case exact.
    site.environment.shadowingDb = 0.0;
    site.environment.fadingDb = 0.0;
    site.client.ssid = "Office";
    SiteAccessPoint ours;
    ours.ssid = "Office";
    ours.channel = c.ourChannel;
    // Widths above 40 MHz need the Vht standard; narrower ones use Ht.
    ours.radio = {c.ourWidthMhz > 40 ? PhyStandard::Vht : PhyStandard::Ht, c.ourWidthMhz, 2, false};
    ours.position = {5.0, 10.0};
    SiteAccessPoint other;
    other.bssid = {0, 0, 0, 0, 0, 2};
    other.ssid = "Neighbour";
    other.channel = c.otherChannel;
    other.radio.widthMhz = c.otherWidthMhz;
    // Set to 0.4 so that each case's load is either 0.4, when the neighbour shares our spectrum,
    // or 0.
    other.utilisation = 0.4;
    other.extraLossDb = c.otherExtraLossDb;
    other.position = {15.0, 10.0};
    site.accessPoints = {ours, other};
    const RadioEnvironment radio(site, 3);
    // 2 m from our access point at x = 5 and 8 m from the neighbour at x = 15.
    const SitePoint place{7.0, 10.0};
    const auto heard = radio.heard(place, 0);
    EXPECT_DOUBLE_EQ(sharedLoad(site, heard, 0), c.load) << c.what;

    int collisions = 0;
    int txErrors = 0;
    constexpr int kSamples = 400;
    // The sample number selects each draw, so repeating the loop gives the same totals.
    for (std::uint64_t sample = 0; sample < kSamples; ++sample) {
      const LinkSample link = linkSample(radio, radio.heard(place, sample), 0, -95, sample);
      collisions += link.collisions;
      txErrors += link.txErrors;
    }
    if (c.load == 0.0) {
      EXPECT_EQ(collisions, 0) << c.what << ": a strong link alone collides with no one";
      EXPECT_EQ(txErrors, 0) << c.what;
    } else {
      // About two collisions per sample for each unit of load: a load of 0.4 expects 0.8 per
      // sample, that is 320 of 400 samples, within plus or minus 100.
      EXPECT_NEAR(static_cast<double>(collisions) / kSamples, 2.0 * c.load, 0.25) << c.what;
      EXPECT_GT(txErrors, kSamples / 4) << c.what;
    }
  }
}

TEST(SimulatedAdapterTest, WorkerCounterDeltasAreTheSimulatedLinksErrors) {
  const Site site = officeSite();
  SimulatedStation station(site, 3);
  const RadioEnvironment radio(site, 3);
  // A separate association that is fed the same samples follows the same roaming as the station
  // inside the worker.
  ClientAssociation association(site);
  SimulatedNetworkProbe network(station);
  MemoryAcquisitionSettings settings;
  testing::RecordingMessages messages;
  testing::FakeClock clock;
  AcquisitionDevices devices;
  // The worker creates its adapter through the factory over this same station, so each setPosition
  // below moves what the adapter measures.
  devices.makeAdapter = simulatedAdapterFactory(station);
  devices.network = &network;
  devices.settings = &settings;
  devices.messages = &messages;
  devices.clock = &clock;
  AcquisitionWorker worker(devices);
  worker.setCommand(kCommandMeasure);

  // A walk out to the far corner, where the link weakens and errors come.
  int errors = 0;
  for (std::uint64_t sample = 0; sample < 60; ++sample) {
    // The walk goes from (10, 20) to (57.2, 37.7) in 60 steps of 0.8 m east and 0.3 m north.
    const SitePoint position{10.0 + static_cast<double>(sample) * 0.8, 20.0 + static_cast<double>(sample) * 0.3};
    station.setPosition(position);
    // Moves the clock 501 ms per cycle, so sample 59 runs at 29559 ms.
    clock.time = std::chrono::milliseconds(sample * 501);
    // Clearing first means measurements() returns only this cycle's output.
    messages.clear();
    worker.runCycle();
    const std::vector<RadioEnvironment::Heard> heard = radio.heard(position, sample);
    const std::optional<std::size_t> ap = association.update(heard);
    const auto measurements = messages.measurements();
    // The worker sends one measurement only while the reference association has an access point,
    // and none otherwise.
    ASSERT_EQ(measurements.size(), ap ? 1u : 0u) << "sample " << sample;
    if (!ap) continue;
    const Measurement& m = *measurements.front();
    // The adapter reports whole dBm, so the reference noise is rounded before it goes to
    // linkSample.
    const int noise = static_cast<int>(std::lround(radio.noiseDbm(site.accessPoints[*ap].channel, position, sample)));
    const LinkSample link = linkSample(radio, heard, *ap, noise, sample);
    EXPECT_EQ(m.signalDbm, link.signalDbm);
    EXPECT_EQ(m.channel, link.channel);
    EXPECT_EQ(m.rttMs, link.rttMs);
    // The first cycle records the counters' baseline, so its deltas are zero whatever the link
    // counted.
    if (sample == 0) {
      EXPECT_EQ(m.txErrors, 0) << "the first measurement is the baseline";
      continue;
    }
    EXPECT_EQ(m.txErrors, link.txErrors) << "sample " << sample;
    EXPECT_EQ(m.rxErrors, link.rxErrors) << "sample " << sample;
    EXPECT_EQ(m.collisions, link.collisions) << "sample " << sample;
    EXPECT_EQ(m.multiCollisions, link.multiCollisions) << "sample " << sample;
    // Adds up only the cycles after the baseline.
    errors += m.txErrors + m.rxErrors + m.collisions;
  }
  EXPECT_GT(errors, 0) << "the walk should reach where errors happen";
}

}  // namespace
}  // namespace corvanta::sim

namespace corvanta::sim {
namespace {

TEST(SimulatedAnalyzerTest, SweepsBothBandsOrTheChannelsAskedFor) {
  const Site site = officeSite();
  SimulatedStation station(site, 5);
  station.setPosition({20.0, 15.0});
  SimulatedAnalyzer analyzer(station);
  ASSERT_TRUE(analyzer.connect());
  EXPECT_EQ(analyzer.model(), AnalyzerModel::Dbx);

  std::array<std::int8_t, kSweepBins24> bins24{};
  std::array<std::int8_t, kSweepBins5> bins5{};
  // True only when exactly the bins from first to last are measured and every other bin is
  // kUnmeasuredDbm. When first is greater than last, every bin must be unmeasured.
  const auto measured = [](std::span<const std::int8_t> bins, std::size_t first, std::size_t last) {
    for (std::size_t bin = 0; bin < bins.size(); ++bin) {
      const bool inside = bin >= first && bin <= last;
      if (inside != (bins[bin] != kUnmeasuredDbm)) return false;
    }
    return true;
  };

  // -1 for both channels asks for the whole of both bands.
  ASSERT_TRUE(analyzer.sweep(-1, -1, bins24, bins5));
  EXPECT_TRUE(measured(bins24, 0, kSweepBins24 - 1));
  EXPECT_TRUE(measured(bins5, 0, kSweepBins5 - 1));

  // Channels 36 to 48: 5170 to 5250 MHz, bins 10 to 90.
  ASSERT_TRUE(analyzer.sweep(36, 48, bins24, bins5));
  EXPECT_TRUE(measured(bins5, 10, 90));

  // No 5 GHz sweep.
  ASSERT_TRUE(analyzer.sweep(kNoSweepLowChannel, kNoSweepHighChannel, bins24, bins5));
  // With the range 1 to 0 no bin is inside, so the whole 5 GHz array must be unmeasured.
  EXPECT_TRUE(measured(bins5, 1, 0));
}

TEST(SimulatedAnalyzerTest, SweepingLeavesTheAdaptersSamplesAlone) {
  const Site site = officeSite();
  // Two stations with the same seed and position. If a sweep consumed any of the sample draws,
  // their next samples would differ.
  SimulatedStation plain(site, 9);
  SimulatedStation swept(site, 9);
  plain.setPosition({12.0, 8.0});
  swept.setPosition({12.0, 8.0});
  std::array<std::int8_t, kSweepBins24> bins24{};
  std::array<std::int8_t, kSweepBins5> bins5{};
  swept.sweep(bins24, bins5);
  const auto a = plain.takeSample();
  const auto b = swept.takeSample();
  ASSERT_EQ(a.heard.size(), b.heard.size());
  for (std::size_t i = 0; i < a.heard.size(); ++i) EXPECT_EQ(a.heard[i].signalDbm, b.heard[i].signalDbm);
}

// The adapter reports the noise of the sweep of the same measurement, whether
// the survey swept first (its own sweep) or the worker sweeps after the
// adapter for the noise alone; without an analyzer, the noise floor and the
// interferers (the kitchen's oven reaches channel 6 here).
TEST(SimulatedAnalyzerTest, TheAdaptersNoiseIsTheChannelNoiseOfTheSameMeasurementsSweep) {
  Site site = officeSite();
  // A utilisation of 0.6 on every cell makes the sweeps' channel noise rise well above the floor.
  for (SiteAccessPoint& accessPoint : site.accessPoints) accessPoint.utilisation = 0.6;   // busy: far above the floor
  const SiteAccessPoint& near = site.accessPoints[indexOfChannel(site, 6)];
  const SitePoint place{near.position.xM + 2.0, near.position.yM};
  enum class Order { SweepFirst, SampleFirst, NoAnalyzer };
  for (const Order order : {Order::SweepFirst, Order::SampleFirst, Order::NoAnalyzer}) {
    SimulatedStation station(site, 4);
    // Called only for its effect on the station; the returned factory is discarded.
    if (order != Order::NoAnalyzer) simulatedAnalyzerFactory(station);
    station.setPosition(place);
    for (int measurement = 0; measurement < 5; ++measurement) {
      std::array<std::int8_t, kSweepBins24> bins24{};
      std::array<std::int8_t, kSweepBins5> bins5{};
      if (order == Order::SweepFirst) station.sweep(bins24, bins5);
      const SimulatedStation::Sample sample = station.takeSample();
      ASSERT_TRUE(sample.associated);
      ASSERT_EQ(sample.link.channel, 6);
      if (order == Order::SampleFirst) station.sweep(bins24, bins5);
      if (order == Order::NoAnalyzer) {
        const RadioEnvironment radio(site, 4);
        // The measurement index is passed as the sample number, matching the station's own count
        // of samples taken.
        const double adapterNoise = radio.noiseDbm(6, place, static_cast<std::uint64_t>(measurement));
        EXPECT_EQ(sample.link.noiseDbm, std::lround(adapterNoise)) << "measurement " << measurement;
        continue;
      }
      // Holds in both orders. In SampleFirst the bins are filled after takeSample, yet the
      // sample's noise already equals theirs, so the station uses the sweep that belongs to the
      // same measurement.
      EXPECT_EQ(sample.link.noiseDbm, channelNoise(6, bins24, bins5)) << "measurement " << measurement;
      EXPECT_GT(sample.link.noiseDbm, site.environment.noiseFloorDbm + 10.0) << "the cell's traffic is in the sweep";
    }
  }
}

}  // namespace
}  // namespace corvanta::sim
