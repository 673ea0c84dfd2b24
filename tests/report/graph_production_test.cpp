#include "graphs/graph_production.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "chart/chart_renderer.h"
#include "common/byte_stream.h"
#include "imaging/image_codec.h"
#include "graphs/graph_interaction.h"
#include "report/output/report_generator.h"
#include "report/document/report_template.h"
#include "report_test_support.h"
#include "support/image_pixels.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

constexpr double kMmPerFoot = 304.8;

struct ApSite {
  double xFeet;
  double yFeet;
};

// A survey of 11 x 11 points 10 feet apart over 0..100 feet, with two access
// points whose signal falls by half a dB per foot. Each point is associated
// with the stronger one and hears the other.
Survey twoAccessPointSurvey(bool withSweeps = false) {
  Survey survey;
  survey.accessPoints = {{"00:11:22:33:44:55/Ch1", "office", 2, 1}, {"00:11:22:33:44:66/Ch11", "office", 2, 1}};
  const std::vector<ApSite> sites = {{20, 20}, {80, 70}};
  std::int32_t id = 0;
  for (int row = 0; row <= 10; ++row) {
    for (int column = 0; column <= 10; ++column) {
      DataPoint point;
      point.position = {static_cast<std::int32_t>(column * 10 * kMmPerFoot),
                        static_cast<std::int32_t>(row * 10 * kMmPerFoot)};
      point.id = id++;
      point.flags = kFlagWifi;
      std::vector<int> signal;
      for (const ApSite& site : sites) {
        const double distance = std::hypot(column * 10 - site.xFeet, row * 10 - site.yFeet);
        signal.push_back(static_cast<int>(-30 - 0.5 * distance));
      }
      const int strongest = signal[0] >= signal[1] ? 0 : 1;
      point.associatedAp = strongest;
      point.signalDbm = static_cast<std::int16_t>(signal[strongest]);
      point.noiseDbm = -95;
      point.channel = strongest == 0 ? 1 : 11;
      point.rateMbps = 54;
      ApReading other;
      other.apNumber = 1 - strongest;
      other.signalDbm = signal[1 - strongest];
      other.noiseDbm = -95;
      other.channel = strongest == 0 ? 11 : 1;
      other.rateMbps = 24;
      point.readings.push_back(other);
      if (withSweeps) {
        point.flags |= kFlagSpectrum;
        SpectrumSweep sweep;
        sweep.amplitudesDbm.assign(kSweepBins24, static_cast<std::int8_t>(-100 + row * 3));
        point.sweep24.emplace(sweep);
      }
      survey.points.push_back(point);
    }
  }
  survey.nextPointId = id;
  return survey;
}

// Pixels of `colour` inside the plot rectangle (the drawing library may
// round a channel by one or two).
std::size_t pixelsInside(const Image& image, const PlotRect& rect, Bgra colour) {
  std::size_t count = 0;
  for (int y = rect.top; y <= rect.bottom; ++y) {
    for (int x = rect.left; x <= rect.right; ++x) {
      const Bgra pixel = image.pixel(x, y);
      const auto near = [](std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) <= 2; };
      if (near(pixel.r, colour.r) && near(pixel.g, colour.g) && near(pixel.b, colour.b)) ++count;
    }
  }
  return count;
}

std::set<std::uint32_t> distinctColours(const Image& image) {
  std::set<std::uint32_t> colours;
  for (const Bgra& pixel : testing::pixelsOf(image)) {
    colours.insert(static_cast<std::uint32_t>(pixel.r) | static_cast<std::uint32_t>(pixel.g) << 8 |
                   static_cast<std::uint32_t>(pixel.b) << 16);
  }
  return colours;
}

