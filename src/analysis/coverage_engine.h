#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/graph_options.h"
#include "analysis/value_extraction.h"
#include "common/job.h"
#include "common/result.h"
#include "common/survey.h"
#include "spectrum/channel_table.h"

namespace corvanta {

// The survey program's coverage engine: it lays a grid over the surveyed
// area, turns data points into samples of one level (signal or noise of a set
// of access points, or spectrum interference), fills the grid by the same
// multilevel B-spline approximation as the report graphs, and estimates where
// an access point stands and how high its marker floats. The Google Earth
// export builds tents, overlays and placemarks from it, and the map view its
// coverage overlay.
//
// Levels are dBm + 100, so 0 stands for -100 dBm (an access point not heard).
// Heights are metres above ground: altitude scale x level.

// "Height of Graphs" ("GEAltitudeScale").
enum class AltitudeScale : int {
  OptimizedForSurveyArea = 0,   // "Optimized for this Survey Area"
  BuildingSizedAreas = 1,       // "Suitable for Building-Sized Areas"
  SmallCities = 2,              // "Suitable for Small Cities"
  LargeCities = 3,              // "Suitable for Large Cities"
};

// The setting's value as a choice; anything but 1..3 is the default, the
// scale fitted to the survey area.
AltitudeScale altitudeScaleFromSetting(int setting);

// Metres of height per level unit: 0.5, 20 and 200 for building-sized areas,
// small and large cities; fitted to the survey area, 0.0000033 x the larger
// of the map's width and height in millimetres, never below 0.1 (a map
// without a size gets 0.1).
double altitudeScale(AltitudeScale choice, const MapCalibration& map);

// Which data points bound a grid and carry its samples.
enum class CoverageSource { Wifi, Spectrum };

// Which level of an access point a Wi-Fi grid shows.
enum class WifiLevel { Signal, Noise };

// The lowest level a grid holds: tents never touch the ground, and a
// surface without any sample is flat just above it.
inline constexpr float kCoverageFloorLevel = 0.011f;

// Most points a coverage grid may have; the step search aims below it.
inline constexpr std::int64_t kCoverageGridPointCap = 8000;

// A grid over the surveyed area and, once approximated, its levels.
//
// The area in millimetres (left..right, bottom..top, bounds included) is
// kept: contour pictures and their ground overlays are sized and placed on
// it. Grid point (c, r) lies at (xMin + c x step, yMin + r x step) in the
// user's unit; the arrays hold cols x rows entries, row by row (index
// r x cols + c).
struct CoverageGrid {
  DisplayUnit unit = DisplayUnit::Feet;
  std::int32_t leftMm = 0;
  std::int32_t rightMm = 0;
  std::int32_t bottomMm = 0;
  std::int32_t topMm = 0;

  std::int32_t xMin = 0;   // the area in the user's unit, rounded
  std::int32_t yMin = 0;
  std::int32_t width = 1;  // W = xMax - xMin + 1
  std::int32_t height = 1; // H = yMax - yMin + 1
  std::int32_t step = 1;
  std::int32_t cols = 2;   // (W + step - 1) div step + 1
  std::int32_t rows = 2;   // (H + step - 1) div step + 1

  // Empty until approximated.
  std::vector<float> gx;
  std::vector<float> gy;
  std::vector<float> gz;   // levels, never below kCoverageFloorLevel
  float zMin = 0.0f;
  float zMax = 0.0f;

  std::int64_t areaWidthMm() const { return static_cast<std::int64_t>(rightMm) - leftMm + 1; }
  std::int64_t areaHeightMm() const { return static_cast<std::int64_t>(topMm) - bottomMm + 1; }
  std::int64_t pointCount() const { return static_cast<std::int64_t>(cols) * rows; }
  bool hasLevels() const { return !gz.empty(); }
};

// Why the engine could not make a grid.
enum class CoverageError {
  NoPoints,       // no data point of the grid's kind, and no map to cover instead
  AreaTooLarge,   // the approximation's work arrays could not be allocated
  Cancelled,      // the job was cancelled
};

std::string coverageErrorMessage(CoverageError error);

// The grid step of a detail level for an area of W x H units: for t = 1, 2,
// ... the grid has n = ((W + t - 1) div t + 1) x ((H + t - 1) div t + 1)
// points; the reference size m is n at the first t with n <= 8000 (1
// before). The step is the first t with n <= 100 or n / m <= detail / 100.
// So detail 100 stops at the first grid of at most 8000 points, and lower
// details thin the grid in proportion to that one. `detailLevel` is clamped
// to 1..100; W and H are at least 1.
std::int32_t coverageGridStep(std::int64_t width, std::int64_t height, int detailLevel);

// A location estimate on a coverage grid, with the height of its marker.
struct CoverageLocation {
  std::int32_t x = 0;   // user's unit
  std::int32_t y = 0;
  double heightMetres = 0.0;
  friend bool operator==(const CoverageLocation&, const CoverageLocation&) = default;
};

// The height at (x, y) of the surface of an approximated grid: the grid
// points at the corners of the cell holding (x, y) that lie within
// R = ceil(sqrt(2 step^2)) of it (and inside the grid) pull with weight
// R - distance; the weighted mean level times `metresPerLevel`, or 0 when no
// corner is near enough.
double coverageHeightAt(const CoverageGrid& grid, std::int32_t x, std::int32_t y, double metresPerLevel);

// Thread-safety: the engine reads a snapshot of the survey that nobody
// changes (a new version of the survey is a new snapshot), so engines may
// run on any thread while the document builds its next version; one engine
// is used by one thread at a time.
class CoverageEngine {
 public:
  // `survey` is the snapshot the engine reads, kept alive by the engine (it
  // must not be null); `metresPerLevel` is the altitude scale fixed when the
  // export starts (see altitudeScale()).
  CoverageEngine(std::shared_ptr<const Survey> survey, DisplayUnit unit, double metresPerLevel = 1.0);

