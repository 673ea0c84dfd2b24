/*
 * Checks detectImageFormat, imageSize, decodeImage and loadImageFile against small files built in
 * memory. PNG, JPEG and BMP files come from the library's own encoders, while GIF and TIFF files
 * are put together byte by byte. Several tests then patch the size fields at fixed offsets, so
 * that a few dozen bytes declare a huge or a large picture. Those tests require the size to be
 * read but the decode refused, either by the pixel limit or as truncated, without any large
 * allocation. The last tests write real files into a temporary folder and require each failure's
 * message to contain the file's path.
 */
#include "imaging/image_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "imaging/bmp_codec.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"
#include "support/allocation_watch.h"
#include "support/temporary_folder.h"

namespace corvanta {

// Declared in corvanta itself rather than in the unnamed namespace, so that GoogleTest's
// argument-dependent lookup finds it. Failures then print the format's name instead of a raw enum
// value.
static void PrintTo(ImageFormat format, std::ostream* out) { *out << imageFormatName(format); }

namespace {

// Turns small integers into bytes. The char conversion keeps only the low eight bits of each
// value, so bytesOf({0x3b}) is one byte.
std::string bytesOf(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// Writes the low `length` bytes of value, lowest first: littleEndian(300, 2) gives 0x2c then 0x01.
// Bytes above `length` are dropped.
std::string littleEndian(std::uint32_t value, int length) {
  std::string bytes;
  for (int i = 0; i < length; ++i) bytes.push_back(static_cast<char>(value >> (8 * i) & 0xff));
  return bytes;
}

// The same bytes, highest first, as PNG and JPEG store their numbers: bigEndian(300, 2) gives 0x01
// then 0x2c. The loop counts i down from length - 1 to 0.
std::string bigEndian(std::uint32_t value, int length) {
  std::string bytes;
  for (int i = length; i-- > 0;) bytes.push_back(static_cast<char>(value >> (8 * i) & 0xff));
  return bytes;
}

// ---- one small file of each format ----

Image picture(int width, int height, Bgra colour) {
  // EXPECT rather than ASSERT, because GoogleTest's ASSERT cannot be used in a function that
  // returns a value. A failed create is still reported.
  auto made = Image::create(width, height, colour);
  EXPECT_TRUE(made.ok());
  return std::move(made.value());
}

// The three channels differ, so a decoder that swapped red and blue would fail the top-left pixel
// check in the decode tests.
constexpr Bgra kColour = Bgra::rgb(200, 120, 40);

std::string png(int width, int height) { return encodePng(picture(width, height, kColour)).value().bytes; }
// Quality 100 keeps the lossy JPEG close to kColour; the JPEG case still allows each channel to be
// off by 3.
std::string jpeg(int width, int height) { return encodeJpeg(picture(width, height, kColour), 100).value().bytes; }
std::string bmp(int width, int height) { return encodeBmp(picture(width, height, kColour)).value().bytes; }

// A GIF whose frame is one pixel of index 0 (codes clear 4, 0, end 5 at
// minimum code size 2), on a logical screen of the given size.
std::string gif(int screenWidth, int screenHeight) {
  // Only the two screen-size fields depend on the arguments, and the frame after them is always
  // the one pixel described above. gif(2, 3) therefore decodes to a 2 x 3 picture with kColour at
  // its top-left, as the Gif case expects.
  return "GIF89a" + littleEndian(static_cast<std::uint32_t>(screenWidth), 2) +
         littleEndian(static_cast<std::uint32_t>(screenHeight), 2) +
         bytesOf({0x80, 0, 0, kColour.r, kColour.g, kColour.b, 0, 0, 0}) +
         bytesOf({0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3b});
}

// An uncompressed greyscale TIFF whose pixels are all `grey`; `pixelBytes`
// of them are stored (fewer than the size declares for a huge picture).
std::string tiff(std::uint32_t width, std::uint32_t height, std::uint8_t grey, std::size_t pixelBytes) {
  // Nine entries of tag and value, in increasing tag order. The value given for 273 is replaced by
  // pixelsAt when it is written, and 279 carries pixelBytes, the count of stored pixel bytes.
  const std::vector<std::pair<std::uint16_t, std::uint32_t>> entries = {
      {256, width}, {257, height}, {258, 8}, {259, 1}, {262, 1}, {273, 0 /* set below */}, {277, 1}, {278, height},
      {279, static_cast<std::uint32_t>(pixelBytes)}};
  // Where the pixel data starts: 8 header bytes, a 2-byte entry count, 12 bytes per entry and a
  // 4-byte next-directory offset. With nine entries that is 8 + 2 + 108 + 4 = 122.
  const std::uint32_t pixelsAt = static_cast<std::uint32_t>(8 + 2 + 12 * entries.size() + 4);
  // The byte-order mark and magic number, then offset 8, where the directory starts right after
  // these header bytes, then its entry count.
  std::string bytes = std::string("II*\0", 4) + littleEndian(8, 4) + littleEndian(static_cast<std::uint32_t>(entries.size()), 2);
  for (const auto& [tag, value] : entries) {
    // Sizes and offsets as LONG (4), the rest as SHORT (3).
    const bool isLong = tag == 256 || tag == 257 || tag == 273 || tag == 278 || tag == 279;
    // Each entry is its tag, its type, a count of 1 and the value in four bytes. A SHORT value
    // fits in the low two of these, which come first in little-endian order.
    bytes += littleEndian(tag, 2) + littleEndian(isLong ? 4 : 3, 2) + littleEndian(1, 4) +
             littleEndian(tag == 273 ? pixelsAt : value, 4);
  }
  bytes += littleEndian(0, 4);  // no next directory
  // `grey` repeated pixelBytes times. For a large declared size this is far fewer bytes than width
  // x height, which is how a short file can declare a large picture.
  return bytes + std::string(pixelBytes, static_cast<char>(grey));
}

// Stores every pixel, width x height bytes of grey 90. std::size_t{width} widens before the
// multiplication, so the product cannot wrap in 32 bits.
std::string tiff(std::uint32_t width, std::uint32_t height) { return tiff(width, height, 90, std::size_t{width} * height); }

// ---- detection ----

TEST(ImageCodec, DetectsEachFormatBySignature) {
  // The prefixes must come out Unknown: a bare "BM", or the first bytes of a PNG or JPEG
  // signature, is not enough, and "GIF88a" matches neither GIF version.
  const std::vector<std::pair<std::string, ImageFormat>> cases = {
      {png(1, 1), ImageFormat::Png},
      {jpeg(1, 1), ImageFormat::Jpeg},
      {gif(1, 1), ImageFormat::Gif},
      {"GIF87a" + gif(1, 1).substr(6), ImageFormat::Gif},
      {tiff(1, 1), ImageFormat::Tiff},
      {std::string("MM\0*", 4) + std::string(8, '\0'), ImageFormat::Tiff},
      {std::string("II+\0", 4) + std::string(8, '\0'), ImageFormat::Tiff},  // BigTIFF
      {bmp(1, 1), ImageFormat::Bmp},
      {"", ImageFormat::Unknown},
      {"\x89PNG", ImageFormat::Unknown},
      {"\xff\xd8", ImageFormat::Unknown},
      {"GIF88a and more", ImageFormat::Unknown},
      {"BM but then plain text follows", ImageFormat::Unknown},
      {"hello, this is not a picture", ImageFormat::Unknown},
  };
  for (const auto& [bytes, format] : cases) {
    // substr(0, 8) keeps the failure message short; for the empty case it is an empty string.
    EXPECT_EQ(detectImageFormat(bytes), format) << "bytes starting " << bytes.substr(0, 8);
  }
}

// ---- decoding through decodeImage ----

struct FormatCase {
  const char* name;
  std::string bytes;
  ImageFormat format;
  int width;
  int height;
  Bgra topLeft;
  int tolerance;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class EveryFormat : public ::testing::TestWithParam<FormatCase> {};

// Absolute difference of two channels. Both are promoted to int, so it never wraps: difference(3,
// 200) is 197.
int difference(std::uint8_t a, std::uint8_t b) { return a > b ? a - b : b - a; }

TEST_P(EveryFormat, DecodeImageReadsIt) {
  const FormatCase& c = GetParam();
  // ASSERT, so that bytes that are not even recognised stop here and are not reported as a decode
  // failure.
  ASSERT_EQ(detectImageFormat(c.bytes), c.format);
  auto decoded = decodeImage(c.bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().width(), c.width);
  EXPECT_EQ(decoded.value().height(), c.height);
  const Bgra got = decoded.value().pixel(0, 0);
  // Colour channels may differ by the case's tolerance, 3 for lossy JPEG and 0 elsewhere, but
  // alpha must match exactly.
  EXPECT_LE(difference(got.r, c.topLeft.r), c.tolerance);
  EXPECT_LE(difference(got.g, c.topLeft.g), c.tolerance);
  EXPECT_LE(difference(got.b, c.topLeft.b), c.tolerance);
  EXPECT_EQ(got.a, c.topLeft.a);
}

TEST_P(EveryFormat, ImageSizeAgreesWithDecode) {
  const FormatCase& c = GetParam();
  auto size = imageSize(c.bytes);
  ASSERT_TRUE(size.ok()) << size.error();
  // imageSize must give the size that decoding gives. For the GIF case that is the 2 x 3 logical
  // screen, not the one-pixel frame.
  EXPECT_EQ(size.value(), (ImageDimensions{c.width, c.height}));
}

TEST_P(EveryFormat, PixelLimitIsPassedOn) {
  const FormatCase& c = GetParam();
  // The limit is inclusive: the 5 x 3 PNG decodes with a limit of 15 and is refused with 14, and
  // that error must say "limit of 14". The product is taken in std::size_t.
  const auto pixels = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
  EXPECT_TRUE(decodeImage(c.bytes, pixels).ok());
  auto refused = decodeImage(c.bytes, pixels - 1);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("limit of " + std::to_string(pixels - 1)), std::string::npos) << refused.error();
}

// The naming lambda makes each case's test name end in its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, EveryFormat,
    ::testing::Values(FormatCase{"Png", png(5, 3), ImageFormat::Png, 5, 3, kColour, 0},
                      FormatCase{"Jpeg", jpeg(5, 3), ImageFormat::Jpeg, 5, 3, kColour, 3},
                      FormatCase{"Gif", gif(2, 3), ImageFormat::Gif, 2, 3, kColour, 0},
                      FormatCase{"Tiff", tiff(5, 3), ImageFormat::Tiff, 5, 3, Bgra::rgb(90, 90, 90), 0},
                      FormatCase{"Bmp", bmp(5, 3), ImageFormat::Bmp, 5, 3, kColour, 0}),
    [](const ::testing::TestParamInfo<FormatCase>& param) { return std::string(param.param.name); });

// ---- a huge declared size, in every format ----

std::string hugePng() {
  std::string bytes = png(1, 1);
  // Bytes 16 to 23 are the IHDR width and height, after the 8-byte signature and the chunk's
  // length and type. 65535 x 65535 is 4,294,836,225 pixels.
  bytes.replace(16, 8, bigEndian(65535, 4) + bigEndian(65535, 4));  // IHDR (its checksum no longer matches)
  return bytes;
}

std::string hugeJpeg() {
  std::string bytes = jpeg(1, 1);
  const std::size_t frame = bytes.find("\xff\xc0");
  // Five bytes past the FF C0 marker (marker, length and precision) come the two-byte height and
  // width. This relies on the encoder writing that frame marker.
  bytes.replace(frame + 5, 4, bigEndian(65535, 2) + bigEndian(65535, 2));
  return bytes;
}

std::string hugeBmp() {
  std::string bytes = bmp(1, 1);
  // Bytes 18 to 25 hold the width and height, four little-endian bytes each, after the 14-byte
  // file header and the 4-byte header size.
  bytes.replace(18, 8, littleEndian(65535, 4) + littleEndian(65535, 4));
  return bytes;
}

TEST(ImageCodec, EveryFormatRefusesAHugeDeclaredSize) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"PNG", hugePng()}, {"JPEG", hugeJpeg()}, {"GIF", gif(65535, 65535)}, {"TIFF", tiff(65535, 65535, 0, 1)},
      {"BMP", hugeBmp()}};
  for (const auto& [name, bytes] : cases) {
    auto size = imageSize(bytes);
    // The size must be read even from the patched PNG, whose checksum no longer matches.
    ASSERT_TRUE(size.ok()) << name << ": " << size.error();
    EXPECT_EQ(size.value(), (ImageDimensions{65535, 65535})) << name;
    auto decoded = decodeImage(bytes);
    ASSERT_FALSE(decoded.ok()) << name;
    EXPECT_NE(decoded.error().find("65535 x 65535"), std::string::npos) << name << ": " << decoded.error();
    // 8388608 is 2^23 pixels, and 65535 x 65535 is about 512 times that. The refusal must name
    // both the declared size and the limit.
    EXPECT_NE(decoded.error().find("limit of 8388608"), std::string::npos) << name << ": " << decoded.error();
  }
}

