/*
 * Tests the capture engine by driving it the way the application does, through commands, clicks,
 * worker measurements, worker messages and timer ticks. CaptureRig wires a real survey document to
 * a scripted worker, a recording host and a fake clock. Each test then checks three things: the
 * survey's points, the last command and position handed to the worker, and what the host recorded.
 * Table-driven tests build a fresh rig for every case, so state from one case never reaches the
 * next.
 */
#include "survey/capture/capture_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "capture_fakes.h"
#include "scripted_devices.h"
#include "support/temporary_folder.h"
#include "survey/capture/capture_texts.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

// Builds a Wi-Fi data sample at the given place. The noise is fixed at -90, so the default -50
// signal is 40 dB above it.
Measurement wifiAt(WorldPoint position, std::int16_t signalDbm = -50) {
  Measurement m;
  m.flags = kMeasurementData | kMeasurementWifi;
  m.collected = kCollectWifi;
  m.position = position;
  m.signalDbm = signalDbm;
  m.noiseDbm = -90;
  m.apNumber = 0;
  m.channel = 6;
  return m;
}

// Builds a position-only report with no data flags. Navigation tests use it to advance the stride
// count without adding data points.
Measurement positionAt(WorldPoint position) {
  Measurement m;
  m.flags = kMeasurementNewPosition;
  m.position = position;
  return m;
}

// Both at once: what the worker posts in a device walk.
Measurement walkSample(WorldPoint position, std::int16_t signalDbm = -50) {
  Measurement m = wifiAt(position, signalDbm);
  // OR-ing keeps the data and Wi-Fi flags from wifiAt and adds the new-position flag.
  m.flags |= kMeasurementNewPosition;
  return m;
}

// The engine with a scripted worker, a recording window and a virtual clock,
// over a survey whose 100 m x 100 m map is centred on the origin.
struct CaptureRig {
  // Members are built in declaration order, so the folder, clock, worker and host exist before the
  // document and engine. The engine is declared last, so it is destroyed first.
  CaptureRig() : document(LengthUnit::Metres, creationTime()) {
    document.setStateFolder(stateFolder.path());
    giveTestMap(document.survey());
    engine = std::make_unique<CaptureEngine>(document, worker, host, clock, CaptureSettings{});
    // Every rig starts with a displayable map. The "map not displayable" case shows that without
    // it only the two collect toggles stay enabled.
    engine->setMapDisplayable(true);
  }

  void measure(const Measurement& m) { engine->measurementReceived(m); }

  // Renders the survey as one letter per point: 'D' for data and 'S' for anything else, such as a
  // segment end. A whole sequence can then be compared in one check.
  std::string kinds() const {
    std::string text;
    for (const DataPoint& p : document.survey().points) text += p.isData() ? 'D' : 'S';
    return text;
  }
  // Keeps only the data points' x values, skipping segment ends, so spacing along a horizontal leg
  // reads as a plain list.
  std::vector<std::int32_t> xs() const {
    std::vector<std::int32_t> values;
    for (const DataPoint& p : document.survey().points) {
      if (p.isData()) values.push_back(p.position.x);
    }
    return values;
  }
  std::vector<WorldPoint> positions() const {
    std::vector<WorldPoint> values;
    for (const DataPoint& p : document.survey().points) {
      if (p.isData()) values.push_back(p.position);
    }
    return values;
  }

  // Selects the navigation unit, enters orientation, then fakes the worker's heading reply. A
  // non-negative heading such as 100 leaves the engine idle with its orientation set, which
  // StartCollecting needs in this mode.
  void orient() {
    engine->execute(CaptureCommand::NavigationUnit);
    engine->execute(CaptureCommand::SetOrientation);
    WorkerMessage heading;
    heading.kind = WorkerMessageKind::NavHeading;
    heading.second = 100;
    engine->handleWorkerMessage(heading);
  }
  // A navigation walk is oriented first because StartCollecting stays disabled until then. The
  // ASSERTs return only from this helper, so a failure here does not end the calling test.
  void startWalk(CaptureCommand mode, WorldPoint first) {
    if (mode == CaptureCommand::NavigationUnit) orient();
    ASSERT_TRUE(engine->execute(mode));
    ASSERT_TRUE(engine->execute(CaptureCommand::StartCollecting));
    engine->click(first);
    ASSERT_TRUE(engine->positionActive());
  }
  // Fakes the worker's answer to a correction request. The tests use 1 for a correction that was
  // applied and 0 for one that failed.
  void calibrated(int result) {
    WorkerMessage message;
    message.kind = WorkerMessageKind::NavCalibrated;
    message.first = result;
    engine->handleWorkerMessage(message);
  }

  TemporaryFolder stateFolder;   // untitled surveys' journals
  FakeClock clock;
  ScriptedCaptureWorker worker;
  RecordingHost host;
  SurveyDocument document;
  std::unique_ptr<CaptureEngine> engine;
};

// Gives TEST_F bodies direct access to the rig's engine, host and worker. Table-driven tests still
// make their own CaptureRig per case.
class CaptureEngineTest : public ::testing::Test, public CaptureRig {};

