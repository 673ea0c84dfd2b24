#include "imaging/bmp_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/image_codec.h"
#include "support/image_pixels.h"

namespace corvanta {

static void PrintTo(const Bgra& pixel, std::ostream* out) {
  *out << "rgba(" << int{pixel.r} << ", " << int{pixel.g} << ", " << int{pixel.b} << ", " << int{pixel.a} << ")";
}

namespace {

using corvanta::testing::pixelsOf;
using corvanta::testing::imageOf;

// ---- BMP files built byte by byte ----

std::string littleEndian(std::uint32_t value, int length) {
  std::string bytes;
  for (int i = 0; i < length; ++i) bytes.push_back(static_cast<char>(value >> (8 * i) & 0xff));
  return bytes;
}

std::string bytesOf(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// What goes into a file; build() lays it out with correct offsets.
struct Bmp {
  std::uint32_t infoSize = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t planes = 1;
  std::uint16_t bitsPerPixel = 24;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  std::vector<std::uint32_t> masks;  // red, green, blue[, alpha]: in a header with room, else after it
  std::vector<Bgra> palette;         // written blue, green, red, 0
  std::string pixels;
};

std::string build(const Bmp& bmp) {
  std::string info(std::max<std::size_t>(bmp.infoSize, 40), '\0');  // cut to infoSize below
  const auto put = [&info](std::size_t at, std::uint32_t value, int length) {
    info.replace(at, static_cast<std::size_t>(length), littleEndian(value, length));
  };
  put(0, bmp.infoSize, 4);
  put(4, static_cast<std::uint32_t>(bmp.width), 4);
  put(8, static_cast<std::uint32_t>(bmp.height), 4);
  put(12, bmp.planes, 2);
  put(14, bmp.bitsPerPixel, 2);
  put(16, bmp.compression, 4);
  put(20, static_cast<std::uint32_t>(bmp.pixels.size()), 4);
  put(32, bmp.coloursUsed, 4);
  std::string afterInfo;
  for (std::size_t i = 0; i < bmp.masks.size(); ++i) {
    if (bmp.infoSize > 40) {
      put(40 + 4 * i, bmp.masks[i], 4);
    } else {
      afterInfo += littleEndian(bmp.masks[i], 4);
    }
  }
  info.resize(bmp.infoSize);
  for (const Bgra& colour : bmp.palette) afterInfo += bytesOf({colour.b, colour.g, colour.r, 0});
  const std::size_t offset = 14 + info.size() + afterInfo.size();
  return "BM" + littleEndian(static_cast<std::uint32_t>(offset + bmp.pixels.size()), 4) + littleEndian(0, 4) +
         littleEndian(static_cast<std::uint32_t>(offset), 4) + info + afterInfo + bmp.pixels;
}

constexpr Bgra kBlack = Bgra::rgb(0, 0, 0);
constexpr Bgra kWhite = Bgra::rgb(255, 255, 255);
constexpr Bgra kNone = Bgra::rgb(0, 0, 0, 0);  // what RLE pictures leave out
constexpr Bgra kP0 = Bgra::rgb(10, 20, 30);
constexpr Bgra kP1 = Bgra::rgb(40, 50, 60);
constexpr Bgra kP2 = Bgra::rgb(70, 80, 90);
constexpr Bgra kP3 = Bgra::rgb(100, 110, 120);

// ---- decoding of every layout ----

struct LayoutCase {
  const char* name;
  Bmp bmp;
  int width;
  int height;
  std::vector<Bgra> expected;  // row-major, top row first
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class BmpLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BmpLayout, DecodesToBgra) {
  const LayoutCase& c = GetParam();
  auto decoded = decodeBmp(build(c.bmp));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().width(), c.width);
  EXPECT_EQ(decoded.value().height(), c.height);
  EXPECT_EQ(pixelsOf(decoded.value()), c.expected);
}

TEST_P(BmpLayout, ImageSizeAgreesWithDecode) {
  const LayoutCase& c = GetParam();
  const std::string bytes = build(c.bmp);
  auto size = imageSize(bytes);
  ASSERT_TRUE(size.ok()) << size.error();
  EXPECT_EQ(size.value(), (ImageDimensions{c.width, c.height}));
}

Bmp oneBitBottomUp() {
  Bmp bmp;
  bmp.width = 3;
  bmp.height = 2;
  bmp.bitsPerPixel = 1;
  bmp.palette = {kBlack, kWhite};
  bmp.pixels = bytesOf({0b1010'0000, 0, 0, 0, 0b0110'0000, 0, 0, 0});  // bottom row 1 0 1, top row 0 1 1
  return bmp;
}

Bmp fourBitTopDown() {
  Bmp bmp;
  bmp.width = 3;
  bmp.height = -2;
  bmp.bitsPerPixel = 4;
  bmp.coloursUsed = 4;
  bmp.palette = {kP0, kP1, kP2, kP3};
  bmp.pixels = bytesOf({0x01, 0x20, 0, 0, 0x32, 0x10, 0, 0});  // top row 0 1 2, then 3 2 1
  return bmp;
}

Bmp eightBitDeclaredPalette() {
  Bmp bmp;
  bmp.width = 2;
  bmp.height = 2;
  bmp.bitsPerPixel = 8;
  bmp.coloursUsed = 3;
  bmp.palette = {kP0, kP1, kP2};
  bmp.pixels = bytesOf({2, 0, 0, 0, 1, 2, 0, 0});  // bottom row 2 0, top row 1 2
  return bmp;
}

Bmp twentyFourBit() {
  Bmp bmp;
  bmp.width = 2;
  bmp.height = 2;
  bmp.pixels = bytesOf({1, 2, 3, 4, 5, 6, 0, 0, 10, 20, 30, 40, 50, 60, 0, 0});  // blue, green, red; padded
  return bmp;
}

Bmp thirtyTwoBitWithAlphaByte() {
  Bmp bmp;
  bmp.width = 2;
  bmp.bitsPerPixel = 32;
  bmp.pixels = bytesOf({1, 2, 3, 0, 4, 5, 6, 77});
  return bmp;
}

Bmp sixteenBit555() {
  Bmp bmp;
  bmp.width = 2;
  bmp.bitsPerPixel = 16;
  bmp.pixels = littleEndian(0x7c00, 2) + littleEndian(0x03ff, 2);
  return bmp;
}

Bmp sixteenBit565() {
  Bmp bmp;
  bmp.width = 3;
  bmp.bitsPerPixel = 16;
  bmp.compression = 3;
  bmp.masks = {0xf800, 0x07e0, 0x001f};
  bmp.pixels = littleEndian(0xf800, 2) + littleEndian(0x07e0, 2) + littleEndian(0x0020, 2) + bytesOf({0, 0});
  return bmp;
}

Bmp v5WithAlphaMask() {
  Bmp bmp;
  bmp.infoSize = 124;
  bmp.width = 2;
  bmp.bitsPerPixel = 32;
  bmp.compression = 3;
  bmp.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
  bmp.pixels = bytesOf({1, 2, 3, 128, 0, 0, 255, 0});
  return bmp;
}

Bmp alphaBitfieldsAfterInfoHeader() {
  Bmp bmp;
  bmp.width = 1;
  bmp.bitsPerPixel = 32;
  bmp.compression = 6;
  bmp.masks = {0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000};  // red in the first byte
  bmp.pixels = bytesOf({10, 20, 30, 40});
  return bmp;
}

Bmp v4TwentyFourBit() {
  Bmp bmp;
  bmp.infoSize = 108;
  bmp.pixels = bytesOf({7, 8, 9, 0});
  return bmp;
}

// Bottom row: literal 2 0 1 (padded to 16 bits), a run of one 2, end of row.
// Middle row: a run of one 1, a move 2 right and 1 up, a run of one 0, end.
Bmp rle8() {
  Bmp bmp;
  bmp.width = 4;
  bmp.height = 3;
  bmp.bitsPerPixel = 8;
  bmp.compression = 1;
  bmp.coloursUsed = 3;
  bmp.palette = {kP0, kP1, kP2};
  bmp.pixels = bytesOf({0, 3, 2, 0, 1, 0, 1, 2, 0, 0, 1, 1, 0, 2, 2, 1, 1, 0, 0, 1});
  return bmp;
}

// Bottom row: a run of five alternating 1 and 2, end of row. Top row: five
// literal pixels 3 0 1 2 2 (three bytes, padded to four), end of picture.
Bmp rle4() {
  Bmp bmp;
  bmp.width = 5;
  bmp.height = 2;
  bmp.bitsPerPixel = 4;
  bmp.compression = 2;
  bmp.coloursUsed = 4;
  bmp.palette = {kP0, kP1, kP2, kP3};
  bmp.pixels = bytesOf({5, 0x12, 0, 0, 0, 5, 0x30, 0x12, 0x20, 0, 0, 1});
  return bmp;
}

// The last row ends with end-of-row and the data ends there.
Bmp rle8WithoutEndOfPicture() {
  Bmp bmp;
  bmp.width = 2;
  bmp.bitsPerPixel = 8;
  bmp.compression = 1;
  bmp.palette = {kP0, kP1};
  bmp.coloursUsed = 2;
  bmp.pixels = bytesOf({2, 1, 0, 0});
  return bmp;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BmpLayout,
    ::testing::Values(
        LayoutCase{"OneBitBottomUp", oneBitBottomUp(), 3, 2, {kBlack, kWhite, kWhite, kWhite, kBlack, kWhite}},
        LayoutCase{"FourBitTopDown", fourBitTopDown(), 3, 2, {kP0, kP1, kP2, kP3, kP2, kP1}},
        LayoutCase{"EightBitDeclaredPalette", eightBitDeclaredPalette(), 2, 2, {kP1, kP2, kP2, kP0}},
        LayoutCase{"TwentyFourBit",
                   twentyFourBit(),
                   2,
                   2,
                   {Bgra::rgb(30, 20, 10), Bgra::rgb(60, 50, 40), Bgra::rgb(3, 2, 1), Bgra::rgb(6, 5, 4)}},
        LayoutCase{"ThirtyTwoBitIgnoresItsFourthByte",
                   thirtyTwoBitWithAlphaByte(),
                   2,
                   1,
                   {Bgra::rgb(3, 2, 1), Bgra::rgb(6, 5, 4)}},
        LayoutCase{"SixteenBit555", sixteenBit555(), 2, 1, {Bgra::rgb(255, 0, 0), Bgra::rgb(0, 255, 255)}},
        // 1 of 63 green levels is 4 of 255.
        LayoutCase{"SixteenBit565Masks",
                   sixteenBit565(),
                   3,
                   1,
                   {Bgra::rgb(255, 0, 0), Bgra::rgb(0, 255, 0), Bgra::rgb(0, 4, 0)}},
        LayoutCase{"V5HeaderWithAlphaMask",
                   v5WithAlphaMask(),
                   2,
                   1,
                   {Bgra::rgb(3, 2, 1, 128), Bgra::rgb(255, 0, 0, 0)}},
        LayoutCase{"AlphaBitfieldsAfterInfoHeader",
                   alphaBitfieldsAfterInfoHeader(),
                   1,
                   1,
                   {Bgra::rgb(10, 20, 30, 40)}},
        LayoutCase{"V4Header", v4TwentyFourBit(), 1, 1, {Bgra::rgb(9, 8, 7)}},
        LayoutCase{"Rle8",
                   rle8(),
                   4,
                   3,
                   {kNone, kNone, kNone, kP0, kP1, kNone, kNone, kNone, kP2, kP0, kP1, kP2}},
        LayoutCase{"Rle4", rle4(), 5, 2, {kP3, kP0, kP1, kP2, kP2, kP1, kP2, kP1, kP2, kP1}},
        LayoutCase{"Rle8WithoutEndOfPicture", rle8WithoutEndOfPicture(), 2, 1, {kP1, kP1}}),
    [](const ::testing::TestParamInfo<LayoutCase>& param) { return std::string(param.param.name); });

// ---- refusals ----

struct RefusalCase {
  const char* name;
  std::string bytes;
  const char* reason;  // part of the message
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class BmpRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BmpRefusal, IsRefusedWithItsReason) {
  const RefusalCase& c = GetParam();
  auto decoded = decodeBmp(c.bytes);
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error().find(c.reason), std::string::npos) << decoded.error();
}

Bmp with(Bmp bmp, std::string pixels) {
  bmp.pixels = std::move(pixels);
  return bmp;
}

Bmp sized(std::int32_t width, std::int32_t height) {
  Bmp bmp;
  bmp.width = width;
  bmp.height = height;
  return bmp;
}

Bmp rle8Sized(std::int32_t width, std::int32_t height, std::string pixels) {
  Bmp bmp = rle8();
  bmp.width = width;
  bmp.height = height;
  bmp.pixels = std::move(pixels);
  return bmp;
}

Bmp changed(Bmp bmp, void (*change)(Bmp&)) {
  change(bmp);
  return bmp;
}

std::string noise() {
  std::string bytes = "BM";
  for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<char>((i * 73 + 41) % 256));
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BmpRefusal,
    ::testing::Values(
        RefusalCase{"HugeDeclaredSize", build(sized(65535, 65535)), "65535 x 65535"},
        RefusalCase{"HugeTopDown", build(sized(65535, -65535)), "65535 x 65535"},
        RefusalCase{"ZeroWidth", build(sized(0, 1)), "at least 1 x 1"},
        RefusalCase{"ImpossibleHeight", build(sized(1, INT32_MIN)), "impossible height"},
        RefusalCase{"PixelsMissing", build(with(twentyFourBit(), "")), "truncated"},
        RefusalCase{"PaletteIndexPastPalette", build(with(eightBitDeclaredPalette(), bytesOf({2, 0, 0, 0, 1, 5, 0, 0}))),
                    "palette index 5 is past the 3 colours"},
        RefusalCase{"PaletteLargerThanPixelsAddress",
                    build(changed(oneBitBottomUp(), [](Bmp& b) { b.coloursUsed = 3; })), "3 palette colours"},
        RefusalCase{"PaletteTruncated",
                    build(changed(eightBitDeclaredPalette(), [](Bmp& b) { b.coloursUsed = 200; })).substr(0, 80),
                    "palette (truncated"},
        RefusalCase{"RleRunCutInHalf", build(rle8Sized(2, 1, bytesOf({2}))), "ends early"},
        RefusalCase{"RleLiteralsCut", build(rle8Sized(4, 1, bytesOf({0, 3, 1, 2}))), "ends early"},
        RefusalCase{"RleMoveCut", build(rle8Sized(4, 2, bytesOf({0, 2, 1}))), "ends early"},
        RefusalCase{"RleEndsBeforeThePicture", build(rle8Sized(2, 2, bytesOf({2, 1, 0, 0}))), "ends early"},
        RefusalCase{"RleRunPastTheRow", build(rle8Sized(3, 1, bytesOf({4, 1, 0, 1}))), "past the end of a row"},
        RefusalCase{"RleRunAfterAFullRow", build(rle8Sized(3, 1, bytesOf({3, 1, 1, 1, 0, 1}))),
                    "past the end of a row"},
        RefusalCase{"RleLiteralsPastTheRow", build(rle8Sized(2, 1, bytesOf({0, 3, 1, 1, 1, 0, 0, 1}))),
                    "past the end of a row"},
        RefusalCase{"RleMovePastThePicture", build(rle8Sized(3, 1, bytesOf({0, 2, 5, 0, 0, 1}))),
                    "past the end of the picture"},
        RefusalCase{"RleRunPastThePicture", build(rle8Sized(3, 1, bytesOf({0, 0, 1, 1, 0, 1}))),
                    "past the end of the picture"},
        RefusalCase{"RleRowEndsPastThePicture", build(rle8Sized(3, 1, bytesOf({0, 0, 0, 0, 0, 1}))),
                    "past the picture"},
        RefusalCase{"Rle4IndexPastPalette", build(with(rle4(), bytesOf({2, 0x14, 0, 1}))), "palette index 4"},
        RefusalCase{"RleTopDown", build(changed(rle8(), [](Bmp& b) { b.height = -3; })), "top-down"},
        RefusalCase{"RleOfTheWrongDepth", build(changed(twentyFourBit(), [](Bmp& b) { b.compression = 1; })),
                    "not supported"},
        RefusalCase{"MaskWithAGap",
                    build(changed(sixteenBit565(), [](Bmp& b) { b.masks = {0xf00f, 0x07e0, 0x0010}; })), "bit masks"},
        RefusalCase{"OverlappingMasks",
                    build(changed(sixteenBit565(), [](Bmp& b) { b.masks = {0xf800, 0x0fe0, 0x001f}; })), "bit masks"},
        RefusalCase{"MaskWiderThanThePixel",
                    build(changed(sixteenBit565(), [](Bmp& b) { b.masks = {0xf8000, 0x07e0, 0x001f}; })), "bit masks"},
        RefusalCase{"MasksCut", build(changed(sixteenBit565(), [](Bmp& b) { b.pixels.clear(); })).substr(0, 60),
                    "bit masks (truncated"},
        RefusalCase{"JpegInside", build(changed(twentyFourBit(), [](Bmp& b) { b.compression = 4; })),
                    "compression 4"},
        RefusalCase{"NoPlanes", build(changed(twentyFourBit(), [](Bmp& b) { b.planes = 0; })), "planes"},
        RefusalCase{"Os2Header", build(changed(twentyFourBit(), [](Bmp& b) { b.infoSize = 12; })), "OS/2"},
        RefusalCase{"UnknownHeader", build(changed(twentyFourBit(), [](Bmp& b) { b.infoSize = 44; })), "44 bytes"},
        RefusalCase{"Empty", "", "not a BMP file"},
        RefusalCase{"Text", "hello, this is not a picture", "not a BMP file"},
        RefusalCase{"Noise", noise(), "BMP"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

TEST(BmpCodec, TruncatedDataIsRefused) {
  const std::string whole = build(eightBitDeclaredPalette());  // 54 + 12 palette + 8 pixel bytes
  ASSERT_EQ(whole.size(), 74u);
  // The file header, inside the second header, inside the palette, and each
  // row missing a pixel.
  for (const std::size_t length : {std::size_t{2}, std::size_t{13}, std::size_t{30}, std::size_t{60},
                                   std::size_t{68}, whole.size() - 3}) {
    auto decoded = decodeBmp(std::string_view(whole).substr(0, length));
    ASSERT_FALSE(decoded.ok()) << "cut at " << length;
    EXPECT_NE(decoded.error().find("truncated"), std::string::npos) << decoded.error();
  }
  // The padding of the last row (2 bytes) may be missing.
  auto padless = decodeBmp(std::string_view(whole).substr(0, whole.size() - 2));
  ASSERT_TRUE(padless.ok()) << padless.error();
  EXPECT_EQ(pixelsOf(padless.value()), (std::vector<Bgra>{kP1, kP2, kP2, kP0}));
}

TEST(BmpCodec, LimitIsCheckedBeforeThePixels) {
  const std::string bmp = build(oneBitBottomUp());  // 3 x 2
  EXPECT_TRUE(decodeBmp(bmp, 6).ok());
  auto refused = decodeBmp(bmp, 5);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("3 x 2"), std::string::npos) << refused.error();
  // A huge declared size without pixels is refused for its size, not for
  // the missing pixels: the limit is checked first.
  auto huge = decodeBmp(build(sized(65535, 65535)));
  ASSERT_FALSE(huge.ok());
  EXPECT_NE(huge.error().find("limit of 8388608"), std::string::npos) << huge.error();
}

// ---- encoding ----

std::vector<Bgra> opaquePixels(int count) {
  std::vector<Bgra> pixels;
  for (int i = 0; i < count; ++i) {
    pixels.push_back(Bgra::rgb(static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 11),
                               static_cast<std::uint8_t>(i * i)));
  }
  return pixels;
}

TEST(BmpCodec, RoundTripIsExactForEveryRowPadding) {
  // Widths 1 to 4 need 1, 2, 3 and 0 bytes of padding per row.
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 7}, {2, 3}, {3, 2}, {4, 1}, {5, 3}}) {
    const Image image = imageOf(width, height, opaquePixels(width * height));
    auto encoded = encodeBmp(image);
    ASSERT_TRUE(encoded.ok()) << encoded.error();
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    EXPECT_EQ(encoded.value().bytes.size(), 54 + stride * static_cast<std::size_t>(height));
    auto decoded = decodeBmp(encoded.value().bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), image) << width << " x " << height;
  }
}

