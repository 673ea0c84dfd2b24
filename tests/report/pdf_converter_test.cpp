// The PDF converter: its argument vector, how it is started and ended,
// the messages, the removal of the temporary files, and a real conversion
// with the installed htmldoc checked with pdfinfo and pdftotext.
//
// Fake converters are small shell scripts; their waits are cut to tens of
// milliseconds through the settings, so no test waits for long.
#include "report/output/pdf_converter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "imaging/image.h"
#include "imaging/png_codec.h"
#include "report/output/report_generator.h"
#include "report_test_support.h"
#include "support/temporary_folder.h"

extern char** environ;

namespace corvanta {
namespace {

using corvanta::testing::fileText;
using corvanta::testing::convertWith;
using corvanta::testing::generateWith;
using corvanta::testing::RecordingSink;
using corvanta::testing::ScriptedItem;
using corvanta::testing::textItem;

const std::string kMissingConverterMessage =
    "One of the program's components could not be found.  Please try re-installing the product. (H)";
const std::string kTimeoutMessage =
    "A timeout occurred while generating the PDF file.  Close any other running applications and try the "
    "operation again.";

// The smallest file the conversion takes for a whole PDF, as a printf
// format for the fake converters, and its bytes.
const std::string kWholePdfFormat = "%%PDF-1.2\\n1 0 obj\\n<< >>\\nendobj\\ntrailer\\n<< >>\\n%%%%EOF\\n";
const std::string kWholePdf = "%PDF-1.2\n1 0 obj\n<< >>\nendobj\ntrailer\n<< >>\n%%EOF\n";

// Shell lines that set $out to the file the converter is told to write
// (the argument after "-f").
const std::string kFindOutput =
    "for a in \"$@\"; do [ \"$next\" = 1 ] && out=$a; next=; [ \"$a\" = -f ] && next=1; done\n";

TEST(PdfConverterArguments, OptionsInTheirOrder) {
  PdfJob job;
  job.htmlPath = "/tmp/CVtmp0.html";
  job.pdfPath = "/home/u/My Reports/report.pdf";
  job.paperSize = 0;
  job.browserWidth = 1248;
  job.topMargin = 50;
  job.bottomMargin = 75;
  job.leftMargin = 100;
  job.rightMargin = 125;
  EXPECT_EQ(pdfConverterArguments("/usr/bin/htmldoc", job, PdfConverterSettings{}),
            (std::vector<std::string>{"/usr/bin/htmldoc", "--quiet", "--compression=2", "-t", "pdf12", "--jpeg",
                                      "--webpage", "--headfootfont", "Helvetica", "--headfootsize", "8", "--size",
                                      "letter", "--header", "...", "--footer", "...", "--browserwidth", "1248",
                                      "--top", "0.50in", "--bottom", "0.75in", "--left", "1.00in", "--right",
                                      "1.25in", "-f", "/home/u/My Reports/report.pdf", "/tmp/CVtmp0.html"}));

  PdfConverterSettings settings;
  settings.dataDirectory = "/opt/htmldoc/data";
  job.paperSize = 1;
  job.htmlPath = "-report.html";  // must not be taken for an option
  const std::vector<std::string> arguments = pdfConverterArguments("htmldoc", job, settings);
  EXPECT_EQ(arguments[12], "A4");
  const std::vector<std::string> tail(arguments.end() - 5, arguments.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"--datadir", "/opt/htmldoc/data", "-f", "/home/u/My Reports/report.pdf",
                                            "./-report.html"}));
}

TEST(FindPdfConverter, PathOrSearch) {
  EXPECT_EQ(findPdfConverter("htmldoc"), "/usr/bin/htmldoc");  // installed by scripts/setup-deps
  EXPECT_EQ(findPdfConverter("/usr/bin/htmldoc"), "/usr/bin/htmldoc");
  EXPECT_EQ(findPdfConverter("/nonexistent/htmldoc"), "");
  EXPECT_EQ(findPdfConverter("no-such-converter-program"), "");
  EXPECT_EQ(findPdfConverter(""), "");

  corvanta::testing::TemporaryFolder folder;
  std::ofstream(folder / "plain") << "#!/bin/sh\n";
  ::chmod((folder / "plain").c_str(), 0644);
  EXPECT_EQ(findPdfConverter(folder / "plain"), "") << "not executable";
  EXPECT_EQ(findPdfConverter(folder.path()), "") << "a folder";
}

