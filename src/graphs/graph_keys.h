#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/graph_options.h"
#include "analysis/value_extraction.h"
#include "common/length_unit.h"

namespace corvanta {

// The graph subtypes ("SubType").
enum class GraphSubType : int {
  Contour2D = 0,
  Contour3D = 1,
  CrossSection = 2,
  Scatter3D = 3,
  SurveyTrail = 4,
  StretchedTrail = 5,
  AreaPlot = 6,
  AccessPointPlot = 7,
};
inline constexpr int kGraphSubTypeCount = 8;

// "2D Contour Graph", "3D Contour Graph", "Cross Section Line Graph", "3D
// Scatter Graph", "Survey Trail", "Stretched Survey Trail", "Area Plot",
// "Access Point Plot".
std::string_view graphSubTypeName(GraphSubType subType);

// What a graph is drawn from, as a graph item stores it: every subtype's
// keys, the subtype deciding which of them it uses. The report's graph item
// is one of these plus its title and the standard options; the graph code
// takes only this. Colours are Windows colour values 0x00BBGGRR as signed
// integers, -16777216 (0xFF000000) meaning "None"; lengths are millimetres.
class GraphKeys {
 public:
  // The defaults of a new graph of `subType` in `unit`.
  explicit GraphKeys(GraphSubType subType, DisplayUnit unit = DisplayUnit::Feet);

  GraphSubType subType() const { return subType_; }
  bool isContour() const { return subType_ == GraphSubType::Contour2D || subType_ == GraphSubType::Contour3D; }
  // Whether the subtype draws anything (the survey trail and access-point
  // plot do not).
  bool drawsPicture() const {
    return subType_ != GraphSubType::SurveyTrail && subType_ != GraphSubType::AccessPointPlot;
  }
  // "APsToInclude" split into its group or list.
  ApFilter apFilter() const { return ApFilter::parse(apsToInclude); }

  // Keys of every subtype (the title is the item's).
  std::string subtitle;                   // "SubTitle"
  bool gridXAxis = true;                  // "GridXAxis"
  bool gridYAxis = true;                  // "GridYAxis"
  std::int32_t gridStyle = 0;             // "GridStyle": "Thin", "Thick", "Dotted", "Dashed"
  std::int32_t fontSize = 1;              // "FontSize": "Small", "Medium", "Large"
  std::int32_t legendSingleLine = 0;      // "LegendSingleLine": stored only
  std::int32_t legend;                    // "Legend": "None", "Top", "Bottom", "Left", "Right"
  std::int32_t borderStyle = 0;           // "BorderStyle"
  std::int32_t frameBackgroundTexture = 0;  // "FrameBGTexture"
  std::int32_t frameBackgroundType = 0;     // "FrameBGType"
  std::int32_t graphBackgroundTexture = 0;  // "GraphBGTexture"
  std::int32_t graphBackgroundType;         // "GraphBGType": -1 decided at the first drawing
  std::int32_t frameForeground = 0x000000;    // "FrameFG"
  std::int32_t frameBackground = 0xC0E0C0;    // "FrameBG"
  std::int32_t frameBackgroundTo = 0x408040;  // "FrameBGTo"
  std::int32_t graphForeground = 0x000000;    // "GraphFG"
  std::int32_t graphBackground = 0x80FFFF;    // "GraphBG"
  std::int32_t graphBackgroundTo = 0x40C0C0;  // "GraphBGTo"
  std::int32_t xyAxisBackground = -1;         // "XYAxisBG": -1 or "None" = chart default
  std::int32_t zAxisBackground = -1;          // "ZAxisBG"