// ---- a small file declaring a large picture within the limit ----

// 2896 x 2896 is just within the default limit: 32 MiB of pixels, which a
// file of a few dozen bytes must not cost.
constexpr std::uint32_t kLarge = 2896;

// A PNG's header declaring the size, with its checksum made right, over the
// pixel data of a 1 x 1 picture.
std::string pngDeclaring(std::uint32_t width, std::uint32_t height) {
  std::string bytes = png(1, 1);
  bytes.replace(16, 8, bigEndian(width, 4) + bigEndian(height, 4));
  // crc32 runs over the chunk type and its 13 data bytes, offsets 12 to 28, and the result
  // replaces the checksum at 29, so the size is the only thing wrong with the file.
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
  bytes.replace(29, 4, bigEndian(static_cast<std::uint32_t>(crc), 4));
  return bytes;
}

std::string jpegDeclaring(std::uint32_t width, std::uint32_t height) {
  std::string bytes = jpeg(1, 1);
  const std::size_t frame = bytes.find("\xff\xc0");
  // Height comes before width, as the frame header stores them.
  bytes.replace(frame + 5, 4, bigEndian(height, 2) + bigEndian(width, 2));
  return bytes;
}

// A GIF whose one frame declares the size over the data of one pixel.
std::string gifDeclaring(std::uint32_t width, std::uint32_t height) {
  std::string bytes = gif(static_cast<int>(width), static_cast<int>(height));
  // For 2896, stored as 0x50 0x0b, no byte before the frame equals 0x2c, so find lands on the
  // frame itself.
  const std::size_t frame = bytes.find('\x2c');
  // The frame's width and height sit five bytes in, after its left and top positions; its data
  // still holds a single pixel.
  bytes.replace(frame + 5, 4, littleEndian(width, 2) + littleEndian(height, 2));
  return bytes;
}

