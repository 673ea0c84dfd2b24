/*
 * Tests the TIFF decoder decodeTiff, and imageSize from image_codec.h, on files that libtiff
 * writes into memory. TIFFClientOpen is given a MemoryFile, and the read, write, seek and size
 * callbacks move one offset through its byte string. encodeWithLibtiff turns a TiffFixture into a
 * single-strip or single-tile file, and the parameterised TiffLayout suite decodes each layout and
 * compares every channel within a tolerance. Refusal tests edit first-directory tags in place with
 * withTag, or cut the file short, and check that the decoder fails with an error.
 */
#include "imaging/tiff_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <tiffio.h>

#include "imaging/image_codec.h"

namespace corvanta {

namespace {

// ---- TIFF files written with libtiff ----

struct MemoryFile {
  // This holds the whole file, which writes grow and reads never go past.
  std::string bytes;
  // This is the position of the next read or write; the seek callback moves it.
  std::uint64_t offset = 0;
};

MemoryFile& fileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

// Copies at most length bytes from the offset. It returns 0 once the offset is at or past the end,
// and fewer bytes when the data runs out.
tmsize_t readMemory(thandle_t handle, void* data, tmsize_t length) {
  MemoryFile& file = fileOf(handle);
  if (file.offset >= file.bytes.size()) return 0;
  const std::size_t count = std::min(static_cast<std::size_t>(length), file.bytes.size() - file.offset);
  std::memcpy(data, file.bytes.data() + file.offset, count);
  file.offset += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t writeMemory(thandle_t handle, void* data, tmsize_t length) {
  MemoryFile& file = fileOf(handle);
  const std::size_t count = static_cast<std::size_t>(length);
  // A write past the end grows the string. resize fills any gap left by a seek beyond the end with
  // zero bytes.
  if (file.offset + count > file.bytes.size()) file.bytes.resize(file.offset + count);
  std::memcpy(file.bytes.data() + file.offset, data, count);
  file.offset += count;
  return length;
}

// whence follows fseek's convention. The offset is unsigned, so a relative move wraps instead of
// going below zero, and the new position is returned.
toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
  MemoryFile& file = fileOf(handle);
  if (whence == SEEK_SET) file.offset = offset;
  if (whence == SEEK_CUR) file.offset += offset;
  if (whence == SEEK_END) file.offset = file.bytes.size() + offset;
  return file.offset;
}

int closeMemory(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return fileOf(handle).bytes.size(); }
// Returning 0 declines memory mapping, so libtiff reads through readMemory.
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

struct TiffFixture {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint16_t samples = 3;
  std::uint16_t bits = 8;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  std::uint16_t compression = COMPRESSION_NONE;
  bool unassociatedAlpha = false;
  // A tile side of 0 makes the file a single strip. TIFF tile sides must be multiples of 16, which
  // is why the tiled fixture uses 16.
  std::uint32_t tileSide = 0;  // strips when 0, else one square tile of this side
  std::vector<std::uint16_t> red, green, blue;  // the colour map of a palette picture
  std::vector<std::uint8_t> data;               // the packed rows (or the tile)
};

// The fixture is taken by value because TIFFSetField and the write calls take non-const pointers
// into its vectors.
std::string encodeWithLibtiff(TiffFixture fixture) {
  MemoryFile file;
  TIFF* tiff = TIFFClientOpen("fixture", "w", &file, readMemory, writeMemory, seekMemory, closeMemory, memorySize,
                              mapNothing, unmapNothing);
  if (tiff == nullptr) return {};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, fixture.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, fixture.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, fixture.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, fixture.samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, fixture.photometric);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, fixture.compression);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (fixture.unassociatedAlpha) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  // A colour map holds one entry per possible index in each of three 16-bit channels, so a 4-bit
  // palette needs 16 entries in each.
  if (!fixture.red.empty()) TIFFSetField(tiff, TIFFTAG_COLORMAP, fixture.red.data(), fixture.green.data(), fixture.blue.data());
  bool written = false;
  if (fixture.tileSide != 0) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, fixture.tileSide);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, fixture.tileSide);
    // The single tile, index 0, must cover the whole picture.
    written = TIFFWriteEncodedTile(tiff, 0, fixture.data.data(), static_cast<tmsize_t>(fixture.data.size())) >= 0;
  } else {
    // With one strip holding every row, data must hold all height rows in a single buffer.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, fixture.height);
    written = TIFFWriteEncodedStrip(tiff, 0, fixture.data.data(), static_cast<tmsize_t>(fixture.data.size())) >= 0;
  }
  // TIFFClose writes the directory, so the bytes are complete only after this call.
  TIFFClose(tiff);
  return written ? file.bytes : std::string();
}

