#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/graph_options.h"
#include "analysis/value_extraction.h"
#include "common/job.h"
#include "common/result.h"
#include "common/survey.h"

namespace corvanta {

// The rectangle a contour graph covers, in display units:
// - a 2D graph on the survey map that is "Same as Survey Map": the map
//   rectangle (a map without placement or size falls back to the collection
//   area);
// - otherwise each axis alone: the axis's range keys when the graph is
//   "User Defined" (always for a 3D graph) and they are not both 0, else the
//   collection area, i.e. the data points' extent widened to whole units
//   (0..0 for a survey without data points).
GraphedArea computeGraphedArea(const GraphOptions& options, const Survey& survey);

// Bounds of the graphed value, in the unit the grid carries (signal and noise
// levels with their +100 offset).
struct ZRange {
  float low = 0.0f;
  float high = 0.0f;
  friend bool operator==(const ZRange&, const ZRange&) = default;
};

// The Z axis range keys as bounds; none when both are 0.
std::optional<ZRange> zRangeOf(const GraphOptions& options);

// Most points a value grid may have.
inline constexpr std::int64_t kMaxGridPoints = 8000;

// A regular grid over a graphed area: point (c, r) lies at
// (xMin + c * step, yMin + r * step).
struct GridLayout {
  GraphedArea area;
  std::int32_t step = 1;   // display units, at least 1
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  friend bool operator==(const GridLayout&, const GridLayout&) = default;
};

// The grid step of a detail level before the point cap:
// trunc((sqrt(W x H) + 20) / 16 x (25 - detail) x 0.039999999), at least 1.
// The factor is the single-precision 0.04, so a product that would be a
// whole number in decimal truncates one lower. `detailLevel` is clamped to
// 1..25.
std::int32_t gridStepForDetail(std::int64_t width, std::int64_t height, int detailLevel);

// The report graphs' grid: the detail level's step, widened one unit at a
// time until the grid has at most kMaxGridPoints points;
// cols = ceil(W / step) + 1, rows = ceil(H / step) + 1.
GridLayout layoutValueGrid(const GraphedArea& area, int detailLevel);

// Why a grid could not be made.
enum class GridError {
  AreaTooLarge,   // the approximation's work arrays could not be allocated
  Cancelled,      // the job was cancelled ("Operation canceled.")
};

// The message to show for a grid error.
std::string gridErrorMessage(GridError error);

// Largest number of lattice nodes the approximation works on (2^22).
inline constexpr std::int64_t kMaxDomainNodes = 4194304;

// The approximation's domain for an area of W x H display units: the area
// itself, or when it has more than kMaxDomainNodes units, the area divided by
// `scale` = ceil(W x H / kMaxDomainNodes) on each axis (W div scale + 1 by
// H div scale + 1).
struct ApproximationDomain {
  std::int64_t scale = 1;
  std::int64_t width = 1;    // W'
  std::int64_t height = 1;   // H'
  friend bool operator==(const ApproximationDomain&, const ApproximationDomain&) = default;
};

ApproximationDomain approximationDomain(std::int64_t areaWidth, std::int64_t areaHeight);

// Cubic B-spline control coefficients of an m x n lattice: nodes (i, j) with
// -1 <= i <= m + 1 and -1 <= j <= n + 1, stored at (j + 1) x (m + 3) + i + 1.
struct ControlLattice {
  std::int64_t columns = 0;   // m
  std::int64_t rows = 0;      // n
  std::vector<float> nodes;
  float at(std::int64_t i, std::int64_t j) const {
    return nodes[static_cast<std::size_t>((j + 1) * (columns + 3) + i + 1)];
  }
};

// Multilevel B-spline approximation of scattered samples over a domain, all
// in single precision: starting from the coarsest lattice that still spans
// the domain, each level fits the remaining residuals by the B-spline
// approximation step, adds the previous levels and refines the sum to half
// the spacing; the result is a lattice of domain.width x domain.height nodes
// at spacing 1. Sample positions are in area units (divided by the domain's
// scale here); positions outside the domain count as its edge. Samples are
// taken in their order, which decides the rounding of the sums. A domain one
// node wide or high has no coarser lattice: its only level, at spacing 1, is
// fitted eight times over, each pass to what the ones before left, since one
// pass overshoots samples that lie one node apart by about a fifth. Fails
// only when the work arrays cannot be allocated.
Result<ControlLattice, GridError> approximateMultilevelBSpline(const SampleArrays& samples,
                                                               const ApproximationDomain& domain);

// The same approximation as a job: one step per level (or pass), a cancel
// looked for before each; a cancelled one fails with GridError::Cancelled.
// The lattice does not depend on the job.
Result<ControlLattice, GridError> approximateMultilevelBSpline(const SampleArrays& samples,
                                                               const ApproximationDomain& domain, Job& job);

// The approximated surface at lattice position (a, b) of a lattice at
// spacing 1 (node (i, j) at position (i, j)): the cubic B-spline of the
// coefficients, with the 4 x 4 weights of the fractions over nodes
// floor - 1 .. floor + 2 of each axis, exactly as the approximation fitted
// them, in single precision.
//
// At a node too the value is the spline's, (c(i-1) + 4 c(i) + c(i+1)) / 6 on
// each axis, not the coefficient c(i). The approximation fits the samples
// with the spline, so only the spline is the surface it made: a coefficient
// equals it only where the lattice is flat or linear, and next to a lone
// sample it lies 16/9 of the sample's level up (a -50 dBm point would read
// -11 dBm). One rule at and between nodes also keeps a grid of a scaled
// domain, whose points fall on nodes only here and there, free of seams. On
// the example office both readings estimate the access points alike (mean
// error 0.78 m in metres either way, 0.70 m against 0.77 m in feet) and
// differ by 0.03 to 0.25 dB on average, at most about 2 dB at the peaks.
//
// The surface is read over the domain's nodes, 0..m - 1 by 0..n - 1, where
// the samples lie. A position beyond the last node (a grid overshoots the
// area by up to one step), a negative one or one that is not a number is
// held at the nearest node of the domain's edge: no node outside the lattice
// is read, and what lies beyond the graphed area shows its edge rather than
// an extrapolation. An empty lattice reads 0.
float surfaceValueAt(const ControlLattice& lattice, double a, double b);

// The value of grid point (column, row) of a grid of spacing `step` (display
// units) laid from the origin of the area that `domain` approximates: the
// surface at the point's own position, (column x step, row x step) from the
// origin, which is (column x step / scale, row x step / scale) in lattice
// units. Every surface a grid is read from (report graphs, the coverage
// engine and its pictures) goes through here.
float surfaceAtGridPoint(const ControlLattice& lattice, const ApproximationDomain& domain, std::int32_t step,
                         std::int32_t column, std::int32_t row);

// A contour graph's surface: cols x rows points stored row by row
// (index r x cols + c), in display units and the plotted unit (dBm for signal
// and noise, dBm for spectrum interference).
struct ValueGrid {
  std::int32_t step = 1;
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  std::vector<float> gx;
  std::vector<float> gy;
  std::vector<float> gz;
  float minimum = 0.0f;
  float maximum = 0.0f;
  std::size_t sampleCount = 0;   // samples the surface was made from
};

// Turns the interpolated values into the plotted unit, with the minimum and
// maximum (which must hold the values' extremes on entry):
// - spectrum: 117 is taken off everything;
// - Wi-Fi: a negative minimum or maximum becomes 0; values below 0.1 % of the
//   maximum are the floor: -100 dBm for signal and noise (every other value
//   loses its +100 offset, as do minimum and maximum), that 0.1 % itself for
//   the other values.
void postProcessValueGrid(ValueGrid& grid, ValueSource source, ValueKind kind);

// The surface of a contour graph over `area`: grid layout, samples,
// approximation, the Z range and the post-processing above.
Result<ValueGrid, GridError> computeValueGrid(const GraphOptions& options, const Survey& survey,
                                              const GraphedArea& area);

// The same surface as a job: the approximation fills most of it level by
// level; a cancel, looked for between the levels, fails with
// GridError::Cancelled. The surface does not depend on the job.
Result<ValueGrid, GridError> computeValueGrid(const GraphOptions& options, const Survey& survey,
                                              const GraphedArea& area, Job& job);

}  // namespace corvanta
