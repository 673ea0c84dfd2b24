// Saving a report file and generating an HTML report while the system
// fails one file operation after another (a full disk, an I/O error):
// every failure is reported, the previous file stays byte for byte, and no
// temporary file is left beside it or in the temporary folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/atomic_file.h"
#include "report/document/report_file.h"
#include "report/output/report_generator.h"
#include "report_test_support.h"
#include "support/temporary_folder.h"
#include "support/write_faults.h"

namespace corvanta {
namespace {

using corvanta::testing::folderContent;
using corvanta::testing::runWithEachFileFault;

constexpr int kFaults[] = {ENOSPC, EIO};
const LocalDateTime kNow{2026, 3, 9, 14, 30};

TEST(ReportWriteFaults, ReportSaveLeavesThePreviousFile) {
  const auto rows = readReportFile(std::string(CORVANTA_TEST_DATA_DIR) + "/report/v12.cvr");
  ASSERT_TRUE(rows);
  corvanta::testing::TemporaryFolder folder;
  const std::string target = folder / "report.cvr";
  for (const int error : kFaults) {
    SCOPED_TRACE(std::strerror(error));
    ASSERT_EQ(saveReportFile({}, target, kNow), std::nullopt);
    const auto before = folderContent(folder.path());
    const int operations = runWithEachFileFault(
        error,
        [&] {
          const auto failure = saveReportFile(rows.value(), target, kNow);
          if (failure) {
            EXPECT_NE(failure->find(std::strerror(error)), std::string::npos) << *failure;
          }
          return !failure;
        },
        [&](int n) { EXPECT_EQ(folderContent(folder.path()), before) << "fault at operation " << n; });
    // Creation, write, sync, close and rename.
    EXPECT_GE(operations, 5);
    EXPECT_NE(folderContent(folder.path()), before);
  }
}

TEST(ReportWriteFaults, HtmlReportLeavesThePreviousReport) {
  corvanta::testing::TemporaryFolder output;
  corvanta::testing::TemporaryFolder temporary;
  ReportRequest request;
  request.format = ReportFormat::Html;
  request.outputPath = output / "report.html";
  request.temporaryDirectory = temporary.path();
  // Long enough for the report to take several writes.
  corvanta::testing::ScriptedItem first = corvanta::testing::textItem("<p>" + std::string(150000, 'a') + "</p>");
  corvanta::testing::ScriptedItem second = corvanta::testing::textItem("<p>" + std::string(50000, 'b') + "</p>");
  std::vector<ReportHtmlItem*> items{&first, &second};

  for (const int error : kFaults) {
    SCOPED_TRACE(std::strerror(error));
    ASSERT_EQ(replaceFileAtomically(request.outputPath, "the previous report"), std::nullopt);
    const auto before = folderContent(output.path());
    const int operations = runWithEachFileFault(
        error,
        [&] {
          Job job;
          const ReportOutcome outcome = generateReport(items, request, job);
          if (!outcome.status.ok()) {
            EXPECT_EQ(outcome.status.kind, StatusKind::OutputFailed);
          }
          return outcome.status.ok();
        },
        [&](int n) {
          EXPECT_EQ(folderContent(output.path()), before) << "fault at operation " << n;
          EXPECT_TRUE(folderContent(temporary.path()).empty()) << "fault at operation " << n;
        });
    EXPECT_GE(operations, 6);
    EXPECT_NE(folderContent(output.path()), before);
  }
}

}  // namespace
}  // namespace corvanta
