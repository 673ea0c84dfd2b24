// corvanta-cli spectrum [--band 24|5|both] [--count N] [--json | -o FILE.wsr]
//   [--overwrite]
// corvanta-cli spectrum --simulate SITE.json --at X,Y [...]
// Sweeps the USB spectrum analyzer as the survey program does for each
// measurement and prints the channel statistics of the sweeps (each
// channel's highest bin and the mean of its bins), or writes the sweeps as
// a Chanalyzer sweep file of one band.
#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "choice_option.h"
#include "commands.h"
#include "site_point.h"
#include "common/number_text.h"
#include "console.h"
#include "export/spectrum_export.h"
#include "output_policy.h"
#include "spectrum/spectrum_statistics.h"
#include "survey/acquisition/device_analyzer.h"
#include "survey/sim/simulated_adapter.h"
#include "survey/sim/site_reader.h"

namespace corvanta::cli {
namespace {

enum class Band { Band24, Band5, Both };

struct SpectrumOptions {
  std::optional<Band> band;
  int count = 1;
  bool json = false;
  std::string output;
  bool overwrite = false;
  std::string site;
  std::string at;
};


// The statistics of several sweeps of a band: each channel's highest bin of
// all sweeps and the mean of all its bins (every sweep has the same bins,
// so that is the mean of the sweeps' means).
std::vector<ChannelStatisticsRow> combine(const std::vector<std::vector<ChannelStatisticsRow>>& perSweep) {
  if (perSweep.empty()) return {};
  std::vector<ChannelStatisticsRow> rows = perSweep.front();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    double sum = 0.0;
    for (const auto& sweep : perSweep) {
      rows[row].maximumDbm = std::max(rows[row].maximumDbm, sweep[row].maximumDbm);
      sum += sweep[row].averageDbm;
    }
    rows[row].averageDbm = sum / static_cast<double>(perSweep.size());
  }
  return rows;
}

nlohmann::ordered_json rowsJson(const std::vector<ChannelStatisticsRow>& rows) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ChannelStatisticsRow& row : rows) {
    list.push_back({{"channel", row.label},
                    {"lowGhz", row.lowGhz},
                    {"highGhz", row.highGhz},
                    {"maximumDbm", row.maximumDbm},
                    {"averageDbm", row.averageDbm}});
  }
  return list;
}

void printRows(const char* title, const std::vector<ChannelStatisticsRow>& rows) {
  std::printf("%s\n  %-7s  %-15s  %11s  %11s\n", title, "Channel", "Frequency (GHz)", "Maximum dBm", "Average dBm");
  for (const ChannelStatisticsRow& row : rows) {
    const std::string range = formatFixed(row.lowGhz, 3) + " - " + formatFixed(row.highGhz, 3);
    std::printf("  %-7s  %-15s  %11d  %11s\n", row.label.c_str(), range.c_str(), row.maximumDbm,
                formatFixed(row.averageDbm, 1).c_str());
  }
}

}  // namespace

