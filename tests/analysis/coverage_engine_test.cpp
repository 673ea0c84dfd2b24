/*
 * Tests the coverage engine end to end: the grid step search, grid setup from the survey's points
 * and map, turning Wi-Fi and spectrum readings into samples, the spline approximation onto the
 * grid, and the height and location read back from it. Most tests build a Survey with the helpers
 * below, wrap a copy in an engine through engineOver, and lay out a grid with setUp. They then
 * pass samples from wifiSamples, spectrumSamples or built by hand to the static approximate. The
 * grid from setupGrid carries only its layout, with no levels. Levels appear after approximate,
 * and estimateLocation and coverageHeightAt read them. Expected levels are dBm plus 100, held to
 * 0..100, as the cases show.
 */
#include "analysis/coverage_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/value_grid.h"
#include "support/recording_sink.h"

namespace corvanta {
namespace {

// Ten of these make 30480 mm, the 100 ft side of the feet grid tested below.
constexpr std::int32_t kMmPerFoot10 = 3048;   // ten feet

// Positions are in millimetres. The defaults give a -50 dBm signal, -95 dBm noise and association
// with access point 0. Extra readings add other access points heard at the same place.
DataPoint wifiPointMm(std::int32_t xMm, std::int32_t yMm, std::int16_t signalDbm = -50, std::int16_t noiseDbm = -95,
                      std::int32_t associatedAp = 0, std::vector<ApReading> readings = {}) {
  DataPoint point;
  point.position = {xMm, yMm};
  // Only points with this flag bound a Wi-Fi grid: the bounds test below shows that a
  // spectrum-only point and a trail break leave it unchanged.
  point.flags = kFlagWifi;
  point.signalDbm = signalDbm;
  point.noiseDbm = noiseDbm;
  point.associatedAp = associatedAp;
  // Moved in, since each case builds its own vector.
  point.readings = std::move(readings);
  return point;
}

// Positions in whole metres, for grids in metres.
DataPoint wifiPoint(int xMetres, int yMetres, std::int16_t signalDbm, std::int16_t noiseDbm, std::int32_t associatedAp,
                    std::vector<ApReading> readings = {}) {
  // Multiplying by 1000 turns whole metres into millimetres; callers keep to a few hundred metres.
  return wifiPointMm(xMetres * 1000, yMetres * 1000, signalDbm, noiseDbm, associatedAp, std::move(readings));
}

// One access point heard besides the associated one; the noise defaults to -95 dBm like the
// point's own.
ApReading reading(std::int32_t apNumber, std::int32_t signalDbm, std::int32_t noiseDbm = -95) {
  ApReading r;
  r.apNumber = apNumber;
  r.signalDbm = signalDbm;
  r.noiseDbm = noiseDbm;
  return r;
}

// Access points are selected in the sample tests by their index in this vector, 0 to count - 1.
Survey surveyWithAccessPoints(int count) {
  Survey survey;
  for (int k = 0; k < count; ++k) {
    survey.accessPoints.push_back(AccessPoint{"00:00:00:00:00:0" + std::to_string(k) + "/Ch6", "net", 0, 1});
  }
  return survey;
}

// An engine over a snapshot of `survey` as it is now.
CoverageEngine engineOver(const Survey& survey, DisplayUnit unit, double metresPerLevel = 1.0) {
  // The engine holds its own const copy. A test that edits `survey` afterwards must build a new
  // engine, as the map test does after unsetting the map.
  return CoverageEngine(std::make_shared<const Survey>(survey), unit, metresPerLevel);
}

CoverageGrid setUp(const CoverageEngine& engine, int detail, bool includeMap = false,
                   CoverageSource source = CoverageSource::Wifi) {
  // A failed setup is recorded as a test failure, but an empty grid is still returned so the
  // remaining checks can run.
  auto grid = engine.setupGrid(detail, includeMap, source);
  EXPECT_TRUE(grid.ok());
  return grid.ok() ? grid.value() : CoverageGrid{};
}

// The step search written out step by step, as a check on the shortcut the
// engine takes.
std::int32_t stepSearchedOneByOne(std::int64_t width, std::int64_t height, int detail) {
  // Starts at 1 and is replaced by the point count at the first step whose grid has at most 8000
  // points.
  std::int64_t reference = 1;
  bool referenceSet = false;
  // Ends for any positive sizes: as t grows each side drops to 1 + 1 points, so n reaches 4, which
  // is under 100.
  for (std::int64_t t = 1;; ++t) {
    // Grid points at step t: ceil(width / t) + 1 columns by ceil(height / t) + 1 rows. For 101 x
    // 51 at t = 2 that is 52 x 27 = 1404.
    const std::int64_t n = ((width + t - 1) / t + 1) * ((height + t - 1) / t + 1);
    // Only the first step under 8000 sets the reference. With detail 100 the ratio is then 1.0,
    // which ends the search at that same step.
    if (!referenceSet && n <= 8000) {
      reference = n;
      referenceSet = true;
    }
    // The 1e-12 keeps a ratio that lands exactly on detail / 100 from failing through the rounding
    // of detail * 0.01. Example for 101 x 51 at detail 50: t = 1 gives reference 5304; t = 2 gives
    // 1404 / 5304 = 0.26, which is at most 0.5, so the result is 2.
    if (n <= 100 || static_cast<double>(n) / static_cast<double>(reference) <= detail * 0.01 + 1e-12) {
      return static_cast<std::int32_t>(t);
    }
  }
}

// Column and row counts in the case comments follow ceil(side / step) + 1; for example 101 at step
// 3 is 34 + 1 = 35.
TEST(CoverageGridStep, FollowsTheDetailLevel) {
  struct Case {
    std::int64_t width;
    std::int64_t height;
    int detail;
    std::int32_t step;
  };
  const std::vector<Case> cases = {
      {101, 51, 50, 2},    // 5304 points at step 1; 52 x 27 = 1404 is 0.26 of them
      {101, 51, 20, 3},    // 1404 is too many for 0.2; 35 x 18 = 630 (0.12)
      {101, 51, 100, 1},   // the first grid of at most 8000 points
      {200, 200, 100, 3},  // 201 x 201 and 101 x 101 are above 8000; 68 x 68 = 4624
      {101, 51, 1, 9},     // 13 x 7 = 91: at most 100 points stops before 1 % does
      {5, 5, 1, 1},        // 36 points: small enough at once
      {1, 1, 50, 1},
      {101, 51, 0, 9},     // below the range: as 1
      {101, 51, 250, 1},   // above the range: as 100
  };
  for (const Case& c : cases) {
    EXPECT_EQ(coverageGridStep(c.width, c.height, c.detail), c.step)
        << c.width << " x " << c.height << " detail " << c.detail;
  }
}

// The sizes straddle small and large grids in both directions; ASSERT stops at the first mismatch
// so one fault is reported once.
TEST(CoverageGridStep, MatchesTheSearchOneStepAtATime) {
  for (const std::int64_t width : {1, 2, 7, 40, 89, 90, 150, 333, 1000, 4001}) {
    for (const std::int64_t height : {1, 3, 50, 91, 260, 777}) {
      for (const int detail : {1, 10, 33, 50, 75, 99, 100}) {
        ASSERT_EQ(coverageGridStep(width, height, detail), stepSearchedOneByOne(width, height, detail))
            << width << " x " << height << " detail " << detail;
      }
    }
  }
}

// These areas are far beyond what a step of 1 could hold, so only the result's properties are
// checked, not a step count.
TEST(CoverageGridStep, HugeAreasStayUnderTheCap) {
  for (const int detail : {1, 50, 100}) {
    for (const auto& [width, height] : {std::pair<std::int64_t, std::int64_t>{14'000'000, 14'000'000},
                                        {14'000'000, 1}, {1, 4'300'000}}) {
      const std::int64_t step = coverageGridStep(width, height, detail);
      // Same point count formula as the reference search, in 64 bits so the huge sides cannot
      // overflow.
      const std::int64_t points = ((width + step - 1) / step + 1) * ((height + step - 1) / step + 1);
      EXPECT_LE(points, kCoverageGridPointCap) << width << " x " << height << " detail " << detail;
      // Any positive step leaves at least 2 columns and 2 rows.
      EXPECT_GE(points, 4);
    }
  }
}

// The far point lies 100 ft by 50 ft from the origin, so counting both ends the grid is 101 by 51
// feet. The middle point changes neither.
TEST(CoverageSetupGrid, PointsSpanning100By50FeetGiveTheDetailLevelsSteps) {
  Survey survey = surveyWithAccessPoints(1);
  // The third point lies inside the rectangle of the first two and does not move any bound.
  survey.points = {wifiPointMm(0, 0), wifiPointMm(10 * kMmPerFoot10, 5 * kMmPerFoot10), wifiPointMm(5000, 2000)};
  const CoverageEngine engine = engineOver(survey, DisplayUnit::Feet);
  struct Case {
    int detail;
    std::int32_t step;
    std::int32_t cols;
    std::int32_t rows;
  };
  // Steps and counts match the 101 x 51 cases of the step test: 52 x 27 at step 2, 35 x 18 at step
  // 3, 102 x 52 at step 1.
  for (const Case& c : {Case{50, 2, 52, 27}, Case{20, 3, 35, 18}, Case{100, 1, 102, 52}}) {
    const CoverageGrid grid = setUp(engine, c.detail);
    EXPECT_EQ(grid.width, 101);
    EXPECT_EQ(grid.height, 51);
    EXPECT_EQ(grid.step, c.step) << "detail " << c.detail;
    EXPECT_EQ(grid.cols, c.cols) << "detail " << c.detail;
    EXPECT_EQ(grid.rows, c.rows) << "detail " << c.detail;
    EXPECT_FALSE(grid.hasLevels());
  }
  const CoverageGrid grid = setUp(engine, 50);
  EXPECT_EQ(grid.leftMm, 0);
  EXPECT_EQ(grid.rightMm, 30480);
  EXPECT_EQ(grid.bottomMm, 0);
  EXPECT_EQ(grid.topMm, 15240);
  // The millimetre width counts both ends as width does: 30480 - 0 + 1.
  EXPECT_EQ(grid.areaWidthMm(), 30481);
}

// Positions in metres round to whole units: 1400 mm gives 1 and 2600 gives 3 for the origin, 10200
// gives 10 and 7500 gives 8 for the far side.
TEST(CoverageSetupGrid, BoundsComeFromThePointsOfTheGridsKindAndTheMap) {
  Survey survey = surveyWithAccessPoints(1);
  DataPoint spectrumOnly;
  spectrumOnly.position = {-9000, 40000};
  spectrumOnly.flags = kFlagSpectrum;
  survey.points = {wifiPointMm(1400, 2600), wifiPointMm(10200, 7500), DataPoint::segmentEnd(), spectrumOnly};
  // The map spans down and right from its upper left corner: x from -5000 to 25000, y from 20000 -
  // 21000 = -1000 up to 20000, as the withMap bounds show.
  survey.calibration.xUpperLeft = -5000;
  survey.calibration.yUpperLeft = 20000;
  survey.calibration.widthMm = 30000;
  survey.calibration.heightMm = 21000;
  const CoverageEngine engine = engineOver(survey, DisplayUnit::Metres);

  // The trail break at (0, 0) and the spectrum point do not widen a Wi-Fi
  // grid; the map does when asked.
  const CoverageGrid wifi = setUp(engine, 50);
  // Millimetre bounds stay exact; only the unit bounds below are rounded.
  EXPECT_EQ((std::vector<std::int32_t>{wifi.leftMm, wifi.rightMm, wifi.bottomMm, wifi.topMm}),
            (std::vector<std::int32_t>{1400, 10200, 2600, 7500}));
  EXPECT_EQ(wifi.xMin, 1);
  EXPECT_EQ(wifi.yMin, 3);
  EXPECT_EQ(wifi.width, 10 - 1 + 1);
  EXPECT_EQ(wifi.height, 8 - 3 + 1);

  const CoverageGrid withMap = setUp(engine, 50, true);
  EXPECT_EQ((std::vector<std::int32_t>{withMap.leftMm, withMap.rightMm, withMap.bottomMm, withMap.topMm}),
            (std::vector<std::int32_t>{-5000, 25000, -1000, 20000}));

  // The spectrum grid sees only the spectrum point, so all four bounds sit on that one place.
  const CoverageGrid spectrum = setUp(engine, 50, false, CoverageSource::Spectrum);
  EXPECT_EQ((std::vector<std::int32_t>{spectrum.leftMm, spectrum.rightMm, spectrum.bottomMm, spectrum.topMm}),
            (std::vector<std::int32_t>{-9000, -9000, 40000, 40000}));

  // A map that was never placed is not part of the area.
  survey.calibration.xUpperLeft = kUnsetCoordinate;
  // With xUpperLeft unset, asking for the map adds nothing, and the left bound falls back to the
  // Wi-Fi point at 1400 mm.
  EXPECT_EQ(setUp(engineOver(survey, DisplayUnit::Metres), 50, true).leftMm, 1400);
}

TEST(CoverageSetupGrid, NothingToCoverIsAnErrorAndOnePlaceIsATinyGrid) {
  Survey survey = surveyWithAccessPoints(1);
  DataPoint spectrumOnly;
  spectrumOnly.flags = kFlagSpectrum;
  // Neither point carries the Wi-Fi flag, so a Wi-Fi grid has no point to bound it.
  survey.points = {spectrumOnly, DataPoint::segmentEnd()};
  const CoverageEngine engine = engineOver(survey, DisplayUnit::Feet);
  const auto none = engine.setupGrid(50, true);   // no map either
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), CoverageError::NoPoints);
  EXPECT_FALSE(coverageErrorMessage(none.error()).empty());