  const Survey& survey() const { return *survey_; }

  DisplayUnit unit() const { return unit_; }
  double metresPerLevel() const { return metresPerLevel_; }
  // Height in metres of a level.
  double heightOf(float level) const { return metresPerLevel_ * static_cast<double>(level); }

  // The grid over the data points of `source` (Wi-Fi grids over the points
  // with Wi-Fi, spectrum grids over the points with a sweep, so a survey of
  // sweeps alone still gets its interference grid), widened to the map
  // rectangle when `includeMap` is set and the map is placed and sized. The
  // millimetre bounds are rounded to the user's unit and the step follows
  // coverageGridStep(). Fails with NoPoints when there is nothing to cover.
  Result<CoverageGrid, CoverageError> setupGrid(int detailLevel, bool includeMap,
                                                CoverageSource source = CoverageSource::Wifi) const;

  // Wi-Fi samples of the access points `accessPoints` (survey table
  // numbers; others are ignored) at every Wi-Fi data point, positions rounded
  // to the user's unit relative to (xMin, yMin):
  // - the associated access point, when in the set: its signal (or noise)
  //   clamped into -100..0 dBm, plus 100;
  // - at a point with readings, every other access point of the set: its
  //   reading's signal (or noise) + 100, 0 below -100 dBm; 0 when it was not
  //   heard there (strength -100 dBm).
  // Each cell of side `step` keeps only its strongest access point (by the
  // mean signal of its samples), as the report graphs do. Points outside the
  // grid's area are left out.
  SampleArrays wifiSamples(const CoverageGrid& grid, WifiLevel mode, std::span<const std::int32_t> accessPoints) const;

  // Spectrum samples: at every data point with a sweep, the largest or the
  // mean amplitude of the bins `mask` selects in the sweeps it has, plus 100
  // (0 when below -100 dBm); positions converted exactly to the user's unit
  // relative to (xMin, yMin). A point without any selected bin gives no
  // sample.
  SampleArrays spectrumSamples(const CoverageGrid& grid, SpectrumReduction reduction,
                               const SpectrumBinMask& mask) const;

  // `grid` with its levels: the multilevel B-spline approximation of the
  // samples over W x H units (a domain of more than 2^22 nodes is scaled
  // down), each grid point taking the surface at its own position
  // (surfaceAtGridPoint()); levels below kCoverageFloorLevel are raised to
  // it; zMin and zMax follow the levels.
  static Result<CoverageGrid, CoverageError> approximate(const CoverageGrid& grid, const SampleArrays& samples);

  // The same as a job: the approximation's levels, then the grid's rows; a
  // cancel, looked for at each of them, fails with CoverageError::Cancelled.
  // The levels do not depend on the job.
  static Result<CoverageGrid, CoverageError> approximate(const CoverageGrid& grid, const SampleArrays& samples,
                                                         Job& job);

  // Where the access point of an approximated grid probably stands (the
  // weighted centre of its 20 highest whole levels, as on report graphs),
  // and the height of its marker there; none when the surface is too flat.
  std::optional<CoverageLocation> estimateLocation(const CoverageGrid& grid) const;

 private:
  std::shared_ptr<const Survey> survey_;
  DisplayUnit unit_;
  double metresPerLevel_;
};

// Every bin of both bands: the combined channel set.
SpectrumBinMask allSpectrumBins();

// The bins of one channel-table row (channelBins24 for a 2.4 GHz row,
// channelBins5 for a 5 GHz row); empty for a row outside the sweeps.
SpectrumBinMask channelSpectrumBins(const ChannelRow& row);

}  // namespace corvanta
