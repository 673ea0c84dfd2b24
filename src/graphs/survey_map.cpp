/*
 * Loads, places, cuts and blends the survey map that lies under or inside a chart. loadSurveyMap()
 * chooses the report's map file or the placeholder and decodes it, either directly or through a
 * SurveyMapCache, which matches entries by path, modification time and size under its mutex.
 * renderChartWithSurveyMap() learns the axis ranges, drawing once first if the chart lacks them,
 * and turns them into map fractions through mapExtent() and mapFractions(). It then either fits
 * the map as a size-bounded background picture, or draws the chart, fits the map to the plot
 * rectangle and blends it in. When fitting or blending fails, the "could not be loaded" message is
 * shown and the chart is kept without the map.
 */
#include "graphs/survey_map.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "common/atomic_file.h"
#include "imaging/bmp_codec.h"
#include "imaging/image_codec.h"
#include "imaging/image_filters.h"

namespace corvanta {

namespace {

// trunc(value) as an int, saturating at the ends of the range. Callers
// check that their inputs are finite.
int truncSaturated(double value) {
  // The range is checked as doubles before the cast, because converting an out-of-range double to
  // int is undefined; 3e9 gives INT_MAX and -2.7 truncates to -2.
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(value);
}

// Non-finite fractions are refused by fitMapToGraph() before any of the truncation or cropping
// arithmetic below sees them.
bool finite(const MapFractions& fractions) {
  return std::isfinite(fractions.left) && std::isfinite(fractions.right) && std::isfinite(fractions.top) &&
         std::isfinite(fractions.bottom);
}

// A box without positive width and height means the graphed area lies wholly outside the map, and
// callers then return a plain surroundings picture.
bool emptyBox(const CropBox& box) { return box.right <= box.left || box.bottom <= box.top; }

// A picture of `width` x `height` pixels made only of the colour of
// `source`'s top-left pixel: what a cut shows where the map is not.
Result<Image, std::string> surroundings(const Image& source, int width, int height) {
  // The source always has at least one pixel here, because fitMapToGraph() refuses an empty map
  // before any caller is reached.
  return Image::create(width, height, source.pixel(0, 0));
}

// The cut of a background: trunc((r - l) * W + 1) by trunc((b - t) * H + 1)
// pixels, at least one on each side.
PixelSize backgroundCutSize(const MapFractions& f, int width, int height) {
  // Float fractions are widened before subtracting; with l = 0.25, r = 0.75 and W = 800 this gives
  // 401 columns, and r < l still yields one column through the max.
  const double columns = (static_cast<double>(f.right) - static_cast<double>(f.left)) * width + 1.0;
  const double rows = (static_cast<double>(f.bottom) - static_cast<double>(f.top)) * height + 1.0;
  return {std::max(1, truncSaturated(columns)), std::max(1, truncSaturated(rows))};
}

bool withinBackgroundBounds(PixelSize size) {
  // The product is taken in long long so that two large sides cannot overflow int; 900 x 1200
  // fails on its side, while 1000 x 1000 passes exactly.
  return size.width <= kMaxMapBackgroundSidePx && size.height <= kMaxMapBackgroundSidePx &&
         static_cast<long long>(size.width) * size.height <= kMaxMapBackgroundPixels;
}

Result<Image, std::string> fitBackground(const Image& map, const MapFractions& f) {
  // Reduced in integer steps from the map's own size, so that a given map
  // always ends at the same working size.
  std::int64_t width = map.width();
  std::int64_t height = map.height();
  PixelSize cut = backgroundCutSize(f, map.width(), map.height());
  // Each pass keeps 75 % with integer division, so the sizes only fall; at 0 the cut is 1 x 1, so
  // the loop always ends. For a 2000 x 1000 map cut whole: 1500 x 750, then 1125 x 562, then 843 x
  // 421, whose 844 x 422 cut fits.
  while (!withinBackgroundBounds(cut)) {
    width = width * 750 / 1000;
    height = height * 750 / 1000;
    cut = backgroundCutSize(f, static_cast<int>(width), static_cast<int>(height));
  }
  // A side reduced to 0 cannot be resized, so the result is the original map's corner colour at
  // the cut size.
  if (width < 1 || height < 1) return surroundings(map, cut.width, cut.height);

  Image resized;
  // A map that already fits is cut as it stands, without resampling.
  const bool shrunk = width != map.width() || height != map.height();
  if (shrunk) {
    auto made = resizeBilinear(map, static_cast<int>(width), static_cast<int>(height));
    if (!made) return made.error();
    resized = std::move(made.value());
  }
  const Image& working = shrunk ? resized : map;
  // The box is computed at the working size, so it matches the pixels actually cut.
  const CropBox box = cropBoxForFractions(working.width(), working.height(), f.left, f.top, f.right, f.bottom);
  if (emptyBox(box)) return surroundings(working, cut.width, cut.height);
  return cropPlus(working, cut.width, cut.height, box);
}

Result<Image, std::string> fitOverlay(const Image& map, const MapFractions& f, const OverlayFit& fit) {
  const PixelSize plot = fit.plot;
  // A degenerate plot rectangle can receive no picture, and the message carries its sizes.
  if (plot.width < 1 || plot.height < 1) {
    return "cannot fit the survey map to a plot of " + std::to_string(plot.width) + " x " +
           std::to_string(plot.height) + " pixels";
  }
  // Resizing the whole map to a fullMap larger than the plot could make a huge picture, so the
  // covered part is cut first. For example, a 3000 x 2000 fullMap on a 600 x 400 plot takes this
  // path, while 500 x 300 takes the one below.
  if (fit.fullMap.width > plot.width || fit.fullMap.height > plot.height) {
    // Larger than the plot: cut at the map's own scale, then shrink.
    const CropBox box = cropBoxForFractions(map.width(), map.height(), f.left, f.top, f.right, f.bottom);
    if (emptyBox(box)) return surroundings(map, plot.width, plot.height);
    const double w = map.width();
    const double h = map.height();
    // Each edge is truncated separately and summed in 64 bits; with W = 1000, l = 0.1 and r = 0.6
    // this gives 600 - 100 + 1 = 501 columns.
    const std::int64_t columns =
        std::int64_t{truncSaturated(w * f.right)} - std::int64_t{truncSaturated(w * f.left)} + 1;
    const std::int64_t rows =
        std::int64_t{truncSaturated(h * f.bottom)} - std::int64_t{truncSaturated(h * f.top)} + 1;
    // Counts beyond int cannot be passed to cropPlus(), so they are refused with the sizes instead
    // of being cast.
    if (columns > INT_MAX || rows > INT_MAX) {
      return "the graphed area covers too large a part of the survey map to cut (" + std::to_string(columns) +
             " x " + std::to_string(rows) + " pixels)";
    }
    auto cut = cropPlus(map, static_cast<int>(std::max<std::int64_t>(1, columns)),
                        static_cast<int>(std::max<std::int64_t>(1, rows)), box);
    if (!cut) return cut.error();
    return resizeBilinear(cut.value(), plot.width, plot.height);
  }
  // Within the plot: bring the whole map to the plot's scale, then cut.
  const PixelSize full{std::max(1, fit.fullMap.width), std::max(1, fit.fullMap.height)};
  auto resized = resizeBilinear(map, full.width, full.height);
  if (!resized) return resized.error();
  const CropBox box = cropBoxForFractions(full.width, full.height, f.left, f.top, f.right, f.bottom);
  if (emptyBox(box)) return surroundings(resized.value(), plot.width, plot.height);
  // Cutting exactly the plot's size from the full-scale map makes the result fill the plot with no
  // further resize.
  return cropPlus(resized.value(), plot.width, plot.height, box);
}

}  // namespace

// ---- Messages ----

std::string surveyMapMissingMessage(const std::string& path) {
  return "The survey map image file \"" + path + "\" does not exist.  Make sure the file name and path are correct.";
}

std::string surveyMapUndecodableMessage(const std::string& path) {
  return "The survey map image file \"" + path +
         "\" could not be loaded.  Make sure the file exists and it is in a supported format.";
}

std::string chartTooWideMessage(int widthPx) {
  return "The application window is too wide.  It is currently " + std::to_string(widthPx) +
         " pixels wide and needs to be " + std::to_string(kMaxChartSidePx) + " or less.";
}

std::string chartTooTallMessage(int heightPx) {
  return "The application window is too tall.  It is currently " + std::to_string(heightPx) +
         " pixels tall and needs to be " + std::to_string(kMaxChartSidePx) + " or less.";
}

std::optional<std::string> chartPictureSizeMessage(int widthPx, int heightPx) {
  // Width is checked first, so a picture both too wide and too tall reports only its width.
  if (widthPx > kMaxChartSidePx) return chartTooWideMessage(widthPx);
  if (heightPx > kMaxChartSidePx) return chartTooTallMessage(heightPx);
  return std::nullopt;
}

// ---- Loading ----

Result<std::shared_ptr<const Image>, std::string> SurveyMapCache::decode(const std::string& path) {
  struct stat info {};
  // The stat runs before the lock. A file that cannot be stat-ed gets -1 for both time and size,
  // so its remembered failure stops matching once the file appears.
  const bool known = ::stat(path.c_str(), &info) == 0;
  const long long modifiedNs =
      known ? static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec : -1;
  const long long size = known ? static_cast<long long>(info.st_size) : -1;
  // Decoding under the lock keeps a map that several graphs ask for at once
  // from being decoded more than once; the graphs of a report share one.
  const std::lock_guard<std::mutex> lock(mutex_);
  // A linear search, in which an entry matches only on equal path, time and size; a changed file
  // adds a new entry beside the old one.
  for (const Entry& entry : entries_) {
    if (entry.path == path && entry.modifiedNs == modifiedNs && entry.size == size) {
      if (entry.picture) return entry.picture;
      return entry.error;
    }
  }
  Entry entry{path, modifiedNs, size, nullptr, {}};
  ++decodes_;
  auto decoded = loadImageFile(path, kMaxSurveyMapPixels);
  if (decoded) {
    entry.picture = std::make_shared<const Image>(std::move(decoded.value()));
  } else {
    entry.error = decoded.error();
    // The remembered failure always carries some reason to return.
    if (entry.error.empty()) entry.error = "undecodable";
  }
  // Failures are stored too, so an undecodable file is not tried again while it is unchanged.
  entries_.push_back(entry);
  if (entry.picture) return entry.picture;
  return entry.error;
}

int SurveyMapCache::decodeCount() const {
  // The lock is taken because decode() may be running on another thread.
  const std::lock_guard<std::mutex> lock(mutex_);
  return decodes_;
}

std::optional<SurveyMap> loadSurveyMap(const std::string& reportMapImage, const MapCalibration& calibration,
                                       const MessageSink& showMessage, const std::string& installFolder,
                                       SurveyMapCache* cache) {
  const bool named = !reportMapImage.empty();
  const bool collectedWithMap = calibration.widthMm > 0 && calibration.heightMm > 0;
  // A Width or Height of 0 or -1 selects the placeholder even when a map is named; the placeholder
  // path is joined to installFolder with "/".
  const bool placeholder = !named || !collectedWithMap;
  const std::string path = placeholder ? installFolder + "/" + kPlaceholderMapFileName : reportMapImage;

  std::error_code ignored;
  // A folder, or a file that cannot be opened for reading, counts as missing; an is_directory
  // error counts as not a folder.
  if (std::filesystem::is_directory(path, ignored) || !std::ifstream(path, std::ios::binary)) {
    showMessage(surveyMapMissingMessage(path));
    return std::nullopt;
  }
  std::optional<Image> picture;
  if (cache != nullptr) {
    auto decoded = cache->decode(path);
    // The cached picture is copied into the optional, so the returned SurveyMap owns its own
    // Image.
    if (decoded) picture = *decoded.value();
  } else {
    auto decoded = loadImageFile(path, kMaxSurveyMapPixels);
    if (decoded) picture = std::move(decoded.value());
  }
  if (!picture) {
    showMessage(surveyMapUndecodableMessage(path));
    return std::nullopt;
  }
  // This is shown only after a successful load, and only when a name was given but the survey was
  // collected without a map.
  if (named && !collectedWithMap) showMessage(kSurveyMapWithoutCollectionMapMessage);
  return SurveyMap{std::move(*picture), path, placeholder};
}

// ---- Placement ----

MapExtent mapExtent(const MapCalibration& calibration, DisplayUnit unit) {
  // Both sides are raised to at least 1, so mapFractions() never divides by zero.
  return {toDisplayUnitsRounded(calibration.xUpperLeft, unit), toDisplayUnitsRounded(calibration.yUpperLeft, unit),
          std::max<std::int32_t>(1, toDisplayUnitsRounded(calibration.widthMm, unit)),
          std::max<std::int32_t>(1, toDisplayUnitsRounded(calibration.heightMm, unit))};
}

MapFractions mapFractions(const MapCalibration& calibration, DisplayUnit unit, AxisRange x, AxisRange y) {
  const MapExtent map = mapExtent(calibration, unit);
  const double width = map.width;
  const double height = map.height;
  // y grows upward, but picture rows grow downward, so top uses y.max. With map top 100, height 50
  // and y from 60 to 90, top is 0.2 and bottom is 0.8; with left 0, width 200 and x from 50 to
  // 150, left and right are 0.25 and 0.75.
  return {static_cast<float>((x.min - map.left) / width), static_cast<float>((x.max - map.left) / width),
          static_cast<float>((map.top - y.max) / height), static_cast<float>((map.top - y.min) / height)};
}

double mapAspectRatio(const MapFractions& fractions, int pictureWidth, int pictureHeight) {
  const double across = static_cast<double>(fractions.right) - static_cast<double>(fractions.left);
  if (across == 0.0 || pictureWidth == 0) return 1.0;
  const double down = static_cast<double>(fractions.bottom) - static_cast<double>(fractions.top);
  // With full fractions on an 800 x 600 picture the ratio is 600 / 800 = 0.75.
  const double ratio = (down * pictureHeight) / (static_cast<double>(pictureWidth) * across);
  return std::isfinite(ratio) && ratio > 0.0 ? ratio : 1.0;
}

PixelSize overlayMapSize(const PlotRect& plot, AxisRange x, AxisRange y, const MapExtent& extent) {
  // An axis span of zero gives an infinite or NaN side, which side() turns into 1. For example, a
  // 400-pixel plot, x from 0 to 100 and a map 250 wide give 1000.
  const double plotWidth = static_cast<double>(plot.right) - plot.left;
  const double plotHeight = static_cast<double>(plot.bottom) - plot.top;
  const auto side = [](double value) { return std::isfinite(value) ? std::max(1, truncSaturated(value)) : 1; };
  return {side(plotWidth / (x.max - x.min) * extent.width), side(plotHeight / (y.max - y.min) * extent.height)};
}

// ---- Cutting and scaling ----

Result<Image, std::string> fitMapToGraph(const Image& map, const MapFractions& fractions,
                                         const std::optional<OverlayFit>& overlay) {
  if (map.empty()) return std::string("the survey map picture is empty");
  if (!finite(fractions)) return std::string("the graphed area's place on the survey map is not a number");
  return overlay ? fitOverlay(map, fractions, *overlay) : fitBackground(map, fractions);
}

std::optional<std::string> saveMapBitmap(const Image& picture, const std::string& path) {
  // An encoding failure is returned before the file is touched, and the replacement's own result
  // is passed on unchanged.
  auto encoded = encodeBmp(picture);
  if (!encoded) return encoded.error();
  return replaceFileAtomically(path, encoded.value().bytes);
}

// ---- The overlay ----

std::optional<std::string> composeOverlay(Image& chartPicture, const Image& map, const PlotRect& plot,
                                          int mapWeightPercent, bool transparentBackground, bool autoDetect) {
  // Inside the plot rectangle only: its edges are the axes.
  auto region = getRegion(chartPicture, plot.left + 1, plot.top + 1, plot.right, plot.bottom);
  if (!region) return region.error();
  // The map is resized to the region's size, so overlay() receives two pictures of equal size.
  auto resized = resizeBilinear(map, region.value().width(), region.value().height());
  if (!resized) return resized.error();
  const int weight = std::clamp(mapWeightPercent, 0, 100);
  // The blend works on the copied region, so a refusal leaves chartPicture untouched.
  if (auto refused = overlay(region.value(), resized.value(), weight, transparentBackground, autoDetect)) {
    return refused;
  }
  // Nothing has touched the chart until every step has succeeded.
  setRegion(chartPicture, region.value(), plot.left + 1, plot.top + 1);
  return std::nullopt;
}

// ---- Drawing a graph on the survey map ----

Result<RenderedChart, std::string> renderChartWithSurveyMap(ChartSpec chart, int widthPx, int heightPx,
                                                            const SurveyMap& map, const MapCalibration& calibration,
                                                            DisplayUnit unit, const SurveyMapLook& look,
                                                            const MessageSink& showMessage) {
  if (look.overlay) {
    // Only the overlay checks the size up front; for a background, the renderer's own refusal is
    // returned without a message.
    if (auto tooLarge = chartPictureSizeMessage(widthPx, heightPx)) {
      showMessage(*tooLarge);
      return *tooLarge;
    }
  }
  // The map is placed by the ranges the axes show; a chart that takes them
  // from its data is drawn once to learn them, and then keeps them so that
  // the final drawing shows the same.
  if (!chart.xRange || !chart.yRange) {
    // The probe's picture is discarded; only its axis ranges are kept.
    auto probe = renderChart(chart, widthPx, heightPx);
    if (!probe) return probe.error();
    chart.xRange = probe.value().xRange;
    chart.yRange = probe.value().yRange;
  }
  const AxisRange x = *chart.xRange;
  const AxisRange y = *chart.yRange;
  // With default fractions, the placeholder's whole picture spans the graphed area.
  const MapFractions fractions = map.placeholder ? MapFractions{} : mapFractions(calibration, unit, x, y);
  if (look.keepAspectRatio) {
    chart.plotAspectRatio = mapAspectRatio(fractions, map.picture.width(), map.picture.height());
  }

  if (!look.overlay) {
    // If the background cannot be fitted, the message is shown and the chart is drawn without a
    // picture.
    auto fitted = fitMapToGraph(map.picture, fractions);
    if (fitted) {
      chart.graphBackground.kind = BackgroundKind::Picture;
      chart.graphBackground.picture = std::make_shared<const Image>(std::move(fitted.value()));
    } else {
      showMessage(surveyMapUndecodableMessage(map.path));
    }
    return renderChart(chart, widthPx, heightPx);
  }

  // The overlay needs the plot rectangle, which is known only after drawing.
  auto drawn = renderChart(chart, widthPx, heightPx);
  if (!drawn) return drawn.error();
  RenderedChart& rendered = drawn.value();
  const PlotRect plot = rendered.plotRect;
  const PixelSize plotSize{plot.right - plot.left, plot.bottom - plot.top};
  // The placeholder is fitted exactly to the plot.
  const PixelSize fullMap = map.placeholder ? plotSize : overlayMapSize(plot, x, y, mapExtent(calibration, unit));
  auto fitted = fitMapToGraph(map.picture, fractions, OverlayFit{plotSize, fullMap});
  const std::optional<std::string> failure =
      fitted ? composeOverlay(rendered.image, fitted.value(), plot, look.overlayOptions.mapWeightPercent,
                              look.overlayOptions.transparentBackground, look.overlayOptions.autoDetect)
             : std::optional<std::string>(fitted.error());
  // The chart stays as drawn when the map cannot be blended into it.
  if (failure) showMessage(surveyMapUndecodableMessage(map.path));
  // rendered refers into drawn, so the composed picture, or the unchanged chart after a failure,
  // is what gets returned.
  return drawn;
}

}  // namespace corvanta