  // Two points at one place make a grid that is 1 unit wide and high.
  survey.points = {wifiPointMm(7777, -3333), wifiPointMm(7777, -3333)};
  const CoverageEngine onePlace = engineOver(survey, DisplayUnit::Feet);
  // A single place still gives a 2 x 2 grid of points, ceil(1 / 1) + 1 on each side.
  const CoverageGrid grid = setUp(onePlace, 50);
  EXPECT_EQ(grid.width, 1);
  EXPECT_EQ(grid.height, 1);
  EXPECT_EQ(grid.step, 1);
  EXPECT_EQ(grid.cols, 2);
  EXPECT_EQ(grid.rows, 2);

  // The one sample is the associated signal at -50 dBm.
  const auto approximated =
      CoverageEngine::approximate(grid, onePlace.wifiSamples(grid, WifiLevel::Signal, std::vector<std::int32_t>{0}));
  ASSERT_TRUE(approximated.ok());
  EXPECT_EQ(approximated.value().gz.size(), 4u);
  // Every grid point reads the surface at the one place, held there beyond
  // it: the level measured (-50 dBm), flat, which puts the estimate at the
  // grid's centre, truncated.
  const std::vector<float>& levels = approximated.value().gz;
  // -50 dBm + 100 = 50.
  EXPECT_NEAR(levels[0], 50.0f, 0.01f);
  EXPECT_TRUE(std::all_of(levels.begin(), levels.end(), [&](float z) { return z == levels[0]; }));
  const auto location = onePlace.estimateLocation(approximated.value());
  ASSERT_TRUE(location.has_value());
  EXPECT_EQ(location->x, grid.xMin);       // 26.5 ft
  EXPECT_EQ(location->y, grid.yMin + 1);   // -10.5 ft, truncated towards zero
  // The engine's scale defaults to 1 metre per level here, so the height in metres equals the
  // level.
  EXPECT_NEAR(location->heightMetres, levels[0], 1e-4);
}

