/*
 * Tests how computeContourScale derives contour levels and palettes from a value range and
 * ContourOptions, and the helpers it builds on. The interval is the spread over regions - 1 (at
 * least one), rounded up to about two significant digits at a power-of-ten resolution. Levels
 * start at a multiple of the interval at or below the minimum. Without legend colours the palette
 * is a grey ramp. With them, legendBandCounts splits the levels among up to three colours, by
 * thresholds or evenly, and legendColourShades fills each band with brightening shades,
 * concatenated in band order.
 */
#include "analysis/contour_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanta {
namespace {

// Sets all three legend colours to kNoColour, which selects the grey palette.
ContourOptions greyOptions(int regions) {
  ContourOptions options;
  options.regions = regions;
  options.legendColours = {kNoColour, kNoColour, kNoColour};
  return options;
}

TEST(ContourScale, LevelsAndIntervalFollowTheRange) {
  struct Case {
    std::string name;
    double minimum;
    double maximum;
    int regions;
    double interval;
    int resolution;
    int levels;
    double lowest;
    double highest;
  };
  // The signal case traced: g = 51.4 / 9 = 5.71 rounds up to h = 5.8 at resolution 10, and start =
  // floor(-92.4 / 5.8) x 5.8 = -92.8. Then ceil((-41 + 92.8) / 5.8) = 9 levels. Lowest = -92.8 +
  // 0.01 and highest = -92.8 + 9 x 5.8 - 0.01, where 0.01 is a tenth of a resolution step.
  const std::vector<Case> cases = {
      // g = 5.71: tenths; h = 5.8, start = -92.8, 9 levels.
      {"signal", -92.4, -41.0, 10, 5.8, 10, 9, -92.79, -40.61},
      // Flat at 0: widened to 0..1; g = 0.111, h = 0.12, 9 levels.
      {"flat zero", 0.0, 0.0, 10, 0.12, 100, 9, 0.001, 1.079},
      // Flat off a whole unit: widened to its floor and ceiling, -51..-50.
      {"flat fraction", -50.5, -50.5, 10, 0.12, 100, 9, -50.999, -49.921},
      {"wide intervals", 0.0, 100.0, 5, 25.0, 1, 4, 0.1, 99.9},
      // One region still means one interval: h = 60 from floor(-90 / 60) x 60.
      {"one region", -90.0, -30.0, 1, 60.0, 1, 2, -119.9, -0.1},
      {"regions capped", 0.0, 254.0, 300, 1.0, 10, 254, 0.01, 253.99},
      {"tiny spread", 0.0, 0.05, 10, 0.0056, 10000, 9, 0.00001, 0.05039},
      {"reversed extremes", -41.0, -92.4, 10, 5.8, 10, 9, -92.79, -40.61},
  };
  for (const Case& c : cases) {
    // The reversed-extremes case gives the same scale, so the order of minimum and maximum does
    // not matter.
    const ContourScale scale = computeContourScale(c.minimum, c.maximum, greyOptions(c.regions));
    EXPECT_NEAR(scale.interval, c.interval, 1e-9) << c.name;
    EXPECT_EQ(scale.resolution, c.resolution) << c.name;
    EXPECT_EQ(scale.levelCount, c.levels) << c.name;
    EXPECT_NEAR(scale.lowestLevel, c.lowest, 1e-9) << c.name;
    EXPECT_NEAR(scale.highestLevel, c.highest, 1e-9) << c.name;
    // One palette colour per level.
    EXPECT_EQ(scale.palette.size(), static_cast<std::size_t>(c.levels)) << c.name;
    // Every value of the range lies between the lowest and the highest level
    // plus the margin of a tenth of a resolution step.
    EXPECT_LE(scale.lowestLevel - 0.1 / c.resolution, std::min(c.minimum, c.maximum) + 1e-9) << c.name;
    EXPECT_GE(scale.highestLevel + 0.1 / c.resolution, std::max(c.minimum, c.maximum) - 1e-9) << c.name;
  }
}

TEST(ContourScale, RegionsAreCappedFor255) {
  // More than 255 regions are cut to 255; fewer are kept as given.
  EXPECT_EQ(computeContourScale(0, 10, greyOptions(300)).regions, 255);
  EXPECT_EQ(computeContourScale(0, 10, greyOptions(255)).regions, 255);
  EXPECT_EQ(computeContourScale(0, 10, greyOptions(16)).regions, 16);
}

TEST(ContourScale, GreyRampRunsFrom20TowardsWhite) {
  // Grey i is trunc(i x 235 / n + 20). For n = 9 the step is 26.1, so index 8 gives trunc(228.9) =
  // 228.
  EXPECT_EQ(greyContourPalette(9), (std::vector<std::uint32_t>{0x141414, 0x2E2E2E, 0x484848, 0x626262, 0x7C7C7C,
                                                              0x969696, 0xB0B0B0, 0xCACACA, 0xE4E4E4}));
  // 235 / 7 is not a whole number: the last grey is trunc(6 x 33.57 + 20) = 221.
  EXPECT_EQ(greyContourPalette(7).back(), 0xDDDDDDu);
  // A single level gets only the darkest grey.
  EXPECT_EQ(greyContourPalette(1), (std::vector<std::uint32_t>{0x141414}));
}

ContourOptions colours(std::uint32_t first, std::uint32_t second, std::uint32_t third, int left = 0, int right = 0) {
  ContourOptions options;
  options.legendColours = {first, second, third};
  options.thresholdLeft = left;
  options.thresholdRight = right;
  return options;
}

// Colours hold red in the low byte, as the shade cases read them.
constexpr std::uint32_t kRed = 0x000080;
constexpr std::uint32_t kGreen = 0x408000;
constexpr std::uint32_t kBlue = 0x804000;
constexpr std::uint32_t kNone = kNoColour;

TEST(LegendBands, SplitTheLevelsByColoursAndThresholds) {
  struct Case {
    std::string name;
    int levels;
    ContourOptions options;
    std::array<int, 3> counts;
  };
  // Without thresholds, the set colours share the levels evenly, and each rounding remainder is
  // carried forward (colours 1 and 3 over 9 levels give 5 and 4). With thresholds, each band's
  // share is its part of -95..-35: -95 to -80 is 15 of 60, so 3 of 12 levels. A missing colour's
  // share goes to colour 2, or to colour 3 when colour 2 is the one missing. Thresholds beyond
  // either end give every level to colour 1 or colour 3.
  const std::vector<Case> cases = {
      {"no colours", 9, colours(kNone, kNone, kNone), {0, 0, 0}},
      {"three equal", 9, colours(kRed, kGreen, kBlue), {3, 3, 3}},
      // 3.33 rounds to 3, the 0.33 carried makes the next 3.67 round to 4.
      {"three equal, rounding carried", 10, colours(kRed, kGreen, kBlue), {3, 4, 3}},
      {"only colour 2", 9, colours(kNone, kGreen, kNone), {0, 9, 0}},
      {"only colour 1", 9, colours(kRed, kNone, kNone), {9, 0, 0}},
      {"only colour 3", 9, colours(kNone, kNone, kBlue), {0, 0, 9}},
      {"colours 1 and 2", 10, colours(kRed, kGreen, kNone), {5, 5, 0}},
      {"colours 1 and 3", 9, colours(kRed, kNone, kBlue), {5, 0, 4}},
      {"colours 2 and 3 share too", 10, colours(kNone, kGreen, kBlue), {0, 5, 5}},
      // -80 and -60 on -95..-35: shares 0.25, 0.33 and 0.42.
      {"thresholds", 12, colours(kRed, kGreen, kBlue, -80, -60), {3, 4, 5}},
      {"thresholds in reverse", 12, colours(kRed, kGreen, kBlue, -60, -80), {3, 4, 5}},
      {"thresholds, no colour 2", 12, colours(kRed, kNone, kBlue, -80, -60), {3, 0, 9}},
      {"thresholds, no colour 3", 12, colours(kRed, kGreen, kNone, -80, -60), {3, 9, 0}},
      {"thresholds, no colour 1", 12, colours(kNone, kGreen, kBlue, -80, -60), {0, 7, 5}},
      {"thresholds above the scale", 10, colours(kRed, kGreen, kBlue, -30, -20), {10, 0, 0}},
      {"thresholds below the scale", 10, colours(kRed, kGreen, kBlue, -200, -150), {0, 0, 10}},
      {"one threshold set", 12, colours(kRed, kGreen, kBlue, 0, -65), {6, 6, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(legendBandCounts(c.levels, -95.0, -35.0, c.options), c.counts) << c.name;
  }
}

TEST(LegendShades, BrightenFromTheColourTowardsWhite) {
  struct Case {
    std::string name;
    std::uint32_t colour;
    int count;
    std::vector<std::uint32_t> shades;
  };
  // A colour with a channel at 255 is first scaled by 192 / 255 per channel, truncating. The
  // shades then step evenly from it to white over count - 1 steps, so dark red climbs from 128 by
  // 42.33 a step to 255.
  const std::vector<Case> cases = {
      // Red 128: steps of 127 / 3.
      {"dark red", 0x000080, 4, {0x000080, 0x2A2AAA, 0x5454D4, 0x7F7FFF}},
      // Red 255 is first scaled to 192.
      {"bright red", 0x0000FF, 2, {0x0000C0, 0x3F3FFF}},
      // (255, 128, 64) scaled by 192 / 255, each truncated: (192, 96, 48).
      {"orange", 0x4080FF, 1, {0x3060C0}},
      {"white", 0xFFFFFF, 2, {0xC0C0C0, 0xFFFFFF}},
      {"black", 0x000000, 3, {0x000000, 0x7F7F7F, 0xFFFFFF}},
      {"none", 0x000080, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(legendColourShades(c.colour, c.count), c.shades) << c.name;
}

TEST(ContourScale, PaletteIsGreyWithoutLegendColours) {
  // Grey options give an identical palette and greyPalette, one grey per level (9 here).
  const ContourScale scale = computeContourScale(-92.4, -41.0, greyOptions(10));
  EXPECT_EQ(scale.palette, greyContourPalette(9));
  EXPECT_EQ(scale.greyPalette, greyContourPalette(9));
}

TEST(ContourScale, PaletteHoldsTheBandsShadesInOrder) {
  // 15 intervals over -96..-36: h = 4, 15 levels from -95.99 to -36.01.
  // Thresholds -80 and -60 give about 0.27, 0.33 and 0.40 of the levels.
  ContourOptions options = colours(kRed, kGreen, kBlue, -80, -60);
  options.regions = 16;
  // Levels run from -95.99 to -36.01, so -80 and -60 split the 59.98 span into 15.99, 20 and
  // 23.99. That is 4, 5 and 6 of the 15 levels.
  const ContourScale scale = computeContourScale(-96.0, -36.0, options);
  ASSERT_EQ(scale.levelCount, 15);
  const std::array<int, 3> counts = legendBandCounts(15, scale.lowestLevel, scale.highestLevel, options);
  EXPECT_EQ(counts, (std::array<int, 3>{4, 5, 6}));
  std::vector<std::uint32_t> expected = legendColourShades(kRed, 4);
  for (std::uint32_t shade : legendColourShades(kGreen, 5)) expected.push_back(shade);
  for (std::uint32_t shade : legendColourShades(kBlue, 6)) expected.push_back(shade);
  // The palette is band 1's shades, then band 2's, then band 3's, while greyPalette is still the
  // grey ramp for the same level count.
  EXPECT_EQ(scale.palette, expected);
  EXPECT_EQ(scale.greyPalette, greyContourPalette(15));
}

TEST(ContourScale, OnlyColourTwoCoversEveryLevel) {
  // With only colour 2 set, all nine levels take its shades.
  const ContourScale scale = computeContourScale(-92.4, -41.0, colours(kNone, kGreen, kNone));
  EXPECT_EQ(scale.palette, legendColourShades(kGreen, 9));
}

}  // namespace
}  // namespace corvanta