TEST(GraphLook, MapsTheItemsKeysOntoChartRoles) {
  GraphItem item(GraphSubType::Contour2D, "Signal");
  item.subtitle = "Floor 2";
  item.gridXAxis = false;
  item.gridStyle = 2;
  item.fontSize = 2;
  item.legend = 4;
  item.borderStyle = 2;
  item.frameBackgroundType = 3;
  item.frameBackground = 0x0000FF;
  item.frameBackgroundTo = 0xFF0000;
  item.graphBackgroundType = 1;
  item.graphBackgroundTexture = 7;
  const GraphLook look = graphLookOf(item, item.title, true);
  EXPECT_EQ(look.title, "Signal");
  EXPECT_EQ(look.subtitle, "Floor 2");
  EXPECT_FALSE(look.gridXAxis);
  EXPECT_TRUE(look.gridYAxis);
  EXPECT_EQ(look.gridStyle, GridStyle::Dotted);
  EXPECT_EQ(look.fontSize, ChartFontSize::Large);
  EXPECT_EQ(look.legend, LegendPosition::Right);
  EXPECT_EQ(look.border, ChartBorder::DropShadow);
  EXPECT_EQ(look.frameBackground.kind, BackgroundKind::HorizontalGradient);
  EXPECT_EQ(look.frameBackground.colour, Bgra::rgb(255, 0, 0));
  EXPECT_EQ(look.frameBackground.gradientTo, Bgra::rgb(0, 0, 255));
  EXPECT_EQ(look.graphBackground.kind, BackgroundKind::Texture);
  EXPECT_EQ(look.graphBackground.texture, 7);
  EXPECT_TRUE(look.monochrome);
}

TEST(GraphLook, ValuesOutsideTheChoicesTakeTheDefaults) {
  GraphItem item(GraphSubType::Contour2D, "Signal");
  item.gridStyle = 9;
  item.fontSize = -1;
  item.legend = 17;
  item.borderStyle = 4;
  item.graphBackgroundType = 5;  // the survey map: solid underneath
  item.graphBackgroundTexture = 40;
  item.frameBackground = static_cast<std::int32_t>(kNoColour);
  const GraphLook defaults;
  const GraphLook look = graphLookOf(item, item.title, false);
  EXPECT_EQ(look.gridStyle, defaults.gridStyle);
  EXPECT_EQ(look.fontSize, defaults.fontSize);
  EXPECT_EQ(look.legend, defaults.legend);
  EXPECT_EQ(look.border, defaults.border);
  EXPECT_EQ(look.graphBackground.kind, BackgroundKind::Solid);
  EXPECT_EQ(look.frameBackground.colour, defaults.frameBackground.colour);
}

TEST(GraphProduction, FigureShapes) {
  EXPECT_EQ(figureShapeOf(GraphSubType::Contour2D), FigureShape::Square);
  EXPECT_EQ(figureShapeOf(GraphSubType::Contour3D), FigureShape::Square);
  EXPECT_EQ(figureShapeOf(GraphSubType::Scatter3D), FigureShape::Square);
  EXPECT_EQ(figureShapeOf(GraphSubType::AreaPlot), FigureShape::Square);
  EXPECT_EQ(figureShapeOf(GraphSubType::CrossSection), FigureShape::Wide);
  EXPECT_EQ(figureShapeOf(GraphSubType::StretchedTrail), FigureShape::Wide);
}

TEST(GraphProduction, SurveyTrailAndAccessPointPlotDrawNothing) {
  const Survey survey = twoAccessPointSurvey();
  for (GraphSubType subType : {GraphSubType::SurveyTrail, GraphSubType::AccessPointPlot}) {
    const GraphItem item(subType, "Nothing");
    EXPECT_FALSE(produceGraph(item, item.title, survey, {}, 400, 400, GraphTarget::Report).picture);
  }
}

TEST(GraphProduction, FilledContourShowsItsLegendColoursInsideThePlot) {
  const Survey survey = twoAccessPointSurvey();
  GraphItem item(GraphSubType::Contour2D, "Signal Level");
  item.apsToInclude = "All";
  item.labelDataPointsChoice = 1;
  item.estimateApLocation = false;
  const GraphSettings settings;
  const auto chart = graphChart(item, item.title, survey, settings, GraphTarget::Report);
  ASSERT_TRUE(chart);
  ASSERT_EQ(chart->dimension, ChartDimension::TwoD);
  EXPECT_EQ(chart->contour.style, ContourStyle::Filled);
  EXPECT_EQ(chart->mainTitle, "Signal Level");
  EXPECT_EQ(chart->legend, LegendPosition::Left);
  // The graph covers the survey's 0..100 feet.
  ASSERT_TRUE(chart->xRange);
  EXPECT_LE(chart->xRange->min, 0.0);
  EXPECT_GE(chart->xRange->max, 100.0);

  auto rendered = renderChart(*chart, 600, 600);
  ASSERT_TRUE(rendered);
  const ProducedGraph produced = produceGraph(item, item.title, survey, settings, 600, 600, GraphTarget::Report);
  ASSERT_TRUE(produced.picture);
  EXPECT_EQ(produced.picture->width(), 600);
  EXPECT_EQ(produced.picture->height(), 600);
  // The bands' colours fill most of the plot, several of them visibly.
  const PlotRect& plot = rendered.value().plotRect;
  const std::size_t area = static_cast<std::size_t>(plot.right - plot.left + 1) * (plot.bottom - plot.top + 1);
  std::size_t banded = 0;
  int coloursSeen = 0;
  for (std::uint32_t colour : std::set<std::uint32_t>(chart->contour.paletteBgr.begin(), chart->contour.paletteBgr.end())) {
    const std::size_t count = pixelsInside(*produced.picture, plot, bgraFromWindowsColour(colour));
    banded += count;
    if (count > area / 100) ++coloursSeen;
  }
  EXPECT_GT(banded, area * 6 / 10);
  EXPECT_GE(coloursSeen, 4);
}

