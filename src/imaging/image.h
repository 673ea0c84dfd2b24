#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace corvanta {

// One pixel, in the order its bytes have in memory: blue, green, red, alpha.
// Alpha 255 is opaque, 0 fully transparent; colours are not premultiplied.
// A width and a height in pixels.
struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct Bgra {
  std::uint8_t b = 0;
  std::uint8_t g = 0;
  std::uint8_t r = 0;
  std::uint8_t a = 255;

  // The same colour written in the usual red, green, blue order.
  static constexpr Bgra rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255) {
    return {blue, green, red, alpha};
  }

  friend bool operator==(const Bgra&, const Bgra&) = default;
};

// Largest picture a decoder accepts unless its caller says otherwise: 8 Mi
// pixels (32 MiB of pixel data), so that a file declaring a huge size cannot
// make us allocate gigabytes.
inline constexpr std::size_t kDefaultDecodePixelLimit = 8'388'608;

// Largest picture made in code unless its caller says otherwise: generous,
// as the size comes from our own computations, but it still turns a wrong
// scale into an error instead of an allocation of many gigabytes.
inline constexpr std::size_t kDefaultCreatePixelLimit = 100'000'000;

// The reason a picture of `width` x `height` pixels is refused: a side below
// 1, or more pixels than `pixelLimit`. Nothing when the size is acceptable.
// Decoders call it with the declared size before allocating anything.
std::optional<std::string> checkImageSize(std::int64_t width, std::int64_t height, std::size_t pixelLimit);

// A picture of 32-bit pixels (Bgra), row-major, top row first, rows without
// padding: pixel (x, y) starts at byte (y * width + x) * 4.
//
// A default-constructed image is empty (0 x 0); every image made by create()
// has at least one pixel.
class Image {
 public:
  Image() = default;

  // A picture of the given size with every pixel `fill`. Refuses, without
  // allocating, a size checkImageSize() refuses, and reports a failed
  // allocation instead of throwing.
  static Result<Image, std::string> create(int width, int height, Bgra fill,
                                           std::size_t pixelLimit = kDefaultCreatePixelLimit);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return bytes_.empty(); }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Pixel access; (x, y) must lie inside the picture (contains()).
  Bgra pixel(int x, int y) const;
  void setPixel(int x, int y, Bgra colour);

  // Row `y` (0 is the top), width * 4 bytes; y must be below height().
  std::span<std::uint8_t> row(int y);
  std::span<const std::uint8_t> row(int y) const;

  // All pixels, width * height * 4 bytes.
  std::span<std::uint8_t> bytes() { return bytes_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

  friend bool operator==(const Image&, const Image&) = default;

 private:
  Image(int width, int height, std::vector<std::uint8_t> bytes)
      : width_(width), height_(height), bytes_(std::move(bytes)) {}

  std::size_t offset(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace corvanta
