#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/coverage_engine.h"
#include "common/survey.h"
#include "graphs/contour_picture.h"
#include "export/googleearth/kml_tree.h"
#include "common/georeference.h"

namespace corvanta {

// The KML geometry of the Google Earth export built from coverage grids:
// 3D "tents" whose height follows the level, contour-picture and map ground
// overlays. Every position reaches the globe through worldToGeo(); the
// reference must exist (the export checks it first).

// The latitude and longitude of a world position; (0, 0) when the reference
// does not exist.
GeoPoint geoOfWorld(const GeoReference& reference, WorldPoint world);

// The same for a position in the user's unit (grid positions, estimates),
// converted to millimetres with the floating form of the unit conversion and
// rounded to the nearest millimetre.
GeoPoint geoOfDisplayPosition(const GeoReference& reference, DisplayUnit unit, double x, double y);

// --- Tent colours ---------------------------------------------------------

// The palette of 216 colours: entry i has the bytes (i div 36) x 0x33,
// ((i div 6) mod 6) x 0x33 and (i mod 6) x 0x33, most significant first
// (KML reads them as blue, green and red).
std::uint32_t tentPaletteEntry(std::size_t index);

// The palette entry of a colour key: hash mod 216, where the hash starts at
// 0 and takes every byte c of the key (as a signed byte) as hash x 65599 + c
// in 32-bit unsigned arithmetic. The same key gives the same colour in every
// export and on every machine.
std::size_t tentColourIndex(std::string_view colourKey);

// The KML colour of a key's tents: opacity 127 and the palette entry,
// "7f" followed by six lowercase hexadecimal digits.
std::string tentColour(std::string_view colourKey);

// --- Tent geometry --------------------------------------------------------

// Whether a grid point of level `level` stands in a tent drawn from
// `thresholdDbm` up: level + 0.5 >= threshold + 100.
bool tentCornerVisible(float level, int thresholdDbm);

// One polygon of a cell: corner numbers, the first repeated at the end.
// Corners of the cell at row r, column c are 0 = (r, c), 1 = (r, c + 1),
// 2 = (r + 1, c + 1), 3 = (r + 1, c).
using TentPolygon = std::vector<int>;

// The polygons of one cell:
// - fewer than three visible corners: none;
// - exactly three: one triangle of the visible corners in corner order;
// - all four: with a the lowest corner (the first one on ties) and b, c, d
//   the others in cyclic order from it (c opposite a), and each height
//   taken in whole tenths of a metre, one quadrilateral 0 1 2 3 when c is at
//   least as high as b and d, else the two triangles 0 1 2 and 0 2 3.
std::vector<TentPolygon> tentCellPolygons(const std::array<double, 4>& heightsMetres,
                                          const std::array<bool, 4>& visible);

// Writes the tents of an approximated grid into the current placemark: a
// Style whose PolyStyle colour is tentColour(colourKey), then a
// MultiGeometry with one Polygon (altitude relative to the ground) per
// polygon of every cell; each vertex "%f,%f,%.1f\n" (longitude, latitude,
// height = metresPerLevel x level).
void writeTents(KmlTree& tree, const CoverageGrid& grid, int thresholdDbm, std::string_view colourKey,
                const GeoReference& reference, double metresPerLevel);

// --- Ground overlays ------------------------------------------------------

struct LatLonBox {
  double north = 0.0;
  double south = 0.0;
  double east = 0.0;
  double west = 0.0;
};

// Where a contour picture of `size` pixels lies on the globe. The picture's
// plot area shows the grid's millimetre area and leaves the margins of
// contourPictureMargins() around it (C pixels left and right, 2F above, F
// below), so the box grows by those margins in millimetres:
//   mx = trunc(C x areaWidth / (width - 2C) + 0.5),
//   my = trunc(F x areaHeight / (height - 3F) + 0.5),
// north = latitude of top + 2 my, south = latitude of bottom - my,
// west = longitude of left - mx, east = longitude of right + mx.
LatLonBox contourOverlayBox(const CoverageGrid& grid, PictureSize size, const GeoReference& reference);

// A GroundOverlay "Contour Map" (hidden, colour "80ffffff") showing the
// picture at `picturePath` by its bare file name, in contourOverlayBox().
void writeContourOverlay(KmlTree& tree, const CoverageGrid& grid, std::string_view picturePath,
                         const GeoReference& reference);

// The name under which a picture or map image is referred to and packed:
// the part of its path after the last "/", "\\" or ":" (the survey may come
// from either system).
std::string overlayFileName(std::string_view path);

// Whether the survey's map image can be laid on the globe: its path names a
// file (not "." or ".."), and it has a placement and a size in the world.
bool canOverlayMap(const MapCalibration& map);

// The map image's box: north = latitude of yUpperLeft, south = latitude of
// yUpperLeft - Height, west = longitude of xUpperLeft, east = longitude of
// xUpperLeft + Width.
LatLonBox mapOverlayBox(const MapCalibration& map, const GeoReference& reference);

// A GroundOverlay named by the map image's file name without directory and
// extension (colour "80ffffff"), showing the image by its bare file name, the
// name under which the export packs it.
void writeMapOverlay(KmlTree& tree, const MapCalibration& map, const GeoReference& reference);

}  // namespace corvanta
