// corvanta-cli heatmap SURVEY.cvs -o OUT.png [options] [--overwrite]: a 2D contour graph
// of one value, made exactly as a report's 2D contour graph with default
// options would make it, without a report file.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/ap_location.h"
#include "choice_option.h"
#include "analysis/contour_scale.h"
#include "analysis/graph_options.h"
#include "analysis/value_extraction.h"
#include "analysis/value_grid.h"
#include "chart/chart_renderer.h"
#include "commands.h"
#include "console.h"
#include "common/number_text.h"
#include "common/survey_file.h"
#include "output_policy.h"
#include "picture_output.h"
#include "graphs/contour_graph.h"
#include "spectrum/channel_selection.h"
#include "spectrum/channel_table.h"
#include "survey_choices.h"
#include "terminal_progress.h"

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
  bool apsGiven = false;
  CellSamples cells = CellSamples::StrongestAccessPoint;
  bool cellsGiven = false;
  int detail = 13;
  int regions = 10;
  DisplayUnit units = DisplayUnit::Feet;
  std::string area;
  std::string zRange;
  std::string size = "800x800";
  bool estimate = false;
  std::string gridCsv;
  bool overwrite = false;
  bool json = false;
};

// Numbers separated by `separator`, each a whole number; nothing when the
// text is not exactly `count` of them.
std::optional<std::vector<std::int32_t>> parseIntegers(const std::string& text, char separator, std::size_t count) {
  std::vector<std::int32_t> numbers;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, separator)) {
    const std::optional<std::int32_t> value = parseInteger<std::int32_t>(field);
    if (!value) return std::nullopt;
    numbers.push_back(*value);
  }
  if (!text.empty() && text.back() == separator) return std::nullopt;
  if (numbers.size() != count) return std::nullopt;
  return numbers;
}

enum class Band { Band24, Band5 };

constexpr const char* kSweptBandsText = "2400-2483 MHz or 5160-5835 MHz";

// The band of the sweeps that hold every MHz of a range, or nothing when no
// single band does.
std::optional<Band> bandOfRange(std::int32_t startMhz, std::int32_t endMhz) {
  constexpr std::int32_t kEndMhz24 = 2483;
  constexpr std::int32_t kEndMhz5 = 5835;
  if (startMhz >= kSweepStartMhz24 && endMhz <= kEndMhz24) return Band::Band24;
  if (startMhz >= kSweepStartMhz5 && endMhz <= kEndMhz5) return Band::Band5;
  return std::nullopt;
}

// Whether the spectrum graph of `selection` reads the band: the range's band,
// or a band of its channels, unless that band is ignored.
bool readsBand(const SpectrumSelection& selection, Band band) {
  if (band == Band::Band24 ? selection.ignore24 : selection.ignore5) return false;
  if (hasFrequencyRange(selection)) return bandOfRange(selection.startMhz, selection.endMhz) == band;
  const std::vector<int> channels = parseChannelSelection(selection.channels);
  return std::any_of(channels.begin(), channels.end(),
                     [&](int channel) { return isChannel24(channel) == (band == Band::Band24); });
}

