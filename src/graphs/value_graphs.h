#pragma once

#include <cstdint>

#include "analysis/graph_options.h"
#include "chart/chart_model.h"
#include "common/survey.h"
#include "graphs/graph_keys.h"

namespace corvanta {

// The charts of the graphs that show measured values without interpolation:
// the cross-section line graph, the stretched survey trail and the 3D
// scatter graph. Each returns the data, the styling of its subsets, its axis
// labels and ranges; titles, legend, backgrounds, fonts and the 3D view are
// the common look the caller applies afterwards. Any survey and any key
// values (as a report file may hold them) give a chart; none of them fails.

// The most points a value chart holds over all its subsets.
inline constexpr std::int64_t kMaxValueChartPoints = 8000;
// The most cells a stretched trail's grid may have.
inline constexpr std::int64_t kMaxTrailCells = 262144;
// The cell size a cross section accepts, in display units (before the cell
// size grows to keep the point count down).
inline constexpr std::int32_t kMinCrossSectionCell = 1;
inline constexpr std::int32_t kMaxCrossSectionCell = 99;
// The cell size a stretched trail accepts, in display units.
inline constexpr std::int32_t kMaxTrailCell = 9999;

// The value kinds of "Values" beyond ValueKind 0..7: the number of data
// points in a cell (bit 0x800), which the cross section and the stretched
// trail show as "# Data Points".
inline constexpr int kDataPointCountKind = 8;
inline constexpr std::int32_t kDataPointCountBit = 0x800;

// The value the graph's vertical axis is named after when "Values" selects
// exactly one value: ValueKind 0..7, or kDataPointCountKind; -1 when it
// selects several. A mask that selects nothing counts as signal-to-noise
// ratio alone (0), as the chart draws it. A 3D scatter graph shows no data
// point counts, so bit 0x800 does not count for it.
int singleSelectedValueKind(const GraphKeys& item);

// Where a cross section's band lies: its limits across the line in display
// units, as the note above the plot shows them, and the extent of the
// survey data across the line in millimetres, the range within which
// dragging moves the line ("CrossSectionLocation").
struct CrossSectionBand {
  std::int32_t low = 0;
  std::int32_t high = 0;
  std::int32_t acrossMinMm = 0;
  std::int32_t acrossMaxMm = 0;
  friend bool operator==(const CrossSectionBand&, const CrossSectionBand&) = default;
};

// The cross-section line graph: the Wi-Fi points in a band across the
// collection area, averaged cell by cell along an East-West ("Orientation" 0)
// or North-South line; one point per subset at each cell's centre, null
// where a cell holds no point. Cells are "CellSize" wide (1 to 99 display
// units, wider when the chart would hold more than kMaxValueChartPoints
// points); the band is "CrossSectionDepth" thick round "CrossSectionLocation",
// moved inside the collection area; "RangeMin" and "RangeMax" limit the
// cells along the line (0, 0: all). The chart's note names the band.
// `band`, when given, receives the band and the drag range.
ChartSpec crossSectionChart(const Survey& survey, const GraphKeys& item, DisplayUnit unit,
                            CrossSectionBand* band = nullptr);

// The stretched survey trail: the Wi-Fi points walked in survey order; each
// time the walk enters a new cell of a "CellSize" grid over the collection
// area, the cell's means (over the whole survey) are plotted against the
// strides taken so far, thinned to at most kMaxValueChartPoints points.
// "RangeMin" and "RangeMax" limit the strides (0, 0: all). Every tenth or so
// plotted point carries its position as a label.
ChartSpec stretchedTrailChart(const Survey& survey, const GraphKeys& item, DisplayUnit unit);

// The 3D scatter graph: every Wi-Fi point within the X and Y axis ranges
// with its raw values (x across, the value vertical, y in depth), null
// outside the Z range; trail breaks break the lines. Thinned evenly to at
// most kMaxValueChartPoints points over all subsets.
ChartSpec scatterGraphChart(const Survey& survey, const GraphKeys& item, DisplayUnit unit);

}  // namespace corvanta
