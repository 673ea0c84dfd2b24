#pragma once

#include <cstddef>
#include <string>

#include "common/result.h"
#include "imaging/image.h"
#include "survey/sim/site.h"

namespace corvanta::sim {

// Largest floor plan we draw. The plan is later read back as the survey's map
// picture, so it must stay within what decoders accept by default.
inline constexpr std::size_t kMaxFloorPlanPixels = kDefaultDecodePixelLimit;

// Colours of the drawing: a white sheet, near-black walls, and a lighter
// steel blue for walls of a material named "glass" (any letter case), which
// stays readable at the one pixel most glass is drawn with.
inline constexpr Bgra kFloorPlanBackground = Bgra::rgb(255, 255, 255);
inline constexpr Bgra kFloorPlanWall = Bgra::rgb(38, 38, 38);
inline constexpr Bgra kFloorPlanGlass = Bgra::rgb(70, 125, 170);

struct FloorPlanSize {
  int widthPx = 0;
  int heightPx = 0;
  friend bool operator==(const FloorPlanSize&, const FloorPlanSize&) = default;
};

// The size of the plan picture of `map`: its extent in millimetres divided by
// mmPerPixel, each side rounded to the nearest pixel. Refuses, naming the
// cause, a scale or extent that is not a positive number, a side that rounds
// to less than one pixel, and a picture of more than kMaxFloorPlanPixels.
Result<FloorPlanSize, std::string> floorPlanSize(const SiteMap& map);

// Draws the site's walls as an architectural floor plan: an opaque picture
// of floorPlanSize(site.map), white, with every wall a filled rectangle along
// its segment, as thick as its material (at least one pixel) and extended at
// both ends by half that thickness, so that walls meeting at a corner join
// without a notch. Where exactly two walls share an end (within a
// millimetre) and turn there, the corner is mitred instead: the outer edges
// run on until they meet, which for equal walls at a right angle is the same
// square, and at other angles or thicknesses leaves no spur. (A mitre longer
// than three half thicknesses is cut off across its tip.) Door openings are
// the gaps the site leaves between walls.
// Edges are anti-aliased (4 x 4 samples per pixel); where walls overlap the
// samples are merged, so joints show no seams.
//
// Site point (x, y) in metres, y up, lies at pixel column
// x * 1000 / mmPerPixel and row (heightM - y) * 1000 / mmPerPixel, measured
// from the picture's top-left corner.
//
// Besides the refusals of floorPlanSize, refuses a wall naming a material
// the site does not have, a wall whose ends are not finite numbers and a
// material whose thickness is not a finite number.
Result<Image, std::string> renderFloorPlan(const Site& site);

}  // namespace corvanta::sim