std::string bmpDeclaring(std::uint32_t width, std::uint32_t height) {
  std::string bytes = bmp(1, 1);
  bytes.replace(18, 8, littleEndian(width, 4) + littleEndian(height, 4));
  return bytes;
}

// An RLE8 BMP of one palette colour whose data paints two pixels and ends
// without its end-of-picture escape.
std::string rleBmpDeclaring(std::uint32_t width, std::uint32_t height) {
  // A run of two pixels of index 0, then 0, 0, the end-of-line escape.
  const std::string data = bytesOf({2, 0, 0, 0});
  // 14-byte file header, 40-byte info header and one 4-byte palette entry: the pixel data starts
  // at 58.
  const std::uint32_t pixelsAt = 14 + 40 + 4;
  return "BM" + littleEndian(pixelsAt + static_cast<std::uint32_t>(data.size()), 4) + littleEndian(0, 4) +
         littleEndian(pixelsAt, 4) + littleEndian(40, 4) + littleEndian(width, 4) + littleEndian(height, 4) +
         littleEndian(1, 2) + littleEndian(8, 2) + littleEndian(1, 4) /* RLE8 */ +
         littleEndian(static_cast<std::uint32_t>(data.size()), 4) + littleEndian(2835, 4) + littleEndian(2835, 4) +
         littleEndian(1, 4) /* colours used */ + littleEndian(0, 4) + bytesOf({40, 120, 200, 0}) + data;
}

