#include "analysis/value_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/survey_file.h"
#include "support/recording_sink.h"

namespace corvanta {
namespace {

TEST(GridStep, FollowsTheDetailLevel) {
  struct Case {
    std::int64_t width;
    std::int64_t height;
    int detail;
    std::int32_t step;
  };
  const std::vector<Case> cases = {
      {100, 100, 13, 3},    // 120 / 16 x 12 x 0.04 = 3.6
      {100, 100, 1, 7},     // 7.2
      {100, 100, 25, 1},    // 0 becomes 1
      {1, 1, 13, 1},        // 0.63
      // 100 / 16 x 12 x 0.04 is 3 in decimals; the single-precision 0.04 is
      // slightly less, so the step is 2.
      {80, 80, 13, 2},
      {80, 80, 12, 3},      // 3.25
      {100, 100, 0, 7},     // below the range: as 1
      {100, 100, 40, 1},    // above the range: as 25
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gridStepForDetail(c.width, c.height, c.detail), c.step)
        << c.width << " x " << c.height << " detail " << c.detail;
  }
}

GraphedArea areaOf(std::int64_t width, std::int64_t height) {
  return GraphedArea{0, static_cast<std::int32_t>(width - 1), 0, static_cast<std::int32_t>(height - 1)};
}

TEST(GridLayout, WidensTheStepUntilTheGridHasAtMost8000Points) {
  struct Case {
    std::int64_t width;
    std::int64_t height;
    int detail;
    std::int32_t step;
    std::int32_t cols;
    std::int32_t rows;
  };
  const std::vector<Case> cases = {
      {100, 100, 13, 3, 35, 35},
      {100, 100, 25, 2, 51, 51},      // step 1 would give 101 x 101 = 10201 points
      {79, 99, 25, 1, 80, 100},       // exactly 8000 points: allowed
      {80, 99, 25, 2, 41, 51},        // 81 x 100 = 8100: one more unit
      {100000, 1, 13, 26, 3848, 2},   // step 25 would give 4001 x 2 = 8002
      {1, 1, 13, 1, 2, 2},
  };
  for (const Case& c : cases) {
    const GridLayout layout = layoutValueGrid(areaOf(c.width, c.height), c.detail);
    EXPECT_EQ(layout.step, c.step) << c.width << " x " << c.height;
    EXPECT_EQ(layout.cols, c.cols) << c.width << " x " << c.height;
    EXPECT_EQ(layout.rows, c.rows) << c.width << " x " << c.height;
  }
}

TEST(GridLayout, TheWidestCoordinateRangeStaysUnderTheCap) {
  const GraphedArea area{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                         std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
  const GridLayout layout = layoutValueGrid(area, 25);
  EXPECT_LE(static_cast<std::int64_t>(layout.cols) * layout.rows, kMaxGridPoints);
  EXPECT_GT(layout.cols, 80);
}

TEST(ApproximationDomain, ScalesLargeAreasByTheAreaRatio) {
  EXPECT_EQ(approximationDomain(100, 100), (ApproximationDomain{1, 100, 100}));
  EXPECT_EQ(approximationDomain(2048, 2048), (ApproximationDomain{1, 2048, 2048}));   // exactly 2^22
  EXPECT_EQ(approximationDomain(2049, 2048), (ApproximationDomain{2, 1025, 1025}));
  EXPECT_EQ(approximationDomain(2500, 2000), (ApproximationDomain{2, 1251, 1001}));   // 5,000,000
  EXPECT_EQ(approximationDomain(10000, 10000), (ApproximationDomain{24, 417, 417}));
  const std::int64_t widest = std::int64_t{1} << 32;
  const ApproximationDomain huge = approximationDomain(widest - 1, widest - 1);
  EXPECT_LE(huge.width * huge.height, 2 * kMaxDomainNodes);
}

// The cubic B-spline surface of a lattice at spacing 1, evaluated at (x, y).
double surfaceAt(const ControlLattice& lattice, double x, double y) {
  const auto basis = [](double t, int k) {
    switch (k) {
      case 0: return (1 - t) * (1 - t) * (1 - t) / 6;
      case 1: return (3 * t * t * t - 6 * t * t + 4) / 6;
      case 2: return (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6;
      default: return t * t * t / 6;
    }
  };
  const double floorX = std::floor(x);
  const double floorY = std::floor(y);
  const auto i = static_cast<std::int64_t>(floorX);
  const auto j = static_cast<std::int64_t>(floorY);
  double sum = 0;
  for (int k = 0; k < 4; ++k) {
    for (int l = 0; l < 4; ++l) {
      sum += basis(y - floorY, k) * basis(x - floorX, l) * lattice.at(i - 1 + l, j - 1 + k);
    }
  }
  return sum;
}

SampleArrays samplesOf(std::vector<std::array<float, 3>> points) {
  SampleArrays samples;
  for (const auto& [x, y, value] : points) samples.add(x, y, value);
  return samples;
}

TEST(MultilevelBSpline, NoSamplesGiveAZeroLatticeOfTheDomainsSize) {
  const auto lattice = approximateMultilevelBSpline(SampleArrays{}, ApproximationDomain{1, 13, 7});
  ASSERT_TRUE(lattice);
  EXPECT_EQ(lattice.value().columns, 13);
  EXPECT_EQ(lattice.value().rows, 7);
  ASSERT_EQ(lattice.value().nodes.size(), 16u * 10u);
  for (const float node : lattice.value().nodes) EXPECT_EQ(node, 0.0f);
}

TEST(MultilevelBSpline, OneSampleInATwoByTwoDomainByHand) {
  // Coarsest level: spacing 2, a 1 x 1 lattice. The sample at the origin has
  // the weights b = (1/6, 4/6, 1/6, 0) on nodes -1..2 of each axis, sum of
  // squared weights 1/4, so node (i, j) gets 4 b(i) b(j). Refined to spacing
  // 1, each axis becomes R(2i) = (b(i-1) + 6 b(i) + b(i+1)) / 8 and
  // R(2i+1) = (b(i) + b(i+1)) / 2, and node (I, J) is 4 R(I) R(J).
  const auto lattice = approximateMultilevelBSpline(samplesOf({{0, 0, 1}}), ApproximationDomain{1, 2, 2});
  ASSERT_TRUE(lattice);
  ASSERT_EQ(lattice.value().columns, 2);
  ASSERT_EQ(lattice.value().rows, 2);
  const double r[] = {5.0 / 12, 13.0 / 24, 5.0 / 12, 5.0 / 24, 1.0 / 12};   // R(-1) .. R(3)
  for (int j = -1; j <= 3; ++j) {
    for (int i = -1; i <= 3; ++i) {
      EXPECT_NEAR(lattice.value().at(i, j), 4 * r[i + 1] * r[j + 1], 1e-6) << "node " << i << ", " << j;
    }
  }
  EXPECT_NEAR(surfaceAt(lattice.value(), 0, 0), 1.0, 1e-6);
}

TEST(MultilevelBSpline, SurfacePassesThroughFarApartSamples) {
  const SampleArrays samples = samplesOf({{1, 1, 10}, {30, 20, 50}, {5, 25, 30}});
  const auto lattice = approximateMultilevelBSpline(samples, ApproximationDomain{1, 40, 30});
  ASSERT_TRUE(lattice);
  for (std::size_t k = 0; k < samples.size(); ++k) {
    EXPECT_NEAR(surfaceAt(lattice.value(), samples.x[k], samples.y[k]), samples.value[k], 1e-3) << "sample " << k;
  }
}

TEST(MultilevelBSpline, AConstantFieldGivesANearlyConstantLattice) {
  SampleArrays samples;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) samples.add(static_cast<float>(x), static_cast<float>(y), 7.0f);
  }
  const auto lattice = approximateMultilevelBSpline(samples, ApproximationDomain{1, 30, 20});
  ASSERT_TRUE(lattice);
  for (int y = 1; y < 19; ++y) {
    for (int x = 1; x < 29; ++x) {
      EXPECT_NEAR(lattice.value().at(x, y), 7.0, 0.05) << x << ", " << y;
      EXPECT_NEAR(surfaceAt(lattice.value(), x, y), 7.0, 0.05) << x << ", " << y;
    }
  }
}

TEST(MultilevelBSpline, ADomainOneNodeWideKeepsItsSamplesInPlace) {
  // The coarsest lattice is already at spacing 1 here; the surface must
  // still pass through the samples where they are, not at twice their
  // distance from the origin.
  const SampleArrays samples = samplesOf({{0, 6, 40}, {0, 30, 20}});
  const auto lattice = approximateMultilevelBSpline(samples, ApproximationDomain{1, 1, 40});
  ASSERT_TRUE(lattice);
  EXPECT_EQ(lattice.value().columns, 1);
  EXPECT_EQ(lattice.value().rows, 40);
  EXPECT_NEAR(surfaceAt(lattice.value(), 0, 6), 40.0, 1e-3);
  EXPECT_NEAR(surfaceAt(lattice.value(), 0, 30), 20.0, 1e-3);
  EXPECT_NEAR(surfaceAt(lattice.value(), 0, 12), 0.0, 1e-3);
}

TEST(MultilevelBSpline, ScaledDomainDividesSamplePositions) {
  // Scale 4: a sample at (40, 20) area units lies on node (10, 5).
  const auto lattice = approximateMultilevelBSpline(samplesOf({{40, 20, 9}}), ApproximationDomain{4, 26, 26});
  ASSERT_TRUE(lattice);
  EXPECT_NEAR(surfaceAt(lattice.value(), 10, 5), 9.0, 1e-4);
}

TEST(MultilevelBSpline, SamplesOutsideTheDomainStayInsideTheLattice) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const SampleArrays samples = samplesOf({{-5, -5, 3}, {500, 2, 4}, {2, 1e9f, 5}, {nan, nan, 6}});
  const auto lattice = approximateMultilevelBSpline(samples, ApproximationDomain{1, 10, 10});
  ASSERT_TRUE(lattice);
  for (const float node : lattice.value().nodes) EXPECT_TRUE(std::isfinite(node));
  // A negative position counts as the domain's edge.
  EXPECT_GT(surfaceAt(lattice.value(), 0, 0), 1.0);
}

