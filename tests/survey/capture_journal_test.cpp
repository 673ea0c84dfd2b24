// The survey document journals what the capture engine collects: a walk
// recovered from its journal at any moment is the survey as of the last
// flush, never older than 2 s; saving or closing removes the journal;
// opening a survey with an unsaved walk offers it back.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture_fakes.h"
#include "common/byte_stream.h"
#include "common/recovery_journal.h"
#include "common/survey_file.h"
#include "scripted_devices.h"
#include "support/temporary_folder.h"
#include "survey/capture/capture_engine.h"
#include "survey/capture/capture_texts.h"

namespace corvanta::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Measurement wifiAt(WorldPoint position, std::int32_t apNumber, std::int16_t signalDbm) {
  Measurement m;
  m.flags = kMeasurementData | kMeasurementWifi;
  m.collected = kCollectWifi;
  m.position = position;
  m.signalDbm = signalDbm;
  m.noiseDbm = -90;
  m.apNumber = apNumber;
  m.channel = 6;
  m.accessPoints.push_back(ApReading{apNumber, signalDbm, -90, 6, 0, 0, 54});
  return m;
}

// Everything of a survey that its file and its journal keep, as text, so a
// difference shows where it is.
std::string describe(const Survey& survey) {
  StringByteSink sink;
  writeSurvey(survey, sink, SurveyFlavour::SurveyProgram);
  return "nextPointId " + std::to_string(survey.nextPointId) + "\n" + sink.take();
}

std::string describeJournal(const std::string& path) {
  const Result<RecoveredSurvey, std::string> recovered = recoverJournal(path);
  if (!recovered) return "no journal: " + recovered.error();
  EXPECT_FALSE(recovered.value().tornTailDropped) << recovered.value().droppedReason;
  return describe(recovered.value().survey);
}

// The engine over a document, with a scripted worker, a recording window
// whose timers run on the virtual clock, and a 100 m x 100 m map.
class JournalRig {
 public:
  explicit JournalRig(SurveyDocument start) : document(std::move(start)) {
    document.setStateFolder(folder.path());
    giveTestMap(document.survey());
    engine = std::make_unique<CaptureEngine>(document, worker, host, clock, CaptureSettings{true, 30000, 1150});
    engine->setMapDisplayable(true);
  }
  JournalRig() : JournalRig(SurveyDocument(LengthUnit::Metres, creationTime())) {}

  // Moves the clock on in steps of 250 ms, firing the journal's timer when
  // it is due as the window would.
  void advance(std::chrono::milliseconds by) {
    for (auto end = clock.time + by; clock.time < end;) {
      clock.time += 250ms;
      const auto timer = host.timers.find(CaptureTimer::JournalFlush);
      if (timer == host.timers.end()) continue;
      if (!timerStart_) timerStart_ = clock.time - 250ms;
      if (clock.time - *timerStart_ >= timer->second) {
        host.timers.erase(timer);
        timerStart_.reset();
        engine->timerFired(CaptureTimer::JournalFlush);
      }
    }
  }

  // A new access point heard: the worker's request, answered by the document.
  std::int32_t hear(std::uint8_t last, const std::string& ssid) {
    WorkerMessage message;
    message.kind = WorkerMessageKind::ApId;
    message.apInfo.bssid = MacAddress{0x00, 0x11, 0x22, 0x33, 0x44, last};
    message.apInfo.ssid = ssid;
    message.apInfo.channel = 6;
    return engine->handleWorkerMessage(message);
  }

  std::string kinds() const {
    std::string text;
    for (const DataPoint& p : document.survey().points) text += p.isData() ? 'D' : 'S';
    return text;
  }

  std::size_t statusCount(CaptureText text) const {
    return static_cast<std::size_t>(std::count(host.statuses.begin(), host.statuses.end(), text));
  }

  TemporaryFolder folder;
  FakeClock clock;
  ScriptedCaptureWorker worker;
  RecordingHost host;
  SurveyDocument document;
  std::unique_ptr<CaptureEngine> engine;

 private:
  std::optional<std::chrono::milliseconds> timerStart_;
};