// What the options ask of the survey that it does not hold: an access point
// that --aps names, or sweeps of the bands a spectrum graph reads.
std::optional<std::string> surveyProblem(const GraphOptions& options, const Survey& survey) {
  if (options.source == ValueSource::Spectrum) {
    const bool band24 = readsBand(options.spectrum, Band::Band24);
    const bool band5 = readsBand(options.spectrum, Band::Band5);
    if ((band24 && hasSweeps24(survey)) || (band5 && hasSweeps5(survey))) return std::nullopt;
    const std::string chosen = band24 && band5 ? "2.4 GHz or 5 GHz" : band24 ? "2.4 GHz" : "5 GHz";
    return "--spectrum: the survey holds no " + chosen + " sweeps for the chosen " +
           (hasFrequencyRange(options.spectrum) ? "range" : "channels") + "; it holds " + sweepBandsText(survey);
  }
  const ApFilter filter = ApFilter::parse(options.apsToInclude);
  const std::string valid =
      "give All, Associated, Non-Associated, Networked, Non-Networked or keys of the survey's access points: " +
      accessPointKeysText(survey);
  if (filter.group() != ApGroup::List) {
    if (filter.entries().size() > 1) {
      return "--aps \"" + options.apsToInclude + "\": " + filter.entries().front() +
             " stands alone, not with other words; " + valid;
    }
    return std::nullopt;
  }
  for (const std::string& entry : filter.entries()) {
    const bool named = std::any_of(survey.accessPoints.begin(), survey.accessPoints.end(),
                                   [&](const AccessPoint& ap) { return accessPointKeysMatch(entry, ap.key); });
    if (!named) return "--aps: \"" + entry + "\" names no access point of the survey; " + valid;
  }
  return std::nullopt;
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
      const auto [startMhz, endMhz] = std::pair((*range)[0], (*range)[1]);
      if (startMhz > endMhz) {
        return "--freq " + in.frequencies + " starts above its end; give the lower frequency first";
      }
      const auto band = bandOfRange(startMhz, endMhz);
      if (!band) {
        return "--freq " + in.frequencies + " " +
               (bandOfRange(startMhz, startMhz) && bandOfRange(endMhz, endMhz) ? "spans the two bands"
                                                                              : "lies outside the swept bands") +
               "; give a range within " + std::string(kSweptBandsText);
      }
      if ((*band == Band::Band24 && in.ignore24) || (*band == Band::Band5 && in.ignore5)) {
        return "--freq " + in.frequencies + " lies in the band that --ignore-" +
               (*band == Band::Band24 ? "24" : "5") + " leaves out";
      }
      options.spectrum.startMhz = startMhz;
      options.spectrum.endMhz = endMhz;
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
  if (in.spectrum && (in.apsGiven || in.cellsGiven || in.estimate)) {
    return "--aps, --cells and --estimate choose access points, which a spectrum graph has none of";
  }
  if (!in.area.empty()) {
    const auto area = parseIntegers(in.area, ',', 4);
    if (!area) return "--area must be XMIN,XMAX,YMIN,YMAX in millimetres, not \"" + in.area + "\"";
    if ((*area)[0] >= (*area)[1] || (*area)[2] >= (*area)[3]) {
      return "--area " + in.area + " is empty: XMIN must be below XMAX and YMIN below YMAX";
    }
    options.graphSize = GraphSize::UserDefined;
    options.xAxisRangeMinMm = (*area)[0];
    options.xAxisRangeMaxMm = (*area)[1];
    options.yAxisRangeMinMm = (*area)[2];
    options.yAxisRangeMaxMm = (*area)[3];
  }
  if (!in.zRange.empty()) {
    const auto z = parseIntegers(in.zRange, ',', 2);
    if (!z) return "--z-range must be LOW,HIGH in whole units of the value, not \"" + in.zRange + "\"";
    if ((*z)[0] >= (*z)[1]) return "--z-range " + in.zRange + " is empty: LOW must be below HIGH";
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
  for (std::size_t i = 0; i < grid.gz.size(); ++i) {
    text += formatGeneral(grid.gx[i], 9) + "," + formatGeneral(grid.gy[i], 9) + "," + formatGeneral(grid.gz[i], 9) + "\n";
  }
  return text;
}

}  // namespace

