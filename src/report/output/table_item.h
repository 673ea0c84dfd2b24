#pragma once

#include <cstdint>
#include <vector>

#include "analysis/cell_statistics.h"
#include "analysis/graph_options.h"
#include "analysis/value_extraction.h"
#include "common/survey.h"
#include "report/document/report_items.h"

namespace corvanta {

// Bits of the table item's "Values" (and "StDev") mask.
namespace table_values {
inline constexpr std::int32_t kSignalToNoise = 0x001;
inline constexpr std::int32_t kSignal = 0x002;
inline constexpr std::int32_t kNoise = 0x004;
inline constexpr std::int32_t kReceiveErrors = 0x008;
inline constexpr std::int32_t kTransmitErrors = 0x010;
inline constexpr std::int32_t kCollisions = 0x020;
inline constexpr std::int32_t kMultipleCollisions = 0x040;
inline constexpr std::int32_t kRoundTripTime = 0x080;
inline constexpr std::int32_t kDataRates = 0x100;
inline constexpr std::int32_t kChannels = 0x200;
inline constexpr std::int32_t kAccessPoints = 0x400;
inline constexpr std::int32_t kDataPoints = 0x800;
inline constexpr std::int32_t kSpectrumMaximum = 0x1000;  // two rows: 2.4 GHz and 5 GHz
inline constexpr std::int32_t kSpectrumAverage = 0x2000;  // two rows: 2.4 GHz and 5 GHz
// The bits that show Wi-Fi values and those that show spectrum values.
inline constexpr std::int32_t kWifiBits = 0x7ff;
inline constexpr std::int32_t kSpectrumBits = kSpectrumMaximum | kSpectrumAverage;
}  // namespace table_values

// The most table rows (cells times rows per cell) a table item writes.
inline constexpr std::int64_t kMaxTableCellRows = 50000;

// Table rows each cell takes for a "Values" mask: 1 for each of the bits
// 0x001-0x800, 2 for each spectrum bit. Unknown bits count nothing.
int tableRowsPerCell(std::int32_t values);

// The cell grid of a table item over an area, in whole display units.
// Column i spans xMin + i x columnWidth .. xMin + (i + 1) x columnWidth;
// row j spans yMax - j x rowHeight down to yMax - (j + 1) x rowHeight.
struct TableGrid {
  std::int32_t xMin = 0;
  std::int32_t yMax = 0;
  std::int64_t columnWidth = 1;
  std::int64_t rowHeight = 1;
  std::int64_t columns = 1;
  std::int64_t rows = 1;
  std::int64_t columnsPerPage = 1;  // at least 1, at most `columns`
  int rowsPerCell = 0;
  friend bool operator==(const TableGrid&, const TableGrid&) = default;
};

// The grid of `item` over `area` (its width and height count both edges):
// the column width is "ColSize" in display units, or when that is 0 (or
// outside 0..999) the width that fits the area into "MaxCols" columns;
// "MaxCols" outside 1..100 counts as 10; the row height is "RowSize", or
// the column width. While the cells would take more than kMaxTableCellRows
// table rows, column width and row height both grow by one unit.
TableGrid computeTableGrid(const TableItem& item, const GraphedArea& area, DisplayUnit unit);

// The statistics of every cell, row by row (index row x columns + column),
// over the data points that are not trail breaks, their positions rounded
// to display units.
// With `spectrumValues` false the cells count spectrum points without
// summing their sweeps (the table shows none of those values).
std::vector<CellStatistics> accumulateTableCells(const TableGrid& grid, const Survey& survey, DisplayUnit unit,
                                                 bool spectrumValues = true);

// Writes the table of `item` over the context's survey: title, one HTML
// table per page of columns, caption. The area is the survey's collection
// area in the writer's unit. Returns false, writing nothing, when the item
// shows no value.
bool writeTableHtml(const TableItem& item, const ReportHtmlContext& context);

}  // namespace corvanta
