// corvanta-cli simulate SITE.json -o SURVEY.cvs [--seed N] [--spectrum] [--points N] [--overwrite]
// corvanta-cli simulate SITE.json --render-plan PLAN.png [--overwrite]
// Walks a simulated site with a simulated adapter, or draws its floor plan.
#include <cstdio>
#include <optional>
#include <vector>

#include "commands.h"
#include "console.h"
#include "common/number_text.h"
#include "common/survey_file.h"
#include "output_policy.h"
#include "seed_option.h"
#include "picture_output.h"
#include "survey/sim/floor_plan.h"
#include "survey/sim/site_reader.h"
#include "survey/sim/simulated_survey.h"
#include "terminal_progress.h"

namespace corvanta::cli {
namespace {

struct SimulateOptions {
  std::string site;
  std::string output;
  std::string plan;
  std::string seed = "1";
  bool spectrum = false;
  std::size_t points = 0;
  bool overwrite = false;
  bool json = false;
};

}  // namespace

Action addSimulateCommand(CLI::App& app) {
  auto options = std::make_shared<SimulateOptions>();
  CLI::App* command = app.add_subcommand("simulate", "Make a survey of a simulated site, or draw its floor plan");
  command->add_option("site", options->site, "Site description (.json)")->required();
  auto* output = command->add_option("-o,--output", options->output, "Survey file to write (.cvs)");
  auto* plan = command->add_option("--render-plan", options->plan,
                                   "Draw the site's floor plan into this picture (.png, .jpg or .bmp)");
  auto* seedOption = command->add_option("--seed", options->seed,
                      "Seed of the simulation, 0 to 18446744073709551615 (default 1); the same seed gives the same "
                      "survey");
  auto* spectrum =
      command->add_flag("--spectrum", options->spectrum, "Also record 2.4 GHz and 5 GHz spectrum sweeps");
  auto* points =
      command->add_option("--points", options->points, "Sample the walk so that it gives about this many data points")
          ->check(CLI::Range(std::size_t{1}, std::size_t{50'000'000}));
  command->add_flag("--overwrite", options->overwrite, "Replace the outputs when they exist");
  addJsonFlag(*command, options->json);
  command->callback([output, plan]() {
    if (output->count() == 0 && plan->count() == 0) throw CLI::RequiredError("--output or --render-plan");
  });
  return [options, seedOption, spectrum, points]() {
    if (options->output.empty() && seedOption->count() + spectrum->count() + points->count() > 0) {
      return usageError("simulate", "--seed, --spectrum and --points shape the simulated survey; they need -o");
    }
    const auto seed = seedNumber(options->seed);
    if (!seed) {
      return usageError("simulate", seedUsageText(options->seed));
    }
    std::vector<std::string> outputs;
    std::string surveyPath;
    std::string planPath;
    if (!options->output.empty()) {
      const auto name = outputFileName("simulate", "-o", options->output, kSurveyFileOutput);
      if (!name) return name.error();
      surveyPath = name.value();
      outputs.push_back(surveyPath);
    }
    if (!options->plan.empty()) {
      const auto name = outputFileName("simulate", "--render-plan", options->plan, kPictureOutput);
      if (!name) return name.error();
      planPath = name.value();
      outputs.push_back(planPath);
    }
    const std::string inputs[] = {options->site};
    if (const auto refused = refuseOutputs(outputs, inputs, options->overwrite)) return *refused;

    const auto site = sim::readSiteFile(options->site);
    if (!site) return refuse(options->site, site.error());
    std::vector<OutputWrite> writes;
    std::string planBytes;
    if (!planPath.empty()) {
      const auto picture = sim::renderFloorPlan(site.value());
      if (!picture) return refuse(options->site, picture.error());
      auto encoded = encodePictureFor(planPath, picture.value());
      if (!encoded) return refuse(planPath, encoded.error());
      planBytes = std::move(encoded).value().bytes;
    }
    Survey survey;
    // The walk, then the writing of the survey (seconds for a big one).
    TerminalProgress progress;
    Job job(progress);
    job.setSteps(20);
    if (!surveyPath.empty()) {
      sim::SimulationOptions simulation;
      simulation.seed = *seed;
      simulation.spectrum = options->spectrum;
      simulation.targetPoints = options->points;
      Job walking = job.part(19);
      auto simulated = sim::simulateSurvey(site.value(), simulation, walking);
      // A signal before the writing phase ends the program, so the walk is
      // never cancelled here.
      if (!simulated) return refuse(options->site, simulated.error().message);
      survey = std::move(simulated).value();
      writes.push_back({surveyPath, [&](ByteSink& sink) { writeSurvey(survey, sink, SurveyFlavour::SurveyProgram); }});
    }
    if (!planPath.empty()) writes.push_back({planPath, [&](ByteSink& sink) { sink.write(planBytes); }});
    job.setText(surveyPath.empty() ? "Writing the floor plan..." : "Writing the survey file...");
    const int written = writeOutputs(writes);
    if (written != kExitOk) return written;
    job.finish();
    progress.endLine();
    if (!options->json) return kExitOk;
    const auto pathOrNull = [](const std::string& path) {
      return path.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(path);
    };
    nlohmann::ordered_json result;
    result["survey"] = pathOrNull(surveyPath);
    result["plan"] = pathOrNull(planPath);
    result["seed"] = *seed;
    result["dataPoints"] = survey.points.size();
    result["accessPoints"] = survey.accessPoints.size();
    printJsonResult(std::move(result));
    return kExitOk;
  };
}

}  // namespace corvanta::cli
