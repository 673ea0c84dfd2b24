// Reports are written from snapshots: copies of the items and a shared,
// unchanging survey. A window may edit the items and reload the survey
// while a report is written on another thread; the report is the one of
// the moment it was asked for. (This test is also the one to run under
// ThreadSanitizer: configure a build with -fsanitize=thread.)
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/image_codec.h"
#include "graphs/graph_production.h"
#include "report/document/report_document.h"
#include "report/output/report_generator.h"
#include "report/document/report_items.h"
#include "report_test_support.h"
#include "support/image_pixels.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

using corvanta::testing::fileText;
using corvanta::testing::TemporaryFolder;

std::string dataPath(const std::string& name) { return std::string(CORVANTA_TEST_DATA_DIR) + "/report/" + name; }

// The adapters of every row of `document`, from its items and survey as
// they are now.
std::vector<std::unique_ptr<ReportItemHtml>> snapshotOf(const CReportDoc& document, const GraphSettings& graphs) {
  std::vector<std::unique_ptr<ReportItemHtml>> adapters;
  for (std::size_t row = 0; row < document.rowCount(); ++row) {
    adapters.push_back(std::make_unique<ReportItemHtml>(document.item(row), document.surveySnapshot(), &graphs));
  }
  return adapters;
}

ReportOutcome generate(const std::vector<std::unique_ptr<ReportItemHtml>>& adapters, const std::string& outputPath) {
  std::vector<ReportHtmlItem*> items;
  for (const auto& adapter : adapters) items.push_back(adapter.get());
  ReportRequest request;
  request.format = ReportFormat::Html;
  request.outputPath = outputPath;
  request.temporaryDirectory = std::filesystem::path(outputPath).parent_path();
  Job job;
  return generateReport(items, request, job);
}

// Every item changed as a property pane would change it.
void editEveryItem(CReportDoc& document, const std::string& mark) {
  for (std::size_t row = 1; row < document.rowCount(); ++row) {
    ReportItem& item = document.item(row);
    item.title = mark + " " + item.title;
    item.caption = mark;
    if (auto* graph = dynamic_cast<GraphItem*>(&item)) graph->valueToPlot = graph->valueToPlot == 1 ? 0 : 1;
    document.itemEdited(row);
  }
}

TEST(ReportSnapshots, AReportIsTheOneOfTheMomentItWasAskedFor) {
  auto opened = CReportDoc::open(dataPath("v12.cvr"));
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  CReportDoc& document = opened.value();
  ASSERT_FALSE(document.survey().points.empty());
  GraphSettings graphs;
  graphs.reportPath = document.path();
  graphs.installDirectory = CORVANTA_SHARE_DIR;
  graphs.mapCache = std::make_shared<SurveyMapCache>();

  // The report of the document as it is, written alone.
  TemporaryFolder alone;
  const ReportOutcome expected = generate(snapshotOf(document, graphs), alone / "report.html");
  ASSERT_TRUE(expected.status.ok()) << expected.status.message;

  // The same moment's snapshot, written on another thread while the
  // document changes under it: its items are edited and its survey is
  // replaced, once before the writing starts and then over and over.
  const auto adapters = snapshotOf(document, graphs);
  const std::string surveyFile = document.properties().surveyFile;
  editEveryItem(document, "Before");
  document.setSurveyFile(dataPath("missing.cvs"));
  ASSERT_TRUE(document.survey().points.empty());

  TemporaryFolder concurrent;
  std::atomic<bool> done{false};
  ReportOutcome outcome;
  std::thread writer([&] {
    outcome = generate(adapters, concurrent / "report.html");
    done = true;
  });
  int changes = 0;
  while (!done || changes < 2) {
    editEveryItem(document, "While");
    document.setSurveyFile(changes % 2 == 0 ? surveyFile : dataPath("missing.cvs"));
    ++changes;
  }
  writer.join();
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message;

  EXPECT_EQ(fileText(concurrent / "report.html"), fileText(alone / "report.html"));
  std::size_t pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(alone.path())) {
    if (entry.path().extension() != ".png") continue;
    ++pictures;
    const std::string name = entry.path().filename();
    auto mine = loadImageFile(alone / name);
    auto theirs = loadImageFile(concurrent / name);
    ASSERT_TRUE(mine && theirs) << name;
    EXPECT_EQ(testing::pixelsOf(theirs.value()), testing::pixelsOf(mine.value())) << name;
  }
  EXPECT_GT(pictures, 0u) << "the report has graphs";
}

// A reload gives the document a new survey; a job that took the previous
// one keeps it as it was.
TEST(ReportSnapshots, AReloadLeavesTheSurveyAJobTookAlone) {
  CReportDoc document;
  document.setSurveyFile(dataPath("../cli/sample.cvs"));
  const std::shared_ptr<const Survey> taken = document.surveySnapshot();
  ASSERT_FALSE(taken->points.empty());
  const std::size_t points = taken->points.size();

  document.setSurveyFile(dataPath("missing.cvs"));
  EXPECT_TRUE(document.survey().points.empty());
  EXPECT_NE(document.surveySnapshot(), taken);
  EXPECT_EQ(taken->properties.name, "Warehouse, level 2");
  EXPECT_EQ(taken->points.size(), points);

  document.reloadSurvey();
  EXPECT_NE(document.surveySnapshot(), taken);
  EXPECT_EQ(taken->points.size(), points);
}

// An adapter holds a copy of its item: edits after it was made do not
// reach it.
TEST(ReportSnapshots, AnAdapterKeepsTheItemAsItWas) {
  CReportDoc document;
  const std::size_t row = document.appendNew(ReportItemKind::Text).value();
  auto& text = dynamic_cast<TextItem&>(document.item(row));
  text.title = "First";
  text.text = "as it was";
  const ReportItemHtml adapter(document.item(row), document.surveySnapshot());

  text.title = "Second";
  text.text = "edited";
  text.checked = false;
  text.figNumber = 0;
  document.itemEdited(row);

  EXPECT_TRUE(adapter.checked());
  EXPECT_EQ(adapter.layout().figNumber, 1);
  StringByteSink sink;
  ReportHtmlWriter writer(sink, "/reports/report.html", ReportPageSetup{});
  ReportItemHtml copy = adapter;
  EXPECT_TRUE(copy.writeHtml(writer, ReportOutputMode::Html, ""));
  EXPECT_NE(sink.text().find("as it was"), std::string::npos) << sink.text();
  EXPECT_EQ(sink.text().find("edited"), std::string::npos) << sink.text();
  EXPECT_EQ(sink.text().find("Second"), std::string::npos) << sink.text();
}

}  // namespace
}  // namespace corvanta
