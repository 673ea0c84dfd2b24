#include "graphs/contour_picture.h"

#include <algorithm>
#include <cmath>

#include "analysis/contour_scale.h"
#include "common/length_unit.h"
#include "imaging/png_codec.h"

namespace corvanta {
namespace {

// A millimetre coordinate in the user's unit, in double precision: a 1 mm
// wide area far from the origin must not collapse to an empty axis range.
double toUserUnits(std::int64_t mm, DisplayUnit unit) {
  return static_cast<double>(mm) * static_cast<double>(lengthFactor(LengthUnit::Millimetres, lengthUnitOf(unit)));
}

bool hasWholeLevels(const CoverageGrid& grid) {
  const std::int64_t count = grid.pointCount();
  return grid.cols >= 2 && grid.rows >= 2 && grid.step >= 1 && static_cast<std::int64_t>(grid.gx.size()) == count &&
         static_cast<std::int64_t>(grid.gy.size()) == count && static_cast<std::int64_t>(grid.gz.size()) == count;
}

// A coordinate of a resampled axis and where it falls between two grid
// points: value = (1 - fraction) x value[index] + fraction x value[next].
struct AxisSample {
  double coordinate = 0.0;
  std::size_t index = 0;
  std::size_t next = 0;
  double fraction = 0.0;
};

// The range's two ends and every grid coordinate strictly between them
// (`coordinates` strictly increasing, `range` not empty). Beyond the grid's
// ends the nearest grid point's value holds.
std::vector<AxisSample> resampleAxis(const std::vector<double>& coordinates, const AxisRange& range) {
  const std::size_t last = coordinates.size() - 1;
  const auto at = [&](double coordinate) {
    if (coordinate <= coordinates.front()) return AxisSample{coordinate, 0, 0, 0.0};
    if (coordinate >= coordinates.back()) return AxisSample{coordinate, last, last, 0.0};
    const auto above = std::upper_bound(coordinates.begin(), coordinates.end(), coordinate);
    const auto next = static_cast<std::size_t>(above - coordinates.begin());
    const double low = coordinates[next - 1];
    return AxisSample{coordinate, next - 1, next, (coordinate - low) / (coordinates[next] - low)};
  };
  std::vector<AxisSample> samples{at(range.min)};
  for (std::size_t k = 0; k <= last; ++k) {
    if (coordinates[k] > range.min && coordinates[k] < range.max) samples.push_back(AxisSample{coordinates[k], k, k, 0.0});
  }
  samples.push_back(at(range.max));
  return samples;
}

}  // namespace

PictureSize contourPictureSize(std::int64_t areaWidthMm, std::int64_t areaHeightMm) {
  areaWidthMm = std::max<std::int64_t>(areaWidthMm, 1);
  areaHeightMm = std::max<std::int64_t>(areaHeightMm, 1);
  const auto shortSide = [](std::int64_t shorter, std::int64_t longer) {
    const std::int64_t side = shorter * kContourPictureLongSidePx / longer;
    return static_cast<int>(std::max<std::int64_t>(side, kContourPictureShortSideMinPx));
  };
  if (areaHeightMm < areaWidthMm) return PictureSize{kContourPictureLongSidePx, shortSide(areaHeightMm, areaWidthMm)};
  return PictureSize{shortSide(areaWidthMm, areaHeightMm), kContourPictureLongSidePx};
}

PictureSize contourPictureSize(const CoverageGrid& grid) {
  return contourPictureSize(grid.areaWidthMm(), grid.areaHeightMm());
}

ContourPictureMargins contourPictureMargins(PictureSize size) {
  if (size.height == kContourPictureLongSidePx && size.width < 306) return ContourPictureMargins{1, 3};
  if (size.height == kContourPictureLongSidePx && size.width < 331) return ContourPictureMargins{2, 3};
  if (size.width == kContourPictureLongSidePx && size.height < 100) return ContourPictureMargins{5, 0};
  return ContourPictureMargins{24, 17};
}

Result<ChartSpec, std::string> contourPictureChart(const CoverageGrid& grid, const ContourThresholds& thresholds) {
  if (!hasWholeLevels(grid)) return std::string("the coverage grid has no levels to draw");

  // The plot area shows the millimetre area, from which the overlay's box
  // is computed. The grid's rounded origin may lie up to half a unit outside
  // or inside that area and its last points beyond it, so the grid is
  // resampled at the area's edges: nothing is drawn into the margins, and no
  // blank strip runs along the plot area.
  const AxisRange xRange{toUserUnits(grid.leftMm, grid.unit), toUserUnits(grid.areaWidthMm() + grid.leftMm, grid.unit)};
  const AxisRange yRange{toUserUnits(grid.bottomMm, grid.unit),
                         toUserUnits(grid.areaHeightMm() + grid.bottomMm, grid.unit)};
  const auto cols = static_cast<std::size_t>(grid.cols);
  const auto rows = static_cast<std::size_t>(grid.rows);
  std::vector<double> columnCoordinates(grid.gx.begin(), grid.gx.begin() + static_cast<std::ptrdiff_t>(cols));
  std::vector<double> rowCoordinates;
  rowCoordinates.reserve(rows);
  for (std::size_t r = 0; r < rows; ++r) rowCoordinates.push_back(grid.gy[r * cols]);
  const std::vector<AxisSample> across = resampleAxis(columnCoordinates, xRange);
  const std::vector<AxisSample> up = resampleAxis(rowCoordinates, yRange);

  ChartSpec chart;
  chart.dimension = ChartDimension::TwoD;
  for (const AxisSample& column : across) chart.grid.xs.push_back(column.coordinate);
  for (const AxisSample& row : up) chart.grid.ys.push_back(row.coordinate);
  chart.grid.values.reserve(across.size() * up.size());
  const auto level = [&](std::size_t c, std::size_t r) { return static_cast<double>(grid.gz[r * cols + c]); };
  for (const AxisSample& row : up) {
    for (const AxisSample& column : across) {
      const double lower = (1.0 - column.fraction) * level(column.index, row.index) +
                           column.fraction * level(column.next, row.index);
      const double upper = (1.0 - column.fraction) * level(column.index, row.next) +
                           column.fraction * level(column.next, row.next);
      chart.grid.values.push_back((1.0 - row.fraction) * lower + row.fraction * upper - kDbmOffset);
    }
  }
  chart.xRange = xRange;
  chart.yRange = yRange;

  ContourOptions options;
  options.regions = kContourPictureRegions;
  options.thresholdLeft = thresholds.lowDbm;
  options.thresholdRight = thresholds.highDbm;
  options.legendColours = kContourPictureColours;
  const ContourScale scale = computeContourScale(static_cast<double>(grid.zMin) - kDbmOffset,
                                                 static_cast<double>(grid.zMax) - kDbmOffset, options);
  chart.contour.style = ContourStyle::Filled;
  chart.contour.lowestLevel = scale.lowestLevel;
  chart.contour.highestLevel = scale.highestLevel;
  chart.contour.interval = scale.interval;
  chart.contour.paletteBgr = scale.palette;

  chart.gridLines = GridLines::None;
  chart.legend = LegendPosition::Off;
  chart.border = ChartBorder::None;
  chart.showAxes = false;
  chart.frameBackground = ChartBackground{};
  chart.frameBackground.colour = Bgra::rgb(255, 255, 255);
  chart.graphBackground = chart.frameBackground;
  chart.plotMargins = contourPictureMargins(contourPictureSize(grid)).plotMargins();
  return chart;
}

Result<RenderedChart, std::string> contourPicture(const CoverageGrid& grid, const ContourThresholds& thresholds) {
  auto chart = contourPictureChart(grid, thresholds);
  if (!chart) return chart.error();
  const PictureSize size = contourPictureSize(grid);
  return renderChart(chart.value(), size.width, size.height);
}

std::optional<std::string> saveContourPicture(const CoverageGrid& grid, const ContourThresholds& thresholds,
                                              const std::string& path) {
  auto picture = contourPicture(grid, thresholds);
  if (!picture) return picture.error();
  return savePng(picture.value().image, path, kContourPicturePngCompression);
}

}  // namespace corvanta
