#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/job.h"

namespace corvanta {

// Where the HTML-to-PDF converter (htmldoc) is and how long it may run.
struct PdfConverterSettings {
  // The converter program: a path, or a name looked up on PATH.
  std::string program = "htmldoc";
  // Its data folder for "--datadir"; empty leaves the option out, for a
  // converter that finds its own installed data (Debian's does).
  std::string dataDirectory;
  // The converter gets one step at a time; between steps the progress is
  // checked for a cancel. It may run for `waitLimit` steps after the first.
  std::chrono::milliseconds waitStep{1000};
  int waitLimit = 300;
  // After a polite request to end (SIGTERM), how long it has before it is
  // killed.
  std::chrono::milliseconds terminateGrace{2000};
};

// One conversion: the report HTML with its pictures into a PDF file.
struct PdfJob {
  std::string htmlPath;
  std::string pdfPath;
  int paperSize = 0;       // "PaperSize": 0 US letter, anything else A4
  int browserWidth = 680;  // the writer's printable width in pixels
  // The report's margins in hundredths of an inch.
  int topMargin = 50;
  int bottomMargin = 50;
  int leftMargin = 100;
  int rightMargin = 100;
  // Removed when the conversion ends, whatever the outcome, after the
  // converter has stopped: the HTML file and the pictures.
  std::vector<std::string> temporaryFiles;
};

// The converter's argument vector, program first: quiet, compression 2,
// PDF 1.2, JPEG pictures, web-page mode (no title page or contents), page
// header and footer in 8-point Helvetica with all their fields empty so
// that only the HEADER and FOOTER comments of the HTML show, the paper,
// the browser width, the four margins in inches, the data folder when
// set, the output and the input.
std::vector<std::string> pdfConverterArguments(const std::string& program, const PdfJob& job,
                                               const PdfConverterSettings& settings);

// The converter program as a path to run: `program` itself when it holds
// a "/", else the first executable of that name on PATH; empty when there
// is none.
std::string findPdfConverter(const std::string& program);

// The first line the converter at `path` (a path, see findPdfConverter)
// prints for "--version", blanks around it removed ("1.9.16"). Started as
// for a conversion, without a shell; a converter that has not ended within
// `limit` is ended. Nothing when it cannot be started, prints nothing, or
// does not end in time.
std::optional<std::string> pdfConverterVersion(const std::string& path,
                                               std::chrono::milliseconds limit = std::chrono::seconds(5));

// Converts `job` (whose HTML is complete) into its PDF. The converter
// writes into a new file made exclusively beside the PDF (asking
// `retryOutput` with "%s could not be created." when the folder refuses it;
// true tries again); that file replaces the PDF atomically only when it is
// a whole PDF ("%PDF-" at the start, "%%EOF" in its last kilobyte), so a
// converter that fails, writes garbage or nothing, is cancelled or runs
// out of time leaves the previous PDF byte for byte and no file of its
// own. The converter is started without a shell with HTMLDOC_NOCGI=1 in
// its environment and waited for step by step. On a cancel, or when it is
// still running after the limit, the converter (and anything it started)
// is ended, terminated first and then killed. The temporary files are
// removed in every case. Progress: three steps (before the start, after
// the first wait, at the end). The converter's exit status is not
// examined: what it wrote decides.
//
// Returns Ok when the PDF was replaced, a cancel (also when the user
// declines to try again), or OutputFailed with the message for the user.
Status convertHtmlToPdf(PdfJob pdf, const PdfConverterSettings& settings, Job& job,
                        const std::function<bool(const std::string& message)>& retryOutput = {});

}  // namespace corvanta
