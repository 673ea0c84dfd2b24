/*
 * Tests the area plot in three layers. buildCoverageRegions turns a Survey and GraphKeys options
 * into named CoverageRegions with an extent and an SNR maximum. areaPlotChart turns those regions,
 * the survey trail and access point labels into a ChartSpec of polygons, annotations and axis
 * ranges. renderChart then draws the spec, so the colours of its pixels can be counted. Surveys
 * come from SurveyBuilder in whole metres, so the expected vertices and ranges are small integers.
 * Each test starts from quietPlot and switches on only what it checks, and it passes the regions
 * from buildCoverageRegions into areaPlotChart.
 */
#include "graphs/area_plot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/chart_renderer.h"

namespace corvanta {
namespace {

// Surveys built point by point; positions are given in whole metres and the
// plots are made in metres, so display positions equal the given numbers.
class SurveyBuilder {
 public:
  // Access points are numbered in the order of these calls, from 0, which is the numbering that
  // wifi(), reading() and apLocation() refer to.
  SurveyBuilder& accessPoint(std::string key, std::string ssid = {}) {
    survey_.accessPoints.push_back({std::move(key), std::move(ssid), 0, 1});
    return *this;
  }
  // A Wi-Fi point associated with `ap` (-1: not associated) that also heard
  // `readings`.
  SurveyBuilder& wifi(int xM, int yM, std::int32_t ap, std::int16_t signalDbm = -50, std::int16_t noiseDbm = -95,
                      std::vector<ApReading> readings = {}, std::int16_t channel = 6, std::int16_t rateMbps = 54) {
    DataPoint point;
    // Positions are stored in millimetres, so 3 m becomes 3000; the plots are made in metres, and
    // the expected values come back as 3.
    point.position = {xM * 1000, yM * 1000};
    point.flags = kFlagWifi;
    point.associatedAp = ap;
    point.signalDbm = signalDbm;
    point.noiseDbm = noiseDbm;
    point.channel = channel;
    point.rateMbps = rateMbps;
    point.readings = std::move(readings);
    survey_.points.push_back(std::move(point));
    return *this;
  }
  // A point with a 2.4 GHz sweep only, whose largest amplitude is `largestDbm`.
  SurveyBuilder& spectrum(int xM, int yM, std::int8_t largestDbm = -60) {
    DataPoint point;
    point.position = {xM * 1000, yM * 1000};
    point.flags = kFlagSpectrum;
    SpectrumSweep sweep;
    // Every bin starts at the floor and bin 10 alone is raised, so the largest amplitude in the
    // sweep is largestDbm.
    sweep.amplitudesDbm.assign(kSweepBins24, kSweepFloorDbm);
    sweep.amplitudesDbm[10] = largestDbm;
    point.sweep24.emplace(std::move(sweep));
    point.signalDbm = largestDbm;
    point.noiseDbm = -100;
    survey_.points.push_back(std::move(point));
    return *this;
  }
  SurveyBuilder& trailBreak() {
    // A segment end breaks the trail: points on either side of it are never joined by a trail
    // line.
    survey_.points.push_back(DataPoint::segmentEnd());
    return *this;
  }
  SurveyBuilder& apLocation(std::int32_t number, int xM, int yM, std::string name, std::int32_t ap) {
    // Arguments are the marker number, the position in metres, the label, and the linked access
    // point (-1 for none).
    survey_.apLocations.append({number, {xM * 1000, yM * 1000}, std::move(name), ap});
    return *this;
  }
  // Returns a copy, so the same builder can gain more points and build again, as the
  // signal-to-noise test does.
  Survey build() const { return survey_; }

