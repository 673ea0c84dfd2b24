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
#include "heatmap_options.h"
#include "spectrum/channel_selection.h"
#include "spectrum/channel_table.h"
#include "survey_choices.h"
#include "terminal_progress.h"

namespace corvanta::cli {
namespace {


// Spectrum graphs are titled by their reduction; any other graph is titled by valueAxisName, given
// the ValueKind as an int.
std::string titleOf(const GraphOptions& options) {
  if (options.source == ValueSource::Spectrum) {
    return options.spectrumReduction == SpectrumReduction::Maximum ? "Max Interference" : "Average Interference";
  }
  return valueAxisName(static_cast<int>(options.valueToPlot));
}

// With the defaults this gives "APs: Associated, strongest AP in each cell"; an empty --aps shows
// as "All".
std::string subtitleOf(const GraphOptions& options) {
  if (options.source == ValueSource::Spectrum) return selectionSummary(options.spectrum);
  std::string text = "APs: " + (options.apsToInclude.empty() ? std::string("All") : options.apsToInclude);
  text += options.dataPointsIncluded == CellSamples::StrongestAccessPoint ? ", strongest AP in each cell"
                                                                         : ", all APs in each cell";
  return text;
}

// One CSV row per entry of gz, with gx and gy read at the same index, so those two must hold at
// least as many entries; each number is formatted by formatGeneral with 9.
std::string gridCsvText(const ValueGrid& grid) {
  std::string text = "gx,gy,gz\n";
  for (std::size_t i = 0; i < grid.gz.size(); ++i) {
    text += formatGeneral(grid.gx[i], 9) + "," + formatGeneral(grid.gy[i], 9) + "," + formatGeneral(grid.gz[i], 9) + "\n";
  }
  return text;
}

}  // namespace

// The options live in a shared HeatmapOptions so that the returned Action, which runs after CLI11
// has parsed, still owns them once this function has returned.
Action addHeatmapCommand(CLI::App& app) {
  auto in = std::make_shared<HeatmapOptions>();
  CLI::App* command = app.add_subcommand("heatmap", "Draw a 2D contour graph of one value of a survey as a picture (PNG, JPEG or BMP)");
  command->add_option("survey", in->input, "Survey file (.cvs)")->required();
  command->add_option("-o,--output", in->output,
                      "Picture to write: .png, .jpg or .bmp (.png is appended when missing)")
      ->required();
  // --value words and their ValueKind; "signal" matches the HeatmapOptions default.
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
  // excludes(value) makes CLI11 refuse --spectrum given together with --value.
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

  // The --aps and --cells handles are captured because their defaults look exactly like typed
  // values; only count() tells buildGraphOptions whether they were given, and it refuses them with
  // --spectrum.
  return [in, aps, cellsOption]() {
    in->apsGiven = aps->count() > 0;
    in->cellsGiven = cellsOption->count() > 0;
    GraphOptions options;
    int width = 0;
    int height = 0;
    // Every check that needs only the options runs here, before any file name is checked or the
    // survey is read.
    if (const auto problem = buildGraphOptions(*in, options, width, height)) return usageError("heatmap", *problem);
    std::vector<std::string> outputs;
    // outputFileName applies the extension rules, such as appending .png; outputs[0] is always the
    // picture and outputs[1] the grid CSV when --grid-csv was given.
    const auto picturePath = outputFileName("heatmap", "-o", in->output, kPictureOutput);
    if (!picturePath) return picturePath.error();
    outputs.push_back(picturePath.value());
    if (!in->gridCsv.empty()) {
      const auto gridPath = outputFileName("heatmap", "--grid-csv", in->gridCsv, kCsvOutput);
      if (!gridPath) return gridPath.error();
      outputs.push_back(gridPath.value());
    }
    const std::string inputs[] = {in->input};
    // A status from refuseOutputs, which gets the outputs, the input and --overwrite, ends the
    // command before the survey is read.
    if (const auto refused = refuseOutputs(outputs, inputs, in->overwrite)) return *refused;

    // A big survey takes seconds to read and to grid: the progress line
    // names each step as it starts.
    TerminalProgress progress;
    Job job(progress);
    // Ten steps in all: one after the survey is read and the area is computed, seven handed to the
    // gridding part, one before writing, with finish() closing the job.
    job.setSteps(10);
    job.setText("Reading the survey...");
    // The survey is read in the report program's flavour. A failed read ends the command with
    // readFailure's status, while a truncated file only draws a warning.
    const SurveyReadResult read = readSurveyFile(in->input, SurveyFlavour::ReportProgram);
    if (!read) return finishWith(readFailure(read.error(), in->input));
    warnAboutSurveyFile(in->input, read.value().truncation);
    const Survey& survey = read.value().survey;
    // surveyProblem needs the survey's access points and sweeps, so it has to wait until the file
    // has been read.
    if (const auto problem = surveyProblem(options, survey)) return usageError("heatmap", *problem);

    const GraphedArea area = computeGraphedArea(options, survey);
    job.step();
    // The immediately invoked lambda keeps the gridding Job alive only while computeValueGrid
    // runs.
    auto grid = [&] {
      Job gridding = job.part(7);
      gridding.setText("Computing the grid...");
      return computeValueGrid(options, survey, area, gridding);
    }();
    if (!grid) return refuse(in->input, gridErrorMessage(grid.error()));
    // Zero matching samples is not an error: the flat graph is still drawn and written, after a
    // warning.
    if (grid.value().sampleCount == 0) {
      warn(in->input + ": warning: no data point matches the selection; the graph is flat");
    }
    // The contour levels come from the grid's minimum and maximum and the --regions count held in
    // options.contour.
    const ContourScale scale = computeContourScale(grid.value().minimum, grid.value().maximum, options.contour);

    std::optional<ApLocationEstimate> estimate;
    // The estimate is made only with --estimate and only when shouldEstimateApLocation accepts the
    // options and survey. Otherwise it stays empty and is reported as none or null.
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

    // The write lambdas capture the picture and the grid by reference; both outlive writeOutputs,
    // which runs in this scope.
    std::vector<OutputWrite> writes{{picturePath.value(), [&](ByteSink& sink) { sink.write(picture.value().bytes); }}};
    // There is a second output exactly when --grid-csv was given.
    if (outputs.size() > 1) {
      writes.push_back({outputs[1], [&](ByteSink& sink) { sink.write(gridCsvText(grid.value())); }});
    }
    job.step();
    job.setText("Writing the picture...");
    if (const int status = writeOutputs(writes); status != kExitOk) return status;
    job.finish();
    progress.endLine();
    // In JSON mode gridCsv is null when no CSV was asked for. The estimate key appears only with
    // --estimate, and is null when no location could be estimated.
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
    // Text mode prints nothing on success except the estimate line, written as two 32-bit integers
    // such as "estimate: 1200,-350".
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
