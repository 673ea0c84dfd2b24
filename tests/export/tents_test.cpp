/*
 * Checks the Google Earth tent and overlay writers: hashing a key to a colour from a 216-entry
 * palette, choosing a cell's polygons from corner visibility and heights, the tent placemark's
 * geometry placed through a GeoReference, and the boxes of the contour picture and map image
 * overlays. Two helpers support the checks. One builds a kml, Document and Placemark scaffold and
 * lets a callback write into the open placemark. The other reads coordinate text back as number
 * triples. KmlXml then queries the parsed result with "k:" prefixed paths.
 */
#include "export/googleearth/tents.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "kml_xml.h"
#include "export/googleearth/kml_document.h"
#include "export/googleearth/kml_text.h"

namespace corvanta {
namespace {

using testing::KmlXml;

// GeoReference takes longitude before latitude, so this helper swaps them and call sites can read
// as latitude then longitude.
GeoReference referenceAt(double latitude, double longitude) { return GeoReference{longitude, latitude, 0, 0}; }

// The document around what `write` adds to a placemark.
std::string placemarkDocument(const std::function<void(KmlTree&)>& write) {
  KmlTree tree;
  tree.addElement("kml");
  tree.addAttribute("xmlns", kKmlNamespace);
  // Each stepIn makes the elements added after it children of the last one, so whatever write adds
  // lands inside Placemark; finish returns the whole text, which each test parses.
  tree.stepIn();
  tree.addElement("Document");
  tree.stepIn();
  tree.addElement("Placemark");
  tree.stepIn();
  write(tree);
  return tree.finish();
}

// Every "lon,lat,height" line of a coordinates text.
std::vector<std::array<double, 3>> vertices(const std::string& coordinates) {
  std::vector<std::array<double, 3>> result;
  std::istringstream lines(coordinates);
  std::string line;
  while (std::getline(lines, line)) {
    std::array<double, 3> v{};
    // Only lines that yield all three numbers count, so a blank or partial line adds no vertex.
    if (std::sscanf(line.c_str(), "%lf,%lf,%lf", &v[0], &v[1], &v[2]) == 3) result.push_back(v);
  }
  return result;
}

TEST(TentColour, FixedKeysGiveFixedColours) {
  // "AB": hash = 65, then 65 x 65599 + 66 = 4264001; 4264001 mod 216 = 161.
  // Entry 161: 161 div 36 = 4 -> cc, (161 div 6) mod 6 = 2 -> 66, 161 mod 6 = 5 -> ff.
  EXPECT_EQ(tentColourIndex("AB"), 161u);
  // The colour is the alpha 7f followed by the palette entry as hex; entry 161 gives cc, 66, ff.
  EXPECT_EQ(tentColour("AB"), "7fcc66ff");
  // A byte from 128 up counts as negative: "\xE9" is -23, so the hash is
  // 2^32 - 23, and (2^32 - 23) mod 216 = 184 - 23 = 161 (read as 233 it
  // would be 17, "7f0066ff").
  EXPECT_EQ(tentColourIndex("\xE9"), 161u);
  EXPECT_EQ(tentColour("\xE9"), "7fcc66ff");
  // An empty key leaves the hash at 0, which selects palette entry 0, black.
  EXPECT_EQ(tentColour(""), "7f000000");
  // The same key always gives the same colour.
  EXPECT_EQ(tentColour("00:11:22:33:44:55"), tentColour(std::string("00:11:22:33:44:") + "55"));

  // An index reads as three base-6 digits, each digit worth 0x33 in its channel: 36 is 1,0,0 and
  // gives 0x330000, and 215 is 5,5,5 and gives 0xFFFFFF.
  const std::vector<std::pair<std::size_t, std::uint32_t>> palette = {
      {0, 0x000000}, {1, 0x000033}, {6, 0x003300}, {36, 0x330000}, {215, 0xFFFFFF}, {161, 0xCC66FF}};
  for (const auto& [index, colour] : palette) EXPECT_EQ(tentPaletteEntry(index), colour) << index;
}

TEST(TentGeometry, CellPolygonsFollowTheVisibleCornersAndTheLowestCorner) {
  struct Case {
    const char* what;
    std::array<double, 4> heights;
    std::array<bool, 4> visible;
    std::vector<TentPolygon> polygons;
  };
  const std::array<bool, 4> all = {true, true, true, true};
  // A polygon lists corner indices and repeats the first to close its ring. With all corners
  // visible, the first lowest corner is the start. If the corner opposite it is at least as high
  // as both neighbours, the cell is one quadrilateral; otherwise it is two triangles. For {2, 2,
  // 5, 9}, corner 0 is lowest and its opposite corner 2 (5) lies below corner 3 (9), so the cell
  // splits. 4.06 and 4.04 land in the same tenth, so corner 2 still counts as highest.
  const std::vector<Case> cases = {
      {"two visible corners draw nothing", {1, 1, 1, 1}, {true, true, false, false}, {}},
      {"none visible", {1, 1, 1, 1}, {false, false, false, false}, {}},
      {"three visible: one triangle", {1, 1, 1, 1}, {true, true, true, false}, {{0, 1, 2, 0}}},
      {"three visible, corner 0 hidden", {1, 1, 1, 1}, {false, true, true, true}, {{1, 2, 3, 1}}},
      {"three visible, corner 1 hidden", {1, 1, 1, 1}, {true, false, true, true}, {{0, 2, 3, 0}}},
      {"opposite corner highest: one quadrilateral", {1, 2, 3, 2}, all, {{0, 1, 2, 3, 0}}},
      {"opposite corner lower than a neighbour: two triangles", {1, 3, 2, 3}, all, {{0, 1, 2, 0}, {0, 2, 3, 0}}},
      {"heights compared in whole tenths", {1, 4.06, 4.04, 2}, all, {{0, 1, 2, 3, 0}}},
      {"the first lowest corner on a tie", {2, 2, 5, 9}, all, {{0, 1, 2, 0}, {0, 2, 3, 0}}},
      {"lowest corner elsewhere", {5, 1, 2, 6}, all, {{0, 1, 2, 3, 0}}},   // a = 1, c = 3 highest
  };
  for (const Case& c : cases) EXPECT_EQ(tentCellPolygons(c.heights, c.visible), c.polygons) << c.what;

  EXPECT_TRUE(tentCornerVisible(19.5f, -80));    // 19.5 + 0.5 >= 20
  EXPECT_FALSE(tentCornerVisible(19.4f, -80));
  // Judging by -80 dBm being level 20, the threshold's level is dBm plus 100. At -99 that is level
  // 1, so 0.5 + 0.5 reaches it while 0.011 + 0.5 does not.
  EXPECT_TRUE(tentCornerVisible(0.5f, -99));
  EXPECT_FALSE(tentCornerVisible(0.011f, -99));  // where nothing was heard no tent stands
}

// A grid of 3 x 2 points, 10 m apart, in metres from the origin.
CoverageGrid smallGrid(std::vector<float> levels) {
  CoverageGrid grid;
  grid.unit = DisplayUnit::Metres;
  grid.step = 10;
  grid.cols = 3;
  grid.rows = 2;
  // Points go row by row, so index 4 is column 1 of row 1. gx and gy are in the grid's display
  // unit and gz holds one level per point.
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      grid.gx.push_back(static_cast<float>(10 * c));
      grid.gy.push_back(static_cast<float>(10 * r));
    }
  }
  grid.gz = std::move(levels);
  return grid;
}

