#include "imaging/gif_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "imaging/image_codec.h"
#include "support/image_pixels.h"

namespace corvanta {

static void PrintTo(const Bgra& pixel, std::ostream* out) {
  *out << "rgba(" << int{pixel.r} << ", " << int{pixel.g} << ", " << int{pixel.b} << ", " << int{pixel.a} << ")";
}

namespace {

using corvanta::testing::pixelsOf;

// ---- GIF files written with giflib ----

struct GifFixture {
  int screenWidth = 0;
  int screenHeight = 0;
  std::vector<GifColorType> global;  // none when empty
  bool frame = true;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<GifColorType> local;  // none when empty
  bool interlaced = false;
  int transparentIndex = -1;        // a graphic control extension when 0 or more
  std::vector<std::uint8_t> indexes;  // row-major, top row first
};

int collectGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

// giflib copies the maps it is given.
struct ColourMap {
  ColorMapObject* map = nullptr;
  explicit ColourMap(std::vector<GifColorType> colours) {
    if (!colours.empty()) map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  }
  ~ColourMap() { GifFreeMapObject(map); }
};

bool writeFrame(GifFileType* gif, const GifFixture& fixture) {
  if (fixture.transparentIndex >= 0) {
    const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(fixture.transparentIndex)};
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_ERROR) return false;
  }
  const ColourMap local(fixture.local);
  if (EGifPutImageDesc(gif, fixture.left, fixture.top, fixture.width, fixture.height, fixture.interlaced, local.map) ==
      GIF_ERROR) {
    return false;
  }
  // An interlaced frame is written in the order of its passes.
  std::vector<int> rows;
  if (fixture.interlaced) {
    for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
      for (int row = start; row < fixture.height; row += step) rows.push_back(row);
    }
  } else {
    for (int row = 0; row < fixture.height; ++row) rows.push_back(row);
  }
  for (const int row : rows) {
    std::vector<GifPixelType> line(fixture.indexes.begin() + row * fixture.width,
                                   fixture.indexes.begin() + (row + 1) * fixture.width);
    if (EGifPutLine(gif, line.data(), fixture.width) == GIF_ERROR) return false;
  }
  return true;
}

std::string encodeWithGiflib(const GifFixture& fixture) {
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, collectGifBytes, &error);
  if (gif == nullptr) return {};
  EGifSetGifVersion(gif, true);
  const ColourMap global(fixture.global);
  bool written = EGifPutScreenDesc(gif, fixture.screenWidth, fixture.screenHeight, 8, 0, global.map) != GIF_ERROR;
  if (written && fixture.frame) written = writeFrame(gif, fixture);
  if (EGifCloseFile(gif, &error) == GIF_ERROR) written = false;
  return written ? bytes : std::string();
}

constexpr GifColorType kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
constexpr Bgra kNone = Bgra::rgb(0, 0, 0, 0);

Bgra bgra(GifColorType colour) { return Bgra::rgb(colour.Red, colour.Green, colour.Blue); }

GifFixture plain(int width, int height, std::vector<std::uint8_t> indexes) {
  GifFixture fixture;
  fixture.screenWidth = fixture.width = width;
  fixture.screenHeight = fixture.height = height;
  fixture.global = {kRed, kGreen, kBlue, kWhite};
  fixture.indexes = std::move(indexes);
  return fixture;
}

// ---- decoding of every layout ----

