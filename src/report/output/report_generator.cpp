#include "report/output/report_generator.h"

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

#include "common/atomic_file.h"
#include "common/byte_stream.h"
#include "common/numbered_file.h"
#include "common/text_helpers.h"
#include "imaging/png_codec.h"
#include "report/output/report_pictures.h"

namespace corvanta {
namespace {

// The steps of a PDF report's conversion, in the report's progress.
constexpr int kPdfConversionSteps = 3;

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

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The file name of a path without its extension.
std::string stemOf(const std::string& path) {
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

void removeAll(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) std::remove(path.c_str());
}

ReportOutcome failed(std::string message, const std::string& outputPath) {
  return {Status::outputFailed(std::move(message)), outputPath};
}

// The compression of a report's pictures.
constexpr int kReportPictureCompression = 5;

struct AheadPicture {
  ReportHtmlItem* item;
  std::string path;
};

// What the graphs drawing on worker threads see of the run's job: a cancel
// that the run's thread noticed (the run's own sink is asked on its thread
// only). Their progress stays with them.
class WorkerCancel : public ProgressSink {
 public:
  bool cancelRequested() const override { return stop.load(); }
  std::atomic<bool> stop{false};
};

// Draws the picture of an item that draws ahead and writes it into its
// file; a picture the file could not take is reported to the item. Nothing
// is written after a cancel.
void drawAndWritePicture(const AheadPicture& picture, const ReportHtmlWriter& writer, ReportOutputMode mode,
                         WorkerCancel& cancel) {
  Job job(cancel);
  const std::optional<Image> drawn = picture.item->preparePicture(writer, mode, job);
  if (!drawn || job.cancelled()) return;
  // Into the file the run made for it, whose permissions it keeps.
  if (const auto failure = savePng(*drawn, picture.path, kReportPictureCompression)) {
    picture.item->pictureNotWritten(*failure);
  }
}

// Draws the pictures of the items that draw ahead on as many threads as the
// machine has cores, one step of `job` for each picture done, on the
// calling thread. A cancel reaches the graphs being drawn, which stop at
// their next check, and starts no other; returns false then.
bool drawPicturesAhead(const std::vector<AheadPicture>& pictures, const ReportHtmlWriter& writer,
                       ReportOutputMode mode, Job& job) {
  if (pictures.empty()) return true;
  std::atomic<std::size_t> next{0};
  WorkerCancel cancel;
  std::atomic<bool>& stop = cancel.stop;
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t done = 0;
  const auto work = [&] {
    while (!stop.load()) {
      const std::size_t index = next.fetch_add(1);
      if (index >= pictures.size()) break;
      drawAndWritePicture(pictures[index], writer, mode, cancel);
      {
        const std::lock_guard<std::mutex> lock(mutex);
        ++done;
      }
      finished.notify_one();
    }
  };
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
      finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done > stepped; });
      now = done;
    }
    for (; stepped < now; ++stepped) job.step();
    if (job.cancelled()) {
      cancelled = true;
      stop.store(true);
    }
  }
  for (std::thread& worker : workers) worker.join();
  return !cancelled;
}

}  // namespace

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

namespace {

// The files a run made; removed when the run does not finish, unless kept.
class RunFiles {
 public:
  RunFiles() = default;
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  ~RunFiles() {
    if (!kept_) removeAll(paths_);
  }
  void add(const std::string& path) { paths_.push_back(path); }
  void forget(const std::string& path) { paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end()); }
  const std::vector<std::string>& paths() const { return paths_; }
  void keep() { kept_ = true; }

 private:
  std::vector<std::string> paths_;
  bool kept_ = false;
};

enum class ItemsStatus { Written, NoContent, Cancelled, Failed };

struct ItemsOutcome {
  ItemsStatus status = ItemsStatus::Failed;
  std::string message;  // for a failure
};

