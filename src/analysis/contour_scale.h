#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/graph_options.h"

namespace corvanta {

// Most contour regions a graph may ask for.
inline constexpr int kMaxContourRegions = 255;

// Contour levels of a graph and their colours. The chart draws a level every
// `interval` from `lowestLevel` to `highestLevel`; band k (k = 0..levelCount
// - 1, lowest first) takes palette[k]. Colours are Windows colours
// 0x00BBGGRR.
struct ContourScale {
  double interval = 1.0;
  double lowestLevel = 0.0;
  double highestLevel = 1.0;
  int levelCount = 1;                   // L
  int resolution = 1;                   // 1, 10, 100, 1000 or 10000 steps per unit
  int regions = 10;                     // the regions asked for, capped; the item keeps this
  std::vector<std::uint32_t> palette;   // the legend colours' shades, or the grey ramp without any
  std::vector<std::uint32_t> greyPalette;   // always the grey ramp
};

// The scale of values from `minimum` to `maximum` (the grid's extremes in
// the plotted unit) cut into about options.regions - 1 intervals of a
// rounded width. Equal extremes are widened to whole units (and by one more
// unit when still equal), so there is always at least one level.
ContourScale computeContourScale(double minimum, double maximum, const ContourOptions& options);

// Grey level k of L: trunc(k x 235 / L + 20) in all three channels.
std::vector<std::uint32_t> greyContourPalette(int levelCount);

// How many of `levelCount` levels each legend colour (colour 1, 2, 3) gets;
// 0 for a colour that is "None". Without thresholds the set colours share
// the levels equally; with thresholds (in the plotted unit, either order)
// the first colour ends at the lower one and the third starts at the higher
// one. Rounding errors are carried from band to band, so the counts add up
// to `levelCount`.
std::array<int, 3> legendBandCounts(int levelCount, double lowestLevel, double highestLevel,
                                    const ContourOptions& options);

// `count` shades of one legend colour, darkest first: the colour (scaled so
// that no channel exceeds 192) brightened in even steps until its largest
// channel reaches 255.
std::vector<std::uint32_t> legendColourShades(std::uint32_t colour, int count);

}  // namespace corvanta
