/*
 * Builds the chart of a graph item and renders it into a picture. graphChart picks a chart builder
 * by subtype, then applies the item's look and, for 3D charts, its view. produceGraph runs this
 * inside a three-step job and loads the survey map for background types 4 and 5. It draws the
 * chart with the map, or falls back to a plain rendering when the map is missing or fails.
 * Messages are collected into the result in order, a cancel is checked between steps, and the time
 * spent on analysis, map loading and drawing is added to the timings.
 */
#include "graphs/graph_production.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "analysis/ap_location.h"
#include "analysis/contour_scale.h"
#include "analysis/value_grid.h"
#include "chart/chart_renderer.h"
#include "graphs/area_plot.h"
#include "graphs/survey_map.h"
#include "graphs/value_graphs.h"

namespace corvanta {
namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, which never goes back, so a timing is never negative.
double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A colour key as a pixel; "None" (0xFF000000) and -1 give `fallback`.
Bgra colourOr(std::int32_t value, Bgra fallback) {
  const auto bits = static_cast<std::uint32_t>(value);
  // -1 is tested on the signed value and the "None" marker on the unsigned bits; both mean the
  // item has no colour of its own.
  if (value == -1 || bits == kNoColour) return fallback;
  return bgraFromWindowsColour(bits);
}

// Like colourOr, except that an absent colour stays absent so the caller can tell it apart.
std::optional<Bgra> optionalColour(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  if (value == -1 || bits == kNoColour) return std::nullopt;
  return bgraFromWindowsColour(bits);
}

template <typename Enum>
Enum enumOr(std::int32_t value, int count, Enum fallback) {
  // A value in 0..count-1 is cast; anything else, such as -1 or count itself, gives the fallback,
  // so count must match the enum's members.
  return value >= 0 && value < count ? static_cast<Enum>(value) : fallback;
}

// Background types 0 to 3: solid, texture, top-to-bottom and left-to-right
// gradients. The survey-map types (4, 5) and anything else are drawn solid
// here; the map is laid on afterwards.
ChartBackground backgroundOf(std::int32_t type, std::int32_t texture, std::int32_t from, std::int32_t to,
                             Bgra defaultFrom, Bgra defaultTo) {
  ChartBackground background;
  background.colour = colourOr(from, defaultFrom);
  background.gradientTo = colourOr(to, defaultTo);
  // The texture index is clamped, not defaulted, so an out-of-range value picks the first or the
  // last texture.
  background.texture = std::clamp(texture, 0, kTextureCount - 1);
  switch (type) {
    case 1:
      background.kind = BackgroundKind::Texture;
      break;
    case 2:
      background.kind = BackgroundKind::VerticalGradient;
      break;
    case 3:
      background.kind = BackgroundKind::HorizontalGradient;
      break;
    default:
      background.kind = BackgroundKind::Solid;
      break;
  }
  return background;
}

// Only whether a path is set counts here; whether the file can be read is found when the map is
// loaded.
bool reportNamesMapImage(const GraphSettings& settings) { return !settings.mapImagePath.empty(); }

void show(const GraphSettings& settings, const std::string& message) {
  // With no sink set, the message is dropped.
  if (settings.showMessage) settings.showMessage(message);
}

// The 3D settings every 3D graph shares: the plane colours and the view.
void apply3DView(ChartSpec& chart, const GraphKeys& item) {
  chart.surface.floorColour = optionalColour(item.xyAxisBackground);
  chart.surface.wallColour = optionalColour(item.zAxisBackground);
  // Angles outside 0..359 (from a file) are brought round; heights beyond
  // the slider are held at its ends.
  chart.surface.viewAngleDeg = ((item.viewAngle % 360) + 360) % 360;
  chart.surface.viewHeight = std::clamp(item.viewHeight, -50, 50);
}

ChartSpec contourChart(const GraphKeys& item, const Survey& survey, const GraphSettings& settings, Job& job) {
  const GraphOptions options = graphOptionsOf(item, settings.unit, reportNamesMapImage(settings));
  const bool threeD = options.dimension == GraphDimension::ThreeD;
  // The area is computed before the grid, so its bounds still give the empty chart's axes when the
  // grid fails.
  const GraphedArea area = computeGraphedArea(options, survey);
  auto grid = computeValueGrid(options, survey, area, job);
  if (!grid) {
    // A cancelled graph is not drawn: its caller sees the job cancelled.
    if (grid.error() != GridError::Cancelled) show(settings, gridErrorMessage(grid.error()));
    // The axes of the area without data, so the page still says what was
    // asked for.
    ChartSpec chart;
    chart.dimension = threeD ? ChartDimension::ThreeD : ChartDimension::TwoD;
    chart.xAxisLabel = positionAxisLabel('X', settings.unit);
    chart.yAxisLabel = positionAxisLabel('Y', settings.unit);
    // A range is set only when the area has extent; a zero-width or inverted area leaves the axis
    // to the chart's default.
    if (area.xMax > area.xMin) chart.xRange = AxisRange{static_cast<double>(area.xMin), static_cast<double>(area.xMax)};
    if (area.yMax > area.yMin) chart.yRange = AxisRange{static_cast<double>(area.yMin), static_cast<double>(area.yMax)};
    return chart;
  }
  const ValueGrid& values = grid.value();
  // The scale spans the grid's own minimum and maximum, so the bands follow the data, using the
  // item's thresholds and colours.
  const ContourScale scale = computeContourScale(values.minimum, values.maximum, options.contour);

  std::optional<ApLocationEstimate> estimate;
  // The AP location is estimated only on 2D graphs, and only when the options, the item's key and
  // the survey all allow it.
  if (!threeD && shouldEstimateApLocation(options, item.estimateApLocation, survey)) {
    estimate = estimateApLocation(values);
  }
  ContourGraphStyle style;
  // Only 0 draws lines; any other stored style draws filled contours.
  style.contour = item.contourStyle == 0 ? ContourStyle::Lines : ContourStyle::Filled;
  style.labelDataPoints = item.labelDataPointsChoice == 0;
  ChartSpec chart = contourGraphChart(options, values, scale, style, estimate);

  // The plot covers the grid exactly, so a map laid under it lines up with
  // the values.
  if (values.cols > 1) chart.xRange = AxisRange{values.gx.front(), values.gx[static_cast<std::size_t>(values.cols - 1)]};
  if (values.rows > 1) chart.yRange = AxisRange{values.gy.front(), values.gy.back()};

  if (threeD) {
    SurfaceSettings& surface = chart.surface;
    surface.style = enumOr(item.contourSurface, 5, SurfaceStyle::Contoured);
    // surface.surfaceColour still holds the builder's colour here, which serves as the fallback
    // when the key is "None" or -1.
    surface.surfaceColour = colourOr(item.surfaceColour, surface.surfaceColour);
    surface.wireframeColour = optionalColour(item.wireFrameColour);
    // A solid surface with no wireframe colour of its own draws its wireframe in the surface
    // colour.
    if (!surface.wireframeColour && surface.style == SurfaceStyle::Solid) {
      surface.wireframeColour = surface.surfaceColour;
    }
    surface.skirt = item.includeSkirtChoice == 0;
    surface.whiteShading = item.shadingStyleChoice == 0;
    // Stored locations 0..2 map to None, Top and Bottom; any other value gives None.
    surface.projection = enumOr(item.contour2DLocation, 3, ProjectionPlace::None);
    surface.projectionStyle = item.contour2DStyle == 1 ? ProjectionStyle::Surface : ProjectionStyle::Lines;
  }
  return chart;
}

// The background type 4 or 5 of a graph that can lie on the survey map, or
// nothing.
std::optional<std::int32_t> surveyMapBackground(const GraphKeys& item, const GraphSettings& settings) {
  // Only 2D contour graphs and area plots can lie on the map.
  if (item.subType() != GraphSubType::Contour2D && item.subType() != GraphSubType::AreaPlot) return std::nullopt;
  const std::int32_t type = decidedGraphBackgroundType(item, reportNamesMapImage(settings));
  if (type != 4 && type != 5) return std::nullopt;
  return type;
}

ChartSpec areaChart(const GraphKeys& item, const Survey& survey, const GraphSettings& settings) {
  const CoverageRegions regions = buildCoverageRegions(survey, item, settings.unit);
  std::optional<GraphedArea> mapRectangle;
  // Only an area plot with size choice 0 on a map background needs the map rectangle; any other
  // area plot is built without one.
  if (item.graphSizeChoice == 0 && surveyMapBackground(item, settings)) {
    // The map rectangle, as a contour graph "Same as Survey Map" finds it.
    GraphOptions options;
    options.surveyMapBackground = true;
    options.displayUnit = settings.unit;
    options.graphSize = GraphSize::SameAsSurveyMap;
    mapRectangle = computeGraphedArea(options, survey);
  }
  return areaPlotChart(survey, item, settings.unit, regions, mapRectangle);
}

}  // namespace

