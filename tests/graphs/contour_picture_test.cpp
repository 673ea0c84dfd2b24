/*
 * Tests the standalone contour picture of a coverage grid: its pixel size, its margins, where its
 * plot area lies, its three threshold colour bands, its PNG file and how it fails. The helper
 * signalGrid builds a survey with one access point, runs the coverage engine's grid setup and
 * approximation on it, and returns the approximated signal grid that the picture functions take.
 * contourPictureSize and contourPictureMargins are checked on their own and then against the
 * rendered image from contourPicture. contourPictureChart gives the chart description that
 * contourPicture draws, and saveContourPicture writes that drawing to disk or returns an error.
 */
#include "graphs/contour_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "analysis/contour_scale.h"
#include "imaging/image_codec.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

// An approximated signal grid over widthMm x heightMm from (1600, 1600) mm:
// one access point in the middle, heard at -35 dBm there and -95 dBm in the
// corners. The origin rounds up to 2 m, so the grid starts 0.4 m inside the
// area.
CoverageGrid signalGrid(std::int32_t widthMm, std::int32_t heightMm) {
  Survey survey;
  survey.accessPoints.push_back(AccessPoint{"00:11:22:33:44:55/Ch6", "net", 0, 1});
  // The centre of the area, relative to its own corner.
  const double centreX = widthMm / 2.0;
  const double centreY = heightMm / 2.0;
  // Clamped to 1 mm so the division below stays defined when width and height are both 0.
  const double farthest = std::max(std::hypot(centreX, centreY), 1.0);
  const int across = 24;
  // Places 25 x 25 sample points evenly over the area, edges included.
  for (int i = 0; i <= across; ++i) {
    for (int j = 0; j <= across; ++j) {
      DataPoint point;
      const double x = widthMm * i / static_cast<double>(across);
      const double y = heightMm * j / static_cast<double>(across);
      point.position = {1600 + static_cast<std::int32_t>(x), 1600 + static_cast<std::int32_t>(y)};
      point.flags = kFlagWifi;
      // Signal falls linearly with distance from the centre: -35 dBm at the centre and -95 dBm at
      // the farthest corner, where the distance equals farthest.
      point.signalDbm = static_cast<std::int16_t>(std::lround(-35.0 - 60.0 * std::hypot(x - centreX, y - centreY) / farthest));
      point.noiseDbm = -95;
      point.associatedAp = 0;
      survey.points.push_back(point);
    }
  }
  const CoverageEngine engine(std::make_shared<const Survey>(survey), DisplayUnit::Metres);
  auto layout = engine.setupGrid(50, false);
  EXPECT_TRUE(layout.ok());
  if (!layout.ok()) return {};
  // Approximates the signal level heard from access point 0 over the grid that was set up.
  auto grid = CoverageEngine::approximate(layout.value(), engine.wifiSamples(layout.value(), WifiLevel::Signal,
                                                                             std::vector<std::int32_t>{0}));
  EXPECT_TRUE(grid.ok());
  return grid.ok() ? grid.value() : CoverageGrid{};
}

// True when each colour channel differs by at most tolerance; alpha is ignored.
bool near(Bgra a, Bgra b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

const Bgra kWhite = Bgra::rgb(255, 255, 255);

TEST(ContourPictureSize, ThousandPixelsOnTheLongerSide) {
  struct Case {
    std::int64_t areaWidthMm;
    std::int64_t areaHeightMm;
    PictureSize size;
  };
  const std::vector<Case> cases = {
      {30481, 15241, {1000, 500}},     // 500.016 truncated
      {3001, 1000, {1000, 333}},
      {10000, 40000, {250, 1000}},
      {5000, 5000, {1000, 1000}},
      {1, 1, {1000, 1000}},            // all points at one place
      {100000, 1, {1000, 4}},          // points on one line: never thinner than 4 pixels
      {1, 100000, {4, 1000}},
      {0, -5, {1000, 1000}},           // nonsense sizes count as 1 mm
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contourPictureSize(c.areaWidthMm, c.areaHeightMm), c.size) << c.areaWidthMm << " x " << c.areaHeightMm;
  }
}