// Settings 1 to 3 give fixed metres per level. Setting 0 takes the map's larger side times
// 0.0000033, raised to at least 0.1. Any other setting behaves as 0.
TEST(AltitudeScale, FollowsTheHeightOfGraphsChoice) {
  MapCalibration map;
  map.widthMm = 20000;
  map.heightMm = 10000;
  MapCalibration campus;
  campus.widthMm = 100000;
  campus.heightMm = 250000;
  // A default calibration gives the 0.1 floor, as the case for it expects.
  const MapCalibration unsized;
  struct Case {
    int setting;
    const MapCalibration* map;
    double metresPerLevel;
  };
  const std::vector<Case> cases = {
      {1, &map, 0.5},
      {2, &map, 20.0},
      {3, &map, 200.0},
      {0, &map, 0.1},         // 20000 x 0.0000033 = 0.066, raised to 0.1
      {0, &campus, 0.825},    // the larger side: 250000 x 0.0000033
      {0, &unsized, 0.1},
      {9, &campus, 0.825},    // an unknown setting is the default choice
  };
  // Each case runs both steps: the setting becomes a choice, and the choice plus the map become
  // metres per level.
  for (const Case& c : cases) {
    EXPECT_NEAR(altitudeScale(altitudeScaleFromSetting(c.setting), *c.map), c.metresPerLevel, 1e-9)
        << "setting " << c.setting;
  }
  const Survey survey;
  // SmallCities gives 20 m per level on this map, matching setting 2, so level 70 stands 1400 m
  // high. An empty survey is enough for heightOf.
  const CoverageEngine smallCities = engineOver(survey, DisplayUnit::Metres, altitudeScale(AltitudeScale::SmallCities, map));
  EXPECT_DOUBLE_EQ(smallCities.heightOf(70.0f), 1400.0);
}

