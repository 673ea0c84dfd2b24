/*
 * Checks the imaging filters by building small pictures by hand and comparing every resulting
 * pixel with values worked out in the comments. Pictures are given either as pixel lists to
 * makeImage, or as rows of letters to letterImage, where each letter has a colour of its own.
 * Results are compared through pixelsOf, so a failure prints the differing pixels with the PrintTo
 * overloads here. The colour-cell rule tested under dominantColour, a channel divided by 8 and a
 * reference of cell x 8 + 3, also underlies the expected results of the overlay, sampling and
 * hatch tests.
 */
#include "imaging/image_filters.h"
#include "support/image_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace corvanta {

// In corvanta itself so that GoogleTest finds it by argument-dependent lookup. int{} makes the
// channels print as numbers rather than as characters.
static void PrintTo(const Bgra& pixel, std::ostream* out) {
  *out << "rgba(" << int{pixel.r} << ", " << int{pixel.g} << ", " << int{pixel.b} << ", " << int{pixel.a} << ")";
}

// Prints the offsets as well as the edges, since the cropBoxForFractions cases differ in both.
static void PrintTo(const CropBox& box, std::ostream* out) {
  *out << "{left " << box.left << ", top " << box.top << ", right " << box.right << ", bottom " << box.bottom
       << ", offset " << box.offsetX << "," << box.offsetY << "}";
}

static void PrintTo(const ColourCell& cell, std::ostream* out) {
  *out << "cell(" << cell.red << ", " << cell.green << ", " << cell.blue << ")";
}

static void PrintTo(const OverlayPlan& plan, std::ostream* out) {
  *out << "{transparent " << plan.transparentBackground << ", copy " << plan.copyForeground << ", weight "
       << plan.mapWeightPercent << "}";
}

namespace {

using corvanta::testing::pixelsOf;

// ---- Helpers ----

// A picture of the given size whose pixels, row by row, are `pixels`.
Image makeImage(int width, int height, const std::vector<Bgra>& pixels) {
  // Starts from Bgra{} and sets each pixel in turn. The EXPECT flags a pixel list whose length is
  // not width x height.
  auto made = Image::create(width, height, Bgra{});
  EXPECT_TRUE(made.ok());
  Image image = std::move(made.value());
  EXPECT_EQ(pixels.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Pixels are taken row by row, at index y * width + x.
    for (int x = 0; x < width; ++x) image.setPixel(x, y, pixels[static_cast<std::size_t>(y * width + x)]);
  }
  return image;
}

Bgra grey(std::uint8_t value) { return Bgra::rgb(value, value, value); }

// Pictures drawn as text: each letter is a colour of its own (letterColour),
// rows of equal length, top row first.
Bgra letterColour(char letter) {
  const int n = letter - 'a';
  // Letter n after 'a' gets red 10 + 9n and green 250 - 9n, so 'a' is (10, 250, 7) and 'z' is
  // (235, 25, 7). All 26 colours are distinct and in range, and 'z' is far from 'a' to 'd', which
  // is why setRegion uses it as the untouched colour.
  return Bgra::rgb(static_cast<std::uint8_t>(10 + n * 9), static_cast<std::uint8_t>(250 - n * 9), 7);
}

Image letterImage(const std::vector<std::string>& rows) {
  std::vector<Bgra> pixels;
  for (const std::string& row : rows) {
    for (char letter : row) pixels.push_back(letterColour(letter));
  }
  // The width is taken from the first row.
  return makeImage(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()), pixels);
}

// ---- resizeBilinear ----

struct ResizeCase {
  const char* name;
  int sourceWidth;
  int sourceHeight;
  std::vector<Bgra> source;
  int width;
  int height;
  std::vector<Bgra> expected;
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }

class ResizeBilinear : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeBilinear, GivesTheHandComputedPixels) {
  const ResizeCase& c = GetParam();
  const Image source = makeImage(c.sourceWidth, c.sourceHeight, c.source);
  auto resized = resizeBilinear(source, c.width, c.height);
  ASSERT_TRUE(resized.ok()) << resized.error();
  EXPECT_EQ(resized.value().width(), c.width);
  EXPECT_EQ(resized.value().height(), c.height);
  EXPECT_EQ(pixelsOf(resized.value()), c.expected);
}

// Output column x samples the source at (x + 0.5) * sourceWidth / width - 0.5:
// from 2 to 4 columns that is -0.25 (clamped to 0), 0.25, 0.75 and 1.25
// (clamped to 1); from 2 to 3 it is -1/6 (0), 0.5 and 7/6 (1); from 4 to 2
// it is 0.5 and 2.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResizeBilinear,
    ::testing::Values(
        // Every channel, alpha too, is interpolated.
        ResizeCase{"WidenTwoToFour",
                   2,
                   1,
                   {Bgra::rgb(0, 200, 40, 255), Bgra::rgb(100, 0, 40, 55)},
                   4,
                   1,
                   {Bgra::rgb(0, 200, 40, 255), Bgra::rgb(25, 150, 40, 205), Bgra::rgb(75, 50, 40, 105),
                    Bgra::rgb(100, 0, 40, 55)}},
        ResizeCase{"HeightenTwoToFour", 1, 2, {grey(0), grey(200)}, 1, 4, {grey(0), grey(50), grey(150), grey(200)}},
        // 25.5 rounds up to 26.
        ResizeCase{"NarrowFourToTwo", 4, 1, {grey(0), grey(10), grey(20), grey(31)}, 2, 1, {grey(5), grey(26)}},
        ResizeCase{"TwoByTwoToThreeByThree",
                   2,
                   2,
                   {grey(0), grey(40), grey(80), grey(120)},
                   3,
                   3,
                   {grey(0), grey(20), grey(40), grey(40), grey(60), grey(80), grey(80), grey(100), grey(120)}},
        // 0.25 of the way from 0 to 1 rounds down, 0.75 up.
        ResizeCase{"RoundsToNearest", 2, 1, {grey(0), grey(1)}, 4, 1, {grey(0), grey(0), grey(1), grey(1)}},
        ResizeCase{"ShrinkToOnePixel", 2, 2, {grey(0), grey(40), grey(80), grey(120)}, 1, 1, {grey(60)}}),
    [](const ::testing::TestParamInfo<ResizeCase>& param) { return std::string(param.param.name); });