TEST(Tents, ATriangleWhereThreeCornersStandAndNothingWhereTwo) {
  // Threshold -80 dBm (level 20). Left cell: corners 0 (30), 1 (40), 2 (25)
  // stand, 3 (5) does not; right cell: only corners 1 and 2 of it stand.
  const CoverageGrid grid = smallGrid({30, 40, 5, 5, 25, 10});
  const GeoReference reference = referenceAt(10.0, 20.0);
  // The last argument scales levels to heights: levels 30, 40 and 25 times 2.0 give 60, 80 and 50
  // m above ground.
  const KmlXml xml(placemarkDocument([&](KmlTree& tree) { writeTents(tree, grid, -80, "AB", reference, 2.0); }));
  ASSERT_TRUE(xml.parsed());
  const std::string placemark = "/k:kml/k:Document/k:Placemark";
  EXPECT_EQ(xml.text(placemark + "/k:Style/k:PolyStyle/k:color"), "7fcc66ff");
  EXPECT_EQ(xml.count(placemark + "/k:MultiGeometry/k:Polygon"), 1);
  EXPECT_EQ(xml.text(placemark + "/k:MultiGeometry/k:Polygon/k:altitudeMode"), "relativeToGround");
  const std::string coordinates =
      xml.text(placemark + "/k:MultiGeometry/k:Polygon/k:outerBoundaryIs/k:LinearRing/k:coordinates");
  // The triangle's three corners plus its repeated first corner make four vertices.
  const auto ring = vertices(coordinates);
  ASSERT_EQ(ring.size(), 4u) << coordinates;
  // Corners 0, 1, 2 of the left cell: grid points 0, 1 and 4, heights 2 m per level.
  const std::vector<std::pair<WorldPoint, double>> expected = {
      {{0, 0}, 60.0}, {{10000, 0}, 80.0}, {{10000, 10000}, 50.0}, {{0, 0}, 60.0}};
  // World points are in millimetres, so grid point 1 at 10 m is x = 10000.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const GeoPoint geo = *worldToGeo(reference, expected[i].first);
    EXPECT_NEAR(ring[i][0], geo.longitude, 1e-6) << i;
    EXPECT_NEAR(ring[i][1], geo.latitude, 1e-6) << i;
    EXPECT_DOUBLE_EQ(ring[i][2], expected[i].second) << i;
  }
  // The coordinates text ends with a line feed.
  EXPECT_EQ(coordinates.substr(coordinates.size() - 1), "\n");
}

