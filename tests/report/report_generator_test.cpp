// Generate Report over fake items: which items are written and how, the
// picture names, the messages, cancelling, and which files stay behind.
#include "report/output/report_generator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "imaging/image.h"
#include "imaging/png_codec.h"
#include "report/output/report_pictures.h"
#include "report_test_support.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

using corvanta::testing::emptyItem;
using corvanta::testing::fileText;
using corvanta::testing::RecordingSink;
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
  ReportOutcome run(std::vector<ReportHtmlItem*> items) {
    progress_.fractions.clear();
    return corvanta::testing::generateWith(items, request_, progress_);
  }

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
  // referred to. `before` runs first.
  std::string copyingConverter(const std::string& before = {}) {
    const std::string path = tools_ / "fake-htmldoc-copy";
    std::ofstream(path) << "#!/bin/sh\n" << before
                        << "while [ \"$#\" -gt 1 ]; do [ \"$1\" = -f ] && out=$2; shift; done\n"
                           "{ printf '%%PDF-1.2\\n'; cat \"$1\"; printf '\\n%%%%EOF\\n'; } > \"$out\"\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // A converter stand-in that fails in the way `body` says.
  std::string failingConverter(const std::string& body) {
    const std::string path = tools_ / "fake-htmldoc-failing";
    std::ofstream(path) << "#!/bin/sh\n"
                           "while [ \"$#\" -gt 1 ]; do [ \"$1\" = -f ] && out=$2; shift; done\n"
                        << body;
    ::chmod(path.c_str(), 0755);
    return path;
  }

  corvanta::testing::TemporaryFolder output_;
  corvanta::testing::TemporaryFolder temporary_;
  corvanta::testing::TemporaryFolder tools_;
  ReportRequest request_;
  RecordingSink progress_;
};

