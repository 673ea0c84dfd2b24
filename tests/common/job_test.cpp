#include "common/job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace corvanta {
namespace {

class RecordingSink : public ProgressSink {
 public:
  void showText(std::string_view text) override { texts.emplace_back(text); }
  void showFraction(double done) override { fractions.push_back(done); }
  bool cancelRequested() const override { return cancel; }

  std::vector<std::string> texts;
  std::vector<double> fractions;
  bool cancel = false;
};

TEST(Job, StepsFillTheWholeAndNeverGoBeyondIt) {
  RecordingSink sink;
  Job job(sink);
  job.setSteps(4);
  job.step();
  job.step(2);
  job.step(5);  // more than is left
  EXPECT_EQ(sink.fractions, (std::vector<double>{0.25, 0.75, 1.0}));

  // "All the rest", however far it reaches, ends at the whole.
  Job rest(sink);
  rest.setSteps(3);
  rest.step();
  rest.step(std::numeric_limits<int>::max());
  EXPECT_DOUBLE_EQ(sink.fractions.back(), 1.0);
  EXPECT_DOUBLE_EQ(rest.fraction(), 1.0);
}

TEST(Job, PartsFillTheStepsTheyWereGivenWhateverTheirOwnStepCount) {
  RecordingSink sink;
  Job job(sink);
  job.setSteps(4);
  job.step();  // 0.25
  {
    Job load = job.part(2);  // covers 0.25 to 0.75
    load.setSteps(5);
    for (int i = 0; i < 5; ++i) load.step();
    Job nested = job.part(1);  // 0.75 to 1
    nested.setSteps(2);
    Job inner = nested.part();  // 0.75 to 0.875
    inner.setSteps(4);
    inner.step(2);
  }
  ASSERT_EQ(sink.fractions.size(), 7u);
  const std::vector<double> expected{0.25, 0.35, 0.45, 0.55, 0.65, 0.75, 0.8125};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(sink.fractions[i], expected[i]) << i;
  EXPECT_DOUBLE_EQ(job.fraction(), 1.0);  // both parts handed out
}

TEST(Job, APartNeverReachesPastItsParent) {
  RecordingSink sink;
  Job job(sink);
  job.setSteps(2);
  Job first = job.part(5);  // only two steps are left
  first.step();
  Job none = job.part();  // nothing is left
  none.setSteps(3);
  none.step(3);
  EXPECT_DOUBLE_EQ(sink.fractions.front(), 1.0);
  EXPECT_DOUBLE_EQ(sink.fractions.back(), 1.0);
}

TEST(Job, TextsAndCancelReachEveryPart) {
  RecordingSink sink;
  Job job(sink);
  Job part = job.part();
  part.setText("Merging Survey Files...");
  EXPECT_FALSE(part.cancelled());
  sink.cancel = true;
  EXPECT_TRUE(part.cancelled());
  EXPECT_TRUE(job.cancelled());
  EXPECT_EQ(sink.texts, std::vector<std::string>{"Merging Survey Files..."});
}

// A progress line draws its text when a position arrives: the text of a
// step must come with the position where the step starts, not wait for the
// position where it ends (by then the next step is under way).
TEST(Job, ATextIsShownAtOnceWithThePositionWhereItsStepStarts) {
  struct Event {
    std::string text;
    double fraction;
  };
  class LineSink : public ProgressSink {
   public:
    void showText(std::string_view text) override { text_ = text; }
    void showFraction(double done) override { lines.push_back({text_, done}); }
    std::vector<Event> lines;

   private:
    std::string text_;
  };
  LineSink sink;
  Job job(sink);
  job.setSteps(4);
  job.setText("Reading");
  job.step();
  {
    Job writing = job.part(2);
    writing.setText("Writing");  // starts at 0.25, where the part begins
    writing.setSteps(2);
    writing.step(2);
  }
  job.setText("Packing");
  job.finish();
  const std::vector<std::pair<std::string, double>> expected{
      {"Reading", 0.0}, {"Reading", 0.25}, {"Writing", 0.25}, {"Writing", 0.75}, {"Packing", 0.75}, {"Packing", 1.0}};
  ASSERT_EQ(sink.lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(sink.lines[i].text, expected[i].first) << i;
    EXPECT_DOUBLE_EQ(sink.lines[i].fraction, expected[i].second) << i;
  }
}

// Sevenths and thirds do not add up exactly in floating point: a part
// named as it starts shows exactly where its parent stood, never a rounding
// below what was shown before.
TEST(Job, TextsOfPartsNeverTakeTheProgressBack) {
  RecordingSink sink;
  Job job(sink);
  job.setSteps(7);
  for (int set = 0; set < 7; ++set) {
    Job part = job.part();
    part.setText("set");
    part.setSteps(3);
    for (int grid = 0; grid < 3; ++grid) {
      Job inner = part.part();
      inner.setText("grid");
      inner.setSteps(10);
      inner.step(10);
    }
  }
  EXPECT_TRUE(std::is_sorted(sink.fractions.begin(), sink.fractions.end()));
  EXPECT_EQ(sink.fractions.back(), 1.0);
}

TEST(Job, ASilentJobIsNeverCancelled) {
  Job job;
  job.setSteps(3);
  job.step();
  Job part = job.part();
  part.setText("ignored");
  EXPECT_FALSE(part.cancelled());
  EXPECT_NEAR(job.fraction(), 2.0 / 3.0, 1e-12);
}

TEST(Status, KindsAndMessages) {
  EXPECT_TRUE(Status::success().ok());
  const Status cancel = Status::cancel();
  EXPECT_TRUE(cancel.cancelled());
  EXPECT_EQ(cancel.message, "Operation canceled.");
  const Status refused = Status::inputRefused("Unexpected file format.", "a.cvs");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.kind, StatusKind::InputRefused);
  EXPECT_EQ(refused.subject, "a.cvs");
  EXPECT_EQ(Status::outputFailed("x").kind, StatusKind::OutputFailed);
  EXPECT_EQ(Status::internal("x").kind, StatusKind::Internal);
}

}  // namespace
}  // namespace corvanta
