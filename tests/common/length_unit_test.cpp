/*
 * Checks the length-unit helpers. lengthFactor gives the multiplier from one unit to another, and
 * convertLength applies it to a float without rounding. convertLengthRounded applies it to an
 * int32, rounds half up and saturates at the type's limits. The expected factors follow 0.3048 m
 * per foot, except metres to feet and metres to inches, which are pinned to their rounded values
 * 3.28084 and 39.370079.
 */
#include "common/length_unit.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvanta {
namespace {

TEST(LengthUnit, FactorsFollowTheFootAndTheTwoRoundedMetreFactors) {
  struct Case {
    LengthUnit from;
    LengthUnit to;
    float factor;
  };
  const std::vector<Case> cases = {
      {LengthUnit::Feet, LengthUnit::Metres, 0.3048f},
      {LengthUnit::Metres, LengthUnit::Feet, 3.28084f},
      {LengthUnit::Metres, LengthUnit::Inches, 39.370079f},
      {LengthUnit::Millimetres, LengthUnit::Feet, static_cast<float>(1.0 / 304.8)},
      {LengthUnit::Feet, LengthUnit::Millimetres, 304.8f},
      {LengthUnit::Inches, LengthUnit::Centimetres, 2.54f},
      {LengthUnit::Feet, LengthUnit::TenthsOfFoot, 10.0f},
      {LengthUnit::HundredthsOfFoot, LengthUnit::Millimetres, 3.048f},
      {LengthUnit::Metres, LengthUnit::TenthsOfFoot, static_cast<float>(1000.0 / 30.48)},
      {LengthUnit::Centimetres, LengthUnit::Centimetres, 1.0f},
  };
  for (const Case& c : cases) {
    // EXPECT_FLOAT_EQ allows four units in the last place, so factors computed in double and
    // narrowed to float still match; on failure the units print as their enum numbers.
    EXPECT_FLOAT_EQ(lengthFactor(c.from, c.to), c.factor)
        << static_cast<int>(c.from) << " to " << static_cast<int>(c.to);
  }
}

TEST(LengthUnit, IntegerConversionRoundsHalfUp) {
  struct Case {
    std::int32_t value;
    LengthUnit from;
    LengthUnit to;
    std::int32_t expected;
  };
  // Rounding is floor(x + 0.5). For example, 1676 mm is 5.4987 ft, plus 0.5 is 5.9987, which
  // floors to 5; 1677 mm gives 6.002 and so 6. The same rule sends -5.499 to -5 and -1.5000000224
  // to -2.
  const std::vector<Case> cases = {
      {1524, LengthUnit::Millimetres, LengthUnit::Feet, 5},
      {1676, LengthUnit::Millimetres, LengthUnit::Feet, 5},    // 5.499 ft
      {1677, LengthUnit::Millimetres, LengthUnit::Feet, 6},    // 5.502 ft
      {-1676, LengthUnit::Millimetres, LengthUnit::Feet, -5},  // floor(-5.499 + 0.5)
      {-1677, LengthUnit::Millimetres, LengthUnit::Feet, -6},
      {15, LengthUnit::Millimetres, LengthUnit::Centimetres, 2},   // 1.5 rounds up
      // The single-precision factor 0.1 lies a little above 0.1: -1.5000000224
      {-15, LengthUnit::Millimetres, LengthUnit::Centimetres, -2},
      {3, LengthUnit::Metres, LengthUnit::Feet, 10},
      {123456, LengthUnit::Millimetres, LengthUnit::Millimetres, 123456},
      {2147483647, LengthUnit::Feet, LengthUnit::Millimetres, 2147483647},  // saturates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convertLengthRounded(c.value, c.from, c.to), c.expected) << c.value;
  }
}

TEST(LengthUnit, FloatingConversionDoesNotRound) {
  // The same 1676 mm that rounds to 5 above stays 5.4987 ft here.
  EXPECT_FLOAT_EQ(convertLength(1676.0f, LengthUnit::Millimetres, LengthUnit::Feet), 1676.0f / 304.8f);
  EXPECT_FLOAT_EQ(convertLength(2.0f, LengthUnit::Metres, LengthUnit::Feet), 6.56168f);
  // EXPECT_EQ rather than FLOAT_EQ: a conversion from a unit to itself must return its input bit
  // for bit.
  EXPECT_EQ(convertLength(0.1f, LengthUnit::Feet, LengthUnit::Feet), 0.1f);
}

}  // namespace
}  // namespace corvanta