int difference(std::uint8_t a, std::uint8_t b) { return a > b ? a - b : b - a; }

// Returns the largest difference on any channel of any pixel. expected.at throws if it holds fewer
// pixels than the picture.
int largestDifference(const Image& image, const std::vector<Bgra>& expected) {
  int largest = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const Bgra got = image.pixel(x, y), want = expected.at(static_cast<std::size_t>(y * image.width() + x));
      largest = std::max({largest, difference(got.r, want.r), difference(got.g, want.g), difference(got.b, want.b),
                          difference(got.a, want.a)});
    }
  }
  return largest;
}

// ---- decoding of every layout ----

struct LayoutCase {
  const char* name;
  TiffFixture fixture;
  std::vector<Bgra> expected;  // row-major, top row first
  // This is the largest difference allowed on each channel; it stays 0 except for alpha that
  // libtiff premultiplies.
  int tolerance = 0;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class TiffLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TiffLayout, DecodesToBgra) {
  const LayoutCase& c = GetParam();
  const std::string bytes = encodeWithLibtiff(c.fixture);
  ASSERT_FALSE(bytes.empty()) << "libtiff could not write the fixture";
  auto decoded = decodeTiff(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded.value().width(), static_cast<int>(c.fixture.width));
  ASSERT_EQ(decoded.value().height(), static_cast<int>(c.fixture.height));
  EXPECT_LE(largestDifference(decoded.value(), c.expected), c.tolerance);
}

// imageSize must report the same width and height as the fixture, for every layout the decoder
// accepts.
TEST_P(TiffLayout, ImageSizeAgreesWithDecode) {
  const LayoutCase& c = GetParam();
  auto size = imageSize(encodeWithLibtiff(c.fixture));
  ASSERT_TRUE(size.ok()) << size.error();
  EXPECT_EQ(size.value(), (ImageDimensions{c.fixture.width, c.fixture.height}));
}

TiffFixture rgb(std::uint16_t compression) {
  TiffFixture fixture;
  fixture.width = 3;
  fixture.height = 2;
  fixture.compression = compression;
  // The 18 bytes are 3 x 2 pixels of three samples each, top row first.
  fixture.data = {255, 0, 0, 0, 255, 0, 0, 0, 255, 12, 34, 56, 0, 0, 0, 255, 255, 255};
  return fixture;
}

const std::vector<Bgra> kRgbExpected = {Bgra::rgb(255, 0, 0), Bgra::rgb(0, 255, 0), Bgra::rgb(0, 0, 255),
                                        Bgra::rgb(12, 34, 56), Bgra::rgb(0, 0, 0),   Bgra::rgb(255, 255, 255)};

// The height keeps its default of 1, and each pixel is red, green, blue, then an alpha that is not
// premultiplied.
TiffFixture rgba() {
  TiffFixture fixture;
  fixture.width = 3;
  fixture.samples = 4;
  fixture.unassociatedAlpha = true;
  // The last pixel has alpha 0. Premultiplying wipes out its colour, so the expected value is all
  // zeros.
  fixture.data = {200, 100, 50, 128, 10, 20, 30, 255, 9, 9, 9, 0};
  return fixture;
}

TiffFixture grey(std::uint16_t compression) {
  TiffFixture fixture;
  fixture.width = 3;
  fixture.samples = 1;
  fixture.photometric = PHOTOMETRIC_MINISBLACK;
  fixture.compression = compression;
  fixture.data = {0, 128, 255};
  return fixture;
}

