// corvanta-cli simulate SITE.json -o SURVEY.cvs [--seed N] [--spectrum] [--points N]
// corvanta-cli simulate SITE.json --render-plan PLAN.png
// Walks a simulated site with a simulated adapter, or draws its floor plan.
#include <cstdio>

#include "commands.h"
#include "common/survey_file.h"
#include "imaging/png_codec.h"
#include "survey/sim/floor_plan.h"
#include "survey/sim/site_reader.h"
#include "survey/sim/survey_walker.h"

namespace corvanta::cli {
namespace {

struct SimulateOptions {
  std::string site;
  std::string output;
  std::string plan;
  std::uint64_t seed = 1;
  bool spectrum = false;
  std::size_t points = 0;
};

}  // namespace

Action addSimulateCommand(CLI::App& app) {
  auto options = std::make_shared<SimulateOptions>();
  CLI::App* command = app.add_subcommand("simulate", "Make a survey of a simulated site, or draw its floor plan");
  command->add_option("site", options->site, "Site description (.json)")->required();
  auto* output = command->add_option("-o,--output", options->output, "Survey file to write (.cvs)");
  auto* plan = command->add_option("--render-plan", options->plan, "Draw the site's floor plan into this PNG file");
  command->add_option("--seed", options->seed, "Seed of the simulation; the same seed gives the same survey");
  command->add_flag("--spectrum", options->spectrum, "Also record 2.4 GHz and 5 GHz spectrum sweeps");
  command->add_option("--points", options->points, "Sample the walk so that it gives about this many data points")
      ->check(CLI::Range(std::size_t{1}, std::size_t{50'000'000}));
  command->callback([output, plan]() {
    if (output->count() == 0 && plan->count() == 0) throw CLI::RequiredError("--output or --render-plan");
  });
  return [options]() {
    const auto site = sim::readSiteFile(options->site);
    if (!site) return refuse(options->site, site.error());
    if (!options->plan.empty()) {
      const auto picture = sim::renderFloorPlan(site.value());
      if (!picture) return refuse(options->site, picture.error());
      if (const auto failure = savePng(picture.value(), options->plan)) return refuse(options->plan, *failure);
    }
    if (!options->output.empty()) {
      sim::SimulationOptions simulation;
      simulation.seed = options->seed;
      simulation.spectrum = options->spectrum;
      simulation.targetPoints = options->points;
      Survey survey = sim::simulateSurvey(site.value(), simulation);
      if (const auto failure = saveSurveyFile(survey, options->output, SurveyFlavour::SurveyProgram)) {
        return refuse(options->output, *failure);
      }
    }
    return kExitOk;
  };
}

}  // namespace corvanta::cli
