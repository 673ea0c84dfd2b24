/*
 * Tests the PNG codec's encodePng, decodePng and savePng against pictures built three ways: by the
 * codec itself, by libpng through encodeWithLibpng and headerOnly (both collect the written bytes
 * into a string via collectBytes), and by hand with zlib in blackAndWhitePng. Round-trip tests
 * check which colour type the encoder picks and that every pixel comes back. The parameterised
 * PngLayout suite decodes layouts the encoder never writes and compares them with expected Bgra
 * values. Refusal tests truncate, corrupt or oversize files and look for words in the error text.
 * Save tests use a temporary folder to check that a file is replaced only when saving succeeds.
 */
#include "imaging/png_codec.h"

#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "support/allocation_watch.h"
#include "support/temporary_folder.h"
#include "support/image_pixels.h"

namespace corvanta {

// Googletest finds this overload by argument-dependent lookup when it prints a failing Bgra; each
// channel goes through int so that uint8_t channels print as numbers rather than characters.
static void PrintTo(const Bgra& pixel, std::ostream* out) {
  *out << "rgba(" << int{pixel.r} << ", " << int{pixel.g} << ", " << int{pixel.b} << ", " << int{pixel.a} << ")";
}

namespace {

using corvanta::testing::pixelsOf;
using corvanta::testing::imageOf;

// ---- PNG files written with libpng itself, in layouts our encoder never
// produces ----

// A picture as the file stores it: packed rows (samples below 8 bits share
// bytes, 16-bit samples are big-endian), with its palette and tRNS chunk.
struct RawPng {
  // Width and height are in pixels; rows must hold height rows of equal length, because
  // encodeWithLibpng derives the stride by dividing rows.size() by height.
  int width = 0;
  int height = 0;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  std::vector<std::uint8_t> rows;
  std::vector<png_color> palette;
  // Holds one alpha per palette entry, in palette order; entries past its end stay opaque.
  std::vector<png_byte> paletteAlpha;  // tRNS of a palette picture
  bool transparentGrey = false;        // tRNS of a grey picture: greyValue is transparent
  // This is compared against the stored sample, so at 16 bits it is a full 16-bit value, as in
  // grey16WithTransparency.
  png_uint_16 greyValue = 0;
  bool interlaced = false;
};

// libpng's write callback: it appends each block libpng emits to the std::string that
// png_set_write_fn registered as the I/O pointer.
void collectBytes(png_structp png, png_bytep data, std::size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// The bytes go into a string in memory, so there is nothing to flush.
void noFlush(png_structp) {}

// Writes the file; only trivially destructible locals live past setjmp.
bool writeRaw(png_structp png, png_infop info, const RawPng& raw, png_bytep* rowPointers) {
  // libpng reports errors by longjmp to this point, which then returns false; a true result means
  // the signature, every chunk and IEND were all written.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(raw.width), static_cast<png_uint_32>(raw.height), raw.bitDepth,
               raw.colourType, raw.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // PLTE must be set before tRNS, because a palette tRNS gives the alpha of palette entries.
  if (!raw.palette.empty()) png_set_PLTE(png, info, raw.palette.data(), static_cast<int>(raw.palette.size()));
  if (!raw.paletteAlpha.empty()) {
    png_set_tRNS(png, info, raw.paletteAlpha.data(), static_cast<int>(raw.paletteAlpha.size()), nullptr);
  }
  if (raw.transparentGrey) {
    png_color_16 grey{};
    grey.gray = raw.greyValue;
    // A grey picture's tRNS holds a single grey value instead of a list of alphas, so this passes
    // no alpha array and a count of 0.
    png_set_tRNS(png, info, nullptr, 0, &grey);
  }
  // The order is fixed by libpng: first the header and ancillary chunks, then all the rows, then
  // png_write_end, which writes IEND.
  png_write_info(png, info);
  png_write_image(png, rowPointers);
  png_write_end(png, info);
  return true;
}

// Returns the whole file as bytes, or an empty string if libpng raised an error. Callers treat an
// empty result as a broken fixture.
std::string encodeWithLibpng(const RawPng& raw) {
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &bytes, collectBytes, noFlush);
  // The rows are copied because png_write_image takes non-const row pointers, while raw is const.
  std::vector<std::uint8_t> rows = raw.rows;
  std::vector<png_bytep> rowPointers;
  // Every row is the same length. For example, twoBitPalette has 2 bytes and 1 row, so the stride
  // is 2.
  const std::size_t stride = rows.size() / static_cast<std::size_t>(raw.height);
  for (int y = 0; y < raw.height; ++y) rowPointers.push_back(rows.data() + static_cast<std::size_t>(y) * stride);
  // Calling setjmp inside writeRaw keeps the vectors and the string of this function out of the
  // frame that a longjmp unwinds.
  const bool written = writeRaw(png, info, raw, rowPointers.data());
  // The structs are destroyed on both paths, so a failed write does not leak them.
  png_destroy_write_struct(&png, &info);
  return written ? bytes : std::string();
}

// The signature and header of a picture of the given size, without pixels:
// what a decoder has read when it must decide whether to allocate.
bool writeHeader(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  // This raises libpng's own limits on width and height so that the writer accepts large declared
  // sizes such as 65535 x 65535.
  png_set_user_limits(png, 0x7fffffffU, 0x7fffffffU);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Only the signature and IHDR are written: no IDAT and no IEND follow.
  png_write_info(png, info);
  return true;
}

// Returns an empty string if libpng refused the header.
std::string headerOnly(png_uint_32 width, png_uint_32 height) {
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &bytes, collectBytes, noFlush);
  const bool written = writeHeader(png, info, width, height);
  png_destroy_write_struct(&png, &info);
  return written ? bytes : std::string();
}

// Byte 25 of a PNG file is the colour type in its IHDR chunk.
int fileColourType(const std::string& png) { return static_cast<unsigned char>(png.at(25)); }
// The bit depth comes just before the colour type. The 8-byte signature, the chunk's 4-byte length
// and 4-byte type, and the 4-byte width and height end at byte 23.
int fileBitDepth(const std::string& png) { return static_cast<unsigned char>(png.at(24)); }

// Every kind of pixel: primaries, black and white, opaque, half transparent,
// fully transparent with a colour that must survive, and alpha 1 and 254.
const std::vector<Bgra> kEveryKindOfPixel = {
    Bgra::rgb(255, 0, 0),       Bgra::rgb(0, 255, 0),      Bgra::rgb(0, 0, 255),      Bgra::rgb(0, 0, 0),
    Bgra::rgb(255, 255, 255),   Bgra::rgb(12, 34, 56, 128), Bgra::rgb(200, 100, 50, 0), Bgra::rgb(0, 0, 0, 0),
    Bgra::rgb(1, 2, 3, 1),      Bgra::rgb(250, 251, 252, 254), Bgra::rgb(17, 17, 17),   Bgra::rgb(99, 0, 99, 200),
};

// Builds a 4 x 3 picture from the twelve pixels, which fill it in row-major order.
TEST(PngCodec, RoundTripKeepsEveryPixelOfATransparentPicture) {
  const Image image = imageOf(4, 3, kEveryKindOfPixel);
  // The levels cover no compression, a middle level and the strongest. None of them may change the
  // pixels or the chosen layout.
  for (const int level : {0, 6, 9}) {
    auto encoded = encodePng(image, level);
    ASSERT_TRUE(encoded.ok()) << encoded.error();
    // The twelve pixels include translucent ones, so the encoder must keep the alpha channel.
    EXPECT_EQ(fileColourType(encoded.value().bytes), PNG_COLOR_TYPE_RGBA) << "level " << level;
    EXPECT_EQ(fileBitDepth(encoded.value().bytes), 8);
    auto decoded = decodePng(encoded.value().bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value().width(), 4);
    EXPECT_EQ(decoded.value().height(), 3);
    // The pixel with alpha 0 and colour 200, 100, 50 must keep its colour as well as its zero
    // alpha.
    EXPECT_EQ(pixelsOf(decoded.value()), kEveryKindOfPixel) << "level " << level;
  }
}

// Every pixel here has full alpha, so the encoder may drop the alpha channel.
TEST(PngCodec, OpaquePictureIsWrittenAsRgbAndReadBackOpaque) {
  const std::vector<Bgra> pixels = {Bgra::rgb(255, 0, 0), Bgra::rgb(1, 2, 3), Bgra::rgb(0, 0, 0),
                                    Bgra::rgb(255, 255, 255), Bgra::rgb(0, 128, 255), Bgra::rgb(40, 40, 40)};
  const Image image = imageOf(2, 3, pixels);
  auto encoded = encodePng(image);
  ASSERT_TRUE(encoded.ok()) << encoded.error();
  // A file with no alpha channel must still decode to pixels that compare equal to the original
  // opaque ones.
  EXPECT_EQ(fileColourType(encoded.value().bytes), PNG_COLOR_TYPE_RGB);
  auto decoded = decodePng(encoded.value().bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value(), image);
}

// A single pixel short of full alpha is enough to keep the alpha channel.
TEST(PngCodec, OneTranslucentPixelKeepsTheAlphaChannel) {
  std::vector<Bgra> pixels(6, Bgra::rgb(9, 9, 9));
  // Index 5 of a 3 x 2 picture is the pixel at x 2, y 1.
  pixels[5].a = 254;
  auto encoded = encodePng(imageOf(3, 2, pixels));
  ASSERT_TRUE(encoded.ok()) << encoded.error();
  EXPECT_EQ(fileColourType(encoded.value().bytes), PNG_COLOR_TYPE_RGBA);
  auto decoded = decodePng(encoded.value().bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().pixel(2, 1), Bgra::rgb(9, 9, 9, 254));
}

// A default-constructed Image counts as empty and cannot be encoded.
TEST(PngCodec, EncodingRefusesEmptyPicturesAndBadLevels) {
  const Image empty;
  EXPECT_FALSE(encodePng(empty).ok());
  const Image image = imageOf(1, 1, {Bgra::rgb(1, 2, 3)});
  for (const int level : {-1, 10}) {
    auto encoded = encodePng(image, level);
    ASSERT_FALSE(encoded.ok()) << level;
    // The error must name the level it refused: "-1" or "10".
    EXPECT_NE(encoded.error().find(std::to_string(level)), std::string::npos) << encoded.error();
  }
}

// ---- decoding of other layouts ----

struct LayoutCase {
  // The name labels the test in Googletest's output, through PrintTo and the name generator below.
  const char* name;
  RawPng png;
  std::vector<Bgra> expected;  // row-major
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

// Each TEST_P in this suite runs once for every LayoutCase passed to INSTANTIATE_TEST_SUITE_P.
class PngLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PngLayout, DecodesToBgra) {
  const LayoutCase& c = GetParam();
  // An empty string means libpng refused the fixture, which is a fault in the fixture rather than
  // in the decoder.
  const std::string bytes = encodeWithLibpng(c.png);
  ASSERT_FALSE(bytes.empty()) << "libpng could not write the fixture";
  auto decoded = decodePng(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().width(), c.png.width);
  EXPECT_EQ(decoded.value().height(), c.png.height);
  EXPECT_EQ(pixelsOf(decoded.value()), c.expected);
}

RawPng paletteWithTransparency() {
  RawPng png;
  png.width = 4;
  png.height = 1;
  png.colourType = PNG_COLOR_TYPE_PALETTE;
  png.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  png.paletteAlpha = {255, 128, 0};  // the fourth entry has none: opaque
  // The indices run backwards: white, then blue with alpha 0, then green with alpha 128, then
  // opaque red.
  png.rows = {3, 2, 1, 0};
  return png;
}

RawPng twoBitPalette() {
  RawPng png;
  png.width = 5;
  png.height = 1;
  png.colourType = PNG_COLOR_TYPE_PALETTE;
  png.bitDepth = 2;
  png.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
  png.rows = {0b11'10'01'00, 0b01'00'00'00};  // indices 3 2 1 0 | 1, then padding
  return png;
}

RawPng grey16() {
  RawPng png;
  png.width = 4;
  png.height = 1;
  png.colourType = PNG_COLOR_TYPE_GRAY;
  png.bitDepth = 16;
  png.rows = {0x00, 0x00, 0xff, 0xff, 0x80, 0x80, 0x12, 0xf0};  // 0, 65535, 32896, 4848
  return png;
}

// 0x8080 is the third sample. It should decode to grey 128 with alpha 0, while the other three
// samples stay opaque.
RawPng grey16WithTransparency() {
  RawPng png = grey16();
  png.transparentGrey = true;
  png.greyValue = 0x8080;
  return png;
}

// At 1 bit a pixel, a 3-pixel row fits in one byte, and its high bits come first.
RawPng grey1() {
  RawPng png;
  png.width = 3;
  png.height = 2;
  png.colourType = PNG_COLOR_TYPE_GRAY;
  png.bitDepth = 1;
  // The rows read 1 0 1 and 0 1 1, which decode to white, black, white and then black, white,
  // white.
  png.rows = {0b1010'0000, 0b0110'0000};
  return png;
}

// Each pixel is a grey byte followed by an alpha byte: grey 100 with alpha 50, then grey 255 with
// alpha 0.
RawPng greyAlpha() {
  RawPng png;
  png.width = 2;
  png.height = 1;
  png.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  // The depth stays at the default of 8 bits, so each row is 2 pixels of 2 bytes.
  png.rows = {100, 50, 255, 0};
  return png;
}

RawPng rgb16() {
  RawPng png;
  png.width = 2;
  png.height = 1;
  png.bitDepth = 16;
  // The big-endian samples are 0xffff, 0, 0x8080 and 0x0001, 0x0101, 0xfefe. Divided by 257 and
  // rounded, they give 255, 0, 128 and 0, 1, 254.
  png.rows = {0xff, 0xff, 0x00, 0x00, 0x80, 0x80, 0x00, 0x01, 0x01, 0x01, 0xfe, 0xfe};
  return png;
}

// 5 x 5, Adam7: every pixel a different colour, so that a pass put in the
// wrong place shows.
RawPng interlacedRgb() {
  RawPng png;
  png.width = 5;
  png.height = 5;
  png.interlaced = true;
  // Pixel i has the colour i * 10, 255 - i, i. With i up to 24 each channel stays within a byte,
  // and no two pixels have the same colour.
  for (int i = 0; i < 25; ++i) {
    png.rows.push_back(static_cast<std::uint8_t>(i * 10));
    png.rows.push_back(static_cast<std::uint8_t>(255 - i));
    png.rows.push_back(static_cast<std::uint8_t>(i));
  }
  return png;
}

// Builds the same 25 colours as interlacedRgb, as decoded pixels in row-major order.
std::vector<Bgra> interlacedExpected() {
  std::vector<Bgra> pixels;
  for (int i = 0; i < 25; ++i) {
    pixels.push_back(
        Bgra::rgb(static_cast<std::uint8_t>(i * 10), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i)));
  }
  return pixels;
}