TEST(GraphProduction, ContourLinesAndThe3DSurfaceFollowTheirKeys) {
  const Survey survey = twoAccessPointSurvey();
  GraphItem lines(GraphSubType::Contour2D, "Lines");
  lines.contourStyle = 0;
  lines.labelDataPointsChoice = 0;
  auto chart = graphChart(lines, lines.title, survey, {}, GraphTarget::Screen);
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->contour.style, ContourStyle::Lines);
  EXPECT_TRUE(chart->labelDataPoints);

  GraphItem surface(GraphSubType::Contour3D, "Surface");
  surface.contourSurface = 1;
  surface.wireFrameColour = static_cast<std::int32_t>(kNoColour);
  surface.surfaceColour = 0x0000FF;
  surface.includeSkirtChoice = 0;
  surface.shadingStyleChoice = 0;
  surface.contour2DLocation = 2;
  surface.contour2DStyle = 1;
  surface.viewAngle = 370;
  surface.viewHeight = 500;
  surface.xyAxisBackground = 0x00FF00;
  chart = graphChart(surface, surface.title, survey, {}, GraphTarget::Screen);
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->dimension, ChartDimension::ThreeD);
  EXPECT_EQ(chart->surface.style, SurfaceStyle::Solid);
  // A solid surface without a wireframe colour draws its mesh in the
  // surface colour.
  ASSERT_TRUE(chart->surface.wireframeColour);
  EXPECT_EQ(*chart->surface.wireframeColour, Bgra::rgb(255, 0, 0));
  EXPECT_TRUE(chart->surface.skirt);
  EXPECT_TRUE(chart->surface.whiteShading);
  EXPECT_EQ(chart->surface.projection, ProjectionPlace::Bottom);
  EXPECT_EQ(chart->surface.projectionStyle, ProjectionStyle::Surface);
  EXPECT_EQ(chart->surface.viewAngleDeg, 10);
  EXPECT_EQ(chart->surface.viewHeight, 50);
  ASSERT_TRUE(chart->surface.floorColour);
  EXPECT_EQ(*chart->surface.floorColour, Bgra::rgb(0, 255, 0));
  EXPECT_FALSE(chart->surface.wallColour);
  EXPECT_EQ(chart->zAxisLabel, "Signal Level");

  const ProducedGraph produced = produceGraph(surface, surface.title, survey, {}, 500, 500, GraphTarget::Screen);
  ASSERT_TRUE(produced.picture);
  EXPECT_GT(distinctColours(*produced.picture).size(), 10u);
}

TEST(GraphProduction, MonochromeOnlyInReportsWhenTheSettingAsks) {
  const Survey survey = twoAccessPointSurvey();
  const GraphItem item(GraphSubType::Contour2D, "Signal");
  GraphSettings settings;
  settings.monochrome = true;
  EXPECT_TRUE(graphChart(item, item.title, survey, settings, GraphTarget::Report)->monochrome);
  EXPECT_FALSE(graphChart(item, item.title, survey, settings, GraphTarget::Screen)->monochrome);
  settings.monochrome = false;
  EXPECT_FALSE(graphChart(item, item.title, survey, settings, GraphTarget::Report)->monochrome);
}

