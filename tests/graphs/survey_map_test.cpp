#include "graphs/survey_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "chart/chart_renderer.h"
#include "imaging/bmp_codec.h"
#include "imaging/image_codec.h"
#include "imaging/png_codec.h"
#include "support/image_pixels.h"
#include "support/temporary_folder.h"

namespace corvanta {

// Readable failure messages for pixels.
static void PrintTo(const Bgra& pixel, std::ostream* out) {
  *out << "rgba(" << int{pixel.r} << ", " << int{pixel.g} << ", " << int{pixel.b} << ", " << int{pixel.a} << ")";
}

namespace {

using testing::TemporaryFolder;

const Bgra kRed = Bgra::rgb(255, 0, 0);
const Bgra kBlue = Bgra::rgb(0, 0, 255);
const Bgra kGreen = Bgra::rgb(0, 200, 0);
const Bgra kWhite = Bgra::rgb(255, 255, 255);
const Bgra kBlack = Bgra::rgb(0, 0, 0);

Image filled(int width, int height, Bgra colour) {
  auto made = Image::create(width, height, colour);
  EXPECT_TRUE(made.ok());
  return made.ok() ? std::move(made.value()) : Image{};
}

// Red on the left half, blue on the right half, and a green top-left block
// (a twentieth of each side, at least a pixel) standing for the map's corner
// colour: large enough that the top-left pixel of a reduced map is green too.
Image halvesMap(int width, int height) {
  Image map = filled(width, height, kRed);
  for (int y = 0; y < height; ++y) {
    for (int x = width / 2; x < width; ++x) map.setPixel(x, y, kBlue);
  }
  for (int y = 0; y < std::max(1, height / 20); ++y) {
    for (int x = 0; x < std::max(1, width / 20); ++x) map.setPixel(x, y, kGreen);
  }
  return map;
}

// The rasteriser and the resizing round colours: a drawn colour may differ
// from the asked one by a few levels per channel.
bool near(Bgra a, Bgra b, int tolerance = 4) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Collects what the user is told.
struct Messages {
  std::vector<std::string> shown;
  MessageSink sink() {
    return [this](const std::string& message) { shown.push_back(message); };
  }
};

// A map of 20 x 10 metres with its upper-left corner at (0, 10 m).
MapCalibration twentyByTenMetres() {
  MapCalibration calibration;
  calibration.image = "plan.png";
  calibration.xUpperLeft = 0;
  calibration.yUpperLeft = 10000;
  calibration.widthMm = 20000;
  calibration.heightMm = 10000;
  return calibration;
}

// ---- Messages ----

struct SizeMessageCase {
  int width;
  int height;
  std::optional<std::string> message;
};

TEST(ChartPictureSizeMessage, NamesTheFirstSideBeyondTheLimit) {
  const std::string wide2100 =
      "The application window is too wide.  It is currently 2100 pixels wide and needs to be 2000 or less.";
  const std::string tall2001 =
      "The application window is too tall.  It is currently 2001 pixels tall and needs to be 2000 or less.";
  const std::vector<SizeMessageCase> cases = {
      {2000, 2000, std::nullopt}, {2100, 600, wide2100}, {800, 2001, tall2001},
      {2100, 3000, wide2100},  // the width is named first
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chartPictureSizeMessage(c.width, c.height), c.message) << c.width << " x " << c.height;
  }
}

// ---- Loading ----

class LoadSurveyMap : public ::testing::Test {
 protected:
  void SetUp() override {
    map = halvesMap(40, 30);
    ASSERT_FALSE(savePng(map, folder / "plan.png"));
    std::ofstream(folder / "broken.png") << "\x89PNG\r\n\x1a\n but nothing after the signature";
    std::filesystem::create_directory(folder / "install");
    placeholder = filled(8, 6, kWhite);
    std::ofstream(folder / "install/NoFloorPlan.bmp", std::ios::binary) << encodeBmp(placeholder).value().bytes;
    std::filesystem::create_directory(folder / "empty-install");
  }

  TemporaryFolder folder;
  Image map;
  Image placeholder;
};

struct LoadCase {
  const char* name;
  std::string mapImage;  // inside the fixture's folder; empty names none
  std::int32_t widthMm;
  std::int32_t heightMm;
  std::string install;  // inside the fixture's folder
  // Expected: the file loaded (inside the folder; empty for none), whether
  // it is the placeholder, and the messages (with "@" for the folder).
  std::string loaded;
  bool placeholder;
  std::vector<std::string> messages;
};

std::string withFolder(std::string text, const std::string& folder) {
  for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size())) {
    text.replace(at, 1, folder);
  }
  return text;
}