TEST(Tents, NearThePoleEveryVertexIsAPlaceOnTheGlobe) {
  // Every level is 60 and the threshold is -99, so all corners stand at equal heights and each
  // cell becomes one quadrilateral. The reference sits near the pole and the date line, so
  // longitudes must come back inside (-180, 180].
  const CoverageGrid grid = smallGrid({60, 60, 60, 60, 60, 60});
  const KmlXml xml(
      placemarkDocument([&](KmlTree& tree) { writeTents(tree, grid, -99, "k", referenceAt(89.9, 179.99), 0.5); }));
  ASSERT_TRUE(xml.parsed());
  int count = 0;
  for (const std::string& coordinates : xml.texts("//k:coordinates")) {
    for (const auto& v : vertices(coordinates)) {
      ++count;
      EXPECT_TRUE(std::isfinite(v[0]) && v[0] > -180.0 && v[0] <= 180.0) << v[0];
      EXPECT_TRUE(std::isfinite(v[1]) && std::fabs(v[1]) <= 90.0) << v[1];
    }
  }
  EXPECT_EQ(count, 2 * 5);   // two cells, one quadrilateral each
}

TEST(Overlays, ContourPictureBoxGrowsByThePictureMargins) {
  struct Case {
    std::int32_t areaWidthMm;
    std::int32_t areaHeightMm;
    PictureSize size;
    std::int64_t mx;
    std::int64_t my;
  };
  const std::vector<Case> cases = {
      // 1000 x 250 pixels, margins 24 and 17: trunc(24 x 40000 / 952 + 0.5),
      // trunc(17 x 10000 / 199 + 0.5).
      {40000, 10000, {1000, 250}, 1008, 854},
      // 320 x 1000 pixels, margins 2 and 3: trunc(2 x 3200 / 316 + 0.5), trunc(3 x 10000 / 991 + 0.5).
      {3200, 10000, {320, 1000}, 20, 30},
      // 1000 x 1000, margins 24 and 17.
      {5000, 5000, {1000, 1000}, 126, 90},
  };
  const GeoReference reference = referenceAt(37.0, -122.0);
  for (const Case& c : cases) {
    CoverageGrid grid;
    grid.leftMm = -2000;
    grid.rightMm = -2000 + c.areaWidthMm - 1;
    grid.bottomMm = 500;
    grid.topMm = 500 + c.areaHeightMm - 1;
    // The area width counts both edge millimetres, rightMm - leftMm + 1, here 40000 mm for the
    // first case. Each case's picture size and margins then give mx and my.
    ASSERT_EQ(contourPictureSize(grid), c.size);
    const LatLonBox box = contourOverlayBox(grid, c.size, reference);
    // The top edge grows by twice the vertical margin, while the bottom, left and right edges grow
    // by one margin each.
    EXPECT_DOUBLE_EQ(box.north, worldToGeo(reference, {0, static_cast<std::int32_t>(grid.topMm + 2 * c.my)})->latitude);
    EXPECT_DOUBLE_EQ(box.south, worldToGeo(reference, {0, static_cast<std::int32_t>(grid.bottomMm - c.my)})->latitude);
    EXPECT_DOUBLE_EQ(box.west, worldToGeo(reference, {static_cast<std::int32_t>(grid.leftMm - c.mx), 0})->longitude);
    EXPECT_DOUBLE_EQ(box.east, worldToGeo(reference, {static_cast<std::int32_t>(grid.rightMm + c.mx), 0})->longitude);
  }

  CoverageGrid grid;
  grid.rightMm = 39999;
  grid.topMm = 9999;
  const KmlXml xml(placemarkDocument(
      [&](KmlTree& tree) { writeContourOverlay(tree, grid, "/tmp/export dir/CVtmp3.png", reference); }));
  ASSERT_TRUE(xml.parsed());
  const std::string overlay = "/k:kml/k:Document/k:Placemark/k:GroundOverlay";
  EXPECT_EQ(xml.text(overlay + "/k:name"), "Contour Map");
  EXPECT_EQ(xml.text(overlay + "/k:visibility"), "0");
  EXPECT_EQ(xml.text(overlay + "/k:color"), "80ffffff");
  // The href holds only the picture's file name, without the export folder.
  EXPECT_EQ(xml.text(overlay + "/k:Icon/k:href"), "CVtmp3.png");
  const LatLonBox box = contourOverlayBox(grid, {1000, 250}, reference);
  // Box edges are written with six decimals.
  EXPECT_EQ(xml.text(overlay + "/k:LatLonBox/k:north"), formatFixed(box.north, 6));
  EXPECT_EQ(xml.text(overlay + "/k:LatLonBox/k:west"), formatFixed(box.west, 6));
  // The box has exactly four children.
  EXPECT_EQ(xml.count(overlay + "/k:LatLonBox/*"), 4);
}