GraphLook graphLookOf(const GraphKeys& item, std::string_view title, bool monochrome) {
  // A default GraphLook supplies every fallback, so an out-of-range stored key reverts to the
  // look's default.
  const GraphLook defaults;
  GraphLook look;
  look.title = std::string(title);
  look.subtitle = item.subtitle;
  look.gridXAxis = item.gridXAxis;
  look.gridYAxis = item.gridYAxis;
  look.gridStyle = enumOr(item.gridStyle, 4, defaults.gridStyle);
  look.fontSize = enumOr(item.fontSize, 3, defaults.fontSize);
  look.legend = enumOr(item.legend, 5, defaults.legend);
  look.border = enumOr(item.borderStyle, 4, defaults.border);
  // Background types 4 and 5 come out of backgroundOf as solid; produceGraph adds the map itself.
  look.frameBackground = backgroundOf(item.frameBackgroundType, item.frameBackgroundTexture, item.frameBackground,
                                      item.frameBackgroundTo, defaults.frameBackground.colour,
                                      defaults.frameBackground.gradientTo);
  look.graphBackground = backgroundOf(item.graphBackgroundType, item.graphBackgroundTexture, item.graphBackground,
                                      item.graphBackgroundTo, defaults.graphBackground.colour,
                                      defaults.graphBackground.gradientTo);
  look.frameForeground = colourOr(item.frameForeground, defaults.frameForeground);
  look.graphForeground = colourOr(item.graphForeground, defaults.graphForeground);
  look.monochrome = monochrome;
  return look;
}