 private:
  Survey survey_;
};

// Makes one access point heard at a Wi-Fi point. The noise is fixed at -95 dBm, so the SNR depends
// only on signalDbm.
ApReading reading(std::int32_t ap, std::int32_t signalDbm, std::int16_t channel = 11, std::int16_t rateMbps = 11) {
  ApReading r;
  r.apNumber = ap;
  r.signalDbm = signalDbm;
  r.noiseDbm = -95;
  r.channel = channel;
  r.rateMbps = rateMbps;
  return r;
}

// Option fields take 0 for yes and 1 for no, the reverse of a bool.
constexpr std::int32_t kYes = 0;
constexpr std::int32_t kNo = 1;

// An area plot with every region kind off, no trail and no labels; tests
// switch on what they look at.
GraphKeys quietPlot() {
  GraphKeys item(GraphSubType::AreaPlot, DisplayUnit::Metres);
  item.coverageAreaChoice = kNo;
  item.apCoverage = kNo;
  item.channelCoverage = kNo;
  item.dataRateCoverage = kNo;
  item.spectrumCoverageChoice = kNo;
  // A trail setting of 0 draws no trail; 1 colours each line by signal-to-noise ratio and 2 draws
  // every line black, as the trail tests show.
  item.surveyTrail = 0;
  item.accessPointLabelsChoice = kNo;
  return item;
}

// Vertices run from the low corner through the other three and back to the first, the closed
// outline that buildCoverageRegions is expected to return.
std::vector<IntegerPoint> closedSquare(int low, int high) {
  return {{low, low}, {high, low}, {high, high}, {low, high}, {low, low}};
}

std::vector<std::string> namesOf(const CoverageRegions& regions) {
  std::vector<std::string> names;
  for (const CoverageRegion& region : regions.regions) names.push_back(region.name);
  return names;
}

TEST(CoverageRegions, CoverageWithFilterAllSurroundsEveryWifiPoint) {
  const Survey survey = SurveyBuilder()
                            .accessPoint("00:11:22:33:44:55/Ch6")
                            .wifi(0, 0, 0)
                            .wifi(10, 0, 0)
                            .wifi(5, 5, 0)
                            .trailBreak()
                            .wifi(10, 10, 0)
                            .wifi(0, 10, 0)
                            .spectrum(50, 50)
                            .build();
  // The outline covers all five Wi-Fi points across the trail break. The point at (5, 5) lies
  // inside it, so it adds no vertex.
  GraphKeys item = quietPlot();
  item.coverageAreaChoice = kYes;
  const CoverageRegions regions = buildCoverageRegions(survey, item, DisplayUnit::Metres);
  ASSERT_EQ(regions.regions.size(), 1u);
  const CoverageRegion& coverage = regions.regions[0];
  EXPECT_EQ(coverage.kind, CoverageRegionKind::Coverage);
  EXPECT_EQ(coverage.name, "Coverage");
  EXPECT_EQ(coverage.accessPoint, -1);
  EXPECT_EQ(coverage.vertices, closedSquare(0, 10));
  // The spectrum point is not a Wi-Fi point and its option is off.
  EXPECT_EQ(regions.extent, (GraphedArea{0, 10, 0, 10}));
}

TEST(CoverageRegions, TwoAccessPointsHeardEverywhereOverlap) {
  SurveyBuilder builder;
  builder.accessPoint("00:11:22:33:44:55/Ch6", "office").accessPoint("66:77:88:99:aa:bb/Ch11");
  // Location 3 is linked to access point 0, so that access point's region name gains "(AP3)"; the
  // SSID "office" goes before its key in the brackets.
  builder.apLocation(3, 1, 1, "Lobby", 0);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {8, 0}, {8, 8}, {0, 8}}) {
    builder.wifi(x, y, 0, -50, -95, {reading(1, -60)});
  }
  GraphKeys item = quietPlot();
  item.apCoverage = kYes;
  const CoverageRegions regions = buildCoverageRegions(builder.build(), item, DisplayUnit::Metres);
  // Names are "Access Point #" and the index, then the linked location if any, then the SSID and
  // key in brackets, or the key alone when there is no SSID.
  EXPECT_EQ(namesOf(regions), (std::vector<std::string>{"Access Point #0 (AP3) [office/00:11:22:33:44:55/Ch6]",
                                                        "Access Point #1 [66:77:88:99:aa:bb/Ch11]"}));
  ASSERT_EQ(regions.regions.size(), 2u);
  EXPECT_EQ(regions.regions[0].accessPoint, 0);
  EXPECT_EQ(regions.regions[1].accessPoint, 1);
  EXPECT_EQ(regions.regions[0].vertices, closedSquare(0, 8));
  EXPECT_EQ(regions.regions[1].vertices, closedSquare(0, 8));
}

TEST(CoverageRegions, MinimumSignalKeepsWeakPointsOutOfRegionsButFilterAllStillCountsThem) {
  const Survey survey = SurveyBuilder()
                            .accessPoint("00:11:22:33:44:55/Ch6")
                            .accessPoint("66:77:88:99:aa:bb/Ch11")
                            .wifi(0, 0, 0, -50)
                            .wifi(4, 0, 0, -60, -95, {reading(1, -65)})
                            .wifi(0, 4, 1, -55)
                            // Every access point weaker than -70 dBm here.
                            .wifi(30, 30, 0, -80, -95, {reading(1, -75)})
                            .build();
  GraphKeys item = quietPlot();
  item.coverageAreaChoice = kYes;
  item.apCoverage = kYes;
  // With -70 dBm as the threshold, (0,0) at -50 and (4,0) at -60 join access point 0, and (4,0) at
  // -65 and (0,4) at -55 join access point 1. Nothing at (30,30) passes, so the coverage is the
  // triangle of the other three points.
  item.minSignalDbm = -70;

  item.apsToInclude = "All";
  const CoverageRegions all = buildCoverageRegions(survey, item, DisplayUnit::Metres);
  ASSERT_EQ(all.regions.size(), 3u);
  // Two points give a closed outline of three vertices, the first one repeated.
  EXPECT_EQ(all.regions[0].vertices, (std::vector<IntegerPoint>{{0, 0}, {4, 0}, {0, 4}, {0, 0}}));
  EXPECT_EQ(all.regions[1].vertices, (std::vector<IntegerPoint>{{0, 0}, {4, 0}, {0, 0}}));
  EXPECT_EQ(all.regions[2].vertices, (std::vector<IntegerPoint>{{0, 4}, {4, 0}, {0, 4}}));
  EXPECT_EQ(all.extent, (GraphedArea{0, 30, 0, 30}));

  // Any other filter includes only points that joined something.
  item.apsToInclude = "Networked";
  const CoverageRegions networked = buildCoverageRegions(survey, item, DisplayUnit::Metres);
  // The filter changes which points count toward the extent, not the regions: "All" reaches
  // (30,30), while "Networked" stops at (4,4).
  EXPECT_EQ(networked.regions, all.regions);
  EXPECT_EQ(networked.extent, (GraphedArea{0, 4, 0, 4}));
}

