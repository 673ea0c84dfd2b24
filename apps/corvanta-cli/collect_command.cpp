// corvanta-cli collect -o SURVEY.cvs (--gps | --nav-unit | --simulate SITE.json) [...]
// Collects a survey without clicks: the capture engine in GPS or
// navigation-unit mode with the acquisition worker on its thread, or the
// simulated walk of a site on its virtual clock. The survey is journaled
// beside the output while it grows and saved when the collection ends: at
// the end of a simulated walk, after --duration, on Ctrl+C, SIGTERM or
// SIGHUP, or when a device fails.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "common/georeference.h"
#include "common/number_text.h"
#include "common/recovery_journal.h"
#include "common/survey_file.h"
#include "console.h"
#include "gps_source_options.h"
#include "imaging/image_codec.h"
#include "interruption.h"
#include "output_policy.h"
#include "seed_option.h"
#include "survey/acquisition/acquisition_settings.h"
#include "survey/acquisition/acquisition_worker.h"
#include "survey/acquisition/device_analyzer.h"
#include "survey/acquisition/device_gps_receiver.h"
#include "survey/acquisition/nl80211_adapter.h"
#include "survey/acquisition/serial_navigation_unit.h"
#include "survey/acquisition/system_network_probe.h"
#include "survey/acquisition/wireless_interfaces.h"
#include "survey/acquisition/worker_message_queue.h"
#include "survey/capture/capture_engine.h"
#include "survey/capture/capture_texts.h"
#include "survey/capture/headless_capture_host.h"
#include "survey/capture/survey_document.h"
#include "survey/sim/simulated_adapter.h"
#include "survey/sim/simulated_survey.h"
#include "survey/sim/site_reader.h"
#include "wifi_text.h"