// A continuous walk with spacing clicks, new access points, a pause, a
// point-by-point visit and Stop: after every step the journal on disk
// recovers the survey as it was at the last flush, and no change waits
// longer than 2 s to get there.
TEST(CaptureJournal, AWalkRecoveredAtAnyMomentIsTheSurveyOfTheLastFlush) {
  JournalRig rig;
  const std::string path = rig.folder / "site.cvs";
  ASSERT_EQ(rig.document.saveAs(path), std::nullopt);
  ASSERT_TRUE(rig.engine->execute(CaptureCommand::Continuous));
  ASSERT_TRUE(rig.engine->execute(CaptureCommand::StartCollecting));
  ASSERT_EQ(rig.document.journalPath(), recoveryJournalPathFor(path));

  // Each step is one call into the engine (or time passing). A flush may
  // come at its start (a measurement writes what was due before it adds
  // its point) or at its end, so after it the journal recovers the survey
  // of the last flush: as it was before the step, or as it is now, or, when
  // nothing was due, what it recovered before.
  std::string lastFlushed = describe(rig.document.survey());
  std::optional<std::chrono::milliseconds> pendingSince;
  int recoveries = 0;
  const auto step = [&](const char* name, const std::function<void()>& action) {
    SCOPED_TRACE(name);
    const std::string before = describe(rig.document.survey());
    action();
    const std::string now = describe(rig.document.survey());
    const std::string recovered = describeJournal(rig.document.journalPath());
    ++recoveries;
    if (!rig.document.journalPending()) {
      EXPECT_EQ(recovered, now);
      lastFlushed = now;
      pendingSince.reset();
      return;
    }
    if (recovered != lastFlushed) {
      EXPECT_EQ(recovered, before);
      lastFlushed = recovered;
      pendingSince = rig.clock.time;   // what is pending came in this step
    } else if (!pendingSince) {
      pendingSince = rig.clock.time;
    }
    EXPECT_LE(rig.clock.time - *pendingSince, 2000ms) << "a change waits too long for the disk";
  };

  step("first click", [&] { rig.engine->click({-20000, 0}); });
  WorldPoint at{-20000, 0};
  for (int leg = 0; leg < 6; ++leg) {
    if (leg == 2) {
      step("pause", [&] { ASSERT_TRUE(rig.engine->execute(CaptureCommand::PauseCollecting)); });
      EXPECT_FALSE(rig.document.journalPending()) << "Pause writes the journal";
      step("paused", [&] { rig.advance(5s); });
      step("resume", [&] { ASSERT_TRUE(rig.engine->execute(CaptureCommand::StartCollecting)); });
    }
    std::int32_t ap = 0;
    step("access point heard",
         [&] { ap = rig.hear(static_cast<std::uint8_t>(leg), "net" + std::to_string(leg)); });
    for (int sample = 0; sample < 5; ++sample) {
      step("time passes", [&] { rig.advance(750ms); });
      step("measurement", [&] {
        rig.engine->measurementReceived(wifiAt(rig.worker.position, ap, static_cast<std::int16_t>(-40 - sample)));
      });
    }
    at.x += 5000;
    step("spacing click", [&] { rig.engine->click(at); });
    step("time passes", [&] { rig.advance(1s); });
  }
  step("quiet", [&] { rig.advance(3s); });
  EXPECT_FALSE(rig.document.journalPending()) << "the timer flushes without measurements";

  // Stop removes the points since the last click and closes the segment;
  // the journal has it at once.
  rig.engine->measurementReceived(wifiAt(rig.worker.position, 0, -70));
  ASSERT_TRUE(rig.engine->execute(CaptureCommand::Stop));
  EXPECT_FALSE(rig.document.journalPending());
  EXPECT_EQ(describeJournal(rig.document.journalPath()), describe(rig.document.survey()));
  EXPECT_GT(recoveries, 40);
  EXPECT_EQ(rig.document.survey().accessPoints.size(), 6u);
  EXPECT_GE(rig.document.survey().points.size(), 25u);

  // After Stop the journal stays until a save, and still follows changes.
  ASSERT_TRUE(rig.engine->execute(CaptureCommand::PointByPoint));
  rig.engine->click({3000, 3000});
  rig.engine->measurementReceived(wifiAt({3000, 3000}, 0, -55));
  rig.engine->measurementReceived(wifiAt({3000, 3000}, 0, -55));   // merges into the first
  rig.advance(2s);
  EXPECT_EQ(describeJournal(rig.document.journalPath()), describe(rig.document.survey()));
  ASSERT_EQ(rig.kinds().substr(rig.kinds().size() - 3), "SDS");
  EXPECT_EQ(rig.document.survey().points[rig.document.survey().points.size() - 2].count, 1) << "one sample merged";

  EXPECT_EQ(rig.document.save(), std::nullopt);
  EXPECT_FALSE(fs::exists(recoveryJournalPathFor(path))) << "a save removes the journal";
  EXPECT_FALSE(rig.document.journaling());
  EXPECT_EQ(rig.statusCount(CaptureText::JournalWriteFailed), 0u);
}

