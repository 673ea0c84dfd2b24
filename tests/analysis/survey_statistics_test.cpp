#include "analysis/survey_statistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace corvanta {
namespace {

constexpr std::uint32_t kWifi = kFlagWifi;
constexpr std::uint32_t kSpectrum = kFlagSpectrum;
constexpr std::uint32_t kBoth = kFlagWifi | kFlagSpectrum;

DataPoint pointAt(std::int32_t xMm, std::int32_t yMm, std::uint32_t flags = kWifi) {
  DataPoint point;
  point.position = {xMm, yMm};
  point.flags = flags;
  return point;
}

// One entry of a walk: a data point, or a trail break.
struct Step {
  std::int32_t xMm = 0;
  std::int32_t yMm = 0;
  std::uint32_t flags = kWifi;
  bool trailBreak = false;
};
constexpr Step kBreak{0, 0, 0, true};

Survey surveyOf(const std::vector<Step>& steps) {
  Survey survey;
  for (const Step& step : steps) {
    survey.appendPoint(step.trailBreak ? DataPoint::segmentEnd() : pointAt(step.xMm, step.yMm, step.flags));
  }
  return survey;
}

TEST(TotalArea, HullOfTheRoundedPositionsInSquareDisplayUnits) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    LengthUnit unit;
    std::uint64_t area;
  };
  // Corners of a 10 x 20 ft rectangle (3048 x 6096 mm) and a point inside.
  const std::vector<Step> rectangle = {{0, 0}, {3048, 0}, {1524, 3048}, {3048, 6096}, {0, 6096}};
  // The same walk far from the origin, broken into two runs: the trail
  // breaks' (0, 0) must not widen the hull.
  const std::vector<Step> shiftedWithBreaks = {{100000, 100000}, {103048, 100000}, kBreak,
                                               {103048, 106096}, {100000, 106096}, kBreak};
  const std::vector<Case> cases = {
      {"RectangleFeet", rectangle, LengthUnit::Feet, 200},
      // 3.048 x 6.096 m round to 3 x 6.
      {"RectangleMetres", rectangle, LengthUnit::Metres, 18},
      {"TrailBreaksAreNoPositions", shiftedWithBreaks, LengthUnit::Feet, 200},
      {"Empty", {}, LengthUnit::Feet, 0},
      {"OnlyTrailBreaks", {kBreak, kBreak}, LengthUnit::Feet, 0},
      {"SinglePoint", {{3048, 3048}}, LengthUnit::Feet, 0},
      {"TwoPoints", {{0, 0}, {3048, 6096}}, LengthUnit::Feet, 0},
      {"ThreePointsOnOneSpot", {{500, 500}, {500, 500}, {500, 500}}, LengthUnit::Feet, 0},
      {"Collinear", {{0, 0}, {3048, 3048}, {6096, 6096}, {1524, 1524}}, LengthUnit::Feet, 0},
      // 0, 150 and 140 mm all round to 0 ft: fewer than three distinct positions.
      {"RoundingMergesPositions", {{0, 0}, {150, 0}, {0, 140}}, LengthUnit::Feet, 0},
      // (0,0), (3,0), (0,3) ft: 4.5 sq ft truncated.
      {"HalfTruncated", {{0, 0}, {914, 0}, {0, 914}}, LengthUnit::Feet, 4},
      {"NegativePositions", {{-3048, -6096}, {0, -6096}, {0, 0}, {-3048, 0}}, LengthUnit::Feet, 200},
  };
  for (const Case& c : cases) EXPECT_EQ(totalArea(surveyOf(c.steps), c.unit), c.area) << c.name;
}

TEST(TrailLength, SumsRunsInMillimetresTruncatesThenRoundsToTheDisplayUnit) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::int64_t millimetres;
    std::int64_t feet;
    std::int64_t metres;
  };
  const std::vector<Case> cases = {
      // 3000 mm, then across the break nothing, then 4000 mm: 7000 mm = 22.97 ft.
      {"BreakIsNotBridged", {{0, 0}, {3000, 0}, kBreak, {0, 4000}, {0, 0}}, 7000, 23, 7},
      {"RunsOfOnePoint", {{0, 0}, kBreak, {5000, 5000}, kBreak}, 0, 0, 0},
      {"Empty", {}, 0, 0, 0},
      // 3-4-5 triangle sides, then standing still.
      {"Diagonal", {{0, 0}, {3000, 4000}, {3000, 4000}}, 5000, 16, 5},
      // 2 x 1.414 = 2.83 mm: the total is truncated, not rounded.
      {"TotalTruncated", {{0, 0}, {1, 1}, {2, 2}}, 2, 0, 0},
      // 3 x 1.414 = 4.24 mm: truncated once for the total, not per step.
      {"TruncatedOnceNotPerStep", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 4, 0, 0},
      // 1676 mm = 5.499 ft, 1677 mm = 5.502 ft; 1500 mm = 1.5 m rounds up.
      {"RoundsDownBelowHalf", {{0, 0}, {1676, 0}}, 1676, 5, 2},
      {"RoundsUpFromHalf", {{0, 0}, {1677, 0}}, 1677, 6, 2},
      {"RunsAddUp", {{0, 0}, {1677, 0}, kBreak, {0, 0}, {0, -1500}}, 3177, 10, 3},
      {"HalfMetreRoundsUp", {{0, 0}, {1500, 0}}, 1500, 5, 2},
  };
  for (const Case& c : cases) {
    const Survey survey = surveyOf(c.steps);
    EXPECT_EQ(trailLengthMillimetres(survey), c.millimetres) << c.name;
    EXPECT_EQ(trailLength(survey, LengthUnit::Feet), c.feet) << c.name;
    EXPECT_EQ(trailLength(survey, LengthUnit::Metres), c.metres) << c.name;
  }
}