namespace corvanta::cli {
// A namespace of its own rather than an anonymous one: the program is
// compiled as unity files, where another command's helpers of the same
// name would meet these.
namespace collecting {

using std::chrono::milliseconds;

// How often the plain log line is written when standard error is not a
// terminal, in collection time (walk time for a simulated walk).
constexpr milliseconds kLogPeriod{10'000};
// How often the live line on a terminal is drawn again, in real time.
constexpr milliseconds kLivePeriod{1'000};
// How long the main loop waits for the worker's next message before it
// looks at the timers, the signals and the clock again.
constexpr milliseconds kQueueWait{100};
// How long the navigation unit may take to report its heading.
constexpr std::chrono::seconds kOrientationWait{60};

struct CollectOptions {
  std::string output;
  bool gps = false;
  bool navigationUnit = false;
  std::string site;
  GpsSourceOptions receiver;
  std::string georef;
  std::string templateSurvey;
  std::string at = "0,0";
  int strideMm = 1150;
  std::string seed = "1";
  bool spectrum = false;
  double timeScale = 0.0;
  std::string map;
  double scaleMmPerPixel = 0.0;
  double durationS = 0.0;
  std::string adapter;
  bool overwrite = false;
  bool json = false;
};

enum class StopReason { End, Duration, Signal, Device };

const char* stopReasonName(StopReason reason) {
  switch (reason) {
    case StopReason::End: return "end";
    case StopReason::Duration: return "duration";
    case StopReason::Signal: return "signal";
    case StopReason::Device: return "device";
  }
  return "end";
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

// "X,Y" in world millimetres (whole numbers, within 32 bits and not the
// unset coordinate).
std::optional<WorldPoint> parseWorldPoint(const std::string& text) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  const auto x = parseInteger<std::int32_t>(std::string_view(text).substr(0, comma));
  const auto y = parseInteger<std::int32_t>(std::string_view(text).substr(comma + 1));
  if (!x || !y || *x == kUnsetCoordinate || *y == kUnsetCoordinate) return std::nullopt;
  return WorldPoint{*x, *y};
}

std::string elapsedText(milliseconds elapsed) {
  const long long total = elapsed.count() / 1000;
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}

std::string countText(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A text of several lines on one line.
std::string singleLine(std::string_view text) {
  std::string line;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// What the collection has gathered so far, as the live line and the log
// show it.
struct Progress {
  milliseconds elapsed{0};
  std::size_t dataPoints = 0;
  std::size_t accessPoints = 0;
  std::optional<MeasurementDisplay> last;
  std::optional<WorldPoint> position;   // where the device puts the surveyor
  std::string fix;   // the worker's status text (GPS accuracy); empty: not shown
};

std::string progressText(const Progress& progress) {
  std::string text = elapsedText(progress.elapsed) + ", " +
                     countText(progress.dataPoints, "data point", "data points") + ", " +
                     countText(progress.accessPoints, "access point", "access points") + ", ";
  if (progress.last && progress.last->hasData && progress.last->snrDb >= 0) {
    text += std::to_string(progress.last->signalDbm) + " dBm";
  } else {
    text += "no signal";
  }
  if (progress.position) {
    text += ", at " + formatFixed(progress.position->x / 1000.0, 1) + "," + formatFixed(progress.position->y / 1000.0, 1) +
            " m";
  }
  if (!progress.fix.empty()) text += ", " + singleLine(progress.fix);
  return text;
}

// The live line: on a terminal one line rewritten in place about once a
// second; otherwise "corvanta-cli: collect: M:SS, N data points, ..." every
// 10 s of collection time, so that logs and scripts can follow. -q silences
// both.
class LiveLine {
 public:
  LiveLine() : terminal_(::isatty(STDERR_FILENO) != 0), quiet_(consoleSettings().quiet) {
    setProgressLineEnd([this] { breakLine(); });
  }
  ~LiveLine() {
    breakLine();
    setProgressLineEnd({});
  }
  LiveLine(const LiveLine&) = delete;
  LiveLine& operator=(const LiveLine&) = delete;

  void update(const Progress& progress) {
    if (quiet_) return;
    if (terminal_) {
      const auto now = std::chrono::steady_clock::now();
      if (lastDrawn_ && now - *lastDrawn_ < kLivePeriod) return;
      lastDrawn_ = now;
      std::fprintf(stderr, "\rCollecting: %s\033[K", progressText(progress).c_str());
      std::fflush(stderr);
      open_ = true;
      return;
    }
    if (progress.elapsed < nextLog_) return;
    while (nextLog_ <= progress.elapsed) nextLog_ += kLogPeriod;
    std::fprintf(stderr, "corvanta-cli: collect: %s\n", progressText(progress).c_str());
    std::fflush(stderr);
  }

  // Ends the live line, so that a message starts a line of its own.
  void breakLine() {
    if (open_) std::fprintf(stderr, "\n");
    open_ = false;
  }

 private:
  bool terminal_;
  bool quiet_;
  bool open_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastDrawn_;
  milliseconds nextLog_ = kLogPeriod;
};

// "corvanta-cli: collect: TEXT" on stderr, below the live line.
void say(LiveLine& live, const std::string& text) {
  live.breakLine();
  std::fflush(stdout);
  std::fprintf(stderr, "corvanta-cli: collect: %s\n", singleLine(text).c_str());
  std::fflush(stderr);
}

// The progress of a simulated walk for its Job: cancelled when a signal
// came or when the walk reached --duration.
class WalkProgress final : public ProgressSink {
 public:
  bool cancelRequested() const override { return interrupted() || durationReached; }
  bool durationReached = false;
};

// The map of a survey from --map and --scale, as the survey program sets it
// when a map is loaded: the picture centred on the world origin.
std::optional<std::string> loadMap(const std::string& path, double scaleMmPerPixel, MapCalibration& calibration) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "cannot read the map picture";
  std::string bytes;
  // A picture header is at most a few kilobytes into the file; reading the
  // whole (bounded) file keeps the formats' own rules in one place.
  constexpr std::size_t kMaxMapBytes = std::size_t{512} << 20;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (bytes.size() > kMaxMapBytes) return "the map picture is larger than 512 MB";
  const auto size = imageSize(bytes);
  if (!size) return size.error();
  if (size.value().width > 1'000'000 || size.value().height > 1'000'000) {
    return "the map picture is more than 1000000 pixels wide or high";
  }
  // A new map: the picture's own size and scale, centred anew; only the
  // geo-reference stays.
  MapCalibration fresh;
  fresh.image = path;
  if (scaleMmPerPixel > 0) fresh.scaleMmPerPixel = static_cast<float>(scaleMmPerPixel);
  storeGeoReference(fresh, geoReferenceOf(calibration));
  fresh.applyImageSize(static_cast<std::int32_t>(size.value().width), static_cast<std::int32_t>(size.value().height));
  calibration = fresh;
  return std::nullopt;
}

// The worker's adapter and analyzer stand where the worker's current
// position is on a simulated site. The worker makes a new adapter (and a new
// analyzer) for every measurement, on its own thread, after the cycle's
// position step has set that position; reading it under the worker's
// control lock at that moment places the station race-free.
struct PositionedSimulation {
  const sim::Site& site;
  sim::SimulatedStation station;
  const AcquisitionWorker* worker = nullptr;

  PositionedSimulation(const sim::Site& s, std::uint64_t seed) : site(s), station(s, seed) {}

  void place() {
    if (worker == nullptr) return;
    const WorldPoint where = worker->position();
    station.setPosition(sim::fromWorld(site, sim::WorldMm{where.x, where.y}));
  }
  AdapterFactory adapterFactory() {
    AdapterFactory make = sim::simulatedAdapterFactory(station);
    return [this, make] {
      place();
      return make();
    };
  }
  SpectrumAnalyzerFactory analyzerFactory() {
    SpectrumAnalyzerFactory make = sim::simulatedAnalyzerFactory(station);
    return [this, make] {
      place();
      return make();
    };
  }
};

// The end of a collection: saves what was collected (exit 0), or, when
// nothing was, writes nothing and removes the journal (exit 1).
struct Outcome {
  StopReason reason = StopReason::End;
  int signal = 0;
  std::string deviceMessage;   // the message that stopped the collection
  milliseconds elapsed{0};
};

int finish(SurveyDocument& document, const std::string& output, const Outcome& outcome, LiveLine& live, bool json) {
  live.breakLine();
  const Survey& survey = document.survey();
  std::size_t dataPoints = 0;
  for (const DataPoint& point : survey.points) dataPoints += point.isData() ? 1 : 0;
  const std::string took = formatFixed(std::chrono::duration<double>(outcome.elapsed).count(), 1) + " s";
  if (dataPoints == 0) {
    // An empty walk is no survey: nothing is written and the journal,
    // which holds nothing either, goes.
    document.discardJournal();
    std::string why = "no data point was collected in " + took;
    if (outcome.reason == StopReason::Signal) why += " before " + std::string(signalName(outcome.signal));
    if (!outcome.deviceMessage.empty()) why += ": " + singleLine(outcome.deviceMessage);
    if (why.back() == '.') why.pop_back();
    return refuse(output, why + "; nothing was written");
  }
  if (const auto error = document.saveAs(output)) {
    const std::string journal = document.journalPath();
    return refuse(output, "cannot write: " + singleLine(*error) +
                              (journal.empty() ? std::string() : "; what was collected stays in " + journal));
  }
  if (outcome.reason == StopReason::Signal) {
    say(live, std::string("stopped on ") + signalName(outcome.signal) + "; saved what was collected");
  }
  if (json) {
    printJsonResult({{"survey", output},
                     {"dataPoints", dataPoints},
                     {"accessPoints", survey.accessPoints.size()},
                     {"seconds", std::round(std::chrono::duration<double>(outcome.elapsed).count() * 10.0) / 10.0},
                     {"stoppedBy", stopReasonName(outcome.reason)}});
  } else {
    std::printf("Collected %s and %s in %s into %s\n", countText(dataPoints, "data point", "data points").c_str(),
                countText(survey.accessPoints.size(), "access point", "access points").c_str(), took.c_str(),
                output.c_str());
  }
  return kExitOk;
}

// --simulate alone: the site's walk on its virtual clock.
int collectSimulatedWalk(const sim::Site& site, const CollectOptions& in, std::uint64_t seed,
                         SurveyDocument& document, const std::string& output, LiveLine& live) {
  sim::SimulationOptions simulation;
  simulation.seed = seed;
  simulation.spectrum = in.spectrum;
  simulation.timeScale = in.timeScale;
  sim::prepareSimulatedSurvey(site, simulation, document.survey());
  WalkProgress progress;
  Job job(progress);
  const milliseconds duration{static_cast<long long>(std::llround(in.durationS * 1000.0))};
  milliseconds walked{0};
  const sim::SimulationTickFunction tick = [&](const sim::SimulationTick& now) {
    walked = now.walkTime;
    if (in.durationS > 0 && now.walkTime >= duration) progress.durationReached = true;
    live.update(Progress{now.walkTime, now.dataPoints, now.accessPoints, now.last, std::nullopt, {}});
  };
  const Status status = sim::recordSimulatedWalk(site, simulation, document, job, tick);
  Outcome outcome;
  outcome.elapsed = walked;
  if (!status.ok()) {
    if (interrupted()) {
      outcome.reason = StopReason::Signal;
      outcome.signal = interruptionSignal();
    } else if (progress.durationReached) {
      outcome.reason = StopReason::Duration;
      outcome.elapsed = std::max(walked, duration);
    } else {
      return refuse(in.site, status.message);
    }
  }
  return finish(document, output, outcome, live, in.json);
}

// The real-time modes: the worker on its thread, its messages drained into
// the engine on this thread.
class RealTimeCollection {
 public:
  RealTimeCollection(SurveyDocument& document, AcquisitionDevices devices, const CollectOptions& in, WorldPoint at,
                     LiveLine& live)
      : at_(at),
        document_(document),
        in_(in),
        live_(live),
        host_(clock_),
        worker_(withQueue(devices)),
        port_(worker_),
        engine_(document, port_, host_, clock_,
                CaptureSettings{.hintsOff = true, .strideLengthMm = in.strideMm}) {
    host_.setLog([this](const std::string& text, bool message) { log(text, message); });
    engine_.setMapDisplayable(true);
  }

  AcquisitionWorker& worker() { return worker_; }

  int run(const std::string& output) {
    Outcome outcome;
    // The worker starts a run collecting Wi-Fi alone, so the thread runs
    // before spectrum is added (the engine's Start then finds it running).
    if (worker_.start() != 0) {
      outcome.reason = StopReason::Device;
      outcome.deviceMessage = "the measuring thread could not be started";
      return end(output, outcome);
    }
    if (in_.spectrum) engine_.execute(CaptureCommand::CollectSpectrum);
    if (in_.gps) {
      startGps();
    } else if (!startNavigationUnit(outcome)) {
      return end(output, outcome);
    }
    if (engine_.state() != CaptureState::Collecting) {
      outcome.reason = StopReason::Device;
      outcome.deviceMessage = lastMessage_;
      return end(output, outcome);
    }
    const auto started = clock_.now();
    const milliseconds duration{static_cast<long long>(std::llround(in_.durationS * 1000.0))};
    for (;;) {
      pump();
      outcome.elapsed = clock_.now() - started;
      if (interrupted()) {
        outcome.reason = StopReason::Signal;
        outcome.signal = interruptionSignal();
        break;
      }
      if (in_.durationS > 0 && outcome.elapsed >= duration) {
        outcome.reason = StopReason::Duration;
        break;
      }
      if (engine_.state() != CaptureState::Collecting) {
        // The engine stopped itself: a device failed and its question was
        // answered Cancel, or a GPS position lay far off the map.
        outcome.reason = StopReason::Device;
        outcome.deviceMessage = lastMessage_;
        break;
      }
      live_.update(Progress{outcome.elapsed, engine_.dataPointCount(), document_.survey().accessPoints.size(),
                            host_.lastMeasurement(), host_.positionMarker(),
                            in_.gps ? host_.deviceStatus() : std::string()});
    }
    return end(output, outcome);
  }

 private:
  AcquisitionDevices withQueue(AcquisitionDevices devices) {
    devices.messages = &queue_;
    devices.clock = &clock_;
    return devices;
  }

  void log(const std::string& text, bool message) {
    if (message) lastMessage_ = text;
    if (text == captureText(CaptureText::GpsLocationNotSet)) {
      say(live_, "the survey has no geo-reference: the walk starts at the map's centre (world 0,0), which the "
                 "first GPS fix is tied to");
      return;
    }
    // The texts of choosing a mode ("Press Start ...") speak of the
    // survey program's buttons; the walk's own texts follow Start.
    if (!message && (consoleSettings().quiet || !started_)) return;
    // The command clicks the walk's start itself.
    if (text == captureText(CaptureText::ClickOnLocation) || text == captureText(CaptureText::ClickLocation)) return;
    say(live_, text);
  }

  // Handles what the worker sent, then the engine's due timers.
  void pump() {
    queue_.waitForMessage(kQueueWait);
    queue_.drain([this](WorkerMessage& message) { return engine_.handleWorkerMessage(message); });
    host_.fireDueTimers(engine_);
  }

  void startGps() {
    engine_.execute(CaptureCommand::Gps);
    started_ = true;
    engine_.execute(CaptureCommand::StartCollecting);
    // Without a geo-reference the engine waits for the surveyor's first
    // click; the walk starts at the map's centre.
    if (engine_.state() == CaptureState::Collecting && !engine_.positionActive()) engine_.click(WorldPoint{0, 0});
  }

  bool startNavigationUnit(Outcome& outcome) {
    engine_.execute(CaptureCommand::NavigationUnit);
    say(live_, "stand facing the top of the map and keep still: the navigation unit is being oriented");
    if (!engine_.execute(CaptureCommand::SetOrientation)) {
      outcome.reason = StopReason::Device;
      outcome.deviceMessage = "the navigation unit could not be oriented";
      return false;
    }
    const auto giveUp = clock_.now() + kOrientationWait;
    while (engine_.state() == CaptureState::Orienting) {
      pump();
      if (interrupted()) {
        outcome.reason = StopReason::Signal;
        outcome.signal = interruptionSignal();
        engine_.escape();
        return false;
      }
      if (clock_.now() >= giveUp) {
        engine_.escape();
        outcome.reason = StopReason::Device;
        outcome.deviceMessage = "the navigation unit reported no heading in " +
                                std::to_string(kOrientationWait.count()) + " s";
        return false;
      }
    }
    if (!engine_.orientationSet()) {
      outcome.reason = StopReason::Device;
      outcome.deviceMessage = lastMessage_.empty() ? "the navigation unit could not be oriented" : lastMessage_;
      return false;
    }
    say(live_, "oriented; start walking");
    started_ = true;
    engine_.execute(CaptureCommand::StartCollecting);
    engine_.click(at_);
    return true;
  }

  int end(const std::string& output, Outcome outcome) {
    if (engine_.state() != CaptureState::Idle) engine_.execute(CaptureCommand::Stop);
    // Stop has told the worker to stop measuring; what it still sends is
    // handled (and, the engine being idle, not recorded) until it has quit.
    worker_.stop();
    queue_.drain([this](WorkerMessage& message) { return engine_.handleWorkerMessage(message); });
    queue_.close();
    // What the device link itself said (the port, the system's error): the
    // worker has quit, so it is read on this thread.
    if (outcome.reason == StopReason::Device && deviceDetail_) {
      const std::string detail = singleLine(deviceDetail_());
      if (!detail.empty() && outcome.deviceMessage.find(detail) == std::string::npos) {
        outcome.deviceMessage += (outcome.deviceMessage.empty() ? "" : " ") + detail;
      }
    }
    return finish(document_, output, outcome, live_, in_.json);
  }

 public:
  // What the device's link said last, for the message of a failed device.
  std::function<std::string()> deviceDetail_;

 private:

  WorldPoint at_;
  SurveyDocument& document_;
  const CollectOptions& in_;
  LiveLine& live_;
  SteadyClock clock_;
  WorkerMessageQueue queue_;
  HeadlessCaptureHost host_;
  AcquisitionWorker worker_;
  AcquisitionWorkerPort port_;
  CaptureEngine engine_;
  std::string lastMessage_;
  bool started_ = false;
};

std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return local;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The options that were given, to tell them from their defaults.
struct GivenOptions {
  CLI::Option* simulate = nullptr;
  CLI::Option* georef = nullptr;
  CLI::Option* templateOption = nullptr;
  CLI::Option* at = nullptr;
  CLI::Option* stride = nullptr;
  CLI::Option* seed = nullptr;
  CLI::Option* timeScale = nullptr;
  CLI::Option* map = nullptr;
  CLI::Option* scale = nullptr;
  CLI::Option* adapter = nullptr;
  GpsSourceOptionHandles receiver;
};

int run(const CollectOptions& in, const GivenOptions& given) {
  const bool simulated = given.simulate->count() > 0;
  const int modes = (in.gps ? 1 : 0) + (in.navigationUnit ? 1 : 0);
  if (modes > 1) return usageError("collect", "--gps and --nav-unit exclude each other");
  if (modes == 0 && !simulated) return usageError("collect", "give --gps, --nav-unit or --simulate SITE.json");
  const bool walkOnly = simulated && modes == 0;
  if (!walkOnly && given.timeScale->count() > 0) {
    return usageError("collect", "--time-scale is for --simulate alone (the devices keep real time)");
  }
  if (given.seed->count() > 0 && !simulated) return usageError("collect", "--seed is for --simulate");
  if (given.georef->count() > 0 && given.templateOption->count() > 0) {
    return usageError("collect", "--georef and --template exclude each other: the template holds the geo-reference");
  }
  if (given.georef->count() > 0 && !in.gps) return usageError("collect", "--georef is for --gps");
  if ((given.at->count() > 0 || given.stride->count() > 0) && !in.navigationUnit) {
    return usageError("collect", "--at and --stride are for --nav-unit");
  }
  if (walkOnly && (given.map->count() > 0 || given.scale->count() > 0 || given.templateOption->count() > 0)) {
    return usageError("collect", "--map, --scale and --template are not for --simulate alone: the walk is on the site's map");
  }
  if (given.templateOption->count() > 0 && (given.map->count() > 0 || given.scale->count() > 0)) {
    return usageError("collect", "--map and --scale exclude --template: the template holds the map");
  }
  if (given.scale->count() > 0 && given.map->count() == 0) return usageError("collect", "--scale needs --map");
  if (simulated && given.adapter->count() > 0) return usageError("collect", "--adapter and --simulate exclude each other");
  if (!in.gps && (given.receiver.source->count() > 0 || given.receiver.baud->count() > 0 || given.receiver.gpsd->count() > 0)) {
    return usageError("collect", "--source, --baud and --gpsd are for --gps");
  }
  if (walkOnly && given.receiver.port->count() > 0) return usageError("collect", "--port is for --gps and --nav-unit");
  std::optional<GpsSourceSettings> gpsSettings;
  if (in.gps) {
    const auto parsed = gpsSourceSettings("collect", in.receiver, given.receiver);
    if (!parsed) return parsed.error();
    gpsSettings = parsed.value();
  }
  GeoReference reference;
  if (given.georef->count() > 0) {
    const auto parsed = parseGeoReferenceText(in.georef, LengthUnit::Millimetres);
    if (!parsed) return usageError("collect", "--georef: " + parsed.error());
    reference = parsed.value();
  }
  const auto startAt = parseWorldPoint(in.at);
  if (!startAt) {
    return usageError("collect", "--at takes X,Y in whole world millimetres, such as 2000,-1500; not \"" + in.at + "\"");
  }
  const auto seedValue = seedNumber(in.seed);
  if (!seedValue) {
    return usageError("collect", seedUsageText(in.seed));
  }
  const auto name = outputFileName("collect", "-o", in.output, kSurveyFileOutput);
  if (!name) return name.error();
  const std::string output = name.value();
  std::vector<std::string> inputs;
  for (const std::string* input : {&in.site, &in.templateSurvey, &in.map}) {
    if (!input->empty()) inputs.push_back(*input);
  }
  const std::string outputs[] = {output};
  if (const auto refused = refuseOutputs(outputs, inputs, in.overwrite)) return *refused;
  const std::string journal = recoveryJournalPathFor(output);
  if (exists(journal)) {
    return refuse(journal, "the recovery journal of an earlier collection into " + output +
                               " is here; rebuild that survey with corvanta-cli recover " + journal +
                               " -o SURVEY.cvs, or delete the journal");
  }

  std::optional<sim::Site> site;
  if (simulated) {
    auto read = sim::readSiteFile(in.site);
    if (!read) return refuse(in.site, read.error());
    site = std::move(read).value();
  }

  SurveyDocument document(LengthUnit::Metres, localNow());
  document.setPlannedPath(output);
  Survey& survey = document.survey();
  // The site's map and geo-reference, which a template or a map given
  // replaces.
  if (site && !walkOnly) {
    sim::SimulationOptions simulation;
    simulation.seed = *seedValue;
    sim::prepareSimulatedSurvey(*site, simulation, survey);
    // Collected now, not on the simulation's fixed day.
    const Survey fresh = Survey::createNew(LengthUnit::Metres, localNow());
    survey.properties.date = fresh.properties.date;
    survey.properties.time = fresh.properties.time;
  }
  if (!in.templateSurvey.empty()) {
    SurveyReadResult read = readSurveyFile(in.templateSurvey, SurveyFlavour::SurveyProgram);
    if (!read) return finishWith(readFailure(read.error(), in.templateSurvey));
    warnAboutSurveyFile(in.templateSurvey, read.value().truncation);
    survey.calibration = read.value().survey.calibration;
  }
  if (!in.map.empty()) {
    if (const auto problem = loadMap(in.map, in.scaleMmPerPixel, survey.calibration)) {
      return refuse(in.map, *problem);
    }
  }
  if (reference.exists()) storeGeoReference(survey.calibration, reference);

  LiveLine live;
  // From here on the journal may be on disk: a signal is the collection's
  // normal stop, recorded and answered by saving what was collected.
  enterWritingPhase();
  if (walkOnly) return collectSimulatedWalk(*site, in, *seedValue, document, output, live);

  // The devices. Everything the worker borrows lives until it has quit.
  std::unique_ptr<PositionedSimulation> simulation;
  std::unique_ptr<NetworkProbe> probe;
  AcquisitionDevices devices;
  if (site) {
    simulation = std::make_unique<PositionedSimulation>(*site, *seedValue);
    devices.makeAdapter = simulation->adapterFactory();
    if (in.spectrum) devices.makeAnalyzer = simulation->analyzerFactory();
    probe = std::make_unique<sim::SimulatedNetworkProbe>(simulation->station);
  } else {
    const WirelessInterfaceList list = listWirelessInterfaces();
    if (const auto problem = wirelessListProblem(list)) {
      document.discardJournal();
      return refuse("collect", *problem);
    }
    if (!in.adapter.empty()) {
      bool found = false;
      for (const auto& info : list.interfaces) found = found || info.name == in.adapter;
      if (!found) {
        document.discardJournal();
        return refuse("collect", "no wireless interface is named \"" + in.adapter + "\"");
      }
    }
    devices.makeAdapter = systemAdapterFactory([] { return 3; });
    if (in.spectrum) devices.makeAnalyzer = usbAnalyzerFactory();
    probe = std::make_unique<SystemNetworkProbe>();
  }
  MemoryAcquisitionSettings::Values values;
  values.wirelessCard = site ? std::string(sim::SimulatedAdapter::kName) : in.adapter;
  // The simulated scan list is always current.
  values.scanListPeriodS = site ? 1 : 3;
  values.strideLengthMm = in.strideMm;
  MemoryAcquisitionSettings settings(values);
  AdapterSupportCache supportCache;
  devices.supportCache = &supportCache;
  devices.network = probe.get();
  devices.settings = &settings;
  std::unique_ptr<DeviceGpsReceiver> gpsReceiver;
  std::unique_ptr<SerialNavigationUnit> navigation;
  if (gpsSettings) {
    gpsReceiver = std::make_unique<DeviceGpsReceiver>([s = *gpsSettings] { return s; },
                                                      [] { return LengthUnit::Metres; }, std::filesystem::path());
    devices.gps = gpsReceiver.get();
  } else {
    navigation = std::make_unique<SerialNavigationUnit>([port = in.receiver.port] { return port; });
    devices.navigationUnit = navigation.get();
  }
  RealTimeCollection collection(document, devices, in, *startAt, live);
  if (gpsReceiver) collection.deviceDetail_ = [&gpsReceiver] { return gpsReceiver->lastMessage(); };
  if (navigation) collection.deviceDetail_ = [&navigation] { return navigation->lastError(); };
  if (simulation) simulation->worker = &collection.worker();
  return collection.run(output);
}

}  // namespace collecting

Action addCollectCommand(CLI::App& app) {
  auto in = std::make_shared<collecting::CollectOptions>();
  collecting::GivenOptions given;
  CLI::App* command = app.add_subcommand(
      "collect", "Collect a survey without clicks: from a GPS receiver, a navigation unit or a simulated walk");
  command->add_option("-o,--output", in->output, "Survey file to write (.cvs is appended when missing)")->required();
  command->add_flag("--gps", in->gps, "Positions from a GPS receiver (GPS mode)");
  command->add_flag("--nav-unit", in->navigationUnit, "Positions from a navigation unit on --port (navigation-unit mode)");
  given.simulate = command->add_option(
      "--simulate", in->site,
      "Site description (.json): alone, walk it on a virtual clock; with --gps or --nav-unit, measure the simulated "
      "site where the device puts the surveyor");
  given.receiver = addGpsSourceOptions(
      *command, in->receiver,
      "Serial port of the GPS receiver or of the navigation unit (default /dev/ttyUSB0)");
  given.georef = command->add_option(
      "--georef", in->georef,
      "X,Y,LAT,LON: world position X,Y in millimetres tied to latitude LAT and longitude LON (--gps); without it "
      "and without --template the walk starts at the map's centre, tied to the first fix");
  given.templateOption = command->add_option(
      "--template", in->templateSurvey,
      "Survey file (.cvs) whose map, scale and geo-reference the new survey starts with (none of its points)");
  given.at = command->add_option("--at", in->at, "Where the walk starts, X,Y in world millimetres (--nav-unit; default 0,0)");
  given.stride = command->add_option("--stride", in->strideMm, "Stride length in millimetres (--nav-unit; default 1150)")
                     ->check(CLI::Range(100, 5000));
  given.seed = command->add_option("--seed", in->seed, "Seed of the simulated site (--simulate; default 1)");
  command->add_flag("--spectrum", in->spectrum,
                    "Also record spectrum sweeps (the USB analyzer, or the simulated one with --simulate)");
  given.timeScale = command->add_option(
      "--time-scale", in->timeScale,
      "Run the simulated walk's clock at this many times real time (--simulate alone; default as fast as possible)")
                        ->check(CLI::Range(0.01, 1.0e6));
  given.map = command->add_option("--map", in->map, "Floor-plan picture (PNG, JPEG, GIF, TIFF or BMP)");
  given.scale = command->add_option("--scale", in->scaleMmPerPixel, "Scale of the floor plan, millimetres per pixel")
                    ->check(CLI::Range(0.001, 1.0e6));
  command->add_option("--duration", in->durationS,
                      "Stop after this many seconds (of walk time with --simulate alone)")
      ->check(CLI::Range(0.1, 1.0e7));
  given.adapter = command->add_option("--adapter", in->adapter,
                                      "Wireless interface to measure (default: the first usable one)");
  command->add_flag("--overwrite", in->overwrite, "Replace the output when it exists");
  addJsonFlag(*command, in->json);

  return [in, given]() { return collecting::run(*in, given); };
}

}  // namespace corvanta::cli