// The name generator turns each case's name into the test name, so a failure reads as, for
// example, Cases/PngLayout.DecodesToBgra/Grey16.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngLayout,
    ::testing::Values(
        LayoutCase{"PaletteWithTransparency", paletteWithTransparency(),
                   {Bgra::rgb(255, 255, 255), Bgra::rgb(0, 0, 255, 0), Bgra::rgb(0, 255, 0, 128),
                    Bgra::rgb(255, 0, 0)}},
        LayoutCase{"TwoBitPalette", twoBitPalette(),
                   {Bgra::rgb(100, 110, 120), Bgra::rgb(70, 80, 90), Bgra::rgb(40, 50, 60), Bgra::rgb(10, 20, 30),
                    Bgra::rgb(40, 50, 60)}},
        // 16-bit samples are rounded to 8 bits: 4848 / 257 = 18.9 gives 19, not
        // the high byte 18.
        LayoutCase{"Grey16", grey16(),
                   {Bgra::rgb(0, 0, 0), Bgra::rgb(255, 255, 255), Bgra::rgb(128, 128, 128), Bgra::rgb(19, 19, 19)}},
        LayoutCase{"Grey16WithTransparency", grey16WithTransparency(),
                   {Bgra::rgb(0, 0, 0), Bgra::rgb(255, 255, 255), Bgra::rgb(128, 128, 128, 0),
                    Bgra::rgb(19, 19, 19)}},
        LayoutCase{"Grey1", grey1(),
                   {Bgra::rgb(255, 255, 255), Bgra::rgb(0, 0, 0), Bgra::rgb(255, 255, 255), Bgra::rgb(0, 0, 0),
                    Bgra::rgb(255, 255, 255), Bgra::rgb(255, 255, 255)}},
        LayoutCase{"GreyAlpha", greyAlpha(), {Bgra::rgb(100, 100, 100, 50), Bgra::rgb(255, 255, 255, 0)}},
        LayoutCase{"Rgb16", rgb16(), {Bgra::rgb(255, 0, 128), Bgra::rgb(0, 1, 254)}},
        LayoutCase{"InterlacedRgb", interlacedRgb(), interlacedExpected()}),
    [](const ::testing::TestParamInfo<LayoutCase>& param) { return std::string(param.param.name); });