std::optional<ChartSpec> graphChart(const GraphKeys& item, std::string_view title, const Survey& survey, const GraphSettings& settings,
                                    GraphTarget target, GraphTimings* timings, Job* job) {
  // Without a caller's job, a local one takes the progress, so the builders always have a job to
  // report to.
  Job silent;
  Job& work = job != nullptr ? *job : silent;
  const Clock::time_point start = Clock::now();
  std::optional<ChartSpec> chart;
  switch (item.subType()) {
    case GraphSubType::Contour2D:
    case GraphSubType::Contour3D:
      chart = contourChart(item, survey, settings, work);
      break;
    case GraphSubType::AreaPlot:
      chart = areaChart(item, survey, settings);
      break;
    case GraphSubType::CrossSection:
      chart = crossSectionChart(survey, item, settings.unit, nullptr);
      break;
    case GraphSubType::StretchedTrail:
      chart = stretchedTrailChart(survey, item, settings.unit);
      break;
    case GraphSubType::Scatter3D:
      chart = scatterGraphChart(survey, item, settings.unit);
      break;
    // Survey trails, access-point plots and unknown subtypes produce no chart. Every other case
    // sets one, which is why the lines below can dereference it.
    default:
      return std::nullopt;
  }
  // Monochrome applies only to report pictures; other targets keep their colours even when the
  // settings ask for monochrome.
  applyGraphLook(*chart, graphLookOf(item, title, settings.monochrome && target == GraphTarget::Report));
  // The view follows the chart's dimension, not the subtype, so every builder that returns a 3D
  // chart gets the item's angle and height.
  if (chart->dimension == ChartDimension::ThreeD) apply3DView(*chart, item);
  if (timings != nullptr) timings->analysisMs += millisecondsSince(start);
  return chart;
}

