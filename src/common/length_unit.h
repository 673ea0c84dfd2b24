#pragma once

#include <cstdint>

namespace corvanta {

// The seven length units of the conversion helper, in their stored order.
// The user's display unit is one of the first two (feet or metres).
enum class LengthUnit : int {
  Feet = 0,
  Metres = 1,
  Millimetres = 2,
  Centimetres = 3,
  Inches = 4,
  TenthsOfFoot = 5,
  HundredthsOfFoot = 6,
};

inline constexpr int kLengthUnitCount = 7;

// Length of one `from` expressed in `to`, as the single-precision factor of
// the 7 x 7 table. The table follows from 1 ft = 0.3048 m exactly, except that
// metres to feet is 3.28084 and metres to inches 39.370079.
float lengthFactor(LengthUnit from, LengthUnit to);

// Floating conversion: value x factor in single precision, no rounding.
// Returns the value unchanged when both units are the same.
float convertLength(float value, LengthUnit from, LengthUnit to);

// Integer conversion: floor(value x factor + 0.5). Returns the value
// unchanged when both units are the same. Results beyond the 32-bit range
// saturate.
std::int32_t convertLengthRounded(std::int32_t value, LengthUnit from, LengthUnit to);

}  // namespace corvanta