TEST(ResizeBilinearEdges, SameSizeGivesAnEqualImage) {
  std::vector<Bgra> pixels;
  for (int i = 0; i < 15; ++i) {
    pixels.push_back(Bgra::rgb(static_cast<std::uint8_t>(i * 17), static_cast<std::uint8_t>(255 - i * 13),
                               static_cast<std::uint8_t>(i * i), static_cast<std::uint8_t>(100 + i)));
  }
  const Image source = makeImage(5, 3, pixels);
  auto resized = resizeBilinear(source, 5, 3);
  ASSERT_TRUE(resized.ok()) << resized.error();
  // At the same size each output pixel samples its own centre, (x + 0.5) - 0.5 = x, so the result
  // must equal the source exactly, alpha included.
  EXPECT_EQ(resized.value(), source);
}

TEST(ResizeBilinearEdges, OnePixelSourceGivesAUniformImage) {
  const Bgra colour = Bgra::rgb(12, 34, 56, 78);
  const Image source = makeImage(1, 1, {colour});
  auto resized = resizeBilinear(source, 7, 4);
  ASSERT_TRUE(resized.ok()) << resized.error();
  // Every sample clamps to the one source pixel, so all 7 x 4 = 28 pixels take its colour.
  EXPECT_EQ(pixelsOf(resized.value()), std::vector<Bgra>(28, colour));
}

TEST(ResizeBilinearEdges, RefusesSidesBelowOneAndAnEmptySource) {
  const Image source = makeImage(2, 2, std::vector<Bgra>(4, grey(9)));
  // Includes INT_MIN as a height; the error must quote the sides as given, such as "3 x
  // -2147483648".
  for (const auto& [width, height] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, 3}, std::pair{3, INT_MIN}}) {
    auto resized = resizeBilinear(source, width, height);
    ASSERT_FALSE(resized.ok()) << width << " x " << height;
    EXPECT_NE(resized.error().find(std::to_string(width) + " x " + std::to_string(height)), std::string::npos)
        << resized.error();
  }
  // A default Image is empty and must be refused as such, even with a valid target size.
  auto fromEmpty = resizeBilinear(Image{}, 3, 3);
  ASSERT_FALSE(fromEmpty.ok());
  EXPECT_NE(fromEmpty.error().find("empty"), std::string::npos) << fromEmpty.error();
}

// ---- cropBoxForFractions ----

struct FractionCase {
  const char* name;
  int width;
  int height;
  double left;
  double top;
  double right;
  double bottom;
  CropBox expected;
};

void PrintTo(const FractionCase& c, std::ostream* out) { *out << c.name; }

class CropBoxFractions : public ::testing::TestWithParam<FractionCase> {};

TEST_P(CropBoxFractions, GivesTheBoxAndOffset) {
  const FractionCase& c = GetParam();
  // CropBox compares as {left, top, right, bottom, offsetX, offsetY}. Left and top are clamped to
  // 0, and the part cut off becomes the offset; right and bottom are clamped to the picture.
  EXPECT_EQ(cropBoxForFractions(c.width, c.height, c.left, c.top, c.right, c.bottom), c.expected);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Inside gives 0.25 x 200 = 50 and 0.1 x 100 = 10. NothingLeft keeps left at 240, past right 200,
// so the box holds nothing rather than being moved in. HugeFractionsSaturate needs -1e300 x 200 to
// become the largest int offset, and a NaN top to become 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CropBoxFractions,
    ::testing::Values(FractionCase{"WholePicture", 200, 100, 0, 0, 1, 1, {0, 0, 200, 100, 0, 0}},
                      FractionCase{"Inside", 200, 100, 0.25, 0.1, 0.75, 0.5, {50, 10, 150, 50, 0, 0}},
                      // The part before the picture becomes the offset.
                      FractionCase{"BeyondLeftAndTop", 200, 100, -0.1, -0.25, 0.5, 1.2, {0, 0, 100, 100, 20, 25}},
                      FractionCase{"BeyondRightAndBottom", 200, 100, 0.5, 0.5, 1.5, 2, {100, 50, 200, 100, 0, 0}},
                      // -2.5 -> -2 (left 0, offset 2), 7.5 -> 7, 3.75 -> 3, 9.9 -> 9.
                      FractionCase{"TruncatesTowardZero", 10, 10, -0.25, 0.375, 0.75, 0.99, {0, 3, 7, 9, 2, 0}},
                      FractionCase{"NothingLeft", 200, 100, 1.2, 0, 1.5, 1, {240, 0, 200, 100, 0, 0}},
                      FractionCase{"HugeFractionsSaturate", 200, 100, -1e300, kNaN, 1e300, 1, {0, 0, 200, 100, INT_MAX, 0}}),
    [](const ::testing::TestParamInfo<FractionCase>& param) { return std::string(param.param.name); });

