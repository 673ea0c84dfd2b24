// Generate Report over fake items: which items are written and how, the
// picture names, the messages, cancelling, and which files stay behind.
#include "report/report_generator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "imaging/image.h"
#include "imaging/png_codec.h"
#include "report_test_support.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

using corvanta::testing::emptyItem;
using corvanta::testing::fileText;
using corvanta::testing::RecordingProgress;
using corvanta::testing::ScriptedItem;
using corvanta::testing::textItem;

const std::string kEmptyMessage =
    "The report is empty.  Either add some items to your report or mark some items to be included in the report.";
const std::string kNoContentMessage =
    "The report you requested doesn't contain any useful data.  The report was not generated.";
const std::string kMissingConverterMessage =
    "One of the program's components could not be found.  Please try re-installing the product. (H)";

// A graph item: renders a small picture into its image file and writes
// its figure, numbered, with `caption`.
ScriptedItem graphItem(std::string caption, ReportItemLayout layout = corvanta::testing::itemLayout(0)) {
  layout.caption = std::move(caption);
  return ScriptedItem(
      ReportHtmlItem::kGraphKind,
      [](ScriptedItem& self, ReportHtmlWriter& writer, ReportOutputMode mode, const std::string& imagePath) {
        const PixelSize size = writer.reportImageSize(FigureShape::Wide, self.layout().orientation);
        auto image = Image::create(30, 20, Bgra{0, 0, 255, 255});
        if (!image || savePng(image.value(), imagePath)) return false;
        writer.writeFigure(self, mode, imagePath, size.width, size.height);
        return true;
      },
      std::move(layout));
}

ScriptedItem propertiesItem() { return emptyItem(ReportHtmlItem::kPropertiesKind); }