// One sample per cell: the cells are 1 m with detail 100 on a small area.
struct WifiFixture {
  Survey survey = surveyWithAccessPoints(3);
  CoverageGrid grid;
  // The engine is built only here, after the caller has set survey.points, because engineOver
  // copies the survey. The grid is kept so tests can read its origin.
  SampleArrays samples(WifiLevel mode, std::vector<std::int32_t> accessPoints) {
    const CoverageEngine engine = engineOver(survey, DisplayUnit::Metres);
    grid = setUp(engine, 100);
    return engine.wifiSamples(grid, mode, accessPoints);
  }
};

// Each case has a single point, so the result holds at most one level.
TEST(CoverageWifiSamples, LevelsFollowTheModeAndTheAccessPointSet) {
  struct Case {
    const char* what;
    DataPoint point;
    WifiLevel mode;
    std::vector<std::int32_t> accessPoints;
    std::vector<float> levels;
  };
  // Levels are dBm + 100, held to 0..100: -40 gives 60, 3 gives 100 and -120 gives 0. Access
  // points outside the set, or numbered beyond the three in the table, give no sample.
  const std::vector<Case> cases = {
      {"associated signal", wifiPoint(0, 0, -40, -90, 0), WifiLevel::Signal, {0}, {60}},
      {"associated noise", wifiPoint(0, 0, -40, -90, 0), WifiLevel::Noise, {0}, {10}},
      {"associated above 0 dBm", wifiPoint(0, 0, 3, -90, 0), WifiLevel::Signal, {0}, {100}},
      {"associated below -100 dBm", wifiPoint(0, 0, -120, -90, 0), WifiLevel::Signal, {0}, {0}},
      {"associated not in the set", wifiPoint(0, 0, -40, -90, 0), WifiLevel::Signal, {1}, {}},
      {"reading", wifiPoint(0, 0, -40, -90, 0, {reading(1, -70, -93)}), WifiLevel::Signal, {1}, {30}},
      {"reading noise", wifiPoint(0, 0, -40, -90, 0, {reading(1, -70, -93)}), WifiLevel::Noise, {1}, {7}},
      {"reading below -100 dBm", wifiPoint(0, 0, -40, -90, 0, {reading(1, -101)}), WifiLevel::Signal, {1}, {0}},
      {"not heard", wifiPoint(0, 0, -40, -90, 0, {reading(1, -70)}), WifiLevel::Signal, {2}, {0}},
      // Without readings only the associated access point has a sample.
      {"no readings", wifiPoint(0, 0, -40, -90, 0), WifiLevel::Signal, {1, 2}, {}},
      {"numbers beyond the table", wifiPoint(0, 0, -40, -90, 0, {reading(7, -50)}), WifiLevel::Signal, {-1, 7}, {}},
  };
  // A fresh fixture per case keeps each point's sample alone in the result.
  for (const Case& c : cases) {
    WifiFixture fixture;
    fixture.survey.points = {c.point};
    EXPECT_EQ(fixture.samples(c.mode, c.accessPoints).value, c.levels) << c.what;
  }
}

// A cell's level belongs to the access point with the strongest signal in the set, even when the
// level shown is noise.
TEST(CoverageWifiSamples, EachCellKeepsItsStrongestAccessPointBySignal) {
  struct Case {
    const char* what;
    DataPoint point;
    WifiLevel mode;
    std::vector<std::int32_t> accessPoints;
    std::vector<float> levels;
  };
  // In the -101 case, access point 1 is not heard. It counts as -100 dBm and wins, and its level
  // comes out as 0.
  const std::vector<Case> cases = {
      // Noise levels, but the strength is the signal: access point 1 (-50)
      // beats the associated one (-80).
      {"strength is the signal", wifiPoint(0, 0, -80, -60, 0, {reading(1, -50, -95)}), WifiLevel::Noise, {0, 1}, {5}},
      // An access point not heard is as strong as -100 dBm: weaker than one
      // heard at -99, stronger than one heard at -101.
      {"heard at -99 dBm", wifiPoint(0, 0, -40, -90, 0, {reading(2, -99, -90)}), WifiLevel::Noise, {1, 2}, {10}},
      {"heard at -101 dBm", wifiPoint(0, 0, -40, -90, 0, {reading(2, -101, -90)}), WifiLevel::Noise, {1, 2}, {0}},
  };
  for (const Case& c : cases) {
    WifiFixture fixture;
    fixture.survey.points = {c.point};
    EXPECT_EQ(fixture.samples(c.mode, c.accessPoints).value, c.levels) << c.what;
  }
}

// With detail 100 the step is 1, so sample positions are whole units counted from the grid origin
// (1, 3).
TEST(CoverageWifiSamples, PositionsAreRoundedAndRelativeToTheGridOrigin) {
  WifiFixture fixture;
  fixture.survey.points = {wifiPointMm(1400, 2600, -40, -90, 0), wifiPointMm(10200, 7500, -60, -90, 0)};
  const SampleArrays samples = fixture.samples(WifiLevel::Signal, {0});
  EXPECT_EQ(fixture.grid.xMin, 1);
  EXPECT_EQ(fixture.grid.yMin, 3);
  // 10200 mm rounds to 10 and 10 - 1 = 9; 7500 mm rounds to 8 and 8 - 3 = 5.
  EXPECT_EQ(samples.x, (std::vector<float>{0, 9}));
  EXPECT_EQ(samples.y, (std::vector<float>{0, 5}));
  EXPECT_EQ(samples.value, (std::vector<float>{60, 40}));
}

