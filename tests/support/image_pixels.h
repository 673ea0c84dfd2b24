#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "imaging/image.h"

namespace corvanta::testing {

// Every pixel of a picture, row by row, for comparing pictures as lists.
inline std::vector<Bgra> pixelsOf(const Image& image) {
  std::vector<Bgra> pixels;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, y));
  }
  return pixels;
}

// A picture of width x height made of `pixels`, row by row.
inline Image imageOf(int width, int height, const std::vector<Bgra>& pixels) {
  auto made = Image::create(width, height, Bgra{});
  EXPECT_TRUE(made.ok());
  Image image = std::move(made.value());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, pixels[static_cast<std::size_t>(y * width + x)]);
  }
  return image;
}

}  // namespace corvanta::testing