class PdfConverter : public ::testing::Test {
 protected:
  PdfConverter() {
    settings_.waitStep = std::chrono::milliseconds(50);
    settings_.waitLimit = 40;
    settings_.terminateGrace = std::chrono::milliseconds(300);
  }

  // A job over two temporary files that the conversion must remove.
  PdfJob job() {
    PdfJob made;
    made.htmlPath = folder_ / "CVtmp0.html";
    made.pdfPath = folder_ / "report.pdf";
    std::ofstream(made.htmlPath) << "<HTML><BODY>x</BODY></HTML>\r\n";
    std::ofstream(folder_ / "CVtmp1.png") << "picture";
    made.temporaryFiles = {made.htmlPath, folder_ / "CVtmp1.png"};
    return made;
  }

  bool temporaryFilesRemain() const {
    return std::filesystem::exists(folder_ / "CVtmp0.html") || std::filesystem::exists(folder_ / "CVtmp1.png");
  }

  std::string script(const std::string& name, const std::string& body) {
    const std::string path = tools_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // The process number a fake converter wrote, once it has.
  pid_t startedPid() const {
    const std::string text = fileText(tools_ / "pid");
    return text.empty() || text.back() != '\n' ? 0 : static_cast<pid_t>(std::stol(text));
  }

  corvanta::testing::TemporaryFolder folder_;
  corvanta::testing::TemporaryFolder tools_;
  PdfConverterSettings settings_;
  RecordingSink progress_;
};

TEST_F(PdfConverter, FakeConverterGetsTheArgumentsAndEnvironment) {
  settings_.program = script("recorder", "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > " + tools_ / "args" +
                                             "\nprintf '%s\\n' \"$HTMLDOC_NOCGI\" > " + tools_ / "nocgi" +
                                             "\nls -l /proc/$$/fd > " + tools_ / "fds" + "\n" + kFindOutput +
                                             "printf '" + kWholePdfFormat + "' > \"$out\"\n");
  // The caller's own value is replaced, and a descriptor the caller left
  // open across exec does not reach the converter.
  ::setenv("HTMLDOC_NOCGI", "0", 1);
  const std::string marker = tools_ / "open-marker";
  const int leaked = ::open(marker.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(leaked, 0);

  PdfJob conversion = job();
  const std::vector<std::string> expected = pdfConverterArguments(settings_.program, conversion, settings_);
  const Status outcome = convertWith(conversion, settings_, progress_);
  ::close(leaked);
  ::unsetenv("HTMLDOC_NOCGI");

  ASSERT_EQ(outcome.kind, StatusKind::Ok) << outcome.message;
  // The arguments are the job's, except that the converter writes a new
  // file beside the PDF, which then became the PDF.
  std::vector<std::string> got;
  std::istringstream lines(fileText(tools_ / "args"));
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), expected.size());
  const std::size_t outputAt = static_cast<std::size_t>(
      std::find(expected.begin(), expected.end(), "-f") - expected.begin() + 1);
  ASSERT_LT(outputAt, expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (i != outputAt) {
      EXPECT_EQ(got[i], expected[i]) << "argument " << i;
    }
  }
  const std::filesystem::path written = got[outputAt];
  EXPECT_EQ(written.parent_path(), folder_.path());
  EXPECT_NE(written.filename(), "report.pdf");
  EXPECT_FALSE(std::filesystem::exists(written));
  EXPECT_EQ(fileText(folder_ / "report.pdf"), kWholePdf);

  EXPECT_EQ(fileText(tools_ / "nocgi"), "1\n");
  const std::string fds = fileText(tools_ / "fds");
  EXPECT_FALSE(fds.empty());
  EXPECT_EQ(fds.find("open-marker"), std::string::npos) << fds;
  EXPECT_FALSE(temporaryFilesRemain());
  // Three steps: before the start, after the first wait, at the end.
  corvanta::testing::expectFractions(progress_, {1.0 / 3, 2.0 / 3, 1.0});
}

