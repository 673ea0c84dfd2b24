/*
 * Turns a grid's value range into contour levels of a rounded interval and colours each level,
 * either with a grey ramp or with shades of up to three legend colours. computeContourScale fixes
 * the levels first; legendBandCounts then splits them among the set colours, and
 * legendColourShades fills each band darkest first. colourOf packs colours as 0x00BBGGRR.
 */
#include "analysis/contour_scale.h"

#include <algorithm>
#include <cmath>

namespace corvanta {
namespace {

bool isSet(std::uint32_t colour) { return colour != kNoColour; }

std::uint32_t colourOf(int red, int green, int blue) {
  return static_cast<std::uint32_t>(red) | (static_cast<std::uint32_t>(green) << 8) |
         (static_cast<std::uint32_t>(blue) << 16);
}

}  // namespace

std::vector<std::uint32_t> greyContourPalette(int levelCount) {
  std::vector<std::uint32_t> palette;
  if (levelCount <= 0) return palette;
  palette.reserve(static_cast<std::size_t>(levelCount));
  // Example: 10 levels step by 23.5, giving greys 20, 43, 67 up to 231; k stays below levelCount,
  // so 255 is never reached.
  const double stepPerLevel = 235.0 / levelCount;
  for (int k = 0; k < levelCount; ++k) {
    const int grey = static_cast<int>(k * stepPerLevel + 20.0);
    palette.push_back(colourOf(grey, grey, grey));
  }
  return palette;
}

std::array<int, 3> legendBandCounts(int levelCount, double lowestLevel, double highestLevel,
                                    const ContourOptions& options) {
  const std::array<bool, 3> set = {isSet(options.legendColours[0]), isSet(options.legendColours[1]),
                                   isSet(options.legendColours[2])};
  const int setCount = static_cast<int>(std::count(set.begin(), set.end(), true));
  std::array<int, 3> counts = {0, 0, 0};
  if (setCount == 0) return counts;

  double f1 = 0.0;
  double f2 = 0.0;
  // Both thresholds at 0 are taken as none.
  if (options.thresholdLeft == 0 && options.thresholdRight == 0) {
    // Equal shares. Without colour 1 the shares start at colour 2, so that
    // colours 2 and 3 each get half rather than colour 2 all of it.
    f1 = 1.0 / setCount;
    // Example: all three set gives f1 = 1/3 and f2 = 2/3; colours 2 and 3 alone give 0.5 and 0.5,
    // and f1 becomes 0 below.
    f2 = (set[0] ? 2.0 : 1.0) / setCount;
  } else {
    const double low = std::min(options.thresholdLeft, options.thresholdRight);
    const double high = std::max(options.thresholdLeft, options.thresholdRight);
    // From computeContourScale the span is at least 0.8 / resolution, since there is at least one
    // level of at least one step.
    const double span = highestLevel - lowestLevel;
    f1 = (low - lowestLevel) / span;
    f2 = (high - lowestLevel) / span;
  }
  // Thresholds beyond either end of the scale give empty bands, never
  // negative ones.
  f1 = std::clamp(f1, 0.0, 1.0);
  f2 = std::clamp(f2, 0.0, 1.0);
  if (!set[0]) f1 = 0.0;
  if (!set[2]) f2 = 1.0;
  // Colours 1 and 3 without 2: band 2 gets no width, so colour 1 runs to the lower threshold and
  // colour 3 from there; colour 1 alone takes everything.
  if (set[0] && !set[1]) {
    if (set[2]) {
      f2 = f1;
    } else {
      f1 = 1.0;
    }
  }
  // Only colour 3: it takes every level. Only colour 2 needs no case, as f1 = 0 and f2 = 1
  // already.
  if (!set[0] && !set[1] && set[2]) f2 = 0.0;

  const std::array<double, 3> widths = {f1, f2 - f1, 1.0 - f2};
  double carried = 0.0;
  for (std::size_t band = 0; band < 3; ++band) {
    if (!set[band]) continue;
    const double share = carried + widths[band] * levelCount;
    // Rounds half up and carries the remainder. Example: 10 levels in thirds give 3.33 -> 3 (carry
    // 0.33), 3.67 -> 4 (carry -0.33), 3.0 -> 3.
    counts[band] = static_cast<int>(share + 0.5);
    carried = share - counts[band];
  }
  return counts;
}

std::vector<std::uint32_t> legendColourShades(std::uint32_t colour, int count) {
  std::vector<std::uint32_t> shades;
  if (count <= 0) return shades;
  int red = static_cast<int>(colour & 0xFFu);
  int green = static_cast<int>((colour >> 8) & 0xFFu);
  int blue = static_cast<int>((colour >> 16) & 0xFFu);
  const int largest = std::max({red, green, blue});
  if (largest > 192) {
    // Whole-number arithmetic, so the largest channel becomes exactly 192.
    red = red * 192 / largest;
    green = green * 192 / largest;
    blue = blue * 192 / largest;
  }
  const int darkest = std::max({red, green, blue});
  // Example: pure red 255 is scaled to 192, and four shades step by 21 through 192, 213, 234, 255.
  // A single shade is the darkest alone.
  const double step = static_cast<double>(255 - darkest) / (count > 1 ? count - 1 : 1);
  shades.reserve(static_cast<std::size_t>(count));
  for (int q = 0; q < count; ++q) {
    const double lift = q * step;
    shades.push_back(colourOf(static_cast<int>(lift + red), static_cast<int>(lift + green),
                              static_cast<int>(lift + blue)));
  }
  return shades;
}

ContourScale computeContourScale(double minimum, double maximum, const ContourOptions& options) {
  ContourScale scale;
  scale.regions = std::min(options.regions, kMaxContourRegions);
  // At least one interval, so regions of 1 or fewer do not divide by zero below.
  const int intervals = std::max(scale.regions - 1, 1);

  // Non-finite extremes collapse to 0, which the widening below turns into 0 to 1.
  if (!std::isfinite(minimum) || !std::isfinite(maximum)) minimum = maximum = 0.0;
  if (maximum < minimum) std::swap(minimum, maximum);
  if (maximum == minimum) {
    maximum = std::ceil(maximum);
    minimum = std::floor(minimum);
    if (maximum == minimum) maximum += 1.0;
  }

  const double width = (maximum - minimum) / intervals;
  const int resolution = width >= 10.0 ? 1 : width >= 1.0 ? 10 : width >= 0.1 ? 100 : width >= 0.01 ? 1000 : 10000;
  // Example: 3.2 to 47.9 in 10 regions gives width 4.97, resolution 10, interval 5.0, start 0, and
  // 10 levels from 0.01 to 49.99.
  const double interval = std::ceil(width * resolution) / resolution;
  const double start = std::floor(minimum / interval) * interval;
  const double margin = 0.1 / resolution;
  // The number of intervals from start to past the maximum, computed so that
  // a binary rounding error of the ceiling cannot add a level.
  const double rawLevels = std::ceil((maximum - start) / interval);
  const int levels = std::max(static_cast<int>((rawLevels * interval + margin) / interval), 1);

  scale.interval = interval;
  scale.resolution = resolution;
  scale.levelCount = levels;
  scale.lowestLevel = start + margin;
  scale.highestLevel = start + levels * interval - margin;
  scale.greyPalette = greyContourPalette(levels);

  if (std::none_of(options.legendColours.begin(), options.legendColours.end(), isSet)) {
    scale.palette = scale.greyPalette;
    return scale;
  }
  const std::array<int, 3> counts = legendBandCounts(levels, scale.lowestLevel, scale.highestLevel, options);
  for (std::size_t band = 0; band < 3; ++band) {
    for (const std::uint32_t shade : legendColourShades(options.legendColours[band], counts[band])) {
      if (scale.palette.size() == static_cast<std::size_t>(levels)) break;
      scale.palette.push_back(shade);
    }
  }
  // The carried rounding makes the counts add up; should a band still come
  // short, its last shade carries on rather than leaving bands without colour.
  while (scale.palette.size() < static_cast<std::size_t>(levels)) {
    // When no band got a shade, the first grey fills the first slot and is then repeated to every
    // level.
    scale.palette.push_back(scale.palette.empty() ? scale.greyPalette[scale.palette.size()] : scale.palette.back());
  }
  return scale;
}

}  // namespace corvanta
