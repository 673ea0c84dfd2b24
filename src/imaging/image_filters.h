#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "imaging/image.h"

namespace corvanta {

// ---- Resizing ----

// `source` scaled to `width` x `height` by bilinear interpolation of all four
// channels, with pixel centres aligned: output column x samples the source at
// (x + 0.5) * sourceWidth / width - 0.5 (rows likewise), clamped to the first
// and last pixel centres, and each channel is rounded to the nearest value
// (halves up). The same size gives an equal image; a one-pixel source gives
// a picture of its colour. Refuses an empty source and a side below 1.
Result<Image, std::string> resizeBilinear(const Image& source, int width, int height);

// ---- Cropping and regions ----

// Which part of a picture a crop takes and where the part goes in the
// output: source columns left .. right - 1 and rows top .. bottom - 1, copied
// with their top-left corner at (offsetX, offsetY) of the output.
struct CropBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int offsetX = 0;
  int offsetY = 0;

  friend bool operator==(const CropBox&, const CropBox&) = default;
};

// The crop box of a `width` x `height` picture for edges given as fractions
// of its width (left, right) and height (top, bottom). Fractions below 0 or
// above 1 reach beyond the picture: the box keeps to the picture, and the
// part cut off on the left or top becomes the offset of the copy, so that
// the picture keeps its place in the output:
//   left = max(0, trunc(l * W)), right  = min(W, trunc(r * W)),
//   top  = max(0, trunc(t * H)), bottom = min(H, trunc(b * H)),
//   offsetX = max(0, trunc(-l * W)), offsetY = max(0, trunc(-t * H)).
// Products beyond the range of int saturate; a NaN fraction counts as 0.
// The box is empty (right <= left or bottom <= top) when the fractions
// leave nothing of the picture.
CropBox cropBoxForFractions(int width, int height, double left, double top, double right, double bottom);

// A picture of `outputWidth` x `outputHeight` holding source columns
// left .. right - 1 and rows top .. bottom - 1 with their top-left corner at
// (offsetX, offsetY); the copy is clipped to both pictures, so that nothing
// outside either is read or written, and an empty or inverted box copies
// nothing. Every output pixel the copy does not reach has the colour of the
// source's top-left pixel. Refuses an empty source and an output side below 1.
Result<Image, std::string> cropPlus(const Image& source, int outputWidth, int outputHeight, int offsetX, int offsetY,
                                    int left, int top, int right, int bottom);

// Same, with the box and offset of a CropBox.
Result<Image, std::string> cropPlus(const Image& source, int outputWidth, int outputHeight, const CropBox& box);

// A copy of columns left .. right - 1 and rows top .. bottom - 1 of `source`.
// Refuses an empty rectangle and one reaching outside the picture.
Result<Image, std::string> getRegion(const Image& source, int left, int top, int right, int bottom);

// Copies `region` into `target` with its top-left corner at (x, y), in
// place; the parts falling outside `target` are left out. `region` may be
// `target` itself.
void setRegion(Image& target, const Image& region, int x, int y);

// ---- Colour histogram ----

// A cell of the colour histogram: the top five bits (value div 8) of red,
// green and blue, 32 x 32 x 32 cells in all. Alpha is not counted.
struct ColourCell {
  int red = 0;
  int green = 0;
  int blue = 0;

  friend bool operator==(const ColourCell&, const ColourCell&) = default;
};

// The cell a colour falls in.
ColourCell colourCellOf(Bgra colour);

// The colour standing for a cell: each channel is its cell value * 8 + 3,
// alpha 255.
Bgra referenceColour(ColourCell cell);

// The most frequent cell of a picture and the colour standing for it.
//
// Among cells with the same count, the one that reached that count first,
// the pixels being counted row by row from the top-left, wins: the leader
// changes only when a cell's count becomes strictly greater than the
// leader's. An empty picture gives cell (0, 0, 0) with a count of 0.
struct DominantColour {
  ColourCell cell;
  Bgra reference;
  std::uint64_t count = 0;  // pixels in the cell
};

DominantColour dominantColour(const Image& image);

// Sum of the absolute red, green and blue differences below which a map
// pixel counts as the map's background.
inline constexpr int kBackgroundColourDistance = 30;

// Whether a map pixel belongs to the background of colour `reference`:
// |red - red_ref| + |green - green_ref| + |blue - blue_ref| below
// kBackgroundColourDistance. Alpha is not compared.
bool isMapBackground(Bgra pixel, Bgra reference);

// ---- Map overlay ----

// How a map is laid over chart pixels.
struct OverlayPlan {
  // Background map pixels leave the chart pixel as it is.
  bool transparentBackground = false;
  // Other map pixels replace the chart pixel (else they are blended).
  bool copyForeground = false;
  // Share of the map in a blended pixel, 0 to 100.
  int mapWeightPercent = 50;

  friend bool operator==(const OverlayPlan&, const OverlayPlan&) = default;
};

// The plan chosen automatically from the share of background pixels in the
// map (whole percent, rounded down): from 90, a transparent background and a
// copied drawing; from 70 to 89, a transparent background and a drawing
// blended half and half; below 70, every pixel blended half and half.
OverlayPlan automaticOverlayPlan(unsigned backgroundSharePercent);

// Lays `map` over `chartRegion` (same size), in place. The map's background
// is the colour of its dominantColour() cell, as isMapBackground() decides.
//
// With `autoDetect`, automaticOverlayPlan() of the background's share decides
// everything and `mapWeightPercent` and `transparentBackground` are not used.
// Without it, the background is transparent when `transparentBackground` is
// set and every other pixel is blended with the map weighing
// `mapWeightPercent` (clamped to 0 .. 100).
//
// A transparent background pixel keeps the chart pixel; a copied map pixel
// replaces it; a blended pixel gets (chart * (100 - weight) + map * weight)
// div 100 in red, green and blue. Copied and blended pixels are opaque.
//
// Returns the reason of a refusal (pictures of different sizes), or nothing.
std::optional<std::string> overlay(Image& chartRegion, const Image& map, int mapWeightPercent,
                                   bool transparentBackground, bool autoDetect);

// ---- Map view hatching ----

// SplitMix64: a small pseudo-random generator giving the same sequence from
// the same seed on every machine.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next();

  // A number below `bound` (at least 1), every value equally likely.
  std::uint64_t below(std::uint64_t bound);

 private:
  std::uint64_t state_;
};

// Number of pixels sampledDominantColour() looks at unless told otherwise.
inline constexpr int kDefaultColourSamples = 50'000;

// The background colour of a picture estimated from `samples` pixels drawn at
// random (SplitMix64 from `seed`, pixel index below width * height, counted
// row by row) into the histogram of dominantColour(), with the same rule for
// ties: the referenceColour() of the most frequent cell. Pixels may be drawn
// more than once. With nothing to count (empty picture, samples below 1) the
// result is referenceColour() of cell (0, 0, 0).
Bgra sampledDominantColour(const Image& image, std::uint64_t seed, int samples = kDefaultColourSamples);

// The colour hatching is drawn in over a `background`: 15 darker in each of
// red, green and blue (not below 0) when any of them is above 126, else 25
// lighter (not above 255). Alpha is kept.
Bgra hatchColour(Bgra background);

}  // namespace corvanta
