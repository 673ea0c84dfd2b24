// Report items: defaults, key order, version rules of single items, the
// details flags, the graph options and the margin conversions.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "report/document/report_file.h"
#include "report/document/report_items.h"
#include "support/comma_locale.h"

namespace corvanta {
namespace {

// Checks that report items write, read and convert their settings as expected. Each test builds
// items with createReportItem or a constructor and writes them with textBlock at the fixed time
// kNow, so any date in a block stays stable. The tests then compare whole blocks or key lists, or
// read blocks back through readAsVersion, which reads Type (and SubType for graphs) before the
// item reads its own keys. Graph tests also turn items into GraphOptions, and the margin tests
// convert hundredths of an inch to shown text and back.
const LocalDateTime kNow{2026, 3, 9, 7, 5};

// Reduces a block to its key names, one per line, by cutting each line at its first colon; a line
// without a colon is kept whole, because find returns npos and substr then takes the rest of the
// line.
std::vector<std::string> keysOf(const std::string& block) {
  std::vector<std::string> keys;
  std::istringstream lines(block);
  std::string line;
  while (std::getline(lines, line)) keys.push_back(line.substr(0, line.find(':')));
  return keys;
}

// Records a test failure when the key is absent but still returns keys.size(), so a comparison
// built on that index fails rather than crashing.
std::size_t indexOf(const std::vector<std::string>& keys, const std::string& key) {
  const auto it = std::find(keys.begin(), keys.end(), key);
  EXPECT_NE(it, keys.end()) << key;
  return static_cast<std::size_t>(it - keys.begin());
}

// Reads a block (with its Type line) as a file of `version` would hold it;
// nothing when it is refused (the failure is added unless `expectFailure`).
std::unique_ptr<ReportItem> readAsVersion(const std::string& block, int version, bool expectFailure = false) {
  // Only the Type line, and SubType for graphs, is read here; every later key is left for the
  // item's readKeys, so the block must keep that order.
  MemoryByteSource source(block);
  ReportKeyReader reader(source);
  // The version chosen here decides which keys readKeys expects, as the version tests below show.
  reader.setFileVersion(version);
  std::string type;
  EXPECT_TRUE(reader.readText("Type", type));
  std::int32_t subType = 0;
  if (type == "Graph") {
    EXPECT_TRUE(reader.readInteger("SubType", subType));
  }
  // The empty context gives the item whatever unit and time createReportItem uses by default; any
  // difference would show up when the round trip compares blocks.
  auto item = createReportItem(*reportItemKindOf(type), static_cast<GraphSubType>(subType), {});
  if (!item->readKeys(reader)) {
    // The reader's line number shows which key stopped the read.
    if (!expectFailure) ADD_FAILURE() << reader.error().message << " at line " << reader.lineNumber();
    return nullptr;
  }
  return item;
}

// Each row gives the expected type name, default row text and the three standard options of a new
// item of that kind.
TEST(ReportItemKinds, DefaultsOfNewItems) {
  struct Case {
    ReportItemKind kind;
    const char* type;
    const char* rowText;
    std::int32_t figNumber, pageBreak, orientation;
  };
  const Case cases[] = {
      {ReportItemKind::Properties, "Properties", "Global Properties", 1, 0, 0},
      {ReportItemKind::TitlePage, "TitlePage", "Title Page", 1, 2, 0},
      {ReportItemKind::Details, "Details", "Details", 1, 2, 0},
      {ReportItemKind::Graph, "Graph", "2D Contour Graph", 0, 2, 0},
      {ReportItemKind::Table, "Table", "Table", 0, 2, 0},
      {ReportItemKind::Text, "Text", "Text", 1, 0, 0},
      {ReportItemKind::Image, "Image", "Image", 0, 2, 0},
  };
  for (const Case& c : cases) {
    const auto item = createReportItem(c.kind, GraphSubType::Contour2D, {DisplayUnit::Feet, kNow});
    EXPECT_EQ(item->kind(), c.kind);
    // The icon index is expected to equal the kind's enum value, so reordering the enum would
    // change icons.
    EXPECT_EQ(item->iconIndex(), static_cast<int>(c.kind));
    EXPECT_EQ(item->typeName(), c.type);
    EXPECT_EQ(reportItemKindOf(c.type), c.kind);
    EXPECT_EQ(item->defaultRowText(), c.rowText) << c.type;
    EXPECT_EQ(item->figNumber, c.figNumber) << c.type;
    EXPECT_EQ(item->pageBreak, c.pageBreak) << c.type;
    EXPECT_EQ(item->orientation, c.orientation) << c.type;
    EXPECT_TRUE(item->checked);
    EXPECT_EQ(item->caption, "");
  }
  // Lookup by type name is case-sensitive, and an empty name matches no kind.
  EXPECT_FALSE(reportItemKindOf("text").has_value());
  EXPECT_FALSE(reportItemKindOf("").has_value());
}

TEST(ReportItemKinds, EveryKindAndSubtypeRoundTripsThroughItsBlock) {
  std::vector<std::unique_ptr<ReportItem>> items;
  // Kinds run from 1 to 7; Graph is skipped here because it is built once per subtype in the next
  // loop.
  for (int kind = 1; kind <= 7; ++kind) {
    if (kind == static_cast<int>(ReportItemKind::Graph)) continue;
    items.push_back(createReportItem(static_cast<ReportItemKind>(kind), GraphSubType::Contour2D, {DisplayUnit::Metres, kNow}));
  }
  for (int subType = 0; subType < kGraphSubTypeCount; ++subType) {
    items.push_back(createReportItem(ReportItemKind::Graph, static_cast<GraphSubType>(subType), {DisplayUnit::Metres, kNow}));
  }
  for (const auto& item : items) {
    const std::string block = item->textBlock(kNow);
    // Each block is read back at the current file version and must write the same block again, so
    // every key written must also be read.
    const auto again = readAsVersion(block, kReportFileVersion);
    ASSERT_NE(again, nullptr) << block;
    EXPECT_EQ(again->textBlock(kNow), block);
    const auto keys = keysOf(block);
    // Five is the Type line plus the four standard keys that every block ends with.
    ASSERT_GE(keys.size(), 5u);
    EXPECT_EQ(keys.front(), "Type");
    const std::vector<std::string> standard(keys.end() - 4, keys.end());
    EXPECT_EQ(standard, (std::vector<std::string>{"FigNumber", "PageBreak", "Orientation", "Caption"}));
  }
}

TEST(PropertiesItemKeys, WrittenInOrder) {
  PropertiesItem item;
  item.surveyFile = "/surveys/a.cvs";
  EXPECT_EQ(item.textBlock(kNow),
            "Type: Properties\nSurveyFile: /surveys/a.cvs\nFloorPlanImageReport: \nDefaultOrientation: 0\nHeader: \n"
            "Footer: @PAGE of @PAGES\nLeftMargin: 100\nRightMargin: 100\nTopMargin: 50\nBottomMargin: 50\n"
            "FigNumber: 1\nPageBreak: 0\nOrientation: 0\nCaption: \n");
}

TEST(PropertiesItemKeys, VersionTwoAndLowerRepeatTheFileVersion) {
  // Blocks of version 2 or lower carry FileVersion right after Type and have no
  // FloorPlanImageReport key; both versions must read this block.
  const std::string old =
      "Type: Properties\nFileVersion: 2\nSurveyFile: s.cvs\nDefaultOrientation: 1\nHeader: h\nFooter: f\n"
      "LeftMargin: 1\nRightMargin: 2\nTopMargin: 3\nBottomMargin: 4\nFigNumber: 1\nPageBreak: 0\nOrientation: 0\n"
      "Caption: \n";
  for (const int version : {1, 2}) {
    const auto item = readAsVersion(old, version);
    ASSERT_NE(item, nullptr);
    const auto& properties = dynamic_cast<const PropertiesItem&>(*item);
    EXPECT_EQ(properties.surveyFile, "s.cvs");
    // A bottom margin of 4, the last margin key, shows every key before FigNumber was read in
    // order.
    EXPECT_EQ(properties.bottomMargin, 4);
  }
}

TEST(TextItemKeys, BodyIsEscapedOnOneLine) {
  TextItem item;
  item.title = "Intro";
  // The CR LF pair is written as the two characters backslash and n, which keeps the body on one
  // line so keysOf and the reader still see one key per line.
  item.text = "one\r\ntwo";
  // Width is held as text, so a non-numeric value is written back unchanged.
  item.width = "abc";
  EXPECT_EQ(item.textBlock(kNow),
            "Type: Text\nTitle: Intro\nHTML: 0\nText: one\\ntwo\nIncludeBorder: 0\nFontSize: 2\nJustify: 0\n"
            "Width: abc\nFigNumber: 1\nPageBreak: 0\nOrientation: 0\nCaption: \n");
  const auto again = readAsVersion(item.textBlock(kNow), kReportFileVersion);
  ASSERT_NE(again, nullptr);
  // Reading back turns the escaped newline into CR LF again.
  EXPECT_EQ(dynamic_cast<const TextItem&>(*again).text, "one\r\ntwo");
}

TEST(TitlePageAndImageKeys, WrittenInOrder) {
  EXPECT_EQ(keysOf(TitlePageItem().textBlock(kNow)),
            (std::vector<std::string>{"Type", "Title", "Author", "Date", "ImageFile", "ImageLocation", "IncludeTitle",
                                      "IncludeAuthor", "IncludeDate", "FigNumber", "PageBreak", "Orientation",
                                      "Caption"}));
  EXPECT_EQ(ImageItem().textBlock(kNow), "Type: Image\nTitle: \nImageFile: \nImageLocation: 1\nFigNumber: 0\n"
                                         "PageBreak: 2\nOrientation: 0\nCaption: \n");
  // Title pages and image items share the ImageLocation key but default it to 3 and 1.
  EXPECT_EQ(TitlePageItem().imageLocation, 3);
}

TEST(DetailsItemKeys, FlagsDatesAndNotes) {
  DetailsItem item(kNow);
  EXPECT_EQ(item.title, "Details");
  // The constructor fills the date as year/month/day and the time as hour:minute from the time it
  // is given.
  EXPECT_EQ(item.date, "2026/03/09");
  EXPECT_EQ(item.time, "07:05");
  item.company = {false, "Velnor"};
  item.includeDateTime = false;
  item.date.clear();
  item.notes = {true, "a\\b\r\nc"};
  item.rpInfo = 1;
  // Written at a later time than kNow, so the filled-in date can be told apart from the
  // constructor's date.
  const std::string block = item.textBlock(LocalDateTime{2027, 12, 31, 23, 59});
  // Each included text is written as a 0 or 1 flag followed by its text: company becomes 0Velnor,
  // the notes' backslash is doubled and CR LF becomes backslash n. Time keeps the constructor's
  // 07:05, because only the cleared date is refilled.
  EXPECT_EQ(block,
            "Type: Details\nName: 1\nCompany: 0Velnor\nContact: 1\nSurveyor: 1\n"
            // An empty date is written as the day of writing; Date and Time
            // share the flag.
            "Date: 02027/12/31\nTime: 007:05\nDateFromSurveyFile: 1\nAddress: 1\nBuilding: 1\nFloor: 1\nArea: 1\n"
            "Notes: 1a\\\\b\\nc\nTotalArea: 1\nNumPoints: 1\nSurveyTrailLen: 1\nRPInfo: 1\nAPInfo: 1\n"
            "FigNumber: 1\nPageBreak: 2\nOrientation: 0\nCaption: \n");
  const auto again = readAsVersion(block, kReportFileVersion);
  ASSERT_NE(again, nullptr);
  const auto& details = dynamic_cast<const DetailsItem&>(*again);
  EXPECT_EQ(details.company, (IncludedText{false, "Velnor"}));
  EXPECT_FALSE(details.includeDateTime);
  // The date filled in while writing is read back as the item's date.
  EXPECT_EQ(details.date, "2027/12/31");
  EXPECT_EQ(details.notes, (IncludedText{true, "a\\b\r\nc"}));
}

TEST(DetailsItemKeys, IncludeFlagIsTheFirstCharacter) {
  struct Case {
    const char* value;
    bool include;
    const char* text;
  };
  // Only a leading 1 means included; any other first character counts as not included and is
  // dropped, so 2Kim gives Kim and Kim gives im. An empty value gives false and empty text.
  const Case cases[] = {{"1Kim", true, "Kim"}, {"0Kim", false, "Kim"}, {"", false, ""},
                        {"1", true, ""},       {"2Kim", false, "Kim"}, {"Kim", false, "im"}};
  DetailsItem base(kNow);
  const std::string block = base.textBlock(kNow);
  for (const Case& c : cases) {
    std::string edited = block;
    // Twelve is the length of the default line Surveyor: 1 plus its newline, which is replaced
    // whole with the case's value.
    edited.replace(edited.find("Surveyor: 1\n"), 12, std::string("Surveyor: ") + c.value + "\n");
    const auto item = readAsVersion(edited, kReportFileVersion);
    ASSERT_NE(item, nullptr) << c.value;
    EXPECT_EQ(dynamic_cast<const DetailsItem&>(*item).surveyor, (IncludedText{c.include, c.text})) << c.value;
  }
}

TEST(TableItemKeys, WrittenInOrder) {
  EXPECT_EQ(TableItem().textBlock(kNow), "Type: Table\nTitle: Table\nMaxCols: 10\nColSize: 0\nRowSize: 0\nValues: 1\n"
                                         "StDev: 0\nFigNumber: 0\nPageBreak: 2\nOrientation: 0\nCaption: \n");
  // The constructor's argument replaces the default title Table.
  EXPECT_EQ(TableItem("Cells").title, "Cells");
}

TEST(GraphItemKeys, DefaultsBySubtype) {
  struct Case {
    GraphSubType subType;
    std::int32_t legend;
    std::int32_t background;
  };
  // Contour2D and AreaPlot default their graph background to -1, which decidedGraphBackgroundType
  // resolves later from whether a map image exists.
  const Case cases[] = {
      {GraphSubType::Contour2D, 3, -1},     {GraphSubType::Contour3D, 3, 0},     {GraphSubType::CrossSection, 1, 0},
      {GraphSubType::Scatter3D, 2, 0},      {GraphSubType::SurveyTrail, 3, 0},   {GraphSubType::StretchedTrail, 1, 0},
      {GraphSubType::AreaPlot, 4, -1},      {GraphSubType::AccessPointPlot, 3, 0},
  };
  for (const Case& c : cases) {
    const GraphItem item(c.subType, graphSubTypeName(c.subType));
    EXPECT_EQ(item.legend, c.legend) << graphSubTypeName(c.subType);
    EXPECT_EQ(item.graphBackgroundType, c.background) << graphSubTypeName(c.subType);
    EXPECT_EQ(item.title, graphSubTypeName(c.subType));
  }
  // An empty title falls back to Graph.
  EXPECT_EQ(GraphItem(GraphSubType::Contour2D, "").title, "Graph");
  EXPECT_EQ(GraphItem(GraphSubType::Contour2D, "x").apsToInclude, "Associated");
  // Area plots default to all access points and every other subtype to associated ones; apFilter
  // reflects that choice.
  EXPECT_EQ(GraphItem(GraphSubType::AreaPlot, "x").apsToInclude, "All");
  EXPECT_EQ(GraphItem(GraphSubType::AreaPlot, "x").apFilter().group(), ApGroup::All);
  const GraphItem feet(GraphSubType::CrossSection, "x", DisplayUnit::Feet);
  const GraphItem metres(GraphSubType::CrossSection, "x", DisplayUnit::Metres);
  // Depth and cell size are held in millimetres: in feet they are 10 ft (3048 mm) and about 1 ft
  // (305 mm), in metres 3 m and 1 m.
  EXPECT_EQ(feet.crossSectionDepthMm, 3048);
  EXPECT_EQ(feet.cellSizeMm, 305);
  EXPECT_EQ(metres.crossSectionDepthMm, 3000);
  EXPECT_EQ(metres.cellSizeMm, 1000);
}

TEST(GraphItemKeys, ContourKeyOrder) {
  const auto twoD = keysOf(GraphItem(GraphSubType::Contour2D, "x").textBlock(kNow));
  const auto threeD = keysOf(GraphItem(GraphSubType::Contour3D, "x").textBlock(kNow));
  // All graph blocks start with these 23 keys after Type and SubType; the per-subtype keys and the
  // four standard ones follow.
  const std::vector<std::string> common = {
      "Type",      "SubType",   "Title",   "SubTitle",  "GridXAxis", "GridYAxis",      "GridStyle",
      "FontSize",  "LegendSingleLine",    "Legend",    "BorderStyle", "FrameBGTexture", "FrameBGType",
      "GraphBGTexture", "GraphBGType",    "FrameFG",   "FrameBG",   "FrameBGTo",      "GraphFG",
      "GraphBG",   "GraphBGTo", "XYAxisBG", "ZAxisBG"};
  const std::vector<std::string> twoDKeys = {
      "TransAutoDetect", "TransBkgrdTrans", "TransOverlay", "ValueToPlot", "APsToInclude", "DataPointsIncluded",
      "XAxisRangeMin", "XAxisRangeMax", "YAxisRangeMin", "YAxisRangeMax", "LegendThresLeft", "LegendThresRight",
      "ContourRegions", "DetailLevel", "WireFrame", "LegendColor1", "LegendColor2", "LegendColor3",
      "SpecValueGraphedMax", "SpecChannelsStr", "SpecStartFreq", "SpecEndFreq", "SpecIgnore24GHz",
      "SpecIgnore5GHz", "TypeWiFi", "GraphSizeFP", "ContourStyleLines", "LabelDataPoints", "EstimateAPLocation",
      "FigNumber", "PageBreak", "Orientation", "Caption"};
  const std::vector<std::string> threeDKeys = {
      "ValueToPlot", "APsToInclude", "DataPointsIncluded", "ViewAngle", "ViewHeight", "AutoSync",
      "XAxisRangeMin", "XAxisRangeMax", "YAxisRangeMin", "YAxisRangeMax", "ZAxisRangeMin", "ZAxisRangeMax",
      "LegendThresLeft", "LegendThresRight", "ContourRegions", "DetailLevel", "ContourSurface",
      "2DContourLocationNone", "2DContourStyleLines", "IncludeSkirtYes", "ShadingStyleWhite", "WireFrame",
      "LegendColor1", "LegendColor2", "LegendColor3", "SpecValueGraphedMax", "SpecChannelsStr", "SpecStartFreq",
      "SpecEndFreq", "SpecIgnore24GHz", "SpecIgnore5GHz", "TypeWiFi", "GraphSizeFP", "SurfaceColor",
      "FigNumber", "PageBreak", "Orientation", "Caption"};
  std::vector<std::string> expected2D = common;
  expected2D.insert(expected2D.end(), twoDKeys.begin(), twoDKeys.end());
  std::vector<std::string> expected3D = common;
  expected3D.insert(expected3D.end(), threeDKeys.begin(), threeDKeys.end());
  EXPECT_EQ(twoD, expected2D);
  EXPECT_EQ(threeD, expected3D);
  // The two orderings called out for 3D graphs.
  EXPECT_EQ(indexOf(threeD, "ViewAngle"), indexOf(threeD, "DataPointsIncluded") + 1);
  EXPECT_EQ(indexOf(threeD, "SurfaceColor"), indexOf(threeD, "GraphSizeFP") + 1);
}

TEST(GraphItemKeys, OtherSubtypeKeyOrder) {
  const auto own = [](GraphSubType subType) {
    // Cutting by position rather than by name matters for cross sections, whose own keys include a
    // second Orientation key besides the standard one.
    auto keys = keysOf(GraphItem(subType, "x").textBlock(kNow));
    // Drop the 23 common keys and the 4 standard options.
    return std::vector<std::string>(keys.begin() + 23, keys.end() - 4);
  };
  EXPECT_EQ(own(GraphSubType::CrossSection),
            (std::vector<std::string>{"CrossSectionDepth", "RangeMin", "RangeMax", "GraphType", "Values", "StDev",
                                      "AutoSync", "Orientation", "CrossSectionLocation", "CellSize"}));
  EXPECT_EQ(own(GraphSubType::Scatter3D),
            (std::vector<std::string>{"ViewAngle", "ViewHeight", "AutoSync", "XAxisRangeMin", "XAxisRangeMax",
                                      "YAxisRangeMin", "YAxisRangeMax", "ZAxisRangeMin", "ZAxisRangeMax", "Values",
                                      "GraphType"}));
  EXPECT_EQ(own(GraphSubType::StretchedTrail),
            (std::vector<std::string>{"CellSize", "RangeMin", "RangeMax", "GraphType", "Values", "StDev"}));
  EXPECT_EQ(own(GraphSubType::AreaPlot),
            (std::vector<std::string>{"CoverageArea", "APCoverage", "ChannelCoverage", "DataRateCoverage",
                                      "SurveyTrail", "ReferencePoints", "AccessPoints", "APsToInclude", "MinSignal",
                                      "SpectrumCoverageYes", "GraphSizeFP", "XAxisRangeMin", "XAxisRangeMax",
                                      "YAxisRangeMin", "YAxisRangeMax"}));
  // Survey trails and access point plots write only the common and standard keys.
  EXPECT_TRUE(own(GraphSubType::SurveyTrail).empty());
  EXPECT_TRUE(own(GraphSubType::AccessPointPlot).empty());
}

TEST(GraphItemKeys, VersionsDecideTheKeysRead) {
  // A 2D contour block of version 12, cut down to each older version's keys.
  const std::string v12 = GraphItem(GraphSubType::Contour2D, "x").textBlock(kNow);
  const auto without = [](std::string block, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      // Searching for a newline before the key anchors it at the start of a line, so a key is not
      // matched inside another key or a value.
      const std::size_t at = block.find(std::string("\n") + key + ":");
      EXPECT_NE(at, std::string::npos) << key;
      // The erase starts just after that newline and runs through the line's own newline, removing
      // the whole key line.
      block.erase(at + 1, block.find('\n', at + 1) - at);
    }
    return block;
  };
  const std::string v11 = without(v12, {"EstimateAPLocation"});
  // Version 9 and 10 blocks also differ in SpecChannels, which is swapped in below; version 8 is
  // cut from version 11 because it lacks every Spec key as well as TypeWiFi and GraphSizeFP.
  const std::string v9 = without(v11, {"SpecIgnore24GHz", "SpecIgnore5GHz"});
  const std::string v8 = without(v11, {"SpecValueGraphedMax", "SpecChannelsStr", "SpecStartFreq", "SpecEndFreq",
                                       "SpecIgnore24GHz", "SpecIgnore5GHz", "TypeWiFi", "GraphSizeFP"});
  const std::string v7 = without(v8, {"TransAutoDetect", "TransBkgrdTrans", "TransOverlay"});
  const std::string v5 = without(v7, {"APsToInclude", "DataPointsIncluded"});
  const std::string v4 = without(v5, {"LegendThresLeft", "LegendThresRight"});
  std::string v3 = v4;
  // Version 3 blocks carry a Monochrome key before FontSize; it is read but never written, so the
  // expected block below lacks it.
  v3.insert(v3.find("FontSize:"), "Monochrome: 1\n");
  std::string v9WithMask = v9;
  // Seventeen is the length of SpecChannelsStr: plus its space, and the default value is empty, so
  // the line becomes SpecChannels: 33.
  v9WithMask.replace(v9WithMask.find("SpecChannelsStr: "), 17, "SpecChannels: 33");