// Clearing commands, markers and a geo-reference after a walk reach the
// journal too, so a later walk's records still fit it.
TEST(CaptureJournal, ChangesBetweenWalksKeepTheJournalInStep) {
  JournalRig rig;
  ASSERT_EQ(rig.document.saveAs(rig.folder / "site.cvs"), std::nullopt);
  rig.engine->execute(CaptureCommand::Continuous);
  const auto walk = [&](int y) {
    ASSERT_TRUE(rig.engine->execute(CaptureCommand::StartCollecting));
    rig.engine->click({0, y});
    for (int i = 0; i < 3; ++i) rig.engine->measurementReceived(wifiAt(rig.worker.position, 0, -50));
    rig.engine->click({4000, y});
    ASSERT_TRUE(rig.engine->execute(CaptureCommand::Stop));
  };
  walk(0);
  walk(2000);
  rig.host.answers = {CaptureAnswer::Yes};
  ASSERT_TRUE(rig.engine->execute(CaptureCommand::ClearLastDataSegment));
  ASSERT_TRUE(rig.engine->execute(CaptureCommand::AddAccessPoint));
  rig.engine->click({1000, 1000});
  rig.host.geoDialogResult = GeoReference{8.25, 47.5, 100, 200};
  ASSERT_TRUE(rig.engine->execute(CaptureCommand::SetGpsLocation));
  rig.engine->click({100, 200});
  walk(6000);
  rig.advance(2s);
  EXPECT_EQ(describeJournal(rig.document.journalPath()), describe(rig.document.survey()));
  EXPECT_EQ(rig.document.survey().apLocations.size(), 1u);
}

