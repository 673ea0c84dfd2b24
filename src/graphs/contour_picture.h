#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "analysis/coverage_engine.h"
#include "chart/chart_model.h"
#include "chart/chart_renderer.h"
#include "common/result.h"

namespace corvanta {

// Contour pictures of a coverage grid: filled signal bands in dBm drawn by
// the chart renderer, written as a PNG file for a Google Earth ground
// overlay, or kept as a picture for the map view's coverage overlay.
//
// The plot area lies exactly at fixed margins, so that whoever lays the
// picture over a map can compute where its edges fall: the plot area shows
// the grid's millimetre area (left..right + 1, bottom..top + 1, in the user's
// unit), with C pixels left and right of it, 2F above and F below.

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The longer side of every contour picture.
inline constexpr int kContourPictureLongSidePx = 1000;
// The shorter side never goes below this, so that even the area of points
// on one line leaves a plot area between the margins.
inline constexpr int kContourPictureShortSideMinPx = 4;

// 1000 pixels along the longer side of an area of areaWidthMm x
// areaHeightMm, the other side in proportion, truncated (a square area gets
// 1000 x 1000), and at least kContourPictureShortSideMinPx. Sizes below 1 mm
// count as 1 mm.
PictureSize contourPictureSize(std::int64_t areaWidthMm, std::int64_t areaHeightMm);
PictureSize contourPictureSize(const CoverageGrid& grid);

// The plot area's margins of a picture: `horizontal` (C) pixels left and
// right, 2 x `vertical` (F) above and `vertical` below.
struct ContourPictureMargins {
  int horizontal = 24;
  int vertical = 17;
  PlotMargins plotMargins() const { return PlotMargins{horizontal, horizontal, 2 * vertical, vertical}; }
  friend bool operator==(const ContourPictureMargins&, const ContourPictureMargins&) = default;
};

// 24 and 17; a tall picture (height 1000) narrower than 331 pixels gets 2
// and 3, narrower than 306 pixels 1 and 3; a wide picture (width 1000)
// lower than 100 pixels gets 5 and 0.
ContourPictureMargins contourPictureMargins(PictureSize size);

// Where the three colour bands of the picture change, in dBm: the lowest
// band (weak signal) ends at `lowDbm`, the highest (strong signal) starts at
// `highDbm`. The export uses -80 and -60; the map view passes the tree
// pane's Threshold1 and Threshold2.
struct ContourThresholds {
  std::int32_t lowDbm = -80;
  std::int32_t highDbm = -60;
};

// The picture's contour regions and band colours (0x00BBGGRR: weak, middle,
// strong).
inline constexpr int kContourPictureRegions = 16;
inline constexpr std::array<std::uint32_t, 3> kContourPictureColours = {0x0654A3u, 0x83A054u, 0x6D4704u};

// zlib level of the exported PNG files.
inline constexpr int kContourPicturePngCompression = 5;

// What the renderer is asked to draw for `grid` (which must have its levels):
// the levels minus 100 (dBm) as filled contours on the contour scale of the
// grid's dBm range, without titles, axes, grid lines, legend or border, on
// white, with the plot area at contourPictureMargins().
Result<ChartSpec, std::string> contourPictureChart(const CoverageGrid& grid, const ContourThresholds& thresholds);

// The picture of contourPictureSize(grid), with the plot area the renderer
// measured (the map view blends the picture by it). Fails for a grid without
// levels or when the renderer refuses.
Result<RenderedChart, std::string> contourPicture(const CoverageGrid& grid, const ContourThresholds& thresholds = {});

// The same picture written as a PNG file (compression level 5) to `path`,
// which the caller names (a new temporary file for an export). The file is
// replaced atomically. Returns the reason of a failure, nothing on success.
std::optional<std::string> saveContourPicture(const CoverageGrid& grid, const ContourThresholds& thresholds,
                                              const std::string& path);

}  // namespace corvanta