// Points lie on the x axis at whole metres. An empty band vector leaves that sweep absent, so no
// bin of that band can be selected.
DataPoint spectrumPoint(int xMetres, std::vector<std::int8_t> band24, std::vector<std::int8_t> band5 = {}) {
  DataPoint point;
  point.position = {xMetres * 1000, 0};
  point.flags = kFlagSpectrum;
  // The sweep values are moved into the ValuePtr.
  if (!band24.empty()) point.sweep24 = ValuePtr<SpectrumSweep>(SpectrumSweep{std::move(band24)});
  if (!band5.empty()) point.sweep5 = ValuePtr<SpectrumSweep>(SpectrumSweep{std::move(band5)});
  return point;
}

// The full mask selects every bin: 84 in the 2.4 GHz sweep and 676 in the 5 GHz sweep.
TEST(CoverageSpectrumBins, CombinedSetAndChannels) {
  const SpectrumBinMask all = allSpectrumBins();
  EXPECT_EQ(std::count(all.band24.begin(), all.band24.end(), true), 84);
  EXPECT_EQ(std::count(all.band5.begin(), all.band5.end(), true), 676);

  const SpectrumBinMask channel6 = channelSpectrumBins(*lookupChannel(6));
  EXPECT_EQ(std::count(channel6.band24.begin(), channel6.band24.end(), true), 23);
  // Channel 6 covers bins 26 to 48 inclusive, 23 bins; the checks also test the bins on either
  // side.
  EXPECT_TRUE(channel6.band24[26] && channel6.band24[48] && !channel6.band24[25] && !channel6.band24[49]);
  EXPECT_EQ(std::count(channel6.band5.begin(), channel6.band5.end(), true), 0);

  const SpectrumBinMask channel36 = channelSpectrumBins(*lookupChannel(36));
  EXPECT_EQ(std::count(channel36.band5.begin(), channel36.band5.end(), true), 21);
  // Channel 36 covers 5 GHz bins 10 to 30 inclusive, 21 bins.
  EXPECT_TRUE(channel36.band5[10] && channel36.band5[30] && !channel36.band5[9] && !channel36.band5[31]);
  EXPECT_EQ(std::count(channel36.band24.begin(), channel36.band24.end(), true), 0);
}

// Each point gives one level from the bins its sweeps hold under the mask: their maximum or their
// mean, plus 100, held at 0 and above.
TEST(CoverageSpectrumSamples, MaximumOrMeanOfTheSelectedBinsPlus100) {
  std::vector<std::int8_t> band24(84, -80);
  band24[30] = -40;   // inside channel 6
  band24[0] = -20;    // outside it
  std::vector<std::int8_t> band5(676, -90);
  band5[300] = -30;
  // Point 0 has both sweeps. Point 1 has only a 2.4 GHz sweep at -117 dBm, which clamps to level
  // 0. Point 2 has only the 5 GHz sweep. Their x positions 0, 5 and 9 make the grid 10 wide.
  Survey survey;
  survey.points = {spectrumPoint(0, band24, band5), spectrumPoint(5, std::vector<std::int8_t>(84, -117)),
                   spectrumPoint(9, {}, band5)};
  const CoverageEngine engine = engineOver(survey, DisplayUnit::Metres);
  const CoverageGrid grid = setUp(engine, 50, false, CoverageSource::Spectrum);
  EXPECT_EQ(grid.width, 10);

  const SpectrumBinMask channel6 = channelSpectrumBins(*lookupChannel(6));
  struct Case {
    const char* what;
    SpectrumReduction reduction;
    SpectrumBinMask mask;
    std::vector<float> levels;
  };
  const std::vector<Case> cases = {
      // The third point has no 2.4 GHz sweep: nothing selected, no sample.
      {"channel 6 maximum", SpectrumReduction::Maximum, channel6, {60, 0}},
      {"channel 6 mean", SpectrumReduction::Average, channel6, {(-40.0f + 22 * -80.0f) / 23 + 100, 0}},
      {"all bins maximum", SpectrumReduction::Maximum, allSpectrumBins(), {80, 0, 70}},
      {"channel 36 maximum", SpectrumReduction::Maximum, channelSpectrumBins(*lookupChannel(36)), {10, 10}},
  };
  for (const Case& c : cases) {
    // For channel 36, points 0 and 2 each give -90 + 100 = 10. For all bins, point 0 peaks at bin
    // 0 (-20, so 80) and point 2 at -30, so 70. The channel 6 mean is (-40 + 22 x -80) / 23 + 100,
    // about 21.7.
    const SampleArrays samples = engine.spectrumSamples(grid, c.reduction, c.mask);
    ASSERT_EQ(samples.size(), c.levels.size()) << c.what;
    for (std::size_t k = 0; k < samples.size(); ++k) EXPECT_NEAR(samples.value[k], c.levels[k], 1e-4) << c.what;
  }
  const SampleArrays positions = engine.spectrumSamples(grid, SpectrumReduction::Maximum, allSpectrumBins());
  // These positions come from the full mask, where all three points have samples, at x 0, 5 and 9
  // from the origin at 0.
  EXPECT_EQ(positions.x, (std::vector<float>{0, 5, 9}));
}