TEST(ContourPictureMargins, NarrowAndFlatPicturesGetSmallerMargins) {
  struct Case {
    PictureSize size;
    ContourPictureMargins margins;
  };
  const std::vector<Case> cases = {
      {{1000, 250}, {24, 17}},
      {{1000, 1000}, {24, 17}},
      {{1000, 100}, {24, 17}},
      {{1000, 99}, {5, 0}},
      {{1000, 4}, {5, 0}},
      {{331, 1000}, {24, 17}},
      {{330, 1000}, {2, 3}},
      {{306, 1000}, {2, 3}},
      {{305, 1000}, {1, 3}},
      {{4, 1000}, {1, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contourPictureMargins(c.size), c.margins) << c.size.width << " x " << c.size.height;
  }
  // The plot margins use the horizontal margin on both sides and the vertical margin at the
  // bottom, but twice the vertical margin at the top: 24, 24, 34, 17.
  const PlotMargins plot = ContourPictureMargins{24, 17}.plotMargins();
  EXPECT_EQ((std::vector<int>{plot.left, plot.right, plot.top, plot.bottom}), (std::vector<int>{24, 24, 34, 17}));
}

TEST(ContourPicture, ThePlotAreaLiesExactlyAtTheMargins) {
  struct Case {
    const char* what;
    std::int32_t widthMm;
    std::int32_t heightMm;
  };
  const std::vector<Case> cases = {
      {"wide", 40000, 10000},
      {"tall", 9000, 30000},
      {"square", 20000, 20000},
      {"narrow", 2000, 20000},
      {"flat", 60000, 3000},
  };
  for (const Case& c : cases) {
    const CoverageGrid grid = signalGrid(c.widthMm, c.heightMm);
    const PictureSize size = contourPictureSize(grid);
    const ContourPictureMargins margins = contourPictureMargins(size);
    const auto picture = contourPicture(grid);
    ASSERT_TRUE(picture.ok()) << c.what << ": " << picture.error();
    const RenderedChart& chart = picture.value();
    EXPECT_EQ(chart.image.width(), size.width) << c.what;
    EXPECT_EQ(chart.image.height(), size.height) << c.what;
    EXPECT_EQ(std::max(size.width, size.height), 1000) << c.what;
    // The right and bottom edges are inclusive pixel indexes, hence width - 1 and height - 1.
    EXPECT_EQ(chart.plotRect, (PlotRect{margins.horizontal, 2 * margins.vertical,
                                        size.width - 1 - margins.horizontal, size.height - 1 - margins.vertical}))
        << c.what;
    // The bands fill the plot area to its corners, also along the edges the
    // grid's rounded origin lies inside.
    const PlotRect& r = chart.plotRect;
    for (const auto& [x, y] : {std::pair{r.left, r.top}, std::pair{r.left, r.bottom}, std::pair{r.right, r.top},
                               std::pair{r.right, r.bottom}}) {
      // A corner that was left white would show that the bands stop short of the plot area's edge.
      EXPECT_FALSE(near(chart.image.pixel(x, y), kWhite, 10)) << c.what << " corner " << x << "," << y;
    }
    // Grid points beyond the area are not drawn into the margins.
    int coloured = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const bool inside = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
        // Pixels outside the plot area must stay white, within a tolerance of 2.
        if (!inside && !near(chart.image.pixel(x, y), kWhite, 2)) ++coloured;
      }
    }
    EXPECT_EQ(coloured, 0) << c.what;
  }
}

// Which legend band (0, 1, 2) each pixel of the plot area shows, by the
// nearest palette colour; -1 for pixels near no palette colour.
std::vector<int> bandsShown(const RenderedChart& chart, const ChartSpec& description, const std::array<int, 3>& counts) {
  // Returns, for each band, how many sampled pixels match one of that band's palette colours.
  std::vector<int> shown(3, 0);
  const PlotRect& r = chart.plotRect;
  // Samples every third pixel, keeping 2 pixels inside the plot area's edges.
  for (int y = r.top + 2; y < r.bottom - 1; y += 3) {
    for (int x = r.left + 2; x < r.right - 1; x += 3) {
      const Bgra pixel = chart.image.pixel(x, y);
      int index = 0;
      for (int band = 0; band < 3; ++band) {
        // The palette lists the colours band by band, so index runs through counts[0] entries for
        // band 0, then counts[1] for band 1, then counts[2] for band 2.
        for (int k = 0; k < counts[static_cast<std::size_t>(band)]; ++k, ++index) {
          if (near(pixel, bgraFromWindowsColour(description.contour.paletteBgr[static_cast<std::size_t>(index)]), 3)) {
            ++shown[static_cast<std::size_t>(band)];
          }
        }
      }
    }
  }
  return shown;
}

