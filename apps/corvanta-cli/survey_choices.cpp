#include "survey_choices.h"

#include <algorithm>

namespace corvanta::cli {
namespace {

// The spectrum graphs read a sweep only at a data point flagged as having
// spectrum data.
template <typename HasSweep>
bool anyPointWithSweep(const Survey& survey, HasSweep hasSweep) {
  return std::any_of(survey.points.begin(), survey.points.end(), [&](const DataPoint& point) {
    return point.isData() && point.hasSpectrum() && hasSweep(point);
  });
}

}  // namespace

std::string accessPointKeysText(const Survey& survey, std::size_t limit) {
  if (survey.accessPoints.empty()) return "none";
  std::string text;
  const std::size_t shown = std::min(limit, survey.accessPoints.size());
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text += ' ';
    text += survey.accessPoints[i].key;
  }
  if (shown < survey.accessPoints.size()) {
    text += " and " + std::to_string(survey.accessPoints.size() - shown) + " more";
  }
  return text;
}

bool hasSweeps24(const Survey& survey) {
  return anyPointWithSweep(survey, [](const DataPoint& point) { return static_cast<bool>(point.sweep24); });
}

bool hasSweeps5(const Survey& survey) {
  return anyPointWithSweep(survey, [](const DataPoint& point) { return static_cast<bool>(point.sweep5); });
}

std::string sweepBandsText(const Survey& survey) {
  const bool band24 = hasSweeps24(survey);
  const bool band5 = hasSweeps5(survey);
  if (band24 && band5) return "2.4 GHz and 5 GHz sweeps";
  if (band24) return "2.4 GHz sweeps only";
  if (band5) return "5 GHz sweeps only";
  return "no sweeps";
}

}  // namespace corvanta::cli