// A lattice of m x n nodes whose coefficient at node (i, j), edges
// included, is coefficient(i, j).
template <typename Coefficient>
ControlLattice latticeOf(std::int64_t m, std::int64_t n, Coefficient coefficient) {
  ControlLattice lattice{m, n, std::vector<float>(static_cast<std::size_t>((m + 3) * (n + 3)))};
  for (std::int64_t j = -1; j <= n + 1; ++j) {
    for (std::int64_t i = -1; i <= m + 1; ++i) {
      lattice.nodes[static_cast<std::size_t>((j + 1) * (m + 3) + i + 1)] = static_cast<float>(coefficient(i, j));
    }
  }
  return lattice;
}

TEST(SurfaceLookup, ReadsTheSplineAtThePositionHeldInsideTheDomain) {
  // Coefficients on a plane give that plane as the surface (cubic B-splines
  // reproduce linear functions), so every position inside the domain reads
  // 7 + 3a + 5b; positions beyond the last node (9, 7) or before the first
  // read the nearest node of the edge.
  const ControlLattice plane = latticeOf(10, 8, [](auto i, auto j) { return 7 + 3 * i + 5 * j; });
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double a;
    double b;
    double value;
  };
  const std::vector<Case> cases = {
      {0, 0, 7},          {4, 3, 34},        {2.5, 6.25, 45.75},  {0.125, 0.5, 9.875},
      {9, 7, 69},         {8.75, 6.5, 65.75}, {9.9, 7, 69},        {14, 7.5, 69},
      {-3, 2, 17},        {5, -0.5, 22},     {nan, 3, 22},        {1e300, 1e300, 69},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(surfaceValueAt(plane, c.a, c.b), c.value, 1e-4) << c.a << ", " << c.b;
  }
}