// Whatever the converter does, the PDF is either its whole new file or,
// byte for byte, the previous one; no file of the run stays beside it. The
// exit status does not decide: what was written does.
TEST_F(PdfConverter, OnlyAWholePdfReplacesThePreviousOne) {
  const std::string previous = "%PDF-1.4\nprevious report\n%%EOF\n";
  const std::string started = tools_ / "started";
  struct Case {
    std::string name;
    std::string body;  // after $out is set
    bool cancel;
    StatusKind status;
    std::string message;  // part of it
    bool replaced;
  };
  const std::string notWritten = "The PDF converter did not write " + folder_ / "report.pdf" + ".";
  const std::string notValid = "The PDF converter did not write a valid PDF file for " + folder_ / "report.pdf" + ".";
  const std::vector<Case> cases = {
      {"fails without writing", "exit 3\n", false, StatusKind::OutputFailed, notWritten, false},
      {"ends without writing", "exit 0\n", false, StatusKind::OutputFailed, notWritten, false},
      {"writes garbage", "echo 'no pdf at all' > \"$out\"\n", false, StatusKind::OutputFailed, notValid, false},
      {"stops half way", "printf '%%PDF-1.2\\n1 0 obj\\n' > \"$out\"; exit 1\n", false, StatusKind::OutputFailed, notValid,
       false},
      {"end marker without header", "printf 'x\\n%%%%EOF\\n' > \"$out\"\n", false, StatusKind::OutputFailed, notValid, false},
      {"cancelled while writing", "printf '%%PDF-1.2\\n' > \"$out\"; touch " + started + "; exec sleep 30\n", true,
       StatusKind::Cancelled, "Operation canceled.", false},
      {"timed out while writing", "printf '%%PDF-1.2\\n' > \"$out\"; exec sleep 30\n", false, StatusKind::OutputFailed,
       kTimeoutMessage, false},
      {"whole PDF, failing status", "printf '" + kWholePdfFormat + "' > \"$out\"; exit 1\n", false,
       StatusKind::Ok, "", true},
      {"whole PDF", "printf '" + kWholePdfFormat + "' > \"$out\"\n", false, StatusKind::Ok, "", true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(started);
    std::ofstream(folder_ / "report.pdf", std::ios::binary) << previous;
    ::chmod((folder_ / "report.pdf").c_str(), 0640);
    settings_.program = script("converter", kFindOutput + c.body);
    settings_.waitLimit = c.cancel ? 1000 : 3;
    RecordingSink progress;
    if (c.cancel) progress.cancelWhen = [&] { return std::filesystem::exists(started); };

    const Status outcome = convertWith(job(), settings_, progress);
    EXPECT_EQ(outcome.kind, c.status) << c.name;
    EXPECT_EQ(outcome.message, c.message) << c.name;
    EXPECT_EQ(fileText(folder_ / "report.pdf"), c.replaced ? kWholePdf : previous) << c.name;
    EXPECT_EQ(std::filesystem::status(folder_ / "report.pdf").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read)
        << c.name;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      left.push_back(entry.path().filename());
    }
    EXPECT_EQ(left, std::vector<std::string>{"report.pdf"}) << c.name;
  }
}

// A converter that can only open its file by name still gets a file it
// may write when the previous PDF is read-only; the PDF stays read-only.
TEST_F(PdfConverter, ReadOnlyPreviousPdfIsReplacedAndStaysReadOnly) {
  std::ofstream(folder_ / "report.pdf") << "%PDF-1.4\nold\n%%EOF\n";
  ::chmod((folder_ / "report.pdf").c_str(), 0444);
  settings_.program = script("converter", kFindOutput + "[ -w \"$out\" ] || exit 1\nprintf '" + kWholePdfFormat +
                                              "' > \"$out\"\n");
  const Status outcome = convertWith(job(), settings_, progress_);
  ASSERT_EQ(outcome.kind, StatusKind::Ok) << outcome.message;
  EXPECT_EQ(fileText(folder_ / "report.pdf"), kWholePdf);
  EXPECT_EQ(std::filesystem::status(folder_ / "report.pdf").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                std::filesystem::perms::others_read);
}