TEST(CoverageRegions, FilterDecidesWhichSamplesJoin) {
  const Survey survey = SurveyBuilder()
                            .accessPoint("00:11:22:33:44:55/Ch6")
                            .accessPoint("66:77:88:99:aa:bb/Ch11")
                            .accessPoint("cc:cc:cc:cc:cc:cc/Ch1")
                            .wifi(0, 0, 0, -50, -95, {reading(1, -60), reading(2, -70)})
                            .wifi(6, 0, 0, -50, -95, {reading(2, -70)})
                            .wifi(20, 0, -1, -50, -95, {})
                            .build();
  struct Case {
    std::string filter;
    std::vector<std::int32_t> accessPoints;
    std::optional<GraphedArea> extent;
  };
  // A bare address matches the key that carries a channel suffix, and a full key matches only that
  // access point. The extent covers just the points that joined a region, so for access point 1,
  // heard only at (0,0), it is a single point.
  const std::vector<Case> cases = {
      {"Associated", {0}, GraphedArea{0, 6, 0, 0}},
      {"Non-Associated", {1, 2}, GraphedArea{0, 6, 0, 0}},
      {"Non-Networked", {1, 2}, GraphedArea{0, 6, 0, 0}},
      {"cc:cc:cc:cc:cc:cc", {2}, GraphedArea{0, 6, 0, 0}},
      {"66:77:88:99:aa:bb/Ch11", {1}, GraphedArea{0, 0, 0, 0}},
      // A point without an associated access point joins nothing, but "All"
      // still counts it.
      {"All", {0, 1, 2}, GraphedArea{0, 20, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    GraphKeys item = quietPlot();
    item.apCoverage = kYes;
    item.apsToInclude = c.filter;
    const CoverageRegions regions = buildCoverageRegions(survey, item, DisplayUnit::Metres);
    std::vector<std::int32_t> accessPoints;
    for (const CoverageRegion& region : regions.regions) accessPoints.push_back(region.accessPoint);
    EXPECT_EQ(accessPoints, c.accessPoints);
    EXPECT_EQ(regions.extent, c.extent);
  }
}

TEST(CoverageRegions, PassesRunInOrderAndCreateRegionsInSortOrder) {
  // Survey order puts the point at x = 5 first; the sort by position makes
  // the point at x = 0 create its regions first in every pass.
  const Survey survey = SurveyBuilder()
                            .accessPoint("00:11:22:33:44:55/Ch6", "net")
                            .accessPoint("66:77:88:99:aa:bb/Ch?")
                            .wifi(5, 0, 1, -50, -95, {}, 0, 6)
                            .wifi(0, 0, 0, -50, -95, {reading(1, -60, 0, 6)}, 6, 54)
                            .spectrum(9, 9)
                            .build();
  GraphKeys item = quietPlot();
  item.coverageAreaChoice = kYes;
  item.channelCoverage = kYes;
  item.dataRateCoverage = kYes;
  item.apCoverage = kYes;
  item.spectrumCoverageChoice = kYes;
  // Passes run coverage, channel, data rate, access point, then spectrum. Within each pass,
  // regions come in the order the sorted points first create them.
  const CoverageRegions regions = buildCoverageRegions(survey, item, DisplayUnit::Metres);
  // Channel 0 is named "Ch. ?", and the rate value 6 is named "5.5Mbps", while 54 is named
  // "54.0Mbps".
  EXPECT_EQ(namesOf(regions), (std::vector<std::string>{
                                  "Coverage",
                                  "Access Point #0 Ch. 6",
                                  "Access Point #1 Ch. ?",
                                  "Access Point #0 Rate 54.0Mbps",
                                  "Access Point #1 Rate 5.5Mbps",
                                  "Access Point #0 [net/00:11:22:33:44:55/Ch6]",
                                  "Access Point #1 [66:77:88:99:aa:bb/Ch?]",
                                  "Spectrum Coverage",
                              }));
  std::vector<CoverageRegionKind> kinds;
  for (const CoverageRegion& region : regions.regions) kinds.push_back(region.kind);
  using K = CoverageRegionKind;
  EXPECT_EQ(kinds, (std::vector<K>{K::Coverage, K::Channel, K::Channel, K::DataRate, K::DataRate, K::AccessPoint,
                                   K::AccessPoint, K::Spectrum}));
  // Each channel region carries no rate (-1), and each rate region carries no channel (-1).
  EXPECT_EQ(regions.regions[1].channel, 6);
  EXPECT_EQ(regions.regions[1].rateMbps, -1);
  EXPECT_EQ(regions.regions[4].rateMbps, 6);
  EXPECT_EQ(regions.regions[4].channel, -1);
  // The access point 1 heard at both points: one region of two points.
  EXPECT_EQ(regions.regions[6].vertices, (std::vector<IntegerPoint>{{0, 0}, {5, 0}, {0, 0}}));
  // A lone spectrum point is one vertex, and it widens the extent.
  EXPECT_EQ(regions.regions[7].vertices, (std::vector<IntegerPoint>{{9, 9}}));
  EXPECT_EQ(regions.extent, (GraphedArea{0, 9, 0, 9}));
}

TEST(CoverageRegions, SignalToNoiseMaximumComesFromIncludedPointsAndSpectrum) {
  GraphKeys item = quietPlot();
  item.apsToInclude = "Associated";
  SurveyBuilder builder;
  builder.accessPoint("00:11:22:33:44:55/Ch6").wifi(0, 0, 0, -50, -95);   // SNR 45
  // Not included (not associated): its SNR does not count.
  builder.wifi(1, 0, -1, -20, -95);
  // (0,0) gives -50 - (-95) = 45. The point at -20 dBm would give 75, but it is not associated, so
  // the "Associated" filter leaves it out.
  EXPECT_EQ(buildCoverageRegions(builder.build(), item, DisplayUnit::Metres).snrMax, 45);
  builder.spectrum(2, 2, -60);   // 57, even with the spectrum coverage off
  EXPECT_EQ(buildCoverageRegions(builder.build(), item, DisplayUnit::Metres).snrMax, 57);
}

TEST(AreaPlotStyle, ColoursAndHatchesFollowTheRegionNumber) {
  // Colours are Windows RGB values with red in the low byte, so 0x0000FF is red. The palette
  // repeats every 14 regions, so region 15 matches region 1.
  EXPECT_EQ(areaPlotColour(1), 0x0000FFu);
  EXPECT_EQ(areaPlotColour(15), areaPlotColour(1));
  EXPECT_EQ(areaPlotColour(13), 0xFF00FFu);
  struct Case {
    std::size_t region;
    int code;
  };
  // The hatch code changes every 14 regions and cycles through 6, 9, 1 and 2 every 56 regions:
  // region 42 gets 2, region 56 returns to 6, and region 70 gets 9.
  for (const Case& c : std::vector<Case>{{0, 6}, {13, 6}, {14, 9}, {27, 9}, {28, 1}, {42, 2}, {55, 2}, {56, 6}, {70, 9}}) {
    EXPECT_EQ(areaPlotHatchCode(c.region), c.code) << "region " << c.region;
  }
  EXPECT_EQ(hatchStyleOfCode(6), HatchStyle::Solid);
  EXPECT_EQ(hatchStyleOfCode(9), HatchStyle::ForwardDiagonal);
  EXPECT_EQ(hatchStyleOfCode(1), HatchStyle::Vertical);
  EXPECT_EQ(hatchStyleOfCode(2), HatchStyle::BackwardDiagonal);
  EXPECT_EQ(hatchStyleOfCode(kCoverageHatchCode), HatchStyle::DiagonalCross);
}

TEST(AreaPlotChart, RegionsBecomeLabelledPolygonsAndTheCoverageRegionIsCrossHatched) {
  SurveyBuilder builder;
  builder.accessPoint("00:11:22:33:44:55/Ch6").accessPoint("66:77:88:99:aa:bb/Ch11");
  builder.wifi(0, 0, 0, -50, -95, {reading(1, -60)}).wifi(6, 0, 0).wifi(0, 6, 0);
  const Survey survey = builder.build();
  GraphKeys item = quietPlot();
  item.coverageAreaChoice = kYes;
  item.apCoverage = kYes;
  const CoverageRegions regions = buildCoverageRegions(survey, item, DisplayUnit::Metres);
  const ChartSpec chart = areaPlotChart(survey, item, DisplayUnit::Metres, regions, std::nullopt);
  // One coverage region and one region for each access point, all three drawn as polygons.
  ASSERT_EQ(chart.polygons.size(), 3u);
  EXPECT_EQ(chart.polygons[0].label, "Coverage");
  EXPECT_EQ(chart.polygons[0].hatch, HatchStyle::DiagonalCross);
  // The coverage region gets its own colour and a cross hatch, not the colour and hatch of region
  // 0.
  EXPECT_EQ(chart.polygons[0].colour, bgraFromWindowsColour(kCoverageColour));
  // The chart closes polygons itself: the repeated vertex is dropped.
  EXPECT_EQ(chart.polygons[0].vertices.size(), 3u);
  EXPECT_EQ(chart.polygons[1].label, "Access Point #0 [00:11:22:33:44:55/Ch6]");
  EXPECT_EQ(chart.polygons[1].colour, bgraFromWindowsColour(0x0000FF));
  EXPECT_EQ(chart.polygons[1].hatch, HatchStyle::Solid);
  // Access point 1 was heard at one point: a single vertex.
  ASSERT_EQ(chart.polygons[2].vertices.size(), 1u);
  EXPECT_EQ(chart.polygons[2].vertices[0].x, 0.0);
  // The point's x stays 0.0 after the conversion from millimetres to metres.
  EXPECT_EQ(chart.polygons[2].colour, bgraFromWindowsColour(0x008000));
}

TEST(AreaPlotChart, TwoPointRegionIsALine) {
  const Survey survey = SurveyBuilder().accessPoint("00:11:22:33:44:55/Ch6").wifi(1, 2, 0).wifi(7, 3, 0).build();
  GraphKeys item = quietPlot();
  item.apCoverage = kYes;
  const CoverageRegions regions = buildCoverageRegions(survey, item, DisplayUnit::Metres);
  ASSERT_EQ(regions.regions.size(), 1u);
  // The outline of two points is closed; areaPlotChart drops the repeated vertex and leaves a
  // two-vertex line.
  EXPECT_EQ(regions.regions[0].vertices, (std::vector<IntegerPoint>{{1, 2}, {7, 3}, {1, 2}}));
  const ChartSpec chart = areaPlotChart(survey, item, DisplayUnit::Metres, regions, std::nullopt);
  ASSERT_EQ(chart.polygons.size(), 1u);
  ASSERT_EQ(chart.polygons[0].vertices.size(), 2u);
  EXPECT_EQ(chart.polygons[0].vertices[1].x, 7.0);
  EXPECT_EQ(chart.polygons[0].vertices[1].y, 3.0);
}

TEST(AreaPlotChart, OnlyTheRealCoverageRegionGetsTheCoverageStyle) {
  // "CoverageArea" is on but no point passes the threshold through an
  // access point; the spectrum region comes first and keeps region 0's style.
  const Survey survey = SurveyBuilder().accessPoint("00:11:22:33:44:55/Ch6").wifi(0, 0, 0, -90).spectrum(3, 3).build();
  GraphKeys item = quietPlot();
  item.coverageAreaChoice = kYes;
  item.spectrumCoverageChoice = kYes;
  item.minSignalDbm = -70;
  const CoverageRegions regions = buildCoverageRegions(survey, item, DisplayUnit::Metres);
  ASSERT_EQ(namesOf(regions), (std::vector<std::string>{"Spectrum Coverage"}));
  const ChartSpec chart = areaPlotChart(survey, item, DisplayUnit::Metres, regions, std::nullopt);
  ASSERT_EQ(chart.polygons.size(), 1u);
  // As region 0, the spectrum region takes hatch code 6, which is Solid.
  EXPECT_EQ(chart.polygons[0].hatch, HatchStyle::Solid);
  EXPECT_EQ(chart.polygons[0].colour, bgraFromWindowsColour(0xFF0000));
}

// Trail lines are the only annotations with an end point; labels and lone-point marks have none.
std::vector<const ChartAnnotation*> lines(const ChartSpec& chart) {
  std::vector<const ChartAnnotation*> found;
  for (const ChartAnnotation& annotation : chart.annotations) {
    if (annotation.to) found.push_back(&annotation);
  }
  return found;
}

TEST(AreaPlotTrail, ColoursFollowTheSignalToNoiseScale) {
  // The first argument is the SNR and the second the size of the scale. 23 of a 46-step scale
  // lands in the middle colour.
  EXPECT_EQ(trailColour(23, 46), 0xB09010u);
  EXPECT_EQ(trailColour(0, 10), 0x0000FFu);
  EXPECT_EQ(trailColour(-5, 10), 0x0000FFu);
  // Zero and below give the bottom colour 0x0000FF; the last step of the scale (9 of 10) gives the
  // top colour 0x000000.
  EXPECT_EQ(trailColour(9, 10), 0x000000u);
  // Above the scale (a point the scale did not look at): the top colour.
  EXPECT_EQ(trailColour(500, 46), 0x000000u);

  // SNRs reaching 45 make the scale 46; the line to the SNR 23 point gets
  // colour index 5.
  const Survey survey = SurveyBuilder()
                            .accessPoint("00:11:22:33:44:55/Ch6")
                            .wifi(0, 0, 0, -50, -95)
                            .wifi(1, 0, 0, -72, -95)
                            .trailBreak()
                            .build();
  GraphKeys item = quietPlot();
  item.surveyTrail = 1;
  const CoverageRegions regions = buildCoverageRegions(survey, item, DisplayUnit::Metres);
  // The first point's SNR of 45 is the largest, which makes the scale 46; the second point has SNR
  // 23.
  ASSERT_EQ(regions.snrMax, 45);
  const ChartSpec chart = areaPlotChart(survey, item, DisplayUnit::Metres, regions, std::nullopt);
  const auto drawn = lines(chart);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0]->colour, bgraFromWindowsColour(0xB09010));
  EXPECT_EQ(drawn[0]->symbol, trailSymbolOfCode(TrailMarkCode::WifiLineStart));

  // A trail setting of 2 draws the same line in black, whatever the signal-to-noise ratio.
  item.surveyTrail = 2;
  const ChartSpec solid = areaPlotChart(survey, item, DisplayUnit::Metres, regions, std::nullopt);
  ASSERT_EQ(lines(solid).size(), 1u);
  EXPECT_EQ(lines(solid)[0]->colour, Bgra::rgb(0, 0, 0));

  item.surveyTrail = 0;
  EXPECT_TRUE(areaPlotChart(survey, item, DisplayUnit::Metres, regions, std::nullopt).annotations.empty());
}