TEST(SurfaceLookup, ANodeReadsTheSplineNotItsCoefficient) {
  // One coefficient of 6 at node (2, 2): the surface is 6 B(a - 2) B(b - 2)
  // with the cubic B-spline B, which is 4/6 at 0, 1/6 at 1 and 23/48 at 1/2.
  const ControlLattice spike = latticeOf(6, 6, [](auto i, auto j) { return i == 2 && j == 2 ? 6 : 0; });
  struct Case {
    double a;
    double b;
    double value;
  };
  const std::vector<Case> cases = {
      {2, 2, 6.0 * 4 / 6 * 4 / 6},   {1, 2, 6.0 / 6 * 4 / 6},       {3, 3, 6.0 / 6 / 6},
      {2.5, 2, 6.0 * 23 / 48 * 4 / 6}, {1.5, 2.5, 6.0 * 23 / 48 * 23 / 48}, {4, 2, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(surfaceValueAt(spike, c.a, c.b), c.value, 1e-5) << c.a << ", " << c.b;
  }
  // A lattice without nodes has no surface to read.
  EXPECT_EQ(surfaceValueAt(ControlLattice{}, 0, 0), 0.0f);
  EXPECT_EQ(surfaceValueAt(ControlLattice{4, 4, {}}, 1, 1), 0.0f);
}

TEST(SurfaceLookup, GridPointsReadTheirOwnPositionInTheDomain) {
  // Grid point (c, r) of step 2 lies c x 2 area units from the origin, in a
  // domain of scale 3 at lattice position c x 2 / 3; a lattice 10 x 8 nodes
  // ends at (9, 7), i.e. at 27 x 21 area units.
  const ControlLattice plane = latticeOf(10, 8, [](auto i, auto j) { return 7 + 3 * i + 5 * j; });
  const ApproximationDomain domain{3, 10, 8};
  for (std::int32_t r = 0; r < 13; ++r) {
    for (std::int32_t c = 0; c < 16; ++c) {
      const double a = std::min(c * 2.0 / 3.0, 9.0);
      const double b = std::min(r * 2.0 / 3.0, 7.0);
      EXPECT_NEAR(surfaceAtGridPoint(plane, domain, 2, c, r), 7 + 3 * a + 5 * b, 1e-4) << c << ", " << r;
    }
  }
  // Scale 1: grid points of step 3 lie on every third node.
  const ApproximationDomain unscaled{1, 10, 8};
  EXPECT_NEAR(surfaceAtGridPoint(plane, unscaled, 3, 2, 1), 7 + 3 * 6 + 5 * 3, 1e-4);
}

ValueGrid gridOf(std::vector<float> values) {
  ValueGrid grid;
  grid.gz = std::move(values);
  grid.minimum = *std::min_element(grid.gz.begin(), grid.gz.end());
  grid.maximum = *std::max_element(grid.gz.begin(), grid.gz.end());
  return grid;
}

TEST(PostProcessing, TurnsLevelsIntoThePlottedUnit) {
  struct Case {
    std::string name;
    ValueSource source;
    ValueKind kind;
    std::vector<float> values;
    std::vector<float> expected;
    float minimum;
    float maximum;
  };
  const std::vector<Case> cases = {
      // 0.1 % of 60 is 0.06: 0.05 is the floor, -100 dBm.
      {"signal", ValueSource::Wifi, ValueKind::SignalLevel, {0.05f, 50, 60}, {-100, -50, -40}, 0.05f - 100, -40},
      {"noise below zero", ValueSource::Wifi, ValueKind::NoiseLevel, {-3, 5, 10}, {-100, -95, -90}, -100, -90},
      {"signal everywhere absent", ValueSource::Wifi, ValueKind::SignalLevel, {-1, -2}, {-100, -100}, -100, -100},
      {"errors", ValueSource::Wifi, ValueKind::ReceiveErrors, {-2, 0.001f, 10}, {10 * 0.001f, 10 * 0.001f, 10}, 0, 10},
      {"round trip", ValueSource::Wifi, ValueKind::RoundTripTime, {4, 8}, {4, 8}, 4, 8},
      {"spectrum", ValueSource::Spectrum, ValueKind::SignalLevel, {0, 37, 117}, {-117, -80, 0}, -117, 0},
  };
  for (const Case& c : cases) {
    ValueGrid grid = gridOf(c.values);
    postProcessValueGrid(grid, c.source, c.kind);
    EXPECT_EQ(grid.gz, c.expected) << c.name;
    EXPECT_FLOAT_EQ(grid.minimum, c.minimum) << c.name;
    EXPECT_FLOAT_EQ(grid.maximum, c.maximum) << c.name;
  }
}

DataPoint wifiPoint(int xMm, int yMm, std::int16_t signalDbm, std::int32_t associatedAp = 0) {
  DataPoint point;
  point.position = {xMm, yMm};
  point.flags = kFlagWifi;
  point.signalDbm = signalDbm;
  point.noiseDbm = -95;
  point.associatedAp = associatedAp;
  return point;
}

class GraphedAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    survey.calibration.xUpperLeft = -30000;
    survey.calibration.yUpperLeft = 20000;
    survey.calibration.widthMm = 60000;
    survey.calibration.heightMm = 40000;
    survey.appendPoint(wifiPoint(1500, 2300, -50));
    survey.appendPoint(wifiPoint(4200, 7001, -50));
    survey.appendPoint(DataPoint::segmentEnd());   // (0, 0) must not widen the area
    options.displayUnit = DisplayUnit::Metres;
  }
  Survey survey;
  GraphOptions options;
};

