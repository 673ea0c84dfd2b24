/*
 * Builds a report from the checked items. It filters the items and resolves the output name, then
 * opens the HTML file: the output itself for an HTML report, or a numbered temporary file for a
 * PDF report. It reserves one numbered picture file per graph in item order, draws the pictures of
 * items that draw ahead on worker threads, and then writes each item in order; a PDF run then
 * hands the HTML and its pictures to the converter. A Cleanup guard shares the runFiles list and
 * the handedOver flag with the rest of the run, so a PDF run's files go away on any early return.
 * writeItemPreview writes one item into temporary files owned by an ItemPreviewFile.
 */
#include "report/report_generator.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/byte_stream.h"
#include "common/numbered_file.h"

namespace corvanta {
namespace {

// True only when stat succeeds, the path is a regular file and its size is 0; a missing path or a
// directory gives false, so such a picture is left alone.
bool isEmptyFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
}

std::string temporaryFolderMessage(const std::string& folder) {
  return "A temporary file could not be created in \"" + folder +
         "\".  Make sure the directory exists and that there aren't too many temporary files in it already.";
}

std::string notGeneratedTemporaryFolderMessage(const std::string& folder) {
  return temporaryFolderMessage(folder) + "  The report was not generated.";
}

std::string fileNotCreatedMessage(const std::string& path) {
  return "The temporary file \"" + path + "\" could not be created.  Make sure you have write permission to the directory. ";
}

std::string notGeneratedFileMessage(const std::string& path) {
  return fileNotCreatedMessage(path) + "The report was not generated.";
}

// Strips spaces, tabs, CR and LF at both ends ("  out.pdf\n" -> "out.pdf"); an all-whitespace text
// gives "".
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The folder part of a path ("." when it has none) and its file name
// without the extension.
std::string folderOf(const std::string& path) {
  // "/tmp/r.html" gives "/tmp"; a slash at position 0 is kept so that "/r.html" gives "/" rather
  // than "".
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Only the last dot of the name is cut, and only in the name, so "dir.v1/report.v2.html" gives
// "report.v2" and "dir.v1/report" stays "report".
std::string stemOf(const std::string& path) {
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// The process's file-creation mask (reading it means setting it, and
// putting it back at once).
mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Failures of std::remove are ignored, so a path already removed or never created does no harm.
void removeAll(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) std::remove(path.c_str());
}

ReportOutcome failed(std::string message, const std::string& outputPath) {
  return {ReportStatus::Failed, std::move(message), outputPath};
}

// Pairs an item from the caller's span with the picture file reserved for it.
struct AheadPicture {
  ReportHtmlItem* item;
  std::string path;
};

// Draws the pictures of the items that draw ahead on as many threads as the
// machine has cores, one step of `progress` for each picture done, on the
// calling thread. A cancel lets the pictures being drawn finish and starts
// no other; returns false then.
bool drawPicturesAhead(const std::vector<AheadPicture>& pictures, const ReportHtmlWriter& writer,
                       ReportOutputMode mode, Progress& progress) {
  if (pictures.empty()) return true;
  // Each worker claims an index with fetch_add, so every picture is drawn by exactly one thread;
  // an index past the end ends that worker.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  // Counted by the workers under `mutex`; only the calling thread compares it with `stepped` and
  // turns the difference into progress steps.
  std::size_t done = 0;
  const auto work = [&] {
    while (!stop.load()) {
      const std::size_t index = next.fetch_add(1);
      if (index >= pictures.size()) break;
      pictures[index].item->preparePicture(writer, mode, pictures[index].path);
      {
        const std::lock_guard<std::mutex> lock(mutex);
        ++done;
      }
      finished.notify_one();
    }
  };
  // hardware_concurrency may report 0, hence the floor of one; the thread count is capped by the
  // picture count (8 cores, 3 pictures -> 3 threads).
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < std::min(cores, pictures.size()); ++i) workers.emplace_back(work);

  std::size_t stepped = 0;
  bool cancelled = false;
  while (stepped < pictures.size() && !cancelled) {
    std::size_t now = 0;
    {
      // Wakes for each picture, and now and then to look for a cancel.
      std::unique_lock<std::mutex> lock(mutex);
      // Returns as soon as a picture more than already stepped is done, or after 100 ms, so a
      // cancel is seen about ten times a second even while one long picture draws.
      finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done > stepped; });
      now = done;
    }
    // Catches up with every picture finished since the last wake, so progress reaches exactly
    // pictures.size() steps when none is cancelled.
    for (; stepped < now; ++stepped) progress.step();
    if (progress.cancelled()) {
      cancelled = true;
      // Workers test `stop` before claiming another index, so only pictures already started still
      // finish.
      stop.store(true);
    }
  }
  // Joined in both outcomes, so no worker touches the items, the writer or `pictures` after this
  // function returns.
  for (std::thread& worker : workers) worker.join();
  return !cancelled;
}

}  // namespace

