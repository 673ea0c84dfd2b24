// The coverage engine reads a snapshot of the survey: one thread computes
// coverage from it while another builds the survey's next versions (a copy
// with more points) and publishes each in place of the last. Run under
// ThreadSanitizer this shows that the engine reads nothing the builder
// writes; in any build, that every result is the one of the snapshot alone.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/coverage_engine.h"

namespace corvanta {
namespace {

DataPoint wifiPoint(std::int32_t xMm, std::int32_t yMm, std::int16_t signalDbm) {
  DataPoint point;
  point.position = {xMm, yMm};
  point.flags = kFlagWifi;
  point.signalDbm = signalDbm;
  point.noiseDbm = -95;
  point.associatedAp = 0;
  return point;
}

Survey firstVersion() {
  Survey survey;
  survey.accessPoints.push_back(AccessPoint{"00:11:22:33:44:55/Ch6", "net", 0, 1});
  for (int i = 0; i < 30; ++i) {
    survey.points.push_back(wifiPoint(i * 1000, (i % 5) * 2000, static_cast<std::int16_t>(-40 - i)));
  }
  return survey;
}

// The levels of the engine's Wi-Fi coverage of access point 0.
std::vector<float> coverageOf(std::shared_ptr<const Survey> snapshot) {
  const CoverageEngine engine(std::move(snapshot), DisplayUnit::Metres);
  const auto layout = engine.setupGrid(100, false);
  if (!layout) return {};
  const auto grid = CoverageEngine::approximate(
      layout.value(), engine.wifiSamples(layout.value(), WifiLevel::Signal, std::vector<std::int32_t>{0}));
  return grid ? grid.value().gz : std::vector<float>{};
}

// The document's side: the survey as last published, behind a lock that
// guards only the pointer.
class PublishedSurvey {
 public:
  explicit PublishedSurvey(Survey survey) : current_(std::make_shared<const Survey>(std::move(survey))) {}
  std::shared_ptr<const Survey> snapshot() const {
    const std::lock_guard lock(mutex_);
    return current_;
  }
  void publish(std::shared_ptr<const Survey> next) {
    const std::lock_guard lock(mutex_);
    current_ = std::move(next);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Survey> current_;
};

TEST(CoverageEngineSnapshots, CoverageFromASnapshotWhileTheNextVersionsAreBuilt) {
  PublishedSurvey document(firstVersion());
  const std::shared_ptr<const Survey> first = document.snapshot();
  const std::vector<float> expected = coverageOf(first);
  ASSERT_FALSE(expected.empty());

  constexpr int kRuns = 6;
  constexpr int kVersions = 40;
  std::vector<std::vector<float>> results;
  std::thread worker([&] {
    // The worker holds the snapshot it was handed; the builder's versions
    // never reach it.
    for (int run = 0; run < kRuns; ++run) results.push_back(coverageOf(first));
  });
  for (int version = 1; version <= kVersions; ++version) {
    auto next = std::make_shared<Survey>(*document.snapshot());
    next->points.push_back(wifiPoint(version * 700, 9000, -30));
    next->points.push_back(DataPoint::segmentEnd());
    document.publish(std::move(next));
  }
  // Coverage of the newest version, on this thread, while the worker runs.
  const std::vector<float> latest = coverageOf(document.snapshot());
  worker.join();

  ASSERT_EQ(results.size(), static_cast<std::size_t>(kRuns));
  for (const std::vector<float>& result : results) EXPECT_EQ(result, expected);
  EXPECT_EQ(first->points.size(), 30u);
  EXPECT_EQ(document.snapshot()->points.size(), 30u + 2u * kVersions);
  EXPECT_NE(latest, expected);  // the new points changed the coverage
}

}  // namespace
}  // namespace corvanta