// A converter that ends without writing the PDF has not converted anything:
// the run fails and leaves no empty output behind.
TEST_F(PdfConverter, ConverterThatWritesNothingFails) {
  settings_.program = script("silent", "exit 0\n");
  const Status outcome = convertWith(job(), settings_, progress_);
  EXPECT_EQ(outcome.kind, StatusKind::OutputFailed);
  EXPECT_NE(outcome.message.find("did not write"), std::string::npos) << outcome.message;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "report.pdf"));
  EXPECT_FALSE(temporaryFilesRemain());
}

TEST_F(PdfConverter, MissingConverterGivesTheMessage) {
  for (const std::string program : {"/nonexistent/htmldoc", "no-such-converter-program"}) {
    settings_.program = program;
    const Status outcome = convertWith(job(), settings_, progress_);
    EXPECT_EQ(outcome.kind, StatusKind::OutputFailed) << program;
    EXPECT_EQ(outcome.message, kMissingConverterMessage) << program;
    EXPECT_FALSE(temporaryFilesRemain()) << program;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "report.pdf")) << "the empty output made for the check";
  }
  // A PDF that was there before the run is the user's: it stays.
  std::ofstream(folder_ / "report.pdf") << "%PDF-1.2 older report";
  convertWith(job(), settings_, progress_);
  EXPECT_EQ(fileText(folder_ / "report.pdf"), "%PDF-1.2 older report");
}

// A cancel while the converter runs is noticed at once, not only when its
// wait step is over: the previous PDF stays even when the converter goes on
// to finish a whole one.
TEST_F(PdfConverter, ACancelWhileTheConverterRunsKeepsThePreviousPdf) {
  const std::string previous = "%PDF-1.4\nprevious report\n%%EOF\n";
  const std::string started = tools_ / "started";
  std::ofstream(folder_ / "report.pdf", std::ios::binary) << previous;
  settings_.program =
      script("converter", kFindOutput + "touch " + started + "; sleep 0.5; printf '" + kWholePdfFormat + "' > \"$out\"\n");
  // One wait step outlasts the whole conversion.
  settings_.waitStep = std::chrono::milliseconds(20000);
  RecordingSink progress;
  progress.cancelWhen = [&] { return std::filesystem::exists(started); };

  const Status outcome = convertWith(job(), settings_, progress);
  EXPECT_EQ(outcome.kind, StatusKind::Cancelled);
  EXPECT_EQ(fileText(folder_ / "report.pdf"), previous);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"report.pdf"});
  EXPECT_FALSE(temporaryFilesRemain());
}

// The converter must be gone before its input files are removed, whether
// the user cancelled or it ran past its time; one that ignores the request
// to end is killed.
TEST_F(PdfConverter, NeverEndingConverterIsEndedOnCancelAndTimeout) {
  const std::string pidFile = tools_ / "pid";
  const std::string polite = script("polite", "echo $$ > " + pidFile + "\nexec sleep 30\n");
  const std::string stubborn =
      script("stubborn", "trap '' TERM\necho $$ > " + pidFile + "\nwhile :; do sleep 0.05; done\n");
  struct Case {
    std::string name;
    std::string program;
    bool cancel;
    StatusKind status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"polite, cancelled", polite, true, StatusKind::Cancelled, "Operation canceled."},
      {"stubborn, cancelled", stubborn, true, StatusKind::Cancelled, "Operation canceled."},
      {"polite, timed out", polite, false, StatusKind::OutputFailed, kTimeoutMessage},
      {"stubborn, timed out", stubborn, false, StatusKind::OutputFailed, kTimeoutMessage},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(pidFile);
    settings_.program = c.program;
    settings_.waitLimit = c.cancel ? 1000 : 3;
    RecordingSink progress;
    if (c.cancel) progress.cancelWhen = [this] { return startedPid() != 0; };
    const Status outcome = convertWith(job(), settings_, progress);
    EXPECT_EQ(outcome.kind, c.status) << c.name;
    EXPECT_EQ(outcome.message, c.message) << c.name;
    const pid_t pid = startedPid();
    ASSERT_GT(pid, 0) << c.name;
    EXPECT_EQ(::kill(pid, 0), -1) << c.name << ": the converter still runs";
    EXPECT_EQ(errno, ESRCH) << c.name;
    EXPECT_FALSE(temporaryFilesRemain()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "report.pdf")) << c.name << ": an unfinished output stays";
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path())) << c.name << ": the converter's file stays";
  }
}