TEST(ImageCodec, SmallFileDeclaringALargePictureIsRefusedBeforeItsPixelsAreAllocated) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"PNG", pngDeclaring(kLarge, kLarge)},
      {"PNG, interlaced", pngDeclaring(kLarge, kLarge).replace(28, 1, "\x01")},
      {"JPEG", jpegDeclaring(kLarge, kLarge)},
      {"GIF", gifDeclaring(kLarge, kLarge)},
      {"TIFF", tiff(kLarge, kLarge, 0, 64)},
      {"BMP", bmpDeclaring(kLarge, kLarge)},
      {"BMP, RLE8", rleBmpDeclaring(kLarge, kLarge)},
  };
  for (const auto& [name, bytes] : cases) {
    // Each file stays under 1 KiB while declaring 2896 x 2896, which is 8,386,816 pixels, just
    // under the limit of 8,388,608. The pixel limit cannot refuse it, so only the missing data
    // can.
    ASSERT_LT(bytes.size(), 1024u) << name;
    auto size = imageSize(bytes);
    ASSERT_TRUE(size.ok()) << name << ": " << size.error();
    EXPECT_EQ(size.value(), (ImageDimensions{kLarge, kLarge})) << name;
    // The watch is created after imageSize, so only decodeImage's requests count. The largest must
    // stay under 1 MiB, far below the 32 MiB that the declared pixels would need.
    corvanta::testing::AllocationWatch watch;
    auto decoded = decodeImage(bytes);
    ASSERT_FALSE(decoded.ok()) << name;
    EXPECT_NE(decoded.error().find("truncated"), std::string::npos) << name << ": " << decoded.error();
    EXPECT_LT(watch.largestRequest(), std::size_t{1} << 20) << name << ": " << decoded.error();
  }
}

