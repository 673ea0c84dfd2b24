#include "survey/sim/simulated_survey.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "survey/acquisition/acquisition_worker.h"
#include "survey/capture/capture_engine.h"
#include "survey/capture/headless_capture_host.h"
#include "survey/sim/simulated_adapter.h"

namespace corvanta::sim {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kCycle = AcquisitionWorker::kCycle;
// On cycles that take no time the worker measures at the first cycle more
// than its measurement interval after the last measurement.
constexpr milliseconds kMeasurementPeriod =
    kCycle * (AcquisitionWorker::kMeasurementInterval / kCycle + 1);
// A point-by-point click where nothing is heard is given up (Stop) after
// the time the survey program waits before it says it is still measuring.
constexpr milliseconds kPointPatience{5000};
constexpr milliseconds kTickPeriod{1000};

double legLengthM(SitePoint a, SitePoint b) { return std::hypot(b.xM - a.xM, b.yM - a.yM); }

double segmentLengthM(const WalkSegment& segment) {
  double length = 0.0;
  for (std::size_t i = 1; i < segment.clicks.size(); ++i) length += legLengthM(segment.clicks[i - 1], segment.clicks[i]);
  return length;
}

WorldPoint worldPoint(const Site& site, SitePoint point) {
  const WorldMm world = toWorld(site, point);
  return {world.x, world.y};
}

// The worker's messages straight to the engine, on the one thread that runs
// both: a send is answered at once, posts wait for the end of the cycle (as
// they wait for the window's event loop).
class InlineMessageSink final : public WorkerMessageSink {
 public:
  void attach(CaptureEngine& engine) { engine_ = &engine; }
  void post(WorkerMessage message) override { posted_.push_back(std::move(message)); }
  std::optional<int> send(WorkerMessage message) override {
    if (engine_ == nullptr) return std::nullopt;
    return engine_->handleWorkerMessage(message);
  }
  void cancelSends() override {}
  void resumeSends() override {}

  void deliverPosted() {
    std::vector<WorkerMessage> posted;
    posted.swap(posted_);
    for (WorkerMessage& message : posted) engine_->handleWorkerMessage(message);
  }

 private:
  CaptureEngine* engine_ = nullptr;
  std::vector<WorkerMessage> posted_;
};

// The surveyor, the laptop and the survey program on one virtual clock.
class SimulatedWalk {
 public:
  SimulatedWalk(const Site& site, const SimulationOptions& options, SurveyDocument& document,
                const SimulationTickFunction& tick)
      : site_(site),
        document_(document),
        tick_(tick),
        timeScale_(options.timeScale),
        station_(site, options.seed),
        probe_(station_),
        settings_(MemoryAcquisitionSettings::Values{.wirelessCard = SimulatedAdapter::kName,
                                                   // The simulated scan list is always current.
                                                   .scanListPeriodS = 1}),
        worker_(devices(options.spectrum)),
        port_(worker_, /*steppedByCaller=*/true),
        host_(clock_),
        engine_(document, port_, host_, clock_, CaptureSettings{.hintsOff = true}) {
    sink_.attach(engine_);
    engine_.setMapDisplayable(true);
    if (options.spectrum) engine_.execute(CaptureCommand::CollectSpectrum);
    realStart_ = std::chrono::steady_clock::now();
  }

  // Walks at `speedMps` of the virtual clock. False when cancelled.
  bool walk(const Walk& walk, double speedMps, Job& job) {
    speedMps_ = speedMps;
    const std::size_t segments = walk.segments.size();
    job.setSteps(static_cast<int>(std::min<std::size_t>(segments, std::numeric_limits<int>::max())));
    for (std::size_t index = 0; index < segments; ++index) {
      const WalkSegment& segment = walk.segments[index];
      if (segment.clicks.empty()) {
        job.step();
        continue;
      }
      Job walking = job.part();
      walking.setText("Walking segment " + std::to_string(index + 1) + " of " + std::to_string(segments) + "...");
      // The surveyor gets to the segment's start: the first measurement
      // there is a new one.
      idle(kMeasurementPeriod);
      const bool walked = segment.mode == WalkMode::Continuous ? walkContinuous(segment, walking)
                                                               : walkPointByPoint(segment, walking);
      if (!walked) {
        engine_.escape();
        document_.flushJournal();
        return false;
      }
    }
    // The walk is over: what the journal holds in memory is written now
    // rather than when its timer would have fired.
    document_.flushJournal();
    return true;
  }

