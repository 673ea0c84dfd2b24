// Saving a report file and generating an HTML or PDF report while the system
// fails one file operation after another (a full disk, an I/O error):
// every failure is reported, the previous file stays byte for byte, and no
// temporary file is left beside it or in the temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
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

// Each test runs its whole check once for each of these two error codes, an out-of-space error and
// an I/O error, and SCOPED_TRACE tags any failure with the error's text.
constexpr int kFaults[] = {ENOSPC, EIO};
// A fixed time passed to every save, so each run gets the same value.
const LocalDateTime kNow{2026, 3, 9, 14, 30};

TEST(ReportWriteFaults, ReportSaveLeavesThePreviousFile) {
  // A stored sample report from the test data folder gives the rows to save; if it cannot be read,
  // the test stops here.
  const auto rows = readReportFile(std::string(CORVANTA_TEST_DATA_DIR) + "/report/v12.cvr");
  ASSERT_TRUE(rows);
  corvanta::testing::TemporaryFolder folder;
  const std::string target = folder / "report.cvr";
  for (const int error : kFaults) {
    SCOPED_TRACE(std::strerror(error));
    ASSERT_EQ(saveReportFile({}, target, kNow), std::nullopt);
    // This snapshot of the folder is what each failed run must leave behind unchanged.
    const auto before = folderContent(folder.path());
    // The action returns true only when the save succeeded; the check lambda gets the number of
    // the operation that failed.
    const int operations = runWithEachFileFault(
        error,
        [&] {
          const auto failure = saveReportFile(rows.value(), target, kNow);
          if (failure) {
            // A failed save must name the cause: the returned message has to contain the strerror
            // text of the injected error.
            EXPECT_NE(failure->find(std::strerror(error)), std::string::npos) << *failure;
          }
          return !failure;
        },
        [&](int n) { EXPECT_EQ(folderContent(folder.path()), before) << "fault at operation " << n; });
    // Creation, write, sync, close and rename.
    EXPECT_GE(operations, 5);
    // After all the runs, the folder must differ from the snapshot, so the run without an injected
    // error did save the rows.
    EXPECT_NE(folderContent(folder.path()), before);
  }
}

TEST(ReportWriteFaults, HtmlReportLeavesThePreviousReport) {
  corvanta::testing::TemporaryFolder output;
  corvanta::testing::TemporaryFolder temporary;
  ReportRequest request;
  request.format = ReportFormat::Html;
  // The output goes to one folder and temporary files to another, so each folder can be checked on
  // its own.
  request.outputPath = output / "report.html";
  request.temporaryDirectory = temporary.path();
  // Long enough for the report to take several writes.
  corvanta::testing::ScriptedItem first = corvanta::testing::textItem("<p>" + std::string(150000, 'a') + "</p>");
  corvanta::testing::ScriptedItem second = corvanta::testing::textItem("<p>" + std::string(50000, 'b') + "</p>");
  // Two items give about 200 kB of HTML.
  std::vector<ReportHtmlItem*> items{&first, &second};

  for (const int error : kFaults) {
    SCOPED_TRACE(std::strerror(error));
    // Each pass first puts a short known file at the output path, the content every failed run
    // must keep.
    ASSERT_EQ(replaceFileAtomically(request.outputPath, "the previous report"), std::nullopt);
    const auto before = folderContent(output.path());
    const int operations = runWithEachFileFault(
        error,
        [&] {
          Job job;
          const ReportOutcome outcome = generateReport(items, request, job);
          if (!outcome.status.ok()) {
            // A failed run must report OutputFailed and no other status kind.
            EXPECT_EQ(outcome.status.kind, StatusKind::OutputFailed);
          }
          return outcome.status.ok();
        },
        [&](int n) {
          EXPECT_EQ(folderContent(output.path()), before) << "fault at operation " << n;
          // Besides keeping the old report, a failed run must leave the temporary folder empty.
          EXPECT_TRUE(folderContent(temporary.path()).empty()) << "fault at operation " << n;
        });
    EXPECT_GE(operations, 6);
    // The run without an injected error must have replaced the previous report.
    EXPECT_NE(folderContent(output.path()), before);
  }
}

TEST(ReportWriteFaults, PdfReportLeavesThePreviousPdfAndNoTemporaryFile) {
  corvanta::testing::TemporaryFolder output;
  corvanta::testing::TemporaryFolder temporary;
  corvanta::testing::TemporaryFolder tools;
  // A converter stand-in that writes a whole PDF holding the HTML it was
  // given.
  const std::string converter = tools / "fake-htmldoc";
  // The shell script keeps the value after -f as the output path and uses its last argument as the
  // input, then writes a PDF header line, that input and an end-of-file marker; printf turns each
  // doubled percent sign into one.
  std::ofstream(converter) << "#!/bin/sh\n"
                              "while [ \"$#\" -gt 1 ]; do [ \"$1\" = -f ] && out=$2; shift; done\n"
                              "{ printf '%%PDF-1.2\\n'; cat \"$1\"; printf '\\n%%%%EOF\\n'; } > \"$out\"\n";
  // The script has to be executable for the report code to run it as the converter program.
  ASSERT_EQ(::chmod(converter.c_str(), 0755), 0);
  ReportRequest request;
  request.format = ReportFormat::Pdf;
  request.outputPath = output / "report.pdf";
  request.temporaryDirectory = temporary.path();
  request.converter.program = converter;
  request.converter.waitStep = std::chrono::milliseconds(50);
  request.converter.waitLimit = 400;
  corvanta::testing::ScriptedItem text = corvanta::testing::textItem("<p>" + std::string(100000, 'a') + "</p>");
  std::vector<ReportHtmlItem*> items{&text};

  for (const int error : kFaults) {
    SCOPED_TRACE(std::strerror(error));
    // Each pass resets the output to a known previous PDF before the failing runs.
    ASSERT_EQ(replaceFileAtomically(request.outputPath, "the previous PDF"), std::nullopt);
    const auto before = folderContent(output.path());
    const int operations = runWithEachFileFault(
        error,
        [&] {
          Job job;
          const ReportOutcome outcome = generateReport(items, request, job);
          if (!outcome.status.ok()) {
            // The status message is printed with a failing check, since converter errors also come
            // back as OutputFailed.
            EXPECT_EQ(outcome.status.kind, StatusKind::OutputFailed) << outcome.status.message;
          }
          return outcome.status.ok();
        },
        [&](int n) {
          EXPECT_EQ(folderContent(output.path()), before) << "fault at operation " << n;
          // The temporary HTML file must be gone after every failed run, wherever the failure
          // fell.
          EXPECT_TRUE(folderContent(temporary.path()).empty()) << "fault at operation " << n;
        });
    // The temporary HTML file's creation, writes and close, then the PDF's
    // replacement.
    EXPECT_GE(operations, 8);
    EXPECT_NE(folderContent(output.path()), before);
    // A successful run must also remove its temporary HTML file.
    EXPECT_TRUE(folderContent(temporary.path()).empty());
  }
}

}  // namespace
}  // namespace corvanta