TEST(AreaPlotTrail, ShortTrailIsDrawnWholeWithItsMarks) {
  // Run 1 walks three positions (one repeated); run 2 never moves; run 3 is
  // measured with the spectrum analyzer only.
  const Survey survey = SurveyBuilder()
                            .accessPoint("00:11:22:33:44:55/Ch6")
                            .wifi(0, 0, 0)
                            .wifi(2, 0, 0)
                            .wifi(2, 0, 0)
                            .wifi(2, 3, 0)
                            .trailBreak()
                            .trailBreak()
                            .wifi(5, 5, 0)
                            .wifi(5, 5, 0)
                            .trailBreak()
                            .spectrum(7, 0)
                            .spectrum(8, 0)
                            .build();
  GraphKeys item = quietPlot();
  item.surveyTrail = 1;
  const CoverageRegions regions = buildCoverageRegions(survey, item, DisplayUnit::Metres);
  const ChartSpec chart = areaPlotChart(survey, item, DisplayUnit::Metres, regions, std::nullopt);
  // Run 1 gives two lines, because the repeated position adds no zero-length line. The two breaks
  // in a row add nothing. Run 2 never moves and gives a single dot. The spectrum run gives one
  // line.
  ASSERT_EQ(chart.annotations.size(), 4u);
  const ChartAnnotation& first = chart.annotations[0];
  const ChartAnnotation& second = chart.annotations[1];
  ASSERT_TRUE(first.to && second.to);
  EXPECT_EQ(first.at.x, 0.0);
  EXPECT_EQ(first.to->x, 2.0);
  EXPECT_EQ(second.at.x, 2.0);
  EXPECT_EQ(second.to->y, 3.0);
  // A run that never leaves its position is marked by one solid dot with no line.
  const ChartAnnotation& lone = chart.annotations[2];
  EXPECT_FALSE(lone.to);
  EXPECT_EQ(lone.symbol, trailSymbolOfCode(TrailMarkCode::LonePoint));
  EXPECT_EQ(lone.symbol, AnnotationSymbol::DotSolid);
  EXPECT_EQ(lone.at.x, 5.0);
  // A line that begins at a point without Wi-Fi data takes a different start symbol from a Wi-Fi
  // line.
  const ChartAnnotation& spectrumLine = chart.annotations[3];
  ASSERT_TRUE(spectrumLine.to);
  EXPECT_EQ(spectrumLine.symbol, trailSymbolOfCode(TrailMarkCode::OtherLineStart));
  EXPECT_NE(spectrumLine.symbol, trailSymbolOfCode(TrailMarkCode::WifiLineStart));
}