Action addSpectrumCommand(CLI::App& app) {
  auto in = std::make_shared<SpectrumOptions>();
  CLI::App* command = app.add_subcommand(
      "spectrum", "Sweep the USB spectrum analyzer as the survey program does, and print or save the sweeps");
  const std::vector<std::pair<std::string, Band>> bands{{"24", Band::Band24}, {"5", Band::Band5}, {"both", Band::Both}};
  command->add_option("--band", in->band,
                      "Band to sweep: 24 (2.4 GHz), 5 (5 GHz, a dual-band analyzer only) or both (the default; with "
                      "-o, 24)")
      ->transform(choiceOf("--band", bands));
  command->add_option("--count", in->count, "How many sweeps to take (default 1)")->check(CLI::Range(1, 100000));
  CLI::Option* json = addJsonFlag(*command, in->json);
  CLI::Option* output = command->add_option(
      "-o,--output", in->output, "Write the sweeps of one band as a Chanalyzer sweep file (.wsr is appended when missing)");
  output->excludes(json);
  command->add_flag("--overwrite", in->overwrite, "Replace the output when it exists");
  auto* simulate = command->add_option("--simulate", in->site,
                                       "Sweep a simulated analyzer in this site description (.json) instead");
  auto* at = command->add_option("--at", in->at, "Where the simulated analyzer stands: X,Y in metres of the site");
  at->needs(simulate);
  simulate->needs(at);

  return [in, simulate]() {
    const bool writing = !in->output.empty();
    const Band band = in->band.value_or(writing ? Band::Band24 : Band::Both);
    if (writing && band == Band::Both) {
      return usageError("spectrum", "a sweep file holds one band: give --band 24 or --band 5 with -o");
    }
    std::optional<std::string> outputPath;
    if (writing) {
      const auto name = outputFileName("spectrum", "-o", in->output, kSweepFileOutput);
      if (!name) return name.error();
      outputPath = name.value();
      const std::string outputs[] = {*outputPath};
      const std::string inputs[] = {in->site};
      if (const auto refused = refuseOutputs(outputs, simulate->count() > 0 ? std::span(inputs) : std::span<const std::string>(),
                                             in->overwrite)) {
        return *refused;
      }
    }

    std::optional<sim::Site> site;
    std::unique_ptr<sim::SimulatedStation> station;
    SpectrumAnalyzerFactory makeAnalyzer;
    if (simulate->count() > 0) {
      const auto position = parseSitePoint(in->at);
      if (!position) return usageError("spectrum", "--at takes X,Y in metres, such as 10,5; not \"" + in->at + "\"");
      auto read = sim::readSiteFile(in->site);
      if (!read) return refuse(in->site, read.error());
      site = std::move(read).value();
      station = std::make_unique<sim::SimulatedStation>(*site, 1);
      station->setPosition(*position);
      makeAnalyzer = sim::simulatedAnalyzerFactory(*station);
    } else {
      makeAnalyzer = usbAnalyzerFactory();
    }

    std::unique_ptr<SpectrumAnalyzer> analyzer = makeAnalyzer();
    if (!analyzer->connect()) {
      const std::string problem = analyzer->problem();
      return refuse("spectrum", problem.empty() ? std::string("no Wi-Spy USB spectrum analyzer was found") : problem);
    }
    const bool dualBand = analyzer->model() == AnalyzerModel::Dbx;
    if (band == Band::Band5 && !dualBand) {
      return refuse("spectrum", "the " + analyzer->modelName() + " sweeps the 2.4 GHz band only");
    }
    const bool sweep5 = band != Band::Band24 && dualBand;

    Survey survey;
    survey.spectrumDevice = static_cast<std::int32_t>(analyzer->model());
    std::vector<std::vector<ChannelStatisticsRow>> rows24;
    std::vector<std::vector<ChannelStatisticsRow>> rows5;
    for (int taken = 0; taken < in->count; ++taken) {
      std::array<std::int8_t, kSweepBins24> bins24{};
      std::array<std::int8_t, kSweepBins5> bins5{};
      const int low = sweep5 ? -1 : kNoSweepLowChannel;
      const int high = sweep5 ? -1 : kNoSweepHighChannel;
      if (!analyzer->sweep(low, high, bins24, bins5)) {
        const std::string problem = analyzer->problem();
        return refuse("spectrum", "the " + analyzer->modelName() + " did not complete a sweep" +
                                      (problem.empty() ? std::string() : ": " + problem));
      }
      const SpectrumStatistics statistics =
          channelStatistics(bins24, sweep5 ? std::span<const std::int8_t>(bins5) : std::span<const std::int8_t>());
      if (band != Band::Band5) rows24.push_back(statistics.rows24);
      if (sweep5) rows5.push_back(statistics.rows5);
      DataPoint point;
      point.id = taken;
      point.flags = kFlagSpectrum;
      point.sweep24 = ValuePtr<SpectrumSweep>(SpectrumSweep{{bins24.begin(), bins24.end()}});
      if (sweep5) point.sweep5 = ValuePtr<SpectrumSweep>(SpectrumSweep{{bins5.begin(), bins5.end()}});
      survey.points.push_back(std::move(point));
    }

    if (outputPath) {
      const auto bytes = makeWsrFile(survey, band == Band::Band5, std::time(nullptr));
      if (!bytes) return refuse(*outputPath, "no sweep to write");
      const OutputWrite write{*outputPath, [&](ByteSink& sink) { sink.write(*bytes); }};
      return writeOutputs({&write, 1});
    }

    const auto combined24 = combine(rows24);
    const auto combined5 = combine(rows5);
    if (in->json) {
      nlohmann::ordered_json out;
      out["analyzer"] = analyzer->modelName();
      out["sweeps"] = in->count;
      out["band24"] = rowsJson(combined24);
      out["band5"] = rowsJson(combined5);
      printJsonResult(std::move(out));
      return kExitOk;
    }
    std::printf("Analyzer: %s; %d sweep%s\n", analyzer->modelName().c_str(), in->count, in->count == 1 ? "" : "s");
    if (!combined24.empty()) printRows("2.4 GHz band", combined24);
    if (!combined5.empty()) printRows("5 GHz band", combined5);
    if (band == Band::Both && !dualBand) std::printf("5 GHz band: not swept (the analyzer has 2.4 GHz only)\n");
    return kExitOk;
  };
}

}  // namespace corvanta::cli