std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class GenerateReport : public ::testing::Test {
 protected:
  ReportOutcome run(std::vector<ReportHtmlItem*> items) { return generateReport(items, request_, progress_); }

  ReportRequest htmlRequest(const std::string& name) {
    ReportRequest request;
    request.format = ReportFormat::Html;
    request.outputPath = output_ / name;
    request.temporaryDirectory = temporary_.path();
    return request;
  }

  ReportRequest pdfRequest(const std::string& name) {
    ReportRequest request = htmlRequest(name);
    request.format = ReportFormat::Pdf;
    request.converter.waitStep = std::chrono::milliseconds(50);
    request.converter.waitLimit = 40;
    return request;
  }

  // A converter stand-in that writes the PDF header, the HTML it was given
  // and the PDF end marker, so that tests can read what the report
  // referred to.
  std::string copyingConverter() {
    const std::string path = tools_ / "fake-htmldoc-copy";
    std::ofstream(path) << "#!/bin/sh\n"
                           "while [ \"$#\" -gt 1 ]; do [ \"$1\" = -f ] && out=$2; shift; done\n"
                           "{ printf '%%PDF-1.2\\n'; cat \"$1\"; printf '\\n%%%%EOF\\n'; } > \"$out\"\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }

  corvanta::testing::TemporaryFolder output_;
  corvanta::testing::TemporaryFolder temporary_;
  corvanta::testing::TemporaryFolder tools_;
  ReportRequest request_;
  RecordingProgress progress_;
};

TEST_F(GenerateReport, EmptyReportsAreRefusedBeforeAnythingIsWritten) {
  request_ = htmlRequest("report.html");
  ScriptedItem properties = propertiesItem();
  ScriptedItem unchecked = textItem("<p>x</p>", {}, false);
  const std::vector<std::vector<ReportHtmlItem*>> reports = {{}, {&properties}, {&properties, &unchecked}};
  for (const auto& items : reports) {
    const ReportOutcome outcome = run(items);
    EXPECT_EQ(outcome.status, ReportStatus::Failed);
    EXPECT_EQ(outcome.message, kEmptyMessage);
  }
  EXPECT_TRUE(filesIn(output_.path()).empty());
  EXPECT_TRUE(unchecked.modes.empty());
}

TEST_F(GenerateReport, HtmlReportWritesCheckedItemsInOrderWithNumberedPictures) {
  request_ = htmlRequest("report");  // gets its extension
  std::ofstream(output_ / "report1.png") << "older picture";
  std::ofstream(output_ / "report7.png") << "older picture";
  ScriptedItem properties = propertiesItem();
  ScriptedItem first = textItem("<p>first</p>");
  ScriptedItem skipped = textItem("<p>skipped</p>", {}, false);
  ScriptedItem signal = graphItem("Signal");
  ScriptedItem noise = graphItem("Noise");

  const ReportOutcome outcome = run({&properties, &first, &skipped, &signal, &noise});
  ASSERT_EQ(outcome.status, ReportStatus::Generated) << outcome.message;
  EXPECT_EQ(outcome.outputPath, output_ / "report.html");

  EXPECT_TRUE(properties.modes.empty());
  EXPECT_TRUE(skipped.modes.empty());
  EXPECT_EQ(first.modes, std::vector<ReportOutputMode>{ReportOutputMode::Html});
  EXPECT_EQ(first.imagePaths, std::vector<std::string>{""});
  EXPECT_EQ(signal.imagePaths, std::vector<std::string>{output_ / "report8.png"});
  EXPECT_EQ(noise.imagePaths, std::vector<std::string>{output_ / "report9.png"});

  const std::string html = fileText(output_ / "report.html");
  EXPECT_EQ(html.rfind("<!DOCTYPE HTML PUBLIC", 0), 0u);
  const std::vector<std::string> inOrder = {"<p>first</p>", "<img src=\"report8.png\"", "Figure 1: Signal",
                                            "<img src=\"report9.png\"", "Figure 2: Noise", "</BODY>\r\n</HTML>\r\n"};
  std::size_t at = 0;
  for (const std::string& part : inOrder) {
    const std::size_t found = html.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << " after " << at;
    at = found + part.size();
  }
  EXPECT_EQ(at, html.size());
  EXPECT_EQ(html.find("skipped"), std::string::npos);
  // An HTML report shows its pictures at 96 dpi, and a 3 : 2 picture across
  // the printable width of 936 pixels (medium resolution).
  EXPECT_NE(html.find("width=898 height=598"), std::string::npos);

  EXPECT_EQ(progress_.text, "Generating report...");
  EXPECT_EQ(progress_.range, 3);
  EXPECT_EQ(progress_.steps, 3);

  // The pictures belong to the report: as readable as the HTML file.
  EXPECT_EQ(std::filesystem::status(output_ / "report8.png").permissions(),
            std::filesystem::status(output_ / "report.html").permissions());
}

TEST_F(GenerateReport, KeepsAnHtmExtensionAndTrimsTheName) {
  request_ = htmlRequest("report.htm");
  request_.outputPath = "  " + request_.outputPath + " ";
  ScriptedItem item = textItem("<p>x</p>");
  const ReportOutcome outcome = run({&item});
  EXPECT_EQ(outcome.status, ReportStatus::Generated);
  EXPECT_EQ(filesIn(output_.path()), std::set<std::string>{"report.htm"});

  request_.outputPath = "   ";
  EXPECT_EQ(run({&item}).message, "An Output File name must be supplied.");
}

TEST(ReportExtension, AppendedOnlyWhenMissing) {
  const std::vector<std::tuple<std::string, ReportFormat, std::string>> cases = {
      {"report", ReportFormat::Html, "report.html"},
      {"report", ReportFormat::Pdf, "report.pdf"},
      {"report.htm", ReportFormat::Html, "report.htm"},
      {"out.v2/report", ReportFormat::Pdf, "out.v2/report.pdf"},
      {"/tmp/r.PDF", ReportFormat::Pdf, "/tmp/r.PDF"},
  };
  for (const auto& [path, format, expected] : cases) EXPECT_EQ(withReportExtension(path, format), expected) << path;
}

TEST_F(GenerateReport, NoContentLeavesAnHtmlReportButNoPdfFiles) {
  ScriptedItem nothing = emptyItem();
  ScriptedItem graph(ReportHtmlItem::kGraphKind,
                     [](ScriptedItem&, ReportHtmlWriter&, ReportOutputMode, const std::string&) { return false; });

  request_ = htmlRequest("report.html");
  ReportOutcome outcome = run({&nothing, &graph});
  EXPECT_EQ(outcome.message, kNoContentMessage);
  // The graph drew no picture: its reserved picture file is gone too.
  EXPECT_EQ(filesIn(output_.path()), (std::set<std::string>{"report.html"}));

  request_ = pdfRequest("report.pdf");
  outcome = run({&nothing, &graph});
  EXPECT_EQ(outcome.message, kNoContentMessage);
  EXPECT_TRUE(filesIn(temporary_.path()).empty());
  EXPECT_FALSE(std::filesystem::exists(request_.outputPath));
}

TEST_F(GenerateReport, CancelledHtmlReportIsRemovedWithItsPictures) {
  request_ = htmlRequest("report.html");
  std::ofstream(output_ / "keep.png") << "not ours";
  ScriptedItem graph = graphItem("Signal");
  ScriptedItem later = textItem("<p>later</p>");
  progress_.cancelAfterSteps = 1;
  const ReportOutcome outcome = run({&graph, &later});
  EXPECT_EQ(outcome.status, ReportStatus::Cancelled);
  EXPECT_EQ(outcome.message, "");
  EXPECT_TRUE(later.modes.empty()) << "a cancel stops before the next item";
  EXPECT_EQ(filesIn(output_.path()), std::set<std::string>{"keep.png"});
}

// A graph that draws nothing leaves no empty picture beside an HTML report.
TEST_F(GenerateReport, GraphWithoutPictureLeavesNoPictureFile) {
  request_ = htmlRequest("report.html");
  ScriptedItem text = textItem("<p>text</p>");
  ScriptedItem empty(ReportHtmlItem::kGraphKind, nullptr);
  ScriptedItem graph = graphItem("Signal");
  const ReportOutcome outcome = run({&text, &empty, &graph});
  ASSERT_EQ(outcome.status, ReportStatus::Generated) << outcome.message;
  // Only the drawn graph's picture stays (the empty one's name is free
  // again, so the next picture may take it).
  ASSERT_EQ(graph.imagePaths.size(), 1u);
  const std::string kept = std::filesystem::path(graph.imagePaths[0]).filename();
  EXPECT_EQ(filesIn(output_.path()), (std::set<std::string>{"report.html", kept}));
  EXPECT_GT(std::filesystem::file_size(graph.imagePaths[0]), 0u);
}

TEST_F(GenerateReport, PdfReportThroughTheConverterRemovesItsTemporaryFiles) {
  request_ = pdfRequest("report");
  request_.converter.program = copyingConverter();
  request_.imageResolution = 2;
  ScriptedItem text = textItem("<p>text</p>");
  ScriptedItem graph = graphItem("Signal");
  const ReportOutcome outcome = run({&text, &graph});
  ASSERT_EQ(outcome.status, ReportStatus::Generated) << outcome.message;
  EXPECT_EQ(outcome.outputPath, output_ / "report.pdf");

  // The picture was a numbered temporary file, and the document refers to
  // it from the temporary HTML file beside it; imageDpi follows the
  // resolution in a PDF.
  ASSERT_EQ(graph.imagePaths.size(), 1u);
  EXPECT_EQ(std::filesystem::path(graph.imagePaths[0]).parent_path(), temporary_.path());
  EXPECT_EQ(std::filesystem::path(graph.imagePaths[0]).filename().string().rfind("CVtmp", 0), 0u);
  EXPECT_EQ(graph.modes, std::vector<ReportOutputMode>{ReportOutputMode::Pdf});
  const std::string html = fileText(outcome.outputPath);
  EXPECT_NE(html.find("<img src=\"" + std::filesystem::path(graph.imagePaths[0]).filename().string() + "\""),
            std::string::npos);
  EXPECT_NE(html.find("<p>text</p>"), std::string::npos);

  EXPECT_TRUE(filesIn(temporary_.path()).empty());
  EXPECT_EQ(progress_.range, 2 + 3);
  EXPECT_EQ(progress_.steps, 2 + 3);
}

TEST_F(GenerateReport, PdfFailuresRemoveTheTemporaryFiles) {
  ScriptedItem graph = graphItem("Signal");

  request_ = pdfRequest("report.pdf");
  request_.converter.program = "/nonexistent/htmldoc";
  ReportOutcome outcome = run({&graph});
  EXPECT_EQ(outcome.status, ReportStatus::Failed);
  EXPECT_EQ(outcome.message, kMissingConverterMessage);
  EXPECT_TRUE(filesIn(temporary_.path()).empty());

  request_ = pdfRequest("report.pdf");
  progress_.cancelAfterSteps = 1;
  request_.converter.program = copyingConverter();
  outcome = run({&graph, &graph});
  EXPECT_EQ(outcome.status, ReportStatus::Cancelled);
  EXPECT_TRUE(filesIn(temporary_.path()).empty());
  EXPECT_FALSE(std::filesystem::exists(request_.outputPath));
}

TEST_F(GenerateReport, FoldersThatCannotTakeTheFiles) {
  ScriptedItem item = textItem("<p>x</p>");

  request_ = pdfRequest("report.pdf");
  request_.temporaryDirectory = temporary_ / "missing";
  EXPECT_EQ(run({&item}).message, "A temporary file could not be created in \"" + temporary_ / "missing" +
                                      "\".  Make sure the directory exists and that there aren't too many "
                                      "temporary files in it already.  The report was not generated.");

  request_ = htmlRequest("missing/report.html");
  EXPECT_EQ(run({&item}).message, "The temporary file \"" + output_ / "missing/report.html" +
                                      "\" could not be created.  Make sure you have write permission to the "
                                      "directory. The report was not generated.");
}

TEST(ReportViewMessage, NamesTheFormat) {
  EXPECT_EQ(reportViewFailedMessage(ReportFormat::Pdf),
            "An attempt was made to view the generated PDF report, but no program seems to exist to view this type "
            "of file.");
  EXPECT_EQ(reportViewFailedMessage(ReportFormat::Html),
            "An attempt was made to view the generated HTML report, but no program seems to exist to view this type "
            "of file.");
}

TEST(ItemPreview, WritesTheItemAloneAndRemovesTheFile) {
  corvanta::testing::TemporaryFolder folder;
  ReportPageSetup page;
  page.header = "Header";
  ScriptedItem item = textItem("<p>preview</p>");
  std::string path;
  {
    auto preview = writeItemPreview(item, page, folder.path());
    ASSERT_TRUE(preview.ok()) << preview.error();
    path = preview.value().path();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), folder.path());
    EXPECT_EQ(preview.value().url(), "file://" + path);
    EXPECT_EQ(fileText(path),
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\r\n<HTML>\r\n<HEAD>\r\n\t<TITLE>Corvanta "
              "Site Survey Report</TITLE>\r\n</HEAD>\r\n<BODY>\r\n"
              "<!-- FOOTER CENTER \"$PAGE of $PAGES\" --><!-- HEADER CENTER \"Header\" -->\r\n"
              "<p>preview</p></BODY>\r\n</HTML>\r\n");
  }
  EXPECT_EQ(item.modes, std::vector<ReportOutputMode>{ReportOutputMode::Preview});
  EXPECT_EQ(item.imagePaths, std::vector<std::string>{""});
  EXPECT_FALSE(std::filesystem::exists(path));

  // A graph's preview has its picture beside it, removed with it.
  ScriptedItem graph = graphItem("Signal");
  std::string picture;
  {
    auto preview = writeItemPreview(graph, page, folder.path());
    ASSERT_TRUE(preview.ok()) << preview.error();
    picture = preview.value().picturePath();
    ASSERT_EQ(graph.imagePaths, std::vector<std::string>{picture});
    EXPECT_EQ(std::filesystem::path(picture).parent_path(), folder.path());
    EXPECT_TRUE(std::filesystem::exists(picture));
    EXPECT_NE(fileText(preview.value().path()).find(std::filesystem::path(picture).filename().string()),
              std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(picture));

  auto failed = writeItemPreview(item, page, folder / "missing");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "A temporary file could not be created in \"" + folder / "missing" +
                                "\".  Make sure the directory exists and that there aren't too many temporary "
                                "files in it already.");
}

}  // namespace
}  // namespace corvanta
