#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/graph_options.h"
#include "chart/chart_model.h"
#include "common/job.h"
#include "common/survey.h"
#include "imaging/image.h"
#include "graphs/contour_graph.h"
#include "graphs/graph_keys.h"
#include "graphs/survey_map.h"

namespace corvanta {

// What a graph is drawn with besides its own keys: the program's settings
// and the report's survey map. The report program fills it from its
// settings and the report's properties item; the command line from its
// options.
struct GraphSettings {
  DisplayUnit unit = DisplayUnit::Feet;
  // The report's survey map image ("FloorPlanImageReport"); empty: none.
  std::string mapImagePath;
  // The report file: the pictures of title pages and image items are
  // looked up beside it (fileBesideReport()); empty: a report not saved
  // yet, whose relative names are taken from the working folder.
  std::string reportPath;
  // The installation folder ("InstallDir"), where the placeholder map
  // picture "NoFloorPlan.bmp" lives.
  std::string installDirectory = ".";
  // The setting "Monochrome": report pictures are drawn in greys.
  bool monochrome = false;
  // Shows a message to the user (a message box in the report program, a
  // line on stderr in the command line). May be empty: messages are
  // dropped. produceGraph() does not call it: it returns its messages.
  std::function<void(const std::string&)> showMessage;
  // The survey maps decoded so far by the job these graphs belong to (a
  // report run), shared by its graphs; null: each graph decodes its map.
  std::shared_ptr<SurveyMapCache> mapCache;
};

// Where a graph goes: the item view on screen, or a report's picture.
// Monochrome drawing applies to reports only.
enum class GraphTarget { Screen, Report };

// Where the time of one graph went, in milliseconds: collecting and
// interpolating the data, drawing the chart, and laying the survey map
// under or into it.
struct GraphTimings {
  double analysisMs = 0.0;
  double drawingMs = 0.0;
  double mapMs = 0.0;
};

struct ProducedGraph {
  // The picture; none for the subtypes that draw nothing (survey trail,
  // access-point plot) and when the chart could not be drawn.
  std::optional<Image> picture;
  // The picture is a chart with the survey map blended into its plot area.
  bool mapOverlay = false;
  GraphTimings timings;
  // What the user is to be told about the drawing (a map that cannot be
  // read, an area too large to graph, a picture too large to draw), in
  // order: the caller shows them.
  std::vector<std::string> messages;
  // The job was cancelled: the graph stopped early and has no picture.
  bool cancelled = false;
};

// The look every graph shares, from the item's keys: titles, grid lines,
// font, legend, border, frame and graph backgrounds (a survey-map
// background type is drawn with the solid graph colour underneath) and
// foregrounds. Out-of-range values read from a file fall back to the
// defaults of a new graph.
GraphLook graphLookOf(const GraphKeys& item, std::string_view title, bool monochrome);

// The chart of a graph: the subtype's data and settings with the common
// look, before any survey map. Nothing for the subtypes that draw nothing.
// Messages (an area too large to graph) go to settings.showMessage; the
// chart then shows its axes without data.
//
// `job` (may be null) covers the chart's data: a contour graph's grid shows
// its progress there and stops on a cancel; the chart is then not to be
// drawn.
std::optional<ChartSpec> graphChart(const GraphKeys& item, std::string_view title, const Survey& survey, const GraphSettings& settings,
                                    GraphTarget target, GraphTimings* timings = nullptr, Job* job = nullptr);

// Draws a graph at width x height pixels, with the survey map of a 2D
// contour graph or an area plot when its background asks for one. Reads
// only its arguments, so graphs of one snapshot may be drawn on several
// threads at once.
//
// Progress: three steps (the chart's data, the survey map, the drawing).
// A cancel is noticed between them and, for a contour graph, inside the
// computation of its grid, so that a graph whose data takes long stops
// before it is drawn: the result is then `cancelled`, without a picture.
ProducedGraph produceGraph(const GraphKeys& item, std::string_view title, const Survey& survey, const GraphSettings& settings,
                           int width, int height, GraphTarget target, Job& job);
// As above, for a job of its own that shows nothing and is never cancelled.
ProducedGraph produceGraph(const GraphKeys& item, std::string_view title, const Survey& survey, const GraphSettings& settings,
                           int width, int height, GraphTarget target);

}  // namespace corvanta
