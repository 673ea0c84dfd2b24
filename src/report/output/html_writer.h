#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_stream.h"
#include "common/job.h"
#include "imaging/image.h"

namespace corvanta {

// What a report item is written for. The numbers are those the items have
// always been given.
enum class ReportOutputMode {
  Preview = 0,  // the item alone, shown in the item view's browser
  Screen = 1,   // a graph drawn into the item view (no HTML)
  Pdf = 2,      // a report for the PDF converter
  Html = 3,     // an HTML report
};

// The report-wide settings the writer reads: the paper from the program's
// settings, the rest from the report's properties item. Lengths are in
// hundredths of an inch.
struct ReportPageSetup {
  int paperSize = 0;        // "PaperSize": 0 US letter, anything else A4
  int paperWidth = 850;     // "PaperSizeWidth"
  int paperHeight = 1100;   // "PaperSizeHeight"
  int leftMargin = 100;
  int rightMargin = 100;
  int topMargin = 50;
  int bottomMargin = 50;
  std::string header;                    // page header text, with the @ codes
  std::string footer = "@PAGE of @PAGES";
  int defaultOrientation = 0;            // 0 portrait, 1 landscape
  int units = 0;                         // the program's "Units": 0 feet, 1 metres
};

// The standard options of an item that decide its page layout.
struct ReportItemLayout {
  int figNumber = 1;    // 0: the item gets a figure number
  int pageBreak = 0;    // 0 as needed, 1 before the item, 2 after it
  int orientation = 0;  // 0 the report's default, 1 portrait, 2 landscape
  std::string caption;  // figure caption, may be empty
};

class ReportHtmlWriter;

// A report item as the report writer sees it. The report document's items
// implement it; the properties item (always the first row) is never written.
class ReportHtmlItem {
 public:
  // ReportItemKind codes the writer tells apart.
  static constexpr int kPropertiesKind = 1;
  static constexpr int kTitlePageKind = 2;
  static constexpr int kGraphKind = 4;

  virtual ~ReportHtmlItem() = default;
  virtual int kind() const = 0;
  // Whether the item is included in a generated report.
  virtual bool checked() const = 0;
  virtual ReportItemLayout layout() const = 0;
  // Appends the item's HTML through `writer`; returns whether the item had
  // anything useful to show. `imagePath` is the (already created, empty)
  // picture file a graph renders into; empty for other kinds.
  virtual bool writeHtml(ReportHtmlWriter& writer, ReportOutputMode mode, const std::string& imagePath) = 0;

  // A report draws its graphs' pictures before it writes the HTML, several
  // at a time: an item that answers true here has preparePicture() called
  // once, on any thread and beside other items' preparePicture(), and
  // returns its picture in memory (nothing when it draws none). The report
  // writes the picture into the item's picture file; writeHtml() then
  // writes the figure of what was drawn. preparePicture() may only read
  // `writer` (its picture sizes) and stops early, with nothing, when `job`
  // is cancelled.
  virtual bool drawsPictureAhead() const { return false; }
  virtual std::optional<Image> preparePicture(const ReportHtmlWriter& /*writer*/, ReportOutputMode /*mode*/,
                                              Job& /*job*/) {
    return std::nullopt;
  }
  // The picture preparePicture() returned could not be written (`reason`):
  // the item then writes no figure and tells the user when it is written.
  virtual void pictureNotWritten(const std::string& /*reason*/) {}
};

enum class HtmlHorizontalAlign { Left = 0, Center = 1, Right = 2 };
enum class HtmlVerticalAlign { Top = 0, Center = 1, Bottom = 2 };

// How a graph's report picture is shaped: square (contour graphs, scatter
// graphs, area plots) or 3 wide by 2 high (cross sections, stretched trails).
enum class FigureShape { Square, Wide };

// Writes the HTML of a report: the document frame and the building blocks
// every item kind uses, together with the converter's page-control comments
// ("<!-- PAGE BREAK -->", "<!-- NEED 1.25in -->", "<!-- MEDIA LANDSCAPE YES -->",
// "<!-- HEADER CENTER \"...\" -->"). Line ends are "\r\n" where the blocks
// write them. The writer lives for one report or one preview; it does not
// own the output.
//
// Geometry: pictures and vertical arithmetic use imageDpi, the printable
// width uses pageDpi; both are 96 until configure() says otherwise, and
// imageDpi stays 96 outside a PDF report (the browser shows pixels).
class ReportHtmlWriter {
 public:
  // `outputPath` is the HTML file being written (image sources are made
  // relative to it); `output` receives the text and must outlive the writer.
  ReportHtmlWriter(ByteSink& output, std::string outputPath, ReportPageSetup page);

  // Sets the resolution for the report: image resolution 0, 1, 2 ("Low",
  // "Medium", "High") gives 96, 144 or 192 dots per inch (values outside
  // are clamped), the printable width follows from the paper and margins,
  // and outside a PDF report the pictures stay at 96.
  void configure(int imageResolution, ReportOutputMode mode);

  // Appends text as it is (for items' own markup).
  void write(std::string_view text);

  void startDocument();
  void endDocument();

