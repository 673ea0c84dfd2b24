/*
 * Writes the report's HTML, interleaving "<!-- ... -->" comments (NEED, PAGE BREAK, HEADER/FOOTER,
 * MEDIA LANDSCAPE) that carry layout hints. configure must run first, because it sets the DPI
 * values, printable width and line height that the figures, NEED estimates and image sizes all
 * use. beginItem and endItem bracket every item; they share the first-item flag, the at-page-start
 * flag and the current orientation, which place page breaks and orientation switches. The free
 * helpers escape text for HTML bodies, attributes and header/footer comments, build image paths
 * relative to the output file, and read an image file's pixel size.
 */
#include "report/output/html_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/number_text.h"
#include "common/numbered_file.h"
#include "imaging/image_codec.h"

namespace corvanta {
namespace {

constexpr const char* kProductName = "Corvanta Site Survey";
// Multiplied by a DPI, this gives one text line in pixels; at 96 DPI it is about 14.5.
constexpr float kLineHeightPerDpi = 0.15151516f;  // 5/33 of an inch
constexpr const char* kFontFaces = "arial,helvetica,verdana,lucida,ms sans serif";

// "%0.2f" of a value.
std::string fixed2(float value) { return formatFixed(value, 2); }

const char* horizontalName(HtmlHorizontalAlign align) {
  switch (align) {
    case HtmlHorizontalAlign::Left: return "left";
    case HtmlHorizontalAlign::Center: return "center";
    case HtmlHorizontalAlign::Right: return "right";
  }
  return "center";
}

const char* verticalName(HtmlVerticalAlign align) {
  switch (align) {
    case HtmlVerticalAlign::Top: return "top";
    case HtmlVerticalAlign::Center: return "center";
    case HtmlVerticalAlign::Bottom: return "bottom";
  }
  return "center";
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The codes are matched case-insensitively, so "@page" and "@Page" both count. `at` may equal the
// text size, which gives zero remaining characters and no match.
bool startsWithCode(std::string_view text, std::size_t at) {
  for (std::string_view code : {"PAGE", "DATE", "TIME"}) {
    if (text.size() - at < code.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < code.size() && same; ++i) {
      char c = text[at + i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      same = c == code[i];
    }
    if (same) return true;
  }
  return false;
}

std::string absolutePath(const std::string& path, bool& ok) {
  std::error_code error;
  // Fails for an empty path as well as on a filesystem error. On success the result is lexically
  // normalised, so "a/./b/../c" becomes "a/c".
  const std::filesystem::path made = std::filesystem::absolute(path, error);
  ok = !error && !path.empty();
  return ok ? made.lexically_normal().string() : std::string();
}

}  // namespace

// --- The writer ---

ReportHtmlWriter::ReportHtmlWriter(ByteSink& output, std::string outputPath, ReportPageSetup page)
    : output_(output), outputPath_(std::move(outputPath)), page_(std::move(page)) {}

void ReportHtmlWriter::configure(int imageResolution, ReportOutputMode mode) {
  static constexpr int kDpi[] = {96, 144, 192};
  // Settings outside 0..2 are clamped, so 5 selects 192 DPI and -1 selects 96.
  const int dpi = kDpi[std::clamp(imageResolution, 0, 2)];
  imageDpi_ = dpi;
  pageDpi_ = dpi;
  // The width uses the chosen DPI before the non-PDF reset below. Example: paper 850, margins 100
  // each, 96 DPI gives 650*96/100 = 624.
  printableWidth_ = (page_.paperWidth - page_.rightMargin - page_.leftMargin) * pageDpi_ / 100;
  if (mode != ReportOutputMode::Pdf) imageDpi_ = 96;
  // Uses the DPI after the reset, so HTML output always gets the 96-DPI line height.
  lineHeight_ = static_cast<float>(imageDpi_) * kLineHeightPerDpi;
}

void ReportHtmlWriter::write(std::string_view text) { output_.write(text); }

void ReportHtmlWriter::startDocument() {
  write("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\r\n<HTML>\r\n<HEAD>\r\n\t<TITLE>");
  write(kProductName);
  write(" Report</TITLE>\r\n</HEAD>\r\n<BODY>\r\n");
}

void ReportHtmlWriter::endDocument() { write("</BODY>\r\n</HTML>\r\n"); }

void ReportHtmlWriter::writePageBreak(ReportOutputMode mode) {
  write("<!-- PAGE BREAK -->\r\n");
  if (mode == ReportOutputMode::Html) write("<BR><HR><BR>\r\n");
  // Marks the next item as starting a page, which stops a break-before from doubling this break.
  atPageStart_ = true;
}

void ReportHtmlWriter::beginItem(const ReportHtmlItem& item, ReportOutputMode mode) {
  const ReportItemLayout layout = item.layout();
  // The header and footer comments are written once, before the first item only.
  if (firstItem_ && (!page_.header.empty() || !page_.footer.empty())) {
    if (item.kind() == ReportHtmlItem::kTitlePageKind) write("<!-- TOP -->&nbsp;\r\n");
    if (!page_.footer.empty()) write("<!-- FOOTER CENTER \"" + headerFooterText(page_.footer) + "\" -->");
    if (!page_.header.empty()) write("<!-- HEADER CENTER \"" + headerFooterText(page_.header) + "\" -->");
    write("\r\n");
  }
  firstItem_ = false;
  // A value of 1 means break before the item, skipped when a page has just started. endItem
  // handles a value of 2, which means break after.
  if (layout.pageBreak == 1 && !atPageStart_) writePageBreak(mode);
  if (mode == ReportOutputMode::Pdf) {
    // An item orientation of 0 defers to the page default. Any other value is offset by one, so a
    // value of 1 compares as 0 and selects portrait.
    const bool wanted = (layout.orientation != 0 ? layout.orientation - 1 : page_.defaultOrientation) != 0;
    // The media comment is emitted only when the orientation changes; `landscape_` carries the
    // current state from item to item.
    if (wanted != landscape_) {
      write(wanted ? "<!-- MEDIA LANDSCAPE YES -->\r\n" : "<!-- MEDIA LANDSCAPE NO -->\r\n");
      landscape_ = wanted;
    }
  }
}

void ReportHtmlWriter::endItem(const ReportHtmlItem& item, ReportOutputMode mode) {
  if (item.layout().pageBreak == 2) {
    writePageBreak(mode);
  } else {
    atPageStart_ = false;
  }
}

void ReportHtmlWriter::writeTitleBlock(std::string_view title) {
  write(
      "<table width=\"80%\" border=\"0\" align=\"center\" cellspacing=\"0\" cellpadding=\"0\">\r\n"
      "<tr>\r\n"
      "\t<td align=\"center\">\r\n"
      "\t\t<table border=\"2\" cellspacing=\"0\" cellpadding=\"0\">\r\n"
      "\t\t<tr>\r\n"
      "\t\t\t<td>\r\n"
      "\t\t\t\t<table border=\"0\" cellspacing=\"0\" cellpadding=\"5\">\r\n"
      "\t\t\t\t<tr>\r\n"
      "\t\t\t\t\t<td>&nbsp;</td>\r\n"
      "\t\t\t\t\t<td>&nbsp;</td>\r\n"
      "\t\t\t\t\t<td align=\"center\">\r\n"
      "\t\t\t\t\t\t<font size=\"+2\" color=\"#003399\" face=\"arial,helvetica,verdana,lucida,ms sans serif\">\r\n"
      "\t\t\t\t\t\t\t<b>");
  write(toHtmlText(title));
  write(
      "</b>\r\n"
      "\t\t\t\t\t\t</font>\r\n"
      "\t\t\t\t\t</td>\r\n"
      "\t\t\t\t\t<td>&nbsp;</td>\r\n"
      "\t\t\t\t\t<td>&nbsp;</td>\r\n"
      "\t\t\t\t</tr>\r\n"
      "\t\t\t\t</table>\r\n"
      "\t\t\t</td>\r\n"
      "\t\t</tr>\r\n"
      "\t\t</table>\r\n"
      "\t</td>\r\n"
      "</tr>\r\n"
      "</table>\r\n"
      "\r\n"
      "<br>\r\n");
}

// One line writes an empty pre block; each extra line adds a blank line inside it.
void ReportHtmlWriter::writeSpacer(int lines) {
  if (lines <= 0) return;
  std::string text = "<pre>\r\n";
  for (int i = 1; i < lines; ++i) text += "\r\n";
  text += "</pre>\r\n";
  write(text);
}

void ReportHtmlWriter::writeCaption(bool numbered, std::string_view caption, bool inTable) {
  std::string text;
  if (numbered) {
    text = "Figure " + std::to_string(figureCounter_++);
    if (!caption.empty()) text += ": ";
    // Without a caption, a numbered figure shows just "Figure N", with no colon.
    text += toHtmlText(caption);
  } else if (!caption.empty()) {
    // Escaped like a numbered caption: the same text must not turn into
    // markup only because the figure has no number.
    text = toHtmlText(caption);
  } else {
    return;
  }
  if (inTable) {
    write("\t\t\t\t<tr>\r\n\t\t\t\t\t<td align=center>\r\n\t\t\t\t\t\t<b>" + text +
          "</b>\r\n\t\t\t\t\t</td>\r\n\t\t\t\t</tr>\r\n");
  } else {
    write("<center><b>" + text + "</b></center>\r\n");
  }
}

void ReportHtmlWriter::writeCenteredImage(std::string_view source, bool numbered, std::string_view caption,
                                          int width, int height) {
  write("\t\t<center><img src=\"" + quoteAttribute(source) + "\" width=" + std::to_string(width) +
        " height=" + std::to_string(height) + "></center>\r\n");
  writeCaption(numbered, caption, false);
}

void ReportHtmlWriter::writeFigure(const ReportHtmlItem& item, ReportOutputMode mode, const std::string& imagePath,
                                   int width, int height) {
  const std::string source = imageSource(imagePath, mode);
  beginItem(item, mode);
  const ReportItemLayout layout = item.layout();
  // The height estimate is in inches. Example: width 624, picture height 400, 96 DPI gives
  // (20+400)/96 + 0.125 = 4.5.
  float need = static_cast<float>(printableWidth_ / 30 + height) / static_cast<float>(imageDpi_) + 0.125f;
  if (layout.figNumber == 0 || !layout.caption.empty()) {
    // The caption is counted at 90 characters per line. A 100-character caption adds 2 lines,
    // about 0.30 in, plus 10/96 in of spacing, for a total of about 4.91.
    need += static_cast<float>(static_cast<int>(layout.caption.size()) / 90 + 1) * kLineHeightPerDpi +
            static_cast<float>(printableWidth_ / 60) / static_cast<float>(imageDpi_);
  }
  write("<!-- NEED " + fixed2(need) + "in -->\r\n<table align=center border=1 cellspacing=0 cellpadding=" +
        std::to_string(printableWidth_ / 150) + ">\r\n\t<tr>\r\n\t\t<td>\r\n\t\t\t<table width=" +
        std::to_string(width) + " align=center border=1 cellspacing=" + std::to_string(printableWidth_ / 100) +
        " cellpadding=0>\r\n\t\t\t\t<tr>\r\n\t\t\t\t\t<td align=center>\r\n\t\t\t\t\t\t<img src=\"" +
        quoteAttribute(source) + "\" width=" + std::to_string(width) + " height=" + std::to_string(height) +
        ">\r\n\t\t\t\t\t</td>\r\n\t\t\t\t</tr>\r\n");
  writeCaption(layout.figNumber == 0, layout.caption, true);
  write("\t\t\t</table>\r\n\t\t</td>\r\n\t</tr>\r\n</table>\r\n");
  write("<br>\r\n");
  endItem(item, mode);
}

void ReportHtmlWriter::beginDetailsTable() {
  write("<table border=\"1\" width=\"90%\" align=\"center\" cellspacing=\"0\" cellpadding=\"6\">\r\n");
}

void ReportHtmlWriter::writeDetailsSection(std::string_view heading, int rows) {
  // Each claimed row costs 0.29 in on top of 0.8 in for the heading; 2 rows give "1.38".
  const float need = static_cast<float>(rows) * 0.29f + 0.8f;
  write("<!-- NEED " + fixed2(need) +
        "in -->\r\n<tr>\r\n\t<td>\r\n\t\t<table border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"6\">\r\n"
        "\t\t<tr>\r\n\t\t\t<td valign=\"top\" colspan=\"2\">\r\n\t\t\t\t<font size=\"+1\" face=\"" +
        std::string(kFontFaces) + "\">\r\n\t\t\t\t<b>" + toHtmlText(heading) +
        "</b>\r\n\t\t\t\t</font>\r\n\t\t\t</td>\r\n\t\t</tr>\r\n");
}

void ReportHtmlWriter::writeDetailsRow(std::string_view label, std::string_view value) {
  // The label is written unescaped so its &nbsp; entities survive; only the value is escaped.
  write("\t\t<tr>\r\n\t\t\t<td width=\"200\" align=\"right\">\r\n\t\t\t\t<font face=\"" + std::string(kFontFaces) +
        "\">\r\n\t\t\t\t<b>" + std::string(label) + "</b>\r\n\t\t\t\t</font>\r\n\t\t\t</td>\r\n\t\t\t<td>\r\n\t\t\t\t" +
        toHtmlText(value) + "\r\n\t\t\t</td>\r\n\t\t</tr>\r\n");
}

void ReportHtmlWriter::endDetailsSection() { write("\t\t</table>\r\n\t</td>\r\n</tr>\r\n\r\n"); }

void ReportHtmlWriter::beginDetailsGrid(std::span<const std::string> headings) {
  // An empty right-aligned label cell comes first, so the grid lines up with the value column of
  // the detail rows above.
  std::string text =
      "\t\t<tr>\r\n\t\t\t<td width=\"200\" align=\"right\">\r\n\t\t\t</td>\r\n\t\t\t<td>\r\n"
      "\t\t\t\t<table border=\"1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"4\">\r\n\t\t\t\t<tr>\r\n";
  for (const std::string& heading : headings) {
    text += "\t\t\t\t\t<td align=\"center\">\r\n\t\t\t\t\t\t<b>" + toHtmlText(heading) + "</b>\r\n\t\t\t\t\t</td>\r\n";
  }
  text += "\t\t\t\t</tr>\r\n";
  write(text);
}

namespace {

std::string gridCell(std::string_view attributes, const std::string& cell) {
  // An empty cell gets a space as its body rather than nothing.
  const std::string body = cell.empty() ? std::string(" ") : toHtmlText(cell);
  return "\t\t\t\t\t<td" + std::string(attributes) + ">\r\n\t\t\t\t\t\t" + body + "\r\n\t\t\t\t\t</td>\r\n";
}

}  // namespace

void ReportHtmlWriter::writeDetailsGridRow(std::span<const std::string> cells, const std::vector<bool>& centred) {
  std::string text = "\t\t\t\t<tr>\r\n";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // A `centred` list shorter than `cells` leaves the extra cells aligned to the default.
    const bool centre = i < centred.size() && centred[i];
    text += gridCell(centre ? " align=\"center\"" : "", cells[i]);
  }
  text += "\t\t\t\t</tr>\r\n";
  write(text);
}

void ReportHtmlWriter::writeDetailsGridSpanRow(std::span<const std::string> cells, int columns) {
  std::string text = "\t\t\t\t<tr>\r\n";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    std::string attributes;
    if (i + 1 == cells.size()) {
      // The last cell spans the remaining columns. With 2 cells and 7 columns it gets colspan 6,
      // so the row covers all 7.
      attributes = " colspan=\"" + std::to_string(columns - static_cast<int>(cells.size()) + 1) + "\"";
    }
    text += gridCell(attributes, cells[i]);
  }
  text += "\t\t\t\t</tr>\r\n";
  write(text);
}

void ReportHtmlWriter::endDetailsGrid() { write("\t\t\t\t</table>\r\n\t\t\t</td>\r\n\t\t</tr>\r\n"); }

void ReportHtmlWriter::endDetailsTable() { write("</table>\r\n"); }

void ReportHtmlWriter::writeTitlePageTextRow(std::string_view title, std::string_view author, std::string_view date,
                                             HtmlHorizontalAlign horizontal, HtmlVerticalAlign vertical,
                                             int height) {
  std::string text = "<tr>\r\n\t<td ";
  if (height != 0) text += "height=" + std::to_string(height) + " ";
  text += std::string("valign=") + verticalName(vertical) + " align=" + horizontalName(horizontal) +
          ">\r\n\t\t<br>\r\n";
  if (!title.empty()) {
    text += "\t\t<font size=\"+3\" face=\"" + std::string(kFontFaces) + "\">" + toHtmlText(title) +
            "</font>\r\n\t\t<br>\r\n";
  }
  // The rule separates the title from the lines below it and appears only when both exist.
  if (!title.empty() && (!author.empty() || !date.empty())) text += "\t\t<hr size=4>\r\n";
  // The author comes from the survey file: escaped like the title, so that
  // a name cannot carry markup or converter comments into the report.
  for (std::string_view line : {author, date}) {
    if (line.empty()) continue;
    text += "\t\t<font size=\"+1\" face=\"" + std::string(kFontFaces) + "\">" + toHtmlText(line) +
            "</font>\r\n\t\t<br>\r\n";
  }
  // A row with no text still gets a non-breaking space as its content.
  if (title.empty() && author.empty() && date.empty()) text += "\t\t&nbsp;\r\n";
  text += "\t\t<br>\r\n\t</td>\r\n</tr>\r\n";
  write(text);
}

void ReportHtmlWriter::writeTitlePageImageRow(std::string_view source, HtmlHorizontalAlign horizontal,
                                              HtmlVerticalAlign vertical, int height, int width,
                                              int pictureHeight) {
  std::string text = "<tr>\r\n\t<td ";
  if (height != 0) text += "height=" + std::to_string(height) + " ";
  text += std::string("align=") + horizontalName(horizontal) + " valign=" + verticalName(vertical) + ">\r\n";
  if (source.empty()) {
    text += "\t\t&nbsp;\r\n";
  } else {
    text += "\t\t<img src=\"" + quoteAttribute(source) + "\" width=" + std::to_string(width) +
            " height=" + std::to_string(pictureHeight) + ">\r\n";
  }
  text += "\t</td>\r\n</tr>\r\n";
  write(text);
}

std::string ReportHtmlWriter::imageSource(const std::string& imagePath, ReportOutputMode mode) const {
  // Paths here have no drive letters, so a source never needs the
  // "file:///" prefix that a drive-letter path would.
  const std::string source = relativePath(outputPath_, imagePath);
  // PDF output keeps relative sources except those that climb out of the output directory. Those
  // switch to an absolute path when it can be built.
  if (mode != ReportOutputMode::Pdf || !source.starts_with("../")) return source;
  bool ok = false;
  const std::string absolute = absolutePath(imagePath, ok);
  return ok ? absolute : source;
}

int ReportHtmlWriter::printableHeight() const {
  // Each term is truncated separately. Example: 1100, 100 and 100 at 96 DPI give 1056 - 96 - 96 =
  // 864.
  return page_.paperHeight * imageDpi_ / 100 - page_.topMargin * imageDpi_ / 100 -
         page_.bottomMargin * imageDpi_ / 100;
}

PixelSize ReportHtmlWriter::reportImageSize(FigureShape shape, int itemOrientation) const {
  // The frame around the picture: the outer table's padding and the inner
  // table's spacing on each side, and a border line of up to two pixels
  // for each of the four table edges crossed.
  const int frame = 2 * (printableWidth_ / 150) + 2 * (printableWidth_ / 100) + 8;
  const int maxWidth = printableWidth_ - frame;

  const bool landscape = (itemOrientation != 0 ? itemOrientation - 1 : page_.defaultOrientation) != 0;
  // In landscape the paper width becomes the page length.
  const int paperLength = landscape ? page_.paperWidth : page_.paperHeight;
  const int pageHeight = (paperLength - page_.topMargin - page_.bottomMargin) * pageDpi_ / 100;
  // What the figure's NEED claims beside the picture, with a caption of
  // three lines (200 characters), and a line each for header and footer.
  const float line = static_cast<float>(pageDpi_) * kLineHeightPerDpi;
  // At 96 DPI and width 624, this is 20 + 12 + 5 lines of about 14.5 + 10, about 114.7, which
  // rounds up to 115 pixels.
  const float overhead = static_cast<float>(printableWidth_ / 30) + static_cast<float>(pageDpi_) * 0.125f +
                         3 * line + static_cast<float>(printableWidth_ / 60) + 2 * line;
  const int maxHeight = pageHeight - static_cast<int>(std::ceil(overhead));

  PixelSize size;
  if (shape == FigureShape::Square) {
    size.width = size.height = std::min(maxWidth, maxHeight);
  } else {
    // Non-square figures keep a 3:2 ratio and are limited by whichever of width and height binds
    // first.
    size.width = std::min(maxWidth, maxHeight * 3 / 2);
    size.height = size.width * 2 / 3;
  }
  // Tiny pages can drive the limits to zero or below, so both sides are clamped to at least 1.
  size.width = std::max(size.width, 1);
  size.height = std::max(size.height, 1);
  return size;
}

// --- Text helpers ---

std::string headerFooterText(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '$': result += "$$"; break;
      case '\\': result += "\\\\"; break;
      case '"': result += "\\\""; break;
      // An "@" directly before PAGE, DATE or TIME becomes "$", so the code is marked; any other
      // "@" is kept as it is.
      case '@': result += startsWithCode(text, i + 1) ? '$' : '@'; break;
      case '-':
        // A backslash goes between two hyphens, so "--" never appears inside the comment text.
        if (!result.empty() && result.back() == '-') result += '\\';
        result += '-';
        break;
      default: result += c; break;
    }
  }
  return result;
}

