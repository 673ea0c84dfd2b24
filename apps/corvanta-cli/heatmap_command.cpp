// corvanta-cli heatmap SURVEY.cvs -o OUT.png [options]: a 2D contour graph
// of one value, made exactly as a report's 2D contour graph with default
// options would make it, without a report file.
#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/ap_location.h"
#include "analysis/contour_scale.h"
#include "analysis/graph_options.h"
#include "analysis/value_grid.h"
#include "chart/chart_renderer.h"
#include "commands.h"
#include "common/atomic_file.h"
#include "common/survey_file.h"
#include "imaging/png_codec.h"
#include "report/contour_graph.h"
#include "spectrum/channel_selection.h"

namespace corvanta::cli {
namespace {

struct HeatmapOptions {
  std::string input;
  std::string output;
  ValueKind value = ValueKind::SignalLevel;
  std::optional<SpectrumReduction> spectrum;
  std::string channels;
  std::string frequencies;
  bool ignore24 = false;
  bool ignore5 = false;
  std::string aps = "Associated";
  CellSamples cells = CellSamples::StrongestAccessPoint;
  int detail = 13;
  int regions = 10;
  DisplayUnit units = DisplayUnit::Feet;
  std::string area;
  std::string zRange;
  std::string size = "800x800";
  bool estimate = false;
  std::string gridCsv;
};

// Numbers separated by `separator`, each a whole number; nothing when the
// text is not exactly `count` of them.
std::optional<std::vector<std::int32_t>> parseIntegers(const std::string& text, char separator, std::size_t count) {
  std::vector<std::int32_t> numbers;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, separator)) {
    if (field.empty()) return std::nullopt;
    std::size_t used = 0;
    long long value = 0;
    try {
      value = std::stoll(field, &used, 10);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    if (used != field.size() || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    numbers.push_back(static_cast<std::int32_t>(value));
  }
  if (!text.empty() && text.back() == separator) return std::nullopt;
  if (numbers.size() != count) return std::nullopt;
  return numbers;
}

// The option values that CLI11 cannot check alone; a message for the first
// that is wrong.
std::optional<std::string> buildGraphOptions(const HeatmapOptions& in, GraphOptions& options, int& width, int& height) {
  options.displayUnit = in.units;
  options.valueToPlot = in.value;
  options.apsToInclude = in.aps;
  options.dataPointsIncluded = in.cells;
  options.detailLevel = in.detail;
  options.contour.regions = in.regions;
  if (in.spectrum) {
    options.source = ValueSource::Spectrum;
    options.spectrumReduction = *in.spectrum;
    options.spectrum.ignore24 = in.ignore24;
    options.spectrum.ignore5 = in.ignore5;
    if (!in.channels.empty() && !in.frequencies.empty()) return "--channels and --freq cannot be used together";
    if (!in.frequencies.empty()) {
      const auto range = parseIntegers(in.frequencies, '-', 2);
      if (!range || (*range)[0] <= 0 || (*range)[1] <= 0) {
        return "--freq must be a range of MHz such as 2412-2432, not \"" + in.frequencies + "\"";
      }
      options.spectrum.startMhz = std::min((*range)[0], (*range)[1]);
      options.spectrum.endMhz = std::max((*range)[0], (*range)[1]);
    } else {
      const std::string channels = in.channels.empty() ? "1,6,11" : in.channels;
      const auto numbers = parseIntegers(channels, ',', static_cast<std::size_t>(std::count(channels.begin(), channels.end(), ',') + 1));
      if (!numbers) return "--channels must be channel numbers such as 1,6,11, not \"" + channels + "\"";
      const std::vector<int> list(numbers->begin(), numbers->end());
      options.spectrum.channels = formatChannelSelection(list);
      if (parseChannelSelection(options.spectrum.channels).size() != list.size()) {
        return "--channels holds a channel that does not exist or is repeated: \"" + channels + "\"";
      }
    }
    if (!selectionAcceptable(options.spectrum)) return "the spectrum selection leaves no channel to graph";
  } else if (!in.channels.empty() || !in.frequencies.empty() || in.ignore24 || in.ignore5) {
    return "--channels, --freq, --ignore-24 and --ignore-5 need --spectrum";
  }
  if (!in.area.empty()) {
    const auto area = parseIntegers(in.area, ',', 4);
    if (!area) return "--area must be XMIN,XMAX,YMIN,YMAX in millimetres, not \"" + in.area + "\"";
    options.graphSize = GraphSize::UserDefined;
    options.xAxisRangeMinMm = (*area)[0];
    options.xAxisRangeMaxMm = (*area)[1];
    options.yAxisRangeMinMm = (*area)[2];
    options.yAxisRangeMaxMm = (*area)[3];
  }
  if (!in.zRange.empty()) {
    const auto z = parseIntegers(in.zRange, ',', 2);
    if (!z) return "--z-range must be LOW,HIGH in whole units of the value, not \"" + in.zRange + "\"";
    options.zAxisRangeMin = (*z)[0];
    options.zAxisRangeMax = (*z)[1];
  }
  const auto size = parseIntegers(in.size, 'x', 2);
  if (!size || (*size)[0] < 1 || (*size)[1] < 1 || (*size)[0] > kMaxChartSidePx || (*size)[1] > kMaxChartSidePx) {
    return "--size must be WIDTHxHEIGHT with each side 1 to " + std::to_string(kMaxChartSidePx) + ", not \"" + in.size +
           "\"";
  }
  width = (*size)[0];
  height = (*size)[1];
  return std::nullopt;
}

std::string titleOf(const GraphOptions& options) {
  if (options.source == ValueSource::Spectrum) {
    return options.spectrumReduction == SpectrumReduction::Maximum ? "Max Interference" : "Average Interference";
  }
  return valueAxisName(static_cast<int>(options.valueToPlot));
}

std::string subtitleOf(const GraphOptions& options) {
  if (options.source == ValueSource::Spectrum) return selectionSummary(options.spectrum);
  std::string text = "APs: " + (options.apsToInclude.empty() ? std::string("All") : options.apsToInclude);
  text += options.dataPointsIncluded == CellSamples::StrongestAccessPoint ? ", strongest AP in each cell"
                                                                         : ", all APs in each cell";
  return text;
}

std::string gridCsvText(const ValueGrid& grid) {
  std::string text = "gx,gy,gz\n";
  char line[96];
  for (std::size_t i = 0; i < grid.gz.size(); ++i) {
    std::snprintf(line, sizeof line, "%.9g,%.9g,%.9g\n", static_cast<double>(grid.gx[i]), static_cast<double>(grid.gy[i]),
                  static_cast<double>(grid.gz[i]));
    text += line;
  }
  return text;
}

}  // namespace

Action addHeatmapCommand(CLI::App& app) {
  auto in = std::make_shared<HeatmapOptions>();
  CLI::App* command = app.add_subcommand("heatmap", "Draw a 2D contour graph of one value of a survey as a PNG picture");
  command->add_option("survey", in->input, "Survey file (.cvs)")->required();
  command->add_option("-o,--output", in->output, "PNG file to write")->required();
  const std::map<std::string, ValueKind> values{{"snr", ValueKind::SignalToNoise},
                                                {"signal", ValueKind::SignalLevel},
                                                {"noise", ValueKind::NoiseLevel},
                                                {"rx-errors", ValueKind::ReceiveErrors},
                                                {"tx-errors", ValueKind::TransmitErrors},
                                                {"collisions", ValueKind::Collisions},
                                                {"multi-collisions", ValueKind::MultipleCollisions},
                                                {"rtt", ValueKind::RoundTripTime}};
  auto* value = command->add_option("--value", in->value, "Wi-Fi value to graph (default signal)")
                    ->transform(CLI::CheckedTransformer(values, CLI::ignore_case));
  const std::map<std::string, SpectrumReduction> reductions{{"max", SpectrumReduction::Maximum},
                                                            {"avg", SpectrumReduction::Average}};
  command->add_option("--spectrum", in->spectrum, "Graph spectrum interference instead: max or avg")
      ->transform(CLI::CheckedTransformer(reductions, CLI::ignore_case))
      ->excludes(value);
  command->add_option("--channels", in->channels, "Channels of the spectrum graph, e.g. 1,6,11 (the default)");
  command->add_option("--freq", in->frequencies, "Frequency range of the spectrum graph in MHz, e.g. 2412-2432");
  command->add_flag("--ignore-24", in->ignore24, "Leave out the 2.4 GHz channels");
  command->add_flag("--ignore-5", in->ignore5, "Leave out the 5 GHz channels");
  command->add_option("--aps", in->aps,
                      "Access points: All, Associated (default), Non-Associated, Networked, Non-Networked, or keys "
                      "separated by blanks");
  const std::map<std::string, CellSamples> cells{{"strongest", CellSamples::StrongestAccessPoint},
                                                 {"all", CellSamples::All}};
  command->add_option("--cells", in->cells, "Samples kept per grid cell: strongest (default) or all")
      ->transform(CLI::CheckedTransformer(cells, CLI::ignore_case));
  command->add_option("--detail", in->detail, "Detail level 1 (low) to 25 (high), default 13")
      ->check(CLI::Range(1, 25));
  command->add_option("--regions", in->regions, "Contour regions 1 to 255, default 10")->check(CLI::Range(1, 255));
  const std::map<std::string, DisplayUnit> units{{"feet", DisplayUnit::Feet}, {"metres", DisplayUnit::Metres},
                                                 {"meters", DisplayUnit::Metres}};
  command->add_option("--units", in->units, "Display unit: feet (default) or metres")
      ->transform(CLI::CheckedTransformer(units, CLI::ignore_case));
  command->add_option("--area", in->area, "Graphed area XMIN,XMAX,YMIN,YMAX in millimetres");
  command->add_option("--z-range", in->zRange, "Value range LOW,HIGH (e.g. -90,-30 for signal)");
  command->add_option("--size", in->size, "Picture size WIDTHxHEIGHT, default 800x800");
  command->add_flag("--estimate", in->estimate,
                    "Mark the estimated access-point location (one access point only) and print it");
  command->add_option("--grid-csv", in->gridCsv, "Also write the graphed grid as CSV (gx,gy,gz)");

  return [in]() {
    GraphOptions options;
    int width = 0;
    int height = 0;
    if (const auto problem = buildGraphOptions(*in, options, width, height)) {
      std::fflush(stdout);
      std::fprintf(stderr, "corvanta-cli heatmap: %s\n", problem->c_str());
      return kExitUsage;
    }
    const SurveyReadResult read = readSurveyFile(in->input, SurveyFlavour::ReportProgram);
    if (!read) return refuse(in->input, readFailureText(read.error()));
    warnIfCutShort(in->input, read.value().truncation);
    const Survey& survey = read.value().survey;

    const GraphedArea area = computeGraphedArea(options, survey);
    auto grid = computeValueGrid(options, survey, area);
    if (!grid) return refuse(in->input, gridErrorMessage(grid.error()));
    if (grid.value().sampleCount == 0) {
      std::fprintf(stderr, "corvanta-cli: %s: warning: no data point matches the selection; the graph is flat\n",
                   in->input.c_str());
    }
    const ContourScale scale = computeContourScale(grid.value().minimum, grid.value().maximum, options.contour);

    std::optional<ApLocationEstimate> estimate;
    if (in->estimate) {
      if (shouldEstimateApLocation(options, true, survey)) estimate = estimateApLocation(grid.value());
      if (estimate) {
        std::printf("estimate: %" PRId32 ",%" PRId32 "\n", estimate->x, estimate->y);
      } else {
        std::printf("estimate: none\n");
      }
    }

    ChartSpec chart = contourGraphChart(options, grid.value(), scale, ContourGraphStyle{}, estimate);
    GraphLook look;
    look.title = titleOf(options);
    look.subtitle = subtitleOf(options);
    applyGraphLook(chart, look);
    auto rendered = renderChart(chart, width, height);
    if (!rendered) return refuse(in->output, rendered.error());
    auto png = encodePng(rendered.value().image);
    if (!png) return refuse(in->output, png.error());
    if (const auto failure = replaceFileAtomically(in->output, png.value().bytes)) {
      return refuse(in->output, "cannot write: " + *failure);
    }
    if (!in->gridCsv.empty()) {
      if (const auto failure = replaceFileAtomically(in->gridCsv, gridCsvText(grid.value()))) {
        return refuse(in->gridCsv, "cannot write: " + *failure);
      }
    }
    return kExitOk;
  };
}

}  // namespace corvanta::cli