// ---- cropPlus ----

// The source of the crop cases; '*' in the expected pictures is the fill,
// the colour of the source's top-left pixel.
const std::vector<std::string> kCropSource = {"abcd", "efgh", "ijkl"};

// Fields follow cropPlus's order: the output size, the place in the output where the box's
// top-left lands, then the box in source pixels, with right and bottom exclusive.
struct CropCase {
  const char* name;
  int outputWidth;
  int outputHeight;
  int offsetX;
  int offsetY;
  int left;
  int top;
  int right;
  int bottom;
  std::vector<std::string> expected;
};

void PrintTo(const CropCase& c, std::ostream* out) { *out << c.name; }

class CropPlus : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropPlus, CopiesTheClippedBoxOverTheFill) {
  const CropCase& c = GetParam();
  std::vector<std::string> expected = c.expected;
  for (std::string& row : expected) {
    // '*' becomes 'a' because the fill is the source's top-left colour, which is 'a' in
    // kCropSource.
    for (char& letter : row) letter = letter == '*' ? 'a' : letter;
  }
  auto cropped = cropPlus(letterImage(kCropSource), c.outputWidth, c.outputHeight, c.offsetX, c.offsetY, c.left,
                          c.top, c.right, c.bottom);
  ASSERT_TRUE(cropped.ok()) << cropped.error();
  EXPECT_EQ(cropped.value().width(), c.outputWidth);
  EXPECT_EQ(cropped.value().height(), c.outputHeight);
  EXPECT_EQ(pixelsOf(cropped.value()), pixelsOf(letterImage(expected)));
}

// Source pixel (sx, sy) lands at (offsetX + sx - left, offsetY + sy - top). Shifted puts source
// column 2 at output column 1, and NegativeOffset puts 'f' at (1, 1) into (0, 0). Parts outside
// the source or the output stay as fill, and the INT_MIN and INT_MAX cases must still clip to
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CropPlus,
    ::testing::Values(CropCase{"ExactBox", 2, 2, 0, 0, 1, 1, 3, 3, {"fg", "jk"}},
                      CropCase{"WholeSource", 4, 3, 0, 0, 0, 0, 4, 3, kCropSource},
                      CropCase{"Shifted", 3, 3, 1, 0, 2, 0, 4, 2, {"*cd", "*gh", "***"}},
                      CropCase{"BoxSmallerThanOutput", 3, 2, 0, 0, 1, 1, 3, 2, {"fg*", "***"}},
                      CropCase{"BoxLargerThanOutput", 2, 2, 0, 0, 0, 0, 4, 3, {"ab", "ef"}},
                      // Same size as the output and no offset, but the box
                      // starts before the source: that column is the fill.
                      CropCase{"BoxBeforeTheSource", 3, 1, 0, 0, -1, 1, 2, 2, {"*ef"}},
                      CropCase{"BoxBeyondTheSource", 2, 2, 0, 0, 3, 2, 5, 4, {"l*", "**"}},
                      CropCase{"NegativeOffset", 2, 2, -1, -1, 0, 0, 3, 3, {"fg", "jk"}},
                      CropCase{"InvertedBoxCopiesNothing", 2, 2, 0, 0, 3, 0, 1, 2, {"**", "**"}},
                      CropCase{"OffsetFarBeyondTheOutput", 2, 1, INT_MAX, 0, INT_MIN, 0, INT_MAX, 3, {"**"}},
                      CropCase{"BoxFarBeforeTheOutput", 2, 1, INT_MIN, INT_MIN, 0, 0, INT_MAX, INT_MAX, {"**"}}),
    [](const ::testing::TestParamInfo<CropCase>& param) { return std::string(param.param.name); });

TEST(CropPlusFractions, KeepsThePicturesPlaceWhenTheBoxStartsBeforeIt) {
  // A quarter of the width before the picture: the first output column is
  // the fill, the others the first three source columns.
  const CropBox box = cropBoxForFractions(4, 3, -0.25, 0, 0.75, 1);
  // -0.25 x 4 = -1 becomes left 0 with offset 1, and 0.75 x 4 = 3 is the right edge, so output
  // column 0 is fill and columns 1 to 3 show source columns 0 to 2.
  EXPECT_EQ(box, (CropBox{0, 0, 3, 3, 1, 0}));
  // This overload takes the box and its offsets together as one CropBox.
  auto cropped = cropPlus(letterImage(kCropSource), 4, 3, box);
  ASSERT_TRUE(cropped.ok()) << cropped.error();
  EXPECT_EQ(pixelsOf(cropped.value()), pixelsOf(letterImage({"aabc", "aefg", "aijk"})));
}

TEST(CropPlusRefusal, RefusesAnEmptySourceAndAnEmptyOutput) {
  auto fromEmpty = cropPlus(Image{}, 2, 2, 0, 0, 0, 0, 2, 2);
  ASSERT_FALSE(fromEmpty.ok());
  EXPECT_NE(fromEmpty.error().find("empty"), std::string::npos) << fromEmpty.error();
  auto toNothing = cropPlus(letterImage(kCropSource), 0, 2, 0, 0, 0, 0, 2, 2);
  ASSERT_FALSE(toNothing.ok());
  // An output with a zero side is refused, and the message gives the requested size.
  EXPECT_NE(toNothing.error().find("0 x 2"), std::string::npos) << toNothing.error();
}

// ---- getRegion and setRegion ----

