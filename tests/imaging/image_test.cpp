/*
 * Tests how Image is created, how its bytes are laid out, pixel access and bounds checks, and the
 * size rules shared by Image::create and checkImageSize. Each test builds its image with
 * Image::create and checks the ok(), value() and error() of the result it returns. A refused size
 * must come back as an error message that names the reason, not as an allocation. The ImageSize
 * suite runs a table of sides and pixel limits through create. checkImageSize is also called
 * directly with 64-bit sides that no int can hold.
 */
#include "imaging/image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <vector>

namespace corvanta {

// Readable failure messages for pixels (found by argument-dependent lookup;
// static, as other test files print pixels too).
static void PrintTo(const Bgra& pixel, std::ostream* out) {
  *out << "rgba(" << int{pixel.r} << ", " << int{pixel.g} << ", " << int{pixel.b} << ", " << int{pixel.a} << ")";
}

namespace {

TEST(Image, CreateFillsEveryPixel) {
  // Transparent black is made by zeroing rather than by the fill loop.
  for (const Bgra fill : {Bgra::rgb(10, 20, 30, 40), Bgra{0, 0, 0, 0}, Bgra{}}) {
    auto made = Image::create(3, 2, fill);
    ASSERT_TRUE(made.ok()) << made.error();
    const Image& image = made.value();
    EXPECT_EQ(image.width(), 3);
    EXPECT_EQ(image.height(), 2);
    EXPECT_FALSE(image.empty());
    // Four bytes per pixel and no padding, so 3 x 2 gives 24 bytes.
    ASSERT_EQ(image.bytes().size(), 3u * 2u * 4u);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) EXPECT_EQ(image.pixel(x, y), fill) << x << "," << y;
    }
  }
}

// The byte layout is part of the contract: blue, green, red, alpha, rows
// top first without padding.
TEST(Image, PixelsAreStoredBlueGreenRedAlphaRowByRow) {
  auto made = Image::create(3, 2, Bgra::rgb(0, 0, 0));
  ASSERT_TRUE(made.ok());
  Image image = std::move(made.value());
  image.setPixel(2, 1, Bgra::rgb(10, 20, 30, 40));
  image.setPixel(0, 1, Bgra::rgb(1, 2, 3, 4));

  // Pixel (2, 1) is row 1 times 3 pixels plus column 2, which is pixel 5, starting at byte 20.
  const std::size_t at = (1 * 3 + 2) * 4;
  const auto bytes = image.bytes();
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + 4),
            (std::vector<std::uint8_t>{30, 20, 10, 40}));

  const auto row = image.row(1);
  ASSERT_EQ(row.size(), 12u);
  // row(1) must point into the same buffer as bytes(), at 3 pixels times 4 bytes = 12 bytes in.
  EXPECT_EQ(row.data(), bytes.data() + 12);
  // The pixel set at (0, 1) as red 1, green 2, blue 3, alpha 4 is stored as 3, 2, 1, 4.
  EXPECT_EQ(std::vector<std::uint8_t>(row.begin(), row.begin() + 4), (std::vector<std::uint8_t>{3, 2, 1, 4}));

  EXPECT_EQ(image.pixel(2, 1), Bgra::rgb(10, 20, 30, 40));
  EXPECT_EQ(image.pixel(1, 1), Bgra::rgb(0, 0, 0));  // the neighbours are untouched
  EXPECT_EQ(image.pixel(2, 0), Bgra::rgb(0, 0, 0));
}

TEST(Image, ContainsOnlyPointsInside) {
  auto made = Image::create(4, 3, Bgra{});
  ASSERT_TRUE(made.ok());
  const Image& image = made.value();
  EXPECT_TRUE(image.contains(0, 0));
  EXPECT_TRUE(image.contains(3, 2));
  // A coordinate equal to the width or height is already outside, since the sides count from 0.
  EXPECT_FALSE(image.contains(4, 0));
  EXPECT_FALSE(image.contains(0, 3));
  EXPECT_FALSE(image.contains(-1, 0));
  EXPECT_FALSE(image.contains(0, -1));
}

TEST(Image, DefaultImageIsEmpty) {
  const Image image;
  EXPECT_TRUE(image.empty());
  EXPECT_EQ(image.width(), 0);
  EXPECT_EQ(image.height(), 0);
  EXPECT_TRUE(image.bytes().empty());
}

struct SizeCase {
  const char* name;
  int width;
  int height;
  std::size_t limit;
  bool accepted;
  const char* messagePart;  // of the refusal
};

// Makes gtest name the failing case in its messages instead of dumping the struct's bytes.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class ImageSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ImageSize, IsAcceptedOrRefusedWithTheReason) {
  const SizeCase& c = GetParam();
  auto made = Image::create(c.width, c.height, Bgra{}, c.limit);
  // On a mismatch the stream shows the refusal text, or "accepted" when create succeeded
  // unexpectedly.
  ASSERT_EQ(made.ok(), c.accepted) << (made.ok() ? std::string("accepted") : made.error());
  if (c.accepted) {
    // The expected size is computed in size_t so that width times height times 4 cannot overflow
    // int.
    EXPECT_EQ(made.value().bytes().size(), static_cast<std::size_t>(c.width) * c.height * 4);
  } else {
    // Only refusals reach this check, so the empty messagePart of the accepted cases is never
    // searched.
    EXPECT_NE(made.error().find(c.messagePart), std::string::npos) << made.error();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageSize,
    ::testing::Values(SizeCase{"ZeroWidth", 0, 5, 100, false, "at least 1 x 1"},
                      SizeCase{"ZeroHeight", 5, 0, 100, false, "at least 1 x 1"},
                      SizeCase{"NegativeWidth", -1, 5, 100, false, "-1 x 5"},
                      SizeCase{"NegativeHeight", 5, -3, 100, false, "5 x -3"},
                      SizeCase{"AtTheLimit", 10, 10, 100, true, ""},
                      SizeCase{"OnePixelOverTheLimit", 101, 1, 100, false, "limit of 100 pixels"},
                      SizeCase{"ProductOverTheLimit", 11, 10, 100, false, "11 x 10"},
                      // Would need 2^64 bytes: must be refused without trying.
                      SizeCase{"HugeUnderDefaultLimit", INT_MAX, INT_MAX, kDefaultCreatePixelLimit, false, "limit"},
                      SizeCase{"ZeroLimit", 1, 1, 0, false, "limit of 0 pixels"}),
    [](const ::testing::TestParamInfo<SizeCase>& param) { return std::string(param.param.name); });

TEST(Image, CheckImageSizeTakesSidesBeyondInt) {
  // nullopt means the size is acceptable.
  EXPECT_EQ(checkImageSize(1, 1, 1), std::nullopt);
  // The limit is SIZE_MAX, so only an overflow-safe product can lead to this refusal.
  const auto problem = checkImageSize(std::int64_t{1} << 40, std::int64_t{1} << 40, SIZE_MAX);
  ASSERT_TRUE(problem.has_value());  // 2^80 pixels: the product must not wrap round
  EXPECT_NE(problem->find("larger than the limit"), std::string::npos) << *problem;
}

}  // namespace
}  // namespace corvanta
