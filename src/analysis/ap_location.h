#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "analysis/graph_options.h"
#include "analysis/value_extraction.h"
#include "analysis/value_grid.h"
#include "common/survey.h"

namespace corvanta {

// Where an access point probably stands, in whole display units in the
// graph's coordinates.
struct ApLocationEstimate {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const ApLocationEstimate&, const ApLocationEstimate&) = default;
};

// Whether a graph gets a location estimate: a 2D graph with "Estimate
// Location" on that shows one access point, either named alone by its MAC
// address in "APsToInclude" or the only one in the survey's table.
bool shouldEstimateApLocation(const GraphOptions& options, bool estimateOption, const Survey& survey);

// The weighted centre of the strongest part of the surface. The values are
// truncated towards zero to whole levels; the threshold T is the lowest of
// the 20 highest distinct levels (0 when there is only one), and every point
// at or above T pulls with weight (level - T)^2. None when the weights add up
// to 1 or less.
std::optional<ApLocationEstimate> estimateApLocation(const ValueGrid& grid);

// The same over parallel arrays of grid positions and values (any unit);
// points beyond the shortest array are ignored.
std::optional<ApLocationEstimate> estimateApLocation(std::span<const float> gx, std::span<const float> gy,
                                                     std::span<const float> gz);

// How many of the highest distinct levels decide the threshold.
inline constexpr int kLocationLevels = 20;

// The marker drawn at an estimate: three point symbols centred on it, drawn
// in this order, each a filled disc of the given size relative to the
// marker's full size (a bold red disc, a white ring inside it and a red
// centre). The symbol numbers are those of the chart's point symbols.
struct MarkerSymbol {
  int chartSymbol = 0;
  double relativeSize = 1.0;
  std::uint32_t colour = 0;   // 0x00BBGGRR
  friend bool operator==(const MarkerSymbol&, const MarkerSymbol&) = default;
};

struct ApLocationMarker {
  std::array<MarkerSymbol, 3> symbols;
  double sizeFactor = 0.5;   // the chart's annotation size factor
};

// A bold red mark with a white and a red inner mark.
ApLocationMarker apLocationMarker();

}  // namespace corvanta
