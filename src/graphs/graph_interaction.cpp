/*
 * Turns mouse drags into changes of a graph item's keys. graphMouseDown records the cursor, and
 * graphMouseMove compares each later position with it: it changes the view angle and height of 3D
 * graphs or the location of a cross section, then tells the caller to redraw or to produce the
 * graph again. The stored position moves only after a handled move, so moves below the threshold
 * add up until they cross it.
 */
#include "graphs/graph_interaction.h"

#include <algorithm>
#include <cstdlib>

namespace corvanta {
namespace {

constexpr int kDragThresholdPx = 4;
constexpr std::int32_t kCrossSectionMmPerPixel = 76;

}  // namespace

void graphMouseDown(GraphDragState& state, int x, int y) {
  state.x = x;
  state.y = y;
}

GraphDragResult graphMouseMove(GraphKeys& item, GraphDragState& state, int x, int y, bool propertyPageOpen,
                               const std::optional<CrossSectionDragRange>& range) {
  if (!propertyPageOpen) return GraphDragResult::None;
  const int dx = x - state.x;
  const int dy = y - state.y;
  const bool horizontal = std::abs(dx) >= kDragThresholdPx;
  const bool vertical = std::abs(dy) >= kDragThresholdPx;

  switch (item.subType()) {
    case GraphSubType::Contour3D:
    case GraphSubType::Scatter3D: {
      if (!horizontal && !vertical) return GraphDragResult::None;
      if (horizontal) {
        // Integer division truncates towards zero, as the turn always has.
        int angle = (item.viewAngle - dx / 4) % 360;
        // The % of a negative number is negative. For example, viewAngle 2 and dx 20 give (2 - 5)
        // % 360 = -3, which becomes 357.
        if (angle < 0) angle += 360;
        item.viewAngle = angle;
      }
      // dy / 4 also truncates towards zero, so a move of 4 to 7 pixels adds one step; the sum is
      // held within -50..50.
      if (vertical) item.viewHeight = std::clamp(item.viewHeight + dy / 4, -50, 50);
      state.x = x;
      state.y = y;
      return GraphDragResult::Redraw;
    }
    case GraphSubType::CrossSection: {
      // Only 0 means East-West; any other stored value, including one outside 0 and 1, is handled
      // as North-South.
      const bool eastWest = item.crossSectionOrientation == 0;
      std::int64_t moved = item.crossSectionLocationMm;
      if (eastWest && vertical) {
        // Screen y grows downwards, so dy is subtracted: dragging up 10 pixels moves an East-West
        // line by +760 mm.
        moved -= static_cast<std::int64_t>(kCrossSectionMmPerPixel) * dy;
      } else if (!eastWest && horizontal) {
        moved += static_cast<std::int64_t>(kCrossSectionMmPerPixel) * dx;
      } else {
        return GraphDragResult::None;
      }
      // std::max keeps the upper bound no lower than the lower one, as std::clamp requires; an
      // inverted range pins the line at minMm.
      if (range) moved = std::clamp<std::int64_t>(moved, range->minMm, std::max(range->minMm, range->maxMm));
      item.crossSectionLocationMm = static_cast<std::int32_t>(moved);
      state.x = x;
      state.y = y;
      return GraphDragResult::Reproduce;
    }
    default:
      return GraphDragResult::None;
  }
}

}  // namespace corvanta
