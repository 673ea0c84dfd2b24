#pragma once

#include <functional>
#include <utility>
#include <span>
#include <string>

#include "common/progress.h"
#include "common/result.h"
#include "report/html_writer.h"
#include "report/pdf_converter.h"

namespace corvanta {

enum class ReportFormat { Pdf, Html };

// `path` with ".pdf" or ".html" appended when its file name has no
// extension ("report" -> "report.html", "report.htm" stays).
std::string withReportExtension(const std::string& path, ReportFormat format);

struct ReportRequest {
  ReportFormat format = ReportFormat::Pdf;
  std::string outputPath;          // the extension is appended when missing
  int imageResolution = 1;         // "ImageRes": 0, 1, 2
  ReportPageSetup page;
  std::string temporaryDirectory;  // resolved (see temporaryDirectory())
  PdfConverterSettings converter;  // PDF reports only
  // Asked with "%s could not be created." when the PDF cannot be written;
  // true tries again. Without it the run ends.
  std::function<bool(const std::string& message)> retryOutput;
};

enum class ReportStatus { Generated, Cancelled, Failed };

struct ReportOutcome {
  ReportStatus status = ReportStatus::Failed;
  // Why the run failed, for a message box; empty otherwise.
  std::string message;
  // The report written (with its extension), to be shown when asked.
  std::string outputPath;
};

// Writes the checked items (other than the properties item) in list order
// into one HTML report, and for a PDF report runs the converter on it. The
// output name is trimmed and gets its extension when it has none.
// Progress: "Generating report..." with one step per item (three more for
// a PDF); a cancel is noticed before anything is made, while pictures are
// drawn ahead, before each item and between converter waits.
//
// The output is replaced only by a complete report: an HTML report is
// written into a new file beside the output (created exclusively) and
// renamed over it at the end; a PDF report's converter writes into a new
// file beside the output that replaces it only when it holds a whole PDF.
// Graph pictures of an HTML report are new numbered files beside it
// ("report8.png" after "report7.png"), never a previous report's. When the
// run does not finish (a cancel, no content, any failure) every file it
// made is removed and the previous output, with its pictures, is as it
// was. After an HTML report replaced an older one, the pictures the older
// one owned (its graph figures' numbered pictures beside it, see
// ownedFigurePictures()) that the new one does not refer to are removed.
// A PDF run removes its temporary HTML file and pictures in every case,
// and a picture file a graph left empty is removed at once.
ReportOutcome generateReport(std::span<ReportHtmlItem* const> items, const ReportRequest& request,
                             Progress& progress);

// The message for a report whose file could not be shown ("PDF" or "HTML").
std::string reportViewFailedMessage(ReportFormat format);

// A single item written alone into a temporary HTML file, for the item
// view's browser, with the picture a graph drew for it. Both files are
// removed when the object goes away.
class ItemPreviewFile {
 public:
  explicit ItemPreviewFile(std::string path, std::string picturePath = {})
      : path_(std::move(path)), picturePath_(std::move(picturePath)) {}
  ItemPreviewFile(ItemPreviewFile&& other) noexcept
      : path_(std::move(other.path_)), picturePath_(std::move(other.picturePath_)) {
    other.path_.clear();
    other.picturePath_.clear();
  }
  ItemPreviewFile& operator=(ItemPreviewFile&& other) noexcept;
  ItemPreviewFile(const ItemPreviewFile&) = delete;
  ItemPreviewFile& operator=(const ItemPreviewFile&) = delete;
  ~ItemPreviewFile();

  const std::string& path() const { return path_; }
  // The graph's picture beside the HTML; empty for other items.
  const std::string& picturePath() const { return picturePath_; }
  std::string url() const { return "file://" + path_; }

 private:
  void removeFiles();

  std::string path_;
  std::string picturePath_;
};

// Writes `item` alone (mode Preview, a writer at 96 dots per inch and a
// width of 680) into a new "CVtmp" ".html" file of `temporaryDirectory`; a
// graph draws its picture into a new "CVtmp" ".png" file beside it. On
// failure returns the message for the user.
Result<ItemPreviewFile, std::string> writeItemPreview(ReportHtmlItem& item, const ReportPageSetup& page,
                                                      const std::string& temporaryDirectory);

}  // namespace corvanta
