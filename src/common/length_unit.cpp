#include "common/length_unit.h"

#include <array>
#include <cmath>
#include <limits>

namespace corvanta {
namespace {

// Millimetres in one unit, the exact basis of every factor but two.
constexpr std::array<double, kLengthUnitCount> kMillimetresPerUnit = {
    304.8,   // feet
    1000.0,  // metres
    1.0,     // millimetres
    10.0,    // centimetres
    25.4,    // inches
    30.48,   // tenths of a foot
    3.048,   // hundredths of a foot
};

using FactorTable = std::array<std::array<float, kLengthUnitCount>, kLengthUnitCount>;

constexpr FactorTable makeFactorTable() {
  FactorTable table{};
  for (int from = 0; from < kLengthUnitCount; ++from) {
    for (int to = 0; to < kLengthUnitCount; ++to) {
      table[from][to] = static_cast<float>(kMillimetresPerUnit[from] / kMillimetresPerUnit[to]);
    }
  }
  // The two factors that users have always seen with these rounded values.
  table[static_cast<int>(LengthUnit::Metres)][static_cast<int>(LengthUnit::Feet)] = 3.28084f;
  table[static_cast<int>(LengthUnit::Metres)][static_cast<int>(LengthUnit::Inches)] = 39.370079f;
  return table;
}

constexpr FactorTable kFactors = makeFactorTable();

}  // namespace

float lengthFactor(LengthUnit from, LengthUnit to) {
  return kFactors[static_cast<int>(from)][static_cast<int>(to)];
}

float convertLength(float value, LengthUnit from, LengthUnit to) {
  if (from == to) return value;
  return value * lengthFactor(from, to);
}

std::int32_t convertLengthRounded(std::int32_t value, LengthUnit from, LengthUnit to) {
  if (from == to) return value;
  const double converted =
      std::floor(static_cast<double>(value) * static_cast<double>(lengthFactor(from, to)) + 0.5);
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (converted <= kMin) return std::numeric_limits<std::int32_t>::min();
  if (converted >= kMax) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(converted);
}

}  // namespace corvanta
