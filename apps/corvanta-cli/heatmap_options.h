// The options of corvanta-cli heatmap and the checks CLI11 cannot make
// alone: the number lists (--channels, --freq, --area, --z-range, --size)
// and what the options ask of the survey (--aps, the spectrum's bands).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/graph_options.h"
#include "common/survey.h"

namespace corvanta::cli {

struct HeatmapOptions {
  std::string input;
  std::string output;
  ValueKind value = ValueKind::SignalLevel;
  std::optional<SpectrumReduction> spectrum;
  std::string channels;
  std::string frequencies;
  bool ignore24 = false;
  bool ignore5 = false;
  std::string aps = "Associated";
  bool apsGiven = false;
  CellSamples cells = CellSamples::StrongestAccessPoint;
  bool cellsGiven = false;
  int detail = 13;
  int regions = 10;
  DisplayUnit units = DisplayUnit::Feet;
  std::string area;
  std::string zRange;
  std::string size = "800x800";
  bool estimate = false;
  std::string gridCsv;
  bool overwrite = false;
  bool json = false;
};

enum class Band { Band24, Band5 };

// Numbers separated by `separator`, each a whole number; nothing when the
// text is not exactly `count` of them.
std::optional<std::vector<std::int32_t>> parseIntegers(const std::string& text, char separator, std::size_t count);

// The band of the sweeps that hold every MHz of a range, or nothing when no
// single band does.
std::optional<Band> bandOfRange(std::int32_t startMhz, std::int32_t endMhz);

// What the options ask of the survey that it does not hold: an access point
// that --aps names, or sweeps of the bands a spectrum graph reads.
std::optional<std::string> surveyProblem(const GraphOptions& options, const Survey& survey);

// The option values that CLI11 cannot check alone; a message for the first
// that is wrong.
std::optional<std::string> buildGraphOptions(const HeatmapOptions& in, GraphOptions& options, int& width, int& height);

}  // namespace corvanta::cli