TiffFixture bilevel() {
  TiffFixture fixture;
  fixture.width = 3;
  fixture.samples = 1;
  fixture.bits = 1;
  // Under min-is-white, the bits 1 0 1 decode to black, white, black.
  fixture.photometric = PHOTOMETRIC_MINISWHITE;  // 1 is black
  fixture.data = {0b1010'0000};
  return fixture;
}

TiffFixture palette() {
  TiffFixture fixture;
  fixture.width = 3;
  fixture.samples = 1;
  fixture.bits = 4;
  fixture.photometric = PHOTOMETRIC_PALETTE;
  fixture.red.assign(16, 0);
  fixture.green.assign(16, 0);
  fixture.blue.assign(16, 0);
  // Colour map entries are 16-bit: 8-bit colours times 257.
  fixture.red[0] = 255 * 257;
  fixture.green[1] = 255 * 257;
  fixture.blue[2] = 200 * 257;
  fixture.red[2] = 10 * 257;
  // Four bits a sample, high nibble first: 0x20 gives 2 then 0, and 0x10 gives 1 followed by
  // padding. Index 2 is red 10 with blue 200.
  fixture.data = {0x20, 0x10};  // indexes 2 0 1
  return fixture;
}

TiffFixture rgb16() {
  TiffFixture fixture;
  fixture.bits = 16;
  // The width and height are both 1, so these are the three samples of one pixel. Divided by 257
  // they give 255, 0 and 128.
  const std::uint16_t samples[] = {65535, 0, 0x8080};
  fixture.data.resize(sizeof samples);
  std::memcpy(fixture.data.data(), samples, sizeof samples);  // libtiff writes the machine's byte order
  return fixture;
}

// Each position gets its own colour: x * 16 and y * 16 both stay within a byte for x and y up to
// 15.
Bgra tileColour(int x, int y) {
  return Bgra::rgb(static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 16), 100);
}

TiffFixture tiled() {
  TiffFixture fixture;
  // A 16 x 16 picture is one tile of the smallest side TIFF allows.
  fixture.width = fixture.height = fixture.tileSide = 16;
  fixture.compression = COMPRESSION_LZW;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const Bgra colour = tileColour(x, y);
      fixture.data.insert(fixture.data.end(), {colour.r, colour.g, colour.b});
    }
  }
  return fixture;
}

std::vector<Bgra> tiledExpected() {
  std::vector<Bgra> pixels;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) pixels.push_back(tileColour(x, y));
  }
  // These are the colours of the tile in row-major order, the same order tiled writes them.
  return pixels;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TiffLayout,
    ::testing::Values(
        LayoutCase{"Rgb", rgb(COMPRESSION_NONE), kRgbExpected},
        LayoutCase{"RgbLzw", rgb(COMPRESSION_LZW), kRgbExpected},
        LayoutCase{"RgbDeflate", rgb(COMPRESSION_ADOBE_DEFLATE), kRgbExpected},
        // libtiff premultiplies alpha; dividing it back loses a little.
        LayoutCase{"RgbaUnassociatedAlpha",
                   rgba(),
                   {Bgra::rgb(200, 100, 50, 128), Bgra::rgb(10, 20, 30), Bgra::rgb(0, 0, 0, 0)},
                   2},
        LayoutCase{"Grey", grey(COMPRESSION_NONE),
                   {Bgra::rgb(0, 0, 0), Bgra::rgb(128, 128, 128), Bgra::rgb(255, 255, 255)}},
        LayoutCase{"GreyPackBits", grey(COMPRESSION_PACKBITS),
                   {Bgra::rgb(0, 0, 0), Bgra::rgb(128, 128, 128), Bgra::rgb(255, 255, 255)}},
        LayoutCase{"BilevelMinIsWhite", bilevel(),
                   {Bgra::rgb(0, 0, 0), Bgra::rgb(255, 255, 255), Bgra::rgb(0, 0, 0)}},
        LayoutCase{"FourBitPalette", palette(),
                   {Bgra::rgb(10, 0, 200), Bgra::rgb(255, 0, 0), Bgra::rgb(0, 255, 0)}},
        LayoutCase{"Rgb16", rgb16(), {Bgra::rgb(255, 0, 128)}},
        LayoutCase{"TiledLzw", tiled(), tiledExpected()}),
    [](const ::testing::TestParamInfo<LayoutCase>& param) { return std::string(param.param.name); });

// ---- refusals ----