// ---- refusals ----

std::string smallPng() {
  // This is the codec's own 4 x 3 RGBA file, which the refusal tests cut up or alter.
  auto encoded = encodePng(imageOf(4, 3, kEveryKindOfPixel));
  // EXPECT records the failure and the helper still returns, with an empty string that the
  // callers' own assertions then reject.
  EXPECT_TRUE(encoded.ok());
  return encoded.ok() ? encoded.value().bytes : std::string();
}

TEST(PngCodec, TruncatedDataIsRefused) {
  const std::string whole = smallPng();
  // The file must be long enough that every cut below falls inside it and short of its end.
  ASSERT_GT(whole.size(), 60u);
  // Inside the header, inside the pixel data, and the end chunk missing
  // wholly or in part.
  for (const std::size_t length : {std::size_t{8}, std::size_t{20}, whole.size() / 2, whole.size() - 12,
                                   whole.size() - 1}) {
    // Cuts at 8 bytes (the signature alone), at 20 (inside IHDR), at half the file, at 12 bytes
    // from the end (IEND, which is 12 bytes, removed whole) and at 1 byte from the end must all be
    // reported as truncated.
    auto decoded = decodePng(std::string_view(whole).substr(0, length));
    ASSERT_FALSE(decoded.ok()) << "cut at " << length << " of " << whole.size();
    EXPECT_NE(decoded.error().find("truncated"), std::string::npos) << decoded.error();
  }
  EXPECT_TRUE(decodePng(whole).ok());
}

