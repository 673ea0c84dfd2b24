/*
 * Pixel operations on Image: bilinear resizing, cropping with a fill around the copied box,
 * cutting out and pasting back rectangles, a 32 x 32 x 32 colour histogram that finds the dominant
 * colour, blending a map picture onto a chart region, and a seeded generator used to sample a
 * picture's colour for hatching. All rectangle copies go through copyClipped(), which clips
 * against both pictures, so callers may pass boxes reaching outside either. overlay() takes its
 * background reference from dominantColour(), and sampledDominantColour() feeds pixels chosen by
 * SplitMix64 into the same CellCounter, so a given image, seed and sample count always give the
 * same colour. Functions that make a picture report failure as an error string.
 */
#include "imaging/image_filters.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace corvanta {

namespace {

std::string sizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

std::string rectangleText(int left, int top, int right, int bottom) {
  return "columns " + std::to_string(left) + " .. " + std::to_string(right) + ", rows " + std::to_string(top) +
         " .. " + std::to_string(bottom);
}

// ---- Resizing ----

// Where one output column (or row) samples the source: between pixels
// `first` and `second`, `weight` of the way towards `second`.
struct Tap {
  int first = 0;
  // Equal to first at the last source pixel, where weight is 0.
  int second = 0;
  double weight = 0.0;
};

// Maps each output pixel centre back onto source pixel centres: (i + 0.5) * scale - 0.5. For 4
// source columns to 2, scale is 2 and positions are 0.5 and 2.5, so output 0 mixes columns 0 and 1
// half each and output 1 mixes 2 and 3. Positions outside the picture, as when enlarging, are
// clamped to its first or last pixel.
std::vector<Tap> bilinearTaps(int sourceSize, int outputSize) {
  std::vector<Tap> taps(static_cast<std::size_t>(outputSize));
  // outputSize must be at least 1 and sourceSize at least 1; resizeBilinear() checks both before
  // calling.
  const double scale = static_cast<double>(sourceSize) / static_cast<double>(outputSize);
  const double last = static_cast<double>(sourceSize - 1);
  for (int i = 0; i < outputSize; ++i) {
    const double position = std::clamp((static_cast<double>(i) + 0.5) * scale - 0.5, 0.0, last);
    Tap& tap = taps[static_cast<std::size_t>(i)];
    tap.first = static_cast<int>(position);  // position >= 0: truncation is floor
    tap.second = std::min(tap.first + 1, sourceSize - 1);
    tap.weight = position - static_cast<double>(tap.first);
  }
  return taps;
}

// a + (b - a) * weight is exactly a when a == b, so that flat areas and
// same-size resizing keep their values.
double lerp(double a, double b, double weight) { return a + (b - a) * weight; }

// ---- Copying rectangles ----

// Copies source columns left .. right - 1, rows top .. bottom - 1 to
// `target` with their top-left corner at (x, y), leaving out whatever lies
// outside either picture. `source` and `target` must be different images.
void copyClipped(const Image& source, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                 Image& target, std::int64_t x, std::int64_t y) {
  assert(&source != &target);
  // Source column sx lands on target column x + (sx - left).
  const std::int64_t x0 = std::max({left, std::int64_t{0}, left - x});
  const std::int64_t x1 = std::min({right, std::int64_t{source.width()}, left - x + target.width()});
  const std::int64_t y0 = std::max({top, std::int64_t{0}, top - y});
  const std::int64_t y1 = std::min({bottom, std::int64_t{source.height()}, top - y + target.height()});
  // Nothing overlaps: no copy.
  if (x1 <= x0 || y1 <= y0) return;
  // Rows have no padding, so the clipped part of each row is one contiguous memcpy.
  const auto bytes = static_cast<std::size_t>(x1 - x0) * 4;
  const auto from = static_cast<std::size_t>(x0) * 4;
  const auto to = static_cast<std::size_t>(x + (x0 - left)) * 4;
  for (std::int64_t sy = y0; sy < y1; ++sy) {
    const auto sourceRow = source.row(static_cast<int>(sy));
    const auto targetRow = target.row(static_cast<int>(y + (sy - top)));
    std::memcpy(targetRow.data() + to, sourceRow.data() + from, bytes);
  }
}

// trunc(value) as an int, saturating at the ends of the range; NaN gives 0.
int truncSaturated(double value) {
  // Tested first because every comparison with NaN is false and the final cast would then be
  // undefined.
  if (std::isnan(value)) return 0;
  // Converting a double outside the int range is undefined, so the ends are handled before the
  // cast.
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(value);
}

// ---- Colour histogram ----

constexpr std::size_t kCellCount = 32 * 32 * 32;

// The top five bits of each channel: red in bits 10 to 14, green 5 to 9, blue 0 to 4. Red 255,
// green 8, blue 7 gives 31 << 10 | 1 << 5 | 0 = 31776.
std::size_t cellIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return (std::size_t{red} >> 3) << 10 | (std::size_t{green} >> 3) << 5 | std::size_t{blue} >> 3;
}

