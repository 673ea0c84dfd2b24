/*
 * Turns report items into blocks of key lines and reads them back, and provides the kind names,
 * the survey date and time text, the margin conversions and a factory for new items. A block is
 * written by writeBlock as the type lines, then the kind's own keys, then the four standard
 * options; readKeys reads the same keys in the same order after the type lines. Each kind lists
 * its keys once in a template that runs with either WriteArchive or ReadArchive, so the write
 * order and the read order cannot drift apart. Version checks inside the templates skip keys that
 * older files lack, and those fields keep their defaults.
 */
#include "report/document/report_items.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/number_text.h"
#include "report/document/report_key_lines.h"

namespace corvanta {

namespace {

// Entry i is the name of the kind whose code is i + 1, so reportItemTypeName and reportItemKindOf
// both depend on this order matching the enum's codes 1..7.
constexpr std::array<std::string_view, 7> kTypeNames = {"Properties", "TitlePage", "Details", "Graph",
                                                        "Table",      "Text",      "Image"};

// Each kind lists its keys once, in a function template instantiated for
// writing (a const item) and for reading; the two archives below give the
// template the same calls. A reading call returns false when the key is
// missing or refused, and the && chains stop at the first such key.
struct WriteArchive {
  // The templates test this with if constexpr to choose branches that exist in only one direction,
  // such as the shared date and time flag and the conversion of old spectrum masks.
  static constexpr bool kReading = false;
  ReportItemWriteContext& context;

  // Writing always reports the current file version, so the version guards in the templates pick
  // the current layout; only reading can see older versions.
  int version() const { return kReportFileVersion; }
  bool text(std::string_view key, const std::string& value) {
    context.keys.writeText(key, value);
    return true;
  }
  bool escaped(std::string_view key, const std::string& value) {
    context.keys.writeEscapedText(key, value);
    return true;
  }
  bool integer(std::string_view key, std::int32_t value) {
    context.keys.writeInteger(key, value);
    return true;
  }
  bool flag(std::string_view key, bool value) {
    context.keys.writeFlag(key, value);
    return true;
  }
  bool included(std::string_view key, const IncludedText& value) {
    // The flag comes first as a single character and the raw text follows, e.g. include true with
    // text "Lab 3" writes "1Lab 3".
    context.keys.writeText(key, (value.include ? "1" : "0") + value.text);
    return true;
  }
  bool includedEscaped(std::string_view key, const IncludedText& value) {
    // Only the text is escaped, and the flag character stays in front, so the reader can strip the
    // flag before it unescapes.
    context.keys.writeText(key, (value.include ? "1" : "0") + escapeReportText(value.text));
    return true;
  }
  // On writing, a key passed to ignored is left out entirely; such legacy keys are only ever
  // consumed when reading.
  bool ignored(std::string_view) { return true; }
};

struct ReadArchive {
  static constexpr bool kReading = true;
  ReportKeyReader& reader;

