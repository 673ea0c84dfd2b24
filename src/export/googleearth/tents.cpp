#include "export/googleearth/tents.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/number_text.h"
#include "common/text_helpers.h"
#include "export/googleearth/kml_text.h"

namespace corvanta {
namespace {

std::int32_t worldCoordinate(double millimetres) {
  if (!std::isfinite(millimetres)) return 0;
  const double rounded = std::floor(millimetres + 0.5);
  return static_cast<std::int32_t>(std::clamp(rounded, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                              static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

std::int32_t worldCoordinate(std::int64_t millimetres) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(millimetres, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

void writeLatLonBox(KmlTree& tree, const LatLonBox& box) {
  tree.addElement("LatLonBox");
  tree.stepIn();
  tree.addElement("north", formatFixed(box.north, 6));
  tree.addElement("south", formatFixed(box.south, 6));
  tree.addElement("east", formatFixed(box.east, 6));
  tree.addElement("west", formatFixed(box.west, 6));
  tree.stepOut();
}

void writeIcon(KmlTree& tree, std::string_view href) {
  tree.addElement("Icon");
  tree.stepIn();
  tree.addElement("href", href);
  tree.stepOut();
}

}  // namespace

GeoPoint geoOfWorld(const GeoReference& reference, WorldPoint world) {
  return worldToGeo(reference, world).value_or(GeoPoint{});
}

GeoPoint geoOfDisplayPosition(const GeoReference& reference, DisplayUnit unit, double x, double y) {
  const LengthUnit from = lengthUnitOf(unit);
  const float xMm = convertLength(static_cast<float>(x), from, LengthUnit::Millimetres);
  const float yMm = convertLength(static_cast<float>(y), from, LengthUnit::Millimetres);
  return geoOfWorld(reference, WorldPoint{worldCoordinate(static_cast<double>(xMm)), worldCoordinate(static_cast<double>(yMm))});
}

std::uint32_t tentPaletteEntry(std::size_t index) {
  const auto i = static_cast<std::uint32_t>(index % 216);
  return ((i / 36) * 0x33u) << 16 | (((i / 6) % 6) * 0x33u) << 8 | (i % 6) * 0x33u;
}

std::size_t tentColourIndex(std::string_view colourKey) {
  std::uint32_t hash = 0;
  for (const char c : colourKey) {
    // The byte counts as signed: bytes from 128 up subtract.
    hash = hash * 65599u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  }
  return hash % 216u;
}

std::string tentColour(std::string_view colourKey) {
  return kmlFormat("%02x%06x", 127u, static_cast<unsigned>(tentPaletteEntry(tentColourIndex(colourKey))));
}

bool tentCornerVisible(float level, int thresholdDbm) {
  return static_cast<double>(level) + 0.5 >= static_cast<double>(thresholdDbm) + 100.0;
}

std::vector<TentPolygon> tentCellPolygons(const std::array<double, 4>& heightsMetres,
                                          const std::array<bool, 4>& visible) {
  const int count = static_cast<int>(std::count(visible.begin(), visible.end(), true));
  if (count < 3) return {};
  if (count == 3) {
    TentPolygon triangle;
    for (int corner = 0; corner < 4; ++corner) {
      if (visible[static_cast<std::size_t>(corner)]) triangle.push_back(corner);
    }
    triangle.push_back(triangle.front());
    return {triangle};
  }
  std::size_t lowest = 0;
  for (std::size_t corner = 1; corner < 4; ++corner) {
    if (heightsMetres[corner] < heightsMetres[lowest]) lowest = corner;
  }
  const auto tenths = [&](std::size_t offset) {
    const double value = heightsMetres[(lowest + offset) % 4] * 10.0;
    // Heights come from levels of at most a few hundred times 200 m.
    return static_cast<std::int64_t>(std::clamp(value, -9.0e15, 9.0e15));
  };
  const std::int64_t b = tenths(1);
  const std::int64_t c = tenths(2);
  const std::int64_t d = tenths(3);
  if (c >= b && c >= d) return {TentPolygon{0, 1, 2, 3, 0}};
  return {TentPolygon{0, 1, 2, 0}, TentPolygon{0, 2, 3, 0}};
}

void writeTents(KmlTree& tree, const CoverageGrid& grid, int thresholdDbm, std::string_view colourKey,
                const GeoReference& reference, double metresPerLevel) {
  tree.addElement("Style");
  tree.stepIn();
  tree.addElement("PolyStyle");
  tree.stepIn();
  tree.addElement("color", tentColour(colourKey));
  tree.stepOut();
  tree.stepOut();
  tree.addElement("MultiGeometry");
  tree.stepIn();

  const std::int64_t cols = grid.cols;
  const std::int64_t rows = grid.rows;
  const auto points = static_cast<std::size_t>(std::max<std::int64_t>(cols * rows, 0));
  if (cols >= 2 && rows >= 2 && grid.gx.size() >= points && grid.gy.size() >= points && grid.gz.size() >= points) {
    // Every grid point is a corner of up to four cells: convert it once.
    std::vector<GeoPoint> geo(points);
    for (std::size_t i = 0; i < points; ++i) geo[i] = geoOfDisplayPosition(reference, grid.unit, grid.gx[i], grid.gy[i]);

    std::string coordinates;
    for (std::int64_t r = 0; r + 1 < rows; ++r) {
      for (std::int64_t c = 0; c + 1 < cols; ++c) {
        const std::array<std::size_t, 4> corners = {
            static_cast<std::size_t>(r * cols + c), static_cast<std::size_t>(r * cols + c + 1),
            static_cast<std::size_t>((r + 1) * cols + c + 1), static_cast<std::size_t>((r + 1) * cols + c)};
        std::array<double, 4> heights{};
        std::array<bool, 4> visible{};
        for (std::size_t k = 0; k < 4; ++k) {
          heights[k] = metresPerLevel * static_cast<double>(grid.gz[corners[k]]);
          visible[k] = tentCornerVisible(grid.gz[corners[k]], thresholdDbm);
        }
        for (const TentPolygon& polygon : tentCellPolygons(heights, visible)) {
          coordinates.clear();
          for (const int corner : polygon) {
            const auto k = static_cast<std::size_t>(corner);
            const GeoPoint& at = geo[corners[k]];
            coordinates += formatFixed(at.longitude, 6);
            coordinates += ',';
            coordinates += formatFixed(at.latitude, 6);
            coordinates += ',';
            coordinates += formatFixed(heights[k], 1);
            coordinates += '\n';
          }
          tree.addElement("Polygon");
          tree.stepIn();
          tree.addElement("altitudeMode", "relativeToGround");
          tree.addElement("outerBoundaryIs");
          tree.stepIn();
          tree.addElement("LinearRing");
          tree.stepIn();
          tree.addElement("coordinates", coordinates);
          tree.stepOut();
          tree.stepOut();
          tree.stepOut();
        }
      }
    }
  }
  tree.stepOut();
}

LatLonBox contourOverlayBox(const CoverageGrid& grid, PictureSize size, const GeoReference& reference) {
  const ContourPictureMargins margins = contourPictureMargins(size);
  const double across = static_cast<double>(size.width) - 2.0 * margins.horizontal;
  const double down = static_cast<double>(size.height) - 3.0 * margins.vertical;
  // A plot area that would vanish cannot come from contourPictureSize(); it
  // leaves the box at the area itself rather than dividing by zero.
  const std::int64_t mx =
      across > 0.0 ? static_cast<std::int64_t>(margins.horizontal * static_cast<double>(grid.areaWidthMm()) / across + 0.5)
                   : 0;
  const std::int64_t my =
      down > 0.0 ? static_cast<std::int64_t>(margins.vertical * static_cast<double>(grid.areaHeightMm()) / down + 0.5)
                 : 0;
  LatLonBox box;
  box.north = geoOfWorld(reference, {grid.leftMm, worldCoordinate(static_cast<std::int64_t>(grid.topMm) + 2 * my)}).latitude;
  box.south = geoOfWorld(reference, {grid.leftMm, worldCoordinate(static_cast<std::int64_t>(grid.bottomMm) - my)}).latitude;
  box.west = geoOfWorld(reference, {worldCoordinate(static_cast<std::int64_t>(grid.leftMm) - mx), grid.bottomMm}).longitude;
  box.east = geoOfWorld(reference, {worldCoordinate(static_cast<std::int64_t>(grid.rightMm) + mx), grid.bottomMm}).longitude;
  return box;
}

void writeContourOverlay(KmlTree& tree, const CoverageGrid& grid, std::string_view picturePath,
                         const GeoReference& reference) {
  tree.addElement("GroundOverlay");
  tree.stepIn();
  tree.addElement("name", "Contour Map");
  tree.addElement("visibility", "0");
  tree.addElement("color", "80ffffff");
  writeIcon(tree, overlayFileName(picturePath));
  writeLatLonBox(tree, contourOverlayBox(grid, contourPictureSize(grid), reference));
  tree.stepOut();
}

std::string overlayFileName(std::string_view path) { return fileNamePart(path); }

bool canOverlayMap(const MapCalibration& map) {
  const std::string name = overlayFileName(map.image);
  return !name.empty() && name != "." && name != ".." && map.xUpperLeft != kUnsetCoordinate && map.yUpperLeft != kUnsetCoordinate &&
         map.widthMm > 0 && map.heightMm > 0;
}

LatLonBox mapOverlayBox(const MapCalibration& map, const GeoReference& reference) {
  const std::int64_t left = map.xUpperLeft;
  const std::int64_t top = map.yUpperLeft;
  LatLonBox box;
  box.north = geoOfWorld(reference, {map.xUpperLeft, worldCoordinate(top)}).latitude;
  box.south = geoOfWorld(reference, {map.xUpperLeft, worldCoordinate(top - map.heightMm)}).latitude;
  box.west = geoOfWorld(reference, {worldCoordinate(left), map.yUpperLeft}).longitude;
  box.east = geoOfWorld(reference, {worldCoordinate(left + map.widthMm), map.yUpperLeft}).longitude;
  return box;
}

void writeMapOverlay(KmlTree& tree, const MapCalibration& map, const GeoReference& reference) {
  const std::string fileName = overlayFileName(map.image);
  const std::size_t dot = fileName.rfind('.');
  tree.addElement("GroundOverlay");
  tree.stepIn();
  tree.addElement("name", dot == std::string::npos ? fileName : fileName.substr(0, dot));
  tree.addElement("color", "80ffffff");
  writeIcon(tree, fileName);
  writeLatLonBox(tree, mapOverlayBox(map, reference));
  tree.stepOut();
}

}  // namespace corvanta