TEST_F(GraphedAreaTest, SurveyMapBackgroundTakesTheMapRectangle) {
  options.surveyMapBackground = true;
  EXPECT_EQ(computeGraphedArea(options, survey), (GraphedArea{-30, 30, -20, 20}));
  // Each of left, top, width and height is rounded on its own: 196.85 and
  // 131.23 ft from -98.43 and 65.62 ft.
  options.displayUnit = DisplayUnit::Feet;
  EXPECT_EQ(computeGraphedArea(options, survey), (GraphedArea{-98, 99, -65, 66}));
}

TEST_F(GraphedAreaTest, AMapWithoutPlacementFallsBackToTheCollectionArea) {
  options.surveyMapBackground = true;
  survey.calibration.xUpperLeft = kUnsetCoordinate;
  EXPECT_EQ(computeGraphedArea(options, survey), (GraphedArea{1, 5, 2, 8}));
}

TEST_F(GraphedAreaTest, CollectionAreaWidensTheDataPointsExtentToWholeUnits) {
  for (const GraphSize size : {GraphSize::SameAsSurveyMap, GraphSize::CollectionArea, GraphSize::UserDefined}) {
    options.graphSize = size;
    EXPECT_EQ(computeGraphedArea(options, survey), (GraphedArea{1, 5, 2, 8})) << static_cast<int>(size);
  }
  options.surveyMapBackground = true;
  options.graphSize = GraphSize::CollectionArea;
  EXPECT_EQ(computeGraphedArea(options, survey), (GraphedArea{1, 5, 2, 8}));
  EXPECT_EQ(computeGraphedArea(options, Survey{}), (GraphedArea{0, 0, 0, 0}));
}

TEST_F(GraphedAreaTest, UserDefinedRangesDecideEachAxisAlone) {
  options.graphSize = GraphSize::UserDefined;
  options.xAxisRangeMinMm = 12400;   // given in reverse order
  options.xAxisRangeMaxMm = -3600;
  EXPECT_EQ(computeGraphedArea(options, survey), (GraphedArea{-4, 12, 2, 8}));
  options.yAxisRangeMaxMm = 10000;
  EXPECT_EQ(computeGraphedArea(options, survey), (GraphedArea{-4, 12, 0, 10}));
  // Ranges only count for "User Defined".
  options.graphSize = GraphSize::CollectionArea;
  EXPECT_EQ(computeGraphedArea(options, survey), (GraphedArea{1, 5, 2, 8}));
}

