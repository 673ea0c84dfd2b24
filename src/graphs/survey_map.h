#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/graph_options.h"
#include "chart/chart_model.h"
#include "chart/chart_renderer.h"
#include "common/result.h"
#include "common/survey.h"
#include "imaging/image.h"

namespace corvanta {

// The survey map under a 2D contour graph or a coverage area plot (graph
// background types 4 "Survey Map" and 5 "Survey Map (Keep Aspect Ratio)"),
// and the map blended into the drawn chart when filled contours would hide
// a background (the overlay).
//
// Everything stays in memory: the fitted map goes to the chart as its
// background picture, and the overlay is composed on the rendered chart.

// Where the user is told something: one call per message box (OK button).
using MessageSink = std::function<void(const std::string&)>;

// ---- Messages ----

// The file named as the survey map cannot be opened for reading.
std::string surveyMapMissingMessage(const std::string& path);
// The file was opened but is not a picture we can decode.
std::string surveyMapUndecodableMessage(const std::string& path);
// The report names a survey map, but the survey was collected without one.
inline constexpr const char* kSurveyMapWithoutCollectionMapMessage =
    "You can only use a survey map image file if one was used while collecting data.";

// A chart picture side beyond kMaxChartSidePx, which the renderer refuses.
std::string chartTooWideMessage(int widthPx);
std::string chartTooTallMessage(int heightPx);
// The message for a chart picture of widthPx x heightPx that cannot be
// rendered: the width message when it is too wide, else the height message
// when it is too tall, else nothing (the size is acceptable).
std::optional<std::string> chartPictureSizeMessage(int widthPx, int heightPx);

// ---- Loading ----

// Name of the placeholder picture in the installation folder, shown when
// there is no map to show.
inline constexpr const char* kPlaceholderMapFileName = "NoFloorPlan.bmp";

// Largest survey map we decode: 64 Mi pixels (256 MiB once decoded). Scanned
// plans are large (an A0 sheet at 200 dots per inch is about 62 million
// pixels), well beyond the decoders' default limit, but a file declaring a
// larger size is refused before anything is allocated.
inline constexpr std::size_t kMaxSurveyMapPixels = std::size_t{64} << 20;

struct SurveyMap {
  Image picture;     // 32 bits per pixel, whatever the file's depth
  std::string path;  // the file it was decoded from
  // The installation's placeholder picture stands in for the map: it has no
  // place in the survey's world and covers the whole graphed area.
  bool placeholder = false;
};

// The survey maps one job (a report run) has decoded, so that each map
// file is decoded once however many graphs show it. An entry is keyed by
// the file's path, modification time and size: a file changed meanwhile is
// decoded again. Owned by the job that makes it (never program-wide);
// graphs drawn on several threads may share it.
class SurveyMapCache {
 public:
  // The decoded picture of `path` (what loadImageFile() gives with
  // kMaxSurveyMapPixels), decoding it when this cache has not yet; the
  // reason of a failure (a failure is remembered too).
  Result<std::shared_ptr<const Image>, std::string> decode(const std::string& path);
  // How many times a file was decoded, for tests.
  int decodeCount() const;

 private:
  struct Entry {
    std::string path;
    long long modifiedNs = 0;
    long long size = 0;
    std::shared_ptr<const Image> picture;  // null: the decoding failed
    std::string error;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  int decodes_ = 0;
};

// Loads the map a graph shows: the report's survey map image
// ("FloorPlanImageReport") when it is named and the survey was collected
// with a map (its Width and Height positive), else the placeholder picture
// kPlaceholderMapFileName in `installFolder`.
//
// Messages go to `showMessage`, one call each: a file that cannot be opened
// (surveyMapMissingMessage) or decoded (surveyMapUndecodableMessage) ends the
// load with nothing; a named map with a survey that has no map shows
// kSurveyMapWithoutCollectionMapMessage once the placeholder is loaded.
//
// A Width or Height of -1 (the survey file's value when no map was ever
// loaded while collecting) counts as no map, as 0 does.
//
// With `cache`, the picture is decoded once for all the loads through it.
std::optional<SurveyMap> loadSurveyMap(const std::string& reportMapImage, const MapCalibration& calibration,
                                       const MessageSink& showMessage, const std::string& installFolder = ".",
                                       SurveyMapCache* cache = nullptr);

// ---- Placement ----

// The graphed area's edges as fractions of the map picture, from its left
// side (left, right) and its top side (top, bottom). Below 0 or above 1 the
// graphed area reaches beyond the map.
struct MapFractions {
  float left = 0.0f;
  float right = 1.0f;
  float top = 0.0f;
  float bottom = 1.0f;

  friend bool operator==(const MapFractions&, const MapFractions&) = default;
};

// The map's place in display units: its upper-left corner and its size,
// each converted from millimetres with rounding (toDisplayUnitsRounded), the
// size raised to at least 1.
struct MapExtent {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 1;
  std::int32_t height = 1;

