/*
 * Validates contour settings and lists their levels, and picks a band's colour. contourLevels
 * refuses bad input, then counts whole intervals with a small tolerance and caps the count at
 * kMaxContourLevels. contourBandColour uses the palette when there is one, otherwise it blends
 * along a five-colour ramp.
 */
#include "chart/chart_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace corvanta {

Result<std::vector<double>, std::string> contourLevels(const ContourSettings& settings) {
  const double lowest = settings.lowestLevel;
  const double highest = settings.highestLevel;
  const double interval = settings.interval;
  if (!std::isfinite(lowest) || !std::isfinite(highest) || !std::isfinite(interval)) {
    return std::string("contour levels and interval must be finite numbers");
  }
  if (interval <= 0.0) return std::string("the contour interval must be above zero");
  if (highest < lowest) return std::string("the highest contour level is below the lowest");
  // The tolerance keeps the highest level when rounding puts it a hair above
  // lowest + k * interval.
  const double steps = std::floor((highest - lowest) / interval + 1e-6);
  // steps + 1 is the level count, checked as a double before the int cast so a huge range cannot
  // overflow it; lowest 0, highest 10, interval 0.5 gives 21 levels.
  if (steps + 1.0 > kMaxContourLevels) {
    return "more than " + std::to_string(kMaxContourLevels) + " contour levels";
  }
  std::vector<double> levels;
  const int count = static_cast<int>(steps) + 1;
  levels.reserve(static_cast<std::size_t>(count));
  // Multiplying instead of adding keeps rounding errors from accumulating.
  for (int k = 0; k < count; ++k) levels.push_back(lowest + k * interval);
  return levels;
}

Bgra contourBandColour(const ContourSettings& settings, int band, int bandCount) {
  const auto& palette = settings.paletteBgr;
  if (!palette.empty()) {
    // Negative bands take the first colour and bands past the palette take its last.
    const std::size_t index = std::min(static_cast<std::size_t>(std::max(band, 0)), palette.size() - 1);
    return bgraFromWindowsColour(palette[index]);
  }
  // Blue, cyan, green, yellow, red: the usual weak-to-strong order of signal maps.
  static constexpr std::array<Bgra, 5> kRamp = {Bgra::rgb(0, 0, 255), Bgra::rgb(0, 255, 255), Bgra::rgb(0, 255, 0),
                                                Bgra::rgb(255, 255, 0), Bgra::rgb(255, 0, 0)};
  // Band 1 of 4 gives position 1/3 * 4 = 1.333: low 1 (cyan), high 2 (green), t 0.333, so rgb(0,
  // 255, 170); a single band gives blue.
  const double position = bandCount > 1 ? static_cast<double>(band) / (bandCount - 1) * (kRamp.size() - 1) : 0.0;
  const auto low = static_cast<std::size_t>(std::clamp(std::floor(position), 0.0, double(kRamp.size() - 1)));
  // At position 4 the top band mixes red with itself, never indexing past the ramp.
  const std::size_t high = std::min(low + 1, kRamp.size() - 1);
  const double t = position - static_cast<double>(low);
  auto mix = [t](std::uint8_t a, std::uint8_t b) {
    // The uint8_t operands promote to int, so b - a may go negative without wrapping.
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
  };
  return Bgra::rgb(mix(kRamp[low].r, kRamp[high].r), mix(kRamp[low].g, kRamp[high].g),
                   mix(kRamp[low].b, kRamp[high].b));
}

}  // namespace corvanta