 private:
  AcquisitionDevices devices(bool spectrum) {
    AcquisitionDevices devices;
    devices.makeAdapter = simulatedAdapterFactory(station_);
    devices.supportCache = &supportCache_;
    devices.network = &probe_;
    devices.settings = &settings_;
    devices.messages = &sink_;
    devices.clock = &clock_;
    if (spectrum) devices.makeAnalyzer = simulatedAnalyzerFactory(station_);
    return devices;
  }

  // A continuous segment: Start, a click at the first turn, a click at
  // every turn as the surveyor passes it, and Stop after the last one.
  bool walkContinuous(const WalkSegment& segment, Job& job) {
    const auto& clicks = segment.clicks;
    std::vector<double> clickDistanceM(clicks.size(), 0.0);
    for (std::size_t i = 1; i < clicks.size(); ++i) {
      clickDistanceM[i] = clickDistanceM[i - 1] + legLengthM(clicks[i - 1], clicks[i]);
    }
    const double lengthM = clickDistanceM.back();
    const double cycleM = speedMps_ * std::chrono::duration<double>(kCycle).count();
    const double cycles = cycleM > 0 ? std::ceil(lengthM / cycleM) : 1.0;
    // The walk shown in at most 100 steps.
    const auto stride = static_cast<std::uint64_t>(std::max(1.0, std::min(cycles, 1.0e15) / 100.0));
    job.setSteps(static_cast<int>(std::clamp(cycles / static_cast<double>(stride), 1.0, 100.0)));

    engine_.execute(CaptureCommand::Continuous);
    engine_.execute(CaptureCommand::StartCollecting);
    station_.setPosition(clicks.front());
    engine_.click(worldPoint(site_, clicks.front()));
    std::size_t nextClick = 1;
    std::size_t leg = 0;
    for (std::uint64_t step = 0;; ++step) {
      const double distanceM = static_cast<double>(step) * cycleM;
      if (distanceM >= lengthM) break;
      if (job.cancelled()) {
        // The surveyor stops where they stand: a click there first, or Stop
        // would drop the points since the last turn, whose places only a
        // click fixes.
        engine_.click(worldPoint(site_, station_.position()));
        return false;
      }
      if (step > 0 && step % stride == 0) job.step();
      while (nextClick < clicks.size() && clickDistanceM[nextClick] <= distanceM) {
        engine_.click(worldPoint(site_, clicks[nextClick]));
        ++nextClick;
      }
      while (leg + 1 < clicks.size() && clickDistanceM[leg + 1] <= distanceM) ++leg;
      const double legM = clickDistanceM[leg + 1] - clickDistanceM[leg];
      const double share = legM > 0 ? (distanceM - clickDistanceM[leg]) / legM : 0.0;
      station_.setPosition({clicks[leg].xM + share * (clicks[leg + 1].xM - clicks[leg].xM),
                            clicks[leg].yM + share * (clicks[leg + 1].yM - clicks[leg].yM)});
      cycle();
    }
    // The last click ends the walk: it spreads the last leg's points, then Stop.
    for (; nextClick < clicks.size(); ++nextClick) engine_.click(worldPoint(site_, clicks[nextClick]));
    engine_.execute(CaptureCommand::Stop);
    job.finish();
    return true;
  }

  // A point-by-point segment: a click at every point, the two samples the
  // engine waits for, and the walk to the next point.
  bool walkPointByPoint(const WalkSegment& segment, Job& job) {
    job.setSteps(static_cast<int>(std::min<std::size_t>(segment.clicks.size(), std::numeric_limits<int>::max())));
    engine_.execute(CaptureCommand::PointByPoint);
    for (std::size_t i = 0; i < segment.clicks.size(); ++i) {
      if (job.cancelled()) return false;
      const SitePoint click = segment.clicks[i];
      if (i > 0 && speedMps_ > 0) {
        idle(std::chrono::duration_cast<milliseconds>(
            std::chrono::duration<double>(legLengthM(segment.clicks[i - 1], click) / speedMps_)));
      }
      station_.setPosition(click);
      engine_.click(worldPoint(site_, click));
      const milliseconds giveUp = clock_.now() + kPointPatience;
      while (engine_.pendingSamples() > 0) {
        if (clock_.now() >= giveUp) {
          engine_.execute(CaptureCommand::Stop);
          break;
        }
        if (job.cancelled()) return false;
        cycle();
      }
      job.step();
    }
    return true;
  }

  // One cycle of the worker, its posted messages, then the clock moves on.
  void cycle() {
    worker_.runCycle();
    sink_.deliverPosted();
    advance(kCycle);
  }

  // Time passes with nothing measured.
  void idle(milliseconds duration) {
    while (duration > milliseconds::zero()) {
      const milliseconds step = std::min(duration, kCycle);
      advance(step);
      duration -= step;
    }
  }