TEST(GetRegion, CopiesTheRectangle) {
  // Right and bottom are exclusive: (1, 1) to (3, 3) is the 2 x 2 block f g over j k.
  auto region = getRegion(letterImage(kCropSource), 1, 1, 3, 3);
  ASSERT_TRUE(region.ok()) << region.error();
  EXPECT_EQ(region.value(), letterImage({"fg", "jk"}));

  auto whole = getRegion(letterImage(kCropSource), 0, 0, 4, 3);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole.value(), letterImage(kCropSource));
}

struct BadRegionCase {
  const char* name;
  int left;
  int top;
  int right;
  int bottom;
  const char* messagePart;
};

void PrintTo(const BadRegionCase& c, std::ostream* out) { *out << c.name; }

class GetRegionRefusal : public ::testing::TestWithParam<BadRegionCase> {};

TEST_P(GetRegionRefusal, GivesTheReason) {
  const BadRegionCase& c = GetParam();
  auto region = getRegion(letterImage(kCropSource), c.left, c.top, c.right, c.bottom);
  ASSERT_FALSE(region.ok());
  EXPECT_NE(region.error().find(c.messagePart), std::string::npos) << region.error();
}

// Empty and inverted boxes are refused as empty, and boxes past any edge as outside. The last case
// also requires the message to give the 4 x 3 picture size.
INSTANTIATE_TEST_SUITE_P(Cases, GetRegionRefusal,
                         ::testing::Values(BadRegionCase{"NoColumns", 2, 0, 2, 3, "empty"},
                                           BadRegionCase{"NoRows", 0, 1, 4, 1, "empty"},
                                           BadRegionCase{"Inverted", 3, 0, 1, 2, "empty"},
                                           BadRegionCase{"LeftOfThePicture", -1, 0, 2, 2, "outside"},
                                           BadRegionCase{"AboveThePicture", 0, -1, 2, 2, "outside"},
                                           BadRegionCase{"RightOfThePicture", 2, 0, 5, 2, "outside"},
                                           BadRegionCase{"BelowThePicture", 0, 1, 2, 4, "4 x 3"}),
                         [](const ::testing::TestParamInfo<BadRegionCase>& param) {
                           return std::string(param.param.name);
                         });

struct SetRegionCase {
  const char* name;
  int x;
  int y;
  std::vector<std::string> expected;  // the 4 x 3 target, '.' untouched
};

void PrintTo(const SetRegionCase& c, std::ostream* out) { *out << c.name; }

class SetRegion : public ::testing::TestWithParam<SetRegionCase> {};

TEST_P(SetRegion, CopiesTheClippedRegionInPlace) {
  const SetRegionCase& c = GetParam();
  // Letters far from a .. d stand for the untouched target.
  Image target = letterImage({"zzzz", "zzzz", "zzzz"});
  // setRegion writes into target in place and clips the 2 x 2 source. At (-1, -1) only 'd' lands,
  // at (0, 0); at (3, 2) only 'a' lands, in the bottom-right corner; FarAway changes nothing.
  setRegion(target, letterImage({"ab", "cd"}), c.x, c.y);
  std::vector<std::string> expected = c.expected;
  for (std::string& row : expected) {
    // '.' becomes 'z', the target colour that stays untouched.
    for (char& letter : row) letter = letter == '.' ? 'z' : letter;
  }
  EXPECT_EQ(pixelsOf(target), pixelsOf(letterImage(expected)));
}