TEST_F(GraphedAreaTest, A3DGraphUsesTheAxisRangesWhateverItsSize) {
  options.dimension = GraphDimension::ThreeD;
  options.surveyMapBackground = true;
  options.graphSize = GraphSize::SameAsSurveyMap;
  EXPECT_EQ(computeGraphedArea(options, survey), (GraphedArea{1, 5, 2, 8}));
  options.yAxisRangeMinMm = -2000;
  options.yAxisRangeMaxMm = 3000;
  EXPECT_EQ(computeGraphedArea(options, survey), (GraphedArea{1, 5, -2, 3}));
}

TEST(ZRange, BoundsCarryTheSignalOffset) {
  GraphOptions options;
  EXPECT_FALSE(zRangeOf(options).has_value());
  options.zAxisRangeMin = -40;
  options.zAxisRangeMax = -90;
  options.valueToPlot = ValueKind::SignalLevel;
  EXPECT_EQ(zRangeOf(options), (ZRange{10, 60}));
  options.valueToPlot = ValueKind::SignalToNoise;
  EXPECT_EQ(zRangeOf(options), (ZRange{-90, -40}));
}

// Two access points 40 m apart; the survey walks a line between them.
class ValueGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    survey.accessPoints = {AccessPoint{"00:00:00:00:00:01/Ch1", "a", 0, 1},
                           AccessPoint{"00:00:00:00:00:02/Ch6", "b", 0, 1}};
    for (int x = 0; x <= 40; ++x) {
      const auto strength = static_cast<std::int16_t>(-35 - x);
      DataPoint point = wifiPoint(x * 1000, (x % 5) * 1000, strength, 0);
      point.readings = {ApReading{0, strength, -95, 1, 0, 0, 54}};
      if (x > 20) point.readings.push_back(ApReading{1, -35 - (40 - x), -95, 6, 0, 0, 54});
      survey.appendPoint(point);
    }
    options.displayUnit = DisplayUnit::Metres;
    options.graphSize = GraphSize::CollectionArea;
  }
  Survey survey;
  GraphOptions options;
};

TEST_F(ValueGridTest, GridCoversTheAreaAtItsStep) {
  const GraphedArea area = computeGraphedArea(options, survey);
  ASSERT_EQ(area, (GraphedArea{0, 40, 0, 4}));
  const auto grid = computeValueGrid(options, survey, area);
  ASSERT_TRUE(grid);
  const GridLayout layout = layoutValueGrid(area, options.detailLevel);
  EXPECT_EQ(grid.value().step, layout.step);
  ASSERT_EQ(grid.value().cols, layout.cols);
  ASSERT_EQ(grid.value().rows, layout.rows);
  ASSERT_EQ(grid.value().gz.size(), static_cast<std::size_t>(layout.cols * layout.rows));
  EXPECT_EQ(grid.value().gx[1], static_cast<float>(layout.step));
  EXPECT_EQ(grid.value().gy[static_cast<std::size_t>(layout.cols)], static_cast<float>(layout.step));
  EXPECT_EQ(grid.value().sampleCount, 41u);
}

// The surface as a job: the samples, the approximation's levels and the
// grid's values move it along; a cancel stops it between levels. The
// surface is that of a silent run.
TEST_F(ValueGridTest, ReportsProgressAndStopsWhenCancelled) {
  const GraphedArea area = computeGraphedArea(options, survey);
  const auto silent = computeValueGrid(options, survey, area);
  ASSERT_TRUE(silent);

  corvanta::testing::RecordingSink sink;
  Job job(sink);
  const auto reported = computeValueGrid(options, survey, area, job);
  ASSERT_TRUE(reported);
  EXPECT_EQ(reported.value().gz, silent.value().gz);
  EXPECT_TRUE(sink.fractionsInOrder());
  EXPECT_GE(sink.fractionsBetween(0.1 + 1e-9, 0.9), 2u);  // levels of the approximation
  EXPECT_DOUBLE_EQ(sink.lastFraction(), 1.0);

  for (const double past : {0.0, 0.5}) {
    corvanta::testing::RecordingSink cancelling;
    cancelling.cancelPastFraction = past;
    Job cancelled(cancelling);
    const auto stopped = computeValueGrid(options, survey, area, cancelled);
    ASSERT_FALSE(stopped) << past;
    EXPECT_EQ(stopped.error(), GridError::Cancelled);
    EXPECT_EQ(gridErrorMessage(stopped.error()), "Operation canceled.");
  }
}

TEST_F(ValueGridTest, SignalSurfaceIsInDbmAndFollowsTheSamples) {
  options.apsToInclude = "Associated";
  const GraphedArea area = computeGraphedArea(options, survey);
  const auto result = computeValueGrid(options, survey, area);
  ASSERT_TRUE(result);
  const ValueGrid& grid = result.value();
  const auto at = [&](int c) { return grid.gz[static_cast<std::size_t>(c)]; };
  EXPECT_GT(at(0), at(grid.cols - 1));
  EXPECT_NEAR(at(0), -35, 3);
  EXPECT_EQ(grid.minimum, *std::min_element(grid.gz.begin(), grid.gz.end()));
  EXPECT_EQ(grid.maximum, *std::max_element(grid.gz.begin(), grid.gz.end()));
}

