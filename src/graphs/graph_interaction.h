#pragma once

#include <cstdint>
#include <optional>

#include "graphs/graph_keys.h"

namespace corvanta {

// What a shown graph does with the mouse. The chart reports the cursor in
// pixels; the item view calls these and redraws or produces the graph
// again as the result says.

// The cursor position remembered at the last mouse down or handled move.
struct GraphDragState {
  int x = 0;
  int y = 0;
};

// The range, in millimetres across the line, within which dragging moves a
// cross section: the extent of the survey data across it.
struct CrossSectionDragRange {
  std::int32_t minMm = 0;
  std::int32_t maxMm = 0;
};

enum class GraphDragResult {
  None,       // nothing changed
  Redraw,     // the view of a 3D graph turned: draw the chart again
  Reproduce,  // the cross section moved: produce the graph again
};

// Mouse down: remembers the position.
void graphMouseDown(GraphDragState& state, int x, int y);

// Mouse move with the dragging button held (the left one, the right one
// when the system swaps them), while the item's property page is open:
// - 3D contour and 3D scatter graphs turn by a quarter degree per pixel to
//   the left (a move of at least 4 pixels; `ViewAngle` stays in 0..359)
//   and rise by a quarter step per pixel down (`ViewHeight` within
//   -50..50);
// - cross sections move the line by 76 mm per pixel: up (East-West lines)
//   or to the right (North-South lines), within `range`.
// After a handled move the position is remembered. Other graphs, or a
// closed property page, ignore the mouse.
GraphDragResult graphMouseMove(GraphKeys& item, GraphDragState& state, int x, int y, bool propertyPageOpen,
                               const std::optional<CrossSectionDragRange>& range = std::nullopt);

}  // namespace corvanta