  struct Case {
    int version;
    const std::string& block;
  };
  // Version 6 reads the version 7 block and version 10 reads the version 9 block, so those pairs
  // share their key sets.
  const Case cases[] = {{12, v12}, {11, v11}, {10, v9WithMask}, {9, v9WithMask},
                        {8, v8},   {7, v7},   {6, v7},          {5, v5},
                        {4, v4},   {3, v3}};
  for (const Case& c : cases) {
    const auto item = readAsVersion(c.block, c.version);
    ASSERT_NE(item, nullptr) << "version " << c.version;
    // Whatever the version lacked is at its default, so the item writes
    // the new item's block (the mask of 33 is channels 1 and 6).
    std::string expected = v12;
    if (c.version == 9 || c.version == 10) {
      // The mask read from a version 9 or 10 block is written back as the channel list it stands
      // for.
      expected.replace(expected.find("SpecChannelsStr: "), 17, "SpecChannelsStr: |1|6");
    }
    EXPECT_EQ(item->textBlock(kNow), expected) << "version " << c.version;
  }
  // A version 11 block read as version 12 stops where EstimateAPLocation
  // belongs, and a version 12 block read as version 11 where FigNumber does.
  EXPECT_EQ(readAsVersion(v11, 12, true), nullptr);
  EXPECT_EQ(readAsVersion(v12, 11, true), nullptr);
}

TEST(GraphItemKeys, SpecChannelsMask) {
  struct Case {
    std::int32_t mask;
    const char* channels;
  };
  // Bit n of the mask selects channel n + 1, and only the low 13 bits count: 2081 is bits 0, 5 and
  // 11, giving 1, 6 and 12, while 0x2000 sets only bit 13 and gives nothing, and -1 gives every
  // channel.
  const Case cases[] = {{0, ""},          {1, "|1"},          {2081, "|1|6|12"},          {0x1FFF, "|1|2|3|4|5|6|7|8|9|10|11|12|13"},
                        {0x2000, ""},     {-1, "|1|2|3|4|5|6|7|8|9|10|11|12|13"}, {0x1000, "|13"}};
  for (const Case& c : cases) EXPECT_EQ(channelsOfSpecChannelsMask(c.mask), c.channels) << c.mask;
}

TEST(GraphOptionsOfItem, CarriesTheContourKeys) {
  GraphItem item(GraphSubType::Contour2D, "x");
  // Each raw value is set so that it maps to a non-default GraphOptions choice, checked one by one
  // below.
  item.valueToPlot = 0;
  item.apsToInclude = "Networked";
  item.dataPointsIncluded = 1;
  item.valueSourceChoice = 1;
  item.spectrumValueChoice = 1;
  item.spectrumChannels = "|1|6|11";
  item.spectrumIgnore5 = true;
  item.graphSizeChoice = 2;
  item.xAxisRangeMinMm = -100;
  item.yAxisRangeMaxMm = 9000;
  item.zAxisRangeMin = -90;  // a 2D graph has no Z range
  item.detailLevel = 20;
  item.contourRegions = 12;
  item.legendThresholdLeft = 5;
  // The second legend colour is stored zero-based, in legendColours[1], and this value is expected
  // to come out as kNoColour.
  item.legendColour2 = -16777216;

  const GraphOptions options = graphOptionsOf(item, DisplayUnit::Metres, false);
  EXPECT_EQ(options.dimension, GraphDimension::TwoD);
  EXPECT_EQ(options.displayUnit, DisplayUnit::Metres);
  EXPECT_EQ(options.valueToPlot, ValueKind::SignalToNoise);
  EXPECT_EQ(options.apsToInclude, "Networked");
  EXPECT_EQ(options.dataPointsIncluded, CellSamples::All);
  EXPECT_EQ(options.source, ValueSource::Spectrum);
  EXPECT_EQ(options.spectrumReduction, SpectrumReduction::Average);
  // The selection carries the channel list and the ignore-5 GHz flag, with start and end frequency
  // at 0 and ignore-2.4 GHz off.
  EXPECT_EQ(options.spectrum, (SpectrumSelection{"|1|6|11", 0, 0, false, true}));
  // A graph size choice of 2 gives UserDefined, while a new 2D graph gives SameAsSurveyMap, as the
  // background cases show.
  EXPECT_EQ(options.graphSize, GraphSize::UserDefined);
  EXPECT_EQ(options.xAxisRangeMinMm, -100);
  EXPECT_EQ(options.yAxisRangeMaxMm, 9000);
  EXPECT_EQ(options.zAxisRangeMin, 0);
  EXPECT_EQ(options.detailLevel, 20);
  EXPECT_EQ(options.contour.regions, 12);
  EXPECT_EQ(options.contour.thresholdLeft, 5);
  EXPECT_EQ(options.contour.legendColours[1], kNoColour);
  EXPECT_FALSE(options.surveyMapBackground);

  // A new 2D graph's options are the defaults of GraphOptions.
  EXPECT_EQ(graphOptionsOf(GraphItem(GraphSubType::Contour2D, "x"), DisplayUnit::Feet, false).contour,
            GraphOptions().contour);
}

TEST(GraphOptionsOfItem, BackgroundAndSize) {
  struct Case {
    GraphSubType subType;
    std::int32_t background;
    bool mapImage;
    std::int32_t decided;
    bool surveyMap;
    GraphSize size;
  };
  // For 2D contours and area plots, a background of -1 resolves to 5 when there is a map image and
  // 0 without; 3D contours resolve -1 to 0 even with an image. The survey map backs the graph only
  // for 2D and area plots whose background resolves to 4 or 5.
  const Case cases[] = {
      {GraphSubType::Contour2D, -1, true, 5, true, GraphSize::SameAsSurveyMap},
      {GraphSubType::Contour2D, -1, false, 0, false, GraphSize::SameAsSurveyMap},
      {GraphSubType::Contour2D, 4, false, 4, true, GraphSize::SameAsSurveyMap},
      {GraphSubType::Contour2D, 2, true, 2, false, GraphSize::SameAsSurveyMap},
      {GraphSubType::Contour3D, -1, true, 0, false, GraphSize::UserDefined},
      {GraphSubType::Contour3D, 5, true, 5, false, GraphSize::UserDefined},
      {GraphSubType::AreaPlot, -1, true, 5, true, GraphSize::SameAsSurveyMap},
      {GraphSubType::AreaPlot, -1, false, 0, false, GraphSize::SameAsSurveyMap},
  };
  for (const Case& c : cases) {
    GraphItem item(c.subType, "x");
    item.graphBackgroundType = c.background;
    // Only 3D contours carry the Z range into the options; other subtypes get 0.
    item.zAxisRangeMax = 7;
    EXPECT_EQ(decidedGraphBackgroundType(item, c.mapImage), c.decided);
    const GraphOptions options = graphOptionsOf(item, DisplayUnit::Feet, c.mapImage);
    EXPECT_EQ(options.surveyMapBackground, c.surveyMap);
    EXPECT_EQ(options.graphSize, c.size);
    EXPECT_EQ(options.zAxisRangeMax, c.subType == GraphSubType::Contour3D ? 7 : 0);
  }
}

TEST(PropertiesMargins, ShownAndTyped) {
  // Margins are held in hundredths of an inch; in feet they show as inches, and in metres as
  // millimetres, so 100 shows as 25.40.
  EXPECT_EQ(formatMargin(100, DisplayUnit::Feet), "1.00");
  EXPECT_EQ(formatMargin(5, DisplayUnit::Feet), "0.05");
  EXPECT_EQ(formatMargin(100, DisplayUnit::Metres), "25.40");
  EXPECT_EQ(formatMargin(0, DisplayUnit::Metres), "0.00");

  struct Case {
    const char* text;
    DisplayUnit unit;
    std::int32_t hundredths;
  };
  // Typed text is converted to hundredths, and negative, unreadable or NaN input gives 0. Values
  // above 10 inches clamp to 1000, as do 12 in, 300 mm and 1e300. Leading blanks, a plus sign and
  // trailing text such as in are accepted, and 1 mm gives 4.
  const Case cases[] = {
      {"1", DisplayUnit::Feet, 100},      {"12", DisplayUnit::Feet, 1000},      // clamped to 10 inches
      {"0.5", DisplayUnit::Feet, 50},     {"1.15", DisplayUnit::Feet, 115},     // not 114
      {"0.29", DisplayUnit::Feet, 29},    {"0.999", DisplayUnit::Feet, 99},     // truncated
      {"-1", DisplayUnit::Feet, 0},       {"abc", DisplayUnit::Feet, 0},
      {"2.5in", DisplayUnit::Feet, 250},  {"", DisplayUnit::Feet, 0},
      {"1e300", DisplayUnit::Feet, 1000}, {"nan", DisplayUnit::Feet, 0},
      {"25.4", DisplayUnit::Metres, 100}, {"12.7", DisplayUnit::Metres, 50},
      {" \t1.5", DisplayUnit::Feet, 150},  {"+0.5", DisplayUnit::Feet, 50},
      {"1", DisplayUnit::Metres, 4},      {"300", DisplayUnit::Metres, 1000},
  };
  for (const Case& c : cases) EXPECT_EQ(parseMargin(c.text, c.unit), c.hundredths) << c.text;
}

// Under a comma locale the margin fields still show and read a point.
TEST(PropertiesMargins, ShownAndTypedWithAPointUnderACommaLocale) {
  const auto name = testing::findCommaLocale();
  if (!name) GTEST_SKIP() << testing::kNoCommaLocale;
  // The margin conversions are checked while the process runs under a locale whose decimal mark is
  // a comma.
  const testing::ProcessLocale locale(*name);
  ASSERT_TRUE(locale.active()) << *name;
  EXPECT_EQ(formatMargin(115, DisplayUnit::Feet), "1.15");
  EXPECT_EQ(formatMargin(100, DisplayUnit::Metres), "25.40");
  EXPECT_EQ(parseMargin("1.15", DisplayUnit::Feet), 115);
  EXPECT_EQ(parseMargin("12.7", DisplayUnit::Metres), 50);
  // Each value must survive a round trip of format then parse unchanged.
  for (const std::int32_t hundredths : {0, 5, 50, 115, 999}) {
    EXPECT_EQ(parseMargin(formatMargin(hundredths, DisplayUnit::Feet), DisplayUnit::Feet), hundredths);
  }
}

TEST(PropertiesMargins, SpinStepsWrap) {
  // In feet a step is 0.05 inch within 0 to 10, and in metres 1 mm within 0 to 200; stepping past
  // either end wraps to the other.
  EXPECT_DOUBLE_EQ(stepMargin(1.0, 1, DisplayUnit::Feet), 1.05);
  EXPECT_DOUBLE_EQ(stepMargin(1.0, -1, DisplayUnit::Feet), 0.95);
  EXPECT_DOUBLE_EQ(stepMargin(9.95, 1, DisplayUnit::Feet), 10.0);
  EXPECT_DOUBLE_EQ(stepMargin(10.0, 1, DisplayUnit::Feet), 0.0);
  EXPECT_DOUBLE_EQ(stepMargin(0.0, -1, DisplayUnit::Feet), 10.0);
  // Any step that would go below 0, such as 0.02 minus 0.05, wraps to the top.
  EXPECT_DOUBLE_EQ(stepMargin(0.02, -1, DisplayUnit::Feet), 10.0);
  EXPECT_DOUBLE_EQ(stepMargin(199.0, 1, DisplayUnit::Metres), 200.0);
  EXPECT_DOUBLE_EQ(stepMargin(200.0, 1, DisplayUnit::Metres), 0.0);
  EXPECT_DOUBLE_EQ(stepMargin(0.0, -1, DisplayUnit::Metres), 200.0);
  // Stepping up from 0 twenty times by 0.05 lands on 1.00 exactly as shown.
  double shown = 0.0;
  // Repeated floating-point additions can drift slightly away from 1.0, so the result is checked
  // through the text round trip, not compared as a double.
  for (int i = 0; i < 20; ++i) shown = stepMargin(shown, 1, DisplayUnit::Feet);
  // std::to_string gives six decimals, and parsing them to hundredths must still give 100.
  EXPECT_EQ(parseMargin(formatMargin(parseMargin(std::to_string(shown), DisplayUnit::Feet), DisplayUnit::Feet),
                        DisplayUnit::Feet),
            100);
}

}  // namespace
}  // namespace corvanta
