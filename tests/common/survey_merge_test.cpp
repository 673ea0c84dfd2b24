#include "common/survey_merge.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/survey_file.h"
#include "support/recording_sink.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

constexpr std::array<std::uint8_t, 6> kShared{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr std::array<std::uint8_t, 6> kOnlyInMain{0x00, 0x11, 0x22, 0x33, 0x44, 0x77};
constexpr std::array<std::uint8_t, 6> kOnlyInOther{0x00, 0x11, 0x22, 0x33, 0x44, 0x99};

DataPoint heard(WorldPoint position, std::int32_t associatedAp, std::vector<std::int32_t> others) {
  DataPoint point;
  point.position = position;
  point.flags = kFlagWifi;
  point.signalDbm = -60;
  point.associatedAp = associatedAp;
  for (std::int32_t apNumber : others) point.readings.push_back(ApReading{apNumber, -70, -95, 6, 0, 0, 54});
  return point;
}

// A survey of the floor "level2.png" as the report program reads it: every
// table entry has a location, numberless when it has no place on the map.
Survey floorSurvey(std::int32_t xUpperLeft) {
  Survey survey;
  survey.properties.name = "Level 2";
  survey.calibration.image = "C:\\Maps\\Level2.PNG";
  survey.calibration.widthMm = 40000;
  survey.calibration.heightMm = 30000;
  survey.calibration.xUpperLeft = xUpperLeft;
  survey.calibration.yUpperLeft = 15000;
  return survey;
}

Survey mainSurvey() {
  Survey survey = floorSurvey(-20000);
  const auto shared = survey.lookupOrAddAccessPoint(kShared, 6, "Office", 3, 1);
  const auto own = survey.lookupOrAddAccessPoint(kOnlyInMain, 1, "Lab", 3, 1);
  survey.apLocations.append(MapMarker{1, {100, 100}, "Office AP", shared});
  survey.apLocations.append(MapMarker{kUnsetMarkerNumber, {0, 0}, "", own});
  survey.referencePoints.append(MapMarker{1, {0, 0}, "Door", -1});
  survey.appendPoint(heard({1000, 2000}, shared, {own}));
  survey.appendPoint(DataPoint::segmentEnd());
  return survey;
}

// Its image lies 1000 mm further right than the main survey's.
Survey otherSurvey() {
  Survey survey = floorSurvey(-19000);
  survey.calibration.image = "c:\\maps\\level2.png";  // differs in letter case only
  const auto own = survey.lookupOrAddAccessPoint(kOnlyInOther, 11, "Guest", 0, 1);
  const auto shared = survey.lookupOrAddAccessPoint(kShared, 6, "Office", 3, 1);
  survey.apLocations.append(MapMarker{2, {500, 600}, "Guest AP", own});
  survey.apLocations.append(MapMarker{kUnsetMarkerNumber, {0, 0}, "", shared});
  survey.apLocations.append(MapMarker{3, {700, 800}, "Spare", -1});
  survey.referencePoints.append(MapMarker{5, {2000, 3000}, "Stairs", -1});
  survey.appendPoint(heard({3000, 4000}, own, {shared, own, 7}));
  survey.appendPoint(DataPoint::segmentEnd());
  return survey;
}

TEST(SurveyMerge, SharedAccessPointsBecomeOneEntryUnlessForcedUnique) {
  Survey plain = mainSurvey();
  Survey other = otherSurvey();
  mergeSurveyInto(plain, other, false);
  ASSERT_EQ(plain.accessPoints.size(), 3u);
  EXPECT_EQ(plain.accessPoints[2].key, "00:11:22:33:44:99/Ch11");
  // Translated: the other survey's AP 0 is the new entry 2, its AP 1 the shared entry 0.
  EXPECT_EQ(other.points[0].associatedAp, 2);
  ASSERT_EQ(other.points[0].readings.size(), 3u);
  EXPECT_EQ(other.points[0].readings[0].apNumber, 0);
  EXPECT_EQ(other.points[0].readings[1].apNumber, 2);
  EXPECT_EQ(other.points[0].readings[2].apNumber, 7);  // outside its table: unchanged

  Survey unique = mainSurvey();
  Survey again = otherSurvey();
  mergeSurveyInto(unique, again, true);
  ASSERT_EQ(unique.accessPoints.size(), 4u);
  EXPECT_EQ(unique.accessPoints[2].key, "00:11:22:33:44:99/Ch11");  // not taken: kept
  EXPECT_EQ(unique.accessPoints[3].key, "GG:11:22:33:44:55/Ch6");
  EXPECT_EQ(unique.accessPoints[3].ssid, "Office");
  EXPECT_EQ(again.points[0].readings[0].apNumber, 3);
}

TEST(SurveyMerge, ShiftsOntoTheMainPlacementAndPlacesLocations) {
  Survey main = mainSurvey();
  Survey other = otherSurvey();
  mergeSurveyInto(main, other, false);

  EXPECT_EQ(other.points[0].position, (WorldPoint{2000, 4000}));  // 1000 mm to the left
  EXPECT_EQ(other.points[1].position, (WorldPoint{0, 0}));        // segment ends stay put
  ASSERT_EQ(main.referencePoints.size(), 2u);
  EXPECT_EQ(main.referencePoints.markers()[1], (MapMarker{5, {1000, 3000}, "Stairs", -1}));

  // The numberless location added for the new entry 2 took the place, number
  // and name of the other survey's A2; the location without an AP came along.
  const auto& locations = main.apLocations.markers();
  ASSERT_EQ(locations.size(), 4u);
  EXPECT_EQ(locations[0], (MapMarker{1, {100, 100}, "Office AP", 0}));
  EXPECT_EQ(locations[2], (MapMarker{2, {-500, 600}, "Guest AP", 2}));
  EXPECT_EQ(locations[3], (MapMarker{3, {-300, 800}, "Spare", -1}));
}

TEST(SurveyMerge, UnplacedImagesAreTreatedAsCentred) {
  Survey main = mainSurvey();
  main.calibration.xUpperLeft = kUnsetCoordinate;
  main.calibration.yUpperLeft = kUnsetCoordinate;
  Survey other = otherSurvey();
  other.calibration.xUpperLeft = -20000;  // the centred placement of a 40 m x 30 m image
  mergeSurveyInto(main, other, false);
  EXPECT_EQ(other.points[0].position, (WorldPoint{3000, 4000}));
}

TEST(SurveyMerge, UniqueKeys) {
  std::vector<AccessPoint> table = {{"00:11:22:33:44:55/Ch6", "", 0, 0}, {"GG:11:22:33:44:55/Ch6", "", 0, 0}};
  EXPECT_EQ(makeKeyUnique("00:11:22:33:44:66/Ch6", table), "00:11:22:33:44:66/Ch6");
  EXPECT_EQ(makeKeyUnique("00:11:22:33:44:55/Ch6", table), "GH:11:22:33:44:55/Ch6");
  // Every pair taken: the last one is kept.
  const std::string alphabet = "GHIJKLMNOPQRSTUVWXYZghijklmnopqrstuvwxyz";
  std::vector<AccessPoint> full = {{"ab", "", 0, 0}};
  for (char first : alphabet) {
    for (char second : alphabet) full.push_back({std::string{first, second}, "", 0, 0});
  }
  EXPECT_EQ(makeKeyUnique("ab", full), "zz");
  EXPECT_EQ(makeKeyUnique("", {{"", "", 0, 0}}), "GG");
}

TEST(SurveyMerge, OutputExtension) {
  EXPECT_EQ(withSurveyExtension("/data/merged"), "/data/merged.cvs");
  EXPECT_EQ(withSurveyExtension("merged.CVS"), "merged.CVS");
  EXPECT_EQ(withSurveyExtension("merged.txt"), "merged.txt.cvs");
}

// Counts the calls a merge makes, and cancels at a chosen check.
using corvanta::testing::RecordingSink;

class SurveyMergeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    temporary_ = folder_ + "/tmp";
    ASSERT_EQ(::mkdir(temporary_.c_str(), 0700), 0);
    save(mainSurvey(), "main.cvs");
    save(otherSurvey(), "other.cvs");
  }

  void save(Survey survey, const std::string& name) {
    ASSERT_EQ(saveSurveyFile(survey, path(name), SurveyFlavour::ReportProgram), std::nullopt);
  }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  SurveyMergeOutcome merge(std::vector<std::string> mergeNames, bool forceUnique = false,
                           RecordingSink* sink = nullptr) {
    SurveyMergeRequest request{path("main.cvs"), {}, path("out.cvs"), forceUnique, temporary_};
    for (const std::string& name : mergeNames) request.mergePaths.push_back(path(name));
    if (sink == nullptr) {
      Job silent;
      return mergeSurveyFiles(request, silent);
    }
    Job job(*sink);
    return mergeSurveyFiles(request, job);
  }

  bool temporaryFolderEmpty() const {
    DIR* dir = ::opendir(temporary_.c_str());
    int entries = 0;
    while (const dirent* entry = ::readdir(dir)) entries += entry->d_name[0] != '.';
    ::closedir(dir);
    return entries == 0;
  }
  bool outputExists() const { return std::ifstream(path("out.cvs")).good(); }

  corvanta::testing::TemporaryFolder scratch_;
  const std::string folder_ = scratch_.path();
  std::string temporary_;
};