struct LayoutCase {
  const char* name;
  GifFixture fixture;
  int width;
  int height;
  std::vector<Bgra> expected;  // row-major, top row first
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class GifLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(GifLayout, DecodesTheFirstFrame) {
  const LayoutCase& c = GetParam();
  const std::string bytes = encodeWithGiflib(c.fixture);
  ASSERT_FALSE(bytes.empty()) << "giflib could not write the fixture";
  auto decoded = decodeGif(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().width(), c.width);
  EXPECT_EQ(decoded.value().height(), c.height);
  EXPECT_EQ(pixelsOf(decoded.value()), c.expected);
}

TEST_P(GifLayout, ImageSizeAgreesWithDecode) {
  const LayoutCase& c = GetParam();
  auto size = imageSize(encodeWithGiflib(c.fixture));
  ASSERT_TRUE(size.ok()) << size.error();
  EXPECT_EQ(size.value(), (ImageDimensions{c.width, c.height}));
}

GifFixture localPalette() {
  GifFixture fixture = plain(2, 1, {0, 1});
  fixture.local = {kBlue, kWhite};
  return fixture;
}

GifFixture withoutGlobalPalette() {
  GifFixture fixture = localPalette();
  fixture.global.clear();
  return fixture;
}

GifFixture transparent() {
  GifFixture fixture = plain(3, 1, {0, 2, 1});
  fixture.transparentIndex = 2;
  return fixture;
}

// Every row a different colour, so that a pass put in the wrong place shows.
GifFixture interlaced() {
  GifFixture fixture;
  fixture.screenWidth = fixture.width = 2;
  fixture.screenHeight = fixture.height = 11;
  for (int i = 0; i < 16; ++i) {
    fixture.global.push_back(GifColorType{static_cast<GifByteType>(i * 16), static_cast<GifByteType>(255 - i), 7});
  }
  for (int row = 0; row < 11; ++row) fixture.indexes.insert(fixture.indexes.end(), 2, static_cast<std::uint8_t>(row));
  fixture.interlaced = true;
  return fixture;
}

std::vector<Bgra> interlacedExpected() {
  std::vector<Bgra> pixels;
  for (int row = 0; row < 11; ++row) {
    pixels.insert(pixels.end(), 2,
                  Bgra::rgb(static_cast<std::uint8_t>(row * 16), static_cast<std::uint8_t>(255 - row), 7));
  }
  return pixels;
}

GifFixture frameInsideTheScreen() {
  GifFixture fixture = plain(2, 2, {0, 1, 2, 3});
  fixture.screenWidth = 4;
  fixture.screenHeight = 3;
  fixture.left = 1;
  fixture.top = 1;
  return fixture;
}

GifFixture frameBeyondTheScreen() {
  GifFixture fixture = plain(3, 1, {3, 2, 1});
  fixture.screenWidth = 2;
  fixture.screenHeight = 1;
  fixture.top = 1;
  return fixture;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GifLayout,
    ::testing::Values(
        LayoutCase{"GlobalPalette",
                   plain(3, 2, {0, 1, 2, 3, 3, 0}),
                   3,
                   2,
                   {bgra(kRed), bgra(kGreen), bgra(kBlue), bgra(kWhite), bgra(kWhite), bgra(kRed)}},
        LayoutCase{"LocalPaletteWins", localPalette(), 2, 1, {bgra(kBlue), bgra(kWhite)}},
        LayoutCase{"OnlyALocalPalette", withoutGlobalPalette(), 2, 1, {bgra(kBlue), bgra(kWhite)}},
        LayoutCase{"Transparency", transparent(), 3, 1, {bgra(kRed), kNone, bgra(kGreen)}},
        LayoutCase{"Interlaced", interlaced(), 2, 11, interlacedExpected()},
        LayoutCase{"FrameInsideTheScreen",
                   frameInsideTheScreen(),
                   4,
                   3,
                   {kNone, kNone, kNone, kNone, kNone, bgra(kRed), bgra(kGreen), kNone, kNone, bgra(kBlue),
                    bgra(kWhite), kNone}},
        LayoutCase{"FrameBeyondTheScreen",
                   frameBeyondTheScreen(),
                   3,
                   2,
                   {kNone, kNone, kNone, bgra(kWhite), bgra(kBlue), bgra(kGreen)}}),
    [](const ::testing::TestParamInfo<LayoutCase>& param) { return std::string(param.param.name); });

// ---- files giflib will not write: built byte by byte ----

std::string bytesOf(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// A 1 x 1 GIF with a global table of two colours whose one pixel has index
// 3. The image data: minimum code size 2, then the 3-bit codes clear (4),
// 3 and end (5), packed from the low bit: 0x5c 0x01.
std::string indexPastThePalette(bool transparentThree) {
  std::string bytes = "GIF89a" + bytesOf({1, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 255});
  if (transparentThree) bytes += bytesOf({0x21, 0xf9, 4, 1, 0, 0, 3, 0});
  return bytes + bytesOf({0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x5c, 0x01, 0, 0x3b});
}

// The same without any colour table, its pixel index 0 (codes 4, 0, 5).
std::string withoutAnyColourTable() {
  return "GIF89a" + bytesOf({1, 0, 1, 0, 0, 0, 0, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3b});
}

TEST(GifCodec, PaletteIndexPastThePaletteIsRefused) {
  auto decoded = decodeGif(indexPastThePalette(false));
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error().find("palette index 3 is past the 2 colours"), std::string::npos) << decoded.error();
}

TEST(GifCodec, TransparentIndexMayBePastThePalette) {
  auto decoded = decodeGif(indexPastThePalette(true));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(pixelsOf(decoded.value()), (std::vector<Bgra>{kNone}));
}

// ---- refusals ----

GifFixture withoutFrames() {
  GifFixture fixture = plain(2, 2, {});
  fixture.frame = false;
  return fixture;
}

std::string withFrameWidth(std::string bytes, int width) {
  const std::size_t descriptor = bytes.find('\x2c', 13 + 3 * 4);  // past the header and a 4-colour table
  EXPECT_NE(descriptor, std::string::npos);
  bytes[descriptor + 5] = static_cast<char>(width & 0xff);
  bytes[descriptor + 6] = static_cast<char>(width >> 8);
  return bytes;
}

TEST(GifCodec, ForeignAndEmptyFilesAreRefused) {
  const std::string small = encodeWithGiflib(plain(3, 2, {0, 1, 2, 3, 3, 0}));
  ASSERT_FALSE(small.empty());
  GifFixture huge = plain(1, 1, {0});
  huge.screenWidth = 65535;
  huge.screenHeight = 65535;
  std::string noise = "GIF89a";
  for (int i = 0; i < 200; ++i) noise.push_back(static_cast<char>((i * 73 + 41) % 256));
  const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
      {"no frame", encodeWithGiflib(withoutFrames()), "no frame"},
      {"huge screen", encodeWithGiflib(huge), "65535 x 65535"},
      {"zero-width frame", withFrameWidth(small, 0), "0 x 2"},
      {"no colour table", withoutAnyColourTable(), "no colour table"},
      {"empty", "", "not a GIF file"},
      {"text", "hello, this is not a picture", "not a GIF file"},
      {"noise", noise, "GIF"},
  };
  for (const auto& [name, bytes, reason] : cases) {
    ASSERT_TRUE(!bytes.empty() || std::string_view(name) == "empty") << "giflib could not write " << name;
    auto decoded = decodeGif(bytes);
    ASSERT_FALSE(decoded.ok()) << name;
    EXPECT_NE(decoded.error().find(reason), std::string::npos) << name << ": " << decoded.error();
  }
}

