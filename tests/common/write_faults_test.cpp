// Saving a survey and merging surveys while the system fails one file
// operation after another (a full disk, an I/O error): every failure is
// reported, the previous output stays byte for byte, and no temporary file
// is left in the output's folder or the temporary folder.
#include "support/write_faults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/survey_file.h"
#include "common/survey_merge.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

using corvanta::testing::folderContent;
using corvanta::testing::runWithEachFileFault;

constexpr int kFaults[] = {ENOSPC, EIO};

// The version 12 example with its points repeated, so that a save takes
// several writes.
Survey largeSurvey() {
  auto loaded = readSurveyFile(std::string(CORVANTA_TEST_DATA_DIR) + "/versions/v12.cvs", SurveyFlavour::ReportProgram);
  EXPECT_TRUE(loaded);
  if (!loaded) return {};
  Survey survey = std::move(loaded.value().survey);
  const std::vector<DataPoint> points = survey.points;
  EXPECT_FALSE(points.empty());
  while (!points.empty() && survey.points.size() < 4000) {
    survey.points.insert(survey.points.end(), points.begin(), points.end());
  }
  return survey;
}

class WriteFaults : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkdir(temporary_.c_str(), 0700), 0); }

  std::string path(const std::string& name) const { return output_.path() + "/" + name; }

  corvanta::testing::TemporaryFolder output_;
  const std::string temporary_ = output_.path() + "/tmp";
};

TEST_F(WriteFaults, SurveySaveLeavesThePreviousFile) {
  const Survey survey = largeSurvey();
  const std::string target = path("survey.cvs");
  for (const int error : kFaults) {
    SCOPED_TRACE(std::strerror(error));
    ASSERT_EQ(saveSurveyFile(Survey{}, target, SurveyFlavour::ReportProgram), std::nullopt);
    const auto before = folderContent(output_.path());
    const int operations = runWithEachFileFault(
        error,
        [&] {
          const auto failure = saveSurveyFile(survey, target, SurveyFlavour::ReportProgram);
          if (failure) {
            EXPECT_NE(failure->find(std::strerror(error)), std::string::npos) << *failure;
          }
          return !failure;
        },
        [&](int n) { EXPECT_EQ(folderContent(output_.path()), before) << "fault at operation " << n; });
    // Creation, at least two writes, sync, close and rename.
    EXPECT_GE(operations, 6);
    EXPECT_NE(folderContent(output_.path()), before);
  }
}

TEST_F(WriteFaults, MergeLeavesThePreviousOutputAndNoTemporaryFile) {
  const Survey survey = largeSurvey();
  ASSERT_EQ(saveSurveyFile(survey, path("main.cvs"), SurveyFlavour::ReportProgram), std::nullopt);
  ASSERT_EQ(saveSurveyFile(survey, path("other.cvs"), SurveyFlavour::ReportProgram), std::nullopt);
  const SurveyMergeRequest request{path("main.cvs"), {path("other.cvs")}, path("out.cvs"), false, temporary_};
  for (const int error : kFaults) {
    SCOPED_TRACE(std::strerror(error));
    ASSERT_EQ(saveSurveyFile(Survey{}, path("out.cvs"), SurveyFlavour::ReportProgram), std::nullopt);
    const auto before = folderContent(output_.path());
    const int operations = runWithEachFileFault(
        error,
        [&] {
          Job job;
          const SurveyMergeOutcome outcome = mergeSurveyFiles(request, job);
          if (!outcome.succeeded()) {
            EXPECT_EQ(outcome.status.kind, StatusKind::OutputFailed);
          }
          return outcome.succeeded();
        },
        [&](int n) {
          EXPECT_EQ(folderContent(output_.path()), before) << "fault at operation " << n;
          EXPECT_TRUE(folderContent(temporary_).empty()) << "fault at operation " << n;
        });
    // The temporary file's creation, writes and close, then the output's.
    EXPECT_GE(operations, 9);
    EXPECT_TRUE(folderContent(temporary_).empty());
    EXPECT_NE(folderContent(output_.path()), before);
  }
}

}  // namespace
}  // namespace corvanta
