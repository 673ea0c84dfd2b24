// The acquisition worker's CPU use: its real thread, idle (command 0) and
// measuring the example office through the simulated adapter at the 500 ms
// rule, each for a number of wall-clock seconds. Prints the process's CPU
// seconds (user + system, getrusage) per wall-clock second and what the
// worker posted. The receiving side drains the queue as a window would.
//
//   acquisition_worker_bench [seconds per phase, default 5]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "survey/acquisition/acquisition_worker.h"
#include "survey/acquisition/worker_message_queue.h"
#include "survey/sim/simulated_adapter.h"
#include "survey/sim/site_reader.h"

namespace {

using namespace corvanta;
using Clock = std::chrono::steady_clock;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Phase {
  double cpuPerWall = 0.0;
  int measurements = 0;
  int accessPointsHeard = 0;
};

// Runs the receiver for `seconds`, answering access-point requests with
// numbers counted up, and measures the CPU the whole process used.
Phase runPhase(WorkerMessageQueue& queue, double seconds) {
  Phase phase;
  int nextApNumber = 0;
  const double cpuStart = cpuSeconds();
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    if (!queue.waitForMessage(std::chrono::milliseconds(50))) continue;
    queue.drain([&](WorkerMessage& message) {
      switch (message.kind) {
        case WorkerMessageKind::Measurement:
          ++phase.measurements;
          phase.accessPointsHeard += static_cast<int>(message.measurement->accessPoints.size());
          return 0;
        case WorkerMessageKind::ApId:
          return nextApNumber++;
        default:
          return 1;
      }
    });
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  phase.cpuPerWall = (cpuSeconds() - cpuStart) / wall;
  return phase;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  if (!(seconds > 0.0)) {
    std::fprintf(stderr, "usage: acquisition_worker_bench [seconds per phase]\n");
    return 2;
  }
  auto site = sim::readSiteFile(CORVANTA_EXAMPLES_DIR "/office/site.json");
  if (!site.ok()) {
    std::fprintf(stderr, "%s\n", site.error().c_str());
    return 1;
  }
  sim::SimulatedStation station(site.value(), 1);
  station.setPosition({30.0, 20.0});
  sim::SimulatedNetworkProbe network(station);
  MemoryAcquisitionSettings settings;
  WorkerMessageQueue queue;
  SteadyClock clock;
  AdapterSupportCache supportCache;
  AcquisitionDevices devices;
  devices.makeAdapter = sim::simulatedAdapterFactory(station);
  devices.supportCache = &supportCache;
  devices.network = &network;
  devices.settings = &settings;
  devices.messages = &queue;
  devices.clock = &clock;

  AcquisitionWorker worker(devices);
  if (worker.start() != 0) {
    std::fprintf(stderr, "the worker thread could not be started\n");
    return 1;
  }
  const Phase idle = runPhase(queue, seconds);
  worker.setCommand(kCommandMeasure);
  worker.wake();
  const Phase measuring = runPhase(queue, seconds);
  worker.stop();

  std::printf("phase      CPU s per wall s  measurements  per s  scan entries\n");
  std::printf("idle       %16.5f  %12d  %5.2f  %12d\n", idle.cpuPerWall, idle.measurements,
              idle.measurements / seconds, idle.accessPointsHeard);
  std::printf("measuring  %16.5f  %12d  %5.2f  %12d\n", measuring.cpuPerWall, measuring.measurements,
              measuring.measurements / seconds, measuring.accessPointsHeard);
  return 0;
}