TEST(GifCodec, HugeScreenIsRefusedForItsSizeAlone) {
  GifFixture huge = plain(1, 1, {0});
  huge.screenWidth = 65535;
  huge.screenHeight = 65535;
  const std::string bytes = encodeWithGiflib(huge);
  auto size = imageSize(bytes);
  ASSERT_TRUE(size.ok()) << size.error();
  EXPECT_EQ(size.value(), (ImageDimensions{65535, 65535}));
  auto decoded = decodeGif(bytes);
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error().find("limit of 8388608"), std::string::npos) << decoded.error();
}

TEST(GifCodec, TruncatedFrameIsRefused) {
  const std::string whole = encodeWithGiflib(interlaced());
  ASSERT_FALSE(whole.empty());
  const std::size_t descriptor = 13 + 3 * 16;
  ASSERT_EQ(whole.at(descriptor), '\x2c');
  // Inside the screen, the colour table, the frame's descriptor and its data,
  // and without the data's closing empty block.
  for (const std::size_t length : {std::size_t{8}, std::size_t{30}, descriptor + 4, descriptor + 12, whole.size() - 2}) {
    auto decoded = decodeGif(std::string_view(whole).substr(0, length));
    ASSERT_FALSE(decoded.ok()) << "cut at " << length << " of " << whole.size();
    EXPECT_NE(decoded.error().find("truncated"), std::string::npos) << decoded.error();
  }
  // Only the first frame is read: the trailer after it is not needed.
  EXPECT_TRUE(decodeGif(std::string_view(whole).substr(0, whole.size() - 1)).ok());
}

TEST(GifCodec, LimitIsInclusive) {
  const std::string gif = encodeWithGiflib(plain(3, 2, {0, 1, 2, 3, 3, 0}));
  EXPECT_TRUE(decodeGif(gif, 6).ok());
  auto refused = decodeGif(gif, 5);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("3 x 2"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace corvanta