Action addHeatmapCommand(CLI::App& app) {
  auto in = std::make_shared<HeatmapOptions>();
  CLI::App* command = app.add_subcommand("heatmap", "Draw a 2D contour graph of one value of a survey as a picture (PNG, JPEG or BMP)");
  command->add_option("survey", in->input, "Survey file (.cvs)")->required();
  command->add_option("-o,--output", in->output,
                      "Picture to write: .png, .jpg or .bmp (.png is appended when missing)")
      ->required();
  const std::map<std::string, ValueKind> values{{"snr", ValueKind::SignalToNoise},
                                                {"signal", ValueKind::SignalLevel},
                                                {"noise", ValueKind::NoiseLevel},
                                                {"rx-errors", ValueKind::ReceiveErrors},
                                                {"tx-errors", ValueKind::TransmitErrors},
                                                {"collisions", ValueKind::Collisions},
                                                {"multi-collisions", ValueKind::MultipleCollisions},
                                                {"rtt", ValueKind::RoundTripTime}};
  auto* value = command->add_option("--value", in->value, "Wi-Fi value to graph (default signal)")
                    ->transform(choiceOf("--value", values));
  const std::map<std::string, SpectrumReduction> reductions{{"max", SpectrumReduction::Maximum},
                                                            {"avg", SpectrumReduction::Average}};
  command->add_option("--spectrum", in->spectrum, "Graph spectrum interference instead: max or avg")
      ->transform(choiceOf("--spectrum", reductions))
      ->excludes(value);
  command->add_option("--channels", in->channels, "Channels of the spectrum graph, e.g. 1,6,11 (the default)");
  command->add_option("--freq", in->frequencies, "Frequency range of the spectrum graph in MHz, e.g. 2412-2432");
  command->add_flag("--ignore-24", in->ignore24, "Leave out the 2.4 GHz channels");
  command->add_flag("--ignore-5", in->ignore5, "Leave out the 5 GHz channels");
  auto* aps = command->add_option("--aps", in->aps,
                      "Access points: All, Associated (default), Non-Associated, Networked, Non-Networked, or keys "
                      "separated by blanks");
  const std::map<std::string, CellSamples> cells{{"strongest", CellSamples::StrongestAccessPoint},
                                                 {"all", CellSamples::All}};
  auto* cellsOption = command->add_option("--cells", in->cells, "Samples kept per grid cell: strongest (default) or all")
      ->transform(choiceOf("--cells", cells));
  command->add_option("--detail", in->detail, "Detail level 1 (low) to 25 (high), default 13")
      ->check(CLI::Range(1, 25));
  command->add_option("--regions", in->regions, "Contour regions 1 to 255, default 10")->check(CLI::Range(1, 255));
  const std::map<std::string, DisplayUnit> units{{"feet", DisplayUnit::Feet}, {"metres", DisplayUnit::Metres},
                                                 {"meters", DisplayUnit::Metres}};
  command->add_option("--units", in->units, "Display unit: feet (default) or metres")
      ->transform(choiceOf("--units", units));
  command->add_option("--area", in->area, "Graphed area XMIN,XMAX,YMIN,YMAX in millimetres");
  command->add_option("--z-range", in->zRange, "Value range LOW,HIGH (e.g. -90,-30 for signal)");
  command->add_option("--size", in->size, "Picture size WIDTHxHEIGHT, default 800x800");
  command->add_flag("--estimate", in->estimate,
                    "Mark the estimated access-point location (one access point only) and print it");
  command->add_option("--grid-csv", in->gridCsv,
                      "Also write the graphed grid as CSV (gx,gy,gz; .csv is appended when missing)");
  command->add_flag("--overwrite", in->overwrite, "Replace the outputs when they exist");
  addJsonFlag(*command, in->json);

  return [in, aps, cellsOption]() {
    in->apsGiven = aps->count() > 0;
    in->cellsGiven = cellsOption->count() > 0;
    GraphOptions options;
    int width = 0;
    int height = 0;
    if (const auto problem = buildGraphOptions(*in, options, width, height)) return usageError("heatmap", *problem);
    std::vector<std::string> outputs;
    const auto picturePath = outputFileName("heatmap", "-o", in->output, kPictureOutput);
    if (!picturePath) return picturePath.error();
    outputs.push_back(picturePath.value());
    if (!in->gridCsv.empty()) {
      const auto gridPath = outputFileName("heatmap", "--grid-csv", in->gridCsv, kCsvOutput);
      if (!gridPath) return gridPath.error();
      outputs.push_back(gridPath.value());
    }
    const std::string inputs[] = {in->input};
    if (const auto refused = refuseOutputs(outputs, inputs, in->overwrite)) return *refused;

    // A big survey takes seconds to read and to grid: the progress line
    // names each step as it starts.
    TerminalProgress progress;
    Job job(progress);
    job.setSteps(10);
    job.setText("Reading the survey...");
    const SurveyReadResult read = readSurveyFile(in->input, SurveyFlavour::ReportProgram);
    if (!read) return finishWith(readFailure(read.error(), in->input));
    warnAboutSurveyFile(in->input, read.value().truncation);
    const Survey& survey = read.value().survey;
    if (const auto problem = surveyProblem(options, survey)) return usageError("heatmap", *problem);

    const GraphedArea area = computeGraphedArea(options, survey);
    job.step();
    auto grid = [&] {
      Job gridding = job.part(7);
      gridding.setText("Computing the grid...");
      return computeValueGrid(options, survey, area, gridding);
    }();
    if (!grid) return refuse(in->input, gridErrorMessage(grid.error()));
    if (grid.value().sampleCount == 0) {
      warn(in->input + ": warning: no data point matches the selection; the graph is flat");
    }
    const ContourScale scale = computeContourScale(grid.value().minimum, grid.value().maximum, options.contour);

    std::optional<ApLocationEstimate> estimate;
    if (in->estimate && shouldEstimateApLocation(options, true, survey)) estimate = estimateApLocation(grid.value());

    job.setText("Drawing the graph...");
    ChartSpec chart = contourGraphChart(options, grid.value(), scale, ContourGraphStyle{}, estimate);
    GraphLook look;
    look.title = titleOf(options);
    look.subtitle = subtitleOf(options);
    applyGraphLook(chart, look);
    auto rendered = renderChart(chart, width, height);
    if (!rendered) return refuse(picturePath.value(), rendered.error());
    auto picture = encodePictureFor(picturePath.value(), rendered.value().image);
    if (!picture) return refuse(picturePath.value(), picture.error());

    std::vector<OutputWrite> writes{{picturePath.value(), [&](ByteSink& sink) { sink.write(picture.value().bytes); }}};
    if (outputs.size() > 1) {
      writes.push_back({outputs[1], [&](ByteSink& sink) { sink.write(gridCsvText(grid.value())); }});
    }
    job.step();
    job.setText("Writing the picture...");
    if (const int status = writeOutputs(writes); status != kExitOk) return status;
    job.finish();
    progress.endLine();
    if (in->json) {
      nlohmann::ordered_json result;
      result["output"] = picturePath.value();
      result["gridCsv"] = outputs.size() > 1 ? nlohmann::ordered_json(outputs[1]) : nlohmann::ordered_json();
      result["samples"] = grid.value().sampleCount;
      result["minimum"] = grid.value().minimum;
      result["maximum"] = grid.value().maximum;
      if (in->estimate) {
        result["estimate"] = estimate ? nlohmann::ordered_json{{"x", estimate->x}, {"y", estimate->y}}
                                      : nlohmann::ordered_json();
      }
      printJsonResult(std::move(result));
      return kExitOk;
    }
    if (in->estimate) {
      if (estimate) {
        std::printf("estimate: %" PRId32 ",%" PRId32 "\n", estimate->x, estimate->y);
      } else {
        std::printf("estimate: none\n");
      }
    }
    return kExitOk;
  };
}

}  // namespace corvanta::cli