TEST(PngCodec, HugeDeclaredSizeIsRefusedBeforeReadingPixels) {
  // 65535 x 65535 is 4294836225 pixels, far over the limit of 8388608 that the error must name.
  const std::string header = headerOnly(65535, 65535);
  ASSERT_FALSE(header.empty());
  auto decoded = decodePng(header);
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error().find("65535 x 65535"), std::string::npos) << decoded.error();
  EXPECT_NE(decoded.error().find("limit of 8388608"), std::string::npos) << decoded.error();

  // With a limit that allows the size the same bytes fail later, for lack of
  // pixels: the size check is what refused them above.
  auto allowed = decodePng(header, std::size_t{65535} * 65535);
  ASSERT_FALSE(allowed.ok());
  EXPECT_EQ(allowed.error().find("limit"), std::string::npos) << allowed.error();
}

// A 1-bit grey PNG of 2896 x 2896 pixels whose pixel data is `rawBytes`
// zero bytes, deflated: the picture needs 2896 x 363 of them (a filter byte
// and 362 bytes of pixels a row), which deflate packs in about a kilobyte.
std::string blackAndWhitePng(std::size_t rawBytes) {
  // Builds one chunk: its 4-byte big-endian data length, its type and data, and a CRC-32 over the
  // type and data.
  const auto chunk = [](const std::string& type, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(data.size() >> shift & 0xff));
    out += type + data;
    const std::string covered = type + data;
    // The CRC covers the type and the data but not the length field. zlib's crc32 computes the
    // same CRC that PNG uses.
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(covered.data()), static_cast<uInt>(covered.size()));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(crc >> shift & 0xff));
    return out;
  };
  // These are the 13 bytes of IHDR data: width and height as four big-endian bytes each, bit depth
  // 1, grey colour type, and zero for compression, filter and interlace.
  const std::string header{'\0', '\0', '\x0b', '\x50', '\0', '\0', '\x0b', '\x50', 1, 0, 0, 0, 0};
  const std::string raw(rawBytes, '\0');
  // compressBound gives the largest size that compress2 can produce. After the call, packedSize
  // holds the actual size, and the buffer is trimmed to it below.
  std::string packed(compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf packedSize = static_cast<uLongf>(packed.size());
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                      reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9),
            Z_OK);
  packed.resize(packedSize);
  // The string literal needs an explicit length of 8; without it the string would end at the first
  // zero byte after the signature.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