TEST(Overlays, MapImageByItsBareNameOverItsWorldRectangle) {
  MapCalibration map;
  // A Windows path: the overlay's name is its last component without the extension, and the href
  // is the bare file name.
  map.image = "C:\\maps\\floor 1.png";
  map.xUpperLeft = -10000;
  map.yUpperLeft = 5000;
  map.widthMm = 20000;
  map.heightMm = 10000;
  ASSERT_TRUE(canOverlayMap(map));
  const GeoReference reference = referenceAt(-33.9, 151.2);
  const LatLonBox box = mapOverlayBox(map, reference);
  // The upper-left corner is the north-west: south lies heightMm below yUpperLeft and east lies
  // widthMm right of xUpperLeft.
  EXPECT_DOUBLE_EQ(box.north, worldToGeo(reference, {0, 5000})->latitude);
  EXPECT_DOUBLE_EQ(box.south, worldToGeo(reference, {0, -5000})->latitude);
  EXPECT_DOUBLE_EQ(box.west, worldToGeo(reference, {-10000, 0})->longitude);
  EXPECT_DOUBLE_EQ(box.east, worldToGeo(reference, {10000, 0})->longitude);
  EXPECT_GT(box.north, box.south);
  EXPECT_GT(box.east, box.west);

  const KmlXml xml(placemarkDocument([&](KmlTree& tree) { writeMapOverlay(tree, map, reference); }));
  ASSERT_TRUE(xml.parsed());
  const std::string overlay = "/k:kml/k:Document/k:Placemark/k:GroundOverlay";
  EXPECT_EQ(xml.text(overlay + "/k:name"), "floor 1");
  EXPECT_EQ(xml.text(overlay + "/k:Icon/k:href"), "floor 1.png");
  EXPECT_EQ(xml.text(overlay + "/k:LatLonBox/k:south"), formatFixed(box.south, 6));

  const std::vector<std::pair<std::string, bool>> paths = {
      {"/home/kim/maps/level2.png", true}, {"", false}, {"/maps/..", false}, {"maps/", false}};
  for (const auto& [path, usable] : paths) {
    MapCalibration other = map;
    other.image = path;
    EXPECT_EQ(canOverlayMap(other), usable) << path;
  }
  MapCalibration unplaced = map;
  // A map without a placed corner, or with a negative width, is refused as well.
  unplaced.xUpperLeft = kUnsetCoordinate;
  EXPECT_FALSE(canOverlayMap(unplaced));
  MapCalibration unsized = map;
  unsized.widthMm = -1;
  EXPECT_FALSE(canOverlayMap(unsized));
}

}  // namespace
}  // namespace corvanta