// Where a run's graph pictures go and how they are made readable.
struct PictureFiles {
  std::string folder;
  std::string prefix;
  // The permission bits the pictures get (an HTML report's pictures are
  // as readable as the report); none: as made (private).
  std::optional<mode_t> mode;
  std::string failureMessage;
};

// Writes the items between startDocument() and endDocument() (not
// included), with a new numbered picture file for every graph; every
// picture made is added to `files` (and taken out again when its graph
// drew nothing). Checks for a cancel before anything, while the pictures
// are drawn ahead and before every item; a cancel wins over a report that
// has shown nothing yet.
ItemsOutcome writeItems(const std::vector<ReportHtmlItem*>& included, ReportHtmlWriter& writer, ReportOutputMode mode,
                        const PictureFiles& pictureFiles, bool pdf, Job& job, RunFiles& files) {
  if (job.cancelled()) return {ItemsStatus::Cancelled, {}};

  // Every graph's picture file, made in item order before anything is
  // drawn, so that the names follow the items whichever picture is drawn
  // first. The numbers go on from the largest one in the folder, so a new
  // picture never takes the name of a picture of the report it replaces.
  std::vector<std::string> pictureOf(included.size());
  for (std::size_t i = 0; i < included.size(); ++i) {
    if (included[i]->kind() != ReportHtmlItem::kGraphKind) continue;
    const auto made = makeNumberedFile(pictureFiles.folder, pictureFiles.prefix, ".png");
    if (!made) return {ItemsStatus::Failed, pictureFiles.failureMessage};
    files.add(*made);
    if (pictureFiles.mode) ::chmod(made->c_str(), *pictureFiles.mode);
    pictureOf[i] = *made;
  }
  std::vector<AheadPicture> ahead;
  for (std::size_t i = 0; i < included.size(); ++i) {
    if (!pictureOf[i].empty() && included[i]->drawsPictureAhead()) ahead.push_back({included[i], pictureOf[i]});
  }

  job.setText("Generating report...");
  job.setSteps(static_cast<int>(included.size() + ahead.size()) + (pdf ? kPdfConversionSteps : 0));
  writer.startDocument();
  if (!drawPicturesAhead(ahead, writer, mode, job)) return {ItemsStatus::Cancelled, {}};

  bool content = false;
  for (std::size_t i = 0; i < included.size(); ++i) {
    if (job.cancelled()) return {ItemsStatus::Cancelled, {}};
    const std::string& picture = pictureOf[i];
    if (included[i]->writeHtml(writer, mode, picture)) content = true;
    if (!picture.empty() && isEmptyFile(picture)) {
      // A graph that drew nothing (a subtype without a picture, or no data)
      // leaves no empty picture beside the report.
      std::remove(picture.c_str());
      files.forget(picture);
    }
    job.step();
  }
  if (job.cancelled()) return {ItemsStatus::Cancelled, {}};
  if (!content) {
    return {ItemsStatus::NoContent,
            "The report you requested doesn't contain any useful data.  The report was not generated."};
  }
  writer.endDocument();
  return {ItemsStatus::Written, {}};
}

// A file's whole text, when it is a plain file that can be read (and not
// beyond a size no report of ours reaches).
std::optional<std::string> plainFileText(const std::string& path) {
  constexpr std::size_t kLargestReport = std::size_t{256} << 20;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::size_t>(info.st_size) > kLargestReport) return std::nullopt;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  const std::size_t read = std::fread(text.data(), 1, text.size(), file);
  std::fclose(file);
  if (read != text.size()) return std::nullopt;
  return text;
}

