#pragma once

#include <cstdint>
#include <string>

#include "common/job.h"
#include "common/result.h"
#include "common/survey.h"
#include "survey/sim/site.h"

namespace corvanta::sim {

struct SimulationOptions {
  std::uint64_t seed = 1;
  bool spectrum = false;          // also sweep both bands at every sample
  std::size_t targetPoints = 0;   // scale the sampling so the walk gives about this many points; 0 keeps it
  // Written into the survey's properties, so that the same site and seed
  // give the same file on every day.
  std::string date = "2026/06/15";
  std::string time = "09:30";
};

// Walks the site's walk with a simulated adapter (and analyzer) and returns
// the survey that the survey program would have recorded: continuous
// segments sampled every sample interval at the walking speed and spread
// between the clicks, point-by-point clicks sampled twice (identical
// samples merged) and closed, access points numbered as heard. The map is
// centred on the origin at the site's scale; a site's geo-reference ties the
// map's centre to its latitude and longitude. The last segment is closed.
Survey simulateSurvey(const Site& site, const SimulationOptions& options);

// The same walk as a job: one step per walk segment, each filled as its
// samples or clicks are taken; a cancel, looked for at every sample and
// click, ends it with a Status of kind Cancelled.
Result<Survey, Status> simulateSurvey(const Site& site, const SimulationOptions& options, Job& job);

// The number of data points the walk gives at its own sampling (before
// identical samples merge and without points where nothing is heard).
std::size_t naturalSampleCount(const Site& site);

}  // namespace corvanta::sim