TEST(AreaPlotTrail, LongTrailIsThinnedToTheAnnotationBudget) {
  SurveyBuilder builder;
  builder.accessPoint("00:11:22:33:44:55/Ch6");
  // 3000 points walk rows of 100 in one run, with x from 0 to 99 and y from 0 to 29.
  for (int i = 0; i < 3000; ++i) builder.wifi(i % 100, i / 100, 0);
  builder.trailBreak();
  // Twelve unnamed locations linked to access point 0; with labels on, they use part of the
  // annotation budget.
  for (int i = 0; i < 12; ++i) builder.apLocation(i + 1, i, 40, "", 0);
  const Survey survey = builder.build();
  for (const std::int32_t labelsChoice : {kNo, kYes}) {
    SCOPED_TRACE(labelsChoice);
    GraphKeys item = quietPlot();
    item.surveyTrail = 1;
    item.accessPointLabelsChoice = labelsChoice;
    const CoverageRegions regions = buildCoverageRegions(survey, item, DisplayUnit::Metres);
    const ChartSpec chart = areaPlotChart(survey, item, DisplayUnit::Metres, regions, std::nullopt);
    const int labels = labelsChoice == kYes ? 12 : 0;
    const auto drawn = lines(chart);
    // The test expects about half of the budget left after the labels to go to lines, allowing two
    // fewer or one more.
    const double expected = (kAreaPlotAnnotationBudget - labels) / 2.0;
    EXPECT_GE(static_cast<double>(drawn.size()), expected - 2.0);
    EXPECT_LE(static_cast<double>(drawn.size()), expected + 1.0);
    // The lines still follow the trail end to end, spread over all of it.
    for (std::size_t i = 1; i < drawn.size(); ++i) {
      // Each line starts where the one before it ended, so thinning drops trail points rather than
      // leaving gaps.
      EXPECT_EQ(drawn[i]->at.x, drawn[i - 1]->to->x);
      EXPECT_EQ(drawn[i]->at.y, drawn[i - 1]->to->y);
    }
    // The last row of the walk is at y = 29, so the thinned trail still reaches its end.
    EXPECT_GE(drawn.back()->to->y, 28.0);
    EXPECT_EQ(chart.annotations.size(), drawn.size() + static_cast<std::size_t>(labels));
  }
}