// After `outputPath` was replaced: removes the pictures the replaced report
// (`replacedHtml`) owned (see ownedFigurePictures()) that the new report
// does not refer to. Only plain files are removed, never a link or folder.
void removeReplacedPictures(const std::string& replacedHtml, const std::string& outputPath,
                            const std::string& pictureFolder, const std::string& picturePrefix) {
  const std::vector<std::string> owned = ownedFigurePictures(replacedHtml, picturePrefix);
  if (owned.empty()) return;
  const std::optional<std::string> newHtml = plainFileText(outputPath);
  if (!newHtml) return;  // what the new report uses is unknown: keep everything
  for (const std::string& name : owned) {
    if (refersToFile(*newHtml, name)) continue;
    const std::string path = pictureFolder + "/" + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) std::remove(path.c_str());
  }
}

ReportOutcome fromItems(const ItemsOutcome& items, const std::string& outputPath) {
  if (items.status == ItemsStatus::Cancelled) return {Status::cancel(), outputPath};
  return failed(items.message, outputPath);
}

// An HTML report: the HTML goes to a new file beside the output and
// replaces it only when the report is complete; the pictures are new
// numbered files beside it. Anything short of that removes every file of
// the run and leaves the previous report and its pictures as they were.
ReportOutcome generateHtmlReport(const std::vector<ReportHtmlItem*>& included, const ReportRequest& request,
                                 const std::string& outputPath, Job& job) {
  auto created = AtomicFileWriter::create(outputPath);
  if (!created) return failed(notGeneratedFileMessage(outputPath), outputPath);
  AtomicFileWriter& file = *created.value();

  PictureFiles pictures;
  pictures.folder = folderPart(outputPath);
  pictures.prefix = stemOf(outputPath);
  pictures.failureMessage = "An image file could not be created in \"" + pictures.folder +
                            "\".  Make sure the directory exists.  The report was not generated.";
  // Pictures of an HTML report are part of the output: as readable as the
  // report file itself, not private like the run's temporary files.
  struct stat reportFile {};
  if (::stat(file.temporaryPath().c_str(), &reportFile) == 0) pictures.mode = reportFile.st_mode & 0777;

  // Image sources are relative to the output, where the HTML ends up.
  ReportHtmlWriter writer(file, outputPath, request.page);
  writer.configure(request.imageResolution, ReportOutputMode::Html);
  RunFiles files;
  const ItemsOutcome items = writeItems(included, writer, ReportOutputMode::Html, pictures, false, job, files);
  if (items.status != ItemsStatus::Written) return fromItems(items, outputPath);

  const std::optional<std::string> replaced = plainFileText(outputPath);
  if (file.commit()) return failed(notGeneratedFileMessage(outputPath), outputPath);
  files.keep();
  if (replaced) removeReplacedPictures(*replaced, outputPath, pictures.folder, pictures.prefix);
  return {Status::success(), outputPath};
}

// A PDF report: the HTML and its pictures are temporary files, removed in
// every case; the converter's result replaces the output only when it is
// a whole PDF.
ReportOutcome generatePdfReport(const std::vector<ReportHtmlItem*>& included, const ReportRequest& request,
                                const std::string& outputPath, Job& job) {
  if (job.cancelled()) return {Status::cancel(), outputPath};
  RunFiles files;
  const auto made = makeNumberedFile(request.temporaryDirectory, "CVtmp", ".html");
  if (!made) return failed(notGeneratedTemporaryFolderMessage(request.temporaryDirectory), outputPath);
  const std::string htmlPath = *made;
  files.add(htmlPath);

  std::string openError;
  std::unique_ptr<FileByteSink> file = FileByteSink::open(htmlPath, openError);
  if (!file) return failed(notGeneratedFileMessage(htmlPath), outputPath);

  PictureFiles pictures;
  pictures.folder = request.temporaryDirectory;
  pictures.prefix = "CVtmp";
  pictures.failureMessage = notGeneratedTemporaryFolderMessage(request.temporaryDirectory);
  ReportHtmlWriter writer(*file, htmlPath, request.page);
  writer.configure(request.imageResolution, ReportOutputMode::Pdf);
  const ItemsOutcome items = writeItems(included, writer, ReportOutputMode::Pdf, pictures, true, job, files);
  if (!file->close() && items.status == ItemsStatus::Written) {
    return failed(notGeneratedFileMessage(htmlPath), outputPath);
  }
  file.reset();
  if (items.status != ItemsStatus::Written) return fromItems(items, outputPath);

  PdfJob pdf;
  pdf.htmlPath = htmlPath;
  pdf.pdfPath = outputPath;
  pdf.paperSize = request.page.paperSize;
  pdf.browserWidth = writer.printableWidth();
  pdf.topMargin = request.page.topMargin;
  pdf.bottomMargin = request.page.bottomMargin;
  pdf.leftMargin = request.page.leftMargin;
  pdf.rightMargin = request.page.rightMargin;
  // The conversion removes them when it ends.
  pdf.temporaryFiles = files.paths();
  files.keep();
  Job conversion = job.part(kPdfConversionSteps);
  return {convertHtmlToPdf(std::move(pdf), request.converter, conversion, request.retryOutput), outputPath};
}

}  // namespace