TEST(BmpCodec, EncodesTwentyFourBitsBottomUp) {
  const Image image = imageOf(1, 2, {Bgra::rgb(1, 2, 3), Bgra::rgb(4, 5, 6)});
  auto encoded = encodeBmp(image);
  ASSERT_TRUE(encoded.ok()) << encoded.error();
  const std::string& bytes = encoded.value().bytes;
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(bytes.substr(14, 4), littleEndian(40, 4));
  EXPECT_EQ(bytes.substr(22, 4), littleEndian(2, 4));  // positive height: bottom-up
  EXPECT_EQ(bytes.substr(28, 2), littleEndian(24, 2));
  EXPECT_EQ(bytes.substr(54, 3), bytesOf({6, 5, 4}));  // the bottom pixel first, blue first
  EXPECT_EQ(bytes.substr(58, 3), bytesOf({3, 2, 1}));
}

TEST(BmpCodec, TranslucentPixelsAreBlendedOverWhite) {
  const Image image = imageOf(3, 1, {Bgra::rgb(0, 0, 0, 0), Bgra::rgb(0, 0, 0, 128), Bgra::rgb(200, 100, 50)});
  auto encoded = encodeBmp(image);
  ASSERT_TRUE(encoded.ok()) << encoded.error();
  auto decoded = decodeBmp(encoded.value().bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(pixelsOf(decoded.value()),
            (std::vector<Bgra>{kWhite, Bgra::rgb(127, 127, 127), Bgra::rgb(200, 100, 50)}));
}

TEST(BmpCodec, EncodingRefusesAnEmptyPicture) {
  auto encoded = encodeBmp(Image{});
  ASSERT_FALSE(encoded.ok());
  EXPECT_NE(encoded.error().find("empty"), std::string::npos) << encoded.error();
}

}  // namespace
}  // namespace corvanta