std::string toHtmlText(std::string_view text) {
  std::string result;
  result.reserve(text.size() + text.size() / 8);
  bool lineStart = true;
  for (const char c : text) {
    // Leading tabs and spaces become non-breaking spaces so that line indentation survives HTML
    // whitespace collapsing. A tab becomes four of them.
    if (lineStart && c == '\t') {
      result += "&nbsp; &nbsp; &nbsp; &nbsp; ";
      continue;
    }
    if (lineStart && c == ' ') {
      result += "&nbsp;";
      continue;
    }
    switch (c) {
      // Each line break restarts leading-whitespace handling for the next line.
      case '\n': result += "<br>\r\n"; lineStart = true; continue;
      case '\r': continue;
      case '&': result += "&amp;"; break;
      case '<': result += "&lt;"; break;
      case '>': result += "&gt;"; break;
      default: result += c; break;
    }
    lineStart = false;
  }
  return result;
}

std::string quoteAttribute(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    // Only double quotes are replaced; the result is meant for double-quoted attribute values.
    if (c == '"') {
      result += "&quot;";
    } else {
      result += c;
    }
  }
  return result;
}

std::string relativePath(const std::string& from, const std::string& to) {
  bool ok = true;
  // A URL target is kept as it is; any other target is resolved first, and a failure returns an
  // empty string.
  const std::string target = to.find("://") != std::string::npos ? to : absolutePath(to, ok);
  if (!ok || target.empty()) return {};
  const std::string base = absolutePath(from, ok);
  // A different first character (another root) gives no common base, so the absolute target is
  // returned.
  if (!ok || base.empty() || base[0] != target[0]) return target;

  std::size_t lastSeparator = std::string::npos;
  // Finds the last separator in the common prefix. Example: base "/out/report/r.html" and target
  // "/out/img/a.png" share "/out/".
  for (std::size_t i = 0; i < base.size() && i < target.size() && base[i] == target[i]; ++i) {
    if (isSeparator(base[i])) lastSeparator = i;
  }
  if (lastSeparator == std::string::npos) return target;
  std::string result;
  for (std::size_t i = lastSeparator + 1; i < base.size(); ++i) {
    // One "../" for each directory left in the base, which gives "../img/a.png" in the example.
    if (isSeparator(base[i])) result += "../";
  }
  return result + target.substr(lastSeparator + 1);
}

PixelSize imageSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes;
  char chunk[65536];
  // The final partial chunk fails read() but still reports its gcount, so it is appended before
  // the loop ends.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Reading stops as soon as the limit is passed, so an oversized file is never fully loaded.
    if (bytes.size() > kMaxImageFileBytes) return {};
  }
  const auto size = imageSize(std::string_view(bytes));
  // Dimensions above the int range are rejected before narrowing, so the returned size never wraps
  // negative.
  if (!size || size.value().width > 0x7fffffff || size.value().height > 0x7fffffff) return {};
  return {static_cast<int>(size.value().width), static_cast<int>(size.value().height)};
}

}  // namespace corvanta