// Inputs read from a file or surveys that do not fit the graph give a
// message or an empty chart, never a crash.
TEST(GraphProduction, BadInputGivesAPictureOrAMessage) {
  struct Case {
    const char* name;
    Survey survey;
    std::function<void(GraphItem&)> change;
  };
  Survey spectrumOnly = twoAccessPointSurvey(true);
  for (DataPoint& point : spectrumOnly.points) point.flags = kFlagSpectrum;
  Survey huge = twoAccessPointSurvey();
  huge.points.back().position = {2000000000, 2000000000};
  const std::vector<Case> cases = {
      {"empty survey", Survey{}, [](GraphItem&) {}},
      {"spectrum-only survey, Wi-Fi graph", spectrumOnly, [](GraphItem&) {}},
      {"Wi-Fi-only survey, spectrum graph", twoAccessPointSurvey(),
       [](GraphItem& item) { item.valueSourceChoice = 1; }},
      {"huge area", huge, [](GraphItem&) {}},
      {"regions 0", twoAccessPointSurvey(), [](GraphItem& item) { item.contourRegions = 0; }},
      {"regions 1000", twoAccessPointSurvey(), [](GraphItem& item) { item.contourRegions = 1000; }},
      {"detail 99", twoAccessPointSurvey(), [](GraphItem& item) { item.detailLevel = 99; }},
      {"value 42", twoAccessPointSurvey(), [](GraphItem& item) { item.valueToPlot = 42; }},
      {"source 7", twoAccessPointSurvey(), [](GraphItem& item) { item.valueSourceChoice = 7; }},
  };
  for (const Case& c : cases) {
    for (GraphSubType subType : {GraphSubType::Contour2D, GraphSubType::Contour3D}) {
      SCOPED_TRACE(std::string(c.name) + (subType == GraphSubType::Contour2D ? " 2D" : " 3D"));
      GraphItem item(subType, "Graph");
      c.change(item);
      item.viewHeight = 500;
      const ProducedGraph produced = produceGraph(item, item.title, c.survey, {}, 300, 300, GraphTarget::Report);
      ASSERT_TRUE(produced.picture);
      EXPECT_EQ(produced.picture->width(), 300);
    }
  }
}

// The graphs of a test report as the report writer takes them, on one
// survey snapshot and with `settings` (null: the defaults), and an HTML
// report of them written into `folder`.
struct GraphReportRun {
  std::vector<std::unique_ptr<ReportItemHtml>> adapters;
  std::vector<ReportHtmlItem*> items;
  ReportRequest request;
};

GraphReportRun graphReportRun(const std::vector<std::unique_ptr<GraphItem>>& graphs, const Survey& survey,
                              const GraphSettings* settings, const testing::TemporaryFolder& folder) {
  GraphReportRun run;
  const auto snapshot = std::make_shared<const Survey>(survey);
  for (const auto& graph : graphs) {
    run.adapters.push_back(std::make_unique<ReportItemHtml>(*graph, snapshot, settings));
    run.items.push_back(run.adapters.back().get());
  }
  run.request.format = ReportFormat::Html;
  run.request.outputPath = folder / "report.html";
  run.request.temporaryDirectory = folder.path();
  return run;
}