INSTANTIATE_TEST_SUITE_P(Cases, SetRegion,
                         ::testing::Values(SetRegionCase{"Inside", 1, 1, {"....", ".ab.", ".cd."}},
                                           SetRegionCase{"TopLeftCorner", 0, 0, {"ab..", "cd..", "...."}},
                                           SetRegionCase{"ClippedTopLeft", -1, -1, {"d...", "....", "...."}},
                                           SetRegionCase{"ClippedBottomRight", 3, 2, {"....", "....", "...a"}},
                                           SetRegionCase{"RightOfTheTarget", 4, 0, {"....", "....", "...."}},
                                           SetRegionCase{"FarAway", INT_MIN, INT_MAX, {"....", "....", "...."}}),
                         [](const ::testing::TestParamInfo<SetRegionCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(SetRegionOntoItself, ShiftsThePictureAsACopyWould) {
  Image picture = letterImage(kCropSource);
  // Source and target are the same picture. Reading the target while rewriting it row by row would
  // turn row 2 into "ieab", because row 1 would already hold "eabc". The expected "iefg" shows
  // that the source is read as it was before the call.
  setRegion(picture, picture, 1, 1);
  EXPECT_EQ(pixelsOf(picture), pixelsOf(letterImage({"abcd", "eabc", "iefg"})));
}

// ---- dominantColour ----

TEST(DominantColour, OfAUniformPicture) {
  const DominantColour dominant = dominantColour(makeImage(3, 2, std::vector<Bgra>(6, Bgra::rgb(200, 100, 17))));
  // A channel's cell is the channel divided by 8, and a cell's reference is cell x 8 + 3: 200, 100
  // and 17 give cell (25, 12, 2) and reference (203, 99, 19).
  EXPECT_EQ(dominant.cell, (ColourCell{25, 12, 2}));
  EXPECT_EQ(dominant.reference, Bgra::rgb(203, 99, 19));
  EXPECT_EQ(dominant.count, 6u);
}

TEST(DominantColour, CountsColoursOfACellTogetherWhateverTheirAlpha) {
  // (8, 8, 8) and (15, 15, 15, alpha 0) share cell (1, 1, 1); (16, 0, 0)
  // comes first but is alone in its cell.
  const Image image = makeImage(3, 1, {Bgra::rgb(16, 0, 0), Bgra::rgb(8, 8, 8), Bgra::rgb(15, 15, 15, 0)});
  const DominantColour dominant = dominantColour(image);
  EXPECT_EQ(dominant.cell, (ColourCell{1, 1, 1}));
  // The reference is 1 x 8 + 3 = 11 in each channel, not the average of the two pixels in the
  // cell.
  EXPECT_EQ(dominant.reference, Bgra::rgb(11, 11, 11));
  EXPECT_EQ(dominant.count, 2u);
}

TEST(DominantColour, OfTiedCellsTheOneThatGotThereFirstWins) {
  // Black, grey and white twice each. Read row by row the grey reaches 2 at
  // the fourth pixel, before white and black. The first pixel, the last
  // one and the lowest cell are black, the highest cell is white, and read
  // column by column white would reach 2 first: each wrong rule fails.
  const Bgra black = Bgra::rgb(0, 0, 0);
  const Bgra midGrey = Bgra::rgb(128, 128, 128);
  const Bgra white = Bgra::rgb(255, 255, 255);
  const Image image = makeImage(3, 2, {black, white, midGrey, midGrey, white, black});
  const DominantColour dominant = dominantColour(image);
  EXPECT_EQ(dominant.cell, (ColourCell{16, 16, 16}));
  // 128 / 8 = 16, and 16 x 8 + 3 = 131.
  EXPECT_EQ(dominant.reference, Bgra::rgb(131, 131, 131));
  EXPECT_EQ(dominant.count, 2u);
}

TEST(DominantColour, ALaterCellTakesTheLeadOnlyWithMore) {
  const Bgra black = Bgra::rgb(0, 0, 0);
  const Bgra white = Bgra::rgb(255, 255, 255);
  // With three pixels, white reaches 2 and leads. With four, black also reaches 2 at the end, but
  // a tie does not take the lead, so white stays.
  EXPECT_EQ(dominantColour(makeImage(3, 1, {black, white, white})).reference, Bgra::rgb(251, 251, 251));
  EXPECT_EQ(dominantColour(makeImage(4, 1, {black, white, white, black})).reference, Bgra::rgb(251, 251, 251));
}

TEST(DominantColour, OfAnEmptyPictureIsTheFirstCellCountedZeroTimes) {
  // With no pixels nothing is counted, and the first cell, (0, 0, 0), is kept with reference 3 in
  // each channel.
  const DominantColour dominant = dominantColour(Image{});
  EXPECT_EQ(dominant.cell, (ColourCell{0, 0, 0}));
  EXPECT_EQ(dominant.reference, Bgra::rgb(3, 3, 3));
  EXPECT_EQ(dominant.count, 0u);
}

TEST(DominantColourCells, CellAndReferenceColour) {
  // 7 and 8 fall on either side of a cell boundary, giving 0 and 1, and 255 is in the top cell,
  // 31, whose reference 251 is below 255.
  EXPECT_EQ(colourCellOf(Bgra::rgb(7, 8, 255)), (ColourCell{0, 1, 31}));
  EXPECT_EQ(referenceColour({0, 1, 31}), Bgra::rgb(3, 11, 251));
}

// ---- isMapBackground ----

struct BackgroundCase {
  const char* name;
  Bgra pixel;
  Bgra reference;
  bool background;
};

void PrintTo(const BackgroundCase& c, std::ostream* out) { *out << c.name; }

class OverlayBackground : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(OverlayBackground, IsDecidedByTheSumOfChannelDifferences) {
  const BackgroundCase& c = GetParam();
  EXPECT_EQ(isMapBackground(c.pixel, c.reference), c.background);
}

// Distance is the sum of the absolute red, green and blue differences, and background means under
// 30. AboveBy12 is 4 + 4 + 4, Distance29 is 9 + 10 + 10, OppositeSigns30 is 15 + 15 + 0 and
// OppositeSigns18 is 9 + 9 + 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayBackground,
    ::testing::Values(BackgroundCase{"Same", Bgra::rgb(251, 251, 251), Bgra::rgb(251, 251, 251), true},
                      BackgroundCase{"AboveBy12", Bgra::rgb(255, 255, 255), Bgra::rgb(251, 251, 251), true},
                      BackgroundCase{"Distance29", Bgra::rgb(242, 241, 241), Bgra::rgb(251, 251, 251), true},
                      BackgroundCase{"Distance30", Bgra::rgb(241, 241, 241), Bgra::rgb(251, 251, 251), false},
                      BackgroundCase{"Distance30InOneChannel", Bgra::rgb(251, 251, 221), Bgra::rgb(251, 251, 251),
                                     false},
                      // Differences of opposite signs add up rather than cancel.
                      BackgroundCase{"OppositeSigns30", Bgra::rgb(146, 116, 131), Bgra::rgb(131, 131, 131), false},
                      BackgroundCase{"OppositeSigns18", Bgra::rgb(140, 122, 131), Bgra::rgb(131, 131, 131), true},
                      BackgroundCase{"AlphaIgnored", Bgra::rgb(251, 251, 251, 0), Bgra::rgb(251, 251, 251), true}),
    [](const ::testing::TestParamInfo<BackgroundCase>& param) { return std::string(param.param.name); });

// ---- automaticOverlayPlan ----

TEST(OverlayPlan, AutomaticPlanForEachShare) {
  const OverlayPlan copy{true, true, 50};
  const OverlayPlan blendDrawing{true, false, 50};
  const OverlayPlan blendAll{false, false, 50};
  const struct {
    unsigned share;
    OverlayPlan plan;
  } cases[] = {{100, copy}, {90, copy}, {89, blendDrawing}, {70, blendDrawing}, {69, blendAll}, {0, blendAll}};
  // A share of 90 or more copies the drawing over a transparent background, 70 to 89 blends only
  // the drawing, and below 70 blends everything. All three plans use a weight of 50, and the cases
  // sit on both boundaries.
  for (const auto& c : cases) EXPECT_EQ(automaticOverlayPlan(c.share), c.plan) << c.share << " %";
}

// ---- overlay ----

const Bgra kWhite = Bgra::rgb(255, 255, 255);
const Bgra kDrawing = Bgra::rgb(0, 0, 200);
// Semi-transparent, so that keeping a chart pixel shows in its alpha.
const Bgra kChart = Bgra::rgb(41, 81, 121, 100);

// kChart and kDrawing half and half: 20.5, 40.5 and 160.5, rounded down.
const Bgra kDrawingAtHalf = Bgra::rgb(20, 40, 160);
// kChart and kWhite half and half: (41 + 255) / 2 = 148, 168, 188.
const Bgra kWhiteAtHalf = Bgra::rgb(148, 168, 188);

struct AutoOverlayCase {
  const char* name;
  int width;
  int height;
  int whitePixels;  // the first ones, row by row; the others are kDrawing
  Bgra whiteBecomes;
  Bgra drawingBecomes;
};

void PrintTo(const AutoOverlayCase& c, std::ostream* out) { *out << c.name; }

class OverlayAutoDetect : public ::testing::TestWithParam<AutoOverlayCase> {};

TEST_P(OverlayAutoDetect, ChoosesTransparencyAndBlendingFromTheWhiteShare) {
  const AutoOverlayCase& c = GetParam();
  // The first whitePixels of the map are white and the rest are kDrawing, so the white share in
  // percent is set directly by the case.
  const int pixels = c.width * c.height;
  std::vector<Bgra> mapPixels(static_cast<std::size_t>(pixels), kDrawing);
  std::fill(mapPixels.begin(), mapPixels.begin() + c.whitePixels, kWhite);
  const Image map = makeImage(c.width, c.height, mapPixels);
  Image chart = makeImage(c.width, c.height, std::vector<Bgra>(static_cast<std::size_t>(pixels), kChart));

  // The weight and the transparency flag are not used with auto-detection.
  ASSERT_EQ(overlay(chart, map, 100, false, true), std::nullopt);

  // White pixels must become whiteBecomes and the rest drawingBecomes. At 92 % the white stays
  // kChart and the drawing is copied, at 75 % the drawing is blended at 50 %, and at 60 % both are
  // blended.
  std::vector<Bgra> expected(static_cast<std::size_t>(pixels), c.drawingBecomes);
  std::fill(expected.begin(), expected.begin() + c.whitePixels, c.whiteBecomes);
  EXPECT_EQ(pixelsOf(chart), expected);
}

// With 1000 pixels the share moves in steps of 0.1 %, so 899 and 900, and 699 and 700, fall on
// either side of each boundary.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayAutoDetect,
    ::testing::Values(AutoOverlayCase{"NinetyTwoPercentWhite", 10, 10, 92, kChart, kDrawing},
                      AutoOverlayCase{"SeventyFivePercentWhite", 10, 10, 75, kChart, kDrawingAtHalf},
                      AutoOverlayCase{"SixtyPercentWhite", 10, 10, 60, kWhiteAtHalf, kDrawingAtHalf},
                      AutoOverlayCase{"AllWhite", 3, 2, 6, kChart, kDrawing},
                      // The share is rounded down: 89.9 % is 89 %.
                      AutoOverlayCase{"JustUnderNinety", 1000, 1, 899, kChart, kDrawingAtHalf},
                      AutoOverlayCase{"Ninety", 1000, 1, 900, kChart, kDrawing},
                      AutoOverlayCase{"Seventy", 1000, 1, 700, kChart, kDrawingAtHalf},
                      AutoOverlayCase{"JustUnderSeventy", 1000, 1, 699, kWhiteAtHalf, kDrawingAtHalf}),
    [](const ::testing::TestParamInfo<AutoOverlayCase>& param) { return std::string(param.param.name); });

