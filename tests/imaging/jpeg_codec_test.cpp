/*
 * Tests the JPEG codec's decodeJpeg, encodeJpeg and imageSize. Fixture files are written with
 * libjpeg directly, in layouts the encoder does not produce: greyscale, RGB-stored, progressive,
 * and CMYK or YCCK with and without the Adobe marker. Each fixture must decode to its expected
 * BGRA quarters within a tolerance, and imageSize must report the same size. The encoder is
 * checked by round trips at several qualities, on a thin coloured line, on translucent pixels, and
 * by its refusals. The remaining tests edit the bytes of encoded files (truncating them, rewriting
 * the frame size, inserting markers and short segments) and expect decodeJpeg to refuse them with
 * a message.
 */
#include "imaging/jpeg_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imaging/image_codec.h"

namespace corvanta {
namespace {

// ---- JPEG files written with libjpeg itself, in layouts our encoder never
// produces ----

struct JpegFixture {
  // The 16 x 16 default matches the four 8 x 8 quarters that quarters() fills.
  int width = 16;
  int height = 16;
  int components = 3;
  // The colour space of the samples handed to libjpeg; stored is the one libjpeg converts them to
  // inside the file.
  J_COLOR_SPACE input = JCS_RGB;
  J_COLOR_SPACE stored = JCS_YCbCr;
  bool adobeMarker = true;  // only matters for CMYK and YCCK
  bool progressive = false;
  std::vector<std::uint8_t> samples;  // row-major, `components` per pixel
};

struct FixtureErrors {
  // Must stay the first member alongside jump, because fixtureError reaches jump through
  // client_data, which encodeWithLibjpeg points at this struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Replaces libjpeg's error_exit, which would end the process, with a jump back to the setjmp in
// writeFixture.
[[noreturn]] void fixtureError(j_common_ptr info) { std::longjmp(static_cast<FixtureErrors*>(info->client_data)->jump, 1); }

// Writes the file; only trivially destructible locals live past setjmp.
bool writeFixture(jpeg_compress_struct* info, FixtureErrors& errors, const JpegFixture& fixture,
                  unsigned char** buffer, unsigned long* size) {
  // A non-zero return means fixtureError jumped back here after a libjpeg error, so the fixture
  // counts as not written.
  if (setjmp(errors.jump) != 0) return false;
  jpeg_create_compress(info);
  jpeg_mem_dest(info, buffer, size);
  info->image_width = static_cast<JDIMENSION>(fixture.width);
  info->image_height = static_cast<JDIMENSION>(fixture.height);
  info->input_components = fixture.components;
  info->in_color_space = fixture.input;
  jpeg_set_defaults(info);
  // Called after jpeg_set_defaults, which would otherwise reset the stored colour space to its
  // default for the input.
  jpeg_set_colorspace(info, fixture.stored);
  jpeg_set_quality(info, 100, TRUE);
  // Sampling factors of 1 on every component turn off chroma subsampling, so each flat colour
  // quarter keeps its exact colour.
  for (int i = 0; i < info->num_components; ++i) info->comp_info[i].h_samp_factor = info->comp_info[i].v_samp_factor = 1;
  // Without the Adobe marker, CMYK is stored as plain inks, which is what the PlainCmyk case
  // relies on.
  if (!fixture.adobeMarker) info->write_Adobe_marker = FALSE;
  if (fixture.progressive) jpeg_simple_progression(info);
  jpeg_start_compress(info, TRUE);
  // Bytes per sample row; for example, 16 pixels times 3 components gives 48.
  const std::size_t stride = static_cast<std::size_t>(fixture.width * fixture.components);
  while (info->next_scanline < info->image_height) {
    // Writes one row per call, taken at next_scanline, which libjpeg advances after each write.
    JSAMPROW row = const_cast<JSAMPLE*>(fixture.samples.data()) + stride * info->next_scanline;
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
  return true;
}

std::string encodeWithLibjpeg(const JpegFixture& fixture) {
  FixtureErrors errors{};
  jpeg_compress_struct info{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = fixtureError;
  info.client_data = &errors;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Kept in a separate function so that, after longjmp, only trivially destructible locals are
  // left in the frame that called setjmp.
  const bool written = writeFixture(&info, errors, fixture, &buffer, &size);
  // Runs after success and after failure alike, releasing libjpeg's state before the buffer is
  // read.
  jpeg_destroy_compress(&info);
  std::string bytes = written ? std::string(reinterpret_cast<const char*>(buffer), size) : std::string();
  // jpeg_mem_dest allocates the output buffer with malloc and leaves it to the caller to free;
  // free does nothing when it is still null.
  std::free(buffer);
  return bytes;
}

// 16 x 16, each 8 x 8 quarter one colour (as samples of the input colour
// space): flat blocks survive JPEG nearly exactly.
JpegFixture quarters(int components, J_COLOR_SPACE input, J_COLOR_SPACE stored,
                     const std::array<std::vector<std::uint8_t>, 4>& colours) {
  JpegFixture fixture;
  fixture.components = components;
  fixture.input = input;
  fixture.stored = stored;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Quarter index is row half times 2 plus column half; for example, (12, 3) gives 0 * 2 + 1 =
      // 1, the top-right colour.
      const auto& colour = colours[static_cast<std::size_t>((y / 8) * 2 + x / 8)];
      fixture.samples.insert(fixture.samples.end(), colour.begin(), colour.end());
    }
  }
  return fixture;
}

// Subtracts the smaller from the larger so the result is never negative.
int difference(std::uint8_t a, std::uint8_t b) { return a > b ? a - b : b - a; }

// The largest difference of any channel of any pixel from `expected(x, y)`.
template <typename Expected>
int largestDifference(const Image& image, Expected expected) {
  int largest = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const Bgra got = image.pixel(x, y), want = expected(x, y);
      largest = std::max({largest, difference(got.r, want.r), difference(got.g, want.g), difference(got.b, want.b),
                          difference(got.a, want.a)});
    }
  }
  return largest;
}

struct LayoutCase {
  const char* name;
  JpegFixture fixture;
  std::array<Bgra, 4> expected;  // top left, top right, bottom left, bottom right
  int tolerance;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class JpegLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(JpegLayout, DecodesToBgra) {
  const LayoutCase& c = GetParam();
  const std::string bytes = encodeWithLibjpeg(c.fixture);
  ASSERT_FALSE(bytes.empty()) << "libjpeg could not write the fixture";
  auto decoded = decodeJpeg(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded.value().width(), 16);
  ASSERT_EQ(decoded.value().height(), 16);
  const int largest = largestDifference(
      decoded.value(), [&](int x, int y) { return c.expected[static_cast<std::size_t>((y / 8) * 2 + x / 8)]; });
  EXPECT_LE(largest, c.tolerance);
}

TEST_P(JpegLayout, ImageSizeAgreesWithDecode) {
  const std::string bytes = encodeWithLibjpeg(GetParam().fixture);
  // imageSize reads only the headers, so it must agree with the size a full decode reports.
  auto size = imageSize(bytes);
  ASSERT_TRUE(size.ok()) << size.error();
  EXPECT_EQ(size.value(), (ImageDimensions{16, 16}));
}

JpegFixture progressive() {
  JpegFixture fixture = quarters(3, JCS_RGB, JCS_YCbCr, {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {12, 200, 90}}});
  fixture.progressive = true;
  return fixture;
}

// Adobe's CMYK stores inks inverted: 255 is no ink.
const std::array<std::vector<std::uint8_t>, 4> kAdobeInks = {
    {{255, 255, 255, 255}, {0, 255, 255, 255}, {255, 255, 255, 0}, {255, 128, 255, 255}}};
// The same four colours as kAdobeInks, written with ink values that are not inverted.
const std::array<std::vector<std::uint8_t>, 4> kPlainInks = {{{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}, {0, 127, 0, 0}}};
// Adobe and plain CMYK files must decode to these same colours, so the decoder has to tell the two
// apart by the marker.
const std::array<Bgra, 4> kInkColours = {Bgra::rgb(255, 255, 255), Bgra::rgb(0, 255, 255), Bgra::rgb(0, 0, 0),
                                         Bgra::rgb(255, 128, 255)};

JpegFixture plainCmyk() {
  // Both input and stored spaces are CMYK, so the samples go into the file unconverted.
  JpegFixture fixture = quarters(4, JCS_CMYK, JCS_CMYK, kPlainInks);
  fixture.adobeMarker = false;
  return fixture;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JpegLayout,
    ::testing::Values(
        LayoutCase{"Greyscale",
                   quarters(1, JCS_GRAYSCALE, JCS_GRAYSCALE, {{{0}, {85}, {170}, {255}}}),
                   {Bgra::rgb(0, 0, 0), Bgra::rgb(85, 85, 85), Bgra::rgb(170, 170, 170), Bgra::rgb(255, 255, 255)},
                   2},
        LayoutCase{"YCbCr",
                   quarters(3, JCS_RGB, JCS_YCbCr, {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {12, 200, 90}}}),
                   {Bgra::rgb(255, 0, 0), Bgra::rgb(0, 255, 0), Bgra::rgb(0, 0, 255), Bgra::rgb(12, 200, 90)},
                   3},
        LayoutCase{"StoredAsRgb",
                   quarters(3, JCS_RGB, JCS_RGB, {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {12, 200, 90}}}),
                   {Bgra::rgb(255, 0, 0), Bgra::rgb(0, 255, 0), Bgra::rgb(0, 0, 255), Bgra::rgb(12, 200, 90)},
                   2},
        LayoutCase{"Progressive",
                   progressive(),
                   {Bgra::rgb(255, 0, 0), Bgra::rgb(0, 255, 0), Bgra::rgb(0, 0, 255), Bgra::rgb(12, 200, 90)},
                   3},
        LayoutCase{"AdobeCmyk", quarters(4, JCS_CMYK, JCS_CMYK, kAdobeInks), kInkColours, 2},
        LayoutCase{"AdobeYcck", quarters(4, JCS_CMYK, JCS_YCCK, kAdobeInks), kInkColours, 3},
        LayoutCase{"PlainCmyk", plainCmyk(), kInkColours, 2}),
    [](const ::testing::TestParamInfo<LayoutCase>& param) { return std::string(param.param.name); });

