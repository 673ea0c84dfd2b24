#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/graph_options.h"
#include "analysis/value_extraction.h"
#include "common/job.h"
#include "common/survey.h"
#include "graphs/graph_keys.h"
#include "report/output/html_writer.h"

namespace corvanta {

class ReportKeyReader;
class ReportKeyWriter;
struct GraphSettings;
struct ProducedGraph;

// The kinds of report items, with the codes the item list and the icons use.
enum class ReportItemKind : int {
  Properties = 1,
  TitlePage = 2,
  Details = 3,
  Graph = 4,
  Table = 5,
  Text = 6,
  Image = 7,
};

// The "Type" value of a kind: "Properties", "TitlePage", "Details", "Graph",
// "Table", "Text", "Image".
std::string_view reportItemTypeName(ReportItemKind kind);
// The kind of a "Type" value (exact spelling), or nothing.
std::optional<ReportItemKind> reportItemKindOf(std::string_view typeName);

// A local date and time, as new details items take it.
struct LocalDateTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};
LocalDateTime currentLocalDateTime();
std::string formatSurveyDate(const LocalDateTime& when);  // "2026/03/09"
std::string formatSurveyTime(const LocalDateTime& when);  // "07:05"

// What the defaults of a new item depend on: the display unit (lengths of
// cross sections and stretched trails) and the moment of creation (the date
// and time of a details item).
struct ReportItemDefaults {
  DisplayUnit displayUnit = DisplayUnit::Feet;
  LocalDateTime now;
};

// Where an item writes its keys: the key lines and the moment that an empty
// details date is replaced by.
struct ReportItemWriteContext {
  ReportKeyWriter& keys;
  LocalDateTime now;
};

// What an item's HTML is written with: the writer and the mode of the
// run, the picture file of a graph (empty for other kinds), the survey the
// report analyses, the item as the writer's beginItem and endItem take it,
// what graphs are drawn with (null: the defaults, with the writer's unit),
// and the size of the picture drawn for a graph into its picture file
// (none: the graph has no picture).
struct ReportHtmlContext {
  ReportHtmlWriter& writer;
  ReportOutputMode mode;
  const std::string& imagePath;
  const Survey& survey;
  const ReportHtmlItem& self;
  const GraphSettings* graphs = nullptr;
  std::optional<PixelSize> pictureSize;
};

// The base of all report items. An item's text block, written into the
// report file and onto the clipboard, is its "Type" line (and for a graph its
// "SubType" line), its own keys, and the four standard options "FigNumber",
// "PageBreak", "Orientation" and "Caption".
class ReportItem {
 public:
  virtual ~ReportItem() = default;
  ReportItem(const ReportItem&) = default;
  ReportItem& operator=(const ReportItem&) = default;

  ReportItemKind kind() const { return kind_; }
  // Index into the item list's icons: always the kind's code.
  int iconIndex() const { return static_cast<int>(kind_); }
  std::string_view typeName() const { return reportItemTypeName(kind_); }
  // The row text of an item whose title is empty.
  virtual std::string defaultRowText() const;

  // Writes the whole text block; every line ends in a line feed.
  void writeBlock(ReportItemWriteContext& context) const;
  std::string textBlock(const LocalDateTime& now = currentLocalDateTime()) const;
  // Reads the keys that follow the "Type" (and "SubType") line, the
  // standard options included. False when a key is missing or refused; the
  // reader holds the message. The reader's file version decides which keys
  // an older file holds; keys it lacks keep their defaults.
  bool readKeys(ReportKeyReader& reader);

  virtual std::unique_ptr<ReportItem> clone() const = 0;

  // The standard options as the report writer reads them.
  ReportItemLayout layout() const;
  // Appends the item's HTML; returns whether it showed anything useful
  // (what makes a report have content). Kinds without HTML of their own
  // (the properties item) write nothing.
  virtual bool writeHtml(const ReportHtmlContext& context) const;