TEST(TrailLength, TotalsBeyondThirtyTwoBitsDoNotSaturate) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const Survey survey = surveyOf({{kMin, 0}, {kMax, 0}, {kMin, 0}});
  EXPECT_EQ(trailLengthMillimetres(survey), 2 * 4294967295LL);
  EXPECT_EQ(trailLength(survey, LengthUnit::Millimetres), 2 * 4294967295LL);
  EXPECT_EQ(trailLength(survey, LengthUnit::Metres), 8589935);  // 8589934.998 m with the single-precision factor
}

TEST(StrideCounts, StridesArePositionChangesWithinARun) {
  const Survey survey = surveyOf({
      {0, 0, kWifi},
      {0, 0, kBoth},          // same position: no stride
      {1000, 0, kSpectrum},   // stride 1
      kBreak,
      {5000, 0, 0},           // a new run: no stride across the break
      {5000, 0, kWifi},
      {5000, 10, kWifi},      // stride 2
      kBreak,
  });
  const StrideCounts counts = strideCounts(survey);
  EXPECT_EQ(counts.strides, 2u);
  EXPECT_EQ(counts.points, 6u);
  EXPECT_EQ(counts.wifiOnlyPoints, 4u);      // no spectrum data, the point with neither included
  EXPECT_EQ(counts.spectrumOnlyPoints, 2u);  // no Wi-Fi data, the point with neither included

  EXPECT_DOUBLE_EQ(averagePointsPerStride(counts), 3.0);
  EXPECT_DOUBLE_EQ(averageStrideLength(7, counts), 3.5);  // not an integer division
}

TEST(StrideCounts, WithoutStridesTheAveragesAreZero) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::size_t points;
  };
  const std::vector<Case> cases = {
      {"Empty", {}, 0},
      {"SinglePoint", {{7, 7}}, 1},
      {"StandingStill", {{7, 7}, {7, 7}, kBreak, {7, 7}}, 3},
      {"OnePointPerRun", {{0, 0}, kBreak, {9000, 0}, kBreak, {0, 9000}}, 3},
  };
  for (const Case& c : cases) {
    const StrideCounts counts = strideCounts(surveyOf(c.steps));
    EXPECT_EQ(counts.strides, 0u) << c.name;
    EXPECT_EQ(counts.points, c.points) << c.name;
    EXPECT_EQ(averagePointsPerStride(counts), 0.0) << c.name;
    EXPECT_EQ(averageStrideLength(25, counts), 0.0) << c.name;
  }
}

ApReading readingOf(std::int32_t apNumber) {
  ApReading reading;
  reading.apNumber = apNumber;
  reading.signalDbm = -60;
  return reading;
}

TEST(AccessPointCounts, AssociatedAndUnassociatedWifiPoints) {
  Survey survey;
  survey.accessPoints.resize(4);
  const auto add = [&survey](std::uint32_t flags, std::int32_t associated, std::vector<std::int32_t> heard) {
    DataPoint point = pointAt(0, 0, flags);
    point.associatedAp = associated;
    for (const std::int32_t apNumber : heard) point.readings.push_back(readingOf(apNumber));
    survey.appendPoint(point);
  };
  add(kWifi, 0, {0, 1, 1});     // own reading not unassociated; two readings of 1 count once
  add(kBoth, 1, {0});
  add(kWifi, 1, {2});
  add(kSpectrum, 2, {2, 3});    // not a Wi-Fi point: counts for nobody
  add(kWifi, -1, {2, 7, -3});   // no associated AP; readings outside the table ignored
  add(kWifi, 9, {});            // associated number outside the table ignored
  survey.appendPoint(DataPoint::segmentEnd());

  const std::vector<AccessPointCounts> expected = {
      {1, 1},  // associated at point 0, heard at point 1
      {2, 1},  // associated at points 1 and 2, heard at point 0
      {0, 2},  // heard at points 2 and 4
      {0, 0},  // only heard at a spectrum point
  };
  EXPECT_EQ(accessPointCounts(survey), expected);
}

TEST(AccessPointCounts, OneEntryPerTableEntryEvenWithoutPoints) {
  Survey survey;
  survey.accessPoints.resize(2);
  EXPECT_EQ(accessPointCounts(survey), (std::vector<AccessPointCounts>{{0, 0}, {0, 0}}));
  EXPECT_TRUE(accessPointCounts(Survey{}).empty());
}

}  // namespace
}  // namespace corvanta
