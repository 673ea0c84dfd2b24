/*
 * Tests how surveys and reports locate the files they name. findSurveyMapImage resolves a survey's
 * map image in order: a relative name against the survey's folder, then an absolute name where it
 * is, then the bare file name beside the survey; only regular files count. fileBesideReport turns
 * a name stored in a report into a path, and nameFromReport makes such a name from a path. The
 * last test checks that the second undoes the first.
 */
#include "common/named_files.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace corvanta {
namespace {

namespace fs = std::filesystem;

// A survey in <folder>/site with its map beside it, a map in a subfolder,
// and a map in another folder.
class SurveyMapImage : public ::testing::Test {
 protected:
  // Builds the tree afresh for each test. It makes a folder named like an image, so the
  // regular-file check has something to reject, and one-byte files for every image a case expects
  // to find.
  SurveyMapImage() {
    fs::create_directories(site_ + "/maps");
    fs::create_directories(temporary_ / "other");
    fs::create_directories(site_ + "/folder.png");
    for (const std::string& file : {survey_, site_ + "/floor.png", site_ + "/maps/upper.png", other_}) {
      std::ofstream(file) << "x";
    }
  }

  corvanta::testing::TemporaryFolder temporary_;
  // Members are initialised in declaration order, so temporary_ exists before site_, survey_ and
  // other_ are built from its path; reordering them would read an unconstructed folder.
  const std::string site_ = temporary_ / "site";
  const std::string survey_ = site_ + "/office.cvs";
  const std::string other_ = temporary_ / "other/plan.png";
};

TEST_F(SurveyMapImage, FoundAsStoredElseByItsBareNameBesideTheSurvey) {
  const struct {
    const char* what;
    std::string image;
    std::optional<std::string> expected;
  } cases[] = {
      {"no image named", "", std::nullopt},
      {"relative to the survey's folder", "floor.png", site_ + "/floor.png"},
      {"relative, in a subfolder", "maps/upper.png", site_ + "/maps/upper.png"},
      {"absolute, where it is", other_, other_},
      {"absolute but moved beside the survey", "/nowhere/floor.png", site_ + "/floor.png"},
      {"a Windows path, by its bare name", "C:\\Surveys\\Office\\floor.png", site_ + "/floor.png"},
      {"a Windows path into a subfolder keeps only the name", "maps\\upper.png", std::nullopt},
      {"a folder is not a picture", "folder.png", std::nullopt},
      {"nowhere", "missing.png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> found = findSurveyMapImage(c.image, survey_);
    // The presence of a result is asserted first, so *c.expected below is only read when both
    // sides hold a value.
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << found.value_or("(none)");
    if (found) {
      // Both sides are normalised lexically, so a result such as site/./floor.png still matches.
      EXPECT_EQ(fs::path(*found).lexically_normal(), fs::path(*c.expected).lexically_normal());
    }
  }
}

// A survey named without a folder is looked up beside the working folder's
// files, as the command line passes it.
TEST_F(SurveyMapImage, ASurveyWithoutAFolderLooksInTheWorkingFolder) {
  const fs::path before = fs::current_path();
  // The working folder is process-wide. It is restored before any assertion, so a failing ASSERT
  // cannot leave later tests running inside site_.
  fs::current_path(site_);
  const std::optional<std::string> found = findSurveyMapImage("C:\\plans\\floor.png", "office.cvs");
  fs::current_path(before);
  ASSERT_TRUE(found.has_value());
  // With no folder in the survey's name, the result stays relative to the working folder, a bare
  // floor.png.
  EXPECT_EQ(fs::path(*found).lexically_normal(), fs::path("floor.png"));
}

TEST(FileBesideReport, RelativeNamesAreTakenFromTheReportsFolder) {
  const struct {
    const char* what;
    std::string report;
    std::string name;
    std::string expected;
  } cases[] = {
      {"beside the report", "/work/reports/site.cvr", "office.cvs", "/work/reports/office.cvs"},
      {"in a sibling folder", "/work/reports/site.cvr", "../surveys/office.cvs", "/work/reports/../surveys/office.cvs"},
      {"a report named relatively", "reports/site.cvr", "map.png", "reports/map.png"},
      {"an absolute name stays", "/work/reports/site.cvr", "/maps/floor.png", "/maps/floor.png"},
      {"no name", "/work/reports/site.cvr", "", ""},
      {"a report not saved yet", "", "office.cvs", "office.cvs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The name is joined to the report's folder without normalising, so the sibling case keeps its
    // "..". An absolute name, an empty name or an unsaved (empty) report returns the name
    // unchanged.
    EXPECT_EQ(fileBesideReport(c.report, c.name), c.expected);
  }
}

TEST(NameFromReport, RelativeToTheReportsFolderWhenThereIsAWay) {
  const struct {
    const char* what;
    std::string report;
    std::string file;
    std::string expected;
  } cases[] = {
      {"beside the report", "/work/site/report.cvr", "/work/site/office.cvs", "office.cvs"},
      {"below the report", "/work/site/report.cvr", "/work/site/maps/floor.png", "maps/floor.png"},
      {"in another folder", "/work/reports/report.cvr", "/work/surveys/office.cvs", "../surveys/office.cvs"},
      {"dots in the file's name are resolved", "/work/site/report.cvr", "/work/site/maps/../office.cvs",
       "office.cvs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file's path is resolved lexically before the relative name is taken, so
    // maps/../office.cvs beside the report gives office.cvs.
    EXPECT_EQ(nameFromReport(c.report, c.file), c.expected);
  }
}

// What a report is written with is what it finds again when opened, also
// for names given relative to the working folder.
TEST(NameFromReport, IsFoundAgainByFileBesideReport) {
  corvanta::testing::TemporaryFolder temporary;
  fs::create_directories(temporary / "reports");
  fs::create_directories(temporary / "surveys");
  std::ofstream(temporary / "surveys/office.cvs") << "x";

  const fs::path before = fs::current_path();
  // Both the report and the survey are named relative to the working folder, so the round trip
  // must hold without absolute paths.
  fs::current_path(temporary.path());
  const std::string report = "reports/site.cvr";
  const std::string named = nameFromReport(report, "surveys/office.cvs");
  const std::string found = fileBesideReport(report, named);
  // fs::equivalent needs both paths to exist, hence the file written above. It runs before the
  // folder changes back because found is relative.
  const bool same = fs::equivalent(found, "surveys/office.cvs");
  fs::current_path(before);

  EXPECT_EQ(named, "../surveys/office.cvs");
  EXPECT_TRUE(same) << found;
}

}  // namespace
}  // namespace corvanta