  std::string title;         // also the row text when not empty
  std::int32_t figNumber;    // 0: the item gets a figure number ("Yes"), 1: not ("No")
  std::int32_t pageBreak;    // 0 as needed, 1 before the item, 2 after it
  std::int32_t orientation;  // 0 the report's default, 1 portrait, 2 landscape
  std::string caption;       // figure caption
  bool checked = true;       // included in the generated report

 protected:
  ReportItem(ReportItemKind kind, std::int32_t figNumberDefault, std::int32_t pageBreakDefault,
             std::int32_t orientationDefault);

  // The lines between "Type" and the standard options.
  virtual void writeTypeLines(ReportKeyWriter& keys) const;
  virtual void writeOwnKeys(ReportItemWriteContext& context) const = 0;
  virtual bool readOwnKeys(ReportKeyReader& reader) = 0;

 private:
  ReportItemKind kind_;
};

// The report-wide settings and the survey file; always row 0.
class PropertiesItem final : public ReportItem {
 public:
  PropertiesItem();
  std::string defaultRowText() const override { return "Global Properties"; }
  std::unique_ptr<ReportItem> clone() const override { return std::make_unique<PropertiesItem>(*this); }

  std::string surveyFile;              // "SurveyFile"
  std::string mapImage;                // "FloorPlanImageReport": replaces the survey's map image
  std::int32_t defaultOrientation = 0; // "DefaultOrientation": 0 portrait, 1 landscape
  std::string header;                  // "Header"
  std::string footer = "@PAGE of @PAGES";  // "Footer"
  // Margins in hundredths of an inch.
  std::int32_t leftMargin = 100;
  std::int32_t rightMargin = 100;
  std::int32_t topMargin = 50;
  std::int32_t bottomMargin = 50;

 protected:
  void writeOwnKeys(ReportItemWriteContext& context) const override;
  bool readOwnKeys(ReportKeyReader& reader) override;
};

// Margins as the properties pane shows and takes them: inches when the
// display unit is feet, millimetres when it is metres.
std::string formatMargin(std::int32_t hundredthsOfInch, DisplayUnit unit);   // "%01.2f": "1.00", "25.40"
// A typed margin: the decimal number (leading part of the text; none gives
// 0) times 100, truncated; millimetres then go to hundredths of an inch
// (factor 0.03937, rounded to nearest); clamped to 0..1000. The number is
// first rounded to millionths, so that a typed 1.15, which binary floating
// point holds as 1.1499999..., gives 115 and not 114.
std::int32_t parseMargin(std::string_view text, DisplayUnit unit);
// One spin step up (+1) or down (-1) from the shown value: 0.05 inch or
// 1 millimetre; above 10 inches (200 mm) wraps to 0, below 0 wraps to 10
// inches (200 mm).
double stepMargin(double shown, int direction, DisplayUnit unit);

class TitlePageItem final : public ReportItem {
 public:
  TitlePageItem();
  std::string defaultRowText() const override { return "Title Page"; }
  std::unique_ptr<ReportItem> clone() const override { return std::make_unique<TitlePageItem>(*this); }
  bool writeHtml(const ReportHtmlContext& context) const override;

  // title ("Title"): empty means the survey's name.
  std::string author;                 // "Author": empty means the survey's surveyor
  std::string date;                   // "Date": empty means the survey's date and time
  std::string imageFile;              // "ImageFile"
  std::int32_t imageLocation = 3;     // "ImageLocation": 0 "Upper Left" .. 8 "Lower Right"
  std::int32_t includeTitle = 1;      // "IncludeTitle"
  std::int32_t includeAuthor = 1;     // "IncludeAuthor"
  std::int32_t includeDate = 1;       // "IncludeDate"

 protected:
  void writeOwnKeys(ReportItemWriteContext& context) const override;
  bool readOwnKeys(ReportKeyReader& reader) override;
};

class TextItem final : public ReportItem {
 public:
  TextItem();
  std::string defaultRowText() const override { return "Text"; }
  std::unique_ptr<ReportItem> clone() const override { return std::make_unique<TextItem>(*this); }
  bool writeHtml(const ReportHtmlContext& context) const override;

