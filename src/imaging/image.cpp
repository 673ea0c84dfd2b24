#include "imaging/image.h"

#include <cassert>
#include <exception>

namespace corvanta {

std::optional<std::string> checkImageSize(std::int64_t width, std::int64_t height, std::size_t pixelLimit) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width < 1 || height < 1) return "a picture must be at least 1 x 1 pixel, not " + size;
  // Both sides are positive here; the division keeps the product from
  // overflowing whatever the declared size.
  const auto w = static_cast<std::uint64_t>(width);
  const auto h = static_cast<std::uint64_t>(height);
  if (w > pixelLimit || h > pixelLimit / w) {
    return "a picture of " + size + " pixels is larger than the limit of " + std::to_string(pixelLimit) + " pixels";
  }
  return std::nullopt;
}

Result<Image, std::string> Image::create(int width, int height, Bgra fill, std::size_t pixelLimit) {
  if (auto problem = checkImageSize(width, height, pixelLimit)) return std::move(*problem);
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(pixels * 4);
  } catch (const std::exception&) {  // bad_alloc, or length_error beyond what a vector can hold
    return "not enough memory for a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
  }
  // resize() has zeroed the pixels: transparent black, the background
  // decoders of sparse pictures (a GIF frame on a larger screen, RLE) ask for.
  if (fill == Bgra{0, 0, 0, 0}) return Image(width, height, std::move(bytes));
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    bytes[i] = fill.b;
    bytes[i + 1] = fill.g;
    bytes[i + 2] = fill.r;
    bytes[i + 3] = fill.a;
  }
  return Image(width, height, std::move(bytes));
}

Bgra Image::pixel(int x, int y) const {
  assert(contains(x, y));
  const std::uint8_t* p = bytes_.data() + offset(x, y);
  return {p[0], p[1], p[2], p[3]};
}

void Image::setPixel(int x, int y, Bgra colour) {
  assert(contains(x, y));
  std::uint8_t* p = bytes_.data() + offset(x, y);
  p[0] = colour.b;
  p[1] = colour.g;
  p[2] = colour.r;
  p[3] = colour.a;
}

std::span<std::uint8_t> Image::row(int y) {
  assert(y >= 0 && y < height_);
  return {bytes_.data() + offset(0, y), static_cast<std::size_t>(width_) * 4};
}

std::span<const std::uint8_t> Image::row(int y) const {
  assert(y >= 0 && y < height_);
  return {bytes_.data() + offset(0, y), static_cast<std::size_t>(width_) * 4};
}

}  // namespace corvanta