// Compressed data that could, by its size, hold the pixels, but inflates to
// fewer bytes than they need, is refused before they are allocated; with all
// of them, the same kilobyte is a picture of 2896 x 2896 pixels.
TEST(PngCodec, PixelDataIsInflatedBeforeThePictureIsAllocated) {
  // 2896 x 2896 is 8386816 pixels, just under the limit of 8388608, so only the missing data can
  // make the short file fail.
  constexpr std::size_t kNeeded = std::size_t{2896} * 363;
  const std::string shortOfData = blackAndWhitePng(kNeeded - 2896);  // a row short
  ASSERT_LT(shortOfData.size(), 1100u);
  {
    // The watch records allocations while it is alive. The scope ends it before the whole picture
    // is decoded below.
    corvanta::testing::AllocationWatch watch;
    auto decoded = decodePng(shortOfData);
    ASSERT_FALSE(decoded.ok());
    EXPECT_NE(decoded.error().find("too short to hold a picture of 2896 x 2896 pixels"), std::string::npos)
        << decoded.error();
    // A picture allocated before its data was inflated would have requested millions of pixels;
    // every request must stay below 1 MiB.
    EXPECT_LT(watch.largestRequest(), std::size_t{1} << 20);
  }
  auto whole = decodePng(blackAndWhitePng(kNeeded));
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole.value().width(), 2896);
  EXPECT_EQ(whole.value().pixel(2895, 2895), Bgra::rgb(0, 0, 0));
}