TEST_F(SurveyMergeFiles, MergesIntoANewSurveyFile) {
  RecordingSink progress;
  const SurveyMergeOutcome outcome = merge({"other.cvs", "other.cvs"}, false, &progress);
  ASSERT_TRUE(outcome.succeeded()) << outcome.status.message;
  EXPECT_EQ(outcome.status.kind, StatusKind::Ok);
  EXPECT_EQ(outcome.successMessage, "Successfully merged 3 Survey Files into \"" + path("out.cvs") + "\".");
  EXPECT_EQ(progress.texts, std::vector<std::string>{"Merging Survey Files..."});
  // The text at the start (0), then 2 x 2 + 4 steps, one after the other;
  // the reading of each of the three surveys fills one of them.
  ASSERT_EQ(progress.fractions.size(), 9u);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(progress.fractions[static_cast<std::size_t>(i)], i / 8.0, 1e-12) << i;
  EXPECT_TRUE(temporaryFolderEmpty());

  const SurveyReadResult merged = readSurveyFile(path("out.cvs"), SurveyFlavour::ReportProgram);
  ASSERT_TRUE(merged.ok()) << merged.error().message;
  const Survey& survey = merged.value().survey;
  EXPECT_EQ(survey.properties.name, "Level 2");
  EXPECT_EQ(survey.calibration.image, "C:\\Maps\\Level2.PNG");
  EXPECT_EQ(survey.accessPoints.size(), 3u);
  EXPECT_EQ(survey.referencePoints.size(), 3u);
  // The main survey's segment, then one segment of each merge file.
  ASSERT_EQ(survey.points.size(), 6u);
  EXPECT_EQ(survey.points[0].position, (WorldPoint{1000, 2000}));
  EXPECT_EQ(survey.points[2].position, (WorldPoint{2000, 4000}));
  EXPECT_EQ(survey.points[2].associatedAp, 2);
  EXPECT_EQ(survey.points[4].position, (WorldPoint{2000, 4000}));
  EXPECT_EQ(survey.points[5].kind, PointKind::SegmentEnd);
}

