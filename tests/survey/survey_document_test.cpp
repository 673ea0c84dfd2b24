#include "survey/capture/survey_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "common/survey_file.h"

namespace corvanta::testing {
namespace {

namespace fs = std::filesystem;

std::tm creationTime() {
  std::tm time{};
  time.tm_year = 124;
  time.tm_mday = 1;
  return time;
}

class SurveyDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("survey_document_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  static std::string kinds(const SurveyDocument& shown) {
    std::string text;
    for (const DataPoint& p : shown.survey().points) text += p.isData() ? 'D' : 'S';
    return text;
  }
  static void fill(SurveyDocument& target, const std::string& kinds) {
    for (const char kind : kinds) {
      DataPoint point;
      point.id = target.survey().nextPointId++;
      target.survey().appendPoint(kind == 'D' ? point : DataPoint::segmentEnd());
    }
  }

  fs::path folder;
  SurveyDocument document{LengthUnit::Feet, creationTime()};
};

TEST_F(SurveyDocumentTest, ClearLastDataSegmentRemovesOneSegment) {
  struct Case {
    const char* before;
    const char* after;
  };
  for (const Case c : {Case{"DDSDDS", "DDS"}, Case{"DD", ""}, Case{"DS", ""}, Case{"S", ""}, Case{"DSDDD", "DS"},
                       Case{"", ""}}) {
    SCOPED_TRACE(c.before);
    SurveyDocument d(LengthUnit::Feet, creationTime());
    fill(d, c.before);
    d.clearLastDataSegment();
    EXPECT_EQ(kinds(d), c.after);
    EXPECT_TRUE(d.modified());
  }
}

TEST_F(SurveyDocumentTest, AccessPointRequestsMarkModifiedOnlyWhenTheTableChanges) {
  ApInfo info;
  info.bssid = {0xaa, 0xbb, 0xcc, 0, 1, 2};
  info.channel = 6;
  info.ssid = "office";
  EXPECT_EQ(document.accessPointNumber(info), 0);
  EXPECT_TRUE(document.modified());

  document.setModified(false);
  EXPECT_EQ(document.accessPointNumber(info), 0);
  EXPECT_FALSE(document.modified()) << "an access point already in the table";

  info.ssid = "renamed";
  info.security = SecurityCode::Wpa2;
  EXPECT_EQ(document.accessPointNumber(info), 0);
  EXPECT_TRUE(document.modified());
  EXPECT_EQ(document.survey().accessPoints[0].ssid, "renamed");

  info.channel = 11;
  EXPECT_EQ(document.accessPointNumber(info), 1) << "the same BSSID on another channel";
}

TEST_F(SurveyDocumentTest, SaveAsClosesTheSegmentAndOpenReadsItBack) {
  EXPECT_TRUE(document.untitled());
  EXPECT_TRUE(document.save().has_value()) << "an untitled survey needs Save As";
  fill(document, "DD");
  document.survey().properties.name = "Untitled";
  document.setModified();
  const std::string path = (folder / "floor1.cvs").string();
  ASSERT_FALSE(document.saveAs(path).has_value());
  EXPECT_FALSE(document.modified());
  EXPECT_EQ(document.path(), path);
  EXPECT_EQ(kinds(document), "DDS");

  auto opened = SurveyDocument::open(path);
  ASSERT_TRUE(opened.ok()) << opened.error();
  const SurveyDocument& read = opened.value().document;
  EXPECT_EQ(kinds(read), "DDS");
  EXPECT_EQ(read.survey().properties.name, "floor1.cvs");
  EXPECT_FALSE(read.modified());
  EXPECT_FALSE(opened.value().warning.has_value());
}

TEST_F(SurveyDocumentTest, OpenReturnsOneMessage) {
  auto missing = SurveyDocument::open((folder / "missing.cvs").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("could not be opened"), std::string::npos) << missing.error();

  const std::string bad = (folder / "bad.cvs").string();
  std::ofstream(bad) << "not a survey\n";
  auto refused = SurveyDocument::open(bad);
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().empty());
}

TEST_F(SurveyDocumentTest, FileCutShortOpensClosedAndModified) {
  fill(document, "DDDS");
  const std::string path = (folder / "cut.cvs").string();
  ASSERT_FALSE(document.saveAs(path).has_value());
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Cut inside the last data point's line: the segment end and the closing
  // blank line are lost.
  const std::size_t lastPoint = bytes.rfind("\nD");
  ASSERT_NE(lastPoint, std::string::npos);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, lastPoint + 4);

  auto opened = SurveyDocument::open(path);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_TRUE(opened.value().warning.has_value());
  EXPECT_TRUE(opened.value().document.modified());
  EXPECT_EQ(kinds(opened.value().document), "DDS");
}

TEST_F(SurveyDocumentTest, FailedSaveKeepsTheFileAndTheFlag) {
  fill(document, "DS");
  document.setModified();
  const std::string path = (folder / "no-such-folder" / "x.cvs").string();
  const std::optional<std::string> error = document.saveAs(path);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(document.modified());
  EXPECT_TRUE(document.untitled());
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace corvanta::testing