  // The version of the file being read; it decides which keys the templates ask for.
  int version() const { return reader.fileVersion(); }
  bool text(std::string_view key, std::string& value) { return reader.readText(key, value); }
  bool escaped(std::string_view key, std::string& value) { return reader.readEscapedText(key, value); }
  bool integer(std::string_view key, std::int32_t& value) { return reader.readInteger(key, value); }
  bool flag(std::string_view key, bool& value) { return reader.readFlag(key, value); }
  bool included(std::string_view key, IncludedText& value) {
    std::string raw;
    if (!reader.readText(key, raw)) return false;
    // Any first character other than '1' means excluded, and an empty value reads as excluded with
    // empty text; e.g. "0Lab" gives include false and text "Lab".
    value.include = !raw.empty() && raw.front() == '1';
    value.text = raw.empty() ? std::string() : raw.substr(1);
    return true;
  }
  bool includedEscaped(std::string_view key, IncludedText& value) {
    // Unescaping after the flag is stripped mirrors includedEscaped on writing, which escaped only
    // the text.
    if (!included(key, value)) return false;
    value.text = unescapeReportText(value.text);
    return true;
  }
  // A key whose value is read and dropped.
  bool ignored(std::string_view key) {
    std::string value;
    return reader.readText(key, value);
  }
};

// These are the four options every kind shares; writeBlock and readKeys both handle them after the
// kind's own keys, so they close each block.
template <class Archive, class Item>
bool standardKeys(Archive& a, Item& item) {
  return a.integer("FigNumber", item.figNumber) && a.integer("PageBreak", item.pageBreak) &&
         a.integer("Orientation", item.orientation) && a.text("Caption", item.caption);
}

template <class Archive, class Item>
bool propertiesKeys(Archive& a, Item& item) {
  // Files of version 2 and lower repeat the file version here.
  if (a.version() <= 2 && !a.ignored("FileVersion")) return false;
  // For version 2 and lower, the map image key is skipped and mapImage keeps its default; from
  // version 3 it sits between "SurveyFile" and "DefaultOrientation".
  return a.text("SurveyFile", item.surveyFile) &&
         (a.version() <= 2 || a.text("FloorPlanImageReport", item.mapImage)) &&
         a.integer("DefaultOrientation", item.defaultOrientation) && a.text("Header", item.header) &&
         a.text("Footer", item.footer) && a.integer("LeftMargin", item.leftMargin) &&
         a.integer("RightMargin", item.rightMargin) && a.integer("TopMargin", item.topMargin) &&
         a.integer("BottomMargin", item.bottomMargin);
}

template <class Archive, class Item>
bool titlePageKeys(Archive& a, Item& item) {
  return a.text("Title", item.title) && a.text("Author", item.author) && a.text("Date", item.date) &&
         a.text("ImageFile", item.imageFile) && a.integer("ImageLocation", item.imageLocation) &&
         a.integer("IncludeTitle", item.includeTitle) && a.integer("IncludeAuthor", item.includeAuthor) &&
         a.integer("IncludeDate", item.includeDate);
}

template <class Archive, class Item>
bool textKeys(Archive& a, Item& item) {
  // "IncludeBorder" is stored in noBorder as it is, so 0 in the file means a border is drawn.
  return a.text("Title", item.title) && a.integer("HTML", item.isHtml) && a.escaped("Text", item.text) &&
         a.integer("IncludeBorder", item.noBorder) && a.integer("FontSize", item.fontSize) &&
         a.integer("Justify", item.justify) && a.text("Width", item.width);
}

template <class Archive, class Item>
bool imageKeys(Archive& a, Item& item) {
  return a.text("Title", item.title) && a.text("ImageFile", item.imageFile) &&
         a.integer("ImageLocation", item.imageLocation);
}

template <class Archive, class Item>
bool tableKeys(Archive& a, Item& item) {
  return a.text("Title", item.title) && a.integer("MaxCols", item.maxColumns) &&
         a.integer("ColSize", item.columnSizeMm) && a.integer("RowSize", item.rowSizeMm) &&
         a.integer("Values", item.values) && a.integer("StDev", item.stdDev);
}

// "Date" and "Time" carry one shared include flag.
template <class Archive, class Item>
bool dateTimeKeys(Archive& a, Item& item) {
  if constexpr (Archive::kReading) {
    // On reading, the flag on the "Time" line is read and then discarded; only the flag on "Date"
    // sets includeDateTime.
    IncludedText date;
    IncludedText time;
    if (!a.included("Date", date) || !a.included("Time", time)) return false;
    item.includeDateTime = date.include;
    item.date = std::move(date.text);
    item.time = std::move(time.text);
    return true;
  } else {
    // An empty date is written as the context's moment in formatSurveyDate form; the item itself
    // is const here and stays empty.
    const std::string date = item.date.empty() ? formatSurveyDate(a.context.now) : item.date;
    // The same flag goes on both lines, so the value read back from "Date" matches either line.
    return a.included("Date", IncludedText{item.includeDateTime, date}) &&
           a.included("Time", IncludedText{item.includeDateTime, item.time});
  }
}

template <class Archive, class Item>
bool detailsKeys(Archive& a, Item& item) {
  // dateTimeKeys sits between "Surveyor" and "DateFromSurveyFile", which fixes where the Date and
  // Time lines fall in the block.
  return a.included("Name", item.name) && a.included("Company", item.company) &&
         a.included("Contact", item.contact) && a.included("Surveyor", item.surveyor) && dateTimeKeys(a, item) &&
         a.flag("DateFromSurveyFile", item.dateFromSurveyFile) && a.included("Address", item.address) &&
         a.included("Building", item.building) && a.included("Floor", item.floor) &&
         a.included("Area", item.area) && a.includedEscaped("Notes", item.notes) &&
         a.flag("TotalArea", item.totalArea) && a.flag("NumPoints", item.numPoints) &&
         a.flag("SurveyTrailLen", item.surveyTrailLength) && a.integer("RPInfo", item.rpInfo) &&
         a.flag("APInfo", item.apInfo);
}

template <class Archive, class Item>
bool graphCommonKeys(Archive& a, Item& item) {
  // "Monochrome" exists only in files before version 4, where it is read and dropped; newer files
  // go straight on to "FontSize".
  return a.text("Title", item.title) && a.text("SubTitle", item.subtitle) && a.flag("GridXAxis", item.gridXAxis) &&
         a.flag("GridYAxis", item.gridYAxis) && a.integer("GridStyle", item.gridStyle) &&
         (a.version() >= 4 || a.ignored("Monochrome")) && a.integer("FontSize", item.fontSize) &&
         a.integer("LegendSingleLine", item.legendSingleLine) && a.integer("Legend", item.legend) &&
         a.integer("BorderStyle", item.borderStyle) && a.integer("FrameBGTexture", item.frameBackgroundTexture) &&
         a.integer("FrameBGType", item.frameBackgroundType) &&
         a.integer("GraphBGTexture", item.graphBackgroundTexture) &&
         a.integer("GraphBGType", item.graphBackgroundType) && a.integer("FrameFG", item.frameForeground) &&
         a.integer("FrameBG", item.frameBackground) && a.integer("FrameBGTo", item.frameBackgroundTo) &&
         a.integer("GraphFG", item.graphForeground) && a.integer("GraphBG", item.graphBackground) &&
         a.integer("GraphBGTo", item.graphBackgroundTo) && a.integer("XYAxisBG", item.xyAxisBackground) &&
         a.integer("ZAxisBG", item.zAxisBackground);
}

template <class Archive, class Item>
bool axisRangeKeys(Archive& a, Item& item) {
  return a.integer("XAxisRangeMin", item.xAxisRangeMinMm) && a.integer("XAxisRangeMax", item.xAxisRangeMaxMm) &&
         a.integer("YAxisRangeMin", item.yAxisRangeMinMm) && a.integer("YAxisRangeMax", item.yAxisRangeMaxMm);
}

template <class Archive, class Item>
bool viewKeys(Archive& a, Item& item) {
  return a.integer("ViewAngle", item.viewAngle) && a.integer("ViewHeight", item.viewHeight) &&
         a.flag("AutoSync", item.autoSync);
}

// The spectrum keys of a contour graph, files of version 9 and later.
template <class Archive, class Item>
bool spectrumKeys(Archive& a, Item& item) {
  // This is reached only for version 9 and later, because contourKeys guards the call.
  if (!a.integer("SpecValueGraphedMax", item.spectrumValueChoice)) return false;
  bool fromMask = false;
  if (a.version() >= 11) {
    if (!a.text("SpecChannelsStr", item.spectrumChannels)) return false;
  } else if constexpr (Archive::kReading) {
    // Versions 9 and 10 stored a bit mask of 2.4 GHz channels.
    std::int32_t mask = 0;
    if (!a.integer("SpecChannels", mask)) return false;
    // The mask is turned into the same channel text that files of version 11 and later store
    // directly.
    item.spectrumChannels = channelsOfSpecChannelsMask(mask);
    fromMask = true;
  }
  if (!a.integer("SpecStartFreq", item.spectrumStartMhz) || !a.integer("SpecEndFreq", item.spectrumEndMhz)) {
    return false;
  }
  // The two ignore flags exist only from version 11; for older files spectrumIgnore24 and
  // spectrumIgnore5 keep their defaults.
  if (a.version() >= 11 &&
      (!a.flag("SpecIgnore24GHz", item.spectrumIgnore24) || !a.flag("SpecIgnore5GHz", item.spectrumIgnore5))) {
    return false;
  }
  if constexpr (Archive::kReading) {
    // When an old mask named at least one channel, the start and end frequencies just read are
    // overwritten with 0; an empty channel list keeps them.
    if (fromMask && !item.spectrumChannels.empty()) {
      item.spectrumStartMhz = 0;
      item.spectrumEndMhz = 0;
    }
  }
  return a.integer("TypeWiFi", item.valueSourceChoice) && a.integer("GraphSizeFP", item.graphSizeChoice);
}

template <class Archive, class Item>
bool contourKeys(Archive& a, Item& item, bool threeD) {
  // Each parenthesised group evaluates to true without reading when its subtype or version does
  // not apply. E.g. a 2D contour from a version 7 file skips the Trans keys, reads ValueToPlot,
  // APsToInclude, DataPointsIncluded, the axis ranges and the legend thresholds, skips the
  // spectrum keys (v < 9), and reads ContourStyleLines and LabelDataPoints without
  // EstimateAPLocation (v < 12).
  const int v = a.version();
  const bool twoD = !threeD;
  return (!twoD || v < 8 ||
          (a.flag("TransAutoDetect", item.transAutoDetect) &&
           a.flag("TransBkgrdTrans", item.transBackgroundTransparent) &&
           a.integer("TransOverlay", item.transOverlayPercent))) &&
         a.integer("ValueToPlot", item.valueToPlot) &&
         (v < 6 ||
          (a.text("APsToInclude", item.apsToInclude) && a.integer("DataPointsIncluded", item.dataPointsIncluded))) &&
         (!threeD || viewKeys(a, item)) && axisRangeKeys(a, item) &&
         (!threeD || (a.integer("ZAxisRangeMin", item.zAxisRangeMin) &&
                      a.integer("ZAxisRangeMax", item.zAxisRangeMax))) &&
         (v < 5 || (a.integer("LegendThresLeft", item.legendThresholdLeft) &&
                    a.integer("LegendThresRight", item.legendThresholdRight))) &&
         a.integer("ContourRegions", item.contourRegions) && a.integer("DetailLevel", item.detailLevel) &&
         (!threeD ||
          (a.integer("ContourSurface", item.contourSurface) &&
           a.integer("2DContourLocationNone", item.contour2DLocation) &&
           a.integer("2DContourStyleLines", item.contour2DStyle) &&
           a.integer("IncludeSkirtYes", item.includeSkirtChoice) &&
           a.integer("ShadingStyleWhite", item.shadingStyleChoice))) &&
         a.integer("WireFrame", item.wireFrameColour) && a.integer("LegendColor1", item.legendColour1) &&
         a.integer("LegendColor2", item.legendColour2) && a.integer("LegendColor3", item.legendColour3) &&
         (v < 9 || spectrumKeys(a, item)) && (!threeD || a.integer("SurfaceColor", item.surfaceColour)) &&
         (!twoD || (a.integer("ContourStyleLines", item.contourStyle) &&
                    a.integer("LabelDataPoints", item.labelDataPointsChoice) &&
                    (v < 12 || a.flag("EstimateAPLocation", item.estimateApLocation))));
}

template <class Archive, class Item>
bool crossSectionKeys(Archive& a, Item& item) {
  // This "Orientation" is the cross section's own and is stored in crossSectionOrientation.
  // standardKeys later writes the item's standard "Orientation" too, so a cross-section block
  // holds that key name twice.
  return a.integer("CrossSectionDepth", item.crossSectionDepthMm) && a.integer("RangeMin", item.rangeMin) &&
         a.integer("RangeMax", item.rangeMax) && a.integer("GraphType", item.graphType) &&
         a.integer("Values", item.values) && a.integer("StDev", item.stdDev) && a.flag("AutoSync", item.autoSync) &&
         a.integer("Orientation", item.crossSectionOrientation) &&
         a.integer("CrossSectionLocation", item.crossSectionLocationMm) && a.integer("CellSize", item.cellSizeMm);
}

template <class Archive, class Item>
bool scatterKeys(Archive& a, Item& item) {
  return viewKeys(a, item) && axisRangeKeys(a, item) && a.integer("ZAxisRangeMin", item.zAxisRangeMin) &&
         a.integer("ZAxisRangeMax", item.zAxisRangeMax) && a.integer("Values", item.values) &&
         a.integer("GraphType", item.graphType);
}

template <class Archive, class Item>
bool stretchedKeys(Archive& a, Item& item) {
  return a.integer("CellSize", item.cellSizeMm) && a.integer("RangeMin", item.rangeMin) &&
         a.integer("RangeMax", item.rangeMax) && a.integer("GraphType", item.graphType) &&
         a.integer("Values", item.values) && a.integer("StDev", item.stdDev);
}

template <class Archive, class Item>
bool areaPlotKeys(Archive& a, Item& item) {
  const int v = a.version();
  // The same guard pattern as contours applies: keys added in versions 6, 7 and 9 are skipped for
  // older files and keep their defaults.
  return a.integer("CoverageArea", item.coverageAreaChoice) && a.integer("APCoverage", item.apCoverage) &&
         a.integer("ChannelCoverage", item.channelCoverage) && a.integer("DataRateCoverage", item.dataRateCoverage) &&
         a.integer("SurveyTrail", item.surveyTrail) && a.integer("ReferencePoints", item.referencePoints) &&
         a.integer("AccessPoints", item.accessPointLabelsChoice) &&
         (v < 6 || a.text("APsToInclude", item.apsToInclude)) && (v < 7 || a.integer("MinSignal", item.minSignalDbm)) &&
         (v < 9 || (a.integer("SpectrumCoverageYes", item.spectrumCoverageChoice) &&
                    a.integer("GraphSizeFP", item.graphSizeChoice) && axisRangeKeys(a, item)));
}

template <class Archive, class Item>
bool graphKeys(Archive& a, Item& item, GraphSubType subType) {
  // The common keys come first for every subtype. The subtype is the item's own, so a reader must
  // construct the GraphItem with the right subtype before it calls readKeys.
  if (!graphCommonKeys(a, item)) return false;
  switch (subType) {
    case GraphSubType::Contour2D:
      return contourKeys(a, item, false);
    case GraphSubType::Contour3D:
      return contourKeys(a, item, true);
    case GraphSubType::CrossSection:
      return crossSectionKeys(a, item);
    case GraphSubType::Scatter3D:
      return scatterKeys(a, item);
    case GraphSubType::StretchedTrail:
      return stretchedKeys(a, item);
    case GraphSubType::AreaPlot:
      return areaPlotKeys(a, item);
    // These two subtypes have no keys beyond the common ones.
    case GraphSubType::SurveyTrail:
    case GraphSubType::AccessPointPlot:
      break;
  }
  // Reached by the two keyless subtypes and by any value outside the listed enumerators.
  return true;
}

// Pads to two digits, e.g. hour 7 gives "07".
std::string twoDigits(int value) { return formatInteger(value, 2); }

}  // namespace

std::string_view reportItemTypeName(ReportItemKind kind) {
  // Codes start at 1, so code 1 maps to index 0; any code outside 1..7 gives an empty view.
  const int index = static_cast<int>(kind) - 1;
  if (index < 0 || index >= static_cast<int>(kTypeNames.size())) return {};
  return kTypeNames[static_cast<std::size_t>(index)];
}

std::optional<ReportItemKind> reportItemKindOf(std::string_view typeName) {
  for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
    // The comparison is exact and case-sensitive, and the index plus one is the code; e.g. "Graph"
    // at index 3 gives kind 4.
    if (kTypeNames[i] == typeName) return static_cast<ReportItemKind>(i + 1);
  }
  return std::nullopt;
}