  // Opens an item: the header and footer comments before the first item,
  // a page break before it when it asks for one and the output is not at a
  // page start, and in a PDF report the page orientation when it changes.
  void beginItem(const ReportHtmlItem& item, ReportOutputMode mode);
  // Closes an item: a page break after it when it asks for one.
  void endItem(const ReportHtmlItem& item, ReportOutputMode mode);

  void writeTitleBlock(std::string_view title);
  // `lines` empty lines of vertical space; nothing for 0.
  void writeSpacer(int lines);
  // The figure caption: "Figure 3: text" when numbered (the counter moves
  // on), the text alone otherwise, nothing when neither; as a table row when
  // `inTable`.
  void writeCaption(bool numbered, std::string_view caption, bool inTable);
  void writeCenteredImage(std::string_view source, bool numbered, std::string_view caption, int width, int height);
  // The whole block of a graph item: its picture in a framed table with the
  // caption, preceded by the space the converter must keep on the page.
  void writeFigure(const ReportHtmlItem& item, ReportOutputMode mode, const std::string& imagePath, int width,
                   int height);

  // Details and table items.
  void beginDetailsTable();
  void writeDetailsSection(std::string_view heading, int rows);
  // `label` is the program's own markup and is written as it is.
  void writeDetailsRow(std::string_view label, std::string_view value);
  void endDetailsSection();
  void beginDetailsGrid(std::span<const std::string> headings);
  // `centred[i]` centres cell i (missing flags mean not centred).
  void writeDetailsGridRow(std::span<const std::string> cells, const std::vector<bool>& centred);
  // The last cell spans the columns left over.
  void writeDetailsGridSpanRow(std::span<const std::string> cells, int columns);
  void endDetailsGrid();
  void endDetailsTable();

  // Title page rows; a height of 0 writes no height attribute.
  void writeTitlePageTextRow(std::string_view title, std::string_view author, std::string_view date,
                             HtmlHorizontalAlign horizontal, HtmlVerticalAlign vertical, int height);
  // An empty `source` writes an empty cell.
  void writeTitlePageImageRow(std::string_view source, HtmlHorizontalAlign horizontal, HtmlVerticalAlign vertical,
                              int height, int width, int pictureHeight);

  // The `src` of a picture: its path relative to the output file. For the
  // PDF converter a picture outside the output's folder (a source that
  // would begin with "../") gets its absolute path instead: htmldoc looks
  // for such a source one folder too deep and leaves the picture out.
  std::string imageSource(const std::string& imagePath, ReportOutputMode mode) const;

  // The pixel size of a graph's report picture. It is as wide as the
  // figure's frame allows within the printable width, unless the page is
  // too short for it: the figure's whole block (the space the NEED comment
  // claims with a caption of the longest kind, three lines, plus a line
  // each for the page header and footer) must fit the printable height in
  // the item's orientation. Heights follow the printable width's
  // resolution, so that the picture keeps the page's proportions in an
  // HTML report as well. A Wide picture is 3 : 2.
  PixelSize reportImageSize(FigureShape shape, int itemOrientation) const;

  // The printable height in pixels at imageDpi (portrait).
  int printableHeight() const;

  bool firstItem() const { return firstItem_; }
  int figureCounter() const { return figureCounter_; }
  int imageDpi() const { return imageDpi_; }
  int pageDpi() const { return pageDpi_; }
  int printableWidth() const { return printableWidth_; }
  float lineHeight() const { return lineHeight_; }
  bool atPageStart() const { return atPageStart_; }
  bool landscape() const { return landscape_; }
  int units() const { return page_.units; }
  const ReportPageSetup& page() const { return page_; }
  const std::string& outputPath() const { return outputPath_; }

 private:
  void writePageBreak(ReportOutputMode mode);

  ByteSink& output_;
  std::string outputPath_;
  ReportPageSetup page_;
  bool firstItem_ = true;
  int figureCounter_ = 1;
  int imageDpi_ = 96;
  int pageDpi_ = 96;
  int printableWidth_ = 680;
  float lineHeight_ = 96 * 0.15151516f;
  bool atPageStart_ = true;
  bool landscape_ = false;
};

// The header or footer text for the converter's comment: "$" doubled,
// backslashes doubled, double quotes escaped, and "@PAGE", "@PAGES",
// "@DATE", "@TIME" (in any letter case) turned into the converter's "$"
// forms. Runs of "-" are broken with the converter's backslash escape
// ("-\-"), which it reads back as "--", so that no text can end the
// comment it stands in.
std::string headerFooterText(std::string_view text);

// Plain text as HTML: "&", "<", ">" escaped, line feeds as "<br>\r\n",
// carriage returns dropped, and each line's leading tabs and spaces kept
// as non-breaking spaces.
std::string toHtmlText(std::string_view text);

// Double quotes as "&quot;", for a double-quoted attribute.
std::string quoteAttribute(std::string_view text);

// The path of `to` relative to the folder of the file `from` ("../pics/a.png"),
// both taken as absolute paths; `to` is returned as it is when it holds
// "://", and absolute when the two have no common start. Empty when `to`
// is empty or cannot be made absolute.
std::string relativePath(const std::string& from, const std::string& to);

// The width and height of a picture file in pixels, 0 x 0 when it cannot
// be read.
PixelSize imageSize(const std::string& path);

}  // namespace corvanta
