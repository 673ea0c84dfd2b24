#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/graph_options.h"
#include "common/survey.h"

namespace corvanta {

// The rectangle a graph covers, in whole display units, bounds included:
// xMin <= xMax, yMin <= yMax, y towards the top of the map.
struct GraphedArea {
  std::int32_t xMin = 0;
  std::int32_t xMax = 0;
  std::int32_t yMin = 0;
  std::int32_t yMax = 0;
  std::int64_t width() const { return static_cast<std::int64_t>(xMax) - xMin + 1; }
  std::int64_t height() const { return static_cast<std::int64_t>(yMax) - yMin + 1; }
  friend bool operator==(const GraphedArea&, const GraphedArea&) = default;
};

// Interpolation inputs as three parallel arrays: positions relative to the
// graphed area's origin (display units) and the value at each.
struct SampleArrays {
  std::vector<float> x;
  std::vector<float> y;
  std::vector<float> value;
  std::size_t size() const { return value.size(); }
  void add(float sampleX, float sampleY, float sampleValue) {
    x.push_back(sampleX);
    y.push_back(sampleY);
    value.push_back(sampleValue);
  }
  friend bool operator==(const SampleArrays&, const SampleArrays&) = default;
};

// One Wi-Fi sample while it sits in its cell.
struct ValueSample {
  float x = 0.0f;              // relative to the area's origin, display units
  float y = 0.0f;
  float value = 0.0f;
  std::int32_t signalDbm = -100;   // -100 when the access point was not heard
  std::int32_t apIndex = -1;       // the survey's access-point number
  friend bool operator==(const ValueSample&, const ValueSample&) = default;
};

// The predefined access-point groups of "APsToInclude", and List for a list
// of access-point keys.
enum class ApGroup { All, Associated, NonAssociated, Networked, NonNetworked, List };

// The parsed "APsToInclude" text: one group name, or access-point keys
// separated by spaces.
class ApFilter {
 public:
  ApFilter() = default;
  // Splits at spaces, dropping empty pieces. The first entry decides the
  // group; an empty text counts as "All", as the selection dialog shows it.
  static ApFilter parse(std::string_view apsToInclude);

  ApGroup group() const { return group_; }
  const std::vector<std::string>& entries() const { return entries_; }
  // Exactly one entry and it contains ':': one access point named by its MAC
  // address.
  bool namesOneAccessPoint() const;

 private:
  ApGroup group_ = ApGroup::All;
  std::vector<std::string> entries_;
};

// The access points that were the associated one at some Wi-Fi data point.
class NetworkedSet {
 public:
  static NetworkedSet of(const Survey& survey);
  bool contains(std::int32_t apIndex) const;

 private:
  std::vector<bool> members_;
};

// A filter bound to one survey, made once per graph: the networked set or a
// list's matched access points are worked out here.
class ApSelection {
 public:
  ApSelection(const ApFilter& filter, const Survey& survey);

  // Whether a sample of access point `apIndex` counts; `associated` says
  // whether it is the data point's associated access point.
  bool accepts(bool associated, std::int32_t apIndex) const;

 private:
  ApGroup group_ = ApGroup::All;
  NetworkedSet networked_;       // Networked and NonNetworked
  std::vector<bool> matched_;    // List: by table index
};

inline bool accepts(const ApSelection& selection, bool associated, std::int32_t apIndex) {
  return selection.accepts(associated, apIndex);
}

// The counters of a data point that value kinds 3 to 7 read.
struct WifiCounters {
  std::int32_t receiveErrors = 0;
  std::int32_t transmitErrors = 0;
  std::int32_t collisions = 0;
  std::int32_t multipleCollisions = 0;
  std::int32_t roundTripMs = 0;
};

WifiCounters countersOf(const DataPoint& point);

// The value of one point or reading: signal - noise (never below 0), signal
// + 100 or noise + 100 (never below 0), or one of the point's counters.
std::int32_t wifiValue(ValueKind kind, std::int32_t signalDbm, std::int32_t noiseDbm, const WifiCounters& counters);

// Samples gathered per square cell of the graphed area, kept in the order
// that decides both the output order and which access point is strongest.
class SampleCells {
 public:
  // Adds a sample to cell `cell`. A sample goes directly after the first
  // sample of its access point in the cell, or to the head of the cell when
  // the cell holds none, so each access point's samples stay together.
  void insert(std::int64_t cell, const ValueSample& sample);

  // In each cell keeps only the access point whose samples have the highest
  // average signal (integer mean, truncated); on a tie the one nearer the
  // head of the cell wins.
  void keepStrongestAccessPoint();

  // The samples of every cell, cells in ascending number, each in its order.
  std::vector<ValueSample> samples() const;
  // The same, as interpolation inputs.
  SampleArrays sampleArrays() const;

 private:
  struct Run {
    std::int32_t apIndex = 0;
    std::vector<ValueSample> samples;   // in insertion order
  };
  template <typename Visit>
  void forEachSample(Visit&& visit) const;
  std::size_t size() const;

  // A cell's runs in the order they were started; the newest is the head.
  std::map<std::int64_t, std::vector<Run>> cells_;
};

// Wi-Fi samples of a graph: data points with Wi-Fi inside the area (positions
// rounded to display units), the associated access point's sample and, for
// the signal-to-noise, signal and noise values, one sample per other accepted
// access point of the table (0 where it was not heard), reduced to the
// strongest access point of each cell of side `step` unless all are kept.
// `step` is at least 1.
SampleArrays extractWifiSamples(const Survey& survey, const GraphOptions& options, const GraphedArea& area,
                                std::int32_t step);

// The sweep bins a spectrum graph looks at.
struct SpectrumBinMask {
  std::array<bool, kSweepBins24> band24{};
  std::array<bool, kSweepBins5> band5{};
  friend bool operator==(const SpectrumBinMask&, const SpectrumBinMask&) = default;
};

// A point's sweep amplitudes at the selected bins of a mask: the largest, the
// sum and how many there were.
struct SelectedBinAmplitudes {
  int largestDbm = 0;
  std::int64_t sumDbm = 0;
  std::size_t count = 0;
  // The largest amplitude, or the mean as a single-precision value; only
  // meaningful when count is above 0.
  float value(SpectrumReduction reduction) const;
};

// Collects the amplitudes of the selected bins of the point's 2.4 GHz sweep
// (when `use24` and the point has one), then of its 5 GHz sweep (when `use5`
// and the point has one). A sweep shorter than its band gives only the bins
// it holds.
SelectedBinAmplitudes selectedBinAmplitudes(const DataPoint& point, const SpectrumBinMask& mask, bool use24,
                                            bool use5);

// The bins of the options' frequency range (a range that leaves its band is
// cut to the band) or of its channels.
SpectrumBinMask buildSpectrumBinMask(const GraphOptions& options);

// Spectrum samples: one per data point with a sweep inside the area
// (positions converted exactly), valued at the maximum or the average of the
// selected bins plus 117, so that the sweep floor of -117 dBm is 0. A point
// none of whose selected bins was swept (or whose bands are ignored) has no
// value and gives no sample.
SampleArrays extractSpectrumSamples(const Survey& survey, const GraphOptions& options, const GraphedArea& area,
                                    const SpectrumBinMask& mask);

// The dBm offset of spectrum sample values.
inline constexpr float kSpectrumOffsetDb = 117.0f;

}  // namespace corvanta