TEST(OverlayAutoDetectNearColours, CountsColoursCloseToTheReferenceAsBackground) {
  // White's reference is (251, 251, 251): (240, 250, 250) is 13 away and
  // (236, 251, 251) 15 away, in other cells; (230, 230, 230) is 63 away.
  const Bgra nearWhite = Bgra::rgb(240, 250, 250);
  const Bgra nearWhite2 = Bgra::rgb(236, 251, 251);
  const Bgra light = Bgra::rgb(230, 230, 230);
  std::vector<Bgra> mapPixels(10, kWhite);
  mapPixels[1] = nearWhite;
  mapPixels[4] = nearWhite2;
  mapPixels[9] = light;
  const Image map = makeImage(5, 2, mapPixels);
  Image chart = makeImage(5, 2, std::vector<Bgra>(10, kChart));
  // Weight 0 alone would leave every pixel as the chart, so the light pixel appearing in the
  // result shows that the automatic plan's copy was applied instead.
  ASSERT_EQ(overlay(chart, map, 0, true, true), std::nullopt);
  // 9 of 10 are background: the drawing is copied.
  std::vector<Bgra> expected(10, kChart);
  expected[9] = light;
  EXPECT_EQ(pixelsOf(chart), expected);
}

struct WeightCase {
  const char* name;
  int weight;
  bool transparent;
  Bgra whiteBecomes;
  Bgra drawingBecomes;
};

