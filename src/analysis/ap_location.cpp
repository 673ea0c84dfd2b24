/*
 * Decides whether a graph gets an access-point location estimate, computes it as the weighted
 * centre of the grid's highest values, and builds the marker drawn there. The estimate passes over
 * the values twice, each value levelled by levelOf: the first pass finds the threshold, and the
 * second sums squared heights above it as weights for x and y.
 */
#include "analysis/ap_location.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace corvanta {
namespace {

// A grid value as a whole level, truncated towards zero; none for a value
// that is not a number. Values beyond 32 bits saturate.
std::optional<std::int64_t> levelOf(float value) {
  if (std::isnan(value)) return std::nullopt;
  constexpr float kLimit = 2147483520.0f;   // largest float below 2^31
  return static_cast<std::int64_t>(std::clamp(value, -kLimit, kLimit));
}

}  // namespace

bool shouldEstimateApLocation(const GraphOptions& options, bool estimateOption, const Survey& survey) {
  if (options.dimension != GraphDimension::TwoD || !estimateOption) return false;
  // Either condition suffices: a filter naming one access point, or a survey holding exactly one.
  return ApFilter::parse(options.apsToInclude).namesOneAccessPoint() || survey.accessPoints.size() == 1;
}

std::optional<ApLocationEstimate> estimateApLocation(const ValueGrid& grid) {
  return estimateApLocation(grid.gx, grid.gy, grid.gz);
}

std::optional<ApLocationEstimate> estimateApLocation(std::span<const float> gx, std::span<const float> gy,
                                                     std::span<const float> gz) {
  // The highest distinct levels, highest first.
  std::vector<std::int64_t> highest;
  highest.reserve(kLocationLevels + 1);
  for (const float z : gz) {
    const auto level = levelOf(z);
    if (!level) continue;
    // Kept in descending order: the slot is the first held level not above the new one, so an
    // equal level is found there and skipped.
    const auto slot = std::find_if(highest.begin(), highest.end(), [&](std::int64_t held) { return held <= *level; });
    if (slot != highest.end() && *slot == *level) continue;
    // A level below all held ones is taken only while fewer than kLocationLevels are held; a
    // higher one displaces the lowest.
    if (slot == highest.end() && highest.size() == kLocationLevels) continue;
    highest.insert(slot, *level);
    if (highest.size() > kLocationLevels) highest.pop_back();
  }
  // The lowest kept level weighs 0. Example: levels 5 and 3 alone give T = 3, so only points at 5
  // pull, each with weight 4.
  const std::int64_t threshold = highest.size() >= 2 ? highest.back() : 0;

  std::int64_t weightSum = 0;
  long double weightedX = 0.0L;
  long double weightedY = 0.0L;
  const std::size_t count = std::min({gx.size(), gy.size(), gz.size()});
  for (std::size_t k = 0; k < count; ++k) {
    const auto level = levelOf(gz[k]);
    if (!level || *level < threshold) continue;
    const std::int64_t above = *level - threshold;
    const std::int64_t weight = above * above;
    weightSum += weight;
    weightedX += static_cast<long double>(weight) * gx[k];
    weightedY += static_cast<long double>(weight) * gy[k];
  }
  // Also none when no point reaches the threshold, e.g. a single distinct level below 0, where T =
  // 0.
  if (weightSum <= 1) return std::nullopt;
  return ApLocationEstimate{static_cast<std::int32_t>(weightedX / static_cast<long double>(weightSum)),
                            static_cast<std::int32_t>(weightedY / static_cast<long double>(weightSum))};
}

ApLocationMarker apLocationMarker() {
  constexpr std::uint32_t kRed = 0x000000FFu;
  constexpr std::uint32_t kWhite = 0x00FFFFFFu;
  ApLocationMarker marker;
  marker.symbols = {MarkerSymbol{28, 1.0, kRed}, MarkerSymbol{4, 0.6, kWhite}, MarkerSymbol{16, 0.3, kRed}};
  marker.sizeFactor = 0.5;
  return marker;
}

}  // namespace corvanta