// --- every text the engine can show is in the table ---------------------------

TEST(CaptureTextTest, EveryIdHasItsText) {
  // Scans every id up to 70000, and any id isCaptureText accepts must have text. Cleared is a
  // single space, so it passes the check while still blanking the status line.
  for (int id = 0; id < 70000; ++id) {
    if (!isCaptureText(id)) continue;
    EXPECT_FALSE(captureText(static_cast<CaptureText>(id)).empty()) << id;
  }
  EXPECT_EQ(captureText(CaptureText::OrientationUpdated), "Orientation updated");
  EXPECT_EQ(captureText(CaptureText::VisitReferencePointSoon), "Visit RP soon!");
  EXPECT_EQ(captureText(CaptureText::Cleared), " ");
}

// --- enabled-when rules ----------------------------------------------------------

TEST_F(CaptureEngineTest, EnabledCommandsFollowStateModeAndSurvey) {
  using C = CaptureCommand;
  // Every command is checked in every case, so a command wrongly enabled is caught as well as one
  // wrongly disabled.
  const std::vector<C> all{C::PointByPoint, C::Continuous, C::Gps, C::NavigationUnit, C::CollectWifi,
                           C::CollectSpectrum, C::StartCollecting, C::PauseCollecting, C::Stop, C::AddAccessPoint,
                           C::SetOrientation, C::ClearAccessPoints, C::ClearSurveyData, C::ClearLastDataSegment,
                           C::ClearAll, C::RelocateSurveyMap, C::SetGpsLocation};
  // The baseline enabled set for an idle point-by-point engine over an empty survey. Most cases
  // add to it through with().
  const std::set<C> idleEmpty{C::PointByPoint, C::Continuous, C::Gps, C::NavigationUnit, C::CollectWifi,
                              C::CollectSpectrum, C::AddAccessPoint, C::RelocateSurveyMap, C::SetGpsLocation};
  // base is taken by value, so adding commands never changes idleEmpty for later cases.
  auto with = [](std::set<C> base, std::initializer_list<C> more) {
    base.insert(more);
    return base;
  };
  struct Case {
    const char* name;
    std::function<void(CaptureRig&)> setup;
    std::set<C> enabled;
  };
  // Each case states the exact enabled set. For example, a pending point-by-point click drops the
  // other three modes and enables Stop until its samples arrive.
  const std::vector<Case> cases{
      {"idle, point by point, empty survey", [](CaptureRig&) {}, idleEmpty},
      {"idle, map not displayable", [](CaptureRig& t) { t.engine->setMapDisplayable(false); },
       {C::CollectWifi, C::CollectSpectrum}},
      {"idle continuous", [](CaptureRig& t) { t.engine->execute(C::Continuous); },
       with(idleEmpty, {C::StartCollecting})},
      {"idle continuous while panning",
       [](CaptureRig& t) {
         t.engine->execute(C::Continuous);
         // Panning alone removes StartCollecting, which the previous case had enabled.
         t.engine->setPanning(true);
       },
       idleEmpty},
      {"idle navigation unit, not oriented", [](CaptureRig& t) { t.engine->execute(C::NavigationUnit); },
       with(idleEmpty, {C::SetOrientation})},
      {"idle navigation unit, oriented", [](CaptureRig& t) { t.orient(); },
       with(idleEmpty, {C::SetOrientation, C::StartCollecting})},
      {"idle with a point pending", [](CaptureRig& t) { t.engine->click({0, 0}); },
       {C::PointByPoint, C::CollectWifi, C::CollectSpectrum, C::Stop, C::AddAccessPoint, C::RelocateSurveyMap,
        C::SetGpsLocation}},
      {"idle with data and locations",
       [](CaptureRig& t) {
         // One data point plus one location enables all four clearing commands. The next case
         // shows that locations alone enable only ClearAccessPoints and ClearAll.
         t.document.survey().appendPoint(DataPoint{});
         t.document.survey().apLocations.add({0, 0}, "");
       },
       with(idleEmpty, {C::ClearAccessPoints, C::ClearSurveyData, C::ClearLastDataSegment, C::ClearAll})},
      {"idle with locations only", [](CaptureRig& t) { t.document.survey().apLocations.add({0, 0}, ""); },
       with(idleEmpty, {C::ClearAccessPoints, C::ClearAll})},
      {"continuous, before the first click",
       [](CaptureRig& t) {
         t.engine->execute(C::Continuous);
         t.engine->execute(C::StartCollecting);
       },
       {C::Continuous, C::CollectWifi, C::CollectSpectrum, C::Stop}},
      {"continuous walk", [](CaptureRig& t) { t.startWalk(C::Continuous, {0, 0}); },
       {C::Continuous, C::CollectWifi, C::CollectSpectrum, C::PauseCollecting, C::Stop}},
      {"continuous walk paused",
       [](CaptureRig& t) {
         t.startWalk(C::Continuous, {0, 0});
         t.engine->execute(C::PauseCollecting);
       },
       {C::Continuous, C::CollectWifi, C::CollectSpectrum, C::StartCollecting, C::Stop}},
      {"GPS walk",
       [](CaptureRig& t) {
         // With a stored geo reference, StartCollecting enters the GPS walk without asking for a
         // location first.
         storeGeoReference(t.document.survey().calibration, GeoReference{-111.9, 33.5, 0, 0});
         t.engine->execute(C::Gps);
         t.engine->execute(C::StartCollecting);
       },
       {C::Gps, C::CollectWifi, C::CollectSpectrum, C::Stop}},
      {"navigation walk paused",
       [](CaptureRig& t) {
         t.startWalk(C::NavigationUnit, {0, 0});
         t.engine->execute(C::PauseCollecting);
       },
       {C::NavigationUnit, C::CollectWifi, C::CollectSpectrum, C::StartCollecting, C::Stop}},
      {"placing an access point", [](CaptureRig& t) { t.engine->execute(C::AddAccessPoint); },
       {C::CollectWifi, C::CollectSpectrum, C::Stop}},
      {"orienting",
       [](CaptureRig& t) {
         t.engine->execute(C::NavigationUnit);
         t.engine->execute(C::SetOrientation);
       },
       {C::CollectWifi, C::CollectSpectrum}},
      {"relocating the map", [](CaptureRig& t) { t.engine->execute(C::RelocateSurveyMap); },
       {C::CollectWifi, C::CollectSpectrum, C::Stop}},
      {"setting the GPS location", [](CaptureRig& t) { t.engine->execute(C::SetGpsLocation); },
       {C::CollectWifi, C::CollectSpectrum, C::Stop}},
  };
  // Comparing against count == 1 checks both directions: listed commands must be enabled and all
  // others disabled.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rig per case, not the fixture's own, so the setups never pile up on one engine.
    CaptureRig fresh;
    c.setup(fresh);
    for (C command : all) {
      EXPECT_EQ(fresh.engine->isEnabled(command), c.enabled.count(command) == 1) << static_cast<int>(command);
    }
  }
}