// ---- our encoder ----

Image imageOf(int width, int height, Bgra (*colour)(int x, int y)) {
  auto made = Image::create(width, height, Bgra{});
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
  // void.
  EXPECT_TRUE(made.ok());
  Image image = std::move(made.value());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, colour(x, y));
  }
  return image;
}

// Each channel different, so that swapped channels show.
Bgra gradient(int x, int y) {
  // At the largest use, (36, 22), this gives red 216, green 220 and blue 128, so no channel wraps
  // round.
  return Bgra::rgb(static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 10), static_cast<std::uint8_t>(200 - x * 2));
}

struct RoundTripCase {
  int quality;
  int tolerance;
};

class JpegRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(JpegRoundTrip, StaysWithinTheToleranceOfItsQuality) {
  const auto [quality, tolerance] = GetParam();
  // Edge blocks are only partly covered by the picture, so the encoder's padding and the decoder's
  // cropping are both exercised.
  const Image image = imageOf(37, 23, gradient);  // sides that are not multiples of 8
  auto encoded = encodeJpeg(image, quality);
  ASSERT_TRUE(encoded.ok()) << encoded.error();
  auto decoded = decodeJpeg(encoded.value().bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded.value().width(), 37);
  ASSERT_EQ(decoded.value().height(), 23);
  // Compares each decoded pixel with gradient recomputed at the same point, so any shift or
  // channel swap shows as a large difference.
  EXPECT_LE(largestDifference(decoded.value(), gradient), tolerance) << "quality " << quality;
  auto size = imageSize(encoded.value().bytes);
  ASSERT_TRUE(size.ok()) << size.error();
  EXPECT_EQ(size.value(), (ImageDimensions{37, 23}));
}