TEST(ContourPicture, TheThresholdsSplitTheLevelsIntoTheThreeBandColours) {
  // The grid's signal runs from about -35 dBm at the centre to about -95 dBm at the corners.
  const CoverageGrid grid = signalGrid(30000, 20000);
  struct Case {
    const char* what;
    ContourThresholds thresholds;
    std::array<bool, 3> bandsPresent;
  };
  const std::vector<Case> cases = {
      {"export thresholds", {-80, -60}, {true, true, true}},
      // Everything weaker than the low threshold: the first colour only.
      {"above the strongest signal", {-20, -10}, {true, false, false}},
      {"below the weakest signal", {-120, -110}, {false, false, true}},
  };
  for (const Case& c : cases) {
    const auto made = contourPictureChart(grid, c.thresholds);
    ASSERT_TRUE(made.ok()) << c.what;
    const ChartSpec& chart = made.value();
    EXPECT_EQ(chart.contour.style, ContourStyle::Filled);
    EXPECT_EQ(chart.gridLines, GridLines::None);
    EXPECT_EQ(chart.border, ChartBorder::None);
    EXPECT_FALSE(chart.showAxes);
    EXPECT_TRUE(chart.mainTitle.empty() && chart.xAxisLabel.empty() && chart.yAxisLabel.empty());
    // The levels are in dBm, over the grid's range.
    EXPECT_LE(chart.contour.lowestLevel, grid.zMin - 100.0f);
    EXPECT_GE(chart.contour.highestLevel + chart.contour.interval, grid.zMax - 100.0f);
    EXPECT_LT(chart.contour.highestLevel, 0.0);

    // Rebuilds the options the picture chart uses, so the scale and band counts can be computed
    // here and compared with the chart's palette.
    ContourOptions options;
    options.regions = kContourPictureRegions;
    options.thresholdLeft = c.thresholds.lowDbm;
    options.thresholdRight = c.thresholds.highDbm;
    options.legendColours = kContourPictureColours;
    const ContourScale scale = computeContourScale(grid.zMin - 100.0, grid.zMax - 100.0, options);
    const std::array<int, 3> counts = legendBandCounts(scale.levelCount, scale.lowestLevel, scale.highestLevel, options);
    // The palette has exactly one colour for each level the three bands share out.
    ASSERT_EQ(static_cast<int>(chart.contour.paletteBgr.size()), counts[0] + counts[1] + counts[2]) << c.what;

    const auto picture = contourPicture(grid, c.thresholds);
    ASSERT_TRUE(picture.ok()) << c.what;
    const std::vector<int> shown = bandsShown(picture.value(), chart, counts);
    for (std::size_t band = 0; band < 3; ++band) {
      EXPECT_EQ(shown[band] > 0, c.bandsPresent[band]) << c.what << " band " << band;
    }
  }
}

TEST(ContourPicture, IsWrittenAsAPngFileOfTheSamePicture) {
  const testing::TemporaryFolder folder;
  const CoverageGrid grid = signalGrid(40000, 10000);
  const std::string path = folder / "CVtmp1.png";
  // A nullopt result means the file was written; the empty braces pass default thresholds.
  ASSERT_EQ(saveContourPicture(grid, {}, path), std::nullopt);

  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto decoded = decodeImage(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  // A 40 m x 10 m area gives a 1000 x 250 picture.
  EXPECT_EQ(decoded.value().width(), 1000);
  EXPECT_EQ(decoded.value().height(), 250);
  const auto picture = contourPicture(grid);
  ASSERT_TRUE(picture.ok());
  // The decoded file matches the rendered image pixel for pixel.
  EXPECT_TRUE(decoded.value() == picture.value().image);
}

TEST(ContourPicture, FailuresAreReportedNotWritten) {
  const testing::TemporaryFolder folder;
  // A grid that was set up but never approximated has nothing to draw.
  CoverageGrid unapproximated;
  unapproximated.cols = 3;
  unapproximated.rows = 3;
  // Columns and rows are set but no values exist, so drawing must fail.
  EXPECT_FALSE(contourPicture(unapproximated).ok());
  EXPECT_NE(saveContourPicture(unapproximated, {}, folder / "a.png"), std::nullopt);
  // A failed save leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(folder / "a.png"));

  const CoverageGrid grid = signalGrid(20000, 20000);
  // The folder named in the path does not exist, so writing fails and an error is returned.
  EXPECT_NE(saveContourPicture(grid, {}, folder / "missing/b.png"), std::nullopt);
}

TEST(ContourPicture, PointsAtOnePlaceOrOnOneLineStillGiveAPicture) {
  // Zero width, zero height, or both put every sample point on one line or at one place.
  for (const auto& [widthMm, heightMm] : {std::pair{0, 0}, std::pair{30000, 0}, std::pair{0, 30000}}) {
    const CoverageGrid grid = signalGrid(widthMm, heightMm);
    const auto picture = contourPicture(grid);
    ASSERT_TRUE(picture.ok()) << widthMm << " x " << heightMm << ": " << picture.error();
    EXPECT_EQ(std::max(picture.value().image.width(), picture.value().image.height()), 1000);
  }
}

}  // namespace
}  // namespace corvanta