// The version a converter tells for "--version": the first line it prints,
// when it ends in time; a converter that does not end is ended.
TEST_F(PdfConverter, VersionIsTheFirstLineItPrints) {
  const std::string pidFile = tools_ / "pid";
  const struct {
    const char* what;
    std::string body;
    std::optional<std::string> expected;
  } cases[] = {
      {"one line", "[ \"$1\" = --version ] && [ $# -eq 1 ] && echo 1.9.16\n", "1.9.16"},
      {"blanks and further lines", "printf '  2.0 beta \\r\\nCopyright\\n'\n", "2.0 beta"},
      {"nothing printed", "exit 0\n", std::nullopt},
      {"only blanks", "echo '   '\n", std::nullopt},
      {"never ends", "echo $$ > " + pidFile + "\necho 1.0\nexec sleep 30\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(pidFile);
    EXPECT_EQ(pdfConverterVersion(script("converter", c.body), std::chrono::milliseconds(300)), c.expected);
    if (const pid_t pid = startedPid(); pid > 0) {
      EXPECT_EQ(::kill(pid, 0), -1) << "the converter still runs";
    }
  }
  EXPECT_EQ(pdfConverterVersion(tools_ / "missing", std::chrono::milliseconds(300)), std::nullopt);
}

TEST_F(PdfConverter, OutputThatCannotBeCreated) {
  settings_.program =
      script("recorder", "echo ran > " + tools_ / "ran" + "\n" + kFindOutput + "printf '" + kWholePdfFormat +
                             "' > \"$out\"\n");
  PdfJob conversion = job();
  conversion.pdfPath = folder_ / "missing/report.pdf";

  // Without a question the run ends with the message, before the converter.
  Status outcome = convertWith(conversion, settings_, progress_);
  EXPECT_EQ(outcome.kind, StatusKind::OutputFailed);
  EXPECT_EQ(outcome.message, folder_ / "missing/report.pdf" + " could not be created.");
  EXPECT_FALSE(std::filesystem::exists(tools_ / "ran"));
  EXPECT_FALSE(temporaryFilesRemain());

  // Retry after the cause is gone goes on; Cancel ends without a message.
  std::vector<std::string> asked;
  outcome = convertWith(job(), settings_, progress_, [&](const std::string& message) {
    asked.push_back(message);
    return false;
  });
  EXPECT_EQ(outcome.kind, StatusKind::Ok) << "a creatable output asks nothing";
  EXPECT_TRUE(asked.empty());

  conversion = job();
  conversion.pdfPath = folder_ / "missing/report.pdf";
  outcome = convertWith(conversion, settings_, progress_, [&](const std::string& message) {
    asked.push_back(message);
    std::filesystem::create_directory(folder_ / "missing");
    return true;
  });
  EXPECT_EQ(outcome.kind, StatusKind::Ok);
  EXPECT_EQ(asked, std::vector<std::string>{folder_ / "missing/report.pdf" + " could not be created."});
  EXPECT_TRUE(std::filesystem::exists(tools_ / "ran"));

  std::filesystem::remove_all(folder_ / "missing");
  conversion = job();
  conversion.pdfPath = folder_ / "missing/report.pdf";
  outcome = convertWith(conversion, settings_, progress_, [](const std::string&) { return false; });
  EXPECT_EQ(outcome.kind, StatusKind::Cancelled);
  EXPECT_EQ(outcome.message, "Operation canceled.");
  EXPECT_FALSE(temporaryFilesRemain());
}

// Runs a program without a shell and returns what it wrote to stdout.
std::string outputOf(const std::vector<std::string>& arguments, const std::string& scratch) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return "cannot run " + arguments[0];
  int status = 0;
  ::waitpid(pid, &status, 0);
  return fileText(scratch);
}

