// The capture engine's time per measurement with 20,000 points already in
// the survey: a continuous walk (never merges) and point-by-point samples
// (the merge test looks back over the points at the clicked place). The
// document journals the walk, as in the survey program, into a temporary
// state folder; the clock stands still, so the time is the recording into
// the journal's buffer, not the disk.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "survey/capture/capture_engine.h"

namespace corvanta {
namespace {

class NullWorker final : public CaptureWorker {
 public:
  int start() override { return 0; }
  void setCommand(std::uint32_t) override {}
  void setPosition(WorldPoint) override {}
  void setMode(int) override {}
  std::uint32_t collect() const override { return kCollectWifi; }
  void addCollect(std::uint32_t) override {}
  void removeCollect(std::uint32_t) override {}
  void setGpsReference(const GeoReference&) override {}
  void wake() override {}
};

class NullHost final : public CaptureHost {
 public:
  CaptureAnswer showMessage(CaptureText, CaptureButtons) override { return CaptureAnswer::Ok; }
  void showStatus(CaptureText) override {}
  void showStatusText(const std::string&) override {}
  void beep() override {}
  void redraw(CaptureRedraw, std::size_t) override {}
  void setPositionMarker(std::optional<WorldPoint>) override {}
  void setWaitCursor(bool) override {}
  void startTimer(CaptureTimer, std::chrono::milliseconds) override {}
  void stopTimer(CaptureTimer) override {}
  void extentChanged(const std::optional<SurveyExtent>&) override {}
  void showMeasurement(const MeasurementDisplay&) override {}
  void accessPointTableCleared() override {}
  void storeCollectState(std::uint32_t) override {}
  std::optional<GeoReference> editGeoReference(WorldPoint) override { return std::nullopt; }
  int wirelessPropertiesDialog(std::uint32_t) override { return 0; }
};

class StillClock final : public MonotonicClock {
 public:
  std::chrono::milliseconds now() const override { return std::chrono::milliseconds{0}; }
};

Measurement sample(WorldPoint position, int index) {
  Measurement m;
  m.flags = kMeasurementData | kMeasurementWifi;
  m.collected = kCollectWifi;
  m.position = position;
  m.signalDbm = static_cast<std::int16_t>(-40 - index % 40);
  m.noiseDbm = -95;
  m.apNumber = 0;
  m.channel = 6;
  m.rateMbps = 54;
  for (int ap = 1; ap <= 12; ++ap) {
    ApReading reading;
    reading.apNumber = ap;
    reading.signalDbm = -50 - (ap + index) % 40;
    reading.channel = static_cast<std::int16_t>(1 + ap % 11);
    reading.rateMbps = 54;
    m.accessPoints.push_back(reading);
  }
  return m;
}

// 20,000 points in segments of 100, as a long walk leaves them.
void fillSurvey(Survey& survey) {
  for (int i = 0; i < 20000; ++i) {
    Measurement m = sample({(i % 400) * 500, (i / 400) * 500}, i);
    DataPoint point;
    point.id = survey.nextPointId++;
    point.position = m.position;
    point.flags = kFlagWifi;
    point.readings = m.accessPoints;
    survey.appendPoint(point);
    if (i % 100 == 99) survey.closeLastSegment();
  }
}

// A temporary state folder for the untitled survey's journal, removed at
// the end.
class JournalFolder {
 public:
  JournalFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~JournalFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  JournalFolder(const JournalFolder&) = delete;
  JournalFolder& operator=(const JournalFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::tm creationTime() {
  std::tm time{};
  time.tm_year = 124;
  time.tm_mday = 1;
  return time;
}

void BM_ContinuousWalkMeasurement(benchmark::State& state) {
  const JournalFolder journalFolder;
  SurveyDocument document(LengthUnit::Metres, creationTime());
  document.setStateFolder(journalFolder.path());
  fillSurvey(document.survey());
  NullWorker worker;
  NullHost host;
  StillClock clock;
  CaptureEngine engine(document, worker, host, clock, CaptureSettings{true, 30000, 1150});
  engine.setMapDisplayable(true);
  engine.execute(CaptureCommand::Continuous);
  engine.execute(CaptureCommand::StartCollecting);
  engine.click({0, 0});
  int index = 0;
  WorldPoint click{0, 0};
  for (auto _ : state) {
    engine.measurementReceived(sample(click, index));
    // A click every ten samples, as a surveyor turns; the survey stays near
    // 20,000 points.
    if (++index % 10 == 0) {
      click.x += 5000;
      engine.click(click);
      state.PauseTiming();
      if (document.survey().points.size() > 21000) {
        engine.execute(CaptureCommand::Stop);
        document.survey().points.resize(20000);
        document.survey().closeLastSegment();
        document.journalPointsFrom(20000);
        engine.documentOpened();
        engine.execute(CaptureCommand::StartCollecting);
        click = {0, 0};
        engine.click(click);
      }
      state.ResumeTiming();
    }
  }
  state.counters["points"] = static_cast<double>(document.survey().points.size());
  document.discardJournal();
}
BENCHMARK(BM_ContinuousWalkMeasurement);

void BM_PointByPointMeasurement(benchmark::State& state) {
  const JournalFolder journalFolder;
  SurveyDocument document(LengthUnit::Metres, creationTime());
  document.setStateFolder(journalFolder.path());
  fillSurvey(document.survey());
  NullWorker worker;
  NullHost host;
  StillClock clock;
  CaptureEngine engine(document, worker, host, clock, CaptureSettings{true, 30000, 1150});
  engine.setMapDisplayable(true);
  int index = 0;
  for (auto _ : state) {
    const WorldPoint click{index % 1000, 777};
    engine.click(click);
    // Two samples per click: the second merges into the first.
    engine.measurementReceived(sample(click, index));
    engine.measurementReceived(sample(click, index));
    ++index;
    if (document.survey().points.size() > 21000) {
      state.PauseTiming();
      document.survey().points.resize(20000);
      document.survey().closeLastSegment();
      document.journalPointsFrom(20000);
      document.flushJournal();
      engine.documentOpened();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(2 * state.iterations());
  document.discardJournal();
}
BENCHMARK(BM_PointByPointMeasurement);

}  // namespace
}  // namespace corvanta

BENCHMARK_MAIN();