  // Contour graphs; [2D] and [3D] mark keys of one dimension only.
  bool transAutoDetect = true;            // "TransAutoDetect" [2D]
  bool transBackgroundTransparent = false;  // "TransBkgrdTrans" [2D]
  std::int32_t transOverlayPercent = 50;  // "TransOverlay" [2D]
  std::int32_t valueToPlot = 1;           // "ValueToPlot": ValueKind 0..7
  std::string apsToInclude;               // "APsToInclude" (also area plots)
  std::int32_t dataPointsIncluded = 0;    // "DataPointsIncluded"
  std::int32_t viewAngle = 90;            // "ViewAngle" [3D], also scatter graphs
  std::int32_t viewHeight = 0;            // "ViewHeight" [3D], also scatter graphs
  bool autoSync = true;                   // "AutoSync" [3D], also scatter and cross-section graphs
  std::int32_t xAxisRangeMinMm = 0;       // "XAxisRangeMin" ...; 0, 0 = full range
  std::int32_t xAxisRangeMaxMm = 0;
  std::int32_t yAxisRangeMinMm = 0;
  std::int32_t yAxisRangeMaxMm = 0;
  std::int32_t zAxisRangeMin = 0;         // "ZAxisRangeMin" [3D], in the plotted unit
  std::int32_t zAxisRangeMax = 0;
  std::int32_t legendThresholdLeft = 0;   // "LegendThresLeft"
  std::int32_t legendThresholdRight = 0;  // "LegendThresRight"
  std::int32_t contourRegions = 10;       // "ContourRegions"
  std::int32_t detailLevel = 13;          // "DetailLevel"
  std::int32_t contourSurface = 3;        // "ContourSurface" [3D]
  std::int32_t contour2DLocation = 0;     // "2DContourLocationNone" [3D]: "None", "Top", "Bottom"
  std::int32_t contour2DStyle = 0;        // "2DContourStyleLines" [3D]: "Lines", "Surface"
  std::int32_t includeSkirtChoice = 1;    // "IncludeSkirtYes" [3D]: 0 "Yes", 1 "No"
  std::int32_t shadingStyleChoice = 1;    // "ShadingStyleWhite" [3D]: 0 "White", 1 "Color"
  std::int32_t wireFrameColour = 0x000000;  // "WireFrame"
  std::int32_t legendColour1 = 0x000080;    // "LegendColor1"
  std::int32_t legendColour2 = 0x408000;    // "LegendColor2"
  std::int32_t legendColour3 = 0x804000;    // "LegendColor3"
  std::int32_t spectrumValueChoice = 0;   // "SpecValueGraphedMax": 0 maximum, 1 average
  std::string spectrumChannels;           // "SpecChannelsStr": "|1|6|11"
  std::int32_t spectrumStartMhz = 0;      // "SpecStartFreq"; 0 = use the channels
  std::int32_t spectrumEndMhz = 0;        // "SpecEndFreq"
  bool spectrumIgnore24 = false;          // "SpecIgnore24GHz"
  bool spectrumIgnore5 = false;           // "SpecIgnore5GHz"
  std::int32_t valueSourceChoice = 0;     // "TypeWiFi": 0 "WiFi", 1 "Spectrum Data"
  std::int32_t graphSizeChoice = 0;       // "GraphSizeFP" (also area plots)
  std::int32_t surfaceColour = 0x808000;  // "SurfaceColor" [3D]
  std::int32_t contourStyle = 1;          // "ContourStyleLines" [2D]: 0 "Lines", 1 "Surface"
  std::int32_t labelDataPointsChoice = 0;  // "LabelDataPoints" [2D]: 0 "Yes", 1 "No"
  bool estimateApLocation = true;         // "EstimateAPLocation" [2D]

  // Cross sections, scatter graphs and stretched trails.
  std::int32_t crossSectionDepthMm;       // "CrossSectionDepth": 3048 (feet) or 3000 (metres)
  std::int32_t rangeMin = 0;              // "RangeMin": mm for cross sections, strides for trails
  std::int32_t rangeMax = 0;              // "RangeMax"
  std::int32_t graphType = 1;             // "GraphType"
  std::int32_t values = 1;                // "Values": bit mask
  std::int32_t stdDev = 0;                // "StDev": bit mask
  std::int32_t crossSectionOrientation = 0;  // "Orientation": 0 "East-West", 1 "North-South"
  std::int32_t crossSectionLocationMm = 0;   // "CrossSectionLocation"
  std::int32_t cellSizeMm;                // "CellSize": 305 (feet) or 1000 (metres)

  // Coverage area plots.
  std::int32_t coverageAreaChoice = 1;    // "CoverageArea": 0 "Yes", 1 "No"
  std::int32_t apCoverage = 0;            // "APCoverage"
  std::int32_t channelCoverage = 1;       // "ChannelCoverage"
  std::int32_t dataRateCoverage = 1;      // "DataRateCoverage"
  std::int32_t surveyTrail = 1;           // "SurveyTrail": "None", "Colored", "Solid"
  std::int32_t referencePoints = 0;       // "ReferencePoints": stored only
  std::int32_t accessPointLabelsChoice = 0;  // "AccessPoints": 0 "Yes", 1 "No"
  std::int32_t minSignalDbm = 0;          // "MinSignal": 0 = any signal strength
  std::int32_t spectrumCoverageChoice = 1;   // "SpectrumCoverageYes": 0 "Yes", 1 "No"

 private:
  GraphSubType subType_;
};

// The channel text of a "SpecChannels" bit mask of files of versions 9 and
// 10: bit k - 1 stands for channel k, k = 1..13; "|k" for each set bit in
// ascending order.
std::string channelsOfSpecChannelsMask(std::int32_t mask);

// The graph-background type a graph is drawn with: an unset type (-1) is 5
// ("Survey Map (Keep Aspect Ratio)") for a 2D contour graph or an area plot
// when the report names a map image, else 0 ("Solid Color").
std::int32_t decidedGraphBackgroundType(const GraphKeys& keys, bool reportNamesMapImage);

// The options of a contour graph as the value extraction and the grid take
// them. A 3D graph is always user-defined in size.
GraphOptions graphOptionsOf(const GraphKeys& keys, DisplayUnit unit, bool reportNamesMapImage);

}  // namespace corvanta