  std::int32_t isHtml = 0;     // "HTML": 1 the text is HTML, 0 plain text
  std::string text;            // "Text": escaped in the file; reads back with CR LF line breaks
  std::int32_t noBorder = 0;   // "IncludeBorder": 0 border ("Yes"), 1 none ("No")
  std::int32_t fontSize = 2;   // "FontSize": 0 "Extra Small" .. 4 "Extra Large"
  std::int32_t justify = 0;    // "Justify": 0 left, 1 center, 2 right
  std::string width;           // "Width": percent 1..100; anything else means 100

 protected:
  void writeOwnKeys(ReportItemWriteContext& context) const override;
  bool readOwnKeys(ReportKeyReader& reader) override;
};

class ImageItem final : public ReportItem {
 public:
  ImageItem();
  std::string defaultRowText() const override { return "Image"; }
  std::unique_ptr<ReportItem> clone() const override { return std::make_unique<ImageItem>(*this); }
  bool writeHtml(const ReportHtmlContext& context) const override;

  std::string imageFile;            // "ImageFile"
  std::int32_t imageLocation = 1;   // "ImageLocation": 1 "Top", 4 "Center", 7 "Bottom"

 protected:
  void writeOwnKeys(ReportItemWriteContext& context) const override;
  bool readOwnKeys(ReportKeyReader& reader) override;
};

// A text of the details item with its include flag; in the file the flag is
// the value's first character, "1" or "0", and the text follows.
struct IncludedText {
  bool include = true;
  std::string text;
  friend bool operator==(const IncludedText&, const IncludedText&) = default;
};

class DetailsItem final : public ReportItem {
 public:
  explicit DetailsItem(const LocalDateTime& now = currentLocalDateTime());
  std::string defaultRowText() const override { return "Details"; }
  std::unique_ptr<ReportItem> clone() const override { return std::make_unique<DetailsItem>(*this); }
  bool writeHtml(const ReportHtmlContext& context) const override;

  // Empty texts show the survey's values.
  IncludedText name;        // "Name"
  IncludedText company;     // "Company"
  IncludedText contact;     // "Contact"
  IncludedText surveyor;    // "Surveyor"
  // "Date" ("YYYY/MM/DD") and "Time" ("HH:MM") share one include flag, the
  // one of "Time of Survey"; the file repeats it on both lines and the
  // reader takes it from "Date". An empty date is written as the date of
  // writing.
  bool includeDateTime = true;
  std::string date;
  std::string time;
  bool dateFromSurveyFile = true;   // "DateFromSurveyFile"
  IncludedText address;     // "Address"
  IncludedText building;    // "Building"
  IncludedText floor;       // "Floor"
  IncludedText area;        // "Area"
  IncludedText notes;       // "Notes": the text is escaped in the file
  bool totalArea = true;        // "TotalArea"
  bool numPoints = true;        // "NumPoints": survey points and stride info
  bool surveyTrailLength = true;  // "SurveyTrailLen"
  std::int32_t rpInfo = 0;      // "RPInfo": stored and read only
  bool apInfo = true;           // "APInfo"

 protected:
  void writeOwnKeys(ReportItemWriteContext& context) const override;
  bool readOwnKeys(ReportKeyReader& reader) override;
};

class TableItem final : public ReportItem {
 public:
  explicit TableItem(std::string_view name = {});
  std::string defaultRowText() const override { return "Table"; }
  std::unique_ptr<ReportItem> clone() const override { return std::make_unique<TableItem>(*this); }
  bool writeHtml(const ReportHtmlContext& context) const override;

  std::int32_t maxColumns = 10;   // "MaxCols": 1..100, others count as 10
  std::int32_t columnSizeMm = 0;  // "ColSize": 0 fits everything within MaxCols
  std::int32_t rowSizeMm = 0;     // "RowSize": 0 same as the columns
  std::int32_t values = 1;        // "Values": bit mask of the rows shown
  std::int32_t stdDev = 0;        // "StDev": bit mask of the deviations shown