// The file with the value of a one-value tag of its first directory
// replaced (libtiff writes the machine's byte order, little-endian here).
std::string withTag(std::string bytes, std::uint16_t tag, std::uint32_t value) {
  // Reads two bytes at the given offset as a little-endian number, to match the "II" file that the
  // next line expects.
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  EXPECT_EQ(bytes.substr(0, 2), "II");
  std::uint32_t directory = 0;
  // The first directory's offset sits at byte 4. memcpy reads it in the machine's byte order,
  // which matches "II" on a little-endian machine.
  std::memcpy(&directory, bytes.data() + 4, 4);
  const std::uint16_t entries = u16(directory);
  for (std::uint16_t i = 0; i < entries; ++i) {
    // The directory is a 2-byte entry count followed by 12-byte entries: tag, type, count, then
    // the value or its offset at byte 8.
    const std::size_t entry = directory + 2 + 12u * i;
    if (u16(entry) != tag) continue;
    // A SHORT value fills only the first two bytes of the 4-byte value field, so only those two
    // are written.
    if (u16(entry + 2) == TIFF_SHORT) {
      const auto narrow = static_cast<std::uint16_t>(value);
      std::memcpy(bytes.data() + entry + 8, &narrow, 2);
    } else {
      std::memcpy(bytes.data() + entry + 8, &value, 4);
    }
    return bytes;
  }
  // A tag that is not found leaves the bytes unchanged and fails the test.
  ADD_FAILURE() << "no tag " << tag;
  return bytes;
}

TEST(TiffCodec, HugeDeclaredSizeIsRefusedBeforeReadingPixels) {
  const std::string huge = withTag(withTag(encodeWithLibtiff(rgb(COMPRESSION_NONE)), TIFFTAG_IMAGEWIDTH, 65535),
                                   TIFFTAG_IMAGELENGTH, 65535);
  // imageSize reads only the header, so it reports the declared 65535 x 65535 without touching any
  // pixels.
  auto size = imageSize(huge);
  ASSERT_TRUE(size.ok()) << size.error();
  EXPECT_EQ(size.value(), (ImageDimensions{65535, 65535}));
  auto decoded = decodeTiff(huge);
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error().find("65535 x 65535"), std::string::npos) << decoded.error();
  EXPECT_NE(decoded.error().find("limit of 8388608"), std::string::npos) << decoded.error();
}

TEST(TiffCodec, LimitIsInclusive) {
  const std::string tiff = encodeWithLibtiff(rgb(COMPRESSION_NONE));  // 3 x 2
  // 3 x 2 is 6 pixels: a limit of 6 is accepted and a limit of 5 is refused.
  EXPECT_TRUE(decodeTiff(tiff, 6).ok());
  auto refused = decodeTiff(tiff, 5);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("3 x 2"), std::string::npos) << refused.error();
}

TEST(TiffCodec, TruncatedDataIsRefused) {
  const std::string whole = encodeWithLibtiff(rgb(COMPRESSION_LZW));
  ASSERT_GT(whole.size(), 40u);
  // The cuts fall inside the 8-byte header, right after it, at half the file and 20 bytes from the
  // end.
  for (const std::size_t length : {std::size_t{3}, std::size_t{8}, whole.size() / 2, whole.size() - 20}) {
    auto decoded = decodeTiff(std::string_view(whole).substr(0, length));
    ASSERT_FALSE(decoded.ok()) << "cut at " << length << " of " << whole.size();
    EXPECT_FALSE(decoded.error().empty());
  }
  EXPECT_TRUE(decodeTiff(whole).ok());
}

TEST(TiffCodec, CorruptAndForeignDataIsRefused) {
  const std::string tiff = encodeWithLibtiff(rgb(COMPRESSION_NONE));
  // "II" followed by 42 is the little-endian TIFF signature. The noise after it makes the
  // directory offset and the entries nonsense.
  std::string noise = std::string("II*\0", 4);
  for (int i = 0; i < 200; ++i) noise.push_back(static_cast<char>((i * 73 + 41) % 256));
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"text", "hello, this is not a picture"},
      {"signature then noise", noise},
      {"big-endian signature then zeros", std::string("MM\0*", 4) + std::string(100, '\0')},
      {"zero width", withTag(tiff, TIFFTAG_IMAGEWIDTH, 0)},
      {"pixels past the end", withTag(tiff, TIFFTAG_STRIPOFFSETS, 1'000'000)},
      // (libtiff repairs a short count of uncompressed pixels; not compressed ones.)
      {"compressed pixels cut short", withTag(encodeWithLibtiff(rgb(COMPRESSION_LZW)), TIFFTAG_STRIPBYTECOUNTS, 3)},
  };
  for (const auto& [name, bytes] : cases) {
    auto decoded = decodeTiff(bytes);
    ASSERT_FALSE(decoded.ok()) << name;
    EXPECT_FALSE(decoded.error().empty()) << name;
  }
}

}  // namespace
}  // namespace corvanta