// Counts colours into the 32 x 32 x 32 cells and keeps the leader as it
// goes: a cell takes the lead only when its count becomes strictly greater
// than the leader's, so that of cells with equal counts the one that got
// there first stays ahead.
class CellCounter {
 public:
  // One zeroed counter for each of the 32768 cells.
  CellCounter() : counts_(kCellCount, 0) {}

  void add(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const std::size_t index = cellIndex(red, green, blue);
    const std::uint64_t count = ++counts_[index];
    if (count > leaderCount_) {
      leaderCount_ = count;
      leader_ = index;
    }
  }

  DominantColour result() const {
    DominantColour dominant;
    // Splits the index back into its three five-bit fields, undoing cellIndex().
    dominant.cell = {static_cast<int>(leader_ >> 10), static_cast<int>(leader_ >> 5 & 31),
                     static_cast<int>(leader_ & 31)};
    dominant.reference = referenceColour(dominant.cell);
    dominant.count = leaderCount_;
    return dominant;
  }

 private:
  std::vector<std::uint64_t> counts_;
  // With no colours added the leader stays cell 0 with a count of 0.
  std::size_t leader_ = 0;
  std::uint64_t leaderCount_ = 0;
};

// Weighted average with mapWeight in 0 .. 100, truncated: chart 200, map 100, weight 30 gives (200
// * 70 + 100 * 30) / 100 = 170. A weight outside that range could leave the byte's range.
std::uint8_t blendChannel(std::uint8_t chart, std::uint8_t map, int mapWeight) {
  return static_cast<std::uint8_t>((int{chart} * (100 - mapWeight) + int{map} * mapWeight) / 100);
}

}  // namespace

// ---- Resizing ----

Result<Image, std::string> resizeBilinear(const Image& source, int width, int height) {
  // The taps need a source of at least 1 x 1, so an empty picture is refused before anything is
  // made.
  if (source.empty()) return std::string("cannot resize an empty picture");
  if (width < 1 || height < 1) {
    return "cannot resize a picture to " + sizeText(width, height) + " pixels: both sides must be at least 1";
  }
  auto made = Image::create(width, height, Bgra{});
  if (!made.ok()) return made.error();
  Image output = std::move(made.value());

  // Computed once per axis and reused for every row and column.
  const std::vector<Tap> columns = bilinearTaps(source.width(), width);
  const std::vector<Tap> rows = bilinearTaps(source.height(), height);
  for (int y = 0; y < height; ++y) {
    const Tap& rowTap = rows[static_cast<std::size_t>(y)];
    // Each output row mixes just two source rows, fixed by its tap.
    const std::uint8_t* upper = source.row(rowTap.first).data();
    const std::uint8_t* lower = source.row(rowTap.second).data();
    std::uint8_t* out = output.row(y).data();
    for (const Tap& columnTap : columns) {
      const auto left = static_cast<std::size_t>(columnTap.first) * 4;
      const auto right = static_cast<std::size_t>(columnTap.second) * 4;
      for (std::size_t channel = 0; channel < 4; ++channel) {
        // Interpolates across the columns in both source rows, then between the rows; adding 0.5
        // before truncating rounds to the nearest value, and min() keeps the result within a byte.
        const double top = lerp(upper[left + channel], upper[right + channel], columnTap.weight);
        const double bottom = lerp(lower[left + channel], lower[right + channel], columnTap.weight);
        const double value = lerp(top, bottom, rowTap.weight);
        *out++ = static_cast<std::uint8_t>(std::min(255.0, value + 0.5));
      }
    }
  }
  return output;
}

// ---- Cropping and regions ----

CropBox cropBoxForFractions(int width, int height, double left, double top, double right, double bottom) {
  const double w = width;
  const double h = height;
  CropBox box;
  // Fractions become pixels by truncation and are clamped to the picture. With left -0.1 on a
  // width of 200, box.left is 0 and offsetX is 20, so the kept part starts 20 columns into the
  // output. The box may come out empty; copyClipped() then copies nothing.
  box.left = std::max(0, truncSaturated(left * w));
  box.right = std::min(width, truncSaturated(right * w));
  box.top = std::max(0, truncSaturated(top * h));
  box.bottom = std::min(height, truncSaturated(bottom * h));
  box.offsetX = std::max(0, truncSaturated(-left * w));
  box.offsetY = std::max(0, truncSaturated(-top * h));
  return box;
}