// The check is on the result, not on the overshoot itself: whatever the spline produces, no stored
// level ends up under kCoverageFloorLevel.
TEST(CoverageApproximate, LevelsNeverFallBelowTheFloor) {
  Survey survey = surveyWithAccessPoints(2);
  // Access point 0 is strong in one corner and not heard elsewhere, so the
  // spline overshoots below 0 next to the strong corner.
  for (int x = 0; x <= 30; x += 3) {
    for (int y = 0; y <= 20; y += 4) {
      const bool near = x < 6 && y < 6;
      // In the corner a point is associated with access point 0 at -30 dBm, giving level 70.
      // Elsewhere it hears access point 0 at -101 dBm, giving level 0. Access point 0's samples
      // therefore fall from 70 to 0 within a few metres.
      survey.points.push_back(wifiPoint(x, y, near ? -30 : -70, -95, near ? 0 : 1, {reading(near ? 1 : 0, -101)}));
    }
  }
  const CoverageEngine engine = engineOver(survey, DisplayUnit::Metres);
  const CoverageGrid layout = setUp(engine, 60);
  const SampleArrays samples = engine.wifiSamples(layout, WifiLevel::Signal, std::vector<std::int32_t>{0});
  const auto approximated = CoverageEngine::approximate(layout, samples);
  ASSERT_TRUE(approximated.ok());
  const CoverageGrid& grid = approximated.value();
  ASSERT_EQ(grid.gz.size(), static_cast<std::size_t>(grid.cols * grid.rows));
  // The minimum equals the floor exactly, and zMin reports that held minimum, not a value below
  // it.
  EXPECT_EQ(*std::min_element(grid.gz.begin(), grid.gz.end()), kCoverageFloorLevel);
  EXPECT_EQ(grid.zMin, kCoverageFloorLevel);
  EXPECT_EQ(grid.zMax, *std::max_element(grid.gz.begin(), grid.gz.end()));
  EXPECT_GT(grid.zMax, 50.0f);
  // The strong corner is where the surface is high.
  EXPECT_GT(grid.gz[0], 50.0f);
  // Grid points step from the origin, row by row.
  const auto last = static_cast<std::size_t>(grid.cols * grid.rows - 1);
  // Points are stored row by row from (xMin, yMin): gx[k] = xMin + col x step, so the last index
  // is the last column of the last row.
  EXPECT_EQ(grid.gx[1] - grid.gx[0], static_cast<float>(grid.step));
  EXPECT_EQ(grid.gx[last], static_cast<float>(grid.xMin + (grid.cols - 1) * grid.step));
  EXPECT_EQ(grid.gy[last], static_cast<float>(grid.yMin + (grid.rows - 1) * grid.step));
}

// The grid comes from the map alone. approximate still succeeds with no samples and fills every
// point with the floor.
TEST(CoverageApproximate, NoSamplesGiveAFlatSurfaceAtTheFloor) {
  Survey survey;
  survey.calibration.xUpperLeft = 0;
  survey.calibration.yUpperLeft = 10000;
  survey.calibration.widthMm = 20000;
  survey.calibration.heightMm = 10000;
  const CoverageEngine engine = engineOver(survey, DisplayUnit::Metres);
  const CoverageGrid layout = setUp(engine, 50, true);
  const auto grid = CoverageEngine::approximate(layout, SampleArrays{});
  ASSERT_TRUE(grid.ok());
  EXPECT_TRUE(std::all_of(grid.value().gz.begin(), grid.value().gz.end(),
                          [](float z) { return z == kCoverageFloorLevel; }));
  EXPECT_EQ(grid.value().zMin, kCoverageFloorLevel);
  EXPECT_EQ(grid.value().zMax, kCoverageFloorLevel);
  // A surface flat at the floor yields no location, unlike the one-place surface flat at level 50
  // above.
  EXPECT_FALSE(engine.estimateLocation(grid.value()).has_value());
}

// Both units must keep the grid within kCoverageGridPointCap, and every level must be finite and
// at least the floor.
TEST(CoverageApproximate, TheWidestAreaGivesABoundedFiniteGrid) {
  // The corners span the int32 range except its lowest value.
  constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min() + 1;
  constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();
  Survey survey = surveyWithAccessPoints(1);
  survey.points = {wifiPointMm(kLow, kLow, -40), wifiPointMm(kHigh, kHigh, -80), wifiPointMm(kLow, kHigh, -60)};
  for (const DisplayUnit unit : {DisplayUnit::Feet, DisplayUnit::Metres}) {
    const CoverageEngine engine = engineOver(survey, unit);
    const CoverageGrid layout = setUp(engine, 100);
    EXPECT_LE(layout.pointCount(), kCoverageGridPointCap);
    const auto grid =
        CoverageEngine::approximate(layout, engine.wifiSamples(layout, WifiLevel::Signal, std::vector<std::int32_t>{0}));
    ASSERT_TRUE(grid.ok());
    EXPECT_TRUE(std::all_of(grid.value().gz.begin(), grid.value().gz.end(),
                            [](float z) { return std::isfinite(z) && z >= kCoverageFloorLevel; }));
  }
}

// Levels that change evenly over the site: base + perX x X + perY x Y at
// (X, Y) in the user's unit.
struct LevelPlane {
  double base = 0;
  double perX = 0;
  double perY = 0;
  double at(double x, double y) const { return base + perX * x + perY * y; }
};