void PrintTo(const WeightCase& c, std::ostream* out) { *out << c.name; }

class OverlayWeight : public ::testing::TestWithParam<WeightCase> {};

TEST_P(OverlayWeight, BlendsWithTheGivenWeight) {
  const WeightCase& c = GetParam();
  // White comes first, so it wins the tie and is the background.
  const Image map = makeImage(2, 1, {kWhite, kDrawing});
  const Bgra opaqueChart = Bgra::rgb(41, 81, 121);
  Image chart = makeImage(2, 1, {opaqueChart, opaqueChart});
  // Automatic planning is off here, so the weight and the transparency flag come from the case.
  // Weights above 100 act as 100 and weights below 0 as 0.
  ASSERT_EQ(overlay(chart, map, c.weight, c.transparent, false), std::nullopt);
  EXPECT_EQ(pixelsOf(chart), (std::vector<Bgra>{c.whiteBecomes, c.drawingBecomes}));
}

// At 30 %: white gives (41 * 70 + 255 * 30) / 100 = 105.2 -> 105, 133.2 ->
// 133, 161.2 -> 161; the drawing 28.7 -> 28, 56.7 -> 56, 144.7 -> 144.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayWeight,
    ::testing::Values(WeightCase{"ZeroLeavesTheChart", 0, false, Bgra::rgb(41, 81, 121), Bgra::rgb(41, 81, 121)},
                      WeightCase{"HundredShowsTheMap", 100, false, kWhite, kDrawing},
                      WeightCase{"Thirty", 30, false, Bgra::rgb(105, 133, 161), Bgra::rgb(28, 56, 144)},
                      WeightCase{"AboveHundredIsHundred", 150, false, kWhite, kDrawing},
                      WeightCase{"BelowZeroIsZero", -20, false, Bgra::rgb(41, 81, 121), Bgra::rgb(41, 81, 121)},
                      WeightCase{"TransparentBackground", 100, true, Bgra::rgb(41, 81, 121), kDrawing},
                      WeightCase{"TransparentBackgroundAtThirty", 30, true, Bgra::rgb(41, 81, 121),
                                 Bgra::rgb(28, 56, 144)}),
    [](const ::testing::TestParamInfo<WeightCase>& param) { return std::string(param.param.name); });

TEST(OverlayWeightAlpha, BlendedPixelsBecomeOpaqueAndKeptOnesKeepTheirAlpha) {
  const Image map = makeImage(2, 1, {kWhite, kDrawing});
  Image chart = makeImage(2, 1, {kChart, kChart});
  ASSERT_EQ(overlay(chart, map, 0, true, false), std::nullopt);
  // At weight 0 with a transparent background, the white pixel keeps kChart with its alpha of 100.
  // The drawing pixel is blended back to the chart's colour but made opaque, alpha 255.
  EXPECT_EQ(pixelsOf(chart), (std::vector<Bgra>{kChart, Bgra::rgb(41, 81, 121, 255)}));
}

TEST(OverlayRefusal, RefusesPicturesOfDifferentSizes) {
  const Image map = makeImage(2, 1, {kWhite, kDrawing});
  Image chart = makeImage(1, 2, {kChart, kChart});
  const auto problem = overlay(chart, map, 50, false, false);
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find("2 x 1"), std::string::npos) << *problem;
  EXPECT_NE(problem->find("1 x 2"), std::string::npos) << *problem;
  // The error names both sizes, and the chart must be left unchanged.
  EXPECT_EQ(pixelsOf(chart), (std::vector<Bgra>{kChart, kChart}));
}

// ---- SplitMix64 and sampledDominantColour ----

TEST(DominantSampleGenerator, GivesTheSplitMix64Sequence) {
  SplitMix64 fromZero(0);
  // Two seeds pin the exact output sequence; the below and sampledDominantColour tests that follow
  // depend on it.
  EXPECT_EQ(fromZero.next(), 0xE220A8397B1DCDAFu);
  EXPECT_EQ(fromZero.next(), 0x6E789E6AA1B965F4u);
  EXPECT_EQ(fromZero.next(), 0x06C45D188009454Fu);
  SplitMix64 fromOther(12345);
  EXPECT_EQ(fromOther.next(), 0x22118258A9D111A0u);
  EXPECT_EQ(fromOther.next(), 0x346EDCE5F713F8EDu);
}

TEST(DominantSampleGenerator, BelowStaysUnderTheBound) {
  SplitMix64 random(7);
  for (const std::uint64_t bound : {std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{1000},
                                    (std::uint64_t{1} << 63) + 1, std::numeric_limits<std::uint64_t>::max()}) {
    // Bounds from 1 up to the largest 64-bit value, 1000 draws each, must all stay below the
    // bound. ASSERT stops at the first failure rather than reporting up to a thousand.
    for (int i = 0; i < 1000; ++i) ASSERT_LT(random.below(bound), bound) << bound;
  }
  // Bound 2 keeps the lowest bit: 0xE220...AF, 0x6E78...F4, 0x06C4...4F.
  SplitMix64 fromZero(0);
  EXPECT_EQ(fromZero.below(2), 1u);
  EXPECT_EQ(fromZero.below(2), 0u);
  EXPECT_EQ(fromZero.below(2), 1u);

  // 0xE220A8397B1DCDAF % 1000 and so on.
  SplitMix64 again(0);
  EXPECT_EQ(again.below(1000), 535u);
  EXPECT_EQ(again.below(1000), 700u);
  EXPECT_EQ(again.below(1000), 679u);
}

