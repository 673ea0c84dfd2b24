#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/length_unit.h"
#include "spectrum/channel_selection.h"

namespace corvanta {

// The distance unit the report program shows: the setting "Units" (0 feet,
// any other value metres).
enum class DisplayUnit { Feet, Metres };

constexpr DisplayUnit displayUnitFromSetting(int units) { return units == 0 ? DisplayUnit::Feet : DisplayUnit::Metres; }

constexpr LengthUnit lengthUnitOf(DisplayUnit unit) {
  return unit == DisplayUnit::Feet ? LengthUnit::Feet : LengthUnit::Metres;
}

// Millimetres in the display unit, rounded to the nearest whole unit
// (floor(mm x factor + 0.5)); used for Wi-Fi positions and graph bounds.
inline std::int32_t toDisplayUnitsRounded(std::int32_t mm, DisplayUnit unit) {
  return convertLengthRounded(mm, LengthUnit::Millimetres, lengthUnitOf(unit));
}

// Millimetres in the display unit as a single-precision value, not rounded;
// used for spectrum positions and the collection area.
inline float toDisplayUnitsExact(std::int32_t mm, DisplayUnit unit) {
  return convertLength(static_cast<float>(mm), LengthUnit::Millimetres, lengthUnitOf(unit));
}

// The value a contour graph shows ("ValueToPlot").
enum class ValueKind : int {
  SignalToNoise = 0,
  SignalLevel = 1,
  NoiseLevel = 2,
  ReceiveErrors = 3,
  TransmitErrors = 4,
  Collisions = 5,
  MultipleCollisions = 6,
  RoundTripTime = 7,
};

// Signal and noise levels travel through the interpolation as dBm + 100, so
// that an access point not heard (0) is the floor of the surface.
constexpr bool carriesDbmOffset(ValueKind kind) {
  return kind == ValueKind::SignalLevel || kind == ValueKind::NoiseLevel;
}
inline constexpr float kDbmOffset = 100.0f;

// Which samples a Wi-Fi cell keeps ("DataPointsIncluded").
enum class CellSamples : int { StrongestAccessPoint = 0, All = 1 };

// Where the graphed value comes from ("TypeWiFi").
enum class ValueSource : int { Wifi = 0, Spectrum = 1 };

// How a spectrum point's selected bins become one value ("SpecValueGraphedMax").
enum class SpectrumReduction : int { Maximum = 0, Average = 1 };

// Which rectangle a graph covers ("GraphSizeFP").
enum class GraphSize : int { SameAsSurveyMap = 0, CollectionArea = 1, UserDefined = 2 };

enum class GraphDimension { TwoD, ThreeD };

// A Windows colour 0x00BBGGRR meaning "no colour".
inline constexpr std::uint32_t kNoColour = 0xFF000000u;

// The contour options of a graph, as the graph item's keys hold them.
struct ContourOptions {
  int regions = 10;                       // "ContourRegions", 1..255
  std::int32_t thresholdLeft = 0;      // "LegendThresLeft", in the plotted unit
  std::int32_t thresholdRight = 0;     // "LegendThresRight"
  // "LegendColor1" .. "LegendColor3", 0x00BBGGRR or kNoColour.
  std::array<std::uint32_t, 3> legendColours = {0x000080u, 0x408000u, 0x804000u};
  friend bool operator==(const ContourOptions&, const ContourOptions&) = default;
};

// Everything the value extraction, the grid and the contour scale need of a
// contour graph. The graph item fills it from its keys; the defaults are the
// keys' defaults of a new 2D contour graph. Lengths are millimetres whatever
// the display unit.
struct GraphOptions {
  GraphDimension dimension = GraphDimension::TwoD;
  // The graph background shows the survey map (types 4 and 5 of a 2D graph,
  // after the item has decided an unset type).
  bool surveyMapBackground = false;
  DisplayUnit displayUnit = DisplayUnit::Feet;

  ValueKind valueToPlot = ValueKind::SignalLevel;
  std::string apsToInclude = "Associated";
  CellSamples dataPointsIncluded = CellSamples::StrongestAccessPoint;

  ValueSource source = ValueSource::Wifi;
  SpectrumReduction spectrumReduction = SpectrumReduction::Maximum;
  SpectrumSelection spectrum;   // channels or range, and the two ignore flags

  GraphSize graphSize = GraphSize::SameAsSurveyMap;
  std::int32_t xAxisRangeMinMm = 0;   // 0, 0: the whole collection area
  std::int32_t xAxisRangeMaxMm = 0;
  std::int32_t yAxisRangeMinMm = 0;
  std::int32_t yAxisRangeMaxMm = 0;
  std::int32_t zAxisRangeMin = 0;     // in the plotted unit; 0, 0: unbounded
  std::int32_t zAxisRangeMax = 0;

  int detailLevel = 13;               // 1 ("Low") .. 25 ("High")
  ContourOptions contour;
};

}  // namespace corvanta