TEST_F(SurveyMergeFiles, ForceUniqueKeepsEachSurveysAccessPoints) {
  ASSERT_TRUE(merge({"other.cvs"}, true).succeeded());
  const SurveyReadResult merged = readSurveyFile(path("out.cvs"), SurveyFlavour::ReportProgram);
  ASSERT_TRUE(merged.ok());
  ASSERT_EQ(merged.value().survey.accessPoints.size(), 4u);
  EXPECT_EQ(merged.value().survey.accessPoints[3].key, "GG:11:22:33:44:55/Ch6");
}

TEST_F(SurveyMergeFiles, RefusalsLeaveNoOutputAndNoTemporaryFile) {
  Survey otherImage = otherSurvey();
  otherImage.calibration.image = "level3.png";
  save(otherImage, "other-image.cvs");
  Survey otherSize = otherSurvey();
  otherSize.calibration.heightMm = 29999;
  save(otherSize, "other-size.cvs");
  std::ofstream(path("broken.cvs")) << "FileType:SSSURVEY\nProduct:x\nVersion:14\n";

  struct Case {
    std::vector<std::string> merge;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "A main file and at least one merge file must be supplied."},
      {{"other-image.cvs"}, "Cannot merge survey file \"" + path("other-image.cvs") +
                                "\".  This survey file uses a different survey map image than the Main Survey File."},
      {{"other.cvs", "other-size.cvs"},
       "Cannot merge survey file \"" + path("other-size.cvs") +
           "\".  This survey file uses a survey map image that has a different size than the Main Survey File."},
      {{"missing.cvs"}, "The survey file '" + path("missing.cvs") + "' could not be loaded."},
      {{"broken.cvs"},
       "This survey file was generated with a more recent version of the software.  You must upgrade this "
       "application in order to support this survey file."},
  };
  for (const Case& c : cases) {
    const SurveyMergeOutcome outcome = merge(c.merge);
    EXPECT_EQ(outcome.status.kind, StatusKind::InputRefused) << c.message;
    EXPECT_EQ(outcome.status.message, c.message);
    EXPECT_EQ(outcome.status.subject, c.merge.empty() ? "" : path(c.merge.back()));
    EXPECT_TRUE(outcome.successMessage.empty());
    EXPECT_FALSE(outputExists()) << c.message;
    EXPECT_TRUE(temporaryFolderEmpty()) << c.message;
  }
}