TEST_F(ValueGridTest, AnAccessPointNotHeardIsTheFloorOfMinus100) {
  // Access point 2 alone: not heard on the first half of the walk.
  options.apsToInclude = "00:00:00:00:00:02/Ch6";
  const auto result = computeValueGrid(options, survey, computeGraphedArea(options, survey));
  ASSERT_TRUE(result);
  EXPECT_EQ(result.value().gz[0], -100.0f);
  EXPECT_GT(result.value().gz[static_cast<std::size_t>(result.value().cols - 1)], -50.0f);
}

TEST_F(ValueGridTest, ZRangeBoundsTheSurface) {
  options.dimension = GraphDimension::ThreeD;
  options.zAxisRangeMin = -70;
  options.zAxisRangeMax = -45;
  const auto result = computeValueGrid(options, survey, computeGraphedArea(options, survey));
  ASSERT_TRUE(result);
  for (const float z : result.value().gz) {
    EXPECT_GE(z, -70.0f);
    EXPECT_LE(z, -45.0f);
  }
  EXPECT_EQ(result.value().maximum, -45.0f);
}

TEST_F(ValueGridTest, NoSamplesGiveAFlatFloor) {
  options.apsToInclude = "Non-Networked";   // the associated access point is networked
  options.valueToPlot = ValueKind::SignalToNoise;
  survey.accessPoints.pop_back();
  const auto result = computeValueGrid(options, survey, computeGraphedArea(options, survey));
  ASSERT_TRUE(result);
  EXPECT_EQ(result.value().sampleCount, 0u);
  for (const float z : result.value().gz) EXPECT_EQ(z, 0.0f);
  EXPECT_EQ(result.value().minimum, 0.0f);
  EXPECT_EQ(result.value().maximum, 0.0f);
}

TEST_F(ValueGridTest, SpectrumSurfaceIsInDbm) {
  Survey spectrum;
  for (int x = 0; x <= 20; ++x) {
    DataPoint point;
    point.position = {x * 1000, (x % 3) * 1000};
    point.flags = kFlagSpectrum;
    point.sweep24 = ValuePtr<SpectrumSweep>(SpectrumSweep{std::vector<std::int8_t>(kSweepBins24, -80)});
    spectrum.appendPoint(point);
  }
  options.source = ValueSource::Spectrum;
  options.spectrum.channels = "|6";
  const auto result = computeValueGrid(options, spectrum, computeGraphedArea(options, spectrum));
  ASSERT_TRUE(result);
  // Grid points of the first row strictly inside an even -80 dBm field (the
  // area ends at x = 20 m, where the last sample lies 2 m up).
  const ValueGrid& grid = result.value();
  for (std::int32_t c = 1; grid.gx[static_cast<std::size_t>(c)] < 20.0f; ++c) {
    EXPECT_NEAR(grid.gz[static_cast<std::size_t>(c)], -80.0f, 2.0f) << "column " << c;
  }
  EXPECT_LE(grid.maximum, 0.0f);
  EXPECT_GE(grid.minimum, -117.0f);
}

// Millimetres of a whole number of display units (feet rounded to the
// millimetre, which rounds back to the same foot).
std::int32_t millimetresOf(std::int32_t units, DisplayUnit unit) {
  return unit == DisplayUnit::Metres ? units * 1000 : static_cast<std::int32_t>(std::lround(units * 304.8));
}

// Values that change evenly over the site: base + perX x X + perY x Y at
// (X, Y) in display units.
struct Plane {
  double base = 0;
  double perX = 0;
  double perY = 0;
  double at(double x, double y) const { return base + perX * x + perY * y; }
};

// A rectangle of display units, bounds included.
struct UnitRectangle {
  std::int32_t xMin;
  std::int32_t xMax;
  std::int32_t yMin;
  std::int32_t yMax;
};

// A user-defined graph of the round-trip time over exactly `site`, whose
// data points, one every `spacing` units, measured the plane.
struct PlaneSurvey {
  Survey survey;
  GraphOptions options;
  PlaneSurvey(const Plane& plane, DisplayUnit unit, const UnitRectangle& site, std::int32_t spacing) {
    for (std::int32_t y = site.yMin; y <= site.yMax; y += spacing) {
      for (std::int32_t x = site.xMin; x <= site.xMax; x += spacing) {
        DataPoint point = wifiPoint(millimetresOf(x, unit), millimetresOf(y, unit), -50);
        point.rttMs = static_cast<std::int16_t>(std::lround(plane.at(x, y)));
        survey.appendPoint(point);
      }
    }
    options.displayUnit = unit;
    options.valueToPlot = ValueKind::RoundTripTime;
    options.graphSize = GraphSize::UserDefined;
    options.xAxisRangeMinMm = millimetresOf(site.xMin, unit);
    options.xAxisRangeMaxMm = millimetresOf(site.xMax, unit);
    options.yAxisRangeMinMm = millimetresOf(site.yMin, unit);
    options.yAxisRangeMaxMm = millimetresOf(site.yMax, unit);
  }
};