// Only the part after the last '/' is searched, so "out.d/report" still gets an extension, while
// any dot in the name, even a leading one as in ".report", counts as one.
std::string withReportExtension(const std::string& path, ReportFormat format) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  if (name.find('.') != std::string_view::npos) return path;
  return path + (format == ReportFormat::Pdf ? ".pdf" : ".html");
}

std::string reportViewFailedMessage(ReportFormat format) {
  return std::string("An attempt was made to view the generated ") + (format == ReportFormat::Pdf ? "PDF" : "HTML") +
         " report, but no program seems to exist to view this type of file.";
}

ReportOutcome generateReport(std::span<ReportHtmlItem* const> items, const ReportRequest& request,
                             Progress& progress) {
  const bool pdf = request.format == ReportFormat::Pdf;
  const ReportOutputMode mode = pdf ? ReportOutputMode::Pdf : ReportOutputMode::Html;

  // Null pointers and the properties item are dropped; the remaining items keep their list order.
  std::vector<ReportHtmlItem*> included;
  for (ReportHtmlItem* item : items) {
    if (item != nullptr && item->checked() && item->kind() != ReportHtmlItem::kPropertiesKind) {
      included.push_back(item);
    }
  }
  // Checked before the output name, so an empty report is reported even without a name; no output
  // path is returned then.
  if (included.empty()) {
    return failed(
        "The report is empty.  Either add some items to your report or mark some items to be included in the "
        "report.",
        {});
  }

  const std::string name = trimmed(request.outputPath);
  if (name.empty()) return failed("An Output File name must be supplied.", {});
  // Trimmed before the extension is added: " report " with HTML gives "report.html".
  const std::string outputPath = withReportExtension(name, request.format);

  // The files of this run: a PDF run removes all of them whatever happens;
  // an HTML run only the pictures and its output, and only on a cancel.
  std::vector<std::string> runFiles;
  bool handedOver = false;
  // Holds references, so files pushed after this point and handedOver set just before conversion
  // are both seen by the destructor on whichever return runs.
  struct Cleanup {
    std::vector<std::string>& files;
    const bool& keep;
    bool pdf;
    ~Cleanup() {
      if (pdf && !keep) removeAll(files);
    }
  } cleanup{runFiles, handedOver, pdf};

  std::string htmlPath;
  std::string pictureFolder;
  std::string picturePrefix;
  if (pdf) {
    // A PDF run writes its HTML and pictures into the temporary directory under "CVtmp"; an HTML
    // run puts pictures beside the output under its stem ("out/report.html" -> folder "out",
    // prefix "report").
    const auto made = makeNumberedFile(request.temporaryDirectory, "CVtmp", ".html");
    if (!made) return failed(notGeneratedTemporaryFolderMessage(request.temporaryDirectory), outputPath);
    htmlPath = *made;
    runFiles.push_back(htmlPath);
    pictureFolder = request.temporaryDirectory;
    picturePrefix = "CVtmp";
  } else {
    htmlPath = outputPath;
    pictureFolder = folderOf(outputPath);
    picturePrefix = stemOf(outputPath);
  }

  std::string openError;
  std::unique_ptr<FileByteSink> file = FileByteSink::open(htmlPath, openError);
  if (!file) return failed(notGeneratedFileMessage(htmlPath), outputPath);

  ReportHtmlWriter writer(*file, htmlPath, request.page);
  writer.configure(request.imageResolution, mode);

  // Every graph's picture file, made in item order before anything is
  // drawn, so that the names follow the items whichever picture is drawn
  // first.
  std::vector<std::string> pictureOf(included.size());
  std::vector<std::string> pictures;
  for (std::size_t i = 0; i < included.size(); ++i) {
    if (included[i]->kind() != ReportHtmlItem::kGraphKind) continue;
    const auto made = makeNumberedFile(pictureFolder, picturePrefix, ".png");
    // Pictures reserved so far are removed here; for a PDF run the temporary HTML is also in
    // runFiles and goes with the guard.
    if (!made) {
      file->close();
      removeAll(pictures);
      return failed(pdf ? notGeneratedTemporaryFolderMessage(pictureFolder)
                        : "An image file could not be created in \"" + pictureFolder +
                              "\".  Make sure the directory exists.  The report was not generated.",
                    outputPath);
    }
    if (!pdf) {
      // Pictures of an HTML report are part of the output: readable as the
      // report itself is, not private like the run's temporary files.
      ::chmod(made->c_str(), static_cast<mode_t>(0666) & ~currentUmask());
    }
    pictureOf[i] = *made;
    pictures.push_back(*made);
    runFiles.push_back(*made);
  }
  std::vector<AheadPicture> ahead;
  for (std::size_t i = 0; i < included.size(); ++i) {
    // Only graphs that got a picture and draw ahead are queued; every other picture is drawn while
    // its item is written below.
    if (!pictureOf[i].empty() && included[i]->drawsPictureAhead()) ahead.push_back({included[i], pictureOf[i]});
  }

  progress.setText("Generating report...");
  // One step per item and per ahead picture, plus three for a PDF: 4 items with 2 ahead pictures
  // in a PDF run give a range of 9.
  progress.setRange(static_cast<int>(included.size() + ahead.size()) + (pdf ? 3 : 0));
  writer.startDocument();

  if (!drawPicturesAhead(ahead, writer, mode, progress)) {
    // Cancelled before any item was written: nothing of the run stays.
    file->close();
    if (!pdf) {
      removeAll(pictures);
      std::remove(outputPath.c_str());
    }
    return {ReportStatus::Cancelled, {}, outputPath};
  }

  bool content = false;
  bool cancelled = false;
  // A cancel is checked before each item, so an item being written always completes.
  for (std::size_t i = 0; i < included.size() && !cancelled; ++i) {
    if (progress.cancelled()) {
      cancelled = true;
      break;
    }
    const std::string& picture = pictureOf[i];
    // Content is true once any item reports it wrote something; items reporting nothing still take
    // their progress step.
    if (included[i]->writeHtml(writer, mode, picture)) content = true;
    if (!picture.empty() && isEmptyFile(picture)) {
      // A graph that drew nothing (a subtype without a picture, or no data)
      // leaves no empty picture beside the report.
      std::remove(picture.c_str());
      // The picture is always in `pictures`: it was pushed once when reserved and numbered files
      // are distinct, so each is erased at most once; it stays in runFiles, where removing it
      // again is harmless.
      pictures.erase(std::find(pictures.begin(), pictures.end(), picture));
    }
    progress.step();
  }
  // Also catches a cancel raised while the last item was written.
  cancelled = cancelled || progress.cancelled();

  // Checked before the cancel, so a run that wrote nothing reports this failure even when
  // cancelled.
  if (!content) {
    file->close();
    return failed("The report you requested doesn't contain any useful data.  The report was not generated.",
                  outputPath);
  }
  if (cancelled) {
    file->close();
    if (!pdf) {
      removeAll(pictures);
      std::remove(outputPath.c_str());
    }
    return {ReportStatus::Cancelled, {}, outputPath};
  }

  writer.endDocument();
  // A failed close fails the run; for a PDF run the guard then removes the temporary files.
  if (!file->close()) return failed(notGeneratedFileMessage(htmlPath), outputPath);
  // The sink is released before the converter reads the HTML file.
  file.reset();
  // The HTML output and its pictures stay, since the guard acts only on PDF runs.
  if (!pdf) return {ReportStatus::Generated, {}, outputPath};

  PdfJob job;
  job.htmlPath = htmlPath;
  job.pdfPath = outputPath;
  job.paperSize = request.page.paperSize;
  // The converter gets the writer's printable width rather than the page setup's.
  job.browserWidth = writer.printableWidth();
  job.topMargin = request.page.topMargin;
  job.bottomMargin = request.page.bottomMargin;
  job.leftMargin = request.page.leftMargin;
  job.rightMargin = request.page.rightMargin;
  job.temporaryFiles = runFiles;
  // Set before converting so the guard leaves the files whose list now travels in the job.
  handedOver = true;
  const PdfOutcome converted = convertHtmlToPdf(std::move(job), request.converter, progress, request.retryOutput);
  switch (converted.status) {
    case PdfStatus::Converted: return {ReportStatus::Generated, {}, outputPath};
    case PdfStatus::Cancelled: return {ReportStatus::Cancelled, {}, outputPath};
    // A conversion failure falls through to a Failed outcome carrying the converter's message.
    case PdfStatus::Failed: break;
  }
  return failed(converted.message, outputPath);
}