INSTANTIATE_TEST_SUITE_P(Qualities, JpegRoundTrip,
                         ::testing::Values(RoundTripCase{100, 3}, RoundTripCase{85, 8}, RoundTripCase{50, 16}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& param) {
                           return "Quality" + std::to_string(param.param.quality);
                         });

TEST(JpegCodec, ThinColouredLineKeepsItsColour) {
  // A one-pixel red line on white, as floor plans draw walls: without full
  // resolution colour its red would spread and fade.
  const Image image = imageOf(16, 16, [](int x, int) { return x == 5 ? Bgra::rgb(255, 0, 0) : Bgra::rgb(255, 255, 255); });
  auto encoded = encodeJpeg(image);
  ASSERT_TRUE(encoded.ok()) << encoded.error();
  auto decoded = decodeJpeg(encoded.value().bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  for (int y = 0; y < 16; ++y) {
    const Bgra line = decoded.value().pixel(5, y);
    // The line pixel must stay strongly red, with green and blue low, rather than fade towards
    // white.
    EXPECT_GE(line.r, 200) << "row " << y;
    EXPECT_LE(line.g, 70) << "row " << y;
    EXPECT_LE(line.b, 70) << "row " << y;
    // Column 7 is two pixels from the line and must stay near white, showing that the red has not
    // spread.
    const Bgra beside = decoded.value().pixel(7, y);
    EXPECT_GE(beside.g, 200) << "row " << y;
  }
}

TEST(JpegCodec, TranslucentPixelsAreBlendedOverWhite) {
  const Image image =
      imageOf(16, 8, [](int x, int) { return x < 8 ? Bgra::rgb(0, 0, 0, 0) : Bgra::rgb(0, 0, 0, 128); });
  auto encoded = encodeJpeg(image, 100);
  ASSERT_TRUE(encoded.ok()) << encoded.error();
  auto decoded = decodeJpeg(encoded.value().bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  // Black at alpha 128 over white gives 255 x (255 - 128) / 255 = 127, and fully transparent gives
  // white.
  EXPECT_LE(largestDifference(decoded.value(),
                              [](int x, int) { return x < 8 ? Bgra::rgb(255, 255, 255) : Bgra::rgb(127, 127, 127); }),
            3);
}

TEST(JpegCodec, EncodingRefusesEmptyPicturesBadQualitiesAndHugeSides) {
  // A default-constructed Image has no pixels.
  EXPECT_FALSE(encodeJpeg(Image{}).ok());
  const Image image = imageOf(1, 1, [](int, int) { return Bgra::rgb(1, 2, 3); });
  // 0, 101 and -5 lie outside the qualities the round trips accept, and each refusal must quote
  // the value it got.
  for (const int quality : {0, 101, -5}) {
    auto encoded = encodeJpeg(image, quality);
    ASSERT_FALSE(encoded.ok()) << quality;
    EXPECT_NE(encoded.error().find(std::to_string(quality)), std::string::npos) << encoded.error();
  }
  // One pixel wider than the 65500 that the refusal must name; Image itself accepts this width.
  auto wide = Image::create(65501, 1, Bgra{});
  ASSERT_TRUE(wide.ok());
  auto refused = encodeJpeg(wide.value());
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("65500"), std::string::npos) << refused.error();
}

// ---- refusals ----

std::string smallJpeg() {
  // Uses the default quality; the 4 x 3 result is more than 200 bytes long, which
  // TruncatedDataIsRefused checks.
  auto encoded = encodeJpeg(imageOf(4, 3, gradient));
  EXPECT_TRUE(encoded.ok());
  return encoded.ok() ? encoded.value().bytes : std::string();
}

// The JPEG with the size in its frame header (SOF0) replaced.
std::string withFrameSize(std::string bytes, unsigned width, unsigned height) {
  // Uses the first frame-header marker found in the file.
  const std::size_t frame = bytes.find("\xff\xc0");
  EXPECT_NE(frame, std::string::npos);
  if (frame == std::string::npos) return bytes;
  // The frame header is the marker, a two-byte length and a one-byte precision, followed by height
  // and then width as big-endian 16-bit values, which puts them at offsets 5 to 8.
  bytes[frame + 5] = static_cast<char>(height >> 8);
  bytes[frame + 6] = static_cast<char>(height & 0xff);
  bytes[frame + 7] = static_cast<char>(width >> 8);
  bytes[frame + 8] = static_cast<char>(width & 0xff);
  return bytes;
}

TEST(JpegCodec, TruncatedDataIsRefused) {
  const std::string whole = smallJpeg();
  ASSERT_GT(whole.size(), 200u);
  // Between the first segments, inside the tables, inside the compressed
  // data, and the end marker missing wholly or in part.
  for (const std::size_t length : {std::size_t{20}, std::size_t{100}, whole.size() - 20, whole.size() - 2,
                                   whole.size() - 1}) {
    auto decoded = decodeJpeg(std::string_view(whole).substr(0, length));
    ASSERT_FALSE(decoded.ok()) << "cut at " << length << " of " << whole.size();
    EXPECT_NE(decoded.error().find("truncated"), std::string::npos) << decoded.error();
  }
  // The uncut file must decode, so the refusals come from the cuts alone.
  EXPECT_TRUE(decodeJpeg(whole).ok());
}

TEST(JpegCodec, HugeDeclaredSizeIsRefusedBeforeReadingPixels) {
  const std::string huge = withFrameSize(smallJpeg(), 65535, 65535);
  auto decoded = decodeJpeg(huge);
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error().find("65535 x 65535"), std::string::npos) << decoded.error();
  // The default decode limit is named, so the refusal comes from the size check before any pixel
  // is read.
  EXPECT_NE(decoded.error().find("limit of 8388608"), std::string::npos) << decoded.error();
  // With a limit that allows the size, libjpeg's own limit refuses it.
  auto allowed = decodeJpeg(huge, std::size_t{65535} * 65535);
  ASSERT_FALSE(allowed.ok());
  // The message must not name the pixel limit, which shows the refusal here comes from libjpeg.
  EXPECT_EQ(allowed.error().find("limit of"), std::string::npos) << allowed.error();
}

