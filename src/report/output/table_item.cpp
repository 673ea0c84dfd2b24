/*
 * Builds a table item's HTML from a survey in three steps that share one TableGrid.
 * computeTableGrid lays whole-unit cells over the collection area and enlarges them until the
 * table fits under kMaxTableCellRows. accumulateTableCells files every data point into the
 * statistics of its cell. writeTableHtml then writes one HTML table per page of columns: for each
 * grid row, one band of table rows, one per chosen value, in kValueRows order. The accumulator and
 * the writer both index cells as row × columns + column, so they must be given the same grid.
 */
#include "report/output/table_item.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "analysis/value_grid.h"
#include "common/number_text.h"

namespace corvanta {
namespace {

using namespace table_values;

// Rounds the quotient up for a positive denominator and a non-negative numerator, e.g. 95 / 10
// gives (95 + 9) / 10 = 10 and 25 / 10 gives 3. Every caller passes a denominator of at least 1.
std::int64_t ceilDiv(std::int64_t numerator, std::int64_t denominator) {
  return (numerator + denominator - 1) / denominator;
}

// A length key in whole display units; anything outside 0..999 means "not
// set" (0).
std::int64_t cellLength(std::int32_t millimetres, DisplayUnit unit) {
  // A value past 999, e.g. 1200 units, is returned as 0, so the caller falls back exactly as if no
  // size were set.
  const std::int32_t units = toDisplayUnitsRounded(millimetres, unit);
  return units < 0 || units > 999 ? 0 : units;
}

std::string fixed(double value, int precision) { return formatFixed(value, precision); }

// Picks which statistic of a cell valueCell reads and how it formats it.
enum class RowKind { DataPoints, Wifi, Spectrum, DataRates, Channels, AccessPoints };

// How a deviation is shown: with the sigma as it is, or inside a symbol
// font (the older rows of the table).
enum class SigmaStyle { Plain, SymbolFont };

// The mask bit both selects the row in item.values and, in item.stdDev, turns on its deviation
// line. The two spectrum bits each appear in two rows here, which is why tableRowsPerCell counts
// them twice and the row span stays right. `value` is only meaningful for the Wifi and Spectrum
// kinds.
struct ValueRow {
  std::string_view label;
  std::int32_t bit;
  RowKind kind;
  int value = 0;  // CellWifiValue or CellSpectrumValue
  SigmaStyle sigma = SigmaStyle::Plain;
};

// The rows of a cell, in the order they are written.
constexpr std::array<ValueRow, 16> kValueRows = {{
    {"Data Points", kDataPoints, RowKind::DataPoints},
    {"Signal to Noise Ratio", kSignalToNoise, RowKind::Wifi, static_cast<int>(CellWifiValue::SignalToNoise)},
    {"Signal Level", kSignal, RowKind::Wifi, static_cast<int>(CellWifiValue::SignalDbm)},
    {"Noise Level", kNoise, RowKind::Wifi, static_cast<int>(CellWifiValue::NoiseDbm), SigmaStyle::SymbolFont},
    {"Receive Errors", kReceiveErrors, RowKind::Wifi, static_cast<int>(CellWifiValue::ReceiveErrors),
     SigmaStyle::SymbolFont},
    {"Transmit Errors", kTransmitErrors, RowKind::Wifi, static_cast<int>(CellWifiValue::TransmitErrors),
     SigmaStyle::SymbolFont},
    {"Collisions", kCollisions, RowKind::Wifi, static_cast<int>(CellWifiValue::Collisions), SigmaStyle::SymbolFont},
    {"Muliple Collisions", kMultipleCollisions, RowKind::Wifi, static_cast<int>(CellWifiValue::MultipleCollisions),
     SigmaStyle::SymbolFont},
    {"Round Trip Time", kRoundTripTime, RowKind::Wifi, static_cast<int>(CellWifiValue::RoundTripTime),
     SigmaStyle::SymbolFont},
    {"Data Rates", kDataRates, RowKind::DataRates},
    {"Spectrum Max (2.4GHz)", kSpectrumMaximum, RowKind::Spectrum, static_cast<int>(CellSpectrumValue::Maximum24)},
    {"Spectrum Ave (2.4GHz)", kSpectrumAverage, RowKind::Spectrum, static_cast<int>(CellSpectrumValue::Average24)},
    {"Spectrum Max (5GHz)", kSpectrumMaximum, RowKind::Spectrum, static_cast<int>(CellSpectrumValue::Maximum5)},
    {"Spectrum Ave (5GHz)", kSpectrumAverage, RowKind::Spectrum, static_cast<int>(CellSpectrumValue::Average5)},
    {"Channels", kChannels, RowKind::Channels},
    {"Access Point IDs", kAccessPoints, RowKind::AccessPoints},
}};

// The arrows and the sigma: a PDF report has only the converter's fonts,
// where the symbol font holds them; a browser takes the characters.
struct TableSymbols {
  std::string_view down;
  std::string_view right;
  std::string_view sigma;
};

// The arrow strings end in CRLF because pageStart splices them between whole lines of markup.
constexpr TableSymbols kPdfSymbols = {"<font face=\"symbol\">&#175;</font>\r\n",
                                      "<font face=\"symbol\">&#174;</font>\r\n",
                                      "<font face=\"symbol\">&#115;</font>"};
constexpr TableSymbols kBrowserSymbols = {"<font size=\"+2\">&#8595;</font>\r\n",
                                          "<font size=\"+2\">&#8594;</font>\r\n", "&#963;"};

// Joins the values with ", " in the set's own iteration order, e.g. {1, 6, 11} gives "1, 6, 11".
// An empty set gives "&nbsp;" so the cell is not left empty.
template <class Set>
std::string listText(const Set& values) {
  if (values.empty()) return "&nbsp;";
  std::string text;
  for (const auto value : values) {
    if (!text.empty()) text += ", ";
    text += std::to_string(value);
  }
  return text;
}

// Writes the mean to one decimal. With showDeviation it adds a smaller line "σ=" with the
// deviation to two decimals, and the sigma is wrapped in the symbol font for SymbolFont rows.
std::string meanCell(double mean, bool showDeviation, double deviation, SigmaStyle style,
                     const TableSymbols& symbols) {
  std::string text = "\t<td align=right>\r\n\t\t" + fixed(mean, 1) + "\r\n";
  if (showDeviation) {
    text += "\t\t<br><font size=\"-1\">";
    if (style == SigmaStyle::SymbolFont) {
      text += "<font face=\"symbol\">" + std::string(symbols.sigma) + "</font>";
    } else {
      text += symbols.sigma;
    }
    text += "=" + fixed(deviation, 2) + "</font>";
  }
  return text + "\r\n\t</td>\r\n";
}

std::string plainCell(const std::string& body) { return "\t<td align=right>\r\n\t\t" + body + "\r\n\t</td>\r\n"; }

std::string valueCell(const ValueRow& row, const CellStatistics& cell, const TableItem& item,
                      const TableSymbols& symbols) {
  // Only the two mean kinds use this flag; the list and count rows ignore it.
  const bool deviation = (item.stdDev & row.bit) != 0;
  switch (row.kind) {
    case RowKind::DataPoints: {
      std::size_t count = 0;
      // `wifi` means some Wi-Fi value other than the point count is shown. Traced: values =
      // kDataPoints alone makes both flags false, so both counts are added. kSignal | kDataPoints
      // adds only the Wi-Fi count. kSpectrumMaximum | kDataPoints adds only the spectrum count.
      const bool wifi = (item.values & kWifiBits & ~kDataPoints) != 0;
      const bool spectrum = (item.values & kSpectrumBits) != 0;
      // A table of the point counts alone counts both kinds of points, as
      // a table of both kinds' values does.
      if (wifi || !spectrum) count += cell.wifiCount();
      if (spectrum || !wifi) count += cell.spectrumCount();
      return plainCell(std::to_string(count));
    }
    case RowKind::Wifi: {
      const auto value = static_cast<CellWifiValue>(row.value);
      return meanCell(cell.mean(value), deviation, cell.standardDeviation(value), row.sigma, symbols);
    }
    case RowKind::Spectrum: {
      const auto value = static_cast<CellSpectrumValue>(row.value);
      return meanCell(cell.mean(value), deviation, cell.standardDeviation(value), row.sigma, symbols);
    }
    case RowKind::DataRates: return plainCell(listText(cell.dataRatesMbps()));
    case RowKind::Channels: return plainCell(listText(cell.channels()));
    case RowKind::AccessPoints: return plainCell(listText(cell.associatedAccessPoints()));
  }
  // Reached only for a kind outside the enum. It still returns a whole cell, so the row keeps its
  // column count.
  return plainCell("&nbsp;");
}

// The caller opens the cell and this closes it. For example, 0, 10 and "m" give "0 -" and then
// "10m" on the next line, in bold.
std::string edgesText(std::int64_t first, std::int64_t second, std::string_view unit) {
  return "\t\t<b>" + std::to_string(first) + "&nbsp;-<br>" + std::to_string(second) + std::string(unit) +
         "</b>\r\n\t</td>\r\n";
}

// The corner cell spans the value-label column and the edge-label column, holding the Y-down and
// X-right markers. After it comes one header per column of this page with that column's x edges,
// e.g. xMin 5, width 10, column 2 gives 25 - 35.
std::string pageStart(const TableGrid& grid, std::int64_t firstColumn, std::int64_t pageColumns,
                      const TableSymbols& symbols, std::string_view unit) {
  std::string text =
      "<table border=1 align=center cellspacing=0 cellpadding=5>\r\n<tr>\r\n\t<td colspan=2>\r\n"
      "\t\t<table width=\"100%\" border=0 cellspacing=0 cellpadding=0>\r\n\t\t<tr>\r\n\t\t\t<td align=left>\r\n"
      "\t\t\t\t<b>\r\n\t\t\t\t";
  text += symbols.down;
  text +=
      "\t\t\t\t<font size=\"+1\">\r\n\t\t\t\tY\r\n\t\t\t\t</font>\r\n\t\t\t\t</b>\r\n\t\t\t</td>\r\n"
      "\t\t\t<td align=right>\r\n\t\t\t\t<b>\r\n\t\t\t\t<font size=\"+1\">\r\n\t\t\t\tX\r\n\t\t\t\t";
  text += symbols.right;
  text +=
      "\t\t\t\t</font>\r\n\t\t\t\t</b>\r\n\t\t\t</td>\r\n\t\t</tr>\r\n\t\t</table>\r\n\t</td>\r\n";
  for (std::int64_t column = firstColumn; column < firstColumn + pageColumns; ++column) {
    text += "\t<td align=right>\r\n" + edgesText(grid.xMin + column * grid.columnWidth,
                                                 grid.xMin + (column + 1) * grid.columnWidth, unit);
  }
  return text + "</tr>\r\n";
}

}  // namespace

// Shifts through the single bits 0x001 to 0x800, one row each. Example: 0x1803 has
// signal-to-noise, signal and data points (3), plus 2 for spectrum maximum, which makes 5.
int tableRowsPerCell(std::int32_t values) {
  int rows = 0;
  for (std::int32_t bit = kSignalToNoise; bit <= kDataPoints; bit <<= 1) {
    if ((values & bit) != 0) ++rows;
  }
  if ((values & kSpectrumMaximum) != 0) rows += 2;
  if ((values & kSpectrumAverage) != 0) rows += 2;
  return rows;
}

// Example with no sizes set: width 95 and MaxCols 10 give a column width of ceilDiv(95, 10) = 10,
// ten columns per page, and square rows of height 10.
TableGrid computeTableGrid(const TableItem& item, const GraphedArea& area, DisplayUnit unit) {
  const std::int64_t maxColumns = item.maxColumns >= 1 && item.maxColumns <= 100 ? item.maxColumns : 10;
  // Clamped to at least 1 so every ceilDiv below has a positive numerator and the bisection bound
  // is positive.
  const std::int64_t width = std::max<std::int64_t>(area.width(), 1);
  const std::int64_t height = std::max<std::int64_t>(area.height(), 1);

  TableGrid grid;
  grid.xMin = area.xMin;
  grid.yMax = area.yMax;
  grid.rowsPerCell = tableRowsPerCell(item.values);

  const std::int64_t columnSize = cellLength(item.columnSizeMm, unit);
  if (columnSize == 0) {
    grid.columnWidth = std::max<std::int64_t>(ceilDiv(width, maxColumns), 1);
    grid.columnsPerPage = maxColumns;
  } else {
    grid.columnWidth = columnSize;
    // With a set width, a page holds no more columns than that width produces, e.g. width 95 and
    // size 40 give min(10, 3) = 3.
    grid.columnsPerPage = std::min(maxColumns, ceilDiv(width, columnSize));
  }
  const std::int64_t rowSize = cellLength(item.rowSizeMm, unit);
  // Without a row size the cells are square.
  grid.rowHeight = rowSize == 0 ? grid.columnWidth : rowSize;

  // Column width and row height grow together by `growth` units until the
  // table is small enough. The test is monotone in the growth, so the
  // smallest growth that passes is found by bisection; a table of no value
  // is bounded as one of a single row per cell.
  const std::int64_t rowsPerCell = std::max(grid.rowsPerCell, 1);
  // The && stops early once the columns or the rows alone exceed the limit, so the product is only
  // formed from factors of at most 50000 and cannot overflow.
  const auto small = [&](std::int64_t growth) {
    const std::int64_t columns = ceilDiv(width, grid.columnWidth + growth);
    const std::int64_t rows = ceilDiv(height, grid.rowHeight + growth);
    return columns <= kMaxTableCellRows && rows <= kMaxTableCellRows &&
           columns * rows * rowsPerCell <= kMaxTableCellRows;
  };
  std::int64_t growth = 0;
  if (!small(0)) {
    std::int64_t tooSmall = 0;
    std::int64_t enough = std::max(width, height);  // one cell: at most 16 rows
    // Invariant: small(tooSmall) fails and small(enough) passes. When the two are adjacent, enough
    // is the least passing growth.
    while (enough - tooSmall > 1) {
      const std::int64_t middle = tooSmall + (enough - tooSmall) / 2;
      (small(middle) ? enough : tooSmall) = middle;
    }
    growth = enough;
  }
  grid.columnWidth += growth;
  grid.rowHeight += growth;
  // Recounted from the enlarged sizes so the stored grid matches the growth that passed.
  grid.columns = ceilDiv(width, grid.columnWidth);
  grid.rows = ceilDiv(height, grid.rowHeight);
  // Example: a stored ten columns per page with only 3 columns becomes 3. The lower bound 1 keeps
  // the page loop in writeTableHtml advancing.
  grid.columnsPerPage = std::clamp<std::int64_t>(grid.columnsPerPage, 1, grid.columns);
  return grid;
}

std::vector<CellStatistics> accumulateTableCells(const TableGrid& grid, const Survey& survey, DisplayUnit unit,
                                                 bool spectrumValues) {
  // One zeroed cell per grid position, in row-major order.
  std::vector<CellStatistics> cells(static_cast<std::size_t>(grid.columns * grid.rows));
  for (const DataPoint& point : survey.points) {
    if (!point.isData()) continue;
    const std::int64_t x = toDisplayUnitsRounded(point.position.x, unit);
    const std::int64_t y = toDisplayUnitsRounded(point.position.y, unit);
    // Positions lie inside the area the grid was made for; clamping keeps
    // any other grid from indexing outside its cells.
    const std::int64_t column = std::clamp<std::int64_t>((x - grid.xMin) / grid.columnWidth, 0, grid.columns - 1);
    // Rows count downwards from yMax, e.g. yMax 100, height 10 and y 85 give (100 - 85) / 10 = row
    // 1.
    const std::int64_t row = std::clamp<std::int64_t>((grid.yMax - y) / grid.rowHeight, 0, grid.rows - 1);
    CellStatistics& cell = cells[static_cast<std::size_t>(row * grid.columns + column)];
    cell.addWifi(point);
    // Spectrum points are still counted without their values, because the data-points row may need
    // their count.
    if (spectrumValues) {
      cell.addSpectrum(point);
    } else {
      cell.countSpectrum(point);
    }
  }
  return cells;
}

bool writeTableHtml(const TableItem& item, const ReportHtmlContext& context) {
  // Checked before beginItem so an item with no values leaves no trace in the output.
  if (tableRowsPerCell(item.values) == 0) return false;

  ReportHtmlWriter& writer = context.writer;
  const DisplayUnit unit = displayUnitFromSetting(writer.units());
  const std::string_view unitText = unit == DisplayUnit::Feet ? "ft" : "m";
  // Uses the collection area that CollectionArea graphs use, in the writer's unit, so the table's
  // edges are in the same units as the labels.
  GraphOptions collection;
  collection.graphSize = GraphSize::CollectionArea;
  collection.displayUnit = unit;
  const TableGrid grid = computeTableGrid(item, computeGraphedArea(collection, context.survey), unit);
  const std::vector<CellStatistics> cells =
      accumulateTableCells(grid, context.survey, unit, (item.values & kSpectrumBits) != 0);
  // Picks the symbol-font glyphs for PDF output and the Unicode arrows and sigma otherwise.
  const TableSymbols& symbols = context.mode == ReportOutputMode::Pdf ? kPdfSymbols : kBrowserSymbols;
  // Inches the converter must keep on one page for a row of cells.
  const std::string need = fixed(grid.rowsPerCell * 0.5 + 0.1, 2);

  writer.beginItem(context.self, context.mode);
  if (!item.title.empty()) writer.writeTitleBlock(item.title);
  // Pages split the columns, e.g. 25 columns at 10 per page give pages starting at 0, 10 and 20
  // holding 10, 10 and 5 columns.
  for (std::int64_t firstColumn = 0; firstColumn < grid.columns; firstColumn += grid.columnsPerPage) {
    const std::int64_t pageColumns = std::min(grid.columnsPerPage, grid.columns - firstColumn);
    std::string text = pageStart(grid, firstColumn, pageColumns, symbols, unitText);
    for (std::int64_t row = 0; row < grid.rows; ++row) {
      // The colour alternates by grid row, so all value rows of one cell band share a shade.
      const std::string colour = row % 2 == 0 ? "#d9d9d9" : "#ffffff";
      // The spacer row spans the label cell, the value-name cell and every column on this page,
      // hence pageColumns + 2.
      text += "<!-- NEED " + need + "in -->\r\n<tr>\r\n\t<td colspan=" +
              std::to_string(pageColumns + 2) + ">\r\n\t</td>\r\n</tr>\r\n";
      // The y-edge cell spans rowsPerCell rows. That equals the number of kValueRows entries whose
      // bit is set, since both skip unknown bits and count each spectrum bit twice.
      text += "<tr align=center bgcolor=\"" + colour + "\">\r\n\t<td rowspan=" + std::to_string(grid.rowsPerCell) +
              " valign=center align=left>\r\n" +
              edgesText(grid.yMax - row * grid.rowHeight, grid.yMax - (row + 1) * grid.rowHeight, unitText);
      bool firstValue = true;
      for (const ValueRow& value : kValueRows) {
        if ((item.values & value.bit) == 0) continue;
        // The first value row shares the <tr> opened with the y-edge cell; each later one opens
        // its own.
        if (!firstValue) text += "<tr bgcolor=\"" + colour + "\">\r\n";
        firstValue = false;
        text += "\t<td align=left>\r\n\t\t<font size=\"-1\" face=\"arial,helvetica,verdana,lucida,ms sans serif\">" +
                std::string(value.label) + "</font>\r\n\t</td>\r\n";
        for (std::int64_t column = firstColumn; column < firstColumn + pageColumns; ++column) {
          text += valueCell(value, cells[static_cast<std::size_t>(row * grid.columns + column)], item, symbols);
        }
        text += "</tr>\r\n";
      }
    }
    // Each page is built as one string and handed to the writer in a single write.
    text += "</table>\r\n<br>\r\n";
    writer.write(text);
  }
  writer.writeCaption(item.figNumber == 0, item.caption, false);
  writer.endItem(context.self, context.mode);
  return true;
}

}  // namespace corvanta
