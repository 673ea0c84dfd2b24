#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/convex_hull.h"
#include "analysis/graph_options.h"
#include "analysis/value_extraction.h"
#include "chart/chart_model.h"
#include "common/survey.h"
#include "graphs/graph_keys.h"

namespace corvanta {

// The coverage area plot: the area each access point (on each channel or data
// rate), all access points together, or the spectrum analyzer covered, each as
// the convex hull of the data points that belong to it, optionally with the
// survey trail coloured by signal-to-noise ratio and the access points
// labelled.

// Which option made a region; the options run in this order.
enum class CoverageRegionKind { Coverage, Channel, DataRate, AccessPoint, Spectrum };

struct CoverageRegion {
  CoverageRegionKind kind = CoverageRegionKind::Coverage;
  std::string name;             // "Coverage", "Access Point #3 Ch. 6", ...
  std::int32_t accessPoint = -1;  // the survey's access-point number; -1 for none
  std::int32_t channel = -1;      // -1 unless the channel is part of the region's key
  std::int32_t rateMbps = -1;     // -1 unless the data rate is part of the region's key
  // The convex hull of the region's points in whole display units, closed by
  // repeating the first vertex; a single position is one vertex.
  std::vector<IntegerPoint> vertices;
  friend bool operator==(const CoverageRegion&, const CoverageRegion&) = default;
};

struct CoverageRegions {
  std::vector<CoverageRegion> regions;   // in order of creation
  // The extent of the included points (the Wi-Fi points the plot looks at
  // and, when the spectrum coverage is shown, the spectrum points), in whole
  // display units; none when there are no such points.
  std::optional<GraphedArea> extent;
  // The largest signal-to-noise ratio of the included Wi-Fi points, or the
  // largest spectrum value (largest sweep amplitude + 117) of any spectrum
  // point when that is larger; never below 0. The trail colours scale on it.
  std::int32_t snrMax = 0;
};

// Whether a signal passes the "MinSignal" threshold: a threshold of 0 means
// any signal strength.
constexpr bool meetsMinSignal(std::int32_t signalDbm, std::int32_t minSignalDbm) {
  return minSignalDbm == 0 || signalDbm >= minSignalDbm;
}

// "Access Point #%d Ch. %d" ("Ch. ?" for a channel of 0 or below).
std::string channelRegionName(std::int32_t accessPoint, std::int32_t channel);
// "Access Point #%d Rate %.1fMbps"; a stored rate of 6 is 802.11b's 5.5 Mbps.
std::string dataRateRegionName(std::int32_t accessPoint, std::int32_t rateMbps);
// "Access Point #%d", then " (AP%d)" with the label number of the access
// point's location on the map when it has one, then " [SSID/identifier]",
// or " [identifier]" when the SSID is empty, when the table holds the access
// point.
std::string accessPointRegionName(const Survey& survey, std::int32_t accessPoint);

// The regions of an area plot, from the graph's "CoverageArea",
// "ChannelCoverage", "DataRateCoverage", "APCoverage" and
// "SpectrumCoverageYes" options, "APsToInclude" and "MinSignal". Positions
// are converted to `unit` with rounding.
CoverageRegions buildCoverageRegions(const Survey& survey, const GraphKeys& item, DisplayUnit unit);

// The chart component's numbered fill styles, kept as the plot's own
// vocabulary: region k is filled with code (6, 9, 1, 2)[(k mod 56) div 14]
// in colour k mod 14 of the plot's colour table; the "Coverage" region
// with code 11 in 0x5BADFF.
inline constexpr int kCoverageHatchCode = 11;
inline constexpr std::uint32_t kCoverageColour = 0x5BADFF;
int areaPlotHatchCode(std::size_t regionIndex);
std::uint32_t areaPlotColour(std::size_t regionIndex);   // 0x00BBGGRR
// 6 solid, 9 forward diagonal, 1 vertical, 2 backward diagonal, 11 diagonal
// cross (the "Coverage" region lies under all the others, so it must not
// hide them); any other code solid.
HatchStyle hatchStyleOfCode(int code);

// The trail marks of the chart component: a line start at a Wi-Fi point, a
// line start at a point without Wi-Fi, a line end, and a lone point.
enum class TrailMarkCode : int { WifiLineStart = 38, OtherLineStart = 40, LineEnd = 45, LonePoint = 20 };
// The symbol drawn at a trail mark. A line start carries the line itself (the
// annotation's `to` is the line end, which needs no symbol of its own); the
// start of a stretch measured without Wi-Fi (spectrum only) shows a hollow
// dot so that it can be told apart.
AnnotationSymbol trailSymbolOfCode(TrailMarkCode code);

// The colour of a trail point of value `value` (signal-to-noise ratio, or
// spectrum value) on a scale from 0 to `scaleTop`: ten equal steps from red
// (low) through green and blue to black (high). Values below 0 take the
// lowest colour, values beyond the scale the highest.
std::uint32_t trailColour(std::int32_t value, std::int32_t scaleTop);

// The chart of an area plot: the regions as labelled polygons, the survey
// trail ("SurveyTrail") and the access-point labels ("AccessPoints") as
// annotations, and the axes: the extent of the included points (0..10
// without any), replaced by the range keys of a user-defined size or by
// `mapRectangle` for a plot "Same as Survey Map" on the survey map. The
// common look (titles, legend, backgrounds, map picture) is the caller's.
ChartSpec areaPlotChart(const Survey& survey, const GraphKeys& item, DisplayUnit unit,
                        const CoverageRegions& regions, const std::optional<GraphedArea>& mapRectangle);

// The budget of trail marks: the chart component shows at most this many
// annotations, shared between the trail and the access-point labels.
inline constexpr int kAreaPlotAnnotationBudget = 790;

}  // namespace corvanta