// Own files are removed before taking the other's, and the other's paths are cleared so its
// destructor removes nothing; self-assignment keeps everything.
ItemPreviewFile& ItemPreviewFile::operator=(ItemPreviewFile&& other) noexcept {
  if (this != &other) {
    removeFiles();
    path_ = std::move(other.path_);
    picturePath_ = std::move(other.picturePath_);
    other.path_.clear();
    other.picturePath_.clear();
  }
  return *this;
}

ItemPreviewFile::~ItemPreviewFile() { removeFiles(); }

// An empty path means no file is owned; the HTML path and the picture path are each removed
// independently.
void ItemPreviewFile::removeFiles() {
  if (!path_.empty()) std::remove(path_.c_str());
  if (!picturePath_.empty()) std::remove(picturePath_.c_str());
}

Result<ItemPreviewFile, std::string> writeItemPreview(ReportHtmlItem& item, const ReportPageSetup& page,
                                                      const std::string& temporaryDirectory) {
  // The HTML file is made first; if the picture cannot be made, the HTML is removed by hand, since
  // no ItemPreviewFile owns it yet.
  const auto made = makeNumberedFile(temporaryDirectory, "CVtmp", ".html");
  if (!made) return temporaryFolderMessage(temporaryDirectory);
  std::string picture;
  if (item.kind() == ReportHtmlItem::kGraphKind) {
    const auto madePicture = makeNumberedFile(temporaryDirectory, "CVtmp", ".png");
    if (!madePicture) {
      std::remove(made->c_str());
      return temporaryFolderMessage(temporaryDirectory);
    }
    picture = *madePicture;
  }
  // From here `preview` owns both files, so any early return below removes them with it.
  ItemPreviewFile preview(*made, picture);

  std::string openError;
  std::unique_ptr<FileByteSink> file = FileByteSink::open(preview.path(), openError);
  if (!file) return fileNotCreatedMessage(preview.path());
  ReportHtmlWriter writer(*file, preview.path(), page);
  writer.startDocument();
  // The item's result is not checked: a preview is returned even when the item wrote nothing.
  item.writeHtml(writer, ReportOutputMode::Preview, picture);
  writer.endDocument();
  if (!file->close()) return fileNotCreatedMessage(preview.path());
  return preview;
}

}  // namespace corvanta