TEST(PngCodec, LimitIsInclusive) {
  const std::string png = smallPng();  // 4 x 3
  // 4 x 3 is 12 pixels, so a limit of 12 admits the picture and a limit of 11 refuses it.
  EXPECT_TRUE(decodePng(png, 12).ok());
  auto refused = decodePng(png, 11);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("4 x 3"), std::string::npos) << refused.error();
}

std::string withByteFlipped(std::string bytes, std::size_t at) {
  // XOR with 0x5a changes the byte without changing the chunk's stored CRC, so the chunk no longer
  // matches its checksum.
  bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x5a);
  return bytes;
}

TEST(PngCodec, GarbageIsRefused) {
  const std::string png = smallPng();
  std::string noise;
  // A fixed formula makes the noise the same on every run, so a failure can be reproduced.
  for (int i = 0; i < 200; ++i) noise.push_back(static_cast<char>((i * 73 + 41) % 256));
  // Each case needs only to be refused with a non-empty error; its name says which case failed.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"text", "hello, this is not a picture"},
      {"noise", noise},
      {"signature then noise", png.substr(0, 8) + noise},
      {"bad header checksum", withByteFlipped(png, 18)},    // the width inside IHDR
      {"bad pixel data", withByteFlipped(png, png.size() - 20)},  // inside IDAT
  };
  for (const auto& [name, bytes] : cases) {
    auto decoded = decodePng(bytes);
    ASSERT_FALSE(decoded.ok()) << name;
    EXPECT_FALSE(decoded.error().empty()) << name;
  }
}

// ---- saving ----

std::string fileContent(const std::string& path) {
  // The whole file is read as binary. A missing file gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(PngCodec, SaveWritesAFileThatDecodesToThePicture) {
  corvanta::testing::TemporaryFolder folder;
  const std::string path = folder / "plan.png";
  // An older file is put in place first, so the save must replace an existing file and not only
  // create one.
  ASSERT_EQ(replaceFileAtomically(path, "an older file"), std::nullopt);
  const Image image = imageOf(4, 3, kEveryKindOfPixel);
  // savePng returns std::nullopt on success and an error message on failure.
  ASSERT_EQ(savePng(image, path), std::nullopt);
  auto decoded = decodePng(fileContent(path));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value(), image);
}

TEST(PngCodec, FailedSaveNamesThePathAndKeepsTheOldFile) {
  corvanta::testing::TemporaryFolder folder;
  const std::string missing = folder / "no-such-folder/plan.png";
  // The folder in the path does not exist, so the save fails, and its message must contain the
  // path.
  const auto failure = savePng(imageOf(1, 1, {Bgra::rgb(1, 2, 3)}), missing);
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->find(missing), std::string::npos) << *failure;

  const std::string path = folder / "plan.png";
  ASSERT_EQ(replaceFileAtomically(path, "the old picture"), std::nullopt);
  EXPECT_TRUE(savePng(imageOf(1, 1, {Bgra::rgb(1, 2, 3)}), path, 12).has_value());  // refused before writing
  // The refused save must leave the earlier file with exactly its old contents.
  EXPECT_EQ(fileContent(path), "the old picture");
}

}  // namespace
}  // namespace corvanta