Result<Image, std::string> cropPlus(const Image& source, int outputWidth, int outputHeight, int offsetX, int offsetY,
                                    int left, int top, int right, int bottom) {
  // Checked first because the fill reads pixel (0, 0), which only a non-empty picture has.
  if (source.empty()) return std::string("cannot crop an empty picture");
  // The fill only shows where the copy does not reach: around a shifted or
  // differently sized box, and where the box reaches outside the source.
  auto made = Image::create(outputWidth, outputHeight, source.pixel(0, 0));
  if (!made.ok()) return "cannot crop to " + sizeText(outputWidth, outputHeight) + " pixels: " + made.error();
  Image output = std::move(made.value());
  // Clips the box against both the source and the output.
  copyClipped(source, left, top, right, bottom, output, offsetX, offsetY);
  return output;
}

Result<Image, std::string> cropPlus(const Image& source, int outputWidth, int outputHeight, const CropBox& box) {
  return cropPlus(source, outputWidth, outputHeight, box.offsetX, box.offsetY, box.left, box.top, box.right,
                  box.bottom);
}

Result<Image, std::string> getRegion(const Image& source, int left, int top, int right, int bottom) {
  // Unlike cropPlus(), the region must be non-empty and lie wholly inside the picture; nothing is
  // clipped or filled.
  if (left >= right || top >= bottom) return "the region " + rectangleText(left, top, right, bottom) + " is empty";
  if (left < 0 || top < 0 || right > source.width() || bottom > source.height()) {
    return "the region " + rectangleText(left, top, right, bottom) + " reaches outside the picture of " +
           sizeText(source.width(), source.height()) + " pixels";
  }
  // Transparent black, all of it overwritten by the copy since the region lies inside the source.
  auto made = Image::create(right - left, bottom - top, Bgra{});
  if (!made.ok()) return made.error();
  Image region = std::move(made.value());
  copyClipped(source, left, top, right, bottom, region, 0, 0);
  return region;
}

void setRegion(Image& target, const Image& region, int x, int y) {
  if (&target == &region) {
    // Copying a picture onto itself shifted would overwrite rows before
    // they are read.
    const Image copy = region;
    // The copy keeps the source rows intact while the target is overwritten.
    copyClipped(copy, 0, 0, copy.width(), copy.height(), target, x, y);
    return;
  }
  // The region may reach outside the target; copyClipped() drops that part.
  copyClipped(region, 0, 0, region.width(), region.height(), target, x, y);
}

// ---- Colour histogram ----

ColourCell colourCellOf(Bgra colour) { return {colour.r >> 3, colour.g >> 3, colour.b >> 3}; }

// Cell value * 8 + 3: cell 31 gives 251, cell 0 gives 3. Cells outside 0 .. 31 are clamped first.
Bgra referenceColour(ColourCell cell) {
  const auto channel = [](int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 31) * 8 + 3); };
  return Bgra::rgb(channel(cell.red), channel(cell.green), channel(cell.blue));
}

DominantColour dominantColour(const Image& image) {
  CellCounter counter;
  const auto bytes = image.bytes();
  // Bytes are in blue, green, red, alpha order, hence the offsets 2, 1, 0; alpha is not counted.
  for (std::size_t i = 0; i < bytes.size(); i += 4) counter.add(bytes[i + 2], bytes[i + 1], bytes[i]);
  return counter.result();
}

bool isMapBackground(Bgra pixel, Bgra reference) {
  // Sum of the red, green and blue differences; alpha does not count. A pixel is background only
  // when the sum is strictly below kBackgroundColourDistance.
  const int distance = std::abs(int{pixel.r} - int{reference.r}) + std::abs(int{pixel.g} - int{reference.g}) +
                       std::abs(int{pixel.b} - int{reference.b});
  return distance < kBackgroundColourDistance;
}

// ---- Map overlay ----

OverlayPlan automaticOverlayPlan(unsigned backgroundSharePercent) {
  // 90 % or more background: background skipped and the rest copied; 70 to 89 %: background
  // skipped and the rest blended half and half; below 70 %: every pixel blended half and half.
  if (backgroundSharePercent >= 90) return {true, true, 50};
  if (backgroundSharePercent >= 70) return {true, false, 50};
  return {false, false, 50};
}