// An untitled survey journals in the state folder, found through
// XDG_STATE_HOME; Save As removes it.
TEST(CaptureJournal, UntitledSurveyJournalsInTheStateFolder) {
  const TemporaryFolder state;
  const char* saved = std::getenv("XDG_STATE_HOME");
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  {
    FakeClock clock;
    ScriptedCaptureWorker worker;
    RecordingHost host;
    SurveyDocument document(LengthUnit::Metres, creationTime());
    CaptureEngine engine(document, worker, host, clock, CaptureSettings{true, 30000, 1150});
    engine.setMapDisplayable(true);
    engine.click({1000, 1000});   // a point-by-point click starts collecting
    engine.measurementReceived(wifiAt({1000, 1000}, 0, -60));
    engine.measurementReceived(wifiAt({1000, 1000}, 0, -61));
    clock.time += 2s;
    engine.timerFired(CaptureTimer::JournalFlush);   // no more measurements: the timer writes

    const std::string journal = document.journalPath();
    EXPECT_EQ(journal, (fs::path(state.path()) / "corvanta" / "Untitled0.cvs.journal").string());
    EXPECT_EQ(describeJournal(journal), describe(document.survey()));
    EXPECT_EQ(document.survey().points.size(), 3u);

    const TemporaryFolder elsewhere;
    ASSERT_EQ(document.saveAs(elsewhere / "kept.cvs"), std::nullopt);
    EXPECT_FALSE(fs::exists(journal));
  }
  if (previous) {
    ::setenv("XDG_STATE_HOME", previous->c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
}

// Closing without saving removes the journal; a document that goes away
// without either (a crash) leaves it.
TEST(CaptureJournal, CloseWithoutSavingDiscardsAndACrashLeavesTheJournal) {
  for (const bool closedByTheUser : {true, false}) {
    SCOPED_TRACE(closedByTheUser ? "closed without saving" : "crashed");
    std::string journal;
    const TemporaryFolder folder;
    {
      JournalRig rig;
      ASSERT_EQ(rig.document.saveAs(folder / "site.cvs"), std::nullopt);
      rig.engine->click({0, 0});
      rig.engine->measurementReceived(wifiAt({0, 0}, 0, -60));
      journal = rig.document.journalPath();
      ASSERT_TRUE(fs::exists(journal));
      if (closedByTheUser) rig.document.discardJournal();
    }
    EXPECT_EQ(fs::exists(journal), !closedByTheUser);
  }
}

// A walk that was never saved: the survey file is older than its journal.
class RecoveryOnOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    JournalRig rig;
    ASSERT_EQ(rig.document.saveAs(path), std::nullopt);
    // The file's time a while ago, so the journal is newer on any clock.
    fs::last_write_time(path, fs::file_time_type::clock::now() - 1h);
    rig.engine->execute(CaptureCommand::Continuous);
    rig.engine->execute(CaptureCommand::StartCollecting);
    rig.engine->click({0, 0});
    for (int i = 0; i < 4; ++i) rig.engine->measurementReceived(wifiAt(rig.worker.position, 0, -50));
    rig.engine->click({3000, 0});
    rig.engine->measurementReceived(wifiAt(rig.worker.position, 0, -50));
    rig.advance(2s);
    walked = describe(rig.document.survey());
    // The program ends here without saving: the document leaves its journal.
  }

  TemporaryFolder folder;
  const std::string path = folder / "site.cvs";
  const std::string journal = recoveryJournalPathFor(path);
  std::string walked;
};

TEST_F(RecoveryOnOpen, OffersTheWalkAndRecoversItUntilTheNextSave) {
  Result<SurveyDocument::Opened, std::string> opened = SurveyDocument::open(path);
  ASSERT_TRUE(opened);
  SurveyDocument& document = opened.value().document;
  EXPECT_TRUE(document.survey().points.empty());

  const std::optional<SurveyDocument::RecoveryOffer> offer = document.recoveryOffer();
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->journalPath, journal);
  EXPECT_EQ(offer->dataPoints, 5u);
  EXPECT_EQ(recoveryQuestionText(offer->dataPoints),
            "A recovery journal exists for this survey: 5 data points, collected after it was last saved.\n"
            "Do you want to recover them?");

  ASSERT_EQ(document.recoverFromJournal(), std::nullopt);
  EXPECT_TRUE(document.modified());
  Survey expected = recoverJournal(journal).value().survey;
  expected.closeLastSegment();
  EXPECT_EQ(describe(document.survey()), describe(expected));
  EXPECT_EQ(document.survey().points.back().kind, PointKind::SegmentEnd);
  EXPECT_TRUE(fs::exists(journal)) << "kept until the next successful save";

  // A new walk replaces the old journal with one whose base holds the
  // recovered points.
  {
    JournalRig rig(std::move(document));
    rig.engine->execute(CaptureCommand::Continuous);
    ASSERT_TRUE(rig.engine->execute(CaptureCommand::StartCollecting));
    EXPECT_EQ(rig.statusCount(CaptureText::JournalWriteFailed), 0u) << rig.document.journalError().value_or("");
    rig.engine->click({0, 5000});
    rig.engine->measurementReceived(wifiAt(rig.worker.position, 0, -50));
    rig.engine->measurementReceived(wifiAt(rig.worker.position, 0, -51));
    rig.engine->click({2000, 5000});
    rig.engine->execute(CaptureCommand::Stop);
    EXPECT_EQ(describeJournal(journal), describe(rig.document.survey()));
    EXPECT_EQ(rig.document.save(), std::nullopt);
    EXPECT_FALSE(fs::exists(journal));
  }
}

