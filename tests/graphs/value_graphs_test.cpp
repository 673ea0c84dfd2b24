/*
 * Checks the value-graph builders (crossSectionChart, stretchedTrailChart and scatterGraphChart)
 * by building small surveys in feet, running them through a builder with GraphKeys settings, and
 * comparing the ChartSpec subsets, ranges, labels and annotations with values worked out by hand.
 * The bit masks in GraphKeys::values and stdDev pick which measured values become subsets; the
 * expected labels show 0x800 as the data-point count and bits 0 to 7 as the eight values in
 * scatter label order. Parameterised suites cover the cross-section band, the GraphType method
 * lists and the value-axis names. The last tests render charts with renderChart, first on
 * degenerate surveys and keys to check a picture still comes out, then on a room survey to count
 * coloured pixels inside the plot rectangle.
 */
#include "graphs/value_graphs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "chart/chart_renderer.h"

namespace corvanta {
namespace {

// Gap marker the builders write into ys and scatter values for empty cells, trail breaks and
// out-of-range values; tests compare against it directly.
constexpr double kNull = kChartNullValue;

// Converts feet to whole millimetres at 304.8 mm per foot, rounding to nearest, so feet(5) is 1524
// and feet(0.2) is 61.
std::int32_t feet(double value) { return static_cast<std::int32_t>(std::lround(value * 304.8)); }

// A point flagged as Wi-Fi, so it is counted and averaged; the default -60 dBm signal and -95 dBm
// noise give a signal-to-noise ratio of 35.
DataPoint wifiAt(std::int32_t xMm, std::int32_t yMm, std::int16_t signalDbm = -60, std::int16_t noiseDbm = -95) {
  DataPoint point;
  point.position = {xMm, yMm};
  point.flags = kFlagWifi;
  point.signalDbm = signalDbm;
  point.noiseDbm = noiseDbm;
  return point;
}

// A point with only the spectrum flag; the tests expect the value graphs to skip it entirely,
// neither counting it nor moving the strides.
DataPoint spectrumOnlyAt(std::int32_t xMm, std::int32_t yMm) {
  DataPoint point;
  point.position = {xMm, yMm};
  point.flags = kFlagSpectrum;
  return point;
}

// Builds keys for one subtype in feet, with `values` and `stdDev` as bit masks of the values to
// plot and those to give deviation subsets; the default 1 selects only the signal-to-noise ratio.
GraphKeys graphOf(GraphSubType subType, std::int32_t values = 1, std::int32_t stdDev = 0) {
  GraphKeys item(subType, DisplayUnit::Feet);
  item.values = values;
  item.stdDev = stdDev;
  return item;
}

// A site 0..width ft along x and 0..height ft along y: two corner points,
// a little inside the whole feet so that the collection area is exactly
// that, loud enough to show if they land in a cell they should not.
Survey siteOf(double widthFt, double heightFt) {
  Survey survey;
  survey.appendPoint(wifiAt(feet(0.2), feet(0.2), -10));
  survey.appendPoint(wifiAt(feet(widthFt - 0.2), feet(heightFt - 0.2), -10));
  return survey;
}

// Subset labels in order, so a test can check both which subsets exist and their sequence in one
// comparison.
std::vector<std::string> labelsOf(const ChartSpec& chart) {
  std::vector<std::string> labels;
  for (const ChartSeries& series : chart.series) labels.push_back(series.label);
  return labels;
}

// ---------------------------------------------------------------- cross section

struct BandCase {
  // Used only as the gtest parameter name, through PrintTo and the instantiation's name generator.
  const char* name;
  // Band thickness across the line, in millimetres; values at or below zero are expected to give a
  // one-line band.
  std::int32_t thicknessMm;
  std::int32_t locationMm;
  // Expected band edges in whole display units (feet here), as the builder reports them in
  // CrossSectionBand and the plot note.
  std::int32_t low;
  std::int32_t high;
};

// gtest's printing hook, so a failing case shows its name instead of raw bytes.
void PrintTo(const BandCase& c, std::ostream* out) { *out << c.name; }

class CrossSectionBandTest : public ::testing::TestWithParam<BandCase> {};

// Each case runs on both orientations with the site transposed, so the band maths must not depend
// on which axis the line follows.
TEST_P(CrossSectionBandTest, LiesInsideTheSiteAcrossTheLine) {
  const BandCase& c = GetParam();
  for (const int orientation : {0, 1}) {
    // The site is 100 ft across the line whichever way the line runs.
    const Survey survey = orientation == 0 ? siteOf(50, 100) : siteOf(100, 50);
    GraphKeys item = graphOf(GraphSubType::CrossSection);
    item.crossSectionOrientation = orientation;
    item.crossSectionDepthMm = c.thicknessMm;
    item.crossSectionLocationMm = c.locationMm;
    CrossSectionBand band;
    const ChartSpec chart = crossSectionChart(survey, item, DisplayUnit::Feet, &band);
    // The orientation is streamed so a failure shows which of the two runs broke.
    EXPECT_EQ(band.low, c.low) << orientation;
    EXPECT_EQ(band.high, c.high) << orientation;
    // The across extent is the whole site, 0 to 100 ft (30480 mm), whatever the band; only low and
    // high move.
    EXPECT_EQ(band.acrossMinMm, 0);
    EXPECT_EQ(band.acrossMaxMm, 30480);
    const std::string across = orientation == 0 ? "Y" : "X";
    // The note names the axis across the line: Y when the line runs along x (orientation 0), X
    // otherwise.
    EXPECT_EQ(chart.plotNote, across + ": From " + std::to_string(c.low) + " to " + std::to_string(c.high));
  }
}

// Worked cases: a 10 ft band at 98 ft would reach 93..103, so it slides back to 90..100; at -20 ft
// it slides up to 0..10; 11 ft at 50 becomes 12 ft, 44..56; 300 ft is cut to the 0..100 site.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrossSectionBandTest,
    ::testing::Values(BandCase{"TenFeetAtFive", 3048, feet(5), 0, 10},
                      BandCase{"TenFeetAtNinetyEightMovesDown", 3048, feet(98), 90, 100},
                      BandCase{"TenFeetInTheMiddle", 3048, feet(50), 45, 55},
                      BandCase{"BelowTheSiteMovesUp", 3048, feet(-20), 0, 10},
                      BandCase{"OddThicknessRoundsUp", feet(11), feet(50), 44, 56},
                      BandCase{"WiderThanTheSiteIsTheSite", feet(300), feet(50), 0, 100},
                      BandCase{"ZeroThicknessIsOneLine", 0, feet(50), 50, 50},
                      BandCase{"NegativeThicknessCountsAsZero", -3048, feet(50), 50, 50}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The centres of the cells plotted, from the first subset.
std::vector<double> centresOf(const ChartSpec& chart) { return chart.series.at(0).xs; }

// Cell size is given in millimetres but clamped in whole display units, so 0 mm becomes 1 ft and
// the 200 ft site gets 201 cells with centres at 0, 1, ..., 200.
TEST(CrossSectionChart, CellSizeIsClampedToOneTo99Units) {
  const Survey survey = siteOf(200, 20);
  GraphKeys item = graphOf(GraphSubType::CrossSection);
  // A 100 ft band is deeper than the 20 ft site, so every point falls inside and only the cell
  // size varies.
  item.crossSectionDepthMm = feet(100);
  item.cellSizeMm = 0;
  std::vector<double> expected;
  for (int i = 0; i <= 200; ++i) expected.push_back(i);
  EXPECT_EQ(centresOf(crossSectionChart(survey, item, DisplayUnit::Feet)), expected);

  // 150 ft is above the 99-unit limit: ceil(200 / 99) = 3 plus one gives four cells, whose
  // expected centres start at 49 ft and step by 99.
  item.cellSizeMm = feet(150);
  // ceil(200 / 99) + 1 cells of 99 ft.
  EXPECT_EQ(centresOf(crossSectionChart(survey, item, DisplayUnit::Feet)), (std::vector<double>{49, 148, 247, 346}));

  // The largest int32 clamps to 99 ft like 150 ft did, so four cells again, with no overflow in
  // the millimetre arithmetic.
  item.cellSizeMm = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(centresOf(crossSectionChart(survey, item, DisplayUnit::Feet)).size(), 4u);
  // A negative size clamps to the 1 ft minimum, giving the same 201 cells as zero.
  item.cellSizeMm = -3048;
  EXPECT_EQ(centresOf(crossSectionChart(survey, item, DisplayUnit::Feet)).size(), 201u);
}

TEST(CrossSectionChart, CellsGrowUntilAllSubsetsHoldAtMost8000Points) {
  // 1000 ft in 1-ft cells with the count and eight values with deviations:
  // 25 subsets allow 320 cells, so the cells grow to 4 ft (3 ft would
  // still give 335 cells).
  const Survey survey = siteOf(1000, 20);
  // 0x8FF is the count plus eight values, and 0xFF gives each of those eight an upper and lower
  // deviation subset: 9 + 16 = 25 subsets.
  GraphKeys item = graphOf(GraphSubType::CrossSection, 0x8FF, 0xFF);
  item.crossSectionDepthMm = feet(100);
  item.cellSizeMm = feet(1);
  const ChartSpec chart = crossSectionChart(survey, item, DisplayUnit::Feet);
  // The count takes one subset and every value with a deviation takes three, which is where 25
  // comes from.
  ASSERT_EQ(chart.series.size(), 25u);
  std::size_t points = 0;
  for (const ChartSeries& series : chart.series) {
    EXPECT_EQ(series.xs.size(), series.ys.size());
    points += series.xs.size();
  }
  EXPECT_LE(points, 8000u);
  const std::vector<double> centres = centresOf(chart);
  // 4 ft cells over 1000 ft: 1000 / 4 = 250, plus one, is 251 cells, times 25 subsets is 6275
  // points, within 8000.
  ASSERT_EQ(centres.size(), 251u);
  // Cells are checked by centre spacing, so this holds whatever offset the first centre has.
  EXPECT_EQ(centres[1] - centres[0], 4.0);
}

// Three Wi-Fi points in a band along a 30 ft line, 10 ft cells: two in the
// first cell, none in the second, one in the third. The corner points of
// the site lie outside the band. `northSouth` runs the line along y.
Survey bandSurvey(bool northSouth) {
  Survey survey = northSouth ? siteOf(100, 30) : siteOf(30, 100);
  auto at = [northSouth](double alongFt, double acrossFt, std::int16_t signal) {
    return northSouth ? wifiAt(feet(acrossFt), feet(alongFt), signal) : wifiAt(feet(alongFt), feet(acrossFt), signal);
  };
  // With the line along x, this point is 5 ft along and 50 ft across, inside the 45..55 band and
  // in the first 10 ft cell.
  survey.appendPoint(at(5, 50, -50));
  // A trail break between two points of the same cell must not split the cell's average.
  survey.appendPoint(DataPoint::segmentEnd());
  survey.appendPoint(at(6, 52, -60));
  // Placed at 15 ft along, inside the band and in the second cell; the second cell must still come
  // out empty because spectrum-only points are not counted.
  survey.appendPoint(spectrumOnlyAt(northSouth ? feet(50) : feet(15), northSouth ? feet(15) : feet(50)));
  survey.appendPoint(at(25, 48, -70));
  survey.appendPoint(at(15, 70, -80));   // outside the band
  return survey;
}

// The same survey is laid out along x and along y, so both orientations must give identical
// subsets.
TEST(CrossSectionChart, AveragesTheBandCellByCellWithGapsForEmptyCells) {
  for (const bool northSouth : {false, true}) {
    GraphKeys item = graphOf(GraphSubType::CrossSection, 0x802);
    item.crossSectionOrientation = northSouth ? 1 : 0;
    item.crossSectionLocationMm = feet(50);
    item.crossSectionDepthMm = feet(10);
    item.cellSizeMm = feet(10);
    const ChartSpec chart = crossSectionChart(bandSurvey(northSouth), item, DisplayUnit::Feet);
    // 0x802 selects the count and the signal level; the count subset always comes first.
    ASSERT_EQ(labelsOf(chart), (std::vector<std::string>{"# Data Points", "Signal Level"})) << northSouth;
    EXPECT_EQ(chart.series[0].xs, (std::vector<double>{5, 15, 25, 35}));
    // First cell: points at 5 and 6 ft; second: only the spectrum point, so null; third: 25 ft;
    // fourth, 30..40 ft, holds nothing because the site ends at 30 ft.
    EXPECT_EQ(chart.series[0].ys, (std::vector<double>{2, kNull, 1, kNull}));
    // First cell mean is (-50 + -60) / 2 = -55; the -80 dBm point at 70 ft across is outside the
    // band and does not drag the third cell.
    EXPECT_EQ(chart.series[1].ys, (std::vector<double>{-55, kNull, -70, kNull}));
    EXPECT_EQ(chart.xAxisLabel, northSouth ? "Y Position (feet)" : "X Position (feet)");
    EXPECT_EQ(chart.yAxisLabel, "Measured Values");
    ASSERT_TRUE(chart.xRange.has_value());
    EXPECT_EQ(chart.xRange->min, 0.0);
    // Four 10 ft cells reach 40 ft, so the x range is set to whole cells rather than the 30 ft
    // site.
    EXPECT_EQ(chart.xRange->max, 40.0);
  }
}

TEST(CrossSectionChart, WidthRangeKeepsTheCellsItMeets) {
  // Only the signal is selected (0x2), so series[0] holds signal values, not counts.
  GraphKeys item = graphOf(GraphSubType::CrossSection, 0x2);
  item.crossSectionLocationMm = feet(50);
  item.crossSectionDepthMm = feet(10);
  item.cellSizeMm = feet(10);
  for (const auto& [first, second] : {std::pair{feet(12), feet(27)}, std::pair{feet(27), feet(12)}}) {
    // The range is given in millimetres along the line; the loop checks that a reversed pair
    // selects the same cells.
    item.rangeMin = first;
    item.rangeMax = second;
    const ChartSpec chart = crossSectionChart(bandSurvey(false), item, DisplayUnit::Feet);
    // Cells 10..20 and 20..30 meet 12..27; the point at 25 ft is inside.
    EXPECT_EQ(chart.series[0].xs, (std::vector<double>{15, 25}));
    EXPECT_EQ(chart.series[0].ys, (std::vector<double>{kNull, -70}));
  }
  // A range that leaves the point at 25 ft out keeps its cell empty.
  item.rangeMin = feet(12);
  item.rangeMax = feet(22);
  const ChartSpec chart = crossSectionChart(bandSurvey(false), item, DisplayUnit::Feet);
  EXPECT_EQ(chart.series[0].xs, (std::vector<double>{15, 25}));
  EXPECT_EQ(chart.series[0].ys, (std::vector<double>{kNull, kNull}));
}

// 0x803 selects count, signal-to-noise ratio and signal level; stdDev 0x802 gives only the signal
// a deviation because the count bit is ignored there.
TEST(ValueGraphSubsets, ValuesWithDeviationsTakeThreeStyledSubsetsInOrder) {
  // The count has no deviation even when its bit is set in "StDev".
  GraphKeys item = graphOf(GraphSubType::CrossSection, 0x803, 0x802);
  item.crossSectionDepthMm = feet(100);
  const ChartSpec chart = crossSectionChart(bandSurvey(false), item, DisplayUnit::Feet);
  // A value with a deviation takes three subsets: an unlabelled upper band, the value itself, then
  // the lower band labelled "StDev".
  ASSERT_EQ(labelsOf(chart), (std::vector<std::string>{"# Data Points", "Signal-to-Noise Ratio", "", "Signal Level",
                                                       "StDev"}));
  struct Style {
    std::uint32_t colour;
    MarkerShape marker;
    LineType line;
  };
  // Both deviation bands share one style (green diamonds, dotted) so they read as one band around
  // the dark green dash-dot signal line.
  const std::vector<Style> expected = {
      {0xFF0000, MarkerShape::DotSolid, {LineDash::Solid, 1}},
      {0x0000FF, MarkerShape::SquareSolid, {LineDash::Dash, 1}},
      {0x00FF00, MarkerShape::DiamondSolid, {LineDash::Dot, 1}},
      {0x008000, MarkerShape::DiamondSolid, {LineDash::DashDot, 1}},
      {0x00FF00, MarkerShape::DiamondSolid, {LineDash::Dot, 1}},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ChartSeries& series = chart.series[i];
    EXPECT_EQ(series.colour, bgraFromWindowsColour(expected[i].colour)) << i;
    EXPECT_EQ(series.marker, expected[i].marker) << i;
    EXPECT_EQ(series.line.dash, expected[i].line.dash) << i;
    EXPECT_EQ(series.line.widthPx, expected[i].line.widthPx) << i;
  }
}

// Nine subsets with no deviations: the count and eight values, in mask bit order with the count
// first.
TEST(ValueGraphSubsets, LaterValuesCycleThroughColoursMarkersAndLines) {
  GraphKeys item = graphOf(GraphSubType::StretchedTrail, 0x8FF, 0x0);
  const ChartSpec chart = stretchedTrailChart(siteOf(10, 10), item, DisplayUnit::Feet);
  ASSERT_EQ(chart.series.size(), 9u);
  // The eighth value repeats the first colour; the fourth line is 2 px solid.
  EXPECT_EQ(chart.series[7].colour, bgraFromWindowsColour(0xFF0000));
  EXPECT_EQ(chart.series[3].line.dash, LineDash::Solid);
  EXPECT_EQ(chart.series[3].line.widthPx, 2);
  // The ninth subset is round trip time, and its marker is the hollow Square rather than a solid
  // shape.
  EXPECT_EQ(chart.series[8].marker, MarkerShape::Square);
  EXPECT_EQ(chart.series[8].label, "Round Trip Time");
}

// Expected plotting methods for one GraphType: `values` is the value subset's method and
// `deviations` that of both band subsets.
struct MethodCase {
  GraphSubType subType;
  std::int32_t graphType;
  SeriesMethod values;
  SeriesMethod deviations;
};

void PrintTo(const MethodCase& c, std::ostream* out) {
  *out << "subtype " << static_cast<int>(c.subType) << " GraphType " << c.graphType;
}

class ValueGraphMethodTest : public ::testing::TestWithParam<MethodCase> {};

// Each subtype has its own list of GraphType names; values past either end of a list fall back to
// points plus line with line bands.
TEST_P(ValueGraphMethodTest, FollowsTheNamesOfTheSubtypesList) {
  const MethodCase& c = GetParam();
  // Signal-to-noise ratio with its deviation, so exactly three subsets: upper band at 0, value at
  // 1, lower band at 2.
  GraphKeys item = graphOf(c.subType, 0x1, 0x1);
  item.graphType = c.graphType;
  item.crossSectionDepthMm = feet(100);
  const Survey survey = siteOf(20, 20);
  const ChartSpec chart = c.subType == GraphSubType::CrossSection ? crossSectionChart(survey, item, DisplayUnit::Feet)
                                                                  : stretchedTrailChart(survey, item, DisplayUnit::Feet);
  // A 100 ft band over a 20 ft site keeps both corner points in, so the subsets have data whatever
  // method is picked.
  ASSERT_EQ(chart.series.size(), 3u);
  EXPECT_EQ(chart.series[1].method, c.values);
  EXPECT_EQ(chart.series[0].method, c.deviations);
  EXPECT_EQ(chart.series[2].method, c.deviations);
}

constexpr GraphSubType kCross = GraphSubType::CrossSection;
constexpr GraphSubType kTrail = GraphSubType::StretchedTrail;

// For cross sections, 3 and 4 (best fit) and 7 to 9 (bar, area, stick) keep plain lines for their
// bands, while 0 keeps points and 2 and 6 keep splines.
INSTANTIATE_TEST_SUITE_P(
    Lists, ValueGraphMethodTest,
    ::testing::Values(MethodCase{kCross, 0, SeriesMethod::Points, SeriesMethod::Points},
                      MethodCase{kCross, 1, SeriesMethod::PointsPlusLine, SeriesMethod::Line},
                      MethodCase{kCross, 2, SeriesMethod::PointsPlusSpline, SeriesMethod::Spline},
                      MethodCase{kCross, 3, SeriesMethod::PointsPlusBestFitLine, SeriesMethod::Line},
                      MethodCase{kCross, 4, SeriesMethod::PointsPlusBestFitCurve, SeriesMethod::Line},
                      MethodCase{kCross, 5, SeriesMethod::Line, SeriesMethod::Line},
                      MethodCase{kCross, 6, SeriesMethod::Spline, SeriesMethod::Spline},
                      MethodCase{kCross, 7, SeriesMethod::Bar, SeriesMethod::Line},
                      MethodCase{kCross, 8, SeriesMethod::Area, SeriesMethod::Line},
                      MethodCase{kCross, 9, SeriesMethod::Stick, SeriesMethod::Line},
                      MethodCase{kCross, 10, SeriesMethod::PointsPlusLine, SeriesMethod::Line},
                      MethodCase{kCross, -1, SeriesMethod::PointsPlusLine, SeriesMethod::Line},
                      // The trail's list has no "Bar": its 7 is "Area".
                      MethodCase{kTrail, 0, SeriesMethod::Points, SeriesMethod::Points},
                      MethodCase{kTrail, 6, SeriesMethod::Spline, SeriesMethod::Spline},
                      MethodCase{kTrail, 7, SeriesMethod::Area, SeriesMethod::Line},
                      MethodCase{kTrail, 8, SeriesMethod::Stick, SeriesMethod::Line},
                      MethodCase{kTrail, 9, SeriesMethod::PointsPlusLine, SeriesMethod::Line},
                      MethodCase{kTrail, 1000, SeriesMethod::PointsPlusLine, SeriesMethod::Line}));

// A cell of one point has zero deviation; with a points-only method its bands are null, while with
// a line method they sit on the value itself.
TEST(ValueGraphSubsets, ZeroDeviationBesidePointsAloneIsNull) {
  // The first cell holds one point (deviation 0), the third two (-50, -70).
  Survey survey;
  survey.appendPoint(wifiAt(feet(2), feet(5), -60));
  survey.appendPoint(wifiAt(feet(22), feet(5), -50));
  survey.appendPoint(wifiAt(feet(24), feet(5), -70));
  // Signal with its deviation and no site corners, so the cells hold only these three points.
  GraphKeys item = graphOf(GraphSubType::CrossSection, 0x2, 0x2);
  item.crossSectionDepthMm = feet(100);
  item.cellSizeMm = feet(10);
  // Sample deviation of -50 and -70 about -60: sqrt((100 + 100) / (2 - 1)) = sqrt(200), about
  // 14.14.
  const double sigma = std::sqrt(200.0);
  // GraphType 0 (points) gives a null upper band for the one-point cell; GraphType 1 (line) gives
  // -60.0, the value itself.
  for (const auto& [graphType, upperFirst] : {std::pair{0, kNull}, std::pair{1, -60.0}}) {
    item.graphType = graphType;
    const ChartSpec chart = crossSectionChart(survey, item, DisplayUnit::Feet);
    ASSERT_EQ(chart.series.size(), 3u);
    EXPECT_EQ(chart.series[0].ys[0], upperFirst) << graphType;
    EXPECT_EQ(chart.series[2].ys[0], upperFirst) << graphType;
    EXPECT_EQ(chart.series[1].ys[0], -60.0);
    EXPECT_EQ(chart.series[0].ys[1], kNull) << "an empty cell stays null";
    EXPECT_NEAR(chart.series[0].ys[2], -60.0 + sigma, 1e-9);
    EXPECT_NEAR(chart.series[2].ys[2], -60.0 - sigma, 1e-9);
  }
}

// `kind` is what singleSelectedValueKind should return for the mask: the index of the single
// selected value, or -1 when several are selected.
struct AxisCase {
  GraphSubType subType;
  std::int32_t values;
  int kind;
  const char* axis;
};

void PrintTo(const AxisCase& c, std::ostream* out) {
  *out << "subtype " << static_cast<int>(c.subType) << " Values " << c.values;
}

class ValueAxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(ValueAxisTest, OneValueNamesTheAxisSeveralAreMeasuredValues) {
  const AxisCase& c = GetParam();
  const GraphKeys item = graphOf(c.subType, c.values);
  // The kind depends on the subtype: for the scatter graph the count bit is ignored, so 0x801
  // counts as one value.
  EXPECT_EQ(singleSelectedValueKind(item), c.kind);
  const Survey survey = siteOf(10, 10);
  switch (c.subType) {
    case GraphSubType::CrossSection:
      EXPECT_EQ(crossSectionChart(survey, item, DisplayUnit::Feet).yAxisLabel, c.axis);
      break;
    case GraphSubType::StretchedTrail:
      EXPECT_EQ(stretchedTrailChart(survey, item, DisplayUnit::Feet).yAxisLabel, c.axis);
      break;
    default:
      // Scatter graphs put measured values on the z axis, so the axis name is read there instead
      // of y.
      EXPECT_EQ(scatterGraphChart(survey, item, DisplayUnit::Feet).zAxisLabel, c.axis);
      break;
  }
}

constexpr GraphSubType kScatter = GraphSubType::Scatter3D;

// An empty mask, or a bit with no value such as 0x100, falls back to kind 0, the signal-to-noise
// ratio; a scatter graph given only the count (0x800) does the same.
INSTANTIATE_TEST_SUITE_P(
    Masks, ValueAxisTest,
    ::testing::Values(AxisCase{kCross, 0x800, 8, "Number of Data Points"},
                      AxisCase{kCross, 0x004, 2, "Noise Level"},
                      AxisCase{kCross, 0x000, 0, "Signal-to-Noise Ratio"},
                      AxisCase{kCross, 0x100, 0, "Signal-to-Noise Ratio"},
                      AxisCase{kCross, 0x801, -1, "Measured Values"},
                      AxisCase{kTrail, 0x080, 7, "Round Trip Time"},
                      AxisCase{kTrail, 0x030, -1, "Measured Values"},
                      AxisCase{kScatter, 0x801, 0, "Signal-to-Noise Ratio"},
                      AxisCase{kScatter, 0x800, 0, "Signal-to-Noise Ratio"},
                      AxisCase{kScatter, 0x008, 3, "Number of Receive Errors"},
                      AxisCase{kScatter, -1, -1, "Measured Values"}));

// ---------------------------------------------------------------- stretched trail

// A walk in feet along y = 5 ft; the site's corners are left out so that
// only the walk's points count.
Survey walk(const std::vector<double>& xsFt) {
  // Signal falls by 1 dBm per foot (-40 - x), so each place has its own value.
  Survey survey;
  for (double x : xsFt) survey.appendPoint(wifiAt(feet(x), feet(5), static_cast<std::int16_t>(-40 - x)));
  return survey;
}

// Each case gives x positions of a walk and the strides, counted from 1, at which a point is
// plotted.
TEST(StretchedTrailChart, StridesCountMovesAndCellEntriesArePlotted) {
  struct Case {
    const char* name;
    std::vector<double> xsFt;
    std::vector<double> strides;
  };
  // 5 ft cells. The stride counter moves on after each point that stands
  // elsewhere than the point before it; a point is plotted when it enters
  // another cell than the point before it.
  const std::vector<Case> cases = {
      {"distinct places", {0, 10, 20, 30}, {1, 2, 3, 4}},
      {"repeated places count once", {0, 0, 10, 20, 20, 30}, {1, 2, 3, 4}},
      {"back and forth in one cell is one visit", {1, 2, 1, 2, 11, 1}, {1, 5, 6}},
      {"one point", {7}, {1}},
  };
  // In "back and forth", 1, 2, 1, 2 are four distinct moves in one 5 ft cell (strides 1 to 4), 11
  // enters a new cell at stride 5 and the return to 1 at stride 6.
  for (const Case& c : cases) {
    GraphKeys item = graphOf(GraphSubType::StretchedTrail);
    item.cellSizeMm = feet(5);
    const ChartSpec chart = stretchedTrailChart(walk(c.xsFt), item, DisplayUnit::Feet);
    ASSERT_EQ(chart.series.size(), 1u) << c.name;
    EXPECT_EQ(chart.series[0].xs, c.strides) << c.name;
    EXPECT_EQ(chart.xAxisLabel, "Strides Taken");
  }
}

// Cells are 10 ft: x 1 and 2 share the first cell and x 12 lies in the second.
TEST(StretchedTrailChart, PlotsTheCellMeansOfTheWholeSurvey) {
  // Trail breaks and spectrum points neither count nor move the strides.
  Survey survey;
  survey.appendPoint(wifiAt(feet(1), feet(1), -50));
  survey.appendPoint(DataPoint::segmentEnd());
  survey.appendPoint(spectrumOnlyAt(feet(30), feet(1)));
  survey.appendPoint(wifiAt(feet(12), feet(1), -80));
  survey.appendPoint(wifiAt(feet(2), feet(1), -70));
  GraphKeys item = graphOf(GraphSubType::StretchedTrail, 0x802);
  item.cellSizeMm = feet(10);
  const ChartSpec chart = stretchedTrailChart(survey, item, DisplayUnit::Feet);
  ASSERT_EQ(chart.series.size(), 2u);
  // Moves go 1 ft, then 12 ft, then 2 ft: strides 1, 2, 3, each entering another cell than the one
  // before.
  EXPECT_EQ(chart.series[0].xs, (std::vector<double>{1, 2, 3}));
  // Counts are per cell over the whole survey, so the return visit at stride 3 shows the first
  // cell's full count of 2.
  EXPECT_EQ(chart.series[0].ys, (std::vector<double>{2, 1, 2}));
  // The first cell's mean (-50 + -70) / 2 = -60 shows on both visits, not the value of the point
  // that made the visit.
  EXPECT_EQ(chart.series[1].ys, (std::vector<double>{-60, -80, -60}));
}

TEST(StretchedTrailChart, StrideRangeKeepsItsCandidatesInEitherOrder) {
  // rangeMin and rangeMax are stride numbers here, not millimetres, and either order selects
  // strides 3 to 5.
  for (const auto& [first, second] : {std::pair{3, 5}, std::pair{5, 3}}) {
    GraphKeys item = graphOf(GraphSubType::StretchedTrail);
    item.cellSizeMm = feet(5);
    item.rangeMin = first;
    item.rangeMax = second;
    const ChartSpec chart = stretchedTrailChart(walk({0, 10, 20, 30, 40, 50}), item, DisplayUnit::Feet);
    EXPECT_EQ(chart.series[0].xs, (std::vector<double>{3, 4, 5}));
  }
}

// Every point alternates between two cells, so all 8000 are cell entries; two values share the
// 8000-point budget, leaving 4000 per subset.
TEST(StretchedTrailChart, ManyCandidatesAreThinnedEvenlyAndLabelledEveryTenth) {
  // 8000 cell entries for two subsets: every second one is plotted.
  std::vector<double> zigzag;
  // x alternates between 1 and 11 ft, one point per 10 ft cell.
  for (int i = 0; i < 8000; ++i) zigzag.push_back(i % 2 == 0 ? 1.0 : 11.0);
  GraphKeys item = graphOf(GraphSubType::StretchedTrail, 0x3);
  item.cellSizeMm = feet(10);
  const ChartSpec chart = stretchedTrailChart(walk(zigzag), item, DisplayUnit::Feet);
  ASSERT_EQ(chart.series.size(), 2u);
  const std::vector<double>& xs = chart.series[0].xs;
  // Thinning keeps every second entry, so exactly half of the 8000 survive.
  ASSERT_EQ(xs.size(), 4000u);
  // The kept strides are 2, 4, ..., 8000, the second of each pair.
  for (std::size_t j = 0; j < xs.size(); ++j) ASSERT_EQ(xs[j], 2.0 * static_cast<double>(j + 1)) << j;
  // Every 400th plotted point carries its place.
  ASSERT_EQ(chart.annotations.size(), 10u);
  for (std::size_t k = 0; k < chart.annotations.size(); ++k) {
    const ChartAnnotation& label = chart.annotations[k];
    // Labels go on plotted points 0, 400, ..., 3600, ten in all.
    EXPECT_EQ(label.at.x, xs[k * 400]);
    // Even strides come from odd survey indices, which the zigzag puts at x = 11 ft, y = 5 ft; the
    // label shows that position.
    EXPECT_EQ(label.text, "(11,5)");
    // The first label is left-aligned and the rest centred on their point.
    EXPECT_EQ(label.align, k == 0 ? TextAlign::Left : TextAlign::Centre);
  }
}

// Signal with deviation under GraphType 1, so one-point cells draw their bands on the value, as in
// the zero-deviation test.
TEST(StretchedTrailChart, LocationLabelsStandJustAboveEachPointsHighestValue) {
  // Three cells: -50 and -70 in the first (sigma sqrt(200)), -40 in the
  // second, -90 in the third; signal with its deviation.
  Survey survey;
  survey.appendPoint(wifiAt(feet(1), feet(2), -50));
  survey.appendPoint(wifiAt(feet(2), feet(2), -70));
  survey.appendPoint(wifiAt(feet(15), feet(8), -40));
  survey.appendPoint(wifiAt(feet(25), feet(3), -90));
  GraphKeys item = graphOf(GraphSubType::StretchedTrail, 0x2, 0x2);
  item.cellSizeMm = feet(10);
  item.graphType = 1;
  const ChartSpec chart = stretchedTrailChart(survey, item, DisplayUnit::Feet);
  ASSERT_EQ(chart.series.size(), 3u);
  // -50 and -70 share the first cell, so the second point does not start a new visit; plotted
  // strides are 1, 3 and 4.
  EXPECT_EQ(chart.series[1].xs, (std::vector<double>{1, 3, 4}));
  const double sigma = std::sqrt(200.0);
  const double highest = -40.0;
  const double lowest = -90.0;
  // The lift is 1% of the plotted span, here 0.01 * (-40 - -90) = 0.5 units above each point's
  // top.
  const double lift = 0.01 * (highest - lowest);
  ASSERT_EQ(chart.annotations.size(), 3u);
  // Each top is the highest of the point's subsets: the first cell's upper band -60 + 14.14, and
  // the single values -40 and -90, whose bands equal them.
  const std::vector<double> tops = {-60.0 + sigma + lift, -40.0 + lift, -90.0 + lift};
  const std::vector<std::string> texts = {"(1,2)", "(15,8)", "(25,3)"};
  for (std::size_t j = 0; j < 3; ++j) {
    EXPECT_EQ(chart.annotations[j].at.x, chart.series[1].xs[j]);
    EXPECT_NEAR(chart.annotations[j].at.y, tops[j], 1e-9) << j;
    EXPECT_EQ(chart.annotations[j].text, texts[j]);
    EXPECT_EQ(chart.annotations[j].colour, bgraFromWindowsColour(0x000080));
  }
  // The labels stay inside the value range the chart shows.
  ASSERT_TRUE(chart.yRange.has_value());
  EXPECT_GT(chart.yRange->max, tops[1]);
  EXPECT_LE(chart.yRange->min, lowest);
}

// 262144 is 512 by 512 cells; each side grows to at least 2001 / 512 ft, as the closing comment
// works through.
TEST(StretchedTrailChart, CellsGrowOverAHugeSite) {
  // 1-ft cells over a site of about 2000 x 2000 ft would be four million
  // cells; they grow until there are at most 262144, so nearby points share
  // a cell.
  Survey survey = siteOf(2000, 2000);
  survey.appendPoint(wifiAt(feet(1000), feet(1000)));
  survey.appendPoint(wifiAt(feet(1002), feet(1000)));
  survey.appendPoint(wifiAt(feet(1004), feet(1000)));
  GraphKeys item = graphOf(GraphSubType::StretchedTrail);
  item.cellSizeMm = feet(1);
  const ChartSpec chart = stretchedTrailChart(survey, item, DisplayUnit::Feet);
  // 2001 / 512 = 3.9: 4-ft cells, so 1000 and 1002 share one (in 3-ft
  // cells they would not); 1004 lies in the next.
  EXPECT_EQ(chart.series[0].xs, (std::vector<double>{1, 2, 3, 5}));
}

// ---------------------------------------------------------------- scatter

TEST(ScatterGraphChart, RawValuesInSurveyOrderWithTrailBreaksAsNulls) {
  // A survey with no site corners: the first point carries every error counter so each scatter
  // subset has a value to check.
  Survey survey;
  DataPoint first = wifiAt(feet(10), feet(20), -60, -95);
  first.rxErrors = 3;
  first.txErrors = 4;
  first.collisions = 5;
  first.multiCollisions = 6;
  first.rttMs = 7;
  survey.appendPoint(first);
  survey.appendPoint(DataPoint::segmentEnd());
  survey.appendPoint(spectrumOnlyAt(feet(40), feet(40)));
  survey.appendPoint(wifiAt(feet(12.5), feet(21), -90, -80));   // signal below noise
  GraphKeys item = graphOf(GraphSubType::Scatter3D, 0xFF);
  const ChartSpec chart = scatterGraphChart(survey, item, DisplayUnit::Feet);
  // The scatter graph is a 3D chart with x and y as position and the value as z.
  EXPECT_EQ(chart.dimension, ChartDimension::ThreeD);
  ASSERT_EQ(chart.scatter.size(), 8u);
  const std::vector<std::string> labels = {"Signal-to-Noise Ratio", "Signal Level",    "Noise Level",
                                           "Receive Errors",        "Transmit Errors", "Collision Errors",
                                           "Multi-Collision Errors", "Round Trip Time"};
  // Per point: the first Wi-Fi point, null for the trail break, then the second point; its
  // signal-to-noise ratio is 0, not -10, and counters it never set read 0.
  const std::vector<std::vector<double>> values = {
      {35, kNull, 0}, {-60, kNull, -90}, {-95, kNull, -80}, {3, kNull, 0},
      {4, kNull, 0},  {5, kNull, 0},     {6, kNull, 0},     {7, kNull, 0}};
  for (std::size_t n = 0; n < 8; ++n) {
    const ChartScatterSeries& series = chart.scatter[n];
    EXPECT_EQ(series.label, labels[n]);
    EXPECT_EQ(series.values, values[n]) << n;
    ASSERT_EQ(series.xs.size(), 3u);
    // Positions are converted back to feet from rounded millimetres, hence the 0.01 ft tolerance.
    EXPECT_NEAR(series.xs[0], 10.0, 1e-2);
    EXPECT_NEAR(series.ys[0], 20.0, 1e-2);
    EXPECT_NEAR(series.xs[2], 12.5, 1e-2);
    EXPECT_NEAR(series.ys[2], 21.0, 1e-2);  // 21 ft is 6401 mm
  }
  EXPECT_EQ(chart.xAxisLabel, "X Position (feet)");
  EXPECT_EQ(chart.yAxisLabel, "Y Position (feet)");
  EXPECT_EQ(chart.zAxisLabel, "Measured Values");
}

// Eleven points on the line x + y = 10 ft, with signal -50 - i dBm, so each one has its own place
// and value.
TEST(ScatterGraphChart, RangesLimitPlacesAndValues) {
  Survey survey;
  for (int i = 0; i <= 10; ++i) {
    survey.appendPoint(wifiAt(feet(i), feet(10 - i), static_cast<std::int16_t>(-50 - i)));
  }
  GraphKeys item = graphOf(GraphSubType::Scatter3D, 0x2);
  item.xAxisRangeMinMm = feet(8);   // reversed: still 2..8 ft
  item.xAxisRangeMaxMm = feet(2);
  item.yAxisRangeMinMm = feet(2);
  item.yAxisRangeMaxMm = feet(100);
  // A reversed z range reads as -100..-55, so points above -55 dBm become null while their place
  // stays plotted.
  item.zAxisRangeMin = -55;
  item.zAxisRangeMax = -100;
  const ChartSpec chart = scatterGraphChart(survey, item, DisplayUnit::Feet);
  ASSERT_EQ(chart.scatter.size(), 1u);
  // x 2..8 (y = 10 - x >= 2); values above -55 dBm are null.
  EXPECT_EQ(chart.scatter[0].values, (std::vector<double>{kNull, kNull, kNull, -55, -56, -57, -58}));
  // The chart ranges show the ordered limits, not the values found in the data.
  ASSERT_TRUE(chart.xRange && chart.yRange && chart.zRange);
  EXPECT_EQ(chart.xRange->min, 2.0);
  EXPECT_EQ(chart.xRange->max, 8.0);
  EXPECT_EQ(chart.yRange->min, 2.0);
  EXPECT_EQ(chart.yRange->max, 100.0);
  EXPECT_EQ(chart.zRange->min, -100.0);
  EXPECT_EQ(chart.zRange->max, -55.0);
}

// Scatter GraphType 0 is points, 1 line, 2 points plus line; 3 and negative values fall back to
// line. Both subsets share the method.
TEST(ScatterGraphChart, PlottingMethodByGraphType) {
  const std::vector<std::pair<std::int32_t, ScatterMethod>> cases = {
      {0, ScatterMethod::Points}, {1, ScatterMethod::Line}, {2, ScatterMethod::PointsPlusLine},
      {3, ScatterMethod::Line},   {-4, ScatterMethod::Line}};
  for (const auto& [graphType, method] : cases) {
    GraphKeys item = graphOf(GraphSubType::Scatter3D, 0x3);
    item.graphType = graphType;
    const ChartSpec chart = scatterGraphChart(siteOf(10, 10), item, DisplayUnit::Feet);
    ASSERT_EQ(chart.scatter.size(), 2u);
    EXPECT_EQ(chart.scatter[0].method, method) << graphType;
    EXPECT_EQ(chart.scatter[1].method, method) << graphType;
  }
}

// 9000 points over a 100 by 90 ft grid; eight values share 8000 points, 1000 each, with one fewer
// allowed for rounding.
TEST(ScatterGraphChart, EightValuesHoldAtMost1000PointsEachSpreadOverTheSurvey) {
  Survey survey;
  // x walks 0..99 ft and y goes up 1 ft every 100 points, so late points have large y.
  for (int i = 0; i < 9000; ++i) survey.appendPoint(wifiAt(feet(i % 100), feet(i / 100)));
  const GraphKeys item = graphOf(GraphSubType::Scatter3D, 0xFF);
  const ChartSpec chart = scatterGraphChart(survey, item, DisplayUnit::Feet);
  ASSERT_EQ(chart.scatter.size(), 8u);
  for (const ChartScatterSeries& series : chart.scatter) {
    EXPECT_LE(series.values.size(), 1000u);
    EXPECT_GE(series.values.size(), 999u);
  }
  // Evenly thinned: the last plotted point comes from the end of the survey.
  EXPECT_GE(chart.scatter[0].ys.back(), 88.0);
  // One value keeps every point up to 8000.
  const ChartSpec one = scatterGraphChart(survey, graphOf(GraphSubType::Scatter3D, 0x1), DisplayUnit::Feet);
  // A single value keeps up to 8000 of the 9000 points, again with one point of rounding slack.
  EXPECT_GE(one.scatter[0].values.size(), 7999u);
  EXPECT_LE(one.scatter[0].values.size(), 8000u);
}

// ---------------------------------------------------------------- bad input

struct ShapeCase {
  // A named survey that the render test streams on failure.
  const char* name;
  Survey survey;
};

// Degenerate surveys: nothing at all, only breaks and a spectrum point, one point, fifty points at
// one place, and two points at the far ends of the int32 millimetre range.
std::vector<ShapeCase> awkwardSurveys() {
  std::vector<ShapeCase> cases;
  cases.push_back({"empty", Survey{}});
  Survey breaks;
  breaks.appendPoint(DataPoint::segmentEnd());
  breaks.appendPoint(spectrumOnlyAt(feet(3), feet(3)));
  breaks.appendPoint(DataPoint::segmentEnd());
  cases.push_back({"no Wi-Fi point", breaks});
  Survey one;
  one.appendPoint(wifiAt(feet(3), feet(4)));
  cases.push_back({"one point", one});
  Survey oneplace;
  for (int i = 0; i < 50; ++i) oneplace.appendPoint(wifiAt(feet(3), feet(4), static_cast<std::int16_t>(-40 - i)));
  cases.push_back({"one place", oneplace});
  Survey far;
  // min + 1 keeps the coordinate negatable inside int32.
  far.appendPoint(wifiAt(std::numeric_limits<std::int32_t>::min() + 1, std::numeric_limits<std::int32_t>::min() + 1));
  far.appendPoint(wifiAt(std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()));
  cases.push_back({"far corners", far});
  return cases;
}

// Three key sets for one subtype: everything zero; everything at its int32 extreme with a
// zero-width x range and an orientation of 7; and negative sizes with reversed ranges.
std::vector<GraphKeys> awkwardItems(GraphSubType subType) {
  std::vector<GraphKeys> items;
  GraphKeys zeros = graphOf(subType, 0, 0);
  zeros.cellSizeMm = 0;
  zeros.crossSectionDepthMm = 0;
  items.push_back(zeros);
  // -1 sets every bit of both masks, including bits that name no value.
  GraphKeys everything = graphOf(subType, -1, -1);
  everything.cellSizeMm = std::numeric_limits<std::int32_t>::max();
  everything.crossSectionDepthMm = std::numeric_limits<std::int32_t>::max();
  everything.crossSectionLocationMm = std::numeric_limits<std::int32_t>::min();
  everything.graphType = std::numeric_limits<std::int32_t>::max();
  everything.rangeMin = std::numeric_limits<std::int32_t>::max();
  everything.rangeMax = std::numeric_limits<std::int32_t>::min();
  everything.xAxisRangeMinMm = 5;
  everything.xAxisRangeMaxMm = 5;
  everything.zAxisRangeMin = std::numeric_limits<std::int32_t>::max();
  everything.zAxisRangeMax = std::numeric_limits<std::int32_t>::min();
  everything.crossSectionOrientation = 7;
  items.push_back(everything);
  // Every value with deviations, plus negative cell size, band depth and GraphType and a reversed
  // range.
  GraphKeys negative = graphOf(subType, 0x8FF, 0xFF);
  negative.cellSizeMm = -100;
  negative.crossSectionDepthMm = -100;
  negative.graphType = -3;
  negative.rangeMin = 10;
  negative.rangeMax = -10;
  items.push_back(negative);
  return items;
}

// Each combination of survey, subtype and keys must give at least one subset, stay within 8000
// points and render without error.
TEST(ValueGraphCharts, AwkwardSurveysAndKeysGiveChartsThatRender) {
  for (const ShapeCase& shape : awkwardSurveys()) {
    for (const GraphSubType subType : {kCross, kTrail, kScatter}) {
      for (const GraphKeys& item : awkwardItems(subType)) {
        ChartSpec chart;
        if (subType == kCross) chart = crossSectionChart(shape.survey, item, DisplayUnit::Metres);
        if (subType == kTrail) chart = stretchedTrailChart(shape.survey, item, DisplayUnit::Metres);
        if (subType == kScatter) chart = scatterGraphChart(shape.survey, item, DisplayUnit::Metres);
        // Even an empty survey is expected to produce a subset, so the renderer always has
        // something to lay out.
        EXPECT_FALSE(chart.series.empty() && chart.scatter.empty()) << shape.name;
        std::size_t points = 0;
        for (const ChartSeries& series : chart.series) points += series.xs.size();
        for (const ChartScatterSeries& series : chart.scatter) points += series.xs.size();
        EXPECT_LE(points, 8000u) << shape.name;
        // A small 120 by 80 picture, so layout with little space is exercised too.
        const auto rendered = renderChart(chart, 120, 80);
        EXPECT_TRUE(rendered.ok()) << shape.name << " " << static_cast<int>(subType) << ": "
                                   << (rendered.ok() ? "" : rendered.error());
      }
    }
  }
}

// ---------------------------------------------------------------- pictures

// How many pixels of the plot area are near `colour`.
int pixelsNear(const RenderedChart& chart, Bgra colour) {
  // Counts plot-area pixels whose blue, green and red channels are each within 39 of `colour`; the
  // rectangle's bounds are inclusive.
  int hits = 0;
  const PlotRect& r = chart.plotRect;
  for (int y = r.top; y <= r.bottom; ++y) {
    for (int x = r.left; x <= r.right; ++x) {
      const Bgra pixel = chart.image.pixel(x, y);
      if (std::abs(pixel.r - colour.r) < 40 && std::abs(pixel.g - colour.g) < 40 && std::abs(pixel.b - colour.b) < 40) {
        ++hits;
      }
    }
  }
  return hits;
}

// Three rows of 40 points, 1.5 ft apart in x at y = 5, 15 and 25 ft, with signal falling from -40
// to -79 dBm along each row.
Survey roomSurvey() {
  Survey survey;
  for (int i = 0; i < 120; ++i) {
    const double x = (i % 40) * 1.5;
    const double y = (i / 40) * 10.0 + 5.0;
    survey.appendPoint(wifiAt(feet(x), feet(y), static_cast<std::int16_t>(-40 - (i % 40)), -95));
    // A trail break ends each row, so the walk does not jump back to the row start as a continuous
    // move.
    if (i % 40 == 39) survey.appendPoint(DataPoint::segmentEnd());
  }
  return survey;
}

// 0x3 selects signal-to-noise ratio and signal level, the first two palette entries (red and
// blue), so each picture must show over 100 pixels of each.
TEST(ValueGraphCharts, EachKindDrawsItsSubsetsInsideThePlot) {
  const Survey survey = roomSurvey();
  const Bgra first = bgraFromWindowsColour(0xFF0000);
  const Bgra second = bgraFromWindowsColour(0x0000FF);

  GraphKeys cross = graphOf(kCross, 0x3);
  // A 30 ft band around 15 ft covers 0..30 ft, taking in all three rows.
  cross.crossSectionLocationMm = feet(15);
  cross.crossSectionDepthMm = feet(30);
  cross.cellSizeMm = feet(3);
  auto crossPicture = renderChart(crossSectionChart(survey, cross, DisplayUnit::Feet), 600, 400);
  ASSERT_TRUE(crossPicture.ok()) << crossPicture.error();
  EXPECT_GT(pixelsNear(crossPicture.value(), first), 100);
  EXPECT_GT(pixelsNear(crossPicture.value(), second), 100);

  GraphKeys trail = graphOf(kTrail, 0x3);
  trail.cellSizeMm = feet(3);
  auto trailPicture = renderChart(stretchedTrailChart(survey, trail, DisplayUnit::Feet), 600, 400);
  ASSERT_TRUE(trailPicture.ok()) << trailPicture.error();
  EXPECT_GT(pixelsNear(trailPicture.value(), first), 100);
  EXPECT_GT(pixelsNear(trailPicture.value(), second), 100);

  GraphKeys scatter = graphOf(kScatter, 0x3);
  // GraphType 2 is points plus line for the scatter graph, drawing both markers and connecting
  // lines.
  scatter.graphType = 2;
  auto scatterPicture = renderChart(scatterGraphChart(survey, scatter, DisplayUnit::Feet), 600, 600);
  ASSERT_TRUE(scatterPicture.ok()) << scatterPicture.error();
  EXPECT_GT(pixelsNear(scatterPicture.value(), first), 100);
  EXPECT_GT(pixelsNear(scatterPicture.value(), second), 100);
}

}  // namespace
}  // namespace corvanta