std::optional<std::string> overlay(Image& chartRegion, const Image& map, int mapWeightPercent,
                                   bool transparentBackground, bool autoDetect) {
  // The two pictures are walked byte for byte in step, so their sizes must match.
  if (chartRegion.width() != map.width() || chartRegion.height() != map.height()) {
    return "cannot lay a map of " + sizeText(map.width(), map.height()) + " pixels over a chart region of " +
           sizeText(chartRegion.width(), chartRegion.height()) + " pixels";
  }
  const auto mapBytes = map.bytes();
  // An empty map changes nothing, and this also keeps the division by the pixel count from
  // dividing by zero.
  if (mapBytes.empty()) return std::nullopt;
  const Bgra reference = dominantColour(map).reference;

  OverlayPlan plan;
  if (autoDetect) {
    std::uint64_t background = 0;
    for (std::size_t i = 0; i < mapBytes.size(); i += 4) {
      if (isMapBackground({mapBytes[i], mapBytes[i + 1], mapBytes[i + 2], 255}, reference)) ++background;
    }
    const std::uint64_t pixels = mapBytes.size() / 4;
    // Truncated percentage: 899 background pixels of 1000 give 89.
    plan = automaticOverlayPlan(static_cast<unsigned>(background * 100 / pixels));
  } else {
    // Clamped so that blendChannel() gets a weight it can use.
    plan = {transparentBackground, false, std::clamp(mapWeightPercent, 0, 100)};
  }

  const auto chartBytes = chartRegion.bytes();
  // The same offset i serves both pictures because their sizes match and rows have no padding.
  for (std::size_t i = 0; i < mapBytes.size(); i += 4) {
    const Bgra mapPixel{mapBytes[i], mapBytes[i + 1], mapBytes[i + 2], 255};
    // A skipped pixel leaves the chart's pixel as it was.
    if (plan.transparentBackground && isMapBackground(mapPixel, reference)) continue;
    std::uint8_t* chart = chartBytes.data() + i;
    if (plan.copyForeground) {
      chart[0] = mapPixel.b;
      chart[1] = mapPixel.g;
      chart[2] = mapPixel.r;
    } else {
      chart[0] = blendChannel(chart[0], mapPixel.b, plan.mapWeightPercent);
      chart[1] = blendChannel(chart[1], mapPixel.g, plan.mapWeightPercent);
      chart[2] = blendChannel(chart[2], mapPixel.r, plan.mapWeightPercent);
    }
    // Every written pixel becomes opaque, whatever the chart's alpha was.
    chart[3] = 255;
  }
  return std::nullopt;
}

// ---- Map view hatching ----

std::uint64_t SplitMix64::next() {
  // Adds a fixed increment to the state and mixes the result, so the same seed always yields the
  // same sequence.
  state_ += 0x9E3779B97F4A7C15u;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

std::uint64_t SplitMix64::below(std::uint64_t bound) {
  // A bound of 0 or 1 has only 0 to give.
  if (bound <= 1) return 0;
  // Values below 2^64 mod bound would make the low results more likely than
  // the others: draw again.
  const std::uint64_t threshold = (std::uint64_t{0} - bound) % bound;
  std::uint64_t value = next();
  while (value < threshold) value = next();
  return value % bound;
}

Bgra sampledDominantColour(const Image& image, std::uint64_t seed, int samples) {
  const auto bytes = image.bytes();
  const std::uint64_t pixels = bytes.size() / 4;
  // An empty picture or no samples gives the reference colour of a default ColourCell.
  if (pixels == 0 || samples < 1) return referenceColour({});
  CellCounter counter;
  SplitMix64 random(seed);
  for (int i = 0; i < samples; ++i) {
    // A pixel index in 0 .. pixels - 1, times 4 for its byte offset.
    const auto at = static_cast<std::size_t>(random.below(pixels)) * 4;
    counter.add(bytes[at + 2], bytes[at + 1], bytes[at]);
  }
  return counter.result().reference;
}

Bgra hatchColour(Bgra background) {
  // Light when any channel is above 126: each channel is then lowered by 15, else raised by 25,
  // clamped to 0 .. 255; alpha is kept. Red 200, green 100, blue 50 becomes 185, 85, 35.
  const bool light = background.r > 126 || background.g > 126 || background.b > 126;
  const auto shift = [light](std::uint8_t value) {
    return static_cast<std::uint8_t>(light ? std::max(0, value - 15) : std::min(255, value + 25));
  };
  return {shift(background.b), shift(background.g), shift(background.r), background.a};
}

}  // namespace corvanta
