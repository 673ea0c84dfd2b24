// The HTML of the report items: title page, text, image, graph, and
// (through their own files) details and table.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/named_files.h"
#include "common/number_text.h"
#include "report/output/details_item.h"
#include "graphs/graph_production.h"
#include "report/document/report_items.h"
#include "report/output/table_item.h"

namespace corvanta {

// Only the CrossSection and StretchedTrail subtypes get a Wide figure; every other subtype,
// including any added later, falls back to Square.
FigureShape figureShapeOf(GraphSubType subType) {
  return subType == GraphSubType::CrossSection || subType == GraphSubType::StretchedTrail ? FigureShape::Wide
                                                                                          : FigureShape::Square;
}
namespace {

// True when figNumber is 0. TextItem and ImageItem pass the result straight on to the caption and
// image writers, and TextItem also uses it to decide the trailing line break.
bool numbered(const ReportItem& item) { return item.figNumber == 0; }

// The leading decimal number of a text (blanks, a sign, digits); 0 when
// there is none or it is beyond the range of a long, which keeps it outside
// any percentage either way.
long leadingNumber(const std::string& text) {
  // Skips the same blanks that isspace() skips, so that " 75%" is parsed from "75%" and gives 75.
  const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
  if (start == std::string::npos) return 0;
  const auto number = parseIntegerPrefix<long>(std::string_view(text).substr(start));
  return number ? number->value : 0;
}

// Rounds up, so 37.2 becomes 38. The title page's space estimate then never comes out smaller than
// the fractional line heights it adds up.
int ceilToInt(float value) { return static_cast<int>(std::ceil(value)); }

}  // namespace

// --- Every item ---

ReportItemLayout ReportItem::layout() const {
  // A plain copy of four fields, so the caller gets a snapshot that does not follow later edits to
  // the item.
  ReportItemLayout layout;
  layout.figNumber = figNumber;
  layout.pageBreak = pageBreak;
  layout.orientation = orientation;
  layout.caption = caption;
  return layout;
}

// A base item writes nothing and returns false, so it never counts as report content.
bool ReportItem::writeHtml(const ReportHtmlContext&) const { return false; }

namespace {

GraphSettings settingsOrDefaults(const GraphSettings* graphs, const ReportHtmlWriter& writer) {
  // The caller's settings are copied. Without any settings, defaults are used with only the unit
  // taken from the writer's units setting.
  if (graphs != nullptr) return *graphs;
  GraphSettings defaults;
  defaults.unit = displayUnitFromSetting(writer.units());
  return defaults;
}

}  // namespace

// The item is cloned, so the wrapper owns its own copy. A null survey is replaced by an empty
// Survey, so *survey_ can always be dereferenced. The settings are copied into a shared const
// object, or left null.
ReportItemHtml::ReportItemHtml(const ReportItem& item, std::shared_ptr<const Survey> survey,
                               const GraphSettings* graphs)
    : item_(item.clone()),
      survey_(survey != nullptr ? std::move(survey) : std::make_shared<const Survey>()),
      graphs_(graphs != nullptr ? std::make_shared<const GraphSettings>(*graphs) : nullptr) {}

bool ReportItemHtml::writeHtml(ReportHtmlWriter& writer, ReportOutputMode mode, const std::string& imagePath) {
  // Messages gathered in preparePicture(), possibly on a worker thread, are shown here on the
  // writing thread. Showing them here keeps them in item order.
  if (prepared_ && graphs_ != nullptr && graphs_->showMessage) {
    for (const std::string& message : preparedMessages_) graphs_->showMessage(message);
  }
  std::optional<PixelSize> picture;
  // A size is passed only after preparePicture() ran and a picture file was given.
  // GraphItem::writeHtml returns false without it, so a graph whose picture was not drawn or not
  // written shows nothing.
  if (prepared_ && !imagePath.empty()) picture = preparedSize_;
  const ReportHtmlContext context{writer, mode, imagePath, *survey_, *this, graphs_.get(), picture};
  return item_->writeHtml(context);
}

bool ReportItemHtml::drawsPictureAhead() const {
  // Only graph items that say they draw a picture take part in the ahead-drawing done by the
  // report run.
  const auto* graph = dynamic_cast<const GraphItem*>(item_.get());
  return graph != nullptr && graph->drawsPicture();
}

std::optional<Image> ReportItemHtml::preparePicture(const ReportHtmlWriter& writer, ReportOutputMode, Job& job) {
  const auto* graph = dynamic_cast<const GraphItem*>(item_.get());
  // Items that are not graphs produce no picture.
  if (graph == nullptr) return std::nullopt;
  const GraphSettings settings = settingsOrDefaults(graphs_.get(), writer);
  // Messages wait for the writing, which shows them on the report's thread
  // and in the items' order.
  ProducedGraph produced = graph->drawReportPicture(*survey_, settings, writer, job);
  preparedMessages_ = std::move(produced.messages);
  // The size is cleared first and set only when a picture came back. prepared_ is still set when
  // there is no picture, so the graph's messages are shown anyway.
  preparedSize_.reset();
  if (produced.picture) preparedSize_ = graph->reportPictureSize(writer);
  prepared_ = true;
  return std::move(produced.picture);
}

void ReportItemHtml::pictureNotWritten(const std::string& reason) {
  // Clearing the size makes writeHtml() pass no picture size, so the graph writes no figure. The
  // reason is queued with the other messages, to be shown at writing time.
  preparedSize_.reset();
  preparedMessages_.push_back("The picture of the graph \"" + item_->title + "\" could not be written: " + reason);
}

// `program` is taken by value. Only the margins, header, footer and default orientation come from
// the properties item; every other field keeps the program's value.
ReportPageSetup reportPageSetup(const PropertiesItem& properties, ReportPageSetup program) {
  program.leftMargin = properties.leftMargin;
  program.rightMargin = properties.rightMargin;
  program.topMargin = properties.topMargin;
  program.bottomMargin = properties.bottomMargin;
  program.header = properties.header;
  program.footer = properties.footer;
  program.defaultOrientation = properties.defaultOrientation;
  return program;
}

namespace {

// The picture file of a title page or an image item, where the report
// looks for it, with its pixel size. A picture that cannot be read is
// shown as 0 x 0 (the item is still written, as the report program does)
// and the user is told through the report's message callback.
struct ItemPicture {
  std::string path;
  PixelSize size;
};

// Without graph settings the report path is empty, so the file is looked up relative to that empty
// path.
ItemPicture itemPicture(const ReportHtmlContext& context, const std::string& imageFile, std::string_view itemName) {
  const std::string reportPath = context.graphs != nullptr ? context.graphs->reportPath : std::string();
  ItemPicture picture{fileBesideReport(reportPath, imageFile), {}};
  picture.size = imageSize(picture.path);
  // A 0 x 0 size is taken as unreadable. The user is told only when a message callback exists;
  // otherwise the item is written silently.
  if (picture.size.width == 0 && picture.size.height == 0 && context.graphs != nullptr &&
      context.graphs->showMessage) {
    context.graphs->showMessage("The picture \"" + picture.path + "\" of the " + std::string(itemName) +
                                " could not be read; it is shown 0 x 0.");
  }
  return picture;
}

}  // namespace

// --- Text ---

bool TextItem::writeHtml(const ReportHtmlContext& context) const {
  // An item with neither title nor text returns false and writes nothing, not even its frame.
  if (title.empty() && text.empty()) return false;
  ReportHtmlWriter& writer = context.writer;
  writer.beginItem(context.self, context.mode);
  // The spacer separates the item from the one above, so it is left out at the top of a page.
  if (!writer.atPageStart()) writer.writeSpacer(1);
  if (!title.empty()) writer.writeTitleBlock(title);

  // isHtml == 1 passes the text through as HTML. Any other value converts it to HTML text first.
  const std::string body = isHtml == 1 ? text : toHtmlText(text);
  const long percent = leadingNumber(width);
  // A width outside 1..100 is shown as 100%. For example, "150" gives 100, "abc" gives 0 and then
  // 100, and "40%" gives 40.
  const long shownWidth = percent < 1 || percent > 100 ? 100 : percent;
  const char* align = justify == 1 ? "center" : justify == 2 ? "right" : "left";
  const char* fontSizes[] = {"-2", "-1", nullptr, "+1", "+2"};
  // fontSize 0..4 maps to -2..+2. Size 2, and any value out of range, emit no font tag at all.
  const char* font = fontSize >= 0 && fontSize <= 4 ? fontSizes[fontSize] : nullptr;

  std::string html = "<table border=" + std::string(noBorder == 0 ? "1" : "0") + " width=\"" +
                     std::to_string(shownWidth) + "%\" align=center cellspacing=0 cellpadding=10>\r\n";
  html += "<tr align=" + std::string(align) + ">\r\n\t<td>\r\n";
  if (font != nullptr) html += "\t\t<font size=\"" + std::string(font) + "\">\r\n";
  html += "\t\t" + body + "\r\n";
  if (font != nullptr) html += "\t\t</font>\r\n";
  html += "\t</td>\r\n</tr>\r\n</table>\r\n";
  // The extra break follows only a bordered table whose figNumber is not 0.
  if (noBorder == 0 && !numbered(*this)) html += "<br>\r\n";
  writer.write(html);
  writer.writeCaption(numbered(*this), caption, false);
  writer.endItem(context.self, context.mode);
  return true;
}

// --- Image ---

bool ImageItem::writeHtml(const ReportHtmlContext& context) const {
  if (imageFile.empty()) return false;
  ReportHtmlWriter& writer = context.writer;
  const ItemPicture file = itemPicture(context, imageFile, "image item");
  const PixelSize picture = file.size;
  const int dpi = writer.imageDpi();
  const int printable = writer.printableHeight();
  // The title takes 7/12 of an inch in dots; at 96 dpi that is 56.
  const int titleHeight = title.empty() ? 0 : dpi * 7 / 12;
  int cellHeight = 0;  // 0: no height, the picture at the top
  // Location 7 fills the page below the title, and location 1 gives no height. Every other value
  // puts the picture's middle near the page's middle, since the cell is aligned to the bottom. For
  // example, with dpi 96, printable 900, a 300-pixel picture and a title: 16 + 450 + 150 - 56 =
  // 560.
  if (imageLocation == 7) {
    cellHeight = printable - titleHeight;
  } else if (imageLocation != 1) {
    cellHeight = dpi / 6 + printable / 2 + picture.height / 2 - titleHeight;
  }

  writer.beginItem(context.self, context.mode);
  if (!title.empty()) writer.writeTitleBlock(title);
  writer.write("<table border=0 align=center cellspacing=0 cellpadding=10>\r\n");
  // A picture taller than the page leaves no room below it: it then stands
  // at the top like a "Top" picture, so that the table stays whole.
  if (cellHeight >= 2) {
    writer.write("<tr>\r\n\t<td height=" + std::to_string(cellHeight) + " valign=bottom>\r\n");
  } else {
    writer.write("<tr>\r\n\t<td valign=bottom>\r\n");
  }
  writer.writeCenteredImage(writer.imageSource(file.path, context.mode), numbered(*this), caption, picture.width,
                            picture.height);
  writer.write("\t</td>\r\n</tr>\r\n</table>\r\n");
  writer.endItem(context.self, context.mode);
  return true;
}

// --- Title page ---

bool TitlePageItem::writeHtml(const ReportHtmlContext& context) const {
  const SurveyProperties& survey = context.survey.properties;
  // Empty item texts fall back to the survey's name, surveyor, or date and time. Each one is
  // dropped entirely when its include flag is 0.
  const std::string titleText = includeTitle != 0 ? (title.empty() ? survey.name : title) : std::string();
  const std::string authorText = includeAuthor != 0 ? (author.empty() ? survey.surveyor : author) : std::string();
  const std::string dateText =
      includeDate != 0 ? (date.empty() ? longDateTimeText(survey.date, survey.time) : date) : std::string();
  // A date alone does not make a title page.
  if (imageFile.empty() && titleText.empty() && authorText.empty()) return false;

  ReportHtmlWriter& writer = context.writer;
  // Positions: 0 "Upper Left" .. 8 "Lower Right"; any other value is the
  // default, "Above Center".
  const int position = imageLocation >= 0 && imageLocation <= 8 ? imageLocation : 3;
  // The nine positions form a 3 x 3 grid. Positions 0..2 are the top row and 6..8 the bottom; 0
  // and 6 are left, and 2 and 8 are right.
  const bool top = position <= 2;
  const bool bottom = position >= 6;
  const bool left = position == 0 || position == 6;
  const bool right = position == 2 || position == 8;
  const bool withImage = !imageFile.empty();

  HtmlHorizontalAlign textAlign = HtmlHorizontalAlign::Center;
  HtmlHorizontalAlign imageAlign = HtmlHorizontalAlign::Center;
  if (left) {
    imageAlign = HtmlHorizontalAlign::Left;
    // With an image in a side column the text aligns to the opposite side. Without an image it
    // follows the column itself.
    textAlign = withImage ? HtmlHorizontalAlign::Right : HtmlHorizontalAlign::Left;
  } else if (right) {
    imageAlign = HtmlHorizontalAlign::Right;
    textAlign = withImage ? HtmlHorizontalAlign::Left : HtmlHorizontalAlign::Right;
  }

  const float line = writer.lineHeight();
  // The estimate starts at two lines. It adds one gap line when a title is followed by author or
  // date, and one line per started 30 characters of each text. For example, a 45-character title
  // and a 10-character author give 2 + 1 + 2 + 1 = 6 lines.
  float textHeight = 2 * line;
  if (!titleText.empty() && (!authorText.empty() || !dateText.empty())) textHeight += line;
  for (const std::string* text : {&titleText, &authorText, &dateText}) {
    if (!text->empty()) textHeight += static_cast<float>(static_cast<int>(text->size()) / 30 + 1) * line;
  }
  int available = writer.printableHeight() - ceilToInt(textHeight);
  // Header and footer lines are subtracted only when this is not the first item.
  if (!writer.firstItem()) {
    if (!writer.page().header.empty()) available -= ceilToInt(line);
    if (!writer.page().footer.empty()) available -= ceilToInt(line);
  }
  const int halfText = ceilToInt(textHeight / 2);

  writer.beginItem(context.self, context.mode);
  writer.write("<table width=\"80%\" border=0 align=center cellspacing=0 cellpadding=0>\r\n");
  const auto textRow = [&](HtmlVerticalAlign vertical, int height) {
    // Negative heights, from pictures taller than the space left, are clamped to 0.
    writer.writeTitlePageTextRow(titleText, authorText, dateText, textAlign, vertical, std::max(height, 0));
  };
  if (withImage) {
    const ItemPicture file = itemPicture(context, imageFile, "title page");
    const PixelSize picture = file.size;
    const std::string source = writer.imageSource(file.path, context.mode);
    const auto imageRow = [&](HtmlVerticalAlign vertical, int height) {
      writer.writeTitlePageImageRow(source, imageAlign, vertical, std::max(height, 0), picture.width,
                                    picture.height);
    };
    const int ih = picture.height;
    if (top) {
      // A top image gets a row of its own height. The text row then takes half the text plus half
      // of what remains.
      imageRow(HtmlVerticalAlign::Center, ih);
      textRow(HtmlVerticalAlign::Bottom, halfText + (available - ih) / 2);
    } else if (position == 3) {
      imageRow(HtmlVerticalAlign::Center, available / 2);
      textRow(HtmlVerticalAlign::Center, 0);
    } else if (position == 4) {
      textRow(HtmlVerticalAlign::Center, available / 2 - ih / 2);
      imageRow(HtmlVerticalAlign::Bottom, 0);
    } else if (position == 5) {
      // min() keeps the text row from pushing a tall image below the available space.
      textRow(HtmlVerticalAlign::Center, std::min(available * 3 / 4 - ih / 2, available - ih));
      imageRow(HtmlVerticalAlign::Center, 0);
    } else if (bottom) {
      // The text row takes all the space the image does not, which puts the image at the bottom.
      textRow(HtmlVerticalAlign::Center, available - ih);
      imageRow(HtmlVerticalAlign::Center, 0);
    }
  } else if (top) {
    textRow(HtmlVerticalAlign::Center, 0);
  } else if (position == 3) {
    // With no image the text is placed by its row's height and vertical alignment only.
    textRow(HtmlVerticalAlign::Center, available / 2);
  } else if (position == 4) {
    textRow(HtmlVerticalAlign::Bottom, available / 2 + halfText);
  } else if (position == 5) {
    textRow(HtmlVerticalAlign::Bottom, available * 3 / 4 + halfText);
  } else {
    textRow(HtmlVerticalAlign::Bottom, available);
  }
  writer.write("</table>\r\n");
  writer.endItem(context.self, context.mode);
  return true;
}

// --- Details and table ---

bool DetailsItem::writeHtml(const ReportHtmlContext& context) const { return writeDetailsHtml(*this, context); }

bool TableItem::writeHtml(const ReportHtmlContext& context) const { return writeTableHtml(*this, context); }

// --- Graph ---

PixelSize GraphItem::reportPictureSize(const ReportHtmlWriter& writer) const {
  return writer.reportImageSize(figureShapeOf(subType()), orientation);
}

ProducedGraph GraphItem::drawReportPicture(const Survey& survey, const GraphSettings& settings,
                                           const ReportHtmlWriter& writer, Job& job) const {
  // A graph that draws no picture returns an empty result, so preparePicture() returns no image
  // and records no size.
  if (!drawsPicture()) return {};
  const PixelSize size = reportPictureSize(writer);
  // The picture is drawn at the pixel size the writer gives for this figure shape and orientation,
  // so the file matches the size written into the HTML.
  return produceGraph(*this, title, survey, settings, size.width, size.height, GraphTarget::Report, job);
}

bool GraphItem::writeHtml(const ReportHtmlContext& context) const {
  // Both a picture size and a file path are needed; without either the graph counts as having no
  // content.
  if (!context.pictureSize || context.imagePath.empty()) return false;
  context.writer.writeFigure(context.self, context.mode, context.imagePath, context.pictureSize->width,
                             context.pictureSize->height);
  return true;
}

}  // namespace corvanta