TEST_F(GenerateReport, EmptyReportsAreRefusedBeforeAnythingIsWritten) {
  request_ = htmlRequest("report.html");
  ScriptedItem properties = propertiesItem();
  ScriptedItem unchecked = textItem("<p>x</p>", {}, false);
  const std::vector<std::vector<ReportHtmlItem*>> reports = {{}, {&properties}, {&properties, &unchecked}};
  for (const auto& items : reports) {
    const ReportOutcome outcome = run(items);
    EXPECT_EQ(outcome.status.kind, StatusKind::InputRefused);
    EXPECT_EQ(outcome.status.message, kEmptyMessage);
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
  ASSERT_EQ(outcome.status.kind, StatusKind::Ok) << outcome.status.message;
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
  // The text at the start, then one step per item.
  corvanta::testing::expectFractions(progress_, {0.0, 1.0 / 3, 2.0 / 3, 1.0});

  // The pictures belong to the report: as readable as the HTML file.
  EXPECT_EQ(std::filesystem::status(output_ / "report8.png").permissions(),
            std::filesystem::status(output_ / "report.html").permissions());
}

TEST_F(GenerateReport, KeepsAnHtmExtensionAndTrimsTheName) {
  request_ = htmlRequest("report.htm");
  request_.outputPath = "  " + request_.outputPath + " ";
  ScriptedItem item = textItem("<p>x</p>");
  const ReportOutcome outcome = run({&item});
  EXPECT_EQ(outcome.status.kind, StatusKind::Ok);
  EXPECT_EQ(filesIn(output_.path()), std::set<std::string>{"report.htm"});

  request_.outputPath = "   ";
  EXPECT_EQ(run({&item}).status.message, "An Output File name must be supplied.");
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

// A report without content was not generated: nothing of the run stays,
// neither an HTML file nor a picture, nor a PDF or its temporary files.
TEST_F(GenerateReport, NoContentLeavesNothingOfTheRun) {
  ScriptedItem nothing = emptyItem();
  ScriptedItem graph(ReportHtmlItem::kGraphKind,
                     [](ScriptedItem&, ReportHtmlWriter&, ReportOutputMode, const std::string&) { return false; });

  request_ = htmlRequest("report.html");
  ReportOutcome outcome = run({&nothing, &graph});
  EXPECT_EQ(outcome.status.message, kNoContentMessage);
  EXPECT_TRUE(filesIn(output_.path()).empty());

  request_ = pdfRequest("report.pdf");
  outcome = run({&nothing, &graph});
  EXPECT_EQ(outcome.status.message, kNoContentMessage);
  EXPECT_TRUE(filesIn(temporary_.path()).empty());
  EXPECT_FALSE(std::filesystem::exists(request_.outputPath));
}

TEST_F(GenerateReport, CancelledHtmlReportIsRemovedWithItsPictures) {
  request_ = htmlRequest("report.html");
  std::ofstream(output_ / "keep.png") << "not ours";
  ScriptedItem graph = graphItem("Signal");
  ScriptedItem later = textItem("<p>later</p>");
  progress_.cancelAfterFractions = 1;
  const ReportOutcome outcome = run({&graph, &later});
  EXPECT_EQ(outcome.status.kind, StatusKind::Cancelled);
  EXPECT_EQ(outcome.status.message, "Operation canceled.");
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
  ASSERT_EQ(outcome.status.kind, StatusKind::Ok) << outcome.status.message;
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
  ASSERT_EQ(outcome.status.kind, StatusKind::Ok) << outcome.status.message;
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
  // The text at the start, two items, then the conversion's three steps.
  corvanta::testing::expectFractions(progress_, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0});
}

TEST_F(GenerateReport, PdfFailuresRemoveTheTemporaryFiles) {
  ScriptedItem graph = graphItem("Signal");

  request_ = pdfRequest("report.pdf");
  request_.converter.program = "/nonexistent/htmldoc";
  ReportOutcome outcome = run({&graph});
  EXPECT_EQ(outcome.status.kind, StatusKind::OutputFailed);
  EXPECT_EQ(outcome.status.message, kMissingConverterMessage);
  EXPECT_TRUE(filesIn(temporary_.path()).empty());

  request_ = pdfRequest("report.pdf");
  progress_.cancelAfterFractions = 1;
  request_.converter.program = copyingConverter();
  outcome = run({&graph, &graph});
  EXPECT_EQ(outcome.status.kind, StatusKind::Cancelled);
  EXPECT_TRUE(filesIn(temporary_.path()).empty());
  EXPECT_FALSE(std::filesystem::exists(request_.outputPath));
}

TEST_F(GenerateReport, FoldersThatCannotTakeTheFiles) {
  ScriptedItem item = textItem("<p>x</p>");

  request_ = pdfRequest("report.pdf");
  request_.temporaryDirectory = temporary_ / "missing";
  EXPECT_EQ(run({&item}).status.message, "A temporary file could not be created in \"" + temporary_ / "missing" +
                                      "\".  Make sure the directory exists and that there aren't too many "
                                      "temporary files in it already.  The report was not generated.");

  request_ = htmlRequest("missing/report.html");
  EXPECT_EQ(run({&item}).status.message, "The temporary file \"" + output_ / "missing/report.html" +
                                      "\" could not be created.  Make sure you have write permission to the "
                                      "directory. The report was not generated.");
}

// --- Replacing a previous report ---

// A graph that draws its picture ahead, as the report's graph items do:
// the picture in preparePicture() (on a worker thread, in memory; the
// report writes it), the figure in writeHtml(). `whileDrawing` runs in the middle of the drawing.
class AheadGraph : public ReportHtmlItem {
 public:
  explicit AheadGraph(std::function<void()> whileDrawing = {}) : whileDrawing_(std::move(whileDrawing)) {}
  int kind() const override { return kGraphKind; }
  bool checked() const override { return true; }
  ReportItemLayout layout() const override { return corvanta::testing::itemLayout(0); }
  bool drawsPictureAhead() const override { return true; }
  std::optional<Image> preparePicture(const ReportHtmlWriter&, ReportOutputMode, Job&) override {
    started = true;
    if (whileDrawing_) whileDrawing_();
    auto image = Image::create(30, 20, Bgra{0, 255, 0, 255});
    drawn = image.ok();
    finished = true;
    if (!drawn) return std::nullopt;
    return std::move(image).value();
  }
  bool writeHtml(ReportHtmlWriter& writer, ReportOutputMode mode, const std::string& imagePath) override {
    ++written;
    if (!drawn) return false;
    writer.writeFigure(*this, mode, imagePath, 30, 20);
    return true;
  }

  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  bool drawn = false;
  int written = 0;

 private:
  std::function<void()> whileDrawing_;
};

// A job's sink whose n-th look for a cancel, and every later one, says
// yes. Looks are counted from the `fromStep`-th fraction shown on, so that
// a count can start after a part of the run whose number of looks varies
// (the drawing ahead looks whenever a picture is done and every 100 ms).
class CancelAtCheck : public ProgressSink {
 public:
  CancelAtCheck(int n, int fromStep) : n_(n), fromStep_(fromStep) {}
  void showFraction(double) override { ++steps; }
  // Only the looks of the thread that runs the report are counted: the
  // threads that draw pictures ahead look as often as the machine lets them,
  // so counting theirs would move the n-th look from run to run. They see
  // the cancel once it is made.
  bool cancelRequested() const override {
    ++checks;
    if (onCheck) onCheck();
    if (std::this_thread::get_id() != owner_) return cancelled_;
    if (cancelled_) return true;
    if (steps < fromStep_) return false;
    const int counted = ++counted_;
    if (counted == n_ || (cancelWhen && cancelWhen())) {
      cancelled_ = true;
      if (onCancel) onCancel();
    }
    return cancelled_;
  }

  std::atomic<int> steps{0};
  mutable std::atomic<int> checks{0};
  std::function<void()> onCheck;
  std::function<void()> onCancel;
  // Cancels at the first counted look where this holds, whatever n is.
  std::function<bool()> cancelWhen;

 private:
  int n_;
  int fromStep_;
  std::thread::id owner_ = std::this_thread::get_id();
  mutable std::atomic<int> counted_{0};
  mutable std::atomic<bool> cancelled_{false};
};

// Every file under a folder with its bytes (a link as its target's name).
std::map<std::string, std::string> folderContents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder);
    if (entry.is_symlink()) {
      contents[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      contents[name] = fileText(entry.path());
    } else {
      contents[name] = "(folder)";
    }
  }
  return contents;
}