ReportOutcome generateReport(std::span<ReportHtmlItem* const> items, const ReportRequest& request, Job& job) {
  std::vector<ReportHtmlItem*> included;
  for (ReportHtmlItem* item : items) {
    if (item != nullptr && item->checked() && item->kind() != ReportHtmlItem::kPropertiesKind) {
      included.push_back(item);
    }
  }
  if (included.empty()) {
    return {Status::inputRefused(
                "The report is empty.  Either add some items to your report or mark some items to be included in "
                "the report."),
            {}};
  }

  const std::string name = trimmed(request.outputPath);
  if (name.empty()) return failed("An Output File name must be supplied.", {});
  const std::string outputPath = withReportExtension(name, request.format);
  return request.format == ReportFormat::Pdf ? generatePdfReport(included, request, outputPath, job)
                                             : generateHtmlReport(included, request, outputPath, job);
}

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

void ItemPreviewFile::removeFiles() {
  if (!path_.empty()) std::remove(path_.c_str());
  if (!picturePath_.empty()) std::remove(picturePath_.c_str());
}

Result<ItemHtml, Status> renderItemHtml(ReportHtmlItem& item, const ReportPageSetup& page,
                                        const std::string& documentPath, const std::string& pictureFileName,
                                        Job& job) {
  StringByteSink sink;
  ReportHtmlWriter writer(sink, documentPath, page);
  ItemHtml rendered;
  std::string picturePath;
  if (item.drawsPictureAhead()) {
    std::optional<Image> picture = item.preparePicture(writer, ReportOutputMode::Preview, job);
    if (job.cancelled()) return Status::cancel();
    if (picture) {
      picturePath = pictureFileName;
      rendered.pictures.push_back({pictureFileName, std::move(*picture)});
    }
  } else if (item.kind() == ReportHtmlItem::kGraphKind) {
    picturePath = pictureFileName;
  }
  writer.startDocument();
  rendered.content = item.writeHtml(writer, ReportOutputMode::Preview, picturePath);
  writer.endDocument();
  rendered.html = sink.take();
  return rendered;
}

Result<ItemPreviewFile, std::string> writeItemPreview(ReportHtmlItem& item, const ReportPageSetup& page,
                                                      const std::string& temporaryDirectory) {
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
  ItemPreviewFile preview(*made, picture);

  Job job;
  auto rendered = renderItemHtml(item, page, preview.path(), picture, job);
  if (!rendered) return rendered.error().message;
  for (const ItemHtmlPicture& drawn : rendered.value().pictures) {
    // The file made for it above, whose permissions it keeps.
    if (savePng(drawn.image, drawn.fileName, kReportPictureCompression)) return fileNotCreatedMessage(drawn.fileName);
  }
  if (replaceFileAtomically(preview.path(), rendered.value().html)) {
    return fileNotCreatedMessage(preview.path());
  }
  return preview;
}

}  // namespace corvanta