LocalDateTime currentLocalDateTime() {
  // localtime_r is the POSIX thread-safe variant. The tm fields count years from 1900 and months
  // from 0, hence the offsets below.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

std::string formatSurveyDate(const LocalDateTime& when) {
  // The year is padded to four digits and the month and day to two, joined by slashes.
  return formatInteger(when.year, 4) + "/" + formatInteger(when.month, 2) + "/" + formatInteger(when.day, 2);
}

std::string formatSurveyTime(const LocalDateTime& when) { return twoDigits(when.hour) + ":" + twoDigits(when.minute); }

// --- ReportItem ---

ReportItem::ReportItem(ReportItemKind kind, std::int32_t figNumberDefault, std::int32_t pageBreakDefault,
                       std::int32_t orientationDefault)
    : figNumber(figNumberDefault), pageBreak(pageBreakDefault), orientation(orientationDefault), kind_(kind) {}

// The base fallback is the bare type name.
std::string ReportItem::defaultRowText() const { return std::string(typeName()); }

// GraphItem extends this with its "SubType" line.
void ReportItem::writeTypeLines(ReportKeyWriter& keys) const { keys.writeText("Type", typeName()); }

void ReportItem::writeBlock(ReportItemWriteContext& context) const {
  writeTypeLines(context.keys);
  writeOwnKeys(context);
  WriteArchive archive{context};
  // The archive's results are not checked here because WriteArchive calls always return true.
  standardKeys(archive, *this);
}

std::string ReportItem::textBlock(const LocalDateTime& now) const {
  std::string out;
  ReportKeyWriter keys(out);
  // The writer fills out, which is returned once the whole block is written.
  ReportItemWriteContext context{keys, now};
  writeBlock(context);
  return out;
}

bool ReportItem::readKeys(ReportKeyReader& reader) {
  // Own keys are read first; a failure there stops before the standard options, and any fields
  // already read stay changed.
  if (!readOwnKeys(reader)) return false;
  ReadArchive archive{reader};
  return standardKeys(archive, *this);
}

// --- Properties ---

PropertiesItem::PropertiesItem() : ReportItem(ReportItemKind::Properties, 1, 0, 0) {}

void PropertiesItem::writeOwnKeys(ReportItemWriteContext& context) const {
  WriteArchive archive{context};
  // The result is dropped because a write archive never fails; the same holds for every
  // writeOwnKeys below.
  propertiesKeys(archive, *this);
}

bool PropertiesItem::readOwnKeys(ReportKeyReader& reader) {
  ReadArchive archive{reader};
  return propertiesKeys(archive, *this);
}

std::string formatMargin(std::int32_t hundredthsOfInch, DisplayUnit unit) {
  // With feet the value is shown in inches, so 100 hundredths shows "1.00"; with metres it is
  // shown in millimetres, so 100 × 25.4 / 100 gives "25.40".
  const double shown = unit == DisplayUnit::Feet ? hundredthsOfInch / 100.0 : hundredthsOfInch * 25.4 / 100.0;
  return formatFixed(shown, 2);
}

std::int32_t parseMargin(std::string_view text, DisplayUnit unit) {
  // The leading decimal number of the text after any blanks, with a point
  // whatever the locale; no number reads as 0.
  const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
  const auto leading = parseDoublePrefix(start == std::string_view::npos ? std::string_view{} : text.substr(start));
  double number = leading ? leading->value : 0.0;
  // NaN or infinity from the parse counts as 0.
  if (!std::isfinite(number)) number = 0.0;
  // Beyond this the result is clamped anyway; it also keeps the conversions
  // below within range.
  number = std::clamp(number, -1.0e6, 1.0e6);
  // The value is rounded to millionths before truncating, so binary error cannot drop a hundredth,
  // but real extra digits are still cut; e.g. "2.349" gives 234.9, then 234.
  const double hundredths = std::trunc(std::round(number * 100.0 * 1.0e6) / 1.0e6);
  double result = hundredths;
  // Millimetres become hundredths of an inch: 25.4 gives 2540, and 2540 × 0.03937 = 99.9998 rounds
  // to 100.
  if (unit == DisplayUnit::Metres) result = std::round(hundredths * 0.03937);
  // Negative results clamp to 0 and large ones to 1000, which is 10 inches.
  return static_cast<std::int32_t>(std::clamp(result, 0.0, 1000.0));
}

double stepMargin(double shown, int direction, DisplayUnit unit) {
  const bool inches = unit == DisplayUnit::Feet;
  const double step = inches ? 0.05 : 1.0;
  const double limit = inches ? 10.0 : 200.0;
  double next = shown + (direction >= 0 ? step : -step);
  // Sums of 0.05 are not exact in binary; a value a hair above the limit is
  // the limit.
  next = std::round(next * 1.0e6) / 1.0e6;
  // E.g. stepping up from 200 mm gives 201, past the limit, so the value wraps to 0; stepping down
  // from 0 gives -1, so it wraps to 200.
  if (next > limit) return 0.0;
  if (next < 0.0) return limit;
  return next;
}

// --- Title page, text, image ---

TitlePageItem::TitlePageItem() : ReportItem(ReportItemKind::TitlePage, 1, 2, 0) {}

void TitlePageItem::writeOwnKeys(ReportItemWriteContext& context) const {
  WriteArchive archive{context};
  titlePageKeys(archive, *this);
}

bool TitlePageItem::readOwnKeys(ReportKeyReader& reader) {
  ReadArchive archive{reader};
  return titlePageKeys(archive, *this);
}

TextItem::TextItem() : ReportItem(ReportItemKind::Text, 1, 0, 0) {}

void TextItem::writeOwnKeys(ReportItemWriteContext& context) const {
  WriteArchive archive{context};
  textKeys(archive, *this);
}

bool TextItem::readOwnKeys(ReportKeyReader& reader) {
  ReadArchive archive{reader};
  return textKeys(archive, *this);
}

ImageItem::ImageItem() : ReportItem(ReportItemKind::Image, 0, 2, 0) {}

void ImageItem::writeOwnKeys(ReportItemWriteContext& context) const {
  WriteArchive archive{context};
  imageKeys(archive, *this);
}

bool ImageItem::readOwnKeys(ReportKeyReader& reader) {
  ReadArchive archive{reader};
  return imageKeys(archive, *this);
}

// --- Details, table ---

DetailsItem::DetailsItem(const LocalDateTime& now)
    : ReportItem(ReportItemKind::Details, 1, 2, 0), date(formatSurveyDate(now)), time(formatSurveyTime(now)) {
  // The title is set in the body because the base constructor does not take it; date and time
  // already start from the given moment.
  title = "Details";
}

void DetailsItem::writeOwnKeys(ReportItemWriteContext& context) const {
  WriteArchive archive{context};
  detailsKeys(archive, *this);
}

bool DetailsItem::readOwnKeys(ReportKeyReader& reader) {
  ReadArchive archive{reader};
  return detailsKeys(archive, *this);
}

TableItem::TableItem(std::string_view name) : ReportItem(ReportItemKind::Table, 0, 2, 0) {
  // An empty name falls back to "Table", so a default-constructed table always gets this title.
  title = name.empty() ? std::string("Table") : std::string(name);
}

void TableItem::writeOwnKeys(ReportItemWriteContext& context) const {
  WriteArchive archive{context};
  tableKeys(archive, *this);
}

bool TableItem::readOwnKeys(ReportKeyReader& reader) {
  ReadArchive archive{reader};
  return tableKeys(archive, *this);
}

// --- Graph ---

GraphItem::GraphItem(GraphSubType subType, std::string_view name, DisplayUnit unit)
    : ReportItem(ReportItemKind::Graph, 0, 2, 0), GraphKeys(subType, unit) {
  // The subtype and unit go to GraphKeys; only the title is settled here, with "Graph" when the
  // name is empty.
  title = name.empty() ? std::string("Graph") : std::string(name);
}

void GraphItem::writeTypeLines(ReportKeyWriter& keys) const {
  ReportItem::writeTypeLines(keys);
  // The subtype's integer code follows the "Type" line and comes before the graph's own keys.
  keys.writeInteger("SubType", static_cast<std::int32_t>(subType()));
}

void GraphItem::writeOwnKeys(ReportItemWriteContext& context) const {
  WriteArchive archive{context};
  graphKeys(archive, *this, subType());
}

bool GraphItem::readOwnKeys(ReportKeyReader& reader) {
  ReadArchive archive{reader};
  // The keys read are those of the subtype fixed at construction.
  return graphKeys(archive, *this, subType());
}

std::unique_ptr<ReportItem> createReportItem(ReportItemKind kind, GraphSubType subType,
                                             const ReportItemDefaults& defaults) {
  switch (kind) {
    case ReportItemKind::Properties:
      return std::make_unique<PropertiesItem>();
    case ReportItemKind::TitlePage:
      return std::make_unique<TitlePageItem>();
    case ReportItemKind::Details:
      return std::make_unique<DetailsItem>(defaults.now);
    case ReportItemKind::Graph:
      // The new graph's title is the subtype's name.
      return std::make_unique<GraphItem>(subType, graphSubTypeName(subType), defaults.displayUnit);
    case ReportItemKind::Table:
      return std::make_unique<TableItem>();
    case ReportItemKind::Text:
      return std::make_unique<TextItem>();
    case ReportItemKind::Image:
      return std::make_unique<ImageItem>();
  }
  // Reached only for a kind value outside the seven enumerators, in which case the caller gets a
  // null pointer.
  return nullptr;
}

}  // namespace corvanta