// A progressive file is read whole before its first row comes out, into
// coefficients for the whole picture that libjpeg allocates itself: a file
// whose scans are too short for the size its frame declares is refused
// before that.
TEST(JpegCodec, ProgressiveFileTooShortForItsDeclaredSizeIsRefused) {
  // Reaches the progressive frame header, whose size fields lie at the same offsets as those of
  // SOF0.
  std::string bytes = encodeWithLibjpeg(progressive());
  const std::size_t frame = bytes.find("\xff\xc2");
  ASSERT_NE(frame, std::string::npos);
  // Decoding the unmodified fixture must succeed, so the only cause of the later refusal is the
  // larger declared size.
  ASSERT_TRUE(decodeJpeg(bytes).ok());
  bytes.replace(frame + 5, 4, std::string{'\x0b', '\x50', '\x0b', '\x50'});  // 2896 x 2896
  auto decoded = decodeJpeg(bytes);
  ASSERT_FALSE(decoded.ok());
  // "too short" is said before decoding starts; running out of data while
  // decoding would say "ends early".
  EXPECT_NE(decoded.error().find("too short to hold its picture (truncated file)"), std::string::npos)
      << decoded.error();
}

TEST(JpegCodec, LimitIsInclusive) {
  const std::string jpeg = smallJpeg();  // 4 x 3
  // 4 x 3 is 12 pixels, so a limit of 12 accepts the file and 11 refuses it.
  EXPECT_TRUE(decodeJpeg(jpeg, 12).ok());
  auto refused = decodeJpeg(jpeg, 11);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("4 x 3"), std::string::npos) << refused.error();
}

