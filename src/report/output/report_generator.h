#pragma once

#include <functional>
#include <utility>
#include <span>
#include <string>
#include <vector>

#include "common/job.h"
#include "common/result.h"
#include "report/output/html_writer.h"
#include "report/output/pdf_converter.h"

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

struct ReportOutcome {
  // Ok when the report was written; a cancel (nothing of the run is kept);
  // InputRefused for a report without items to write; OutputFailed when the
  // report could not be made, with the message for a message box.
  Status status;
  // The report written (with its extension), to be shown when asked.
  std::string outputPath;
};

// Writes the checked items (other than the properties item) in list order
// into one HTML report, and for a PDF report runs the converter on it. The
// output name is trimmed and gets its extension when it has none.
// Progress: "Generating report..." with one step per item and one per
// picture drawn ahead (and a part of three steps for a PDF's conversion); a
// cancel is noticed before anything is made, while pictures are drawn ahead
// (inside each graph, which stops early), before each item and between
// converter waits.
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
//
// The items' pictures are drawn into memory by the items and written here,
// each into the numbered file made for it.
ReportOutcome generateReport(std::span<ReportHtmlItem* const> items, const ReportRequest& request, Job& job);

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

// One item's HTML alone (mode Preview, the document frame included, a
// writer at 96 dots per inch and a width of 680), made in memory: the text,
// and the picture a graph drew, to be written under `pictureFileName` (the
// name the HTML refers to it by) beside the HTML.
struct ItemHtmlPicture {
  std::string fileName;
  Image image;
};
struct ItemHtml {
  std::string html;
  std::vector<ItemHtmlPicture> pictures;
  // Whether the item showed anything useful.
  bool content = false;
};
// `documentPath` is where the HTML will be (picture sources are relative to
// it). A cancel of `job` stops a graph early: the status is then Cancelled
// and nothing else is set.
Result<ItemHtml, Status> renderItemHtml(ReportHtmlItem& item, const ReportPageSetup& page,
                                        const std::string& documentPath, const std::string& pictureFileName,
                                        Job& job);

// Writes `item` alone, as renderItemHtml() makes it, into a new "CVtmp"
// ".html" file of `temporaryDirectory`; a graph's picture goes into a new
// "CVtmp" ".png" file beside it. Both files are created exclusively. On
// failure returns the message for the user.
Result<ItemPreviewFile, std::string> writeItemPreview(ReportHtmlItem& item, const ReportPageSetup& page,
                                                      const std::string& temporaryDirectory);

}  // namespace corvanta
