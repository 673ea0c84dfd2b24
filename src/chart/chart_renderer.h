#pragma once

#include <string>

#include "chart/chart_model.h"
#include "common/library_version.h"
#include "common/result.h"
#include "imaging/image.h"

namespace corvanta {

// Largest side of a chart picture, in pixels. Callers size their report and
// screen layouts on it, so it is a contract, not a tuning value.
inline constexpr int kMaxChartSidePx = 2000;

// The area of the picture where data is drawn, in pixels, edges included:
// the lowest X and highest Y of the axis ranges fall on pixel (left, top),
// the highest X and lowest Y on pixel (right, bottom).
struct PlotRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  friend bool operator==(const PlotRect&, const PlotRect&) = default;
};

struct RenderedChart {
  Image image;  // opaque BGRA
  // Callers blend other pictures (a floor plan under a signal map) into
  // exactly this area, so it is measured from the drawing, not estimated.
  PlotRect plotRect;
  // The axis ranges drawn, in world units: the caller's ranges when given,
  // else the data's extent (a unit range round a single value, 0 to 1 when
  // there is no data).
  AxisRange xRange;
  AxisRange yRange;
};

// Draws `description` into a picture of widthPx x heightPx pixels.
//
// Refuses a side below 1 or above kMaxChartSidePx, a grid whose value count
// is not rows x columns or whose coordinates are not finite and strictly
// increasing, series whose arrays differ in length, an axis range that is
// not finite or empty, and contour settings contourLevels() refuses. A chart without
// data, with only null values or with a single point is valid: its axes,
// titles and legend are drawn without contours.
//
// Nothing of one call shows in the next. Safe to call from any thread, but
// the charting library keeps process-wide state, so calls from several
// threads are drawn one after another: work beside the drawing (grids,
// encoding pictures) still runs side by side.
Result<RenderedChart, std::string> renderChart(const ChartSpec& description, int widthPx, int heightPx);

// The version of MathGL the charts are drawn with; the library tells only
// the version of its headers.
LibraryVersion mathglVersion();

}  // namespace corvanta
