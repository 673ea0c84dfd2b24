#include "analysis/value_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace corvanta {
namespace {

std::int32_t saturated(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::int32_t floorToInt(float value) { return saturated(static_cast<std::int64_t>(std::floor(value))); }
std::int32_t ceilToInt(float value) { return saturated(static_cast<std::int64_t>(std::ceil(value))); }

struct AxisSpan {
  std::int32_t low = 0;
  std::int32_t high = 0;
};

// The extent of the data points, trail breaks left out, in exact display
// units widened outwards to whole units.
std::pair<AxisSpan, AxisSpan> collectionArea(const Survey& survey, DisplayUnit unit) {
  bool any = false;
  float xLow = 0.0f, xHigh = 0.0f, yLow = 0.0f, yHigh = 0.0f;
  for (const DataPoint& point : survey.points) {
    if (!point.isData()) continue;
    const float x = toDisplayUnitsExact(point.position.x, unit);
    const float y = toDisplayUnitsExact(point.position.y, unit);
    if (!any) {
      xLow = xHigh = x;
      yLow = yHigh = y;
      any = true;
      continue;
    }
    xLow = std::min(xLow, x);
    xHigh = std::max(xHigh, x);
    yLow = std::min(yLow, y);
    yHigh = std::max(yHigh, y);
  }
  if (!any) return {};
  return {AxisSpan{floorToInt(xLow), ceilToInt(xHigh)}, AxisSpan{floorToInt(yLow), ceilToInt(yHigh)}};
}

AxisSpan userRange(std::int32_t firstMm, std::int32_t secondMm, DisplayUnit unit) {
  std::int32_t low = toDisplayUnitsRounded(firstMm, unit);
  std::int32_t high = toDisplayUnitsRounded(secondMm, unit);
  if (low > high) std::swap(low, high);
  return {low, high};
}

std::optional<GraphedArea> mapRectangle(const MapCalibration& map, DisplayUnit unit) {
  if (map.xUpperLeft == kUnsetCoordinate || map.yUpperLeft == kUnsetCoordinate || map.widthMm < 0 ||
      map.heightMm < 0) {
    return std::nullopt;
  }
  const std::int64_t left = toDisplayUnitsRounded(map.xUpperLeft, unit);
  const std::int64_t top = toDisplayUnitsRounded(map.yUpperLeft, unit);
  const std::int64_t width = toDisplayUnitsRounded(map.widthMm, unit);
  const std::int64_t height = toDisplayUnitsRounded(map.heightMm, unit);
  return GraphedArea{saturated(left), saturated(left + width), saturated(top - height), saturated(top)};
}

// Cubic B-spline basis at fraction t, with 1/6 as 0.16666667.
struct SplineWeights {
  float b[4];
};

SplineWeights splineWeights(float t) {
  constexpr float kSixth = 0.16666667f;
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float u = 1.0f - t;
  return {{u * u * u * kSixth, (3.0f * t3 - 6.0f * t2 + 4.0f) * kSixth,
           (-3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f) * kSixth, t3 * kSixth}};
}

// Where a sample falls in a lattice of spacing `spacing` (domain units): its
// first node (i0, j0) of the 4 x 4 it touches and the fractions.
struct LatticeCell {
  std::int64_t i0 = -1;
  std::int64_t j0 = -1;
  SplineWeights wa;   // along x, by fraction fa
  SplineWeights wb;   // along y, by fraction fb
};

// Coordinate in lattice units; tiny and negative values (and NaN) are 0.
float latticeCoordinate(float position, float scale, float spacing) {
  const float a = position / scale / spacing;
  return a >= 0.00001f ? a : 0.0f;
}

LatticeCell latticeCell(float x, float y, float scale, float spacing, std::int64_t m, std::int64_t n) {
  const float a = latticeCoordinate(x, scale, spacing);
  const float b = latticeCoordinate(y, scale, spacing);
  const float floorA = std::floor(a);
  const float floorB = std::floor(b);
  LatticeCell cell;
  // A sample inside the domain never reaches past node m + 1; one beyond it
  // is held at the last cell rather than written outside the lattice.
  cell.i0 = std::min(static_cast<std::int64_t>(std::min(floorA, 1e18f)) - 1, std::max<std::int64_t>(m - 2, -1));
  cell.j0 = std::min(static_cast<std::int64_t>(std::min(floorB, 1e18f)) - 1, std::max<std::int64_t>(n - 2, -1));
  cell.wa = splineWeights(a - floorA);
  cell.wb = splineWeights(b - floorB);
  return cell;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// How often a domain one node wide or high is fitted at its only spacing.
// One approximation step alone does not reach the samples where they lie
// close together: along a line of samples one node apart it overshoots them
// by about 22 % (a -50 dBm walk would read -39 dBm). Each further pass
// fits what is left, shrinking such an error about fivefold, so eight passes
// leave far less than a hundredth of a decibel; a lone sample is met by the
// first pass and the others add nothing.
constexpr int kSingleLevelPasses = 8;

// Refines lattice `source` (m x n) into `target` (mt x nt) at half the
// spacing. Targets outside -1..mt + 1, -1..nt + 1 are not written, so no
// formula reads outside the source.
void refineLattice(const std::vector<float>& source, std::int64_t m, std::int64_t n, std::vector<float>& target,
                   std::int64_t mt, std::int64_t nt) {
  const std::int64_t sourceStride = m + 3;
  const std::int64_t targetStride = mt + 3;
  std::fill(target.begin(), target.begin() + (mt + 3) * (nt + 3), 0.0f);
  const auto p = [&](std::int64_t i, std::int64_t j) {
    return source[static_cast<std::size_t>((j + 1) * sourceStride + i + 1)];
  };
  const auto put = [&](std::int64_t i, std::int64_t j, float value) {
    if (i < -1 || i > mt + 1 || j < -1 || j > nt + 1) return;
    target[static_cast<std::size_t>((j + 1) * targetStride + i + 1)] = value;
  };
  for (std::int64_t j = -1; j <= n; ++j) {
    for (std::int64_t i = -1; i <= m; ++i) {
      if (2 * i >= -1 && 2 * j >= -1) {
        put(2 * i, 2 * j,
            (p(i - 1, j - 1) + p(i + 1, j - 1) + p(i - 1, j + 1) + p(i + 1, j + 1) +
             6.0f * (p(i - 1, j) + p(i + 1, j) + p(i, j - 1) + p(i, j + 1)) + 36.0f * p(i, j)) /
                64.0f);
      }
      if (2 * j >= -1) {
        put(2 * i + 1, 2 * j,
            (p(i, j - 1) + p(i + 1, j - 1) + p(i, j + 1) + p(i + 1, j + 1) + 6.0f * (p(i, j) + p(i + 1, j))) / 16.0f);
      }
      if (2 * i >= -1) {
        put(2 * i, 2 * j + 1,
            (p(i - 1, j) + p(i - 1, j + 1) + p(i + 1, j) + p(i + 1, j + 1) + 6.0f * (p(i, j) + p(i, j + 1))) / 16.0f);
      }
      put(2 * i + 1, 2 * j + 1, (p(i, j) + p(i + 1, j) + p(i, j + 1) + p(i + 1, j + 1)) / 4.0f);
    }
  }
}

}  // namespace

GraphedArea computeGraphedArea(const GraphOptions& options, const Survey& survey) {
  const bool threeD = options.dimension == GraphDimension::ThreeD;
  const GraphSize size = threeD ? GraphSize::UserDefined : options.graphSize;
  if (!threeD && size == GraphSize::SameAsSurveyMap && options.surveyMapBackground) {
    if (const auto map = mapRectangle(survey.calibration, options.displayUnit)) return *map;
  }
  const auto [collectionX, collectionY] = collectionArea(survey, options.displayUnit);
  const bool userX = size == GraphSize::UserDefined && (options.xAxisRangeMinMm != 0 || options.xAxisRangeMaxMm != 0);
  const bool userY = size == GraphSize::UserDefined && (options.yAxisRangeMinMm != 0 || options.yAxisRangeMaxMm != 0);
  const AxisSpan x =
      userX ? userRange(options.xAxisRangeMinMm, options.xAxisRangeMaxMm, options.displayUnit) : collectionX;
  const AxisSpan y =
      userY ? userRange(options.yAxisRangeMinMm, options.yAxisRangeMaxMm, options.displayUnit) : collectionY;
  return GraphedArea{x.low, x.high, y.low, y.high};
}

std::optional<ZRange> zRangeOf(const GraphOptions& options) {
  if (options.zAxisRangeMin == 0 && options.zAxisRangeMax == 0) return std::nullopt;
  ZRange range{static_cast<float>(std::min(options.zAxisRangeMin, options.zAxisRangeMax)),
               static_cast<float>(std::max(options.zAxisRangeMin, options.zAxisRangeMax))};
  if (carriesDbmOffset(options.valueToPlot)) {
    range.low += kDbmOffset;
    range.high += kDbmOffset;
  }
  return range;
}

std::int32_t gridStepForDetail(std::int64_t width, std::int64_t height, int detailLevel) {
  detailLevel = std::clamp(detailLevel, 1, 25);
  constexpr float kFactor = 0.04f;   // single precision: 0.039999999...
  const double root = std::sqrt(static_cast<double>(width) * static_cast<double>(height));
  const double step = (root + 20.0) / 16.0 * static_cast<double>(25 - detailLevel) * static_cast<double>(kFactor);
  return std::max(saturated(static_cast<std::int64_t>(std::min(step, 1e18))), 1);
}

GridLayout layoutValueGrid(const GraphedArea& area, int detailLevel) {
  const std::int64_t width = area.width();
  const std::int64_t height = area.height();
  std::int64_t step = gridStepForDetail(width, height, detailLevel);
  const auto countAlong = [&](std::int64_t extent) { return ceilDiv(extent, step) + 1; };
  const auto tooMany = [&] {
    return static_cast<double>(countAlong(width)) * static_cast<double>(countAlong(height)) >
           static_cast<double>(kMaxGridPoints);
  };
  // Every step below sqrt(W x H / cap) gives too many points, so a huge area
  // need not be searched from a small step.
  const auto hopeless = static_cast<std::int64_t>(
      std::sqrt(static_cast<double>(width) * static_cast<double>(height) / static_cast<double>(kMaxGridPoints)));
  step = std::max(step, hopeless - 1);
  while (tooMany()) ++step;
  return GridLayout{area, saturated(step), saturated(countAlong(width)), saturated(countAlong(height))};
}

std::string gridErrorMessage(GridError error) {
  switch (error) {
    case GridError::AreaTooLarge:
      return "Your graph covers too large of an area.  Try reducing the area graphed using the  X and Y- Axis Range.";
    case GridError::Cancelled:
      return "Operation canceled.";
  }
  return {};
}

ApproximationDomain approximationDomain(std::int64_t areaWidth, std::int64_t areaHeight) {
  areaWidth = std::max<std::int64_t>(areaWidth, 1);
  areaHeight = std::max<std::int64_t>(areaHeight, 1);
  // Two extents of the 32-bit coordinate range multiply without overflow
  // only as unsigned 64-bit numbers.
  const std::uint64_t area = static_cast<std::uint64_t>(areaWidth) * static_cast<std::uint64_t>(areaHeight);
  if (area <= static_cast<std::uint64_t>(kMaxDomainNodes)) return ApproximationDomain{1, areaWidth, areaHeight};
  const auto scale = static_cast<std::int64_t>((area - 1) / static_cast<std::uint64_t>(kMaxDomainNodes) + 1);
  return ApproximationDomain{scale, areaWidth / scale + 1, areaHeight / scale + 1};
}

Result<ControlLattice, GridError> approximateMultilevelBSpline(const SampleArrays& samples,
                                                               const ApproximationDomain& domain) {
  Job silent;
  return approximateMultilevelBSpline(samples, domain, silent);
}

Result<ControlLattice, GridError> approximateMultilevelBSpline(const SampleArrays& samples,
                                                               const ApproximationDomain& domain, Job& job) {
  const std::int64_t domainWidth = std::max<std::int64_t>(domain.width, 1);
  const std::int64_t domainHeight = std::max<std::int64_t>(domain.height, 1);
  // Three work arrays of the finest lattice: the accumulated lattice, and
  // the numerators and denominators of the approximation step (which then
  // hold this level's coefficients and the sum of the levels).
  constexpr std::int64_t kWidest = std::numeric_limits<std::int32_t>::max();
  if (domainWidth > kWidest || domainHeight > kWidest) return GridError::AreaTooLarge;
  const std::int64_t arraySize = (domainWidth + 3) * (domainHeight + 3);
  std::vector<float> accumulated;
  std::vector<float> numerator;
  std::vector<float> denominator;
  try {
    accumulated.assign(static_cast<std::size_t>(arraySize), 0.0f);
    numerator.assign(static_cast<std::size_t>(arraySize), 0.0f);
    denominator.assign(static_cast<std::size_t>(arraySize), 0.0f);
  } catch (const std::bad_alloc&) {
    return GridError::AreaTooLarge;
  } catch (const std::length_error&) {
    return GridError::AreaTooLarge;
  }

  // The coarsest lattice that still spans the domain.
  std::int64_t spacing = 1;
  std::int64_t m = domainWidth;
  std::int64_t n = domainHeight;
  if (m > 1) {
    while (n > 1) {
      spacing *= 2;
      m = (m + 1) / 2;
      n = (n + 1) / 2;
      if (m <= 1) break;
    }
  }

  // One step per level: a level at each spacing from the coarsest down to 2
  // (the last refinement gives the lattice at spacing 1), or the passes over
  // a single level.
  int levels = 0;
  for (std::int64_t halving = spacing; halving > 1; halving = (halving + 1) / 2) ++levels;
  job.setSteps(spacing == 1 ? kSingleLevelPasses : levels);

  const std::size_t count = std::min({samples.x.size(), samples.y.size(), samples.value.size()});
  std::vector<float> residual(samples.value.begin(), samples.value.begin() + static_cast<std::ptrdiff_t>(count));
  const auto scale = static_cast<float>(domain.scale < 1 ? 1 : domain.scale);

  int singleLevelPasses = 0;
  for (;;) {
    if (job.cancelled()) return GridError::Cancelled;
    const std::int64_t stride = m + 3;
    const std::size_t nodes = static_cast<std::size_t>((m + 3) * (n + 3));
    std::fill(numerator.begin(), numerator.begin() + static_cast<std::ptrdiff_t>(nodes), 0.0f);
    std::fill(denominator.begin(), denominator.begin() + static_cast<std::ptrdiff_t>(nodes), 0.0f);
    const auto node = [&](std::int64_t i, std::int64_t j) { return static_cast<std::size_t>((j + 1) * stride + i + 1); };
    const auto spacingF = static_cast<float>(spacing);

    // Approximation of the residuals at this spacing.
    for (std::size_t s = 0; s < count; ++s) {
      const LatticeCell cell = latticeCell(samples.x[s], samples.y[s], scale, spacingF, m, n);
      float weights[4][4];
      float sumOfSquares = 0.0f;
      for (int k = 0; k < 4; ++k) {
        for (int l = 0; l < 4; ++l) {
          weights[k][l] = cell.wb.b[k] * cell.wa.b[l];
          sumOfSquares += weights[k][l] * weights[k][l];
        }
      }
      for (int k = 0; k < 4; ++k) {
        for (int l = 0; l < 4; ++l) {
          const float w = weights[k][l];
          const float w2 = w * w;
          const std::size_t at = node(cell.i0 + l, cell.j0 + k);
          numerator[at] += w2 * w * residual[s] / sumOfSquares;
          denominator[at] += w2;
        }
      }
    }
    for (std::size_t at = 0; at < nodes; ++at) {
      numerator[at] = denominator[at] == 0.0f ? 0.0f : numerator[at] / denominator[at];
    }

    // What this level leaves unexplained.
    for (std::size_t s = 0; s < count; ++s) {
      const LatticeCell cell = latticeCell(samples.x[s], samples.y[s], scale, spacingF, m, n);
      float fitted = 0.0f;
      for (int k = 0; k < 4; ++k) {
        for (int l = 0; l < 4; ++l) fitted += numerator[node(cell.i0 + l, cell.j0 + k)] * cell.wa.b[l] * cell.wb.b[k];
      }
      residual[s] -= fitted;
    }

    // The sum of all levels so far.
    for (std::size_t at = 0; at < nodes; ++at) numerator[at] += accumulated[at];

    if (spacing == 1) {
      // The coarsest lattice was already at spacing 1 (a domain one node wide
      // or high). Refining it would stretch it to twice its extent, so the
      // level is fitted again to what the passes before it left.
      job.step();
      if (++singleLevelPasses < kSingleLevelPasses) {
        std::copy(numerator.begin(), numerator.begin() + static_cast<std::ptrdiff_t>(nodes), accumulated.begin());
        continue;
      }
      ControlLattice lattice{m, n, {}};
      numerator.resize(nodes);
      lattice.nodes = std::move(numerator);
      return lattice;
    }

    const std::int64_t nextSpacing = (spacing + 1) / 2;
    const std::int64_t nextM = ceilDiv(domainWidth, nextSpacing);
    const std::int64_t nextN = ceilDiv(domainHeight, nextSpacing);
    refineLattice(numerator, m, n, accumulated, nextM, nextN);
    job.step();
    spacing = nextSpacing;
    m = nextM;
    n = nextN;
    if (spacing == 1) break;
  }

  ControlLattice lattice{m, n, {}};
  accumulated.resize(static_cast<std::size_t>((m + 3) * (n + 3)));
  lattice.nodes = std::move(accumulated);
  return lattice;
}

float surfaceValueAt(const ControlLattice& lattice, double a, double b) {
  const std::int64_t m = lattice.columns;
  const std::int64_t n = lattice.rows;
  constexpr std::int64_t kWidest = std::numeric_limits<std::int32_t>::max();
  if (m < 1 || n < 1 || m > kWidest || n > kWidest ||
      lattice.nodes.size() < static_cast<std::size_t>((m + 3) * (n + 3))) {
    return 0.0f;
  }
  // The domain's nodes lie at 0 .. m - 1; cell i (from node i to i + 1)
  // reads nodes i - 1 .. i + 2, so the last node's cell still reads inside
  // the lattice (up to node m + 1).
  const auto cellOf = [](double position, std::int64_t count) {
    const double held = position > 0.0 ? std::min(position, static_cast<double>(count - 1)) : 0.0;
    const auto cell = static_cast<std::int64_t>(held);
    return std::pair{cell, static_cast<float>(held - static_cast<double>(cell))};
  };
  const auto [i, fa] = cellOf(a, m);
  const auto [j, fb] = cellOf(b, n);
  const SplineWeights wa = splineWeights(fa);
  const SplineWeights wb = splineWeights(fb);
  float value = 0.0f;
  for (int k = 0; k < 4; ++k) {
    float row = 0.0f;
    for (int l = 0; l < 4; ++l) row += lattice.at(i - 1 + l, j - 1 + k) * wa.b[l];
    value += row * wb.b[k];
  }
  return value;
}

float surfaceAtGridPoint(const ControlLattice& lattice, const ApproximationDomain& domain, std::int32_t step,
                         std::int32_t column, std::int32_t row) {
  const double unitsPerNode = static_cast<double>(std::max<std::int64_t>(domain.scale, 1));
  const double spacing = static_cast<double>(std::max(step, 1));
  return surfaceValueAt(lattice, static_cast<double>(column) * spacing / unitsPerNode,
                        static_cast<double>(row) * spacing / unitsPerNode);
}

void postProcessValueGrid(ValueGrid& grid, ValueSource source, ValueKind kind) {
  if (source == ValueSource::Spectrum) {
    for (float& z : grid.gz) z -= kSpectrumOffsetDb;
    grid.minimum -= kSpectrumOffsetDb;
    grid.maximum -= kSpectrumOffsetDb;
    return;
  }
  grid.minimum = std::max(grid.minimum, 0.0f);
  grid.maximum = std::max(grid.maximum, 0.0f);
  const float floor = grid.maximum * 0.001f;
  if (carriesDbmOffset(kind)) {
    for (float& z : grid.gz) z = z < floor ? -kDbmOffset : z - kDbmOffset;
    grid.minimum -= kDbmOffset;
    grid.maximum -= kDbmOffset;
  } else {
    for (float& z : grid.gz) z = std::max(z, floor);
  }
}

Result<ValueGrid, GridError> computeValueGrid(const GraphOptions& options, const Survey& survey,
                                              const GraphedArea& area) {
  Job silent;
  return computeValueGrid(options, survey, area, silent);
}

Result<ValueGrid, GridError> computeValueGrid(const GraphOptions& options, const Survey& survey,
                                              const GraphedArea& area, Job& job) {
  // The samples, the approximation (most of the work) and the grid's values.
  job.setSteps(10);
  const GridLayout layout = layoutValueGrid(area, options.detailLevel);
  const SampleArrays samples =
      options.source == ValueSource::Wifi
          ? extractWifiSamples(survey, options, area, layout.step)
          : extractSpectrumSamples(survey, options, area, buildSpectrumBinMask(options));
  if (job.cancelled()) return GridError::Cancelled;
  job.step();
  const ApproximationDomain domain = approximationDomain(area.width(), area.height());
  Job approximation = job.part(8);
  auto lattice = approximateMultilevelBSpline(samples, domain, approximation);
  if (!lattice) return lattice.error();
  if (job.cancelled()) return GridError::Cancelled;

  ValueGrid grid;
  grid.step = layout.step;
  grid.cols = layout.cols;
  grid.rows = layout.rows;
  grid.sampleCount = samples.size();
  const auto points = static_cast<std::size_t>(layout.cols) * static_cast<std::size_t>(layout.rows);
  grid.gx.reserve(points);
  grid.gy.reserve(points);
  grid.gz.reserve(points);
  const std::optional<ZRange> zRange = zRangeOf(options);
  float minimum = 9999999.0f;
  float maximum = -9999999.0f;
  for (std::int32_t r = 0; r < layout.rows; ++r) {
    for (std::int32_t c = 0; c < layout.cols; ++c) {
      float z = surfaceAtGridPoint(lattice.value(), domain, layout.step, c, r);
      if (zRange) z = std::clamp(z, zRange->low, zRange->high);
      minimum = std::min(minimum, z);
      maximum = std::max(maximum, z);
      grid.gx.push_back(static_cast<float>(static_cast<std::int64_t>(area.xMin) + static_cast<std::int64_t>(c) * layout.step));
      grid.gy.push_back(static_cast<float>(static_cast<std::int64_t>(area.yMin) + static_cast<std::int64_t>(r) * layout.step));
      grid.gz.push_back(z);
    }
  }
  grid.minimum = minimum;
  grid.maximum = maximum;
  postProcessValueGrid(grid, options.source, options.valueToPlot);
  job.step();
  return grid;
}

}  // namespace corvanta