TEST_F(LoadSurveyMap, ChoosesTheFileAndTellsWhatWentWrong) {
  const std::string noMapWhileCollecting = kSurveyMapWithoutCollectionMapMessage;
  const std::vector<LoadCase> cases = {
      {"named map", "plan.png", 20000, 10000, "install", "plan.png", false, {}},
      {"no map named", "", 20000, 10000, "install", "install/NoFloorPlan.bmp", true, {}},
      {"named map, survey Width 0", "plan.png", 0, 10000, "install", "install/NoFloorPlan.bmp", true,
       {noMapWhileCollecting}},
      {"named map, survey Height 0", "plan.png", 20000, 0, "install", "install/NoFloorPlan.bmp", true,
       {noMapWhileCollecting}},
      {"named map, survey never had a map", "plan.png", -1, -1, "install", "install/NoFloorPlan.bmp", true,
       {noMapWhileCollecting}},
      {"missing map", "gone.png", 20000, 10000, "install", "", false,
       {surveyMapMissingMessage("@/gone.png")}},
      {"a folder named as the map", "install", 20000, 10000, "install", "", false,
       {surveyMapMissingMessage("@/install")}},
      {"undecodable map", "broken.png", 20000, 10000, "install", "", false,
       {surveyMapUndecodableMessage("@/broken.png")}},
      {"placeholder missing", "", 20000, 10000, "empty-install", "", false,
       {surveyMapMissingMessage("@/empty-install/NoFloorPlan.bmp")}},
      // The survey's own message comes only once a picture is there to show.
      {"placeholder missing, survey without map", "plan.png", 0, 0, "empty-install", "", false,
       {surveyMapMissingMessage("@/empty-install/NoFloorPlan.bmp")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MapCalibration calibration = twentyByTenMetres();
    calibration.widthMm = c.widthMm;
    calibration.heightMm = c.heightMm;
    Messages messages;
    const std::string mapImage = c.mapImage.empty() ? std::string() : folder / c.mapImage;
    const auto loaded = loadSurveyMap(mapImage, calibration, messages.sink(), folder / c.install);

    std::vector<std::string> expected;
    for (const auto& message : c.messages) expected.push_back(withFolder(message, folder.path()));
    EXPECT_EQ(messages.shown, expected);
    ASSERT_EQ(loaded.has_value(), !c.loaded.empty());
    if (!loaded) continue;
    EXPECT_EQ(loaded->path, folder / c.loaded);
    EXPECT_EQ(loaded->placeholder, c.placeholder);
    EXPECT_EQ(loaded->picture, c.placeholder ? placeholder : map);
  }
}

TEST(ShippedPlaceholder, DecodesAsALightPictureWithDarkWriting) {
  const auto decoded = loadImageFile(std::string(CORVANTA_SHARE_DIR) + "/" + kPlaceholderMapFileName);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  const Image& picture = decoded.value();
  EXPECT_GE(picture.width(), 400);
  EXPECT_GE(picture.height(), 300);
  int light = 0;
  int dark = 0;
  for (const Bgra& pixel : testing::pixelsOf(picture)) {
    const int level = (pixel.r + pixel.g + pixel.b) / 3;
    light += level > 200 ? 1 : 0;
    dark += level < 110 ? 1 : 0;
  }
  const int pixels = picture.width() * picture.height();
  // Mostly sheet, so that the overlay's automatic mode makes it transparent,
  // with writing across the middle.
  EXPECT_GE(light * 100 / pixels, 90);
  EXPECT_GT(dark, 1000);
  const Bgra centreRowDark = [&] {
    for (int x = 0; x < picture.width(); ++x) {
      const Bgra pixel = picture.pixel(x, picture.height() / 2);
      if ((pixel.r + pixel.g + pixel.b) / 3 < 110) return pixel;
    }
    return kWhite;
  }();
  EXPECT_NE(centreRowDark, kWhite) << "no writing across the middle";
  // Its corner, the colour graphed areas beyond it take, is the sheet's.
  const Bgra corner = picture.pixel(0, 0);
  EXPECT_GT((corner.r + corner.g + corner.b) / 3, 200);
}

// ---- Placement ----

struct FractionsCase {
  const char* name;
  std::int32_t xUpperLeftMm;
  std::int32_t yUpperLeftMm;
  std::int32_t widthMm;
  std::int32_t heightMm;
  DisplayUnit unit;
  AxisRange x;
  AxisRange y;
  MapFractions expected;
};

TEST(MapFractions, PlaceTheGraphedAreaOnTheMap) {
  const std::vector<FractionsCase> cases = {
      {"the whole map", 0, 10000, 20000, 10000, DisplayUnit::Metres, {0, 20}, {0, 10}, {0.0f, 1.0f, 0.0f, 1.0f}},
      {"the middle", 0, 10000, 20000, 10000, DisplayUnit::Metres, {5, 15}, {2.5, 7.5}, {0.25f, 0.75f, 0.25f, 0.75f}},
      {"10 % beyond on the left", 0, 10000, 20000, 10000, DisplayUnit::Metres, {-2, 20}, {0, 10},
       {-0.1f, 1.0f, 0.0f, 1.0f}},
      {"above and below the map", 0, 10000, 20000, 10000, DisplayUnit::Metres, {0, 20}, {-5, 15},
       {0.0f, 1.0f, -0.5f, 1.5f}},
      // -6096 mm is -20 ft, 6096 is 20 ft; 12192 mm is 40 ft.
      {"feet, map centred on the origin", -6096, 6096, 12192, 12192, DisplayUnit::Feet, {-20, 20}, {-20, 20},
       {0.0f, 1.0f, 0.0f, 1.0f}},
      // 1650 mm rounds to 2 m and 12345 mm to 12 m.
      {"rounded map edges", 1650, 12345, 4000, 10000, DisplayUnit::Metres, {2, 6}, {2, 12},
       {0.0f, 1.0f, 0.0f, 1.0f}},
      // 400 mm rounds to 0 m, which counts as 1.
      {"width rounding to nothing", 0, 10000, 400, 10000, DisplayUnit::Metres, {0, 2}, {0, 10},
       {0.0f, 2.0f, 0.0f, 1.0f}},
      {"width 0", 0, 10000, 0, 10000, DisplayUnit::Metres, {0, 3}, {0, 10}, {0.0f, 3.0f, 0.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    MapCalibration calibration;
    calibration.xUpperLeft = c.xUpperLeftMm;
    calibration.yUpperLeft = c.yUpperLeftMm;
    calibration.widthMm = c.widthMm;
    calibration.heightMm = c.heightMm;
    const MapFractions f = mapFractions(calibration, c.unit, c.x, c.y);
    EXPECT_FLOAT_EQ(f.left, c.expected.left) << c.name;
    EXPECT_FLOAT_EQ(f.right, c.expected.right) << c.name;
    EXPECT_FLOAT_EQ(f.top, c.expected.top) << c.name;
    EXPECT_FLOAT_EQ(f.bottom, c.expected.bottom) << c.name;
  }
}

struct AspectCase {
  const char* name;
  MapFractions fractions;
  int width;
  int height;
  double expected;
};

TEST(MapAspectRatio, KeepsTheCutOutPartUndistorted) {
  const std::vector<AspectCase> cases = {
      {"whole 800 x 600 map", {0, 1, 0, 1}, 800, 600, 0.75},
      {"left half of it", {0, 0.5f, 0, 1}, 800, 600, 1.5},
      {"a wide strip", {0, 1, 0.25f, 0.5f}, 800, 800, 0.25},
      {"beyond the map", {-0.5f, 1.5f, 0, 1}, 400, 400, 0.5},
      {"no width", {0.5f, 0.5f, 0, 1}, 800, 600, 1.0},
      {"picture width 0", {0, 1, 0, 1}, 0, 600, 1.0},
      {"no height", {0, 1, 0.5f, 0.5f}, 800, 600, 1.0},
      {"upside down", {0, 1, 1, 0}, 800, 600, 1.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(mapAspectRatio(c.fractions, c.width, c.height), c.expected) << c.name;
  }
}

struct FullSizeCase {
  const char* name;
  PlotRect plot;
  AxisRange x;
  AxisRange y;
  MapExtent extent;
  PixelSize expected;
};

TEST(OverlayMapSize, ScalesTheWholeMapLikeThePlot) {
  const PlotRect plot{50, 40, 450, 340};  // 400 x 300
  const std::vector<FullSizeCase> cases = {
      {"map as large as the axes", plot, {0, 20}, {0, 15}, {0, 15, 20, 15}, {400, 300}},
      {"map twice the axes", plot, {0, 20}, {0, 15}, {0, 30, 40, 30}, {800, 600}},
      {"truncated", plot, {0, 30}, {0, 90}, {0, 7, 7, 7}, {93, 23}},
      {"less than a pixel", plot, {0, 1000}, {0, 1000}, {0, 1, 1, 1}, {1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(overlayMapSize(c.plot, c.x, c.y, c.extent), c.expected) << c.name;
}

// ---- Cutting and scaling ----

TEST(FitMapToGraph, ReducesALargeMapInStepsAndCutsItWithTheCornerColour) {
  // 4000 x 3000 goes 3000 x 2250, 2250 x 1687, 1687 x 1265, 1265 x 948,
  // 948 x 711; the cut is one pixel more each way.
  const Image map = halvesMap(4000, 3000);
  const auto fitted = fitMapToGraph(map, {0, 1, 0, 1});
  ASSERT_TRUE(fitted.ok()) << fitted.error();
  const Image& out = fitted.value();
  ASSERT_EQ(out.width(), 949);
  ASSERT_EQ(out.height(), 712);
  // The reduced map fills columns 0 .. 947 and rows 0 .. 710; the extra
  // column and row take the top-left pixel's colour.
  EXPECT_EQ(out.pixel(10, 355), kRed);
  EXPECT_EQ(out.pixel(947, 355), kBlue);
  EXPECT_EQ(out.pixel(500, 710), kBlue);
  for (int y : {1, 355, 711}) EXPECT_EQ(out.pixel(948, y), kGreen) << y;
  for (int x : {1, 500, 948}) EXPECT_EQ(out.pixel(x, 711), kGreen) << x;
}

TEST(FitMapToGraph, SmallMapIsCutAtItsOwnSize) {
  const Image map = halvesMap(200, 100);
  const auto fitted = fitMapToGraph(map, {0.25f, 0.75f, 0, 0.5f});
  ASSERT_TRUE(fitted.ok()) << fitted.error();
  // Columns 50 .. 149 and rows 0 .. 49, plus one fill column and row.
  ASSERT_EQ(fitted.value().width(), 101);
  ASSERT_EQ(fitted.value().height(), 51);
  EXPECT_EQ(fitted.value().pixel(49, 25), kRed);
  EXPECT_EQ(fitted.value().pixel(50, 25), kBlue);
  EXPECT_EQ(fitted.value().pixel(99, 49), kBlue);
}

TEST(FitMapToGraph, AreaBeyondTheLeftEdgeShowsTheCornerColour) {
  const Image map = halvesMap(200, 100);
  const auto fitted = fitMapToGraph(map, {-0.1f, 1.0f, 0, 1});
  ASSERT_TRUE(fitted.ok()) << fitted.error();
  const Image& out = fitted.value();
  ASSERT_EQ(out.width(), 221);  // trunc(1.1 * 200 + 1)
  ASSERT_EQ(out.height(), 101);
  for (int y : {0, 50, 99}) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(out.pixel(x, y), kGreen) << x << ", " << y;
  }
  for (int y : {50, 99}) {
    EXPECT_EQ(out.pixel(20, y), kRed) << y;
    EXPECT_EQ(out.pixel(219, y), kBlue) << y;
  }
}

struct OutsideCase {
  MapFractions fractions;
  PixelSize background;  // the cut's size: trunc((r - l) * 200 + 1) by trunc((b - t) * 100 + 1)
};

TEST(FitMapToGraph, AreaWhollyOutsideTheMapIsMadeOfTheCornerColour) {
  const Image map = halvesMap(200, 100);
  const std::vector<OutsideCase> cases = {
      {{1.5f, 2.0f, 0, 1}, {101, 101}},
      {{-2.0f, -1.0f, 0, 1}, {201, 101}},
      {{0, 1, 1.25f, 1.75f}, {201, 51}},
      {{0, 1, -0.75f, -0.25f}, {201, 51}},
  };
  for (const auto& c : cases) {
    const MapFractions& f = c.fractions;
    for (const bool overlay : {false, true}) {
      SCOPED_TRACE(::testing::Message() << f.left << " " << f.right << " " << f.top << " " << f.bottom
                                        << (overlay ? " overlay" : " background"));
      const auto fitted =
          overlay ? fitMapToGraph(map, f, OverlayFit{{60, 40}, {30, 20}}) : fitMapToGraph(map, f);
      ASSERT_TRUE(fitted.ok()) << fitted.error();
      const Image& out = fitted.value();
      const PixelSize expected = overlay ? PixelSize{60, 40} : c.background;
      EXPECT_EQ((PixelSize{out.width(), out.height()}), expected);
      EXPECT_EQ(out, filled(out.width(), out.height(), kGreen));
    }
  }
}

TEST(FitMapToGraph, OverlayCutsALargerMapBeforeShrinkingIt) {
  // The middle half of a 400 x 300 map, whose whole would be 200 x 150 at a
  // plot scale of 100 x 150 for that half: cut at 400 x 300, then shrunk.
  const Image map = halvesMap(400, 300);
  const auto fitted = fitMapToGraph(map, {0.25f, 0.75f, 0, 1}, OverlayFit{{100, 150}, {200, 150}});
  ASSERT_TRUE(fitted.ok()) << fitted.error();
  const Image& out = fitted.value();
  ASSERT_EQ(out.width(), 100);
  ASSERT_EQ(out.height(), 150);
  EXPECT_EQ(out.pixel(10, 75), kRed);
  EXPECT_EQ(out.pixel(90, 75), kBlue);
  // The picture's edge of red and blue falls in the middle of the plot.
  EXPECT_NE(out.pixel(45, 75), kBlue);
  EXPECT_NE(out.pixel(55, 75), kRed);
}

TEST(FitMapToGraph, OverlayShrinksASmallerMapToItsPlaceInThePlot) {
  // The axes show twice the map each way: the map takes the middle quarter
  // of the plot, the rest is the corner colour.
  const Image map = halvesMap(400, 300);
  const auto fitted = fitMapToGraph(map, {-0.5f, 1.5f, -0.5f, 1.5f}, OverlayFit{{100, 80}, {50, 40}});
  ASSERT_TRUE(fitted.ok()) << fitted.error();
  const Image& out = fitted.value();
  ASSERT_EQ(out.width(), 100);
  ASSERT_EQ(out.height(), 80);
  EXPECT_EQ(out.pixel(24, 40), kGreen);
  EXPECT_EQ(out.pixel(30, 40), kRed);
  EXPECT_EQ(out.pixel(70, 40), kBlue);
  EXPECT_EQ(out.pixel(75, 40), kGreen);
  EXPECT_EQ(out.pixel(50, 19), kGreen);
  EXPECT_EQ(out.pixel(70, 59), kBlue);
  EXPECT_EQ(out.pixel(50, 60), kGreen);
}

TEST(FitMapToGraph, RefusesWhatCannotBeFitted) {
  const Image map = halvesMap(40, 30);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(fitMapToGraph(Image{}, {0, 1, 0, 1}).ok());
  EXPECT_FALSE(fitMapToGraph(map, {nan, 1, 0, 1}).ok());
  EXPECT_FALSE(fitMapToGraph(map, {0, infinity, 0, 1}).ok());
  EXPECT_FALSE(fitMapToGraph(map, {0, 1, 0, 1}, OverlayFit{{0, 80}, {50, 40}}).ok());
  // A sliver of the map's width over a hundred million of its heights.
  EXPECT_FALSE(fitMapToGraph(map, {0.4f, 0.5f, -5e7f, 5e7f}, OverlayFit{{100, 80}, {1000, 1}}).ok());
}

TEST(FitMapToGraph, AGraphedAreaFarLargerThanTheMapStaysBounded) {
  // The map shrinks below a pixel before the cut keeps within the bounds.
  const Image map = halvesMap(40, 30);
  const auto fitted = fitMapToGraph(map, {-5000, 5000, -5000, 5000});
  ASSERT_TRUE(fitted.ok()) << fitted.error();
  EXPECT_LE(fitted.value().width(), kMaxMapBackgroundSidePx);
  EXPECT_LE(fitted.value().height(), kMaxMapBackgroundSidePx);
}

TEST(SaveMapBitmap, WritesABitmapThatReadsBack) {
  TemporaryFolder folder;
  const Image map = halvesMap(31, 17);  // rows padded in the file
  ASSERT_FALSE(saveMapBitmap(map, folder / "map.bmp"));
  std::ifstream in(folder / "map.bmp", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(detectImageFormat(bytes), ImageFormat::Bmp);
  const auto decoded = decodeBmp(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value(), map);

  EXPECT_TRUE(saveMapBitmap(map, folder / "no-such-folder/map.bmp"));
  EXPECT_FALSE(std::filesystem::exists(folder / "no-such-folder/map.bmp"));
  EXPECT_TRUE(saveMapBitmap(Image{}, folder / "empty.bmp"));
}

// ---- The overlay ----

// A 112 x 112 chart of one colour whose plot rectangle (0, 0) .. (101, 101)
// has a dark edge: the region inside is (1, 1) .. (100, 100), 100 x 100.
const Bgra kChartColour = Bgra::rgb(20, 40, 200);
const Bgra kAxisColour = Bgra::rgb(10, 10, 10);
const PlotRect kPlot{0, 0, 101, 101};

Image chartPicture() {
  Image chart = filled(112, 112, kChartColour);
  for (int i = 0; i <= 101; ++i) {
    chart.setPixel(i, 0, kAxisColour);
    chart.setPixel(i, 101, kAxisColour);
    chart.setPixel(0, i, kAxisColour);
    chart.setPixel(101, i, kAxisColour);
  }
  return chart;
}

bool insidePlot(int x, int y) { return x > kPlot.left && x < kPlot.right && y > kPlot.top && y < kPlot.bottom; }

// Every pixel outside the region is the chart's own.
void expectOutsideUnchanged(const Image& composed, const Image& original) {
  for (int y = 0; y < original.height(); ++y) {
    for (int x = 0; x < original.width(); ++x) {
      if (!insidePlot(x, y)) {
        ASSERT_EQ(composed.pixel(x, y), original.pixel(x, y)) << x << ", " << y;
      }
    }
  }
}

// A 100 x 100 plan: white with its first `inkRows` rows black.
Image plan(int inkRows) {
  Image map = filled(100, 100, kWhite);
  for (int y = 0; y < inkRows; ++y) {
    for (int x = 0; x < 100; ++x) map.setPixel(x, y, kBlack);
  }
  return map;
}

std::uint8_t blend(std::uint8_t chart, std::uint8_t map, int weight) {
  return static_cast<std::uint8_t>((chart * (100 - weight) + map * weight) / 100);
}

Bgra blend(Bgra chart, Bgra map, int weight) {
  return Bgra::rgb(blend(chart.r, map.r, weight), blend(chart.g, map.g, weight), blend(chart.b, map.b, weight));
}

struct WeightCase {
  int weight;
  int effective;
};

TEST(ComposeOverlay, WeightsTheMapInsideThePlotOnly) {
  const Image map = plan(30);
  const Image original = chartPicture();
  const std::vector<WeightCase> cases = {{0, 0}, {100, 100}, {50, 50}, {25, 25}, {150, 100}, {-20, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    Image composed = original;
    ASSERT_FALSE(composeOverlay(composed, map, kPlot, c.weight, false, false));
    expectOutsideUnchanged(composed, original);
    // Region row 10 is ink, row 60 sheet; weight 0 leaves the chart, 100
    // shows the map.
    EXPECT_EQ(composed.pixel(50, 11), blend(kChartColour, kBlack, c.effective));
    EXPECT_EQ(composed.pixel(50, 61), blend(kChartColour, kWhite, c.effective));
    if (c.effective == 0) {
      EXPECT_EQ(composed, original);
    }
  }
}

TEST(ComposeOverlay, MapIsScaledToTheInsideOfThePlot) {
  // A 4 x 4 map, red on the left and blue on the right, at full weight.
  const Image map = halvesMap(4, 4);
  Image composed = chartPicture();
  ASSERT_FALSE(composeOverlay(composed, map, kPlot, 100, false, false));
  EXPECT_EQ(composed.pixel(2, 99), kRed);
  EXPECT_EQ(composed.pixel(99, 2), kBlue);
  EXPECT_EQ(composed.pixel(100, 100), kBlue);
}

struct ShareCase {
  int whitePercent;
  Bgra onSheet;  // a white map pixel over the chart
  Bgra onInk;    // a black map pixel over the chart
};

TEST(ComposeOverlay, AutomaticModeFollowsTheShareOfTheSheet) {
  const std::vector<ShareCase> cases = {
      // Mostly sheet: the sheet is transparent, the drawing copied.
      {92, kChartColour, kBlack},
      // Less: the sheet is transparent, the drawing blended half and half.
      {75, kChartColour, blend(kChartColour, kBlack, 50)},
      // Below 70 %: everything blended half and half.
      {60, blend(kChartColour, kWhite, 50), blend(kChartColour, kBlack, 50)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.whitePercent);
    const Image original = chartPicture();
    Image composed = original;
    // The weight and the transparency flag do not count in automatic mode.
    ASSERT_FALSE(composeOverlay(composed, plan(100 - c.whitePercent), kPlot, 0, false, true));
    expectOutsideUnchanged(composed, original);
    EXPECT_EQ(composed.pixel(50, 1), c.onInk);
    EXPECT_EQ(composed.pixel(50, 100), c.onSheet);
  }
}

TEST(ComposeOverlay, SheetTransparentOnRequest) {
  Image composed = chartPicture();
  ASSERT_FALSE(composeOverlay(composed, plan(30), kPlot, 40, true, false));
  EXPECT_EQ(composed.pixel(50, 11), blend(kChartColour, kBlack, 40));
  EXPECT_EQ(composed.pixel(50, 61), kChartColour);
}

TEST(ComposeOverlay, FailureLeavesTheChartAsItWas) {
  const Image original = chartPicture();
  const std::vector<PlotRect> refused = {
      {0, 0, 120, 101},   // reaches beyond the picture
      {-5, 0, 101, 101},  // starts left of the picture
      {10, 10, 11, 60},   // nothing inside
      {50, 50, 20, 20},   // inverted
  };
  for (const auto& plot : refused) {
    Image composed = original;
    EXPECT_TRUE(composeOverlay(composed, plan(30), plot, 100, false, false))
        << plot.left << " " << plot.top << " " << plot.right << " " << plot.bottom;
    EXPECT_EQ(composed, original);
  }
}

// ---- Drawing a graph on the survey map ----

// An empty 2D chart whose axes show the map of twentyByTenMetres() exactly,
// so that the plot area shows nothing but its background.
ChartSpec emptyChart() {
  ChartSpec chart;
  chart.gridLines = GridLines::None;
  chart.graphBackground.colour = Bgra::rgb(250, 250, 210);
  chart.frameBackground.colour = Bgra::rgb(200, 220, 200);
  chart.xRange = AxisRange{0, 20};
  chart.yRange = AxisRange{0, 10};
  return chart;
}

RenderedChart plainChart(const ChartSpec& chart, int width = 600, int height = 400) {
  auto rendered = renderChart(chart, width, height);
  EXPECT_TRUE(rendered.ok()) << (rendered.ok() ? "" : rendered.error());
  return rendered.ok() ? std::move(rendered.value()) : RenderedChart{};
}

// A point inside the plot at fractions (fx, fy) of its width and height.
Bgra plotPixel(const RenderedChart& chart, double fx, double fy) {
  const PlotRect& r = chart.plotRect;
  return chart.image.pixel(r.left + static_cast<int>(fx * (r.right - r.left)),
                           r.top + static_cast<int>(fy * (r.bottom - r.top)));
}

struct DrawCase {
  const char* name;
  SurveyMapLook look;
};

TEST(RenderChartWithSurveyMap, ShowsTheMapUnderOrInTheChart) {
  const SurveyMap map{halvesMap(200, 100), "plan.png", false};
  const std::vector<DrawCase> cases = {
      {"background", {}},
      {"overlay at full weight", {false, true, {100, false, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Messages messages;
    auto drawn = renderChartWithSurveyMap(emptyChart(), 600, 400, map, twentyByTenMetres(), DisplayUnit::Metres,
                                          c.look, messages.sink());
    ASSERT_TRUE(drawn.ok()) << drawn.error();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(near(plotPixel(drawn.value(), 0.25, 0.5), kRed));
    EXPECT_TRUE(near(plotPixel(drawn.value(), 0.75, 0.5), kBlue));
    EXPECT_TRUE(near(plotPixel(drawn.value(), 0.25, 0.95), kRed));
  }
}

TEST(RenderChartWithSurveyMap, OverlayWithoutWeightLeavesTheChart) {
  const SurveyMap map{halvesMap(200, 100), "plan.png", false};
  Messages messages;
  auto drawn = renderChartWithSurveyMap(emptyChart(), 600, 400, map, twentyByTenMetres(), DisplayUnit::Metres,
                                        {false, true, {0, false, false}}, messages.sink());
  ASSERT_TRUE(drawn.ok()) << drawn.error();
  EXPECT_EQ(drawn.value().image, plainChart(emptyChart()).image);
}

TEST(RenderChartWithSurveyMap, KeepingTheAspectRatioShapesThePlotToTheMap) {
  // The map's left half, 200 x 200 pixels, over axes 10 m wide and 10 m high.
  const SurveyMap map{halvesMap(400, 200), "plan.png", false};
  ChartSpec chart = emptyChart();
  chart.xRange = AxisRange{0, 10};
  for (const bool keep : {false, true}) {
    Messages messages;
    auto drawn = renderChartWithSurveyMap(chart, 600, 400, map, twentyByTenMetres(), DisplayUnit::Metres,
                                          {keep, false, {}}, messages.sink());
    ASSERT_TRUE(drawn.ok()) << drawn.error();
    const PlotRect& r = drawn.value().plotRect;
    const double ratio = static_cast<double>(r.bottom - r.top) / (r.right - r.left);
    if (keep) {
      EXPECT_NEAR(ratio, 1.0, 0.03);
    } else {
      EXPECT_LT(ratio, 0.9);
    }
    EXPECT_TRUE(near(plotPixel(drawn.value(), 0.5, 0.5), kRed));
  }
}

TEST(RenderChartWithSurveyMap, ChartTooLargeForTheOverlayIsRefusedWithTheMessage) {
  const SurveyMap map{halvesMap(200, 100), "plan.png", false};
  Messages messages;
  auto drawn = renderChartWithSurveyMap(emptyChart(), 2100, 400, map, twentyByTenMetres(), DisplayUnit::Metres,
                                        {false, true, {}}, messages.sink());
  ASSERT_FALSE(drawn.ok());
  EXPECT_EQ(messages.shown, std::vector<std::string>{chartTooWideMessage(2100)});
  EXPECT_EQ(drawn.error(), chartTooWideMessage(2100));
}

TEST(RenderChartWithSurveyMap, OverlayThatCannotBeComposedLeavesTheChartWhole) {
  // Axes a tiny part of the map wide and far more than it high: the cut of
  // the map at its own scale would be too large to make.
  const SurveyMap map{halvesMap(200, 100), "/maps/plan.png", false};
  ChartSpec chart = emptyChart();
  chart.xRange = AxisRange{9, 10};
  chart.yRange = AxisRange{-5e7, 5e7};
  Messages messages;
  auto drawn = renderChartWithSurveyMap(chart, 600, 400, map, twentyByTenMetres(), DisplayUnit::Metres,
                                        {false, true, {100, false, false}}, messages.sink());
  ASSERT_TRUE(drawn.ok()) << drawn.error();
  EXPECT_EQ(messages.shown, std::vector<std::string>{surveyMapUndecodableMessage("/maps/plan.png")});
  EXPECT_EQ(drawn.value().image, plainChart(chart).image);
}

TEST(RenderChartWithSurveyMap, PlaceholderCoversTheGraphWhereverTheSurveyIs) {
  // A survey collected without a map has no place for it: the placeholder
  // still fills the plot.
  MapCalibration noMap;
  noMap.widthMm = 0;
  noMap.heightMm = 0;
  const SurveyMap map{halvesMap(200, 100), "./NoFloorPlan.bmp", true};
  for (const bool overlay : {false, true}) {
    Messages messages;
    auto drawn = renderChartWithSurveyMap(emptyChart(), 600, 400, map, noMap, DisplayUnit::Feet,
                                          {false, overlay, {100, false, false}}, messages.sink());
    ASSERT_TRUE(drawn.ok()) << drawn.error();
    EXPECT_TRUE(near(plotPixel(drawn.value(), 0.25, 0.5), kRed)) << overlay;
    EXPECT_TRUE(near(plotPixel(drawn.value(), 0.75, 0.5), kBlue)) << overlay;
  }
}

TEST(RenderChartWithSurveyMap, NamedMapOfASurveyWithoutOneDrawsTheShippedPlaceholder) {
  TemporaryFolder folder;
  ASSERT_FALSE(savePng(halvesMap(200, 100), folder / "plan.png"));
  MapCalibration calibration = twentyByTenMetres();
  calibration.widthMm = 0;
  Messages messages;
  const auto map = loadSurveyMap(folder / "plan.png", calibration, messages.sink(), CORVANTA_SHARE_DIR);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(messages.shown, std::vector<std::string>{kSurveyMapWithoutCollectionMapMessage});

  auto drawn = renderChartWithSurveyMap(emptyChart(), 800, 600, *map, calibration, DisplayUnit::Metres, {},
                                        messages.sink());
  ASSERT_TRUE(drawn.ok()) << drawn.error();
  // The writing across the middle of the plot, on the light sheet.
  const RenderedChart& chart = drawn.value();
  int dark = 0;
  const int y = (chart.plotRect.top + chart.plotRect.bottom) / 2;
  for (int x = chart.plotRect.left + 1; x < chart.plotRect.right; ++x) {
    const Bgra pixel = chart.image.pixel(x, y);
    dark += (pixel.r + pixel.g + pixel.b) / 3 < 140 ? 1 : 0;
  }
  EXPECT_GT(dark, 20);
  EXPECT_TRUE(near(plotPixel(chart, 0.5, 0.25), map->picture.pixel(400, 150), 8));
}

}  // namespace
}  // namespace corvanta
