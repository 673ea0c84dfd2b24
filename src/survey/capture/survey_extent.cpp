/*
 * Works out the world rectangle the map view scrolls over and judges GPS positions against it. An
 * optional extent starts empty; grow() seeds it from the first point it is given and widens it
 * with include() after that. The extent takes in the data points, both corners of each marker's
 * label box and, when shown, the map image's corners. offset() adds to coordinates in 64 bits and
 * clamps the result, so a label or image corner near the int32 limits stays in range instead of
 * wrapping.
 */
#include "survey/capture/survey_extent.h"

#include <algorithm>

namespace corvanta {

// Because y points up, top takes the larger y and bottom the smaller.
void SurveyExtent::include(WorldPoint point) {
  left = std::min(left, point.x);
  right = std::max(right, point.x);
  top = std::max(top, point.y);
  bottom = std::min(bottom, point.y);
}

bool SurveyExtent::contains(WorldPoint point) const {
  return point.x >= left && point.x <= right && point.y <= top && point.y >= bottom;
}

namespace {

void grow(std::optional<SurveyExtent>& extent, WorldPoint point) {
  if (extent) {
    extent->include(point);
  } else {
    // The first point gives a rectangle of zero size, listed in field order left, top, right,
    // bottom.
    extent = SurveyExtent{point.x, point.y, point.x, point.y};
  }
}

WorldPoint offset(WorldPoint point, std::int64_t dx, std::int64_t dy) {
  const auto clamp = [](std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN + 1, INT32_MAX));
  };
  return WorldPoint{clamp(point.x + dx), clamp(point.y + dy)};
}

void includeLabels(std::optional<SurveyExtent>& extent, const MarkerList& list, LabelHalfSizeMm label) {
  for (const MapMarker& marker : list.markers()) {
    // These are two opposite corners of a box centred on the marker. For a marker at (100, 200)
    // with half size (30, 10), the corners (70, 210) and (130, 190) are added.
    grow(extent, offset(marker.position, -label.width, label.height));
    grow(extent, offset(marker.position, label.width, -label.height));
  }
}

}  // namespace

std::optional<SurveyExtent> computeSurveyExtent(const Survey& survey, bool mapDisplayable, LabelHalfSizeMm label) {
  std::optional<SurveyExtent> extent;
  for (const DataPoint& point : survey.points) {
    if (point.isData()) grow(extent, point.position);
  }
  includeLabels(extent, survey.referencePoints, label);
  includeLabels(extent, survey.apLocations, label);
  const MapCalibration& map = survey.calibration;
  // The image rectangle counts only when both upper-left coordinates are set and neither size is
  // negative.
  if (mapDisplayable && map.xUpperLeft != kUnsetCoordinate && map.yUpperLeft != kUnsetCoordinate &&
      map.widthMm >= 0 && map.heightMm >= 0) {
    const WorldPoint upperLeft{map.xUpperLeft, map.yUpperLeft};
    grow(extent, upperLeft);
    // The lower-right corner is x + width and y − height, since y grows upward.
    grow(extent, offset(upperLeft, map.widthMm, -static_cast<std::int64_t>(map.heightMm)));
  }
  return extent;
}

bool gpsPositionInRange(const std::optional<SurveyExtent>& extent, WorldPoint position) {
  if (!extent) return true;
  // Ten times the extent about its centre: the tolerance does not depend on
  // where the map lies relative to the world origin.
  const std::int64_t centreX = (static_cast<std::int64_t>(extent->left) + extent->right) / 2;
  const std::int64_t centreY = (static_cast<std::int64_t>(extent->top) + extent->bottom) / 2;
  // Five times the full width is half of ten times the width. For left 0 and right 100, the centre
  // is 50 and x from −450 to 550 is accepted. An extent built from a single point accepts only
  // that exact x and y.
  const std::int64_t halfWidth = 5 * (static_cast<std::int64_t>(extent->right) - extent->left);
  const std::int64_t halfHeight = 5 * (static_cast<std::int64_t>(extent->top) - extent->bottom);
  return position.x >= centreX - halfWidth && position.x <= centreX + halfWidth &&
         position.y >= centreY - halfHeight && position.y <= centreY + halfHeight;
}

}  // namespace corvanta