// The whole road with the installed htmldoc: a report of a title, a page
// break and a figure with its picture, with a header that tries to end its
// comment and a footer with lower-case codes.
TEST(PdfReport, RealConversionWithHtmldoc) {
  corvanta::testing::TemporaryFolder output;
  corvanta::testing::TemporaryFolder temporary;
  ReportRequest request;
  request.format = ReportFormat::Pdf;
  request.outputPath = output / "site report";
  request.temporaryDirectory = temporary.path();
  request.page.header = "Site --> North";
  request.page.footer = "@page of @PAGES";
  request.converter.waitStep = std::chrono::milliseconds(100);

  ScriptedItem title = textItem("<h1>Coverage Report</h1>", corvanta::testing::itemLayout(1, 2));
  ScriptedItem graph(
      ReportHtmlItem::kGraphKind,
      [](ScriptedItem& self, ReportHtmlWriter& writer, ReportOutputMode mode, const std::string& imagePath) {
        const PixelSize size = writer.reportImageSize(FigureShape::Square, 0);
        auto image = Image::create(size.width, size.height, Bgra{200, 120, 40, 255});
        if (!image || savePng(image.value(), imagePath)) return false;
        writer.writeFigure(self, mode, imagePath, size.width, size.height);
        return true;
      },
      corvanta::testing::itemLayout(0, 0, 0, "Signal map"));
  RecordingSink progress;
  const std::vector<ReportHtmlItem*> items = {&title, &graph};
  const ReportOutcome outcome = generateWith(items, request, progress);
  ASSERT_EQ(outcome.status.kind, StatusKind::Ok) << outcome.status.message;
  ASSERT_EQ(outcome.outputPath, output / "site report.pdf");

  const std::string scratch = output / "scratch.txt";
  const std::string info = outputOf({"pdfinfo", outcome.outputPath}, scratch);
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
  const std::string text = outputOf({"pdftotext", "-layout", outcome.outputPath, "-"}, scratch);
  for (const std::string expected : {"Coverage Report", "Figure 1: Signal map", "Site --> North", "1 of 2", "2 of 2"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  }
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

// A picture outside the temporary folder (an image item's, a title
// page's) reaches the converter and is in the PDF, next to a graph's
// picture from the temporary folder. The picture is one of the source
// tree, so that from the temporary HTML it lies up to the root and back
// down (unless the tree is itself under the temporary folder's parent).
TEST(PdfReport, PicturesFromOtherFoldersAreInThePdf) {
  corvanta::testing::TemporaryFolder output;
  corvanta::testing::TemporaryFolder temporary;
  const std::string picture = std::string(CORVANTA_SHARE_DIR) + "/NoFloorPlan.bmp";
  const PixelSize size = imageSize(picture);
  ASSERT_GT(size.width, 0);

  ReportRequest request;
  request.format = ReportFormat::Pdf;
  request.outputPath = output / "report.pdf";
  request.temporaryDirectory = temporary.path();
  request.converter.waitStep = std::chrono::milliseconds(100);
  ScriptedItem image(7, [picture, size](ScriptedItem& self, ReportHtmlWriter& writer, ReportOutputMode mode,
                                        const std::string&) {
    writer.beginItem(self, mode);
    writer.writeCenteredImage(writer.imageSource(picture, mode), false, "", size.width, size.height);
    writer.endItem(self, mode);
    return true;
  });
  ScriptedItem graph(
      ReportHtmlItem::kGraphKind,
      [](ScriptedItem& self, ReportHtmlWriter& writer, ReportOutputMode mode, const std::string& imagePath) {
        auto drawn = Image::create(90, 60, Bgra{200, 120, 40, 255});
        if (!drawn || savePng(drawn.value(), imagePath)) return false;
        writer.writeFigure(self, mode, imagePath, 90, 60);
        return true;
      });
  RecordingSink progress;
  const std::vector<ReportHtmlItem*> items = {&image, &graph};
  const ReportOutcome outcome = generateWith(items, request, progress);
  ASSERT_EQ(outcome.status.kind, StatusKind::Ok) << outcome.status.message;

  // pdfimages lists a picture a line, after two heading lines: page,
  // number, type, width, height, ...
  const std::string list = outputOf({"pdfimages", "-list", outcome.outputPath}, output / "scratch.txt");
  std::set<std::pair<int, int>> sizes;
  std::istringstream lines(list);
  std::string line;
  for (int heading = 0; heading < 2 && std::getline(lines, line); ++heading) {
  }
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string page, number, type;
    int width = 0;
    int height = 0;
    if (fields >> page >> number >> type >> width >> height) sizes.insert({width, height});
  }
  EXPECT_EQ(sizes, (std::set<std::pair<int, int>>{{size.width, size.height}, {90, 60}})) << list;
}

}  // namespace
}  // namespace corvanta