// A cancel at any of the run's looks for one (before the pictures, while
// they are drawn ahead, between the items, after the last one, while the
// converter runs) leaves nothing of the run: the previous report, HTML
// with its pictures or PDF, stays byte for byte, and the temporary folder
// stays empty. The n-th look cancels: first for every n from the start
// until the pictures drawn ahead are done, then for every n counted from
// there until a run finishes.
TEST_F(GenerateReport, CancelAtAnyPointLeavesThePreviousReport) {
  const std::string started = tools_ / "started";
  const std::string go = tools_ / "go";
  for (const ReportFormat format : {ReportFormat::Html, ReportFormat::Pdf}) {
    const bool pdf = format == ReportFormat::Pdf;
    const std::string name = pdf ? "report.pdf" : "report.html";
    CancelAtCheck* current = nullptr;
    // Each picture drawn ahead waits until the run has looked for a cancel
    // once more, so that some look falls in the middle of the drawing.
    const auto waitForALook = [&current] {
      if (current == nullptr) return;
      const int at = current->checks;
      for (int i = 0; i < 10000 && current->checks <= at; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    AheadGraph aheadA(waitForALook);
    AheadGraph aheadB(waitForALook);
    ScriptedItem first = textItem("<p>first</p>");
    ScriptedItem plain = graphItem("Drawn while written");
    ScriptedItem last = textItem("<p>last</p>");
    const std::vector<ReportHtmlItem*> items = {&first, &aheadA, &aheadB, &plain, &last};
    const int aheadSteps = 2;

    request_ = pdf ? pdfRequest(name) : htmlRequest(name);
    // The converter waits until the run looks for a cancel while it runs.
    request_.converter.program = copyingConverter("touch " + started + "\nwhile [ ! -e " + go +
                                                  " ]; do sleep 0.01; done\n");
    if (pdf) {
      std::ofstream(output_ / name) << "%PDF-1.4\nthe previous report\n%%EOF\n";
    } else {
      ASSERT_EQ(run(items).status.kind, StatusKind::Ok);
    }
    std::ofstream(output_ / "notes.txt") << "not the report's";
    const std::map<std::string, std::string> before = folderContents(output_.path());
    ASSERT_EQ(before.size(), pdf ? 2u : 5u) << "the report, its three pictures and a file of the user";

    // Runs the report with a cancel at the n-th look counted from the
    // `fromStep`-th step; returns whether it finished and where it was
    // cancelled.
    const auto writtenItems = [&] {
      return first.modes.size() + static_cast<std::size_t>(aheadA.written + aheadB.written) + plain.modes.size() +
             last.modes.size();
    };
    const auto cancelAt = [&](int n, int fromStep,
                              std::function<bool()> cancelWhen = {}) -> std::pair<StatusKind, std::string> {
      std::filesystem::remove(started);
      std::filesystem::remove(go);
      for (ScriptedItem* item : {&first, &plain, &last}) item->modes.clear();
      for (AheadGraph* item : {&aheadA, &aheadB}) {
        item->started = item->finished = false;
        item->drawn = false;
        item->written = 0;
      }
      CancelAtCheck progress(n, fromStep);
      progress.cancelWhen = std::move(cancelWhen);
      progress.onCheck = [&] {
        if (std::filesystem::exists(started)) std::ofstream(go) << "";
      };
      std::string phase;
      progress.onCancel = [&] {
        const bool drawing = (aheadA.started && !aheadA.finished) || (aheadB.started && !aheadB.finished);
        const std::size_t written = writtenItems();
        if (std::filesystem::exists(started)) {
          phase = "while the converter runs";
        } else if (drawing) {
          phase = "while pictures are drawn ahead";
        } else if (!aheadA.started && !aheadB.started) {
          phase = "before the pictures";
        } else if (written == 0) {
          phase = "before the first item";
        } else if (written < items.size()) {
          phase = "between items";
        } else {
          phase = "after the last item";
        }
      };
      current = &progress;
      const ReportOutcome outcome = corvanta::testing::generateWith(items, request_, progress);
      current = nullptr;
      EXPECT_TRUE(outcome.status.ok() || outcome.status.cancelled()) << name << " n=" << n << ": " << outcome.status.message;
      if (outcome.status.cancelled()) {
        EXPECT_EQ(folderContents(output_.path()), before) << name << ", cancelled " << phase;
        EXPECT_TRUE(filesIn(temporary_.path()).empty()) << name << ", cancelled " << phase;
      }
      return {outcome.status.kind, phase};
    };

    std::set<std::string> phases;
    for (int n = 1; n <= 100; ++n) {
      const auto [status, phase] = cancelAt(n, 0);
      if (status != StatusKind::Cancelled) break;
      phases.insert(phase);
      if (phase != "before the pictures" && phase != "while pictures are drawn ahead") break;
    }
    // How many looks come before the last one depends on how long the run
    // waits for the pictures drawn ahead, so a cancel after the last item is
    // also asked for directly.
    const auto [atTheEnd, endPhase] = cancelAt(1000, 0, [&] { return writtenItems() == items.size(); });
    EXPECT_EQ(atTheEnd, StatusKind::Cancelled) << name;
    phases.insert(endPhase);
    bool generated = false;
    for (int n = 1; n <= 100 && !generated; ++n) {
      const auto [status, phase] = cancelAt(n, aheadSteps);
      generated = status == StatusKind::Ok;
      if (!generated) phases.insert(phase);
    }
    ASSERT_TRUE(generated) << name;
    std::set<std::string> expected = {"before the pictures", "while pictures are drawn ahead", "before the first item",
                                      "between items", "after the last item"};
    if (pdf) expected.insert("while the converter runs");
    EXPECT_EQ(phases, expected) << name;

    // The run that was not cancelled replaced the report.
    EXPECT_NE(fileText(output_ / name), before.at(name)) << name;
    EXPECT_TRUE(filesIn(temporary_.path()).empty()) << name;
    for (const auto& entry : std::filesystem::directory_iterator(output_.path())) {
      std::filesystem::remove_all(entry.path());
    }
  }
}

// Running a report again puts new pictures beside the new HTML and takes
// the pictures of the report it replaced away with it.
TEST_F(GenerateReport, RunningAgainRemovesThePreviousRunsPictures) {
  request_ = htmlRequest("report.html");
  ScriptedItem signal = graphItem("Signal");
  ScriptedItem noise = graphItem("Noise");
  AheadGraph ahead;
  ASSERT_EQ(run({&signal, &noise, &ahead}).status.kind, StatusKind::Ok);
  EXPECT_EQ(filesIn(output_.path()),
            (std::set<std::string>{"report.html", "report0.png", "report1.png", "report2.png"}));

  ScriptedItem text = textItem("<p>text</p>");
  const ReportOutcome outcome = run({&text, &noise});
  ASSERT_EQ(outcome.status.kind, StatusKind::Ok) << outcome.status.message;
  EXPECT_EQ(filesIn(output_.path()), (std::set<std::string>{"report.html", "report3.png"}));
  EXPECT_NE(fileText(output_ / "report.html").find("<img src=\"report3.png\""), std::string::npos);
}

// Only pictures the replaced report owned go: its graph figures' numbered
// pictures beside it that the new report does not refer to. Nothing else
// in the folder is touched: not a link, not a picture in another folder or
// of another name, not a title page's or image item's picture, not a
// picture the new report still shows.
TEST_F(GenerateReport, OnlyThePicturesTheReplacedReportOwnedAreRemoved) {
  const auto figure = [](const std::string& source) {
    return "\t\t\t\t\t<td align=center>\r\n\t\t\t\t\t\t<img src=\"" + source + "\" width=30 height=20>\r\n";
  };
  std::ofstream(output_ / "report.html")
      << "<HTML><BODY>\r\n"
      << figure("report0.png") << figure("report2.png") << figure("report1.png") << figure("pics/report3.png")
      << figure("other4.png") << figure("report5.png") << figure("report7b.png")
      << "\t\t<img src=\"report6.png\" width=30 height=20>\r\n</BODY></HTML>\r\n";
  for (const std::string name :
       {"report0.png", "report2.png", "target.png", "other4.png", "report5.png", "report6.png", "report7b.png"}) {
    std::ofstream(output_ / name) << name;
  }
  std::filesystem::create_directory(output_ / "pics");
  std::ofstream(output_ / "pics/report3.png") << "in a folder";
  std::filesystem::create_symlink(output_ / "target.png", output_ / "report1.png");

  request_ = htmlRequest("report.html");
  ScriptedItem text = textItem("<p><img src=\"report5.png\"></p>");
  ScriptedItem graph = graphItem("Signal");
  const ReportOutcome outcome = run({&text, &graph});
  ASSERT_EQ(outcome.status.kind, StatusKind::Ok) << outcome.status.message;
  EXPECT_EQ(graph.imagePaths, std::vector<std::string>{output_ / "report7.png"});
  EXPECT_EQ(filesIn(output_.path()),
            (std::set<std::string>{"report.html", "report7.png", "report1.png", "target.png", "pics", "other4.png",
                                   "report5.png", "report6.png", "report7b.png"}));
  EXPECT_EQ(fileText(output_ / "target.png"), "target.png");
  EXPECT_TRUE(std::filesystem::exists(output_ / "pics/report3.png"));
}

TEST(OwnedFigurePictures, FiguresNamedByTheReportsNumberingRule) {
  const auto figure = [](const std::string& source) {
    return "\t\t\t\t\t<td align=center>\r\n\t\t\t\t\t\t<img src=\"" + source + "\" width=30 height=20>\r\n";
  };
  const struct {
    std::string what;
    std::string html;
    std::string prefix;
    std::vector<std::string> owned;
  } cases[] = {
      {"numbered figures, each once", figure("report3.png") + figure("report12.png") + figure("report3.png"),
       "report", {"report3.png", "report12.png"}},
      {"the bare prefix counts as 0", figure("report.png"), "report", {"report.png"}},
      {"another prefix", figure("other3.png") + figure("reports3.png"), "report", {}},
      {"not digits", figure("report3b.png") + figure("report-3.png"), "report", {}},
      {"another extension", figure("report3.PNG") + figure("report3.jpg"), "report", {}},
      {"in another folder", figure("pics/report3.png") + figure("../report3.png") + figure("/tmp/report3.png"),
       "report", {}},
      {"not a figure", "\t\t<img src=\"report3.png\" width=30 height=20>\r\n<img src=\"report4.png\">", "report", {}},
      {"a prefix made safe", figure("a_b3.png"), "a:b", {"a_b3.png"}},
      {"a source without its end", "\t\t\t\t\t<td align=center>\r\n\t\t\t\t\t\t<img src=\"report3.png", "report", {}},
      {"nothing", "", "report", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ownedFigurePictures(c.html, c.prefix), c.owned) << c.what;
}

// A failed run leaves the previous report as it was and nothing of its
// own: no HTML or PDF, no picture, no temporary file.
TEST_F(GenerateReport, FailedRunsLeaveThePreviousReport) {
  ScriptedItem nothing = emptyItem();
  ScriptedItem graph = graphItem("Signal");
  const std::string kInvalid = "The PDF converter did not write a valid PDF file for ";
  struct Case {
    std::string what;
    ReportFormat format;
    std::string converter;  // fake converter body; empty: missing converter
    std::vector<ReportHtmlItem*> items;
    std::string message;  // its beginning
  };
  const std::vector<Case> cases = {
      {"HTML without content", ReportFormat::Html, "", {&nothing}, kNoContentMessage},
      {"PDF without content", ReportFormat::Pdf, "", {&nothing}, kNoContentMessage},
      {"no converter", ReportFormat::Pdf, "", {&graph}, kMissingConverterMessage},
      {"converter fails", ReportFormat::Pdf, "exit 1\n", {&graph}, "The PDF converter did not write "},
      {"converter writes garbage", ReportFormat::Pdf, "echo garbage > \"$out\"\n", {&graph}, kInvalid},
      {"converter writes half a PDF", ReportFormat::Pdf, "printf '%%PDF-1.2\\n1 0 obj\\n' > \"$out\"\nexit 1\n",
       {&graph}, kInvalid},
  };
  for (const Case& c : cases) {
    const bool pdf = c.format == ReportFormat::Pdf;
    const std::string name = pdf ? "report.pdf" : "report.html";
    std::ofstream(output_ / name) << (pdf ? "%PDF-1.4\nprevious\n%%EOF\n" : "<HTML>previous</HTML>");
    std::ofstream(output_ / "report0.png") << "previous picture";
    const std::map<std::string, std::string> before = folderContents(output_.path());

    request_ = pdf ? pdfRequest(name) : htmlRequest(name);
    request_.converter.program = c.converter.empty() ? "/nonexistent/htmldoc" : failingConverter(c.converter);
    const ReportOutcome outcome = run(c.items);
    EXPECT_EQ(outcome.status.kind, StatusKind::OutputFailed) << c.what;
    EXPECT_EQ(outcome.status.message.rfind(c.message, 0), 0u) << c.what << ": " << outcome.status.message;
    EXPECT_EQ(folderContents(output_.path()), before) << c.what;
    EXPECT_TRUE(filesIn(temporary_.path()).empty()) << c.what;
    std::filesystem::remove(output_ / name);
  }
}

// An output that cannot be replaced (a folder of that name) fails after
// the report was written: the pictures of the run go with its HTML.
TEST_F(GenerateReport, OutputThatCannotBeReplacedLeavesNoPictures) {
  std::filesystem::create_directory(output_ / "report.html");
  request_ = htmlRequest("report.html");
  ScriptedItem graph = graphItem("Signal");
  const ReportOutcome outcome = run({&graph});
  EXPECT_EQ(outcome.status.kind, StatusKind::OutputFailed);
  EXPECT_EQ(outcome.status.message, "The temporary file \"" + output_ / "report.html" +
                                 "\" could not be created.  Make sure you have write permission to the "
                                 "directory. The report was not generated.");
  EXPECT_EQ(filesIn(output_.path()), std::set<std::string>{"report.html"});
  EXPECT_TRUE(std::filesystem::is_empty(output_ / "report.html"));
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