 protected:
  void writeOwnKeys(ReportItemWriteContext& context) const override;
  bool readOwnKeys(ReportKeyReader& reader) override;
};

// A graph of the report: its keys (GraphKeys), its title and the standard
// options.
class GraphItem final : public ReportItem, public GraphKeys {
 public:
  // `name` becomes the title ("Graph" when empty); the insert commands pass
  // the subtype's name.
  GraphItem(GraphSubType subType, std::string_view name, DisplayUnit unit = DisplayUnit::Feet);
  std::string defaultRowText() const override { return std::string(graphSubTypeName(subType())); }
  std::unique_ptr<ReportItem> clone() const override { return std::make_unique<GraphItem>(*this); }
  // Writes the figure of the picture drawn for it (context.pictureSize);
  // false (nothing written) when there is none: the subtypes that draw
  // nothing, and a picture that could not be made.
  bool writeHtml(const ReportHtmlContext& context) const override;
  // Draws the graph's report picture at the size `writer` gives it
  // (reportPictureSize()), in memory, with the messages of the drawing. No
  // picture when the subtype draws nothing, the chart could not be drawn or
  // `job` was cancelled. Reads only the item, the survey and `writer`.
  ProducedGraph drawReportPicture(const Survey& survey, const GraphSettings& settings, const ReportHtmlWriter& writer,
                                  Job& job) const;
  PixelSize reportPictureSize(const ReportHtmlWriter& writer) const;

 protected:
  void writeTypeLines(ReportKeyWriter& keys) const override;
  void writeOwnKeys(ReportItemWriteContext& context) const override;
  bool readOwnKeys(ReportKeyReader& reader) override;
};

// The report picture's shape of a subtype: 3 : 2 for cross sections and
// stretched trails, square for the others.
FigureShape figureShapeOf(GraphSubType subType);

// A new item of a kind with its defaults; for a graph `subType` picks the
// subtype and the graph's name is the subtype's name.
std::unique_ptr<ReportItem> createReportItem(ReportItemKind kind, GraphSubType subType,
                                             const ReportItemDefaults& defaults);

// A report item as the report writer sees it: a copy of the item, the
// survey snapshot the report analyses and a copy of what graphs are drawn
// with (null: the defaults). Nothing it reads can change under it, so a
// report may be written from it on another thread while the document's
// item is edited or its survey reloaded.
class ReportItemHtml final : public ReportHtmlItem {
 public:
  ReportItemHtml(const ReportItem& item, std::shared_ptr<const Survey> survey, const GraphSettings* graphs = nullptr);

  int kind() const override { return static_cast<int>(item_->kind()); }
  bool checked() const override { return item_->checked; }
  ReportItemLayout layout() const override { return item_->layout(); }
  bool writeHtml(ReportHtmlWriter& writer, ReportOutputMode mode, const std::string& imagePath) override;
  // Graphs that draw a picture draw it ahead; their messages are kept and
  // shown, in item order, when the figure is written. A graph not drawn
  // ahead has no picture and writes nothing.
  bool drawsPictureAhead() const override;
  std::optional<Image> preparePicture(const ReportHtmlWriter& writer, ReportOutputMode mode, Job& job) override;
  void pictureNotWritten(const std::string& reason) override;

  const ReportItem& item() const { return *item_; }
  const Survey& survey() const { return *survey_; }

 private:
  std::shared_ptr<const ReportItem> item_;
  std::shared_ptr<const Survey> survey_;
  std::shared_ptr<const GraphSettings> graphs_;
  bool prepared_ = false;
  std::optional<PixelSize> preparedSize_;
  std::vector<std::string> preparedMessages_;
};

// The page of a report: the paper and the unit from the program's settings
// (`program`), margins, header, footer and default orientation from the
// report's properties item.
ReportPageSetup reportPageSetup(const PropertiesItem& properties, ReportPageSetup program);


}  // namespace corvanta