ProducedGraph produceGraph(const GraphKeys& item, std::string_view title, const Survey& survey, const GraphSettings& settings, int width,
                           int height, GraphTarget target, Job& job) {
  ProducedGraph produced;
  // The three steps are the chart's data, the map (counted even when no map is used) and the
  // drawing.
  job.setSteps(3);
  if (job.cancelled()) {
    produced.cancelled = true;
    return produced;
  }
  // The graph's messages are returned to the caller, in the order they
  // arise.
  const MessageSink collect = [&produced](const std::string& message) { produced.messages.push_back(message); };
  GraphSettings collecting = settings;
  collecting.showMessage = collect;

  // The chart's data fills the first step; a contour graph's grid looks for
  // a cancel while it is computed.
  Job data = job.part();
  std::optional<ChartSpec> chart = graphChart(item, title, survey, collecting, target, &produced.timings, &data);
  if (job.cancelled()) {
    produced.cancelled = true;
    return produced;
  }
  data.finish();
  if (job.cancelled()) {
    produced.cancelled = true;
    return produced;
  }
  // A subtype without a chart returns no picture and no message, with only its first step spent.
  if (!chart) return produced;
  if (const auto background = surveyMapBackground(item, settings)) {
    const Clock::time_point loading = Clock::now();
    std::optional<SurveyMap> map = loadSurveyMap(settings.mapImagePath, survey.calibration, collect,
                                                 settings.installDirectory, settings.mapCache.get());
    // The loading time is counted even when no map is found.
    produced.timings.mapMs += millisecondsSince(loading);
    job.step();
    if (job.cancelled()) {
      produced.cancelled = true;
      return produced;
    }
    if (map) {
      SurveyMapLook look;
      // Type 5 keeps the map's aspect ratio; type 4 does not.
      look.keepAspectRatio = *background == 5;
      // Filled contours would hide a map drawn under them: it is blended
      // into the drawn chart instead.
      look.overlay = item.subType() == GraphSubType::Contour2D && item.contourStyle == 1;
      // The percentage is passed on as stored, without a range check here.
      look.overlayOptions.mapWeightPercent = item.transOverlayPercent;
      look.overlayOptions.transparentBackground = item.transBackgroundTransparent;
      look.overlayOptions.autoDetect = item.transAutoDetect;
      const Clock::time_point start = Clock::now();
      auto rendered =
          renderChartWithSurveyMap(*chart, width, height, *map, survey.calibration, settings.unit, look, collect);
      produced.timings.drawingMs += millisecondsSince(start);
      // On success the drawing step is counted here. On failure, control falls through to the
      // plain renderChart, which takes the same step instead.
      if (rendered) {
        produced.picture = std::move(rendered.value().image);
        produced.mapOverlay = look.overlay;
        job.step();
        return produced;
      }
      // Messages of the map were collected; the chart is drawn without it.
    }
  } else {
    // With no map background, the map step is counted as done.
    job.step();
  }
  const Clock::time_point start = Clock::now();
  // Reached when there is no map background, or when the map failed to load or to be drawn with
  // the chart.
  auto rendered = renderChart(*chart, width, height);
  produced.timings.drawingMs += millisecondsSince(start);
  job.step();
  if (!rendered) {
    // A failed drawing leaves the picture empty, and its reason becomes the last message.
    collect(rendered.error());
    return produced;
  }
  produced.picture = std::move(rendered.value().image);
  return produced;
}

ProducedGraph produceGraph(const GraphKeys& item, std::string_view title, const Survey& survey, const GraphSettings& settings, int width,
                           int height, GraphTarget target) {
  // A job of its own, for callers that track neither progress nor cancels.
  Job job;
  return produceGraph(item, title, survey, settings, width, height, target, job);
}

}  // namespace corvanta
