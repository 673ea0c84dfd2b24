#pragma once

#include <cstdint>
#include <optional>

#include "common/survey.h"

namespace corvanta {

// The world rectangle the map view scrolls over, in millimetres, y up
// (top >= bottom).
struct SurveyExtent {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  void include(WorldPoint point);
  bool contains(WorldPoint point) const;
  friend bool operator==(const SurveyExtent&, const SurveyExtent&) = default;
};

// Half the size of a marker label on the map, in millimetres (it depends on
// the view's font and zoom).
struct LabelHalfSizeMm {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The union of the Data points (SegmentEnds excluded), every marker's label
// box, and, when the map is displayable, the image rectangle. Nothing for a
// survey with none of them.
std::optional<SurveyExtent> computeSurveyExtent(const Survey& survey, bool mapDisplayable, LabelHalfSizeMm label);

// Whether a GPS position is close enough to the survey area to be believed:
// inside the extent grown to ten times its width and height about its
// centre. Without an extent every position is believed.
bool gpsPositionInRange(const std::optional<SurveyExtent>& extent, WorldPoint position);

}  // namespace corvanta