TEST(AreaPlotLabels, LabelledAccessPointLocationsAreNamed) {
  const Survey survey = SurveyBuilder()
                            .accessPoint("00:11:22:33:44:55/Ch6")
                            .apLocation(2, 3, 4, "Hall", 0)
                            .apLocation(5, 6, 7, "", -1)
                            .apLocation(kUnsetMarkerNumber, 0, 0, "nowhere", 0)
                            .build();
  GraphKeys item = quietPlot();
  item.accessPointLabelsChoice = kYes;
  const CoverageRegions regions = buildCoverageRegions(survey, item, DisplayUnit::Metres);
  const ChartSpec chart = areaPlotChart(survey, item, DisplayUnit::Metres, regions, std::nullopt);
  // Two labels: the location with the unset marker number gets none, even though it has a name.
  ASSERT_EQ(chart.annotations.size(), 2u);
  EXPECT_EQ(chart.annotations[0].text, "Hall");
  EXPECT_EQ(chart.annotations[0].at.x, 3.0);
  EXPECT_EQ(chart.annotations[0].at.y, 4.0);
  EXPECT_EQ(chart.annotations[0].colour, bgraFromWindowsColour(0x008000));
  // A location without a name is labelled "AP" followed by its marker number; one with no linked
  // access point is still labelled.
  EXPECT_EQ(chart.annotations[1].text, "AP5");
  item.accessPointLabelsChoice = kNo;
  EXPECT_TRUE(areaPlotChart(survey, item, DisplayUnit::Metres, regions, std::nullopt).annotations.empty());
}