  friend bool operator==(const MapExtent&, const MapExtent&) = default;
};

MapExtent mapExtent(const MapCalibration& calibration, DisplayUnit unit);

// The fractions of a chart whose axes show `x` and `y` (display units, y up):
//   left = (x.min - mapLeft) / mapWidth,  right  = (x.max - mapLeft) / mapWidth,
//   top  = (mapTop - y.max) / mapHeight,  bottom = (mapTop - y.min) / mapHeight.
MapFractions mapFractions(const MapCalibration& calibration, DisplayUnit unit, AxisRange x, AxisRange y);

// The plot area's height to width that shows the cut-out part of a picture
// of pictureWidth x pictureHeight pixels undistorted (background type 5):
// ((bottom - top) * pictureHeight) / (pictureWidth * (right - left)).
// 1.0 when right - left is 0 or the picture width is 0, and also when the
// ratio would not be a positive finite number, which the renderer refuses.
double mapAspectRatio(const MapFractions& fractions, int pictureWidth, int pictureHeight);

// The whole map's size at the scale of the plot rectangle `plot`, whose
// axes show `x` and `y`: trunc((right - left) / (x.max - x.min) * mapWidth)
// by trunc((bottom - top) / (y.max - y.min) * mapHeight), saturating at the
// range of int and never below 1.
PixelSize overlayMapSize(const PlotRect& plot, AxisRange x, AxisRange y, const MapExtent& extent);

// ---- Cutting and scaling ----

// Bounds of the background picture: no side above 1000 pixels and no more
// than 1,000,000 pixels in all. Larger maps are first reduced in steps of
// 75 %.
inline constexpr int kMaxMapBackgroundSidePx = 1000;
inline constexpr long long kMaxMapBackgroundPixels = 1'000'000;

// The overlay's sizes: the plot rectangle's width and height (right - left,
// bottom - top) and the whole map's size at that scale (overlayMapSize).
struct OverlayFit {
  PixelSize plot;
  PixelSize fullMap;
};

// The part of `map` that the graphed area covers, at the size it is shown.
//
// As a background (no `overlay`): the cut is trunc((r - l) * W + 1) by
// trunc((b - t) * H + 1) pixels, W x H being the map's size, or a smaller
// one reduced in steps of 75 % (W' = W' * 750 div 1000, likewise H') until
// the cut keeps within the background bounds; the map is resized to W' x H'
// (bilinear) before it is cut.
//
// For the overlay: when the whole map is larger than the plot on either
// side, the covered part is cut at the map's own scale, (trunc(W * r) -
// trunc(W * l) + 1) by (trunc(H * b) - trunc(H * t) + 1) pixels, and then
// resized to the plot's size; otherwise the map is resized to its full size
// first and the plot's size is cut from it.
//
// Cutting keeps the map in its place (cropBoxForFractions, cropPlus): the
// parts of the graphed area beyond the map get the colour of the map's
// top-left pixel. When the graphed area lies wholly outside the map, or the
// map shrinks below one pixel on a side, the result is a picture of the
// same size made only of that colour: it looks like the map's surroundings
// in the cases where the area only partly leaves the map, and it leaves the
// chart as it is under the overlay's automatic transparency.
//
// Refuses an empty map, fractions that are not finite, a plot side below 1,
// and pictures too large to make.
Result<Image, std::string> fitMapToGraph(const Image& map, const MapFractions& fractions,
                                         const std::optional<OverlayFit>& overlay = std::nullopt);

// Writes `picture` as a Windows BMP file (24 bits per pixel) at `path`,
// replacing any file there atomically. Returns the reason of a failure.
std::optional<std::string> saveMapBitmap(const Image& picture, const std::string& path);

// ---- The overlay ----

// How the map is blended into the chart ("TransOverlay", "TransBkgrdTrans",
// "TransAutoDetect").
struct OverlayOptions {
  int mapWeightPercent = 50;  // clamped to 0 .. 100
  bool transparentBackground = false;
  bool autoDetect = true;
};

// Blends `map` into the inside of the plot rectangle of `chartPicture`:
// columns plot.left + 1 .. plot.right - 1 and rows plot.top + 1 ..
// plot.bottom - 1, the edges (the axes) staying as drawn. The map is resized
// (bilinear) to that region and laid over it as overlay() does, with the
// weight clamped to 0 .. 100.
//
// On failure (a region that is empty or reaches outside the picture, a
// picture that cannot be made) `chartPicture` is left unchanged and the
// reason is returned.
std::optional<std::string> composeOverlay(Image& chartPicture, const Image& map, const PlotRect& plot, int mapWeightPercent,
                                          bool transparentBackground, bool autoDetect);

// ---- Drawing a graph on the survey map ----

// How a graph shows its survey map.
struct SurveyMapLook {
  bool keepAspectRatio = false;  // background type 5
  // Blend the map into the drawn chart instead of drawing it under the
  // data: for a 2D contour graph of filled contours, which would hide it.
  bool overlay = false;
  OverlayOptions overlayOptions;
};

// Draws `chart` at widthPx x heightPx with `map` under its data, or blended
// into it with `look.overlay`.
//
// The chart's axis ranges are those it reports when drawn (its own when it
// has them); the map's place among them comes from `calibration` in `unit`,
// or, for the placeholder picture, the whole graphed area. Keeping the
// aspect ratio shapes the plot area to the cut-out part of the map.
//
// With the overlay, a size beyond kMaxChartSidePx shows the width or height
// message and returns it as the error (the chart cannot be drawn at that
// size). When the overlay cannot be composed, "could not be loaded" is shown
// for the map and the chart is returned as drawn, without any part of the
// map: never a half-composed picture. Likewise a map that cannot be fitted
// as a background is left out after that message. Other refusals of the
// renderer are returned without a message.
Result<RenderedChart, std::string> renderChartWithSurveyMap(ChartSpec chart, int widthPx, int heightPx,
                                                            const SurveyMap& map, const MapCalibration& calibration,
                                                            DisplayUnit unit, const SurveyMapLook& look,
                                                            const MessageSink& showMessage);

}  // namespace corvanta
