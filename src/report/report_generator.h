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
// a PDF); a cancel is noticed before each item and between converter
// waits. A PDF run removes its temporary HTML file and every picture in
// every case. An HTML run keeps its output and the pictures graphs drew
// (also when it stops on an error or finds no content) unless it is
// cancelled after some item produced content; then it removes them. A
// picture file a graph left empty is removed at once.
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
