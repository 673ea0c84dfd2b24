#include "analysis/ap_location.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/survey_file.h"

namespace corvanta {
namespace {

// A grid whose points lie at the given x positions on one row (y = 0) with
// the given values.
ValueGrid rowGrid(std::vector<float> xs, std::vector<float> values) {
  ValueGrid grid;
  grid.cols = static_cast<std::int32_t>(xs.size());
  grid.rows = 1;
  grid.gx = std::move(xs);
  grid.gy.assign(grid.gx.size(), 0.0f);
  grid.gz = std::move(values);
  return grid;
}

TEST(ApLocation, OneLevelEverywhereGivesTheMeanPositionOrNothing) {
  struct Case {
    std::string name;
    float value;
    std::optional<ApLocationEstimate> estimate;
  };
  const std::vector<Case> cases = {
      {"level 3", 3.7f, ApLocationEstimate{4, 2}},
      {"level 1", 1.2f, ApLocationEstimate{4, 2}},
      {"level 0", 0.9f, std::nullopt},
      {"negative level", -60.5f, std::nullopt},
  };
  for (const Case& c : cases) {
    ValueGrid grid;
    grid.gx = {0, 10, 0, 10, 0, 10};   // mean 5 and 2.67, truncated
    grid.gy = {0, 0, 3, 3, 5, 5};
    grid.gx[0] = -3;                   // mean x 4.5, truncated to 4
    grid.gz.assign(6, c.value);
    EXPECT_EQ(estimateApLocation(grid), c.estimate) << c.name;
  }
}

TEST(ApLocation, OnlyTheTwentyHighestLevelsPull) {
  // One point per level from -95 to -30 dBm at x = the level. The twentieth
  // highest is -49, so level -49 + d pulls with d^2 (d = 0..19):
  // sum d^2 = 2470, sum d^2 (d - 49) = 36100 - 121030, x = trunc(-34.38).
  std::vector<float> xs;
  std::vector<float> values;
  for (int level = -95; level <= -30; ++level) {
    xs.push_back(static_cast<float>(level));
    values.push_back(static_cast<float>(level) - 0.25f);   // truncates to the level
  }
  const ValueGrid ascending = rowGrid(xs, values);
  EXPECT_EQ(estimateApLocation(ascending), (ApLocationEstimate{-34, 0}));
  // The order the levels come in does not matter.
  const ValueGrid descending =
      rowGrid(std::vector<float>(xs.rbegin(), xs.rend()), std::vector<float>(values.rbegin(), values.rend()));
  EXPECT_EQ(estimateApLocation(descending), (ApLocationEstimate{-34, 0}));
}

TEST(ApLocation, ValuesAreTruncatedTowardsZero) {
  // -40.9 and -40.1 both count as -40, so with the threshold -50 both pull
  // with 100 and the estimate lies halfway (rounded levels would pull with
  // 81 and 100 and give 55).
  EXPECT_EQ(estimateApLocation(rowGrid({0, 100, 300}, {-40.9f, -40.1f, -50.0f})), (ApLocationEstimate{50, 0}));
}

TEST(ApLocation, EstimateIsTruncatedTowardsZero) {
  EXPECT_EQ(estimateApLocation(rowGrid({-5, 0, 9}, {-40, -40, -50})), (ApLocationEstimate{-2, 0}));
}

TEST(ApLocation, AWeightSumOfOneGivesNoEstimate) {
  // Levels 1 and 0: the threshold is 0 and only the first point pulls, with 1.
  EXPECT_EQ(estimateApLocation(rowGrid({0, 10}, {1.5f, 0.5f})), std::nullopt);
  EXPECT_EQ(estimateApLocation(rowGrid({0, 10}, {2.5f, 0.5f})), (ApLocationEstimate{0, 0}));
  EXPECT_EQ(estimateApLocation(ValueGrid{}), std::nullopt);
}

TEST(ApLocation, LargeCounterValuesDoNotOverflowTheWeights) {
  // Error counts up to 65535: weights of 4e9 each.
  EXPECT_EQ(estimateApLocation(rowGrid({0, 10, 20}, {65535, 65535, 0})), (ApLocationEstimate{5, 0}));
}

TEST(ApLocation, EstimatedOnlyFor2DGraphsOfOneAccessPoint) {
  Survey twoAccessPoints;
  twoAccessPoints.accessPoints = {AccessPoint{"00:00:00:00:00:01/Ch1", "a", 0, 1},
                                  AccessPoint{"00:00:00:00:00:02/Ch6", "b", 0, 1}};
  Survey oneAccessPoint;
  oneAccessPoint.accessPoints = {AccessPoint{"00:00:00:00:00:01/Ch1", "a", 0, 1}};
  struct Case {
    std::string name;
    GraphDimension dimension;
    bool option;
    std::string aps;
    const Survey* survey;
    bool estimated;
  };
  const std::vector<Case> cases = {
      {"one MAC", GraphDimension::TwoD, true, "00:00:00:00:00:02/Ch6", &twoAccessPoints, true},
      {"one bare MAC", GraphDimension::TwoD, true, "00:00:00:00:00:02", &twoAccessPoints, true},
      {"option off", GraphDimension::TwoD, false, "00:00:00:00:00:02/Ch6", &twoAccessPoints, false},
      {"3D graph", GraphDimension::ThreeD, true, "00:00:00:00:00:02/Ch6", &twoAccessPoints, false},
      {"two MACs", GraphDimension::TwoD, true, "00:00:00:00:00:01/Ch1 00:00:00:00:00:02/Ch6", &twoAccessPoints,
       false},
      {"group", GraphDimension::TwoD, true, "Associated", &twoAccessPoints, false},
      {"group, one AP in the survey", GraphDimension::TwoD, true, "All", &oneAccessPoint, true},
  };
  for (const Case& c : cases) {
    GraphOptions options;
    options.dimension = c.dimension;
    options.apsToInclude = c.aps;
    EXPECT_EQ(shouldEstimateApLocation(options, c.option, *c.survey), c.estimated) << c.name;
  }
}

// The example office's six access points, estimated on the graph of each
// one alone over the survey map, in metres and in feet. The site description
// (examples/office/site.json) places them in metres from the map's lower
// left corner, y up; the map is 60 m x 40 m with its centre at the survey's
// origin. Surfaces read at the grid points' own positions put every estimate
// within 1.8 m of its access point (whole display units) but one, and the six
// within 1.5 m on average: the one in the lift lobby is pulled 2.7 m north,
// away from the concrete core that takes 24.5 dB off its 5 GHz signal to the
// south (with no wall that asymmetric they came within 1.1 m). A surface
// stretched away from the origin pushes the outer ones further out.
TEST(ApLocation, FindsTheExampleOfficesAccessPoints) {
  auto read = readSurveyFile(CORVANTA_TEST_DATA_DIR "/../../examples/office/office.cvs", SurveyFlavour::ReportProgram);
  ASSERT_TRUE(read) << read.error().message;
  const Survey& survey = read.value().survey;
  struct Case {
    std::string mac;
    double siteX;   // metres from the map's lower left corner
    double siteY;
    double mostErrorM;
  };
  const std::vector<Case> cases = {
      {"00:1a:2b:3c:4d:01", 9.5, 21.0, 2.0},  {"00:1a:2b:3c:4d:02", 30.0, 12.3, 2.0},
      {"00:1a:2b:3c:4d:03", 50.0, 23.5, 2.0}, {"00:1a:2b:3c:4d:04", 30.0, 27.5, 3.0},   // beside the core
      {"00:1a:2b:3c:4d:05", 13.5, 13.0, 2.0}, {"00:1a:2b:3c:4d:06", 42.0, 27.5, 2.0},
  };
  constexpr double kHalfMapWidthM = 30.0;
  constexpr double kHalfMapHeightM = 20.0;
  constexpr double kMetresPerFoot = 0.3048;
  constexpr double kMostMeanErrorM = 1.6;
  for (const DisplayUnit unit : {DisplayUnit::Metres, DisplayUnit::Feet}) {
    const double metresPerUnit = unit == DisplayUnit::Metres ? 1.0 : kMetresPerFoot;
    const char* unitName = unit == DisplayUnit::Metres ? "metres" : "feet";
    GraphOptions options;
    options.displayUnit = unit;
    options.surveyMapBackground = true;
    double errorSum = 0.0;
    for (const Case& c : cases) {
      options.apsToInclude = c.mac;
      ASSERT_TRUE(shouldEstimateApLocation(options, true, survey));
      const auto grid = computeValueGrid(options, survey, computeGraphedArea(options, survey));
      ASSERT_TRUE(grid);
      const auto estimate = estimateApLocation(grid.value());
      ASSERT_TRUE(estimate.has_value()) << c.mac << " in " << unitName;
      const double xM = estimate->x * metresPerUnit;
      const double yM = estimate->y * metresPerUnit;
      const double errorM = std::hypot(xM - (c.siteX - kHalfMapWidthM), yM - (c.siteY - kHalfMapHeightM));
      EXPECT_LT(errorM, c.mostErrorM) << c.mac << " in " << unitName << ": estimate " << estimate->x << ", "
                                     << estimate->y;
      errorSum += errorM;
    }
    EXPECT_LT(errorSum / static_cast<double>(cases.size()), kMostMeanErrorM) << unitName;
  }
}

}  // namespace
}  // namespace corvanta