std::string withEndMarkerInsideTheScan(std::string bytes) {
  const std::size_t scan = bytes.find("\xff\xda");
  EXPECT_NE(scan, std::string::npos);
  // Goes 10 bytes past the point halfway between the scan marker and the file's end, which lands
  // inside the compressed data.
  const std::size_t middle = (scan + bytes.size()) / 2 + 10;
  bytes.replace(middle, 2, "\xff\xd9");
  return bytes;
}

// libjpeg takes an application segment, a comment or DNL whose length is
// below 2 as ending with its length field; the header reader must walk them
// alike, or it reads a frame header elsewhere (or none) in a file that
// decodes. Other segments so short are refused by both.
TEST(JpegCodec, SegmentsShorterThanTheirLengthFieldAreWalkedAsLibjpegDoes) {
  const std::string jpeg = smallJpeg();  // 4 x 3
  // Drops the start marker so that each case can put its own segment straight after a new one.
  const std::string afterStart = jpeg.substr(2);
  const std::vector<std::pair<const char*, std::string>> accepted = {
      {"APP0 of length 0", std::string("\xff\xd8\xff\xe0\x00\x00", 6) + afterStart},
      {"APP1 of length 1", std::string("\xff\xd8\xff\xe1\x00\x01", 6) + afterStart},
      {"comment of length 0", std::string("\xff\xd8\xff\xfe\x00\x00", 6) + afterStart},
  };
  for (const auto& [name, bytes] : accepted) {
    auto decoded = decodeJpeg(bytes);
    ASSERT_TRUE(decoded.ok()) << name << ": " << decoded.error();
    auto size = imageSize(bytes);
    ASSERT_TRUE(size.ok()) << name << ": " << size.error();
    EXPECT_EQ(size.value(), (ImageDimensions{4, 3})) << name;
  }
  // A table segment with length 0 is not walked leniently, so decodeJpeg and imageSize must both
  // refuse it.
  const std::string shortTable = std::string("\xff\xd8\xff\xdb\x00\x00", 6) + afterStart;
  EXPECT_FALSE(decodeJpeg(shortTable).ok());
  EXPECT_FALSE(imageSize(shortTable).ok());
}

TEST(JpegCodec, CorruptAndForeignDataIsRefused) {
  // 64 x 64 gives enough compressed data for the inserted end marker to land inside the scan.
  const std::string jpeg = encodeJpeg(imageOf(64, 64, gradient)).value().bytes;
  std::string noise;
  // Fixed bytes, so any failure repeats exactly.
  for (int i = 0; i < 200; ++i) noise.push_back(static_cast<char>((i * 73 + 41) % 256));
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"text", "hello, this is not a picture"},
      {"start marker only", "\xff\xd8\xff"},
      {"start marker then noise", "\xff\xd8\xff" + noise},
      {"zero width", withFrameSize(jpeg, 0, 64)},
      {"zero height", withFrameSize(jpeg, 64, 0)},
      {"marker inside the compressed data", withEndMarkerInsideTheScan(jpeg)},
  };
  for (const auto& [name, bytes] : cases) {
    auto decoded = decodeJpeg(bytes);
    ASSERT_FALSE(decoded.ok()) << name;
    // A refusal must always carry a message, whatever the input.
    EXPECT_FALSE(decoded.error().empty()) << name;
  }
}

}  // namespace
}  // namespace corvanta