// A report draws its graphs' pictures ahead, several at a time: each
// picture must be the one that graph draws alone, named in item order, and
// the graphs' messages must reach the report's thread.
TEST(GraphReport, PicturesDrawnAheadMatchGraphsDrawnAlone) {
  const Survey survey = twoAccessPointSurvey(true);
  std::vector<std::unique_ptr<GraphItem>> graphs;
  graphs.push_back(std::make_unique<GraphItem>(GraphSubType::Contour2D, "Signal"));
  graphs.push_back(std::make_unique<GraphItem>(GraphSubType::SurveyTrail, "Draws nothing"));
  graphs.push_back(std::make_unique<GraphItem>(GraphSubType::Contour3D, "Surface"));
  graphs.push_back(std::make_unique<GraphItem>(GraphSubType::CrossSection, "Section"));
  graphs.push_back(std::make_unique<GraphItem>(GraphSubType::AreaPlot, "Coverage"));
  graphs.push_back(std::make_unique<GraphItem>(GraphSubType::Contour2D, "Interference"));
  graphs.back()->valueSourceChoice = 1;
  graphs.back()->spectrumChannels = "|1|6|11";
  // Graphs on the survey map.
  graphs[0]->graphBackgroundType = 4;
  graphs[4]->graphBackgroundType = 4;

  testing::TemporaryFolder folder;
  std::vector<std::string> messages;
  const std::thread::id reportThread = std::this_thread::get_id();
  bool otherThread = false;
  GraphSettings settings;
  settings.mapImagePath = folder / "no-such-plan.png";
  settings.showMessage = [&](const std::string& message) {
    otherThread = otherThread || std::this_thread::get_id() != reportThread;
    messages.push_back(message);
  };
  GraphReportRun run = graphReportRun(graphs, survey, &settings, folder);
  const std::vector<ReportHtmlItem*>& items = run.items;
  const ReportRequest& request = run.request;
  testing::RecordingSink progress;
  const ReportOutcome outcome = testing::generateWith(items, request, progress);
  ASSERT_EQ(outcome.status.kind, StatusKind::Ok) << outcome.status.message;
  // The text at the start, then one step per item and one per picture
  // drawn ahead.
  std::vector<double> steps{0.0};
  for (int step = 1; step <= 6 + 5; ++step) steps.push_back(step / 11.0);
  testing::expectFractions(progress, steps);
  // The survey was collected without a map, so each graph on the map looks
  // for the placeholder, which the test's installation folder lacks: the
  // two graphs set on the map and the interference graph, whose unset
  // background takes the map the report names.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_FALSE(otherThread);
  for (const std::string& message : messages) EXPECT_NE(message.find("NoFloorPlan.bmp"), std::string::npos);

  const std::string html = testing::fileText(request.outputPath);
  // Pictures are numbered in item order; the graph that draws nothing left
  // no file and no figure.
  const std::vector<std::string> names = {"report0.png", "report2.png", "report3.png", "report4.png", "report5.png"};
  std::size_t position = 0;
  for (const std::string& name : names) {
    const std::size_t found = html.find("src=\"" + name + "\"", position);
    ASSERT_NE(found, std::string::npos) << name;
    position = found;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "report1.png"));

  ReportPageSetup page;
  StringByteSink sink;
  ReportHtmlWriter writer(sink, request.outputPath, page);
  writer.configure(request.imageResolution, ReportOutputMode::Html);
  const std::vector<std::size_t> drawn = {0, 2, 3, 4, 5};
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    const GraphItem& graph = *graphs[drawn[k]];
    SCOPED_TRACE(graph.title);
    const PixelSize size = writer.reportImageSize(figureShapeOf(graph.subType()), graph.orientation);
    GraphSettings quiet = settings;
    quiet.showMessage = nullptr;
    const ProducedGraph alone = produceGraph(graph, graph.title, survey, quiet, size.width, size.height, GraphTarget::Report);
    ASSERT_TRUE(alone.picture);
    auto written = loadImageFile(folder / names[k]);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(testing::pixelsOf(written.value()), testing::pixelsOf(*alone.picture));
  }
}

TEST(GraphReport, ACancelWhileDrawingAheadStopsTheReport) {
  const Survey survey = twoAccessPointSurvey();
  std::vector<std::unique_ptr<GraphItem>> graphs;
  for (int i = 0; i < 6; ++i) graphs.push_back(std::make_unique<GraphItem>(GraphSubType::Contour2D, "Signal"));
  testing::TemporaryFolder folder;
  GraphReportRun run = graphReportRun(graphs, survey, nullptr, folder);
  const std::vector<ReportHtmlItem*>& items = run.items;
  const ReportRequest& request = run.request;
  testing::RecordingSink progress;
  progress.cancelAfterFractions = 1;
  const ReportOutcome outcome = testing::generateWith(items, request, progress);
  EXPECT_EQ(outcome.status.kind, StatusKind::Cancelled);
  // Not every picture was drawn, and nothing is left beside the report.
  EXPECT_LT(progress.fractions.size(), 6u);
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    ADD_FAILURE() << "left behind: " << entry.path();
  }
}