// Each grid point must show the surface where the point is drawn, and where
// the samples measured a plane that surface is the plane. The approximation
// itself meets a plane within a fraction of a unit's worth of its slope
// inside the area; along the rim, where the samples lie on one side only, it
// may miss by up to about a unit and a half's worth. A grid read at stretched
// positions is off by (W + step) / W of the distance from the origin: one to
// two units' worth in the middle of these areas, and dozens for the campus.
TEST(ValueGridSurface, EachGridPointReadsThePlaneAtItsOwnPosition) {
  struct Case {
    std::string name;
    DisplayUnit unit;
    UnitRectangle site;
    std::int32_t spacing;   // between data points, display units
    Plane plane;            // whole numbers of milliseconds at the data points
    bool scaledDomain;      // more than 2^22 units: the lattice is coarser than a unit
  };
  const std::vector<Case> cases = {
      {"office in metres", DisplayUnit::Metres, {-30, 30, -20, 20}, 1, {500, 3, 5}, false},
      {"office in feet", DisplayUnit::Feet, {-98, 99, -65, 66}, 2, {1000, 2, -3}, false},
      {"campus in metres", DisplayUnit::Metres, {-1000, 1100, 0, 2100}, 25, {9000, 3, -2}, true},
      {"campus in feet", DisplayUnit::Feet, {0, 2400, -900, 1200}, 25, {10000, -2, 3}, true},
      {"points on one line", DisplayUnit::Metres, {0, 40, 7, 7}, 1, {100, 4, 0}, false},
      {"a survey one unit wide", DisplayUnit::Feet, {12, 12, -30, 30}, 1, {200, 0, 3}, false},
  };
  constexpr double kInsideUnits = 0.35;   // largest miss inside, in units of the slope
  constexpr double kRimUnits = 2.0;       // along the rim
  for (const Case& c : cases) {
    const PlaneSurvey site(c.plane, c.unit, c.site, c.spacing);
    const GraphedArea area = computeGraphedArea(site.options, site.survey);
    ASSERT_EQ(area, (GraphedArea{c.site.xMin, c.site.xMax, c.site.yMin, c.site.yMax})) << c.name;
    const ApproximationDomain domain = approximationDomain(area.width(), area.height());
    EXPECT_EQ(domain.scale > 1, c.scaledDomain) << c.name;
    const auto result = computeValueGrid(site.options, site.survey, area);
    ASSERT_TRUE(result) << c.name;
    const ValueGrid& grid = result.value();

    // The surface the grid is read from.
    const GridLayout layout = layoutValueGrid(area, site.options.detailLevel);
    const auto lattice = approximateMultilevelBSpline(
        extractWifiSamples(site.survey, site.options, area, layout.step), domain);
    ASSERT_TRUE(lattice) << c.name;
    const auto scale = static_cast<double>(domain.scale);
    // Beyond the area (the last column and row overshoot it by up to a step)
    // a grid point shows the edge of the lattice's domain.
    const double xEdge = area.xMin + scale * static_cast<double>(domain.width - 1);
    const double yEdge = area.yMin + scale * static_cast<double>(domain.height - 1);
    const double slope = std::hypot(c.plane.perX, c.plane.perY);
    const auto onRim = [&](double position, std::int32_t low, std::int32_t high) {
      const double margin = 2.0 * c.spacing;
      return high - low > 2 * margin && (position < low + margin || position > high - margin);
    };
    for (std::size_t k = 0; k < grid.gz.size(); ++k) {
      const double x = std::min<double>(grid.gx[k], xEdge);
      const double y = std::min<double>(grid.gy[k], yEdge);
      const double surface = surfaceAt(lattice.value(), (x - area.xMin) / scale, (y - area.yMin) / scale);
      ASSERT_NEAR(grid.gz[k], surface, 1e-5 * std::fabs(surface) + 1e-3)
          << c.name << ": grid point at " << grid.gx[k] << ", " << grid.gy[k];
      const bool rim = onRim(x, area.xMin, area.xMax) || onRim(y, area.yMin, area.yMax);
      ASSERT_NEAR(grid.gz[k], c.plane.at(x, y), (rim ? kRimUnits : kInsideUnits) * slope)
          << c.name << ": grid point at " << grid.gx[k] << ", " << grid.gy[k] << (rim ? " on the rim" : " inside");
    }
  }
}