TEST(DominantSampleGenerator, BelowDrawsAgainRatherThanFavourLowValues) {
  // With bound 2^63 + 1 only draws from 2^63 - 1 up are taken, less the
  // bound: the second to sixth values of seed 0 are all below it.
  const std::uint64_t bound = (std::uint64_t{1} << 63) + 1;
  SplitMix64 random(0);
  // 2^64 mod (2^63 + 1) is 2^63 - 1, so the accepted draws, from there up, span exactly one
  // multiple of the bound. The first draw is accepted and reduced by the bound, 0xE220A8397B1DCDAF
  // - 0x8000000000000001.
  EXPECT_EQ(random.below(bound), 0x6220A8397B1DCDAEu);
  EXPECT_EQ(random.below(bound), 0x788BB8A8724C81EBu);
}

TEST(SampledDominantColour, FollowsTheSeededDraws) {
  // Pixel 0 black, pixel 1 white; with bound 2 a draw picks the pixel of the
  // generator's lowest bit. Seed 0 draws 1, 0, 1; seed 12345 draws 0, 1.
  const Image image = makeImage(2, 1, {Bgra::rgb(0, 0, 0), Bgra::rgb(255, 255, 255)});
  const Bgra white = Bgra::rgb(251, 251, 251);
  const Bgra black = Bgra::rgb(3, 3, 3);
  // One draw samples only pixel 1, white, whose reference is 251 in each channel.
  EXPECT_EQ(sampledDominantColour(image, 0, 1), white);
  // One each: the first to get there wins, white for seed 0, black for 12345.
  EXPECT_EQ(sampledDominantColour(image, 0, 2), white);
  EXPECT_EQ(sampledDominantColour(image, 12345, 2), black);
  EXPECT_EQ(sampledDominantColour(image, 0, 3), white);
}

TEST(SampledDominantColour, FindsTheMajorityColour) {
  // 70 % of a 100 x 100 picture is (30, 60, 90), in cell (3, 7, 11).
  std::vector<Bgra> pixels(10'000, Bgra::rgb(200, 200, 200));
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i % 10 < 7) pixels[i] = Bgra::rgb(30, 60, 90);
  }
  const Image image = makeImage(100, 100, pixels);
  for (const std::uint64_t seed : {0u, 1u, 99u}) {
    // With 70 % of the pixels in cell (3, 7, 11), each of the three seeds must find it with the
    // default sample count. The reference is cell x 8 + 3: 27, 59 and 91.
    EXPECT_EQ(sampledDominantColour(image, seed), Bgra::rgb(27, 59, 91)) << seed;
  }
}

TEST(SampledDominantColour, WithNothingToCountIsTheFirstCell) {
  // An empty picture, or zero samples, counts nothing and gives the first cell's reference. A
  // single sample of the white pixel gives 251.
  EXPECT_EQ(sampledDominantColour(Image{}, 5), Bgra::rgb(3, 3, 3));
  const Image image = makeImage(1, 1, {Bgra::rgb(255, 255, 255)});
  EXPECT_EQ(sampledDominantColour(image, 5, 0), Bgra::rgb(3, 3, 3));
  EXPECT_EQ(sampledDominantColour(image, 5, 1), Bgra::rgb(251, 251, 251));
}

// ---- hatchColour ----

struct HatchCase {
  const char* name;
  Bgra background;
  Bgra hatch;
};

void PrintTo(const HatchCase& c, std::ostream* out) { *out << c.name; }

class HatchColour : public ::testing::TestWithParam<HatchCase> {};

TEST_P(HatchColour, IsDarkerOnLightAndLighterOnDark) {
  const HatchCase& c = GetParam();
  EXPECT_EQ(hatchColour(c.background), c.hatch);
}

// Light backgrounds lose 15 in each channel, stopping at 0, so (20, 14, 127) becomes (5, 0, 112);
// dark ones gain 25. (127, 0, 0) counts as light but (126, 126, 126) as dark, so the split follows
// the brightest channel, not a sum or an average. Alpha is kept as given and plays no part in the
// choice.
INSTANTIATE_TEST_SUITE_P(
    Cases, HatchColour,
    ::testing::Values(HatchCase{"White", Bgra::rgb(251, 251, 251), Bgra::rgb(236, 236, 236)},
                      HatchCase{"RedJustLight", Bgra::rgb(127, 0, 0), Bgra::rgb(112, 0, 0)},
                      HatchCase{"BlueJustLight", Bgra::rgb(20, 14, 127), Bgra::rgb(5, 0, 112)},
                      HatchCase{"GreenLight", Bgra::rgb(10, 200, 5), Bgra::rgb(0, 185, 0)},
                      HatchCase{"GreyJustDark", Bgra::rgb(126, 126, 126), Bgra::rgb(151, 151, 151)},
                      HatchCase{"Black", Bgra::rgb(0, 0, 0), Bgra::rgb(25, 25, 25)},
                      HatchCase{"AlphaKept", Bgra::rgb(3, 3, 3, 128), Bgra::rgb(28, 28, 28, 128)},
                      HatchCase{"AlphaNotCounted", Bgra::rgb(100, 100, 100, 255), Bgra::rgb(125, 125, 125)}),
    [](const ::testing::TestParamInfo<HatchCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace corvanta