// A graph reports three steps (its data, its survey map, its drawing) and
// looks for a cancel between them, and a contour graph also inside its
// grid: a cancel that arrives while the data of a slow graph is computed
// stops it before anything is drawn.
TEST(GraphProduction, ACancelAfterTheDataStopsTheGraphBeforeItIsDrawn) {
  const Survey survey = twoAccessPointSurvey(true);
  for (const GraphSubType subType : {GraphSubType::Contour2D, GraphSubType::Contour3D, GraphSubType::CrossSection,
                                     GraphSubType::Scatter3D, GraphSubType::StretchedTrail, GraphSubType::AreaPlot}) {
    GraphItem item(subType, "Graph");
    SCOPED_TRACE(item.defaultRowText());
    testing::RecordingSink whole;
    Job wholeJob(whole);
    const ProducedGraph drawn = produceGraph(item, item.title, survey, {}, 300, 300, GraphTarget::Report, wholeJob);
    EXPECT_TRUE(drawn.picture);
    EXPECT_FALSE(drawn.cancelled);
    // A contour graph's grid shows its levels and rows inside the first
    // third; every graph ends its three steps at their thirds.
    const bool contour = item.isContour();
    ASSERT_GE(whole.fractions.size(), 3u);
    EXPECT_EQ(whole.fractions.size() > 3, contour);
    EXPECT_TRUE(std::is_sorted(whole.fractions.begin(), whole.fractions.end()));
    const std::vector<double> ends(whole.fractions.end() - 3, whole.fractions.end());
    EXPECT_NEAR(ends[0], 1.0 / 3, 1e-12);
    EXPECT_NEAR(ends[1], 2.0 / 3, 1e-12);
    EXPECT_NEAR(ends[2], 1.0, 1e-12);

    testing::RecordingSink cancelling;
    cancelling.cancelAfterFractions = 1;
    Job job(cancelling);
    const ProducedGraph stopped = produceGraph(item, item.title, survey, {}, 300, 300, GraphTarget::Report, job);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.picture);
    EXPECT_TRUE(stopped.messages.empty());
    // Nothing after the first fraction: a contour graph stops inside its
    // grid, before the end of the data's third; the others after the data.
    ASSERT_EQ(cancelling.fractions.size(), 1u);
    if (contour) {
      EXPECT_LT(cancelling.fractions[0], 1.0 / 3);
    } else {
      EXPECT_NEAR(cancelling.fractions[0], 1.0 / 3, 1e-12);
    }
  }
}

// The messages of a graph (here: the placeholder map the test's
// installation lacks) come back with the picture; the graph code shows
// nothing itself, so that a window decides where and when they appear.
TEST(GraphProduction, MessagesAreReturnedNotShown) {
  const Survey survey = twoAccessPointSurvey();
  GraphItem item(GraphSubType::Contour2D, "On the map");
  item.graphBackgroundType = 4;
  testing::TemporaryFolder folder;
  std::vector<std::string> shown;
  GraphSettings settings;
  settings.mapImagePath = folder / "no-such-plan.png";
  settings.installDirectory = folder.path();
  settings.showMessage = [&shown](const std::string& message) { shown.push_back(message); };
  const ProducedGraph produced = produceGraph(item, item.title, survey, settings, 300, 300, GraphTarget::Report);
  EXPECT_TRUE(produced.picture) << "drawn without the map";
  EXPECT_TRUE(shown.empty());
  ASSERT_EQ(produced.messages.size(), 1u);
  EXPECT_EQ(produced.messages[0], surveyMapMissingMessage(folder / kPlaceholderMapFileName));
}

// The graphs of a report share its survey map: the file is decoded once
// however many graphs lie on it, and each graph still tells its own
// messages.
TEST(GraphReport, TheSurveyMapIsDecodedOncePerReport) {
  const Survey survey = twoAccessPointSurvey();
  std::vector<std::unique_ptr<GraphItem>> graphs;
  for (int i = 0; i < 3; ++i) {
    graphs.push_back(std::make_unique<GraphItem>(GraphSubType::Contour2D, "Signal " + std::to_string(i)));
    graphs.back()->graphBackgroundType = 4 + i % 2;
  }
  graphs.push_back(std::make_unique<GraphItem>(GraphSubType::AreaPlot, "Coverage"));
  graphs.back()->graphBackgroundType = 4;

  testing::TemporaryFolder folder;
  std::vector<std::string> messages;
  GraphSettings settings;
  settings.mapImagePath = folder / "plan.png";  // the survey has no map: the placeholder is shown
  settings.installDirectory = CORVANTA_SHARE_DIR;
  settings.mapCache = std::make_shared<SurveyMapCache>();
  settings.showMessage = [&messages](const std::string& message) { messages.push_back(message); };
  GraphReportRun run = graphReportRun(graphs, survey, &settings, folder);
  const std::vector<ReportHtmlItem*>& items = run.items;
  const ReportRequest& request = run.request;
  Job job;
  const ReportOutcome outcome = generateReport(items, request, job);
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message;
  EXPECT_EQ(settings.mapCache->decodeCount(), 1);
  EXPECT_EQ(messages, std::vector<std::string>(graphs.size(), kSurveyMapWithoutCollectionMapMessage));
}