// The coverage grid must show the surface where each grid point is drawn:
// where the samples lie on a plane, that plane. The approximation meets these
// planes within 0.3 dB inside the area and within 0.75 dB along its rim,
// where the samples lie on one side only; a grid read at stretched positions
// misses by the plane's slope times (W + step) / W of the distance from the
// origin, about a decibel at the far side of the office.
TEST(CoverageApproximate, EachGridPointReadsThePlaneAtItsOwnPosition) {
  // Samples lie every `spacing` units in grid-relative positions and take the plane's value at the
  // matching absolute position. Each grid point is checked two ways: exactly against the lattice
  // read at its column and row, and against the plane within 0.3 dB inside or 0.75 dB near the
  // rim.
  struct Case {
    const char* name;
    DisplayUnit unit;
    WorldPoint lowMm;    // the two data points that bound the grid
    WorldPoint highMm;
    int detail;
    std::int32_t spacing;   // between samples, user's unit
    LevelPlane plane;
    bool scaledDomain;
  };
  const std::vector<Case> cases = {
      {"office in metres", DisplayUnit::Metres, {-30000, -20000}, {30000, 20000}, 100, 1, {50, 0.8, -0.5}, false},
      {"office in feet", DisplayUnit::Feet, {-30000, -20000}, {30000, 20000}, 50, 2, {50, -0.25, 0.2}, false},
      {"campus in metres", DisplayUnit::Metres, {0, -900000}, {2100000, 1200000}, 100, 25, {10, 0.03, 0.01}, true},
      {"points on one line", DisplayUnit::Metres, {3000, 5000}, {43000, 5000}, 100, 1, {10, 1.5, 0}, false},
      {"one place", DisplayUnit::Feet, {7777, -3333}, {7777, -3333}, 50, 1, {80, 0, 0}, false},
  };
  constexpr double kInsideDb = 0.3;
  constexpr double kRimDb = 0.75;
  for (const Case& c : cases) {
    Survey survey = surveyWithAccessPoints(1);
    survey.points = {wifiPointMm(c.lowMm.x, c.lowMm.y), wifiPointMm(c.highMm.x, c.highMm.y)};
    const CoverageEngine engine = engineOver(survey, c.unit);
    const CoverageGrid layout = setUp(engine, c.detail);
    // Only the campus case is expected to get a domain scale above 1, meaning one domain unit
    // covers several grid units.
    const ApproximationDomain domain = approximationDomain(layout.width, layout.height);
    EXPECT_EQ(domain.scale > 1, c.scaledDomain) << c.name;
    SampleArrays samples;
    // u and v are offsets from the grid origin, while the plane takes absolute positions xMin + u
    // and yMin + v.
    for (std::int32_t v = 0; v < layout.height; v += c.spacing) {
      for (std::int32_t u = 0; u < layout.width; u += c.spacing) {
        samples.add(static_cast<float>(u), static_cast<float>(v),
                    static_cast<float>(c.plane.at(layout.xMin + u, layout.yMin + v)));
      }
    }
    const auto approximated = CoverageEngine::approximate(layout, samples);
    ASSERT_TRUE(approximated.ok()) << c.name;
    const CoverageGrid& grid = approximated.value();
    // The lattice is computed again from the same samples and domain. Each gz is then expected to
    // equal exactly what surfaceAtGridPoint reads from it.
    const auto lattice = approximateMultilevelBSpline(samples, domain);
    ASSERT_TRUE(lattice) << c.name;

    const auto scale = static_cast<double>(domain.scale);
    // The last position the domain covers, in absolute units. A grid point past it is compared
    // with the plane at this edge.
    const double xEdge = layout.xMin + scale * static_cast<double>(domain.width - 1);
    const double yEdge = layout.yMin + scale * static_cast<double>(domain.height - 1);
    // Within two sample spacings of either side counts as rim. An extent no longer than four
    // spacings has no rim, so the one-place case is held to the inside tolerance.
    const auto onRim = [&](double position, std::int32_t low, std::int32_t extent) {
      const double margin = 2.0 * c.spacing;
      return extent > 2 * margin && (position < low + margin || position > low + extent - 1 - margin);
    };
    for (std::int32_t r = 0; r < grid.rows; ++r) {
      for (std::int32_t col = 0; col < grid.cols; ++col) {
        const auto k = static_cast<std::size_t>(r * grid.cols + col);
        ASSERT_EQ(grid.gz[k], surfaceAtGridPoint(lattice.value(), domain, grid.step, col, r)) << c.name;
        // Grid points beyond the domain are compared with the plane at its edge, where the surface
        // is held.
        const double x = std::min<double>(grid.gx[k], xEdge);
        const double y = std::min<double>(grid.gy[k], yEdge);
        const bool rim = onRim(x, layout.xMin, layout.width) || onRim(y, layout.yMin, layout.height);
        ASSERT_NEAR(grid.gz[k], c.plane.at(x, y), rim ? kRimDb : kInsideDb)
            << c.name << ": grid point at " << grid.gx[k] << ", " << grid.gy[k] << (rim ? " on the rim" : " inside");
      }
    }
  }
}

// A 3 x 3 grid of step 2 from (0, 0), levels given by hand.
CoverageGrid handMadeGrid(std::vector<float> levels) {
  CoverageGrid grid;
  grid.width = 5;
  grid.height = 5;
  grid.step = 2;
  grid.cols = 3;
  grid.rows = 3;
  // Row by row, as approximate stores them.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      grid.gx.push_back(static_cast<float>(2 * c));
      grid.gy.push_back(static_cast<float>(2 * r));
    }
  }
  grid.gz = std::move(levels);
  return grid;
}