// An input cut short is merged as far as it goes, and the outcome names it
// with what its reader saw, whether the merge succeeds or fails later.
TEST_F(SurveyMergeFiles, NamesTheInputsCutShort) {
  std::string other;
  {
    std::ifstream in(path("other.cvs"), std::ios::binary);
    other.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::ofstream(path("cut.cvs"), std::ios::binary) << other.substr(0, other.size() - 1);  // no last blank line
  Survey otherImage = otherSurvey();
  otherImage.calibration.image = "level3.png";
  save(otherImage, "other-image.cvs");

  const struct {
    std::vector<std::string> merge;
    bool succeeded;
    std::vector<std::string> truncated;
  } cases[] = {
      {{"other.cvs"}, true, {}},
      {{"cut.cvs"}, true, {"cut.cvs"}},
      {{"cut.cvs", "other.cvs", "cut.cvs"}, true, {"cut.cvs", "cut.cvs"}},
      {{"cut.cvs", "other-image.cvs"}, false, {"cut.cvs"}},
  };
  for (const auto& c : cases) {
    const SurveyMergeOutcome outcome = merge(c.merge);
    EXPECT_EQ(outcome.succeeded(), c.succeeded) << outcome.status.message;
    std::vector<std::string> truncated;
    for (const TruncatedMergeInput& input : outcome.truncatedInputs) {
      truncated.push_back(std::filesystem::path(input.path).filename().string());
      EXPECT_NE(input.truncation.message.find("closes the data points"), std::string::npos)
          << input.truncation.message;
    }
    EXPECT_EQ(truncated, c.truncated) << c.merge.size();
  }
  // The cut survey's points are all there: it lost only its blank line.
  ASSERT_TRUE(merge({"cut.cvs"}).succeeded());
  const SurveyReadResult merged = readSurveyFile(path("out.cvs"), SurveyFlavour::ReportProgram);
  ASSERT_TRUE(merged.ok()) << merged.error().message;
  EXPECT_FALSE(merged.value().truncation.has_value());
  EXPECT_EQ(merged.value().survey.points.size(), 4u);
}

TEST_F(SurveyMergeFiles, OutputAndTemporaryFolderFailures) {
  SurveyMergeRequest request{path("main.cvs"), {path("other.cvs")}, path("no/such/out.cvs"), false, temporary_};
  Job job;
  SurveyMergeOutcome outcome = mergeSurveyFiles(request, job);
  EXPECT_EQ(outcome.status.kind, StatusKind::OutputFailed);
  EXPECT_EQ(outcome.status.message, "The output file \"" + path("no/such/out.cvs") + "\" could not be created.");
  EXPECT_TRUE(temporaryFolderEmpty());

  request.outputPath = path("out.cvs");
  request.temporaryDirectory = path("no-such-folder");
  outcome = mergeSurveyFiles(request, job);
  EXPECT_EQ(outcome.status.kind, StatusKind::OutputFailed);
  EXPECT_EQ(outcome.status.subject, path("no-such-folder"));
  EXPECT_EQ(outcome.status.message, "A temporary file could not be created in \"" + path("no-such-folder") +
                                 "\".  Make sure the directory exists and that there aren't too many temporary "
                                 "files in it already.");
  EXPECT_FALSE(outputExists());
}

TEST_F(SurveyMergeFiles, CancelAtAnyCheckLeavesThePreviousOutput) {
  // How many times a whole merge of two files asks; the last ask comes after
  // the output's new content is complete, just before it replaces the old.
  RecordingSink counting;
  ASSERT_TRUE(merge({"other.cvs", "other.cvs"}, false, &counting).succeeded());
  ASSERT_GE(counting.checks, 5);

  std::ofstream(path("out.cvs")) << "previous";
  for (int checks = 0; checks < counting.checks; ++checks) {
    RecordingSink progress;
    progress.cancelAfterChecks = checks;
    const SurveyMergeOutcome outcome = merge({"other.cvs", "other.cvs"}, false, &progress);
    EXPECT_EQ(outcome.status.kind, StatusKind::Cancelled) << "cancelled at check " << checks;
    EXPECT_EQ(outcome.status.message, "Operation canceled.");
    EXPECT_TRUE(temporaryFolderEmpty());
    std::ifstream in(path("out.cvs"));
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "previous") << "cancelled at check " << checks;
    // Nothing of the unfinished output stays beside it either.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"main.cvs", "other.cvs", "out.cvs", "tmp"}))
        << "cancelled at check " << checks;
  }
}

}  // namespace
}  // namespace corvanta