TEST_F(RecoveryOnOpen, NoOfferForAnOlderJournalOrOneInUse) {
  {
    // Held by a running writer: another program is collecting.
    fs::rename(journal, journal + ".saved");
    Result<std::unique_ptr<RecoveryJournalWriter>, std::string> holder =
        RecoveryJournalWriter::create(journal, Survey{}, RecoveryJournalWriter::Clock::now());
    ASSERT_TRUE(holder);
    Result<SurveyDocument::Opened, std::string> opened = SurveyDocument::open(path);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(opened.value().document.recoveryOffer());
    holder.value()->discard();
    fs::rename(journal + ".saved", journal);
  }
  // The file written after the journal holds the walk already.
  fs::last_write_time(path, fs::last_write_time(journal) + 1min);
  Result<SurveyDocument::Opened, std::string> opened = SurveyDocument::open(path);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened.value().document.recoveryOffer());
  // Such a stale journal gives way to the next walk's.
  JournalRig rig(std::move(opened.value().document));
  rig.engine->click({0, 0});
  EXPECT_EQ(rig.statusCount(CaptureText::JournalWriteFailed), 0u);
  EXPECT_EQ(rig.document.journalPath(), journal);
}

TEST_F(RecoveryOnOpen, AJournalNobodyWasAskedAboutIsNeverOverwritten) {
  // A caller that opens without asking: the walk stays on disk and the new
  // collection goes on without a journal, saying so once.
  Result<SurveyDocument::Opened, std::string> opened = SurveyDocument::open(path);
  ASSERT_TRUE(opened);
  JournalRig rig(std::move(opened.value().document));
  rig.engine->click({0, 0});
  rig.engine->measurementReceived(wifiAt({0, 0}, 0, -60));
  rig.advance(5s);
  EXPECT_EQ(rig.statusCount(CaptureText::JournalWriteFailed), 1u);
  EXPECT_EQ(describeJournal(journal), walked);
}

// A journal that cannot be written does not stop collection: the surveyor
// is told once, and the journal is tried again until it works.
TEST(CaptureJournal, AJournalThatCannotBeWrittenIsReportedOnceAndRetried) {
  JournalRig rig;
  // A file where the state folder should be: no journal can go there,
  // whoever runs the test.
  const std::string state = rig.folder / "state";
  { std::ofstream(state) << "not a folder"; }
  rig.document.setStateFolder(state + "/corvanta");
  rig.engine->execute(CaptureCommand::Continuous);
  ASSERT_TRUE(rig.engine->execute(CaptureCommand::StartCollecting));
  rig.engine->click({0, 0});
  for (int i = 0; i < 8; ++i) {
    rig.advance(750ms);
    rig.engine->measurementReceived(wifiAt(rig.worker.position, 0, -50));
  }
  rig.engine->click({5000, 0});
  EXPECT_EQ(rig.engine->state(), CaptureState::Collecting);
  EXPECT_EQ(rig.document.survey().points.size(), 8u) << "collection went on";
  EXPECT_EQ(rig.statusCount(CaptureText::JournalWriteFailed), 1u);
  ASSERT_TRUE(rig.document.journalError());
  EXPECT_TRUE(rig.document.journalPath().empty());

  // The folder can be made: the next try writes the whole survey.
  fs::remove(state);
  rig.advance(2s);
  ASSERT_FALSE(rig.document.journalPath().empty()) << rig.document.journalError().value_or("");
  EXPECT_FALSE(rig.document.journalError());
  rig.engine->measurementReceived(wifiAt(rig.worker.position, 0, -50));
  rig.engine->execute(CaptureCommand::Stop);
  EXPECT_EQ(describeJournal(rig.document.journalPath()), describe(rig.document.survey()));
  EXPECT_EQ(rig.statusCount(CaptureText::JournalWriteFailed), 1u);
  rig.document.discardJournal();
}

}  // namespace
}  // namespace corvanta::testing
