#include "survey/acquisition/acquisition_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "scripted_devices.h"
#include "survey/acquisition/worker_message_queue.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::AdapterScript;
using testing::AnalyzerScript;
using testing::FakeClock;
using testing::RecordingMessages;
using testing::ScriptedAdapter;
using testing::ScriptedAnalyzer;
using testing::ScriptedGps;
using testing::ScriptedNavigationUnit;
using testing::ScriptedNetwork;

constexpr MacAddress kOtherBssid{0x00, 0x11, 0x22, 0x33, 0x44, 0x66};

ScanEntry scanEntry(MacAddress bssid, int channel, int signalDbm, std::string ssid = "Office") {
  ScanEntry entry;
  entry.bssid = bssid;
  entry.channel = channel;
  entry.signalDbm = signalDbm;
  entry.ssid = std::move(ssid);
  entry.rateMbps = 300;
  entry.security = SecurityCode::Wpa2;
  return entry;
}

// A worker over scripted devices, driven one cycle at a time on a fake clock.
class AcquisitionWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { makeWorker(); }

  void makeWorker() {
    worker.reset();
    AcquisitionDevices devices;
    devices.makeAdapter = [this]() -> std::unique_ptr<WirelessAdapter> {
      if (!adapterPresent) return nullptr;
      return std::make_unique<ScriptedAdapter>(adapter);
    };
    devices.supportCache = &supportCache;
    devices.network = &network;
    devices.settings = &settings;
    devices.messages = &messages;
    devices.clock = &clock;
    devices.gps = &gps;
    devices.navigationUnit = &navigationUnit;
    devices.makeAnalyzer = [this]() -> std::unique_ptr<SpectrumAnalyzer> {
      return std::make_unique<ScriptedAnalyzer>(analyzer);
    };
    worker = std::make_unique<AcquisitionWorker>(devices);
  }

  AcquisitionWorker::CycleResult cycleAt(std::chrono::milliseconds at) {
    clock.time = at;
    return worker->runCycle();
  }
  template <typename Change>
  void changeSettings(Change change) {
    MemoryAcquisitionSettings::Values values = settings.values();
    change(values);
    settings.setValues(values);
  }
  std::size_t measurementCount() const { return messages.measurements().size(); }
  const Measurement& lastMeasurement() const {
    const auto found = messages.measurements();
    EXPECT_FALSE(found.empty());
    return *found.back();
  }

  AdapterScript adapter;
  bool adapterPresent = true;
  AdapterSupportCache supportCache;
  ScriptedNetwork network;
  MemoryAcquisitionSettings settings;
  RecordingMessages messages;
  FakeClock clock;
  ScriptedGps gps;
  ScriptedNavigationUnit navigationUnit;
  AnalyzerScript analyzer;
  std::unique_ptr<AcquisitionWorker> worker;
};

TEST_F(AcquisitionWorkerTest, IdleWorkerWaitsForAWakeAndMeasuresNothing) {
  const auto result = cycleAt(0ms);
  EXPECT_TRUE(result.waitForWake);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(adapter.opens, 0);
}