TEST(AreaPlotChart, AxesFollowTheExtentTheUserRangeOrTheMap) {
  const Survey spread = SurveyBuilder().accessPoint("00:11:22:33:44:55/Ch6").wifi(2, 3, 0).wifi(12, 9, 0).build();
  const Survey onePlace = SurveyBuilder().accessPoint("00:11:22:33:44:55/Ch6").wifi(4, 4, 0).wifi(4, 4, 0).build();
  const Survey empty;
  const GraphedArea map{-20, 30, -10, 15};
  struct Case {
    const char* name;
    const Survey* survey;
    std::int32_t graphSize;
    std::array<std::int32_t, 4> rangesMm;   // x min, x max, y min, y max
    bool withMap;
    AxisRange x;
    AxisRange y;
  };
  // A graph size of 1 uses the extent and 2 the user ranges, and 0 uses the map when one is given,
  // else the extent. A zero pair leaves that axis to the extent. Reversed bounds are swapped, and
  // 40400 mm becomes 40. A single value, such as 7 m or the one place at 4 m, is widened by 1 on
  // each side. No points at all give 0 to 10.
  const std::vector<Case> cases = {
      {"extent", &spread, 1, {0, 0, 0, 0}, true, {2, 12}, {3, 9}},
      {"no points", &empty, 1, {0, 0, 0, 0}, false, {0, 10}, {0, 10}},
      {"one place", &onePlace, 1, {0, 0, 0, 0}, false, {3, 5}, {3, 5}},
      {"user ranges, reversed X", &spread, 2, {40400, -5000, 1000, 2000}, false, {-5, 40}, {1, 2}},
      {"user range for Y only", &spread, 2, {0, 0, 1000, 20000}, false, {2, 12}, {1, 20}},
      {"user range of one value", &spread, 2, {7000, 7000, 0, 0}, false, {6, 8}, {3, 9}},
      {"user size ignores the map", &spread, 2, {0, 0, 0, 0}, true, {2, 12}, {3, 9}},
      {"same as the map", &spread, 0, {0, 0, 0, 0}, true, {-20, 30}, {-10, 15}},
      {"same as the map without one", &spread, 0, {0, 0, 0, 0}, false, {2, 12}, {3, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphKeys item = quietPlot();
    item.apCoverage = kYes;
    // The ranges are given in millimetres, while the expected axis limits are in metres.
    item.graphSizeChoice = c.graphSize;
    item.xAxisRangeMinMm = c.rangesMm[0];
    item.xAxisRangeMaxMm = c.rangesMm[1];
    item.yAxisRangeMinMm = c.rangesMm[2];
    item.yAxisRangeMaxMm = c.rangesMm[3];
    const CoverageRegions regions = buildCoverageRegions(*c.survey, item, DisplayUnit::Metres);
    const ChartSpec chart = areaPlotChart(*c.survey, item, DisplayUnit::Metres, regions,
                                          c.withMap ? std::optional<GraphedArea>(map) : std::nullopt);
    ASSERT_TRUE(chart.xRange && chart.yRange);
    EXPECT_EQ(chart.xRange->min, c.x.min);
    EXPECT_EQ(chart.xRange->max, c.x.max);
    EXPECT_EQ(chart.yRange->min, c.y.min);
    EXPECT_EQ(chart.yRange->max, c.y.max);
  }
}

TEST(AreaPlotChart, AxisLabelsNameTheDisplayUnit) {
  const Survey survey = SurveyBuilder().accessPoint("00:11:22:33:44:55/Ch6").wifi(0, 0, 0).build();
  GraphKeys item = quietPlot();
  const CoverageRegions inMetres = buildCoverageRegions(survey, item, DisplayUnit::Metres);
  const ChartSpec metres = areaPlotChart(survey, item, DisplayUnit::Metres, inMetres, std::nullopt);
  // Metres are spelt "meters" in the axis labels.
  EXPECT_EQ(metres.xAxisLabel, "X Position (meters)");
  EXPECT_EQ(metres.yAxisLabel, "Y Position (meters)");
  const CoverageRegions inFeet = buildCoverageRegions(survey, item, DisplayUnit::Feet);
  const ChartSpec feet = areaPlotChart(survey, item, DisplayUnit::Feet, inFeet, std::nullopt);
  EXPECT_EQ(feet.xAxisLabel, "X Position (feet)");
  EXPECT_EQ(feet.yAxisLabel, "Y Position (feet)");
}

TEST(AreaPlotChart, OddSurveysAndOptionsStillDraw) {
  struct Case {
    const char* name;
    Survey survey;
    std::int32_t minSignalDbm;
    bool allOff;
  };
  const std::vector<Case> cases = {
      {"no points", Survey{}, 0, false},
      {"spectrum only", SurveyBuilder().spectrum(1, 1).spectrum(4, 2, 10).build(), 0, false},
      {"only trail breaks", SurveyBuilder().trailBreak().trailBreak().build(), 0, false},
      {"one point", SurveyBuilder().accessPoint("00:11:22:33:44:55/Ch6").wifi(3, 3, 0).build(), 0, false},
      {"all at one place",
       SurveyBuilder().accessPoint("00:11:22:33:44:55/Ch6").wifi(3, 3, 0).wifi(3, 3, 0).trailBreak().wifi(3, 3, 0).build(),
       0, false},
      {"reading of an unknown access point",
       SurveyBuilder().wifi(0, 0, 7, -50, -95, {reading(-3, -40), reading(99, -40)}).wifi(2, 1, 99).build(), 0, false},
      {"threshold above any signal", SurveyBuilder().accessPoint("00:11:22:33:44:55/Ch6").wifi(0, 0, 0).build(), 50,
       false},
      {"threshold far below any signal",
       SurveyBuilder().accessPoint("00:11:22:33:44:55/Ch6").wifi(0, 0, 0).wifi(5, 5, 0).build(), -5000, false},
      {"every option off",
       SurveyBuilder().accessPoint("00:11:22:33:44:55/Ch6").wifi(0, 0, 0).wifi(5, 5, 0).spectrum(1, 1).build(), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from GraphKeys' defaults, not from quietPlot, so options not set here keep those
    // defaults; only the last case switches every region kind off.
    GraphKeys item(GraphSubType::AreaPlot, DisplayUnit::Metres);
    item.coverageAreaChoice = kYes;
    item.channelCoverage = kYes;
    item.dataRateCoverage = kYes;
    item.spectrumCoverageChoice = kYes;
    item.minSignalDbm = c.minSignalDbm;
    if (c.allOff) {
      item.coverageAreaChoice = item.apCoverage = item.channelCoverage = item.dataRateCoverage =
          item.spectrumCoverageChoice = kNo;
    }
    const CoverageRegions regions = buildCoverageRegions(c.survey, item, DisplayUnit::Metres);
    if (c.allOff) {
      EXPECT_TRUE(regions.regions.empty());
    }
    const ChartSpec chart = areaPlotChart(c.survey, item, DisplayUnit::Metres, regions, std::nullopt);
    ASSERT_TRUE(chart.xRange && chart.yRange);
    // Even with no points, or with every point at one place, each axis must span a range greater
    // than zero.
    EXPECT_LT(chart.xRange->min, chart.xRange->max);
    EXPECT_LT(chart.yRange->min, chart.yRange->max);
    // Every odd case must also render without error at 300 by 300 pixels.
    auto rendered = renderChart(chart, 300, 300);
    EXPECT_TRUE(rendered.ok()) << rendered.error();
  }
}

template <typename Matches>
int countPixelsWhere(const Image& image, const PlotRect& rect, bool inside, Matches&& matches) {
  // Scans every pixel; the plot rectangle's bounds count as inside on all four sides.
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // `inside` selects whether pixels within the plot rectangle are counted, or only those
      // outside it.
      const bool within = x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
      if (within == inside && matches(image.pixel(x, y))) ++count;
    }
  }
  return count;
}

int countPixels(const Image& image, const PlotRect& rect, Bgra colour, bool inside) {
  return countPixelsWhere(image, rect, inside, [&](Bgra pixel) { return pixel == colour; });
}

TEST(AreaPlotRendering, RegionColoursFillThePlotArea) {
  SurveyBuilder builder;
  builder.accessPoint("00:11:22:33:44:55/Ch6").accessPoint("66:77:88:99:aa:bb/Ch11");
  // Access point 0 covers a square; access point 1, heard at one corner of
  // it and beyond, a line; the coverage reaches past the square.
  builder.wifi(0, 0, 0).wifi(40, 0, 0).wifi(40, 40, 0, -50, -95, {reading(1, -60)}).wifi(0, 40, 0);
  // Point (60,60) is associated with access point 1, so its region runs as a line from (40,40) to
  // (60,60), and the coverage reaches out to (60,60).
  builder.wifi(60, 60, 1);
  const Survey survey = builder.build();
  GraphKeys item = quietPlot();
  item.coverageAreaChoice = kYes;
  item.apCoverage = kYes;
  const CoverageRegions regions = buildCoverageRegions(survey, item, DisplayUnit::Metres);
  // The regions are the coverage and one region for each of the two access points.
  ASSERT_EQ(regions.regions.size(), 3u);
  const ChartSpec chart = areaPlotChart(survey, item, DisplayUnit::Metres, regions, std::nullopt);
  auto rendered = renderChart(chart, 600, 600);
  ASSERT_TRUE(rendered.ok()) << rendered.error();
  const RenderedChart& drawn = rendered.value();
  // The cross-hatched "Coverage" region draws lines of its exact colour.
  const Bgra coverage = bgraFromWindowsColour(kCoverageColour);
  EXPECT_GT(countPixels(drawn.image, drawn.plotRect, coverage, true), 500);
  // The solid region of access point 0 (red) is blended over the white plot
  // background at 35 %: (13 x 255 + 7 x 255) / 20, (13 x 255 + 0) / 20 ...
  const Bgra solidRed = Bgra::rgb(255, 166, 166);
  EXPECT_GT(countPixels(drawn.image, drawn.plotRect, solidRed, true), 5000);
  // No pixel outside the plot rectangle has the blended red, so the region fill stays inside the
  // plot area.
  EXPECT_EQ(countPixels(drawn.image, drawn.plotRect, solidRed, false), 0);
}

TEST(AreaPlotRendering, OneRegionIsTheOnlyLegendEntry) {
  // Signal and noise are both -95 dBm, so every point has an SNR of 0, which gives the bottom
  // trail colour, red in Windows colour order.
  const Survey survey = SurveyBuilder()
                            .accessPoint("00:11:22:33:44:55/Ch6")
                            .wifi(2, 2, 0, -95, -95)
                            .wifi(18, 2, 0, -95, -95)
                            .wifi(18, 18, 0, -95, -95)
                            .trailBreak()
                            .wifi(8, 5, 0, -95, -95)
                            .wifi(16, 5, 0, -95, -95)
                            .trailBreak()
                            .apLocation(1, 10, 10, "", 0)
                            .build();
  GraphKeys item = quietPlot();
  item.coverageAreaChoice = kYes;
  item.surveyTrail = 1;
  item.accessPointLabelsChoice = kYes;
  // Axes wider than the data, so that no trail line lies on the plot's edge.
  item.graphSizeChoice = 2;
  // 20000 mm is 20 m, beyond the data's largest coordinate of 18 m.
  item.xAxisRangeMinMm = item.yAxisRangeMinMm = 0;
  item.xAxisRangeMaxMm = item.yAxisRangeMaxMm = 20000;
  const CoverageRegions regions = buildCoverageRegions(survey, item, DisplayUnit::Metres);
  ChartSpec chart = areaPlotChart(survey, item, DisplayUnit::Metres, regions, std::nullopt);
  ASSERT_FALSE(chart.annotations.empty());
  // The legend is placed to the right of the plot, outside the plot rectangle, where the pixel
  // counts below look for it.
  chart.legend = LegendPosition::Right;
  auto rendered = renderChart(chart, 600, 600);
  ASSERT_TRUE(rendered.ok()) << rendered.error();
  const RenderedChart& drawn = rendered.value();
  // The region's hatch swatch stands in the legend beside the plot; the
  // trail (red: a low signal-to-noise ratio) has no legend entry.
  EXPECT_GT(countPixels(drawn.image, drawn.plotRect, bgraFromWindowsColour(kCoverageColour), false), 10);
  // Lines are smoothed, so red is any strongly red pixel.
  const auto red = [](Bgra pixel) { return pixel.r >= 200 && pixel.g <= 80 && pixel.b <= 80; };
  // No strongly red pixel outside the plot rectangle: the red trail has no swatch in the legend,
  // and the green access point label does not count as red.
  EXPECT_EQ(countPixelsWhere(drawn.image, drawn.plotRect, false, red), 0);
  EXPECT_GT(countPixelsWhere(drawn.image, drawn.plotRect, true, red), 20);
}

}  // namespace
}  // namespace corvanta