// Each corner of the cell holding (x, y) that lies within reach adds its level with weight R minus
// its distance. The height is the weighted mean times metres per level.
TEST(CoverageHeight, CornersWithinReachPullByTheirDistance) {
  // Row 0: 10 20 50; row 1: 30 40 60; row 2: 70 80 90.
  const CoverageGrid grid = handMadeGrid({10, 20, 50, 30, 40, 60, 70, 80, 90});
  // Reach R = ceil(sqrt(8)) = 3.
  const double near = 3.0 - 1.0;                 // corners (0, 0) and (2, 0), 1 away
  const double far = 3.0 - std::sqrt(5.0);       // corners (2, 2) and (0, 2)
  struct Case {
    std::int32_t x;
    std::int32_t y;
    double metresPerLevel;
    double height;
  };
  // At (4, 4) only the corner (4, 4) itself is inside the grid, with weight 3, so the mean is 90
  // and at 2 m per level the height is 180.
  const std::vector<Case> cases = {
      {1, 0, 1.0, (near * 10 + near * 20 + far * 40 + far * 30) / (2 * near + 2 * far)},
      {1, 0, 0.5, 0.5 * (near * 10 + near * 20 + far * 40 + far * 30) / (2 * near + 2 * far)},
      // On a grid point: the cell to its upper right, with weights 3, 1, 1
      // and 3 - sqrt(8).
      {2, 2, 1.0, (3.0 * 40 + 1.0 * 60 + (3.0 - std::sqrt(8.0)) * 90 + 1.0 * 80) / (5.0 + 3.0 - std::sqrt(8.0))},
      // The last column: the corners beyond the grid do not count.
      {4, 0, 1.0, (3.0 * 50 + 1.0 * 60) / 4.0},
      {4, 4, 2.0, 2.0 * 90},
      // Outside the grid nothing is within reach.
      {40, 40, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    // The tolerance covers the sqrt terms; the weights are otherwise exact.
    EXPECT_NEAR(coverageHeightAt(grid, c.x, c.y, c.metresPerLevel), c.height, 1e-9) << c.x << "," << c.y;
  }
  // A grid with no points gives 0, as a point outside the grid does.
  EXPECT_EQ(coverageHeightAt(CoverageGrid{}, 0, 0, 1.0), 0.0);
}

// The location is expected within 2 m of the access point. Its height is expected to equal what
// coverageHeightAt gives there at the same 0.5 m per level.
TEST(CoverageEstimateLocation, TheStrongestPartOfTheSurfaceAndItsHeight) {
  Survey survey = surveyWithAccessPoints(1);
  // The access point stands near (20, 12) m: the signal falls off with the
  // distance from there.
  for (int x = 0; x <= 40; x += 2) {
    for (int y = 0; y <= 24; y += 2) {
      const double distance = std::hypot(x - 20, y - 12);
      // After adding 100 the level is 70 - 2d: 70 at (20, 12), and about 23 at the far corners,
      // sqrt(544) = 23.3 m away.
      survey.points.push_back(wifiPoint(x, y, static_cast<std::int16_t>(-30 - 2 * distance), -95, 0));
    }
  }
  const CoverageEngine engine = engineOver(survey, DisplayUnit::Metres, 0.5);
  const CoverageGrid layout = setUp(engine, 100);
  const auto grid =
      CoverageEngine::approximate(layout, engine.wifiSamples(layout, WifiLevel::Signal, std::vector<std::int32_t>{0}));
  ASSERT_TRUE(grid.ok());
  const auto location = engine.estimateLocation(grid.value());
  ASSERT_TRUE(location.has_value());
  EXPECT_NEAR(location->x, 20, 2);
  EXPECT_NEAR(location->y, 12, 2);
  // Exactly equal, so the height comes from the same calculation at the same scale.
  EXPECT_DOUBLE_EQ(location->heightMetres, coverageHeightAt(grid.value(), location->x, location->y, 0.5));
  // About 70 levels there, half a metre each.
  EXPECT_GT(location->heightMetres, 0.5 * 60);
  EXPECT_LT(location->heightMetres, 0.5 * 75);
}

// The approximation reports its levels and then the grid's rows; the
// levels are those of a silent run.
TEST(CoverageApproximate, ReportsProgressAndStopsWhenCancelled) {
  Survey survey = surveyWithAccessPoints(1);
  for (int x = 0; x <= 40; x += 4) survey.points.push_back(wifiPoint(x, x / 2, static_cast<std::int16_t>(-40 - x), -95, 0));
  const CoverageEngine engine = engineOver(survey, DisplayUnit::Metres);
  const CoverageGrid layout = setUp(engine, 100);
  const SampleArrays samples = engine.wifiSamples(layout, WifiLevel::Signal, std::vector<std::int32_t>{0});
  const auto silent = CoverageEngine::approximate(layout, samples);
  ASSERT_TRUE(silent.ok());

  corvanta::testing::RecordingSink sink;
  // The Job passes progress to the recording sink, which keeps each reported fraction.
  Job job(sink);
  const auto reported = CoverageEngine::approximate(layout, samples, job);
  ASSERT_TRUE(reported.ok());
  EXPECT_EQ(reported.value().gz, silent.value().gz);
  EXPECT_TRUE(sink.fractionsInOrder());
  EXPECT_GE(sink.fractionsBetween(0.0, 0.9), 3u);                          // the levels
  // After the level fractions, which stay at or below 0.9, exactly rows - 1 fractions lie above
  // 0.9, up to the final 1.0.
  EXPECT_EQ(sink.fractionsBetween(0.9 + 1e-9, 1.0), static_cast<std::size_t>(layout.rows - 1));  // the rows
  EXPECT_DOUBLE_EQ(sink.lastFraction(), 1.0);

  // 0.0 and 0.9 are the start and the boundary between the level and row fractions counted above.
  // In both runs approximate must fail with Cancelled before reporting 1.0.
  for (const double past : {0.0, 0.9}) {
    corvanta::testing::RecordingSink cancelling;
    cancelling.cancelPastFraction = past;
    Job cancelled(cancelling);
    const auto stopped = CoverageEngine::approximate(layout, samples, cancelled);
    ASSERT_FALSE(stopped.ok()) << past;
    EXPECT_EQ(stopped.error(), CoverageError::Cancelled);
    EXPECT_EQ(coverageErrorMessage(stopped.error()), "Operation canceled.");
    EXPECT_LT(cancelling.lastFraction(), 1.0);
  }
}

}  // namespace
}  // namespace corvanta