// An item's HTML made in memory: the text refers to the picture by the
// name given, and the picture comes with it; no file is made.
TEST(GraphReport, ItemHtmlIsMadeInMemory) {
  const auto survey = std::make_shared<const Survey>(twoAccessPointSurvey());
  testing::TemporaryFolder folder;
  GraphItem graph(GraphSubType::Contour2D, "Signal");
  ReportItemHtml adapter(graph, survey);
  Job job;
  auto rendered = renderItemHtml(adapter, ReportPageSetup{}, folder / "item.html", folder / "item.png", job);
  ASSERT_TRUE(rendered.ok()) << rendered.error().message;
  EXPECT_TRUE(rendered.value().content);
  ASSERT_EQ(rendered.value().pictures.size(), 1u);
  const ItemHtmlPicture& picture = rendered.value().pictures[0];
  EXPECT_EQ(picture.fileName, folder / "item.png");
  EXPECT_GT(picture.image.width(), 0);
  EXPECT_NE(rendered.value().html.find("<img src=\"item.png\""), std::string::npos) << rendered.value().html;
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

  // A cancelled job gives no HTML.
  testing::RecordingSink sink;
  sink.cancelAfterFractions = 0;
  Job cancelled(sink);
  ReportItemHtml again(graph, survey);
  auto stopped = renderItemHtml(again, ReportPageSetup{}, folder / "item.html", folder / "item.png", cancelled);
  ASSERT_FALSE(stopped.ok());
  EXPECT_TRUE(stopped.error().cancelled());

  // Other items have no pictures.
  TextItem text;
  text.text = "words";
  ReportItemHtml textAdapter(text, survey);
  auto words = renderItemHtml(textAdapter, ReportPageSetup{}, folder / "item.html", folder / "item.png", job);
  ASSERT_TRUE(words.ok());
  EXPECT_TRUE(words.value().pictures.empty());
  EXPECT_NE(words.value().html.find("words"), std::string::npos);
}

TEST(GraphInteraction, Dragging3DGraphsTurnsAndRaisesTheView) {
  GraphItem item(GraphSubType::Contour3D, "3D");
  GraphDragState state;
  graphMouseDown(state, 100, 100);
  EXPECT_EQ(graphMouseMove(item, state, 110, 100, true), GraphDragResult::Redraw);
  EXPECT_EQ(item.viewAngle, 88);
  EXPECT_EQ(state.x, 110);
  EXPECT_EQ(graphMouseMove(item, state, 110, 106, true), GraphDragResult::Redraw);
  EXPECT_EQ(item.viewHeight, 1);
  // Below the threshold nothing moves and the start stays.
  EXPECT_EQ(graphMouseMove(item, state, 113, 109, true), GraphDragResult::None);
  EXPECT_EQ(state.x, 110);

  struct Case {
    int angle;
    int height;
    int dx;
    int dy;
    int wantAngle;
    int wantHeight;
  };
  for (const Case& c : {Case{1, 0, 40, 0, 351, 0}, Case{359, 0, -8, 0, 1, 0}, Case{90, 49, 0, 40, 90, 50},
                        Case{90, -49, 0, -40, 90, -50}, Case{0, 0, 7, -7, 359, -1}}) {
    GraphItem scatter(GraphSubType::Scatter3D, "Scatter");
    scatter.viewAngle = c.angle;
    scatter.viewHeight = c.height;
    GraphDragState start;
    graphMouseDown(start, 0, 0);
    graphMouseMove(scatter, start, c.dx, c.dy, true);
    EXPECT_EQ(scatter.viewAngle, c.wantAngle) << c.angle << " " << c.dx;
    EXPECT_EQ(scatter.viewHeight, c.wantHeight) << c.height << " " << c.dy;
  }
}

