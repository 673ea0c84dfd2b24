/*
 * Builds coverage grids over a survey and fills them with levels. setupGrid() takes the bounding
 * box of the data points of one source, optionally widened to the calibrated map. It rounds that
 * box to the display unit and picks a step with coverageGridStep(). wifiSamples() or
 * spectrumSamples() then turn data points into samples relative to the grid's origin, and
 * approximate() fits the multilevel B-spline to them, writing one level per grid point.
 * estimateLocation() and coverageHeightAt() read those filled arrays afterwards, and the engine
 * only reads its shared survey snapshot.
 */
#include "analysis/coverage_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "analysis/ap_location.h"
#include "analysis/value_grid.h"

namespace corvanta {
namespace {

std::int32_t saturated(std::int64_t value) {
  // Clamps before narrowing, so a value outside the 32-bit range becomes its nearest bound instead
  // of wrapping; grid bounds, sizes and steps all pass through it.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Points of a grid whose step is t over W x H units; a product too large for
// exact integers is still far above every limit compared against.
double gridPointsAt(std::int64_t width, std::int64_t height, std::int64_t step) {
  // Ceiling division plus one endpoint: W = 10 at step 3 gives (10 + 2) / 3 + 1 = 5 columns, at 0,
  // 3, 6, 9 and 12, so the last column reaches past the area.
  const std::int64_t cols = (width + step - 1) / step + 1;
  const std::int64_t rows = (height + step - 1) / step + 1;
  return static_cast<double>(cols) * static_cast<double>(rows);
}

// The first step whose grid has at most `limit` points (limit >= 4). The
// count never grows with the step, and a step of max(W, H) leaves 2 x 2.
std::int64_t firstStepWithAtMost(std::int64_t width, std::int64_t height, double limit) {
  std::int64_t low = 1;
  std::int64_t high = std::max(width, height);
  // A passing middle may itself be the answer and a failing one cannot, so the range always holds
  // the smallest passing step and low == high is that step on exit.
  while (low < high) {
    const std::int64_t middle = low + (high - low) / 2;
    if (gridPointsAt(width, height, middle) <= limit) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t quotient = a / b;
  // Division truncates toward zero, so when the remainder is nonzero and the signs differ the
  // quotient is one too high: -7 / 2 gives -3 and this returns -4.
  return (a % b != 0 && (a < 0) != (b < 0)) ? quotient - 1 : quotient;
}

bool measures(const DataPoint& point, CoverageSource source) {
  if (!point.isData()) return false;
  return source == CoverageSource::Wifi ? point.hasWifi() : point.hasSpectrum();
}

// A level of a signal or noise value of the associated access point.
float associatedLevel(std::int32_t dbm) { return static_cast<float>(std::clamp(dbm, -100, 0) + 100); }

// A level of another access point's reading: 0 below -100 dBm.
float readingLevel(std::int32_t dbm) { return dbm < -100 ? 0.0f : static_cast<float>(dbm + 100); }

}  // namespace

AltitudeScale altitudeScaleFromSetting(int setting) {
  switch (setting) {
    case 1: return AltitudeScale::BuildingSizedAreas;
    case 2: return AltitudeScale::SmallCities;
    case 3: return AltitudeScale::LargeCities;
    default: return AltitudeScale::OptimizedForSurveyArea;
  }
}

double altitudeScale(AltitudeScale choice, const MapCalibration& map) {
  switch (choice) {
    case AltitudeScale::BuildingSizedAreas: return 0.5;
    case AltitudeScale::SmallCities: return 20.0;
    case AltitudeScale::LargeCities: return 200.0;
    case AltitudeScale::OptimizedForSurveyArea: break;
  }
  // A 300000 mm wide map gives 0.99 metres per level; a 10000 mm one gives 0.033, raised to 0.1,
  // as is a zero or negative size.
  const double largerMm = static_cast<double>(std::max(map.widthMm, map.heightMm));
  return std::max(largerMm * 0.0000033, 0.1);
}

std::string coverageErrorMessage(CoverageError error) {
  switch (error) {
    case CoverageError::NoPoints: return "The survey has no data points to graph.";
    case CoverageError::AreaTooLarge: return "The surveyed area is too large to graph.";
    case CoverageError::Cancelled: return "Operation canceled.";
  }
  // Reached only for a value outside the enumerators, which gets an empty message.
  return {};
}

std::int32_t coverageGridStep(std::int64_t width, std::int64_t height, int detailLevel) {
  // Sizes below 1 become 1 so the search range 1..max(W, H) is never empty; a 1 x 1 area gets step
  // 1 and a 2 x 2 grid.
  width = std::max<std::int64_t>(width, 1);
  height = std::max<std::int64_t>(height, 1);
  const std::int64_t detail = std::clamp(detailLevel, 1, 100);
  // Below the first step that gives at most kCoverageGridPointCap points the
  // reference size is 1, and no grid there is small enough to stop.
  const std::int64_t first = firstStepWithAtMost(width, height, static_cast<double>(kCoverageGridPointCap));
  const auto reference = static_cast<std::int64_t>(gridPointsAt(width, height, first));
  // From there on the step stops at n <= 100 or n / m <= detail / 100, that
  // is n <= max(100, floor(detail x m / 100)).
  const std::int64_t limit = std::max<std::int64_t>(100, detail * reference / 100);
  // When the limit is at least the reference count (a reference under 100 points) the second
  // search can stop below first, and the max keeps first.
  const std::int64_t step =
      std::max(first, firstStepWithAtMost(width, height, static_cast<double>(limit)));
  return saturated(step);
}

double coverageHeightAt(const CoverageGrid& grid, std::int32_t x, std::int32_t y, double metresPerLevel) {
  // A zero or negative step is treated as 1, so the divisions below cannot divide by zero.
  const std::int64_t step = std::max(grid.step, 1);
  const std::int64_t count = grid.pointCount();
  // A grid not yet approximated, or whose arrays are shorter than cols x rows, has no surface here
  // and gives 0.
  if (grid.cols < 1 || grid.rows < 1 || static_cast<std::int64_t>(grid.gz.size()) < count ||
      static_cast<std::int64_t>(grid.gx.size()) < count || static_cast<std::int64_t>(grid.gy.size()) < count) {
    return 0.0;
  }
  // Floor division puts a point left of or below the origin in column or row -1, where the corner
  // checks below skip the missing corners instead of snapping to column 0.
  const std::int64_t column = floorDiv(static_cast<std::int64_t>(x) - grid.xMin, step);
  const std::int64_t row = floorDiv(static_cast<std::int64_t>(y) - grid.yMin, step);
  // The cell's diagonal rounded up: step 10 gives ceil(14.14) = 15, so all four corners are within
  // reach of any point inside the cell.
  const double reach = std::ceil(std::sqrt(2.0 * static_cast<double>(step) * static_cast<double>(step)));

  double weightSum = 0.0;
  double weightedLevel = 0.0;
  const std::int64_t corners[4][2] = {{column, row}, {column + 1, row}, {column + 1, row + 1}, {column, row + 1}};
  for (const auto& corner : corners) {
    const std::int64_t c = corner[0];
    const std::int64_t r = corner[1];
    if (c < 0 || r < 0 || c >= grid.cols || r >= grid.rows) continue;
    const auto index = static_cast<std::size_t>(r * grid.cols + c);
    const double dx = static_cast<double>(grid.gx[index]) - x;
    const double dy = static_cast<double>(grid.gy[index]) - y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN distance is skipped as well.
    if (!(distance < reach)) continue;
    // At a grid point with step 10 that corner weighs 15, the two side corners 5 each and the far
    // corner about 0.86, so the nearest point dominates.
    const double weight = reach - distance;
    weightSum += weight;
    weightedLevel += weight * static_cast<double>(grid.gz[index]);
  }
  // No corner inside the grid and within reach, for example far outside the area, gives height 0.
  if (weightSum <= 0.0) return 0.0;
  return metresPerLevel * (weightedLevel / weightSum);
}

CoverageEngine::CoverageEngine(std::shared_ptr<const Survey> survey, DisplayUnit unit, double metresPerLevel)
    : survey_(std::move(survey)), unit_(unit), metresPerLevel_(metresPerLevel) {}

Result<CoverageGrid, CoverageError> CoverageEngine::setupGrid(int detailLevel, bool includeMap,
                                                              CoverageSource source) const {
  bool any = false;
  std::int64_t left = 0, right = 0, bottom = 0, top = 0;
  // The first bounds set the box outright and later ones only widen it, so no sentinel starting
  // values are needed; `any` records whether anything was added.
  const auto widen = [&](std::int64_t xLow, std::int64_t xHigh, std::int64_t yLow, std::int64_t yHigh) {
    if (!any) {
      left = xLow, right = xHigh, bottom = yLow, top = yHigh;
      any = true;
      return;
    }
    left = std::min(left, xLow);
    right = std::max(right, xHigh);
    bottom = std::min(bottom, yLow);
    top = std::max(top, yHigh);
  };
  for (const DataPoint& point : survey_->points) {
    if (!measures(point, source)) continue;
    widen(point.position.x, point.position.x, point.position.y, point.position.y);
  }
  const MapCalibration& map = survey_->calibration;
  // The map joins only when its upper-left corner is set and its size is not negative; it extends
  // right by its width and down by its height from that corner.
  if (includeMap && map.xUpperLeft != kUnsetCoordinate && map.yUpperLeft != kUnsetCoordinate && map.widthMm >= 0 &&
      map.heightMm >= 0) {
    const std::int64_t mapLeft = map.xUpperLeft;
    const std::int64_t mapTop = map.yUpperLeft;
    widen(mapLeft, mapLeft + map.widthMm, mapTop - map.heightMm, mapTop);
  }
  // Without a matching data point the map rectangle alone can still give a grid.
  if (!any) return CoverageError::NoPoints;

  CoverageGrid grid;
  grid.unit = unit_;
  // Map corner plus size is summed in 64 bits and may leave the 32-bit range, hence the
  // saturation.
  grid.leftMm = saturated(left);
  grid.rightMm = saturated(right);
  grid.bottomMm = saturated(bottom);
  grid.topMm = saturated(top);
  grid.xMin = toDisplayUnitsRounded(grid.leftMm, unit_);
  grid.yMin = toDisplayUnitsRounded(grid.bottomMm, unit_);
  // The 32-bit millimetre range is at most about 14 million feet across.
  grid.width = saturated(static_cast<std::int64_t>(toDisplayUnitsRounded(grid.rightMm, unit_)) - grid.xMin + 1);
  grid.height = saturated(static_cast<std::int64_t>(toDisplayUnitsRounded(grid.topMm, unit_)) - grid.yMin + 1);
  grid.step = coverageGridStep(grid.width, grid.height, detailLevel);
  // The same column count gridPointsAt() used in the step search: width 11 at step 3 gives 5
  // columns, the last at 12, past the right bound of 10.
  grid.cols = saturated((static_cast<std::int64_t>(grid.width) + grid.step - 1) / grid.step + 1);
  grid.rows = saturated((static_cast<std::int64_t>(grid.height) + grid.step - 1) / grid.step + 1);
  return grid;
}

SampleArrays CoverageEngine::wifiSamples(const CoverageGrid& grid, WifiLevel mode,
                                         std::span<const std::int32_t> accessPoints) const {
  const std::size_t tableSize = survey_->accessPoints.size();
  // Numbers outside the access-point table are dropped and duplicates collapse into one flag.
  std::vector<bool> inSet(tableSize, false);
  for (const std::int32_t ap : accessPoints) {
    if (ap >= 0 && static_cast<std::size_t>(ap) < tableSize) inSet[static_cast<std::size_t>(ap)] = true;
  }
  // The set's members in table order, the order in which other access points
  // join a cell.
  std::vector<std::int32_t> members;
  for (std::size_t index = 0; index < tableSize; ++index) {
    if (inSet[index]) members.push_back(static_cast<std::int32_t>(index));
  }
  const auto isMember = [&](std::int32_t ap) {
    return ap >= 0 && static_cast<std::size_t>(ap) < tableSize && inSet[static_cast<std::size_t>(ap)];
  };

  const std::int64_t step = std::max(grid.step, 1);
  // Sample cells are ceil(W / step) across, one fewer than the grid's columns, numbered row by
  // row: W 11 at step 3 gives 4 across, and a point at (7, 4) falls in cell 1 x 4 + 2 = 6.
  const std::int64_t cellsAcross = (static_cast<std::int64_t>(grid.width) + step - 1) / step;
  SampleCells cells;
  // The first reading of each table entry at the current point, -1 for none.
  std::vector<std::int32_t> readingOf(tableSize, -1);

  for (const DataPoint& point : survey_->points) {
    if (!point.isData() || !point.hasWifi()) continue;
    const std::int64_t relativeX = static_cast<std::int64_t>(toDisplayUnitsRounded(point.position.x, unit_)) - grid.xMin;
    const std::int64_t relativeY = static_cast<std::int64_t>(toDisplayUnitsRounded(point.position.y, unit_)) - grid.yMin;
    if (relativeX < 0 || relativeY < 0 || relativeX >= grid.width || relativeY >= grid.height) continue;
    const std::int64_t cell = (relativeY / step) * cellsAcross + relativeX / step;
    const auto sampleX = static_cast<float>(relativeX);
    const auto sampleY = static_cast<float>(relativeY);

    if (isMember(point.associatedAp)) {
      // The value follows the mode, but the sample carries the signal in either mode, since cells
      // rank access points by signal.
      const std::int32_t dbm = mode == WifiLevel::Signal ? point.signalDbm : point.noiseDbm;
      cells.insert(cell, ValueSample{sampleX, sampleY, associatedLevel(dbm), point.signalDbm, point.associatedAp});
    }

    if (point.readings.empty()) continue;
    // Walking backwards lets earlier readings overwrite later ones, so each access point ends with
    // the index of its first reading at this point.
    for (std::size_t r = point.readings.size(); r-- > 0;) {
      const std::int32_t ap = point.readings[r].apNumber;
      if (ap >= 0 && static_cast<std::size_t>(ap) < tableSize) {
        readingOf[static_cast<std::size_t>(ap)] = static_cast<std::int32_t>(r);
      }
    }
    for (const std::int32_t ap : members) {
      if (ap == point.associatedAp) continue;
      // A member not heard here still gets a sample of level 0 and -100 dBm, pulling the surface
      // towards the floor.
      ValueSample sample{sampleX, sampleY, 0.0f, -100, ap};
      const std::int32_t reading = readingOf[static_cast<std::size_t>(ap)];
      if (reading >= 0) {
        const ApReading& heard = point.readings[static_cast<std::size_t>(reading)];
        sample.value = readingLevel(mode == WifiLevel::Signal ? heard.signalDbm : heard.noiseDbm);
        sample.signalDbm = heard.signalDbm;
      }
      cells.insert(cell, sample);
    }
    // Clearing only the entries this point set returns readingOf to all -1 without refilling the
    // whole table for every point.
    for (const ApReading& heard : point.readings) {
      if (heard.apNumber >= 0 && static_cast<std::size_t>(heard.apNumber) < tableSize) {
        readingOf[static_cast<std::size_t>(heard.apNumber)] = -1;
      }
    }
  }

  // Only after every point has been added does each cell drop the samples of all but its strongest
  // access point.
  cells.keepStrongestAccessPoint();
  return cells.sampleArrays();
}

SampleArrays CoverageEngine::spectrumSamples(const CoverageGrid& grid, SpectrumReduction reduction,
                                             const SpectrumBinMask& mask) const {
  SampleArrays samples;
  // Spectrum positions stay unrounded, but the origin is the grid's rounded xMin and yMin, so
  // offsets share the grid points' frame.
  const auto xMin = static_cast<float>(grid.xMin);
  const auto yMin = static_cast<float>(grid.yMin);
  for (const DataPoint& point : survey_->points) {
    if (!point.isData() || !point.hasSpectrum()) continue;
    const SelectedBinAmplitudes amplitudes = selectedBinAmplitudes(point, mask, true, true);
    if (amplitudes.count == 0) continue;
    // An amplitude of -85 dBm gives level 15; one of -120 dBm would give -20 and is raised to 0.
    const float level = std::max(amplitudes.value(reduction) + kDbmOffset, 0.0f);
    samples.add(toDisplayUnitsExact(point.position.x, unit_) - xMin, toDisplayUnitsExact(point.position.y, unit_) - yMin,
                level);
  }
  return samples;
}

Result<CoverageGrid, CoverageError> CoverageEngine::approximate(const CoverageGrid& layout,
                                                                const SampleArrays& samples) {
  Job silent;
  return approximate(layout, samples, silent);
}

Result<CoverageGrid, CoverageError> CoverageEngine::approximate(const CoverageGrid& layout,
                                                                const SampleArrays& samples, Job& job) {
  // The approximation is most of the work; the grid's rows the rest.
  job.setSteps(10);
  const ApproximationDomain domain = approximationDomain(layout.width, layout.height);
  Job approximation = job.part(9);
  auto lattice = approximateMultilevelBSpline(samples, domain, approximation);
  // A cancel stays a cancel; every other failure of the approximation is reported as AreaTooLarge.
  if (!lattice) return lattice.error() == GridError::Cancelled ? CoverageError::Cancelled : CoverageError::AreaTooLarge;

  CoverageGrid grid = layout;
  // Negative counts are read as 0, so the reservation and loops stay empty instead of wrapping to
  // a huge size_t.
  const std::int32_t cols = std::max(layout.cols, 0);
  const std::int32_t rows = std::max(layout.rows, 0);
  const auto points = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
  grid.gx.clear();
  grid.gy.clear();
  grid.gz.clear();
  grid.gx.reserve(points);
  grid.gy.reserve(points);
  grid.gz.reserve(points);
  // Start values beyond any level so the first level replaces both; a grid with zero rows or
  // columns keeps them.
  grid.zMin = 9999999.0f;
  grid.zMax = -9999999.0f;
  const std::int64_t step = std::max(layout.step, 1);
  Job filling = job.part();
  filling.setSteps(rows);
  for (std::int32_t r = 0; r < rows; ++r) {
    // Checked before each row; a cancel returns no grid at all, not the rows already filled.
    if (filling.cancelled()) return CoverageError::Cancelled;
    for (std::int32_t c = 0; c < cols; ++c) {
      float z = surfaceAtGridPoint(lattice.value(), domain, layout.step, c, r);
      // Never below the floor, so that no tent touches the ground and a
      // value that is not a number cannot reach a picture or a height.
      if (!(z >= kCoverageFloorLevel)) z = kCoverageFloorLevel;
      grid.zMin = std::min(grid.zMin, z);
      grid.zMax = std::max(grid.zMax, z);
      // Computed in 64 bits before converting, so c x step cannot overflow 32 bits.
      grid.gx.push_back(static_cast<float>(layout.xMin + c * step));
      grid.gy.push_back(static_cast<float>(layout.yMin + r * step));
      grid.gz.push_back(z);
    }
    filling.step();
  }
  return grid;
}

std::optional<CoverageLocation> CoverageEngine::estimateLocation(const CoverageGrid& grid) const {
  const auto estimate = estimateApLocation(grid.gx, grid.gy, grid.gz);
  if (!estimate) return std::nullopt;
  // The marker height is the surface height at the estimate, scaled by this engine's metres per
  // level.
  return CoverageLocation{estimate->x, estimate->y, coverageHeightAt(grid, estimate->x, estimate->y, metresPerLevel_)};
}

SpectrumBinMask allSpectrumBins() {
  SpectrumBinMask mask;
  mask.band24.fill(true);
  mask.band5.fill(true);
  return mask;
}

SpectrumBinMask channelSpectrumBins(const ChannelRow& row) {
  SpectrumBinMask mask;
  if (isBand5Row(row)) {
    if (const auto bins = channelBins5(row)) {
      // Marks the inclusive bin range first..last, stopping at the band's size so a range reaching
      // past it marks only bins that exist.
      for (std::size_t bin = bins->first; bin <= bins->last && bin < mask.band5.size(); ++bin) mask.band5[bin] = true;
    }
  } else if (const auto bins = channelBins24(row.channel)) {
    // A 2.4 GHz row is looked up by its channel number alone.
    for (std::size_t bin = bins->first; bin <= bins->last && bin < mask.band24.size(); ++bin) mask.band24[bin] = true;
  }
  return mask;
}

}  // namespace corvanta
