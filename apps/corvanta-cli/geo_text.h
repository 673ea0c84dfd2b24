#pragma once

#include <string>

#include "common/georeference.h"

namespace corvanta::cli {

// The geo-reference as one line of text: "x 1500 mm, y -2500 mm at latitude
// 37.774929, longitude -122.419416" (the angles as the survey file holds
// them), or "none" when the survey has none.
std::string geoReferenceText(const GeoReference& reference);

}  // namespace corvanta::cli