TEST(GraphInteraction, DraggingMovesACrossSectionWithinTheData) {
  GraphItem eastWest(GraphSubType::CrossSection, "Section");
  eastWest.crossSectionLocationMm = 5000;
  GraphDragState state;
  graphMouseDown(state, 0, 0);
  // A horizontal move does not move an East-West line.
  EXPECT_EQ(graphMouseMove(eastWest, state, 20, 0, true), GraphDragResult::None);
  EXPECT_EQ(graphMouseMove(eastWest, state, 0, 10, true, CrossSectionDragRange{0, 10000}),
            GraphDragResult::Reproduce);
  EXPECT_EQ(eastWest.crossSectionLocationMm, 5000 - 760);
  graphMouseMove(eastWest, state, 0, -1000, true, CrossSectionDragRange{0, 10000});
  EXPECT_EQ(eastWest.crossSectionLocationMm, 10000);

  GraphItem northSouth(GraphSubType::CrossSection, "Section");
  northSouth.crossSectionOrientation = 1;
  graphMouseDown(state, 0, 0);
  EXPECT_EQ(graphMouseMove(northSouth, state, 5, 0, true, CrossSectionDragRange{-1000, 1000}),
            GraphDragResult::Reproduce);
  EXPECT_EQ(northSouth.crossSectionLocationMm, 380);

  // Without the property page, or on a 2D graph, the mouse does nothing.
  GraphItem flat(GraphSubType::Contour2D, "2D");
  graphMouseDown(state, 0, 0);
  EXPECT_EQ(graphMouseMove(flat, state, 50, 50, true), GraphDragResult::None);
  EXPECT_EQ(graphMouseMove(eastWest, state, 50, 50, false), GraphDragResult::None);
}

TEST(ReportTemplate, HoldsEveryKindAUserStartsFrom) {
  const Survey survey = twoAccessPointSurvey(true);
  ReportTemplateRequest request;
  request.surveyFile = "site.cvs";
  request.mapImage = "plan.png";
  request.unit = DisplayUnit::Metres;
  const CReportDoc document = makeTemplateReport(survey, request);
  EXPECT_EQ(document.properties().surveyFile, "site.cvs");
  EXPECT_EQ(document.properties().mapImage, "plan.png");

  std::vector<std::string> titles;
  std::multiset<GraphSubType> subTypes;
  for (std::size_t row = 1; row < document.rowCount(); ++row) {
    const ReportItem& item = document.item(row);
    titles.push_back(item.title);
    if (const auto* graph = dynamic_cast<const GraphItem*>(&item)) subTypes.insert(graph->subType());
  }
  EXPECT_EQ(document.item(1).kind(), ReportItemKind::TitlePage);
  EXPECT_EQ(document.item(2).kind(), ReportItemKind::Details);
  // Signal, SNR, noise, one per access point, and two interference graphs.
  EXPECT_EQ(subTypes.count(GraphSubType::Contour2D), 3u + 2u + 2u);
  EXPECT_EQ(subTypes.count(GraphSubType::AreaPlot), 2u);
  EXPECT_EQ(subTypes.count(GraphSubType::CrossSection), 1u);
  EXPECT_EQ(subTypes.count(GraphSubType::Contour3D), 1u);
  EXPECT_EQ(subTypes.count(GraphSubType::StretchedTrail), 1u);
  EXPECT_EQ(subTypes.count(GraphSubType::Scatter3D), 1u);
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Signal Level of AP#1: office"), titles.end());

  // The cross section runs through the middle of the points from south to
  // north, and each access point's graph selects it alone.
  for (std::size_t row = 1; row < document.rowCount(); ++row) {
    const auto* graph = dynamic_cast<const GraphItem*>(&document.item(row));
    if (graph == nullptr) continue;
    if (graph->subType() == GraphSubType::CrossSection) {
      EXPECT_EQ(graph->crossSectionLocationMm, static_cast<std::int32_t>(50 * kMmPerFoot));
      EXPECT_EQ(graph->cellSizeMm, 1500);  // wider than the default metre, so the line holds together
    }
    if (graph->title == "Signal Level of AP#0: office") {
      EXPECT_EQ(graph->apsToInclude, "00:11:22:33:44:55/Ch1");
      EXPECT_TRUE(graph->estimateApLocation);
    }
  }

  // It is a report file like any other: it reads back as written.
  const std::string text = document.text(request.now);
  MemoryByteSource source(text);
  auto reread = CReportDoc::openFrom(source, {});
  ASSERT_TRUE(reread) << reread.error().message;
  EXPECT_EQ(reread.value().rowCount(), document.rowCount());
  EXPECT_EQ(reread.value().text(request.now), text);
}

TEST(ReportTemplate, ASurveyWithoutDataGetsOnlyTheTextItems) {
  const CReportDoc document = makeTemplateReport(Survey{}, {});
  ASSERT_EQ(document.rowCount(), 3u);
  EXPECT_EQ(document.item(1).kind(), ReportItemKind::TitlePage);
  EXPECT_EQ(document.item(2).kind(), ReportItemKind::Details);
}

}  // namespace
}  // namespace corvanta