// The bounds above are what the formats' compression can do at its best,
// so the most compressible pictures still decode: flat colour, whose PNG
// data deflate shrinks about a thousandfold.
TEST(ImageCodec, FlatPicturesStillDecodeFromTheirSmallFiles) {
  // 1500 x 1400 is 2,100,000 pixels, about a quarter of the limit. Each small file must still
  // decode to its full declared size.
  const auto flat = [](int width, int height) { return picture(width, height, kColour); };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"PNG", encodePng(flat(1500, 1400), 9).value().bytes},
      {"JPEG", encodeJpeg(flat(1500, 1400), 50).value().bytes},
      {"GIF of a one-pixel frame on a large screen", gif(1500, 1400)},
  };
  for (const auto& [name, bytes] : cases) {
    auto decoded = decodeImage(bytes);
    ASSERT_TRUE(decoded.ok()) << name << " of " << bytes.size() << " bytes: " << decoded.error();
    EXPECT_EQ(decoded.value().width(), 1500) << name;
    EXPECT_EQ(decoded.value().height(), 1400) << name;
  }
}

TEST(ImageCodec, ImageSizeRefusesMissingHeadersAndUnknownData) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"PNG cut inside its header", png(4, 4).substr(0, 20)},
      {"JPEG cut before its frame header", jpeg(4, 4).substr(0, 30)},
      {"GIF cut before its frame", gif(4, 4).substr(0, 20)},
      {"TIFF cut inside its directory", tiff(4, 4).substr(0, 40)},
      {"BMP cut inside its header", bmp(4, 4).substr(0, 30)},
      {"BMP of zero width", hugeBmp().replace(18, 4, littleEndian(0, 4))},
      {"unknown", "hello, this is not a picture"},
      {"empty", ""},
  };
  for (const auto& [name, bytes] : cases) {
    auto size = imageSize(bytes);
    EXPECT_FALSE(size.ok()) << name;
  }
  auto unknown = decodeImage("hello, this is not a picture");
  ASSERT_FALSE(unknown.ok());
  // Unrecognised bytes must be refused by a message that says so.
  EXPECT_NE(unknown.error().find("not a picture file"), std::string::npos) << unknown.error();
}

// ---- loading files ----

TEST(ImageCodec, LoadImageFileDecodesTheFile) {
  corvanta::testing::TemporaryFolder folder;
  const std::string path = folder / "plan.bmp";
  // replaceFileAtomically gives nullopt on success, as these assertions require.
  ASSERT_EQ(replaceFileAtomically(path, bmp(3, 2)), std::nullopt);
  auto loaded = loadImageFile(path);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), picture(3, 2, kColour));
  // A limit of 5 is below the 3 x 2 = 6 pixels, so loading fails, and the error must contain the
  // path.
  auto limited = loadImageFile(path, 5);
  ASSERT_FALSE(limited.ok());
  EXPECT_NE(limited.error().find(path), std::string::npos) << limited.error();
}

TEST(ImageCodec, LoadImageFileNamesThePathOfAFailure) {
  corvanta::testing::TemporaryFolder folder;
  const std::string garbage = folder / "notes.txt";
  ASSERT_EQ(replaceFileAtomically(garbage, "hello, this is not a picture"), std::nullopt);
  // A missing file, a file that is not a picture, and a folder each fail at a different step, and
  // each error must still contain the path.
  for (const std::string& path : {folder / "missing.png", garbage, folder.path()}) {
    auto loaded = loadImageFile(path);
    ASSERT_FALSE(loaded.ok()) << path;
    EXPECT_NE(loaded.error().find(path), std::string::npos) << loaded.error();
  }
}

TEST(ImageCodec, LoadImageFileRefusesAFileOverTheSizeLimit) {
  corvanta::testing::TemporaryFolder folder;
  const std::string path = folder / "huge.bmp";
  {
    std::ofstream out(path, std::ios::binary);
    out << bmp(1, 1);
  }
  // Sparse: no disk space is used, and the size is refused before reading.
  std::filesystem::resize_file(path, kMaxImageFileBytes + 1);
  auto loaded = loadImageFile(path);
  ASSERT_FALSE(loaded.ok());
  // The refusal must state the limit as 512 MiB.
  EXPECT_NE(loaded.error().find("512 MiB"), std::string::npos) << loaded.error();
  std::filesystem::resize_file(path, 58);  // the 1 x 1 file again: the same path loads
  EXPECT_TRUE(loadImageFile(path).ok());
}

}  // namespace
}  // namespace corvanta