// Neither command is enabled in a fresh idle engine. execute returns false, the state stays Idle
// and the host sees no message.
TEST_F(CaptureEngineTest, DisabledCommandsDoNothing) {
  EXPECT_FALSE(engine->execute(CaptureCommand::PauseCollecting));
  EXPECT_FALSE(engine->execute(CaptureCommand::ClearAll));
  EXPECT_EQ(engine->state(), CaptureState::Idle);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(CaptureEngineTest, OneOfWifiAndSpectrumAlwaysStaysOn) {
  // Wi-Fi only: switching it off is refused.
  engine->execute(CaptureCommand::CollectWifi);
  EXPECT_EQ(worker.collectBits, kCollectWifi);
  engine->execute(CaptureCommand::CollectSpectrum);
  EXPECT_EQ(worker.collectBits, kCollectWifi | kCollectSpectrum);
  engine->execute(CaptureCommand::CollectWifi);
  EXPECT_EQ(worker.collectBits, kCollectSpectrum);
  EXPECT_TRUE(engine->isChecked(CaptureCommand::CollectSpectrum));
  // The host hears the collect state after each of the three commands, the refused one included.
  EXPECT_EQ(host.collectStates, (std::vector<std::uint32_t>{2, 3, 1}));
}

// The surveyor's choice survives the worker's start, which begins with
// Wi-Fi alone, whatever starts the worker first.
TEST(CaptureEngineCollectSet, SurvivesTheStartOfTheWorker) {
  // Three different first actions that start the worker: a point click, a walk and an orientation.
  const std::vector<std::pair<const char*, std::function<void(CaptureRig&)>>> starts = {
      {"point-by-point click", [](CaptureRig& t) { t.engine->click({0, 0}); }},
      {"continuous walk", [](CaptureRig& t) { t.startWalk(CaptureCommand::Continuous, {0, 0}); }},
      {"orientation", [](CaptureRig& t) { t.orient(); }},
  };
  for (const auto& [what, start] : starts) {
    SCOPED_TRACE(what);
    CaptureRig t;
    // Makes the scripted worker reset to Wi-Fi alone when started, as the comment above describes.
    t.worker.startResetsCollect = true;
    t.engine->execute(CaptureCommand::CollectSpectrum);
    // Spectrum is switched on and Wi-Fi off, leaving spectrum alone.
    t.engine->execute(CaptureCommand::CollectWifi);
    ASSERT_EQ(t.worker.collectBits, kCollectSpectrum);
    start(t);
    EXPECT_TRUE(t.worker.started);
    // The engine reapplies the surveyor's spectrum-only choice after the worker's reset.
    EXPECT_EQ(t.worker.collectBits, kCollectSpectrum);
  }
}

// --- point by point ---------------------------------------------------------------

TEST_F(CaptureEngineTest, PointByPointClickTakesTwoSamplesAndClosesItsSegment) {
  // Two clicks at one place with either an equal or a lower second signal. An equal pair merges
  // into one point whose count becomes 1. Different signals give two points, and the first keeps
  // count 0.
  struct Case {
    const char* name;
    std::int16_t secondSignal;
    std::string kinds;
    std::int32_t firstCount;
  };
  for (const Case& c : {Case{"identical samples merge", -50, "DS", 1}, Case{"different samples", -60, "DDS", 0}}) {
    SCOPED_TRACE(c.name);
    CaptureRig t;
    t.engine->click({1000, 2000});
    EXPECT_EQ(t.worker.position, (WorldPoint{1000, 2000}));
    EXPECT_EQ(t.worker.command, kCommandMeasure);
    // One click asks for two samples and starts the wait-cursor timer.
    EXPECT_EQ(t.engine->pendingSamples(), 2);
    EXPECT_TRUE(t.host.timers.count(CaptureTimer::WaitCursor));
    t.measure(wifiAt({1000, 2000}, -50));
    t.measure(wifiAt({1000, 2000}, c.secondSignal));
    EXPECT_EQ(t.kinds(), c.kinds);
    EXPECT_EQ(t.document.survey().points[0].count, c.firstCount);
    // Once the second sample arrives, the worker's command is cleared, a segment end follows the
    // data, and the wait-cursor timer is cancelled.
    EXPECT_EQ(t.worker.command, 0u);
    EXPECT_EQ(t.engine->pendingSamples(), 0);
    EXPECT_FALSE(t.host.timers.count(CaptureTimer::WaitCursor));
    EXPECT_TRUE(t.document.modified());
  }
}

TEST_F(CaptureEngineTest, PointByPointDiscardsWhatWasNotAskedFor) {
  // With no click pending, the sample is dropped.
  measure(wifiAt({0, 0}));   // no click
  engine->click({1000, 0});
  // A sample from a place other than the pending click is dropped too.
  measure(wifiAt({0, 0}));   // a sample of another place
  EXPECT_EQ(kinds(), "");
  engine->click({5000, 0});
  // A second click while samples are pending only beeps, and the worker keeps the first click's
  // position.
  EXPECT_EQ(host.beeps, 1) << "a click while samples are pending";
  EXPECT_EQ(worker.position, (WorldPoint{1000, 0}));
}

TEST_F(CaptureEngineTest, PendingClickCanBeAbandonedAndItsSegmentEnds) {
  engine->click({1000, 0});
  measure(wifiAt({1000, 0}));
  // Stop while one of two samples is in closes the segment after that one sample, giving "DS".
  ASSERT_TRUE(engine->execute(CaptureCommand::Stop));
  EXPECT_EQ(engine->pendingSamples(), 0);
  EXPECT_EQ(kinds(), "DS");
  measure(wifiAt({1000, 0}));
  EXPECT_EQ(kinds(), "DS") << "a late sample of the abandoned click is dropped";
}

TEST_F(CaptureEngineTest, SlowPointReportsAfterItsPatience) {
  engine->click({1000, 0});
  // At 3 s the status timer shows nothing, but at 5 s it shows StillMeasuring. The patience
  // therefore lies between 3 and 5 s of the fake clock.
  clock.time = 3s;
  engine->timerFired(CaptureTimer::PointStatus);
  EXPECT_FALSE(host.statusShown(CaptureText::StillMeasuring));
  clock.time = 5s;
  engine->timerFired(CaptureTimer::PointStatus);
  EXPECT_TRUE(host.statusShown(CaptureText::StillMeasuring));
  engine->timerFired(CaptureTimer::WaitCursor);
  EXPECT_TRUE(host.waitCursor);
}

TEST_F(CaptureEngineTest, StartFailureBeepsAndChangesNothing) {
  // A negative start result from the worker is treated as a failure: the click beeps and no
  // samples are awaited.
  worker.startResult = -1;
  engine->click({1000, 0});
  EXPECT_EQ(host.beeps, 1);
  EXPECT_EQ(engine->pendingSamples(), 0);
}

// --- continuous walks -------------------------------------------------------------

TEST_F(CaptureEngineTest, ContinuousWalkSpreadsSamplesBetweenClicks) {
  startWalk(CaptureCommand::Continuous, {0, 0});
  // A continuous walk asks the worker both to track and to measure.
  EXPECT_EQ(worker.command, kCommandTrack | kCommandMeasure);
  for (int i = 0; i < 5; ++i) measure(wifiAt({0, 0}));
  engine->click({4000, 0});
  // Samples gathered since the last click are spread evenly along the line to the new click. Five
  // samples from 0 to 4000 land 4000 / 4 = 1000 apart, both ends included.
  EXPECT_EQ(xs(), (std::vector<std::int32_t>{0, 1000, 2000, 3000, 4000}));
  EXPECT_EQ(worker.position, (WorldPoint{4000, 0}));
  for (int i = 0; i < 3; ++i) measure(wifiAt({4000, 0}));
  engine->click({4000, 3000});
  const std::vector<WorldPoint> expected{{0, 0},       {1000, 0},    {2000, 0},   {3000, 0},
                                         {4000, 0},    {4000, 1000}, {4000, 2000}, {4000, 3000}};
  // On the second leg, three samples from (4000,0) to (4000,3000) take y = 1000, 2000 and 3000.
  // The leg's start is not repeated, so the step is 3000 / 3.
  EXPECT_EQ(positions(), expected);
}

TEST_F(CaptureEngineTest, ContinuousClickWithNothingCollectedDoesNothing) {
  startWalk(CaptureCommand::Continuous, {0, 0});
  // A click with no samples since the previous one neither moves the worker nor adds points.
  engine->click({4000, 0});
  EXPECT_EQ(worker.position, (WorldPoint{0, 0}));
  EXPECT_EQ(kinds(), "");
}

TEST_F(CaptureEngineTest, ContinuousStopDropsTheUnspacedTail) {
  startWalk(CaptureCommand::Continuous, {0, 0});
  for (int i = 0; i < 3; ++i) measure(wifiAt({0, 0}));
  engine->click({2000, 0});
  for (int i = 0; i < 4; ++i) measure(wifiAt({2000, 0}));
  engine->execute(CaptureCommand::Stop);
  // The three samples before the click at 2000 are spread to 0, 1000 and 2000. The four after it
  // have no closing click, so Stop drops them and appends only the segment end.
  EXPECT_EQ(kinds(), "DDDS");
  EXPECT_EQ(worker.command, 0u);
  EXPECT_EQ(engine->state(), CaptureState::Idle);
  EXPECT_EQ(host.messageTexts().back(), CaptureText::SegmentClosed);
  EXPECT_EQ(host.statuses.back(), CaptureText::Cleared);
  EXPECT_FALSE(host.marker.has_value());
}

TEST_F(CaptureEngineTest, DoubleClickStartsAWalkWithoutMessages) {
  engine->execute(CaptureCommand::Continuous);
  // Messages from selecting the mode are cleared so the check below sees only the double click and
  // the first click.
  host.messages.clear();
  engine->doubleClick();
  EXPECT_EQ(engine->state(), CaptureState::Collecting);
  engine->click({100, 100});
  EXPECT_TRUE(engine->positionActive());
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(CaptureEngineTest, PauseAndResumeContinueFromTheLastClick) {
  startWalk(CaptureCommand::Continuous, {0, 0});
  measure(wifiAt({0, 0}));
  measure(wifiAt({0, 0}, -60));
  engine->click({3000, 0});
  // The mouse moving away, for example towards the toolbar, must not change where the walk
  // resumes.
  engine->mouseMoved({9000, 9000});   // towards the toolbar
  engine->execute(CaptureCommand::PauseCollecting);
  EXPECT_EQ(worker.command, 0u) << "the worker stops measuring: its counters restart at resume";
  EXPECT_EQ(engine->state(), CaptureState::Paused);
  engine->execute(CaptureCommand::StartCollecting);
  EXPECT_EQ(engine->state(), CaptureState::Collecting);
  // On resume, the worker is restarted at the last click, not at the last mouse position.
  EXPECT_EQ(worker.position, (WorldPoint{3000, 0}));
  EXPECT_EQ(worker.command, kCommandTrack | kCommandMeasure);
  EXPECT_EQ(worker.mode, static_cast<int>(CaptureMode::Continuous));
}

TEST_F(CaptureEngineTest, AssistanceOffSuppressesOnlyInstructions) {
  // With these settings the walk and Stop raise no message boxes, yet the status line still shows
  // ClickLocation.
  engine->setSettings(CaptureSettings{true, 30000, 1150});
  startWalk(CaptureCommand::Continuous, {0, 0});
  engine->execute(CaptureCommand::Stop);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(host.statusShown(CaptureText::ClickLocation));
}

// --- merging ------------------------------------------------------------------------

TEST_F(CaptureEngineTest, SpectrumDataNeverMerges) {
  Measurement sweep = wifiAt({0, 0});
  // Adding spectrum, with has24 set, makes the two otherwise identical samples stay separate
  // points.
  sweep.collected |= kCollectSpectrum;
  sweep.has24 = true;
  engine->click({0, 0});
  measure(sweep);
  measure(sweep);
  EXPECT_EQ(kinds(), "DDS");
}

TEST_F(CaptureEngineTest, MaxSnrFollowsNewPoints) {
  engine->click({0, 0});
  measure(wifiAt({0, 0}, -40));   // 50 dB above -90
  // Both samples are kept as data points. The maximum SNR stays at 50 because the weaker sample
  // counts as 0, not as a negative value.
  measure(wifiAt({0, 0}, -95));   // below the noise: 0
  EXPECT_EQ(engine->maxSnr(), 50);
  EXPECT_EQ(engine->dataPointCount(), 2u);
}

// --- GPS ------------------------------------------------------------------------------

TEST_F(CaptureEngineTest, GpsWithoutReferenceAsksAndTakesTheFirstFix) {
  engine->execute(CaptureCommand::Gps);
  // With no geo reference stored, StartCollecting asks first. Cancel leaves the engine Idle.
  host.answers = {CaptureAnswer::Cancel};
  engine->execute(CaptureCommand::StartCollecting);
  EXPECT_EQ(engine->state(), CaptureState::Idle);
  ASSERT_EQ(host.messageTexts().back(), CaptureText::GpsLocationNotSet);

  // The second attempt, with no answer queued, enters Collecting with no active position and asks
  // for a click.
  engine->execute(CaptureCommand::StartCollecting);
  EXPECT_EQ(engine->state(), CaptureState::Collecting);
  EXPECT_FALSE(engine->positionActive());
  EXPECT_EQ(host.statuses.back(), CaptureText::ClickOnLocation);
  engine->click({1000, 1000});
  // That click becomes the walk's start, handed to the worker along with track and measure.
  EXPECT_EQ(worker.position, (WorldPoint{1000, 1000}));
  EXPECT_EQ(worker.command, kCommandTrack | kCommandMeasure);

  WorkerMessage reference;
  reference.kind = WorkerMessageKind::GpsReference;
  reference.gpsReference = GeoReference{-111.9, 33.5, 1000, 1000};
  // A reference reported by the worker is stored in the survey's calibration.
  engine->handleWorkerMessage(reference);
  EXPECT_EQ(geoReferenceOf(document.survey().calibration), reference.gpsReference);
  // In a GPS walk each sample keeps its own reported position, and the cursor and marker follow
  // it.
  measure(walkSample({1500, 1000}));
  EXPECT_EQ(positions(), (std::vector<WorldPoint>{{1500, 1000}}));
  EXPECT_EQ(engine->cursorPosition(), (WorldPoint{1500, 1000}));
  EXPECT_EQ(host.marker, (WorldPoint{1500, 1000}));
}

TEST_F(CaptureEngineTest, GpsPositionFarOutsideTheMapStopsTheWalk) {
  storeGeoReference(document.survey().calibration, GeoReference{-111.9, 33.5, 0, 0});
  engine->execute(CaptureCommand::Gps);
  engine->execute(CaptureCommand::StartCollecting);
  // With a stored reference, the position is active as soon as collecting starts, and the status
  // waits for a GPS fix.
  ASSERT_TRUE(engine->positionActive());
  EXPECT_EQ(host.statuses.back(), CaptureText::WaitingForGps);
  measure(walkSample({10000, 0}));
  EXPECT_FALSE(host.timers.count(CaptureTimer::WaitCursor)) << "the first fix ends the wait cursor";
  // The map spans 100 m about the origin; 501 m east is beyond ten times that.

  host.answers = {CaptureAnswer::Retry};
  // This sample is beyond the range limit. The host shows GpsOutOfRange, the segment is closed
  // after the kept fix, and the far sample is not added.
  measure(walkSample({501000, 0}));
  EXPECT_EQ(kinds(), "DS") << "Stop closed the segment and the far sample was dropped";
  EXPECT_EQ(host.messageTexts().back(), CaptureText::GpsOutOfRange);
  // Retry restarts collecting without adding data.
  EXPECT_EQ(engine->state(), CaptureState::Collecting) << "Retry starts again";

  measure(walkSample({502000, 0}));   // Cancel this time
  EXPECT_EQ(engine->state(), CaptureState::Idle);
  EXPECT_EQ(kinds(), "DS");
}

TEST_F(CaptureEngineTest, SetGpsLocationStoresTheDialogsReference) {
  // Entering this state makes the next click open the host's geo dialog at that point.
  engine->execute(CaptureCommand::SetGpsLocation);
  EXPECT_EQ(engine->state(), CaptureState::SettingGpsLocation);
  host.geoDialogResult = GeoReference{-111.961883, 33.514856, 2000, -3000};
  engine->click({2000, -3000});
  EXPECT_EQ(host.geoDialogs, (std::vector<WorldPoint>{{2000, -3000}}));
  EXPECT_EQ(geoReferenceOf(document.survey().calibration), *host.geoDialogResult);
  // The dialog's result is both stored in the survey and sent to the worker. The document is
  // marked modified and the engine returns to Idle.
  EXPECT_EQ(worker.reference, *host.geoDialogResult);
  EXPECT_TRUE(document.modified());
  EXPECT_EQ(engine->state(), CaptureState::Idle);
}

// --- navigation unit -----------------------------------------------------------------

TEST_F(CaptureEngineTest, OrientationSucceedsOrIsGivenUp) {
  // One real heading and kNotOriented. Either reply ends orientation, but only a non-negative
  // heading sets the orientation and shows OrientationUpdated.
  for (const int reference : {4096, kNotOriented}) {
    CaptureRig t;
    t.engine->execute(CaptureCommand::NavigationUnit);
    t.engine->execute(CaptureCommand::SetOrientation);
    EXPECT_EQ(t.worker.command, kCommandOrient);
    EXPECT_EQ(t.engine->state(), CaptureState::Orienting);
    WorkerMessage heading;
    heading.kind = WorkerMessageKind::NavHeading;
    heading.second = reference;
    t.engine->handleWorkerMessage(heading);
    EXPECT_EQ(t.engine->state(), CaptureState::Idle);
    EXPECT_EQ(t.engine->orientationSet(), reference >= 0);
    EXPECT_EQ(t.host.statusShown(CaptureText::OrientationUpdated), reference >= 0);
  }
}

TEST_F(CaptureEngineTest, CorrectionClickSpreadsTheDriftOverTheWalk) {
  startWalk(CaptureCommand::NavigationUnit, {0, 0});
  // A data sample with no position flag comes first, so only the three walk samples count as
  // strides.
  measure(wifiAt({0, 0}));
  for (const std::int32_t x : {1000, 2000, 3000}) measure(walkSample({x, 0}));
  // The click at (3000,600) differs from the worker's (3000,0), so the engine asks for a
  // calibration and hides the marker until it is answered.
  engine->click({3000, 600});
  EXPECT_EQ(worker.command, kCommandCalibrate);
  EXPECT_FALSE(host.marker.has_value());
  calibrated(1);
  // The drift of (0,600) is spread evenly over the three strides, +200 on each. (1000,0) becomes
  // (1000,200), and so on up to (3000,600).
  const std::vector<WorldPoint> corrected{{0, 0}, {1000, 200}, {2000, 400}, {3000, 600}};
  EXPECT_EQ(positions(), corrected);
  EXPECT_EQ(worker.position, (WorldPoint{3000, 600}));
  EXPECT_EQ(worker.command, kCommandTrack | kCommandMeasure);
  // The sync mark records index 3, the last corrected point, where the next correction will begin.
  EXPECT_EQ(engine->syncMarks().syncMark, std::optional<std::size_t>{3});
  EXPECT_EQ(host.messageTexts().back(), CaptureText::LocationSynchronized);

  // The walk goes on from the corrected position; the next correction
  // spreads only over the strides since the last one.
  measure(walkSample({3000, 1600}));
  measure(walkSample({3000, 2600}));
  engine->click({3400, 2600});
  calibrated(1);
  // The second drift of (400,0) is spread over just two strides: +200 to (3200,1600) and +400 to
  // (3400,2600). The points before the sync mark are left as they were.
  const std::vector<WorldPoint> again{{0, 0},       {1000, 200},  {2000, 400},
                                      {3000, 600},  {3200, 1600}, {3400, 2600}};
  EXPECT_EQ(positions(), again);

  engine->execute(CaptureCommand::Stop);
  // Stop discards the stride records and the sync mark.
  EXPECT_TRUE(document.survey().strideRecords.empty());
  EXPECT_FALSE(engine->syncMarks().syncMark.has_value());
}

TEST_F(CaptureEngineTest, FailedCalibrationMovesNothing) {
  startWalk(CaptureCommand::NavigationUnit, {0, 0});
  measure(walkSample({1000, 0}));
  engine->click({1000, 500});
  // A failed calibration leaves every position as it was. The worker goes back to tracking, and
  // the marker stays shown.
  calibrated(0);
  EXPECT_EQ(positions(), (std::vector<WorldPoint>{{1000, 0}}));
  EXPECT_EQ(worker.command, kCommandTrack | kCommandMeasure);
  EXPECT_TRUE(host.marker.has_value());
}

TEST_F(CaptureEngineTest, StrideReminderComesAfterTheWarnDistance) {
  startWalk(CaptureCommand::NavigationUnit, {0, 0});
  // 2 x 30 m / 1.15 m = 52; every position counts 2.
  EXPECT_EQ(engine->strideThreshold(), 52);
  for (int i = 1; i <= 26; ++i) measure(positionAt({i * 1000, 0}));
  // 26 positions count 52, which only reaches the threshold without passing it.
  EXPECT_FALSE(host.statusShown(CaptureText::VisitReferencePointSoon));
  measure(positionAt({27000, 0}));
  // The 27th position brings the count to 54, above 52, so the reminder appears. The threshold
  // then moves on to 68.
  EXPECT_TRUE(host.statusShown(CaptureText::VisitReferencePointSoon));
  EXPECT_EQ(engine->strideThreshold(), 68);
  // A correction click restarts the stride count at zero.
  engine->click({27000, 0});   // a correction restarts the count
  EXPECT_EQ(engine->strideCount(), 0);
}

// --- access points, markers and clearing ----------------------------------------------

TEST_F(CaptureEngineTest, AddAccessPointPlacesALocationAtTheClick) {
  // An existing location is added first, so the new one is numbered 2.
  document.survey().apLocations.add({0, 0}, "first");
  engine->execute(CaptureCommand::AddAccessPoint);
  EXPECT_EQ(engine->state(), CaptureState::PlacingAccessPoint);
  engine->click({70000, 0});
  const MapMarker& added = document.survey().apLocations.markers().back();
  EXPECT_EQ(added.number, 2);
  EXPECT_EQ(added.position, (WorldPoint{70000, 0}));
  // A location placed by hand has no access point linked to it, shown by apNumber -1.
  EXPECT_EQ(added.apNumber, -1);
  EXPECT_EQ(engine->state(), CaptureState::Idle);
  EXPECT_EQ(host.redraws.back().first, CaptureRedraw::NewMarkerLabel);
  // The map spans ±50 m, or ±50000, so a label at 70000 widens the extent.
  EXPECT_EQ(engine->extent()->right, 70000) << "the extent grows to the new label";
}

TEST_F(CaptureEngineTest, ClearingCommandsAskFirst) {
  struct Case {
    CaptureCommand command;
    CaptureText question;
    std::string kindsAfter;
    std::size_t locationsAfter;
    std::size_t tableAfter;
  };
  // Each command is run against "DDSDDS", one location and one table entry. The last segment
  // removes only the trailing "DDS". Clearing access points keeps the access-point table, and only
  // ClearAll empties all three.
  const std::vector<Case> cases{
      {CaptureCommand::ClearLastDataSegment, CaptureText::ConfirmClearLastSegment, "DDS", 1, 1},
      {CaptureCommand::ClearSurveyData, CaptureText::ConfirmClearSurveyData, "", 1, 1},
      {CaptureCommand::ClearAccessPoints, CaptureText::ConfirmClearAccessPoints, "DDSDDS", 0, 1},
      {CaptureCommand::ClearAll, CaptureText::ConfirmClearAll, "", 0, 0},
  };
  for (const Case& c : cases) {
    for (const CaptureAnswer answer : {CaptureAnswer::No, CaptureAnswer::Yes}) {
      CaptureRig t;
      Survey& survey = t.document.survey();
      for (const char kind : std::string("DDSDDS")) {
        survey.appendPoint(kind == 'D' ? DataPoint{} : DataPoint::segmentEnd());
      }
      survey.apLocations.add({0, 0}, "");
      survey.lookupOrAddAccessPoint({1, 2, 3, 4, 5, 6}, 6, "net", 0, 1);
      // Called after filling the survey directly, so the engine starts from this content.
      t.engine->documentOpened();
      t.host.answers = {answer};
      ASSERT_TRUE(t.engine->execute(c.command));
      EXPECT_EQ(t.host.messageTexts().front(), c.question);
      const bool yes = answer == CaptureAnswer::Yes;
      EXPECT_EQ(t.kinds(), yes ? c.kindsAfter : "DDSDDS");
      EXPECT_EQ(survey.apLocations.size(), yes ? c.locationsAfter : 1u);
      EXPECT_EQ(survey.accessPoints.size(), yes ? c.tableAfter : 1u);
      // Only a Yes answer changes anything or marks the document modified.
      EXPECT_EQ(t.document.modified(), yes);
      const std::string after = t.kinds();
      // The engine's data point count must match the 'D's left after clearing.
      EXPECT_EQ(t.engine->dataPointCount(), static_cast<std::size_t>(std::count(after.begin(), after.end(), 'D')));
    }
  }
}

TEST_F(CaptureEngineTest, TheLastReferencePointStaysWhileDataExists) {
  Survey& survey = document.survey();
  survey.referencePoints.add({0, 0}, "R1");
  survey.appendPoint(DataPoint{});
  // A survey that holds data keeps its only reference point. Deleting it is refused with
  // LastReferencePoint, and nothing is asked.
  EXPECT_FALSE(engine->deleteMarker(CaptureEngine::MarkerKind::ReferencePoint, 0));
  EXPECT_EQ(host.messageTexts().back(), CaptureText::LastReferencePoint);
  survey.referencePoints.add({10, 0}, "R2");
  // With a second point present, deletion asks first and removes index 0, leaving R2 with its own
  // number 2.
  EXPECT_TRUE(engine->deleteMarker(CaptureEngine::MarkerKind::ReferencePoint, 0));
  EXPECT_EQ(host.messageTexts().back(), CaptureText::ConfirmDeleteReferencePoint);
  EXPECT_EQ(survey.referencePoints.markers().front().number, 2);
}

// --- the worker's problems and access points ------------------------------------------

TEST_F(CaptureEngineTest, ProblemCancelStopsTheWalkAndRetryGoesOn) {
  startWalk(CaptureCommand::Continuous, {0, 0});
  WorkerMessage problem;
  problem.kind = WorkerMessageKind::Problem;
  problem.first = kProblemNoAdapter;
  host.answers = {CaptureAnswer::Retry};
  // Retry returns 1 and the walk keeps collecting.
  EXPECT_EQ(engine->handleWorkerMessage(problem), 1);
  EXPECT_EQ(engine->state(), CaptureState::Collecting);
  // With no answer queued, the same problem returns 0, stops the walk and leaves the engine Idle.
  EXPECT_EQ(engine->handleWorkerMessage(problem), 0);
  EXPECT_EQ(engine->state(), CaptureState::Idle);
  EXPECT_EQ(host.messageTexts().back(), CaptureText::NoAdapter);
}

TEST_F(CaptureEngineTest, AccessPointRequestsAreAnsweredByTheDocument) {
  WorkerMessage request;
  request.kind = WorkerMessageKind::ApId;
  request.apInfo.bssid = {0, 1, 2, 3, 4, 5};
  request.apInfo.channel = 6;
  request.apInfo.ssid = "office";
  // The first BSSID and channel pair gets table index 0.
  EXPECT_EQ(engine->handleWorkerMessage(request), 0);
  request.apInfo.channel = 11;
  // The same BSSID on another channel is a separate entry. Its key combines the BSSID's hex bytes
  // with the channel.
  EXPECT_EQ(engine->handleWorkerMessage(request), 1);
  EXPECT_EQ(document.survey().accessPoints[1].key, "00:01:02:03:04:05/Ch11");
}

}  // namespace
}  // namespace corvanta::testing