TEST_F(AcquisitionWorkerTest, MeasuresAtMostEvery500MillisecondsAndWaitsOutTheCycle) {
  worker->setCommand(kCommandMeasure);
  worker->setPosition({1000, 2000});
  const auto first = cycleAt(10'000ms);
  EXPECT_EQ(first.wait, 100ms);
  ASSERT_EQ(measurementCount(), 1u);
  const Measurement& m = lastMeasurement();
  EXPECT_EQ(m.flags, kMeasurementData | kMeasurementWifi);
  EXPECT_EQ(m.collected, kCollectWifi);
  EXPECT_EQ(m.position, (WorldPoint{1000, 2000}));
  EXPECT_EQ(m.signalDbm, -60);
  EXPECT_EQ(m.noiseDbm, -95);
  EXPECT_EQ(m.channel, 6);
  EXPECT_EQ(m.rateMbps, 54);
  EXPECT_EQ(m.rttMs, 3);
  EXPECT_EQ(m.apNumber, 0);
  for (int ms = 10'100; ms <= 10'500; ms += 100) cycleAt(std::chrono::milliseconds(ms));
  EXPECT_EQ(measurementCount(), 1u) << "500 ms after the last is not yet more than 500 ms";
  cycleAt(10'501ms);
  EXPECT_EQ(measurementCount(), 2u);
  EXPECT_EQ(adapter.opens, 2) << "a new adapter for every measurement";
  EXPECT_EQ(adapter.closes, 2);
}

TEST_F(AcquisitionWorkerTest, AClockGoingBackwardsRestartsTheTimersInsteadOfStallingThem) {
  worker->setCommand(kCommandMeasure);
  cycleAt(100'000ms);
  ASSERT_EQ(measurementCount(), 1u);
  ASSERT_EQ(adapter.scanListReads, 1);
  cycleAt(5'000ms);   // back by 95 s: the timers restart from here
  EXPECT_EQ(measurementCount(), 1u);
  cycleAt(5'501ms);
  EXPECT_EQ(measurementCount(), 2u);
  cycleAt(8'252ms);
  EXPECT_EQ(adapter.scanListReads, 2) << "the scan-list timer restarted too (3 s, 250 ms early)";
}

TEST_F(AcquisitionWorkerTest, GpsModeMeasuresOnlyWithANewPositionAndThenAtOnce) {
  const GeoReference reference{-111.9, 33.4, 0, 0};
  worker->setGpsReference(reference);
  worker->setMode(kModeGps);
  worker->setCommand(kCommandTrack | kCommandMeasure);
  cycleAt(0ms);
  cycleAt(1'000ms);
  EXPECT_EQ(measurementCount(), 0u) << "no fix, no measurement, however long it waits";
  EXPECT_EQ(gps.opens, 1);

  gps.readings.push_back({1, {33.401, -111.9, 2}, "GPS Accuracy: \261" "2m"});
  cycleAt(1'100ms);
  gps.readings.push_back({1, {33.402, -111.9, 2}, ""});
  cycleAt(1'200ms);   // only 100 ms later, but a new position
  ASSERT_EQ(measurementCount(), 2u);
  const Measurement& m = lastMeasurement();
  EXPECT_EQ(m.flags & (kMeasurementNewPosition | kMeasurementData), kMeasurementNewPosition | kMeasurementData);
  EXPECT_EQ(m.position, *geoToWorld(reference, {33.402, -111.9}));
  EXPECT_EQ(worker->position(), m.position);
  ASSERT_EQ(messages.messages.front().kind, WorkerMessageKind::StatusText);
}

TEST_F(AcquisitionWorkerTest, TheFirstGpsFixSetsTheReferenceAtTheWalksStart) {
  worker->setPosition({5000, 7000});
  worker->setMode(kModeGps);
  worker->setCommand(kCommandTrack);
  gps.readings.push_back({1, {33.4, -111.9, 2}, ""});
  cycleAt(0ms);
  const GeoReference expected{-111.9, 33.4, 5000, 7000};
  EXPECT_EQ(worker->gpsReference(), expected);
  ASSERT_FALSE(messages.messages.empty());
  EXPECT_EQ(messages.messages.front().kind, WorkerMessageKind::GpsReference);
  EXPECT_EQ(messages.messages.front().gpsReference, expected);
  ASSERT_EQ(measurementCount(), 1u);
  EXPECT_EQ(lastMeasurement().flags, kMeasurementNewPosition) << "tracking alone: a position, no data";
  EXPECT_EQ(lastMeasurement().position, (WorldPoint{5000, 7000}));
}

TEST_F(AcquisitionWorkerTest, AGpsWithoutAPositionIsALinkErrorThatClosesTheLink) {
  worker->setGpsReference({-111.9, 33.4, 0, 0});
  worker->setMode(kModeGps);
  worker->setCommand(kCommandTrack | kCommandMeasure);
  gps.readings.push_back({1, {0.0, 0.0, 2}, ""});
  cycleAt(0ms);
  EXPECT_FALSE(gps.isOpen());
  EXPECT_EQ(messages.problems(), std::vector<int>{kProblemGps});
  EXPECT_EQ(measurementCount(), 0u);
}

TEST_F(AcquisitionWorkerTest, AGpsThatDoesNotConnectIsAskedForUntilCancelled) {
  gps.opensOk = false;
  worker->setGpsReference({-111.9, 33.4, 0, 0});
  worker->setMode(kModeGps);
  worker->setCommand(kCommandTrack | kCommandMeasure);
  messages.problemAnswers = {1, 0};   // Retry once, then Cancel
  cycleAt(0ms);
  EXPECT_EQ(gps.opens, 2);
  EXPECT_EQ(messages.problems(), (std::vector<int>{kProblemGps, kProblemGps}));
  EXPECT_FALSE(gps.isOpen());
  EXPECT_EQ(measurementCount(), 0u);
  gps.opensOk = true;
  cycleAt(100ms);
  EXPECT_EQ(gps.opens, 3) << "the next cycle tries again";
}

TEST_F(AcquisitionWorkerTest, ScanListPeriodZeroReadsNoListAndRequestsNoScan) {
  changeSettings([&](auto& values) { values.scanListPeriodS = 0; });
  adapter.scan.entries = {scanEntry(kOtherBssid, 11, -70)};
  worker->setCommand(kCommandMeasure);
  for (int ms = 0; ms <= 10'000; ms += 501) cycleAt(std::chrono::milliseconds(ms));
  EXPECT_GT(measurementCount(), 10u);
  EXPECT_EQ(adapter.scanListReads, 0);
  EXPECT_EQ(adapter.scanRequests, 0);
  EXPECT_TRUE(lastMeasurement().accessPoints.empty());
  EXPECT_EQ(messages.apRequests().size(), 1u) << "only the associated access point";
}

TEST_F(AcquisitionWorkerTest, ScanListIsReadEveryPeriodAQuarterSecondEarly) {
  changeSettings([&](auto& values) { values.scanListPeriodS = 2; });
  adapter.scan.entries = {scanEntry(adapter.bssid, 6, -60), scanEntry(kOtherBssid, 11, -70, "Guest")};
  worker->setCommand(kCommandMeasure);
  cycleAt(0ms);
  ASSERT_EQ(adapter.scanListReads, 1);
  EXPECT_EQ(adapter.scanRequests, 1);
  const Measurement& first = lastMeasurement();
  ASSERT_EQ(first.accessPoints.size(), 1u) << "the associated access point is not listed again";
  EXPECT_EQ(first.accessPoints[0].channel, 11);
  EXPECT_EQ(first.accessPoints[0].signalDbm, -70);
  EXPECT_EQ(first.accessPoints[0].noiseDbm, -100);
  EXPECT_EQ(first.accessPoints[0].rateMbps, 300);
  EXPECT_EQ(first.accessPoints[0].apNumber, 1);
  const std::vector<ApInfo> asked = messages.apRequests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].ssid, "Guest");
  EXPECT_EQ(asked[1].security, SecurityCode::Wpa2);

  cycleAt(1'001ms);
  EXPECT_EQ(adapter.scanListReads, 1);
  EXPECT_TRUE(lastMeasurement().accessPoints.empty());
  cycleAt(1'751ms);
  EXPECT_EQ(adapter.scanListReads, 2);
  EXPECT_EQ(adapter.scanRequests, 2);

  adapter.scanStatus = AdapterStatus::Failed;
  cycleAt(3'502ms);
  EXPECT_EQ(adapter.scanListReads, 3);
  EXPECT_EQ(adapter.scanRequests, 3) << "a new scan is asked for even when the read failed";
  EXPECT_TRUE(lastMeasurement().accessPoints.empty());
}

// An adapter that is not associated gives no Wi-Fi data; with spectrum off
// and no new position there is nothing to post.
TEST_F(AcquisitionWorkerTest, NotAssociatedGivesNoWifiDataAndNoSample) {
  struct Case {
    const char* what;
    int signalDbm;
    MacAddress bssid;
  };
  const Case cases[] = {
      {"signal above 0 dBm", 10, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
      {"BSSID 44:44:44:44:44:44", -60, {0x44, 0x44, 0x44, 0x44, 0x44, 0x44}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    makeWorker();
    adapter.signalDbm = c.signalDbm;
    adapter.bssid = c.bssid;
    worker->setCommand(kCommandMeasure);
    cycleAt(0ms);
    EXPECT_EQ(measurementCount(), 0u);
    EXPECT_TRUE(messages.apRequests().empty());
    EXPECT_TRUE(messages.problems().empty()) << "not being associated is no failure";
  }
}

TEST_F(AcquisitionWorkerTest, NotAssociatedSampleWithSpectrumStillCarriesTheSweep) {
  analyzer.present = true;
  adapter.signalDbm = 10;
  worker->setCommand(kCommandMeasure);
  worker->setCollect(kCollectSpectrum | kCollectWifi);
  cycleAt(0ms);
  ASSERT_EQ(measurementCount(), 1u);
  EXPECT_EQ(lastMeasurement().flags, kMeasurementData | kMeasurementSpectrum);
  EXPECT_EQ(lastMeasurement().collected, kCollectSpectrum);
}

TEST_F(AcquisitionWorkerTest, ZeroBssidWithoutSsidIsRecordedAsNotAvailable) {
  adapter.bssid = {};
  adapter.ssid.clear();
  worker->setCommand(kCommandMeasure);
  cycleAt(0ms);
  ASSERT_EQ(measurementCount(), 1u);
  const Measurement& m = lastMeasurement();
  EXPECT_EQ(m.channel, -1);
  EXPECT_EQ(m.signalDbm, -100);
  EXPECT_EQ(m.noiseDbm, -100);
  const std::vector<ApInfo> asked = messages.apRequests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].ssid, "<N/A>");
  EXPECT_EQ(asked[0].channel, -1);
  EXPECT_EQ(settings.wirelessProperties(), kMissingBssid | kMissingSsid);
}

TEST_F(AcquisitionWorkerTest, AccessPointNumbersAreCachedPerBssidAndChannel) {
  adapter.scan.entries = {scanEntry(kOtherBssid, 11, -70), scanEntry(kOtherBssid, 36, -75)};
  worker->setCommand(kCommandMeasure);
  cycleAt(0ms);
  cycleAt(3'000ms);
  cycleAt(6'000ms);
  ASSERT_EQ(measurementCount(), 3u);
  EXPECT_EQ(messages.apRequests().size(), 3u) << "one request per access point, however often heard";
  const Measurement& m = lastMeasurement();
  ASSERT_EQ(m.accessPoints.size(), 2u);
  EXPECT_EQ(m.apNumber, 0);
  EXPECT_EQ(m.accessPoints[0].apNumber, 1);
  EXPECT_EQ(m.accessPoints[1].apNumber, 2) << "the same BSSID on another channel is another access point";

  adapter.channel = 1;   // the associated access point moved channel
  cycleAt(9'000ms);
  EXPECT_EQ(lastMeasurement().apNumber, 3);
}

TEST_F(AcquisitionWorkerTest, ANewWorkerAsksForNumbersAgain) {
  worker->setCommand(kCommandMeasure);
  cycleAt(0ms);
  makeWorker();
  worker->setCommand(kCommandMeasure);
  cycleAt(1'000ms);
  EXPECT_EQ(messages.apRequests().size(), 2u);
}

TEST_F(AcquisitionWorkerTest, AnUnansweredAccessPointRequestDropsTheSample) {
  adapter.scan.entries = {scanEntry(kOtherBssid, 11, -70)};
  worker->setCommand(kCommandMeasure);
  messages.answer = [](const WorkerMessage& message) -> std::optional<int> {
    if (message.kind == WorkerMessageKind::ApId) return std::nullopt;
    return 0;
  };
  EXPECT_EQ(cycleAt(0ms).wait, 100ms) << "the cycle still waits out its 100 ms";
  EXPECT_EQ(measurementCount(), 0u) << "no sample with a made-up access-point number";
  EXPECT_TRUE(messages.problems().empty()) << "stopping is not a failure to report";

  // The receiver answers again: nothing unanswered was cached.
  messages.answer = nullptr;
  cycleAt(501ms);
  ASSERT_EQ(measurementCount(), 1u);
  EXPECT_EQ(lastMeasurement().apNumber, 0);
  EXPECT_EQ(messages.apRequests().size(), 1u + 1u + 1u);
}

TEST_F(AcquisitionWorkerTest, CounterDeltasStartFromZeroAfterEveryPauseAndWrapAt16Bits) {
  worker->setCommand(kCommandMeasure);
  adapter.counters = {100, 200, 300, 400};
  cycleAt(0ms);
  EXPECT_EQ(lastMeasurement().txErrors, 0);
  EXPECT_EQ(lastMeasurement().multiCollisions, 0);

  adapter.counters = {105, 210, 300, 65'936};
  cycleAt(501ms);
  EXPECT_EQ(lastMeasurement().txErrors, 5);
  EXPECT_EQ(lastMeasurement().rxErrors, 10);
  EXPECT_EQ(lastMeasurement().collisions, 0);
  EXPECT_EQ(lastMeasurement().multiCollisions, static_cast<std::int16_t>(65'536 & 0xFFFF))
      << "65,536 more collisions wrap to 0 in 16 bits";

  adapter.counters = {0xFFFF'FFF0u, 215, 300, 65'936};
  cycleAt(1'002ms);
  adapter.counters = {0x10u, 215, 300, 65'936};
  cycleAt(1'503ms);
  EXPECT_EQ(lastMeasurement().txErrors, 0x20) << "a 32-bit counter that wrapped";

  worker->setCommand(kCommandTrack);   // pause: no measuring
  cycleAt(2'004ms);
  adapter.counters = {500, 700, 900, 1'100};
  worker->setCommand(kCommandMeasure);
  cycleAt(2'505ms);
  EXPECT_EQ(lastMeasurement().txErrors, 0);
  EXPECT_EQ(lastMeasurement().rxErrors, 0);
  EXPECT_EQ(lastMeasurement().collisions, 0);
  EXPECT_EQ(lastMeasurement().multiCollisions, 0);
}

TEST_F(AcquisitionWorkerTest, AFailedCounterReadRecordsNoChange) {
  worker->setCommand(kCommandMeasure);
  adapter.counters = {100, 100, 100, 100};
  cycleAt(0ms);
  adapter.countersStatus = AdapterStatus::Failed;
  cycleAt(501ms);
  EXPECT_EQ(lastMeasurement().txErrors, 0) << "not a fall of 100 errors";
  adapter.countersStatus = AdapterStatus::Ok;
  adapter.counters = {103, 100, 100, 100};
  cycleAt(1'002ms);
  EXPECT_EQ(lastMeasurement().txErrors, 3) << "nor a rise of 103 afterwards";
}

// The run's first measurement may come later than the cycle that switched
// measuring on; it still starts the counters from zero.
TEST_F(AcquisitionWorkerTest, CounterBaselineWaitsForTheRunsFirstMeasurement) {
  adapter.counters = {1000, 2000, 3000, 4000};
  worker->setCommand(kCommandMeasure);
  cycleAt(0ms);
  worker->setCommand(kCommandTrack);
  cycleAt(100ms);
  adapter.counters = {1010, 2000, 3000, 4000};
  worker->setCommand(kCommandMeasure);
  cycleAt(200ms);   // within 500 ms of the last: no measurement yet
  ASSERT_EQ(measurementCount(), 1u);
  cycleAt(501ms);
  ASSERT_EQ(measurementCount(), 2u);
  EXPECT_EQ(lastMeasurement().txErrors, 0);

  messages.clear();
  network.discoveries = 0;
  makeWorker();
  worker->setGpsReference({-111.9, 33.4, 0, 0});
  worker->setMode(kModeGps);
  worker->setCommand(kCommandTrack | kCommandMeasure);
  cycleAt(1'000ms);   // no fix yet
  gps.readings.push_back({1, {33.401, -111.9, 2}, ""});
  cycleAt(1'100ms);
  ASSERT_EQ(measurementCount(), 1u);
  EXPECT_EQ(lastMeasurement().txErrors, 0) << "not the adapter's total";
  EXPECT_EQ(network.discoveries, 1) << "the gateway is looked for at the run's first measurement";
}

TEST_F(AcquisitionWorkerTest, GatewayIsFoundOnEachRunsFirstMeasurementAndPinged) {
  worker->setCommand(kCommandMeasure);
  cycleAt(0ms);
  cycleAt(501ms);
  EXPECT_EQ(network.discoveries, 1);
  EXPECT_EQ(network.pinged, (std::vector<std::uint32_t>{0x0101A8C0, 0x0101A8C0}));
  worker->setCommand(kCommandTrack);
  cycleAt(1'002ms);
  worker->setCommand(kCommandMeasure);
  cycleAt(1'503ms);
  EXPECT_EQ(network.discoveries, 2) << "a new run looks again";
}

TEST_F(AcquisitionWorkerTest, ARunThatFoundNoGatewayNeverLooksAgain) {
  network.gateway = 0;
  worker->setCommand(kCommandMeasure);
  cycleAt(0ms);
  EXPECT_EQ(lastMeasurement().rttMs, 0);
  EXPECT_EQ(settings.wirelessProperties(), kMissingRoundTripTime);
  worker->setCommand(kCommandTrack);
  cycleAt(501ms);
  worker->setCommand(kCommandMeasure);
  cycleAt(1'002ms);
  EXPECT_EQ(network.discoveries, 1);
}

TEST_F(AcquisitionWorkerTest, RoundTripTimeResults) {
  struct Case {
    bool ping;
    int pingResult;
    std::int16_t rttMs;
    bool missing;
  };
  const Case cases[] = {
      {true, 12, 12, false},
      {true, -1, 0, true},   // no answer: stored as 0
      {true, 0, 0, true},
      {false, 12, 0, false},   // not asked for: not missing either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pingResult);
    messages.clear();
    network.pinged.clear();
    changeSettings([&](auto& values) { values.pingGateway = c.ping; });
    network.pingResult = c.pingResult;
    makeWorker();
    worker->setCommand(kCommandMeasure);
    cycleAt(0ms);
    EXPECT_EQ(lastMeasurement().rttMs, c.rttMs);
    EXPECT_EQ((settings.wirelessProperties() & kMissingRoundTripTime) != 0, c.missing);
    EXPECT_EQ(network.pinged.size(), c.ping ? 1u : 0u);
  }
}

TEST_F(AcquisitionWorkerTest, MissingPropertiesMakeTheMask) {
  adapter.ssidStatus = AdapterStatus::NotSupported;
  adapter.channelStatus = AdapterStatus::Failed;
  adapter.rateMbps = 0;
  adapter.bssidStatus = AdapterStatus::WrongSize;
  worker->setCommand(kCommandMeasure);
  cycleAt(0ms);
  ASSERT_EQ(messages.problems(), std::vector<int>{kProblemWirelessProperties});
  const std::uint32_t expected = kMissingSsid | kMissingChannel | kMissingRate | kMissingBssid;
  EXPECT_EQ(settings.wirelessProperties(), expected);
  for (const WorkerMessage& message : messages.messages) {
    if (message.kind == WorkerMessageKind::Problem) {
      EXPECT_EQ(message.second, static_cast<int>(expected));
    }
  }
  EXPECT_EQ(measurementCount(), 1u) << "missing properties never stop a measurement";
}

TEST_F(AcquisitionWorkerTest, WarningIsShownOncePerChangedMaskUntilTheSurveyorDeclines) {
  adapter.rateMbps = 0;
  worker->setCommand(kCommandMeasure);
  cycleAt(0ms);
  cycleAt(501ms);
  EXPECT_EQ(messages.problems(), std::vector<int>{kProblemWirelessProperties}) << "only on a run's first measurement";

  const auto pauseAndResume = [&](std::chrono::milliseconds at) {
    worker->setCommand(kCommandTrack);
    cycleAt(at);
    worker->setCommand(kCommandMeasure);
    cycleAt(at + 600ms);
  };
  pauseAndResume(1'000ms);
  EXPECT_EQ(messages.problems().size(), 1u) << "the same mask is not shown again";

  adapter.rateMbps = 54;
  messages.problemAnswers = {1};   // "Don't warn me again for this survey"
  pauseAndResume(2'000ms);
  EXPECT_EQ(messages.problems().size(), 2u);
  EXPECT_EQ(settings.wirelessProperties(), 0u);

  adapter.rateMbps = 0;
  pauseAndResume(3'000ms);
  EXPECT_EQ(messages.problems().size(), 2u) << "declined for the rest of this worker";
  makeWorker();
  worker->setCommand(kCommandMeasure);
  cycleAt(4'000ms);
  EXPECT_EQ(messages.problems().size(), 3u) << "a new worker warns again";
}

TEST_F(AcquisitionWorkerTest, NoAdapterAsksAndRetryEmptiesTheSupportCache) {
  adapterPresent = false;
  supportCache.set("wlan0", false);
  worker->setCommand(kCommandMeasure);
  messages.answer = [&](const WorkerMessage& message) -> std::optional<int> {
    if (message.kind != WorkerMessageKind::Problem || message.first != kProblemNoAdapter) return 0;
    adapterPresent = true;   // the surveyor plugs the adapter in and presses Retry
    return 1;
  };
  cycleAt(0ms);
  EXPECT_EQ(messages.problems(), (std::vector<int>{kProblemNoAdapter}));
  EXPECT_FALSE(supportCache.find("wlan0").has_value());
  EXPECT_EQ(measurementCount(), 1u);
}

TEST_F(AcquisitionWorkerTest, CancelOnNoAdapterFailsTheMeasurementAndStopsCollecting) {
  struct Case {
    int openResult;
    int problem;
  };
  for (const Case c : {Case{WirelessAdapter::kNoAdapter, kProblemNoAdapter},
                       Case{WirelessAdapter::kAccessDenied, kProblemAdapterAccessDenied}}) {
    SCOPED_TRACE(c.problem);
    messages.clear();
    makeWorker();
    adapter.openResult = c.openResult;
    worker->setCommand(kCommandMeasure);
    cycleAt(0ms);
    EXPECT_EQ(messages.problems(), (std::vector<int>{c.problem, kProblemStopCollecting}));
    EXPECT_EQ(measurementCount(), 0u);
  }
}

TEST_F(AcquisitionWorkerTest, MissingAnalyzerCancelTurnsSpectrumOffAndStopsCollecting) {
  changeSettings([&](auto& values) { values.collectState = kCollectSpectrum; });
  worker->setCommand(kCommandMeasure);
  worker->setCollect(kCollectSpectrum);
  cycleAt(0ms);
  EXPECT_EQ(messages.problems(), (std::vector<int>{kProblemNoSpectrumAnalyzer, kProblemStopCollecting}));
  EXPECT_EQ(worker->collect(), kCollectWifi);
  EXPECT_EQ(settings.values().collectState, kCollectWifi);
  EXPECT_EQ(adapter.opens, 0) << "Wi-Fi is not measured after a failed spectrum step";
}

TEST_F(AcquisitionWorkerTest, SpectrumAndWifiTogetherTakeTheNoiseFromTheSweep) {
  analyzer.present = true;
  analyzer.level24 = -87;
  adapter.scan.entries = {scanEntry(kOtherBssid, 14, -70), scanEntry(kOtherBssid, 1, -71)};
  worker->setCommand(kCommandMeasure);
  worker->setCollect(kCollectSpectrum | kCollectWifi);
  cycleAt(0ms);
  ASSERT_EQ(measurementCount(), 1u);
  const Measurement& m = lastMeasurement();
  EXPECT_EQ(m.flags, kMeasurementData | kMeasurementSpectrum | kMeasurementWifi);
  EXPECT_EQ(m.collected, kCollectSpectrum | kCollectWifi);
  EXPECT_TRUE(m.has24);
  EXPECT_TRUE(m.has5);
  EXPECT_EQ(m.spectrumKind, 3);
  EXPECT_EQ(analyzer.sweeps, (std::vector<std::pair<int, int>>{{-1, -1}})) << "one sweep: no silent one besides";
  EXPECT_EQ(m.noiseDbm, -87);
  ASSERT_EQ(m.accessPoints.size(), 2u);
  EXPECT_EQ(m.accessPoints[0].noiseDbm, -100) << "channel 14 keeps the adapter's noise";
  EXPECT_EQ(m.accessPoints[1].noiseDbm, -87);
}

TEST_F(AcquisitionWorkerTest, WifiAloneTakesNoiseFromASilentSweepOverThe5GHzChannelsHeard) {
  analyzer.present = true;
  analyzer.level5 = -93;
  adapter.channel = 44;
  adapter.scan.entries = {scanEntry(kOtherBssid, 149, -70), scanEntry(kOtherBssid, 36, -71),
                          scanEntry(kOtherBssid, 1, -72)};
  worker->setCommand(kCommandMeasure);
  cycleAt(0ms);
  EXPECT_EQ(analyzer.sweeps, (std::vector<std::pair<int, int>>{{36, 149}}));
  const Measurement& m = lastMeasurement();
  EXPECT_EQ(m.collected, kCollectWifi) << "the silent sweep is not recorded";
  EXPECT_FALSE(m.has24);
  EXPECT_EQ(m.noiseDbm, -93);
  EXPECT_EQ(m.accessPoints[0].noiseDbm, -93);
  EXPECT_EQ(m.accessPoints[2].noiseDbm, -90);
  EXPECT_TRUE(messages.problems().empty());
}

TEST_F(AcquisitionWorkerTest, SilentSweepWithout5GHzChannelsSweeps24GHzOnlyAndNeverPrompts) {
  analyzer.present = true;
  analyzer.model = AnalyzerModel::Dbx;
  worker->setCommand(kCommandMeasure);
  cycleAt(0ms);
  ASSERT_EQ(analyzer.sweeps.size(), 1u);
  EXPECT_LT(analyzer.sweeps[0].second, analyzer.sweeps[0].first);
  EXPECT_EQ(lastMeasurement().noiseDbm, -90);

  analyzer.present = false;
  messages.clear();
  cycleAt(501ms);
  EXPECT_EQ(lastMeasurement().noiseDbm, -95) << "no analyzer: the adapter's noise";
  EXPECT_TRUE(messages.problems().empty());
}

TEST_F(AcquisitionWorkerTest, QuitClosesTheGpsLinkAndEndsTheLoop) {
  worker->setGpsReference({-111.9, 33.4, 0, 0});
  worker->setMode(kModeGps);
  worker->setCommand(kCommandTrack);
  cycleAt(0ms);
  ASSERT_TRUE(gps.isOpen());
  worker->setCommand(kCommandQuit);
  EXPECT_TRUE(cycleAt(100ms).quit);
  EXPECT_FALSE(gps.isOpen());
}

TEST_F(AcquisitionWorkerTest, NavigationUnitConnectsWithStrideAndHeadingAndMovesBeyond100Units) {
  changeSettings([&](auto& values) { values.strideLengthMm = 1200; });
  worker->setHeadingReference(500);
  worker->setPosition({10'000, 20'000});
  worker->setMode(kModeNavigationUnit);
  worker->setCommand(kCommandTrack);
  navigationUnit.frames = {{1, {0, 0, 0}}};
  cycleAt(0ms);
  EXPECT_EQ(navigationUnit.connections, (std::vector<std::pair<std::int32_t, std::uint16_t>>{{1200, 500}}));
  EXPECT_TRUE(worker->navigationUnitConnected());
  ASSERT_FALSE(messages.messages.empty());
  EXPECT_EQ(messages.messages.front().kind, WorkerMessageKind::NavReady);
  ASSERT_EQ(measurementCount(), 1u) << "the first frame is far from the unknown last position";
  EXPECT_EQ(lastMeasurement().position, (WorldPoint{10'000, 20'000}));
  EXPECT_EQ(lastMeasurement().flags, kMeasurementNewPosition);

  navigationUnit.frames = {{1, {100, -100, 32768}}};
  cycleAt(100ms);
  EXPECT_EQ(measurementCount(), 1u) << "100 units in both directions is no move";
  navigationUnit.frames = {{1, {101, 0, 32768}}};
  cycleAt(200ms);
  ASSERT_EQ(measurementCount(), 2u);
  EXPECT_EQ(lastMeasurement().position, (WorldPoint{10'101, 20'000}));
  EXPECT_EQ(lastMeasurement().headingTenthsOfDegree, 1800);
  EXPECT_EQ(worker->position(), (WorldPoint{10'101, 20'000}));
  EXPECT_EQ(worker->headingTenthsOfDegree(), 1800);
}

TEST_F(AcquisitionWorkerTest, NavigationUnitThatDoesNotConnectAsksAndCancelLeavesItAlone) {
  navigationUnit.connects = false;
  worker->setMode(kModeNavigationUnit);
  worker->setCommand(kCommandTrack | kCommandMeasure);
  messages.problemAnswers = {1, 0};   // Retry once, then Cancel
  cycleAt(0ms);
  EXPECT_EQ(navigationUnit.connections.size(), 2u);
  EXPECT_EQ(messages.problems(), (std::vector<int>{kProblemNoNavigationUnit, kProblemNoNavigationUnit}));
  EXPECT_FALSE(worker->navigationUnitConnected());
  EXPECT_EQ(measurementCount(), 1u) << "Wi-Fi is still measured at the last position";
}

TEST_F(AcquisitionWorkerTest, NavigationLinkErrorClosesThePortAsksAndConnectsAgain) {
  worker->setMode(kModeNavigationUnit);
  worker->setCommand(kCommandTrack);
  navigationUnit.frames = {{-1, {}}};
  cycleAt(0ms);
  EXPECT_EQ(messages.problems(), std::vector<int>{kProblemNoNavigationUnit});
  EXPECT_FALSE(navigationUnit.isOpen()) << "a dead port is not read again";
  EXPECT_FALSE(worker->navigationUnitConnected());
  cycleAt(100ms);
  EXPECT_EQ(navigationUnit.connections.size(), 2u) << "the next cycle connects again";
  EXPECT_TRUE(worker->navigationUnitConnected());
  EXPECT_EQ(messages.problems().size(), 1u);
}

TEST_F(AcquisitionWorkerTest, PresenceCheckPostsTheAnswerOnce) {
  worker->setMode(kModeNavigationUnit);
  worker->setCommand(kCommandConnect);
  navigationUnit.present = false;
  cycleAt(0ms);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].kind, WorkerMessageKind::NavConnected);
  EXPECT_EQ(messages.messages[0].first, 0);
  EXPECT_EQ(worker->command(), 0u);
  EXPECT_FALSE(navigationUnit.isOpen());
}

TEST_F(AcquisitionWorkerTest, OrientationPostsTheHeadingChangeAndEndsTheCommand) {
  struct Case {
    std::optional<std::uint16_t> result;
    int change;
    int reference;
    int posted;
  };
  // From reference 0: 8192 is an eighth of a turn, 45 degrees.
  for (const Case c : {Case{8192, 450, 8192, 8192}, Case{std::nullopt, 0, 0, kNotOriented}}) {
    SCOPED_TRACE(c.change);
    messages.clear();
    makeWorker();
    navigationUnit.orientResult = c.result;
    navigationUnit.orients = 0;
    worker->setMode(kModeNavigationUnit);
    worker->setCommand(kCommandOrient);
    cycleAt(0ms);
    EXPECT_EQ(navigationUnit.orients, 1);
    ASSERT_FALSE(messages.messages.empty());
    const WorkerMessage& heading = messages.messages.back();
    EXPECT_EQ(heading.kind, WorkerMessageKind::NavHeading);
    EXPECT_EQ(heading.first, c.change);
    EXPECT_EQ(heading.second, c.posted);
    EXPECT_EQ(worker->headingReference(), c.reference);
    EXPECT_EQ(worker->command(), 0u) << "a cancelled orientation does not start again next cycle";
  }
}

TEST_F(AcquisitionWorkerTest, CalibrationIsSentOncePerRequest) {
  worker->setMode(kModeNavigationUnit);
  worker->setCommand(kCommandTrack | kCommandCalibrate);
  navigationUnit.calibrateResult = false;
  cycleAt(0ms);
  cycleAt(100ms);
  EXPECT_EQ(navigationUnit.calibrations, 1);
  std::vector<int> calibrated;
  for (const WorkerMessage& message : messages.messages) {
    if (message.kind == WorkerMessageKind::NavCalibrated) calibrated.push_back(message.first);
  }
  EXPECT_EQ(calibrated, std::vector<int>{0});
  EXPECT_EQ(worker->command(), kCommandTrack);
}

TEST_F(AcquisitionWorkerTest, IdleCommandClosesThePositionSources) {
  worker->setMode(kModeNavigationUnit);
  worker->setCommand(kCommandTrack);
  cycleAt(0ms);
  ASSERT_TRUE(navigationUnit.isOpen());
  worker->setCommand(0);
  EXPECT_TRUE(cycleAt(100ms).waitForWake);
  EXPECT_FALSE(navigationUnit.isOpen());
  EXPECT_FALSE(worker->navigationUnitConnected());
}

// --- the real thread ---------------------------------------------------------

class AcquisitionWorkerThreadTest : public ::testing::Test {
 protected:
  AcquisitionDevices devices() {
    AcquisitionDevices d;
    d.makeAdapter = [this]() -> std::unique_ptr<WirelessAdapter> {
      if (!adapterPresent) return nullptr;
      return std::make_unique<ScriptedAdapter>(adapter);
    };
    d.supportCache = &supportCache;
    d.network = &network;
    d.settings = &settings;
    d.messages = &queue;
    d.clock = &clock;
    return d;
  }

  AdapterScript adapter;
  std::atomic<bool> adapterPresent{true};
  AdapterSupportCache supportCache;
  ScriptedNetwork network;
  MemoryAcquisitionSettings settings;
  WorkerMessageQueue queue;
  SteadyClock clock;
};

TEST_F(AcquisitionWorkerThreadTest, StopReleasesAWorkerWaitingForAnAnswerThatNeverComes) {
  adapterPresent = false;   // the worker asks "no adapter" and waits for Retry or Cancel
  AcquisitionWorker worker(devices());
  ASSERT_EQ(worker.start(), 0);
  worker.setCommand(kCommandMeasure);
  worker.wake();
  ASSERT_TRUE(queue.waitForMessage(5s));
  EXPECT_EQ(queue.pending(), 1u);
  // Nobody ever drains the queue. A stop that hangs ends the test binary
  // rather than leave the run waiting for its time-out.
  std::promise<void> stopped;
  std::future<void> done = stopped.get_future();
  std::thread stopper([&] {
    worker.stop();
    stopped.set_value();
  });
  if (done.wait_for(10s) != std::future_status::ready) {
    std::fprintf(stderr, "AcquisitionWorker::stop() hangs while the worker waits for an answer\n");
    std::abort();
  }
  stopper.join();
  EXPECT_FALSE(worker.running());
  EXPECT_EQ(queue.pending(), 0u) << "the unanswered question is taken back";
}

// A receiver that does not find a fix: its open() waits until the wait is
// cancelled, however long that takes.
class FixlessGps final : public GpsReceiver {
 public:
  bool isOpen() const override { return false; }
  bool open() override {
    std::unique_lock lock(mutex_);
    ++opens_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return cancelled_; });
    return false;
  }
  GpsReading read(bool, bool) override { return {}; }
  void close() override {}
  void cancelWaits() override {
    {
      const std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
  }
  void resumeWaits() override {
    const std::lock_guard lock(mutex_);
    cancelled_ = false;
  }

  bool waitForOpen(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return opens_ > 0; });
  }
  bool cancelled() {
    const std::lock_guard lock(mutex_);
    return cancelled_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int opens_ = 0;
  bool cancelled_ = false;
};

TEST_F(AcquisitionWorkerThreadTest, StopCancelsAGpsConnectionUnderWayAndStartResumes) {
  FixlessGps gps;
  AcquisitionDevices d = devices();
  d.gps = &gps;
  AcquisitionWorker worker(d);
  ASSERT_EQ(worker.start(), 0);
  worker.setMode(kModeGps);
  worker.setCommand(kCommandTrack);
  worker.wake();
  ASSERT_TRUE(gps.waitForOpen(10s));
  std::promise<void> stopped;
  std::future<void> done = stopped.get_future();
  std::thread stopper([&] {
    worker.stop();
    stopped.set_value();
  });
  if (done.wait_for(10s) != std::future_status::ready) {
    std::fprintf(stderr, "AcquisitionWorker::stop() waits for the GPS connection\n");
    std::abort();
  }
  stopper.join();
  EXPECT_TRUE(gps.cancelled());
  EXPECT_EQ(queue.pending(), 0u) << "the question after the failed connection is taken back";

  ASSERT_EQ(worker.start(), 0);
  EXPECT_FALSE(gps.cancelled()) << "a new run connects as usual";
  worker.stop();
}

TEST_F(AcquisitionWorkerThreadTest, MeasurementsArriveThroughTheQueueAndTheWorkerRestarts) {
  AcquisitionWorker worker(devices());
  ASSERT_EQ(worker.start(), 0);
  EXPECT_EQ(worker.start(), 0) << "a running worker is left alone";
  worker.setCommand(kCommandMeasure);
  worker.wake();
  std::vector<std::unique_ptr<Measurement>> received;
  while (received.empty() && queue.waitForMessage(5s)) {
    queue.drain([&](WorkerMessage& message) {
      if (message.kind == WorkerMessageKind::Measurement) received.push_back(std::move(message.measurement));
      return message.kind == WorkerMessageKind::ApId ? 7 : 0;
    });
  }
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.front()->apNumber, 7);
  worker.stop();
  EXPECT_EQ(worker.command(), kCommandQuit);

  ASSERT_EQ(worker.start(), 0);
  EXPECT_EQ(worker.command(), 0u) << "a new run starts idle";
  EXPECT_EQ(worker.collect(), kCollectWifi);
  worker.stop();
}

}  // namespace
}  // namespace corvanta