  void advance(milliseconds by) {
    clock_.advance(by);
    host_.fireDueTimers(engine_);
    while (clock_.now() >= nextTick_) {
      if (tick_) {
        SimulationTick tick;
        tick.walkTime = clock_.now();
        tick.dataPoints = engine_.dataPointCount();
        tick.accessPoints = document_.survey().accessPoints.size();
        tick.last = host_.lastMeasurement();
        tick_(tick);
      }
      nextTick_ += kTickPeriod;
    }
    if (timeScale_ > 0) {
      std::this_thread::sleep_until(realStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                     std::chrono::duration<double>(
                                                         std::chrono::duration<double>(clock_.now()).count() /
                                                         timeScale_)));
    }
  }

  const Site& site_;
  SurveyDocument& document_;
  const SimulationTickFunction& tick_;
  double timeScale_;
  double speedMps_ = 1.0;
  ManualClock clock_;
  milliseconds nextTick_ = kTickPeriod;
  std::chrono::steady_clock::time_point realStart_;
  SimulatedStation station_;
  SimulatedNetworkProbe probe_;
  MemoryAcquisitionSettings settings_;
  AdapterSupportCache supportCache_;
  InlineMessageSink sink_;
  AcquisitionWorker worker_;
  AcquisitionWorkerPort port_;
  HeadlessCaptureHost host_;
  CaptureEngine engine_;
};

}  // namespace

std::size_t naturalSampleCount(const Site& site) {
  std::size_t count = 0;
  const double stepM = site.walk.speedMps * site.walk.sampleIntervalS;
  for (const WalkSegment& segment : site.walk.segments) {
    if (segment.mode == WalkMode::PointByPoint) {
      count += segment.clicks.size();
    } else if (stepM > 0) {
      count += static_cast<std::size_t>(std::ceil(segmentLengthM(segment) / stepM));
    }
  }
  return count;
}

void prepareSimulatedSurvey(const Site& site, const SimulationOptions& options, Survey& survey) {
  survey.properties.name = site.name;
  survey.properties.date = options.date;
  survey.properties.time = options.time;
  survey.properties.notes = "Simulated survey, seed " + std::to_string(options.seed) + ".";
  MapCalibration& calibration = survey.calibration;
  calibration.image = site.map.image;
  calibration.scaleMmPerPixel = static_cast<float>(site.map.mmPerPixel);
  calibration.applyImageSize(static_cast<std::int32_t>(std::lround(site.map.widthM * 1000.0 / site.map.mmPerPixel)),
                             static_cast<std::int32_t>(std::lround(site.map.heightM * 1000.0 / site.map.mmPerPixel)));
  if (site.geoReference) {
    calibration.gpsLatitude = site.geoReference->latitude;
    calibration.gpsLongitude = site.geoReference->longitude;
    calibration.gpsWorldX = 0;
    calibration.gpsWorldY = 0;
  }
}

Status recordSimulatedWalk(const Site& site, const SimulationOptions& options, SurveyDocument& document, Job& job,
                           const SimulationTickFunction& tick) {
  // More points than the walk gives at its own pace: the surveyor walks
  // slower (fewer: faster); point-by-point clicks give their points either way.
  double intervalS = site.walk.sampleIntervalS;
  if (options.targetPoints > 0) {
    std::size_t clicked = 0;
    for (const WalkSegment& segment : site.walk.segments) {
      if (segment.mode == WalkMode::PointByPoint) clicked += segment.clicks.size();
    }
    const std::size_t walked = naturalSampleCount(site) - clicked;
    if (walked > 0 && options.targetPoints > clicked) {
      intervalS *= static_cast<double>(walked) / static_cast<double>(options.targetPoints - clicked);
    }
  }
  // A sample every speed x interval metres at one measurement per period.
  const double periodS = std::chrono::duration<double>(kMeasurementPeriod).count();
  const double speedMps = intervalS > 0 ? site.walk.speedMps * intervalS / periodS : site.walk.speedMps;

  SimulatedWalk walk(site, options, document, tick);
  if (!walk.walk(site.walk, speedMps, job)) return Status::cancel();
  return Status::success();
}

Result<Survey, Status> simulateSurvey(const Site& site, const SimulationOptions& options, Job& job) {
  SurveyDocument document(LengthUnit::Metres, std::tm{});
  document.setJournaled(false);
  prepareSimulatedSurvey(site, options, document.survey());
  Status status = recordSimulatedWalk(site, options, document, job);
  if (!status.ok()) return status;
  return std::move(document.survey());
}

Survey simulateSurvey(const Site& site, const SimulationOptions& options) {
  Job silent;
  return std::move(simulateSurvey(site, options, silent)).value();
}

}  // namespace corvanta::sim