TEST(ValueGridSurface, ASingleSampleReadsItsOwnValueWhereItWasTaken) {
  struct Case {
    std::string name;
    DisplayUnit unit;
    WorldPoint positionMm;
  };
  const std::vector<Case> cases = {
      {"on a whole metre", DisplayUnit::Metres, {4000, -7000}},
      {"between feet", DisplayUnit::Feet, {7777, -3333}},
      {"between metres", DisplayUnit::Metres, {-12345, 600}},
  };
  for (const Case& c : cases) {
    Survey survey;
    survey.appendPoint(wifiPoint(c.positionMm.x, c.positionMm.y, -50));
    GraphOptions options;
    options.displayUnit = c.unit;
    options.graphSize = GraphSize::CollectionArea;
    const auto result = computeValueGrid(options, survey, computeGraphedArea(options, survey));
    ASSERT_TRUE(result) << c.name;
    const ValueGrid& grid = result.value();
    const auto x = static_cast<float>(toDisplayUnitsRounded(c.positionMm.x, c.unit));
    const auto y = static_cast<float>(toDisplayUnitsRounded(c.positionMm.y, c.unit));
    bool found = false;
    for (std::size_t k = 0; k < grid.gz.size(); ++k) {
      if (grid.gx[k] != x || grid.gy[k] != y) continue;
      found = true;
      EXPECT_NEAR(grid.gz[k], -50.0f, 0.01f) << c.name;
    }
    EXPECT_TRUE(found) << c.name << ": no grid point at " << x << ", " << y;
    // Nowhere does the surface rise above what was measured.
    EXPECT_LT(grid.maximum, -49.99f) << c.name;
    for (const float z : grid.gz) EXPECT_LT(z, -49.99f) << c.name;
  }
}

// The bundled example survey, read as the report program reads it.
class ExampleSurveyGridTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto read = readSurveyFile(CORVANTA_TEST_DATA_DIR "/../../examples/office/office.cvs", SurveyFlavour::ReportProgram);
    ASSERT_TRUE(read) << read.error().message;
    example = new Survey(std::move(read).value().survey);
  }
  static void TearDownTestSuite() {
    delete example;
    example = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(example, nullptr);
    options.displayUnit = DisplayUnit::Feet;
    options.surveyMapBackground = true;
    options.apsToInclude = "All";
  }
  static Survey* example;
  GraphOptions options;
};

Survey* ExampleSurveyGridTest::example = nullptr;

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST_F(ExampleSurveyGridTest, RepeatedRunsGiveTheSameBits) {
  for (const ValueSource source : {ValueSource::Wifi, ValueSource::Spectrum}) {
    options.source = source;
    options.spectrum.channels = "|1|6|11|36|44|149";
    const GraphedArea area = computeGraphedArea(options, *example);
    const auto first = computeValueGrid(options, *example, area);
    const auto second = computeValueGrid(options, *example, area);
    ASSERT_TRUE(first && second);
    EXPECT_GT(first.value().sampleCount, 1000u);
    EXPECT_TRUE(sameBits(first.value().gz, second.value().gz));
    EXPECT_TRUE(sameBits(first.value().gx, second.value().gx));
  }
}

TEST_F(ExampleSurveyGridTest, ValuesStayInsideTheZRange) {
  options.dimension = GraphDimension::ThreeD;
  const GraphedArea area = computeGraphedArea(options, *example);
  for (const ValueKind kind : {ValueKind::SignalLevel, ValueKind::NoiseLevel, ValueKind::SignalToNoise}) {
    options.valueToPlot = kind;
    options.zAxisRangeMin = kind == ValueKind::SignalToNoise ? 10 : -90;
    options.zAxisRangeMax = kind == ValueKind::SignalToNoise ? 30 : -60;
    const auto result = computeValueGrid(options, *example, area);
    ASSERT_TRUE(result);
    const ValueGrid& grid = result.value();
    for (const float z : grid.gz) {
      ASSERT_GE(z, static_cast<float>(options.zAxisRangeMin)) << static_cast<int>(kind);
      ASSERT_LE(z, static_cast<float>(options.zAxisRangeMax)) << static_cast<int>(kind);
    }
    EXPECT_LE(grid.cols * grid.rows, kMaxGridPoints);
  }
}

TEST_F(ExampleSurveyGridTest, PointsOutsideTheAreaDoNotShapeIt) {
  // The west half of the office, once cut by the axis range and once by
  // leaving the east half's points out of the survey.
  options.graphSize = GraphSize::UserDefined;
  options.surveyMapBackground = false;
  options.xAxisRangeMinMm = -30000;
  options.xAxisRangeMaxMm = -1000;
  const GraphedArea area = computeGraphedArea(options, *example);
  Survey westOnly = *example;
  std::erase_if(westOnly.points, [&](const DataPoint& point) {
    return toDisplayUnitsRounded(point.position.x, options.displayUnit) > area.xMax;
  });
  ASSERT_LT(westOnly.points.size(), example->points.size());
  const auto cut = computeValueGrid(options, *example, area);
  const auto west = computeValueGrid(options, westOnly, area);
  ASSERT_TRUE(cut && west);
  EXPECT_TRUE(sameBits(cut.value().gz, west.value().gz));
  EXPECT_EQ(cut.value().gx.front(), static_cast<float>(area.xMin));
  EXPECT_GE(cut.value().gx.back(), static_cast<float>(area.xMax));
  EXPECT_LT(cut.value().gx.back(), static_cast<float>(area.xMax + cut.value().step));
}

}  // namespace
}  // namespace corvanta
