#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/job.h"
#include "common/result.h"
#include "common/survey.h"
#include "survey/capture/capture_ports.h"
#include "survey/capture/survey_document.h"
#include "survey/sim/site.h"

namespace corvanta::sim {

struct SimulationOptions {
  std::uint64_t seed = 1;
  bool spectrum = false;          // also sweep both bands with a simulated analyzer
  std::size_t targetPoints = 0;   // pace the walk so that it gives about this many points; 0 keeps it
  // Written into the survey's properties, so that the same site and seed
  // give the same file on every day.
  std::string date = "2026/06/15";
  std::string time = "09:30";
  // How fast the walk's virtual clock runs: 0 as fast as the machine goes,
  // otherwise this many walk seconds per real second. The survey is the same
  // either way.
  double timeScale = 0.0;
};

// What a simulated walk has recorded so far, for a live display.
struct SimulationTick {
  std::chrono::milliseconds walkTime{0};   // since the walk began, on its clock
  std::size_t dataPoints = 0;
  std::size_t accessPoints = 0;            // in the survey's access-point table
  std::optional<MeasurementDisplay> last;  // the last measurement's values
};
using SimulationTickFunction = std::function<void(const SimulationTick&)>;

// A new survey of the site as the survey program starts it: its name, date
// and notes, the map at the site's scale centred on the origin, and the
// site's geo-reference at the map's centre.
void prepareSimulatedSurvey(const Site& site, const SimulationOptions& options, Survey& survey);

// Records the site's walk into `document`, whose survey prepareSimulatedSurvey()
// made, the way a surveyor records it: the acquisition worker measures a
// simulated adapter (and analyzer) carried along the walk, and the capture
// engine gets the clicks the walk implies (continuous walks: a click at
// every turn and Stop at the end; point by point: a click at every point,
// given up after 5 s when nothing is heard there). Everything runs on a
// virtual clock: the worker's 100 ms cycles and the engine's timers. The
// worker measures every 600 ms of that clock, so the surveyor walks at the
// pace that puts the site's samples (speed x sample interval) apart.
//
// `tick` is called once per walk second. A cancelled job stops the walk as
// Stop would: the document keeps what was recorded and the result is a
// Status of kind Cancelled.
Status recordSimulatedWalk(const Site& site, const SimulationOptions& options, SurveyDocument& document, Job& job,
                           const SimulationTickFunction& tick = {});

// The simulated survey in memory (no recovery journal): prepared, recorded
// and returned. A cancel gives a Status of kind Cancelled.
Result<Survey, Status> simulateSurvey(const Site& site, const SimulationOptions& options, Job& job);
Survey simulateSurvey(const Site& site, const SimulationOptions& options);

// The number of data points the walk gives at its own sampling (before
// identical samples merge and without points where nothing is heard).
std::size_t naturalSampleCount(const Site& site);

}  // namespace corvanta::sim
