#include "survey/acquisition/acquisition_worker.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <system_error>
#include <utility>

namespace corvanta {
namespace {

// A BSSID some drivers report while not associated.
constexpr MacAddress kNotAssociatedBssid{0x44, 0x44, 0x44, 0x44, 0x44, 0x44};
constexpr MacAddress kZeroBssid{};

// The navigation unit's last applied position before any frame: frames
// move at least this far from it.
constexpr std::int64_t kUnknownNavigationPosition = 1073741823;
// A frame moves the position only when it moved more than this, world units.
constexpr std::int64_t kNavigationDeadBand = 100;

// A wait outside this range is a clock that jumped: start the next cycle.
constexpr std::chrono::milliseconds kLongestWait{2000};

std::int16_t counterDelta(std::uint32_t current, std::uint32_t previous) {
  // The file keeps 16 bits: the change wraps with the counter.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(current - previous));
}

}  // namespace

std::chrono::milliseconds SteadyClock::now() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

AcquisitionWorker::AcquisitionWorker(const AcquisitionDevices& devices) : devices_(devices) {}

AcquisitionWorker::~AcquisitionWorker() { stop(); }

// --- control block ---------------------------------------------------------

void AcquisitionWorker::setCommand(std::uint32_t bits) {
  const std::lock_guard lock(control_);
  command_ = bits;
}

void AcquisitionWorker::addCommand(std::uint32_t bits) {
  const std::lock_guard lock(control_);
  command_ |= bits;
}

std::uint32_t AcquisitionWorker::command() const {
  const std::lock_guard lock(control_);
  return command_;
}

void AcquisitionWorker::setCollect(std::uint32_t bits) {
  const std::lock_guard lock(control_);
  collect_ = bits;
}

void AcquisitionWorker::addCollect(std::uint32_t bits) {
  const std::lock_guard lock(control_);
  collect_ |= bits;
}

void AcquisitionWorker::removeCollect(std::uint32_t bits) {
  const std::lock_guard lock(control_);
  collect_ &= ~bits;
}

std::uint32_t AcquisitionWorker::collect() const {
  const std::lock_guard lock(control_);
  return collect_;
}

void AcquisitionWorker::setPosition(WorldPoint position) {
  const std::lock_guard lock(control_);
  origin_ = position;
  current_ = position;
}

WorldPoint AcquisitionWorker::position() const {
  const std::lock_guard lock(control_);
  return current_;
}

std::int32_t AcquisitionWorker::headingTenthsOfDegree() const {
  const std::lock_guard lock(control_);
  return heading_;
}

void AcquisitionWorker::setMode(int mode) {
  const std::lock_guard lock(control_);
  mode_ = mode;
}

int AcquisitionWorker::mode() const {
  const std::lock_guard lock(control_);
  return mode_;
}

void AcquisitionWorker::setHeadingReference(std::uint16_t rawHeading) {
  const std::lock_guard lock(control_);
  headingReference_ = rawHeading;
}

std::uint16_t AcquisitionWorker::headingReference() const {
  const std::lock_guard lock(control_);
  return headingReference_;
}

void AcquisitionWorker::setTraceGps(bool trace) {
  const std::lock_guard lock(control_);
  traceGps_ = trace;
}

void AcquisitionWorker::setGpsReference(const GeoReference& reference) {
  const std::lock_guard lock(control_);
  gpsReference_ = reference;
}

GeoReference AcquisitionWorker::gpsReference() const {
  const std::lock_guard lock(control_);
  return gpsReference_;
}

bool AcquisitionWorker::navigationUnitConnected() const {
  const std::lock_guard lock(control_);
  // Set by the worker on connecting and cleared whenever it closes the port:
  // the unit itself belongs to the worker's thread.
  return navigationConnected_;
}

void AcquisitionWorker::wake() {
  {
    const std::lock_guard lock(wakeMutex_);
    wakeSignalled_ = true;
  }
  wakeCondition_.notify_one();
}

// --- thread ------------------------------------------------------------------

int AcquisitionWorker::start() {
  if (thread_.joinable()) return 0;
  resetRun();
  if (devices_.messages != nullptr) devices_.messages->resumeSends();
  if (devices_.gps != nullptr) devices_.gps->resumeWaits();
  try {
    thread_ = std::thread([this] { threadLoop(); });
  } catch (const std::system_error&) {
    return -1;
  }
  return 0;
}

void AcquisitionWorker::stop() {
  if (!thread_.joinable()) return;
  setCommand(kCommandQuit);
  // A worker waiting for the receiver's answer would otherwise wait for a
  // main thread that waits here.
  if (devices_.messages != nullptr) devices_.messages->cancelSends();
  // Nor does it wait for a receiver's first fix, which may take seconds.
  if (devices_.gps != nullptr) devices_.gps->cancelWaits();
  wake();
  thread_.join();
}

bool AcquisitionWorker::running() const { return thread_.joinable(); }

void AcquisitionWorker::resetRun() {
  {
    const std::lock_guard lock(control_);
    command_ = 0;
    collect_ = kCollectWifi;
  }
  {
    const std::lock_guard lock(wakeMutex_);
    wakeSignalled_ = false;
  }
  apIds_.clear();
  measuredLastCycle_ = false;
  trackedLastCycle_ = false;
  firstMeasurementPending_ = false;
  counterBaselinePending_ = false;
  warn_ = true;
  gateway_ = 1;
  lastMeasurement_.reset();
  lastScanListRead_.reset();
  gpsFirstRead_ = true;
}

void AcquisitionWorker::threadLoop() {
  for (;;) {
    const CycleResult result = runCycle();
    if (result.quit) return;
    if (result.waitForWake) {
      waitForWake(std::nullopt);
    } else if (result.wait > std::chrono::milliseconds::zero()) {
      waitForWake(result.wait);
    }
  }
}

void AcquisitionWorker::waitForWake(std::optional<std::chrono::milliseconds> timeout) {
  std::unique_lock lock(wakeMutex_);
  if (timeout) {
    wakeCondition_.wait_for(lock, *timeout, [&] { return wakeSignalled_; });
  } else {
    wakeCondition_.wait(lock, [&] { return wakeSignalled_; });
  }
  wakeSignalled_ = false;   // auto-reset
}

void AcquisitionWorker::closePositionSources() {
  if (devices_.navigationUnit != nullptr && devices_.navigationUnit->isOpen()) devices_.navigationUnit->close();
  {
    const std::lock_guard lock(control_);
    navigationConnected_ = false;
  }
  if (devices_.gps != nullptr && devices_.gps->isOpen()) devices_.gps->close();
  gpsFirstRead_ = true;
}

bool AcquisitionWorker::timerDue(std::optional<std::chrono::milliseconds>& last, std::chrono::milliseconds now,
                                 std::chrono::milliseconds period) {
  // A clock that went backwards restarts the timer rather than stall it
  // until the clock catches up.
  if (last && now < *last) last = now;
  return !last || now - *last > period;
}

AcquisitionWorker::CycleResult AcquisitionWorker::runCycle() {
  const std::chrono::milliseconds cycleStart = devices_.clock->now();
  std::uint32_t command = 0;
  std::uint32_t collect = 0;
  int mode = 0;
  {
    const std::lock_guard lock(control_);
    command = command_;
    collect = collect_;
    mode = mode_;
  }
  const bool measure = (command & kCommandMeasure) != 0;
  if (measure && !measuredLastCycle_) {
    // A new run of measurements. Its first measurement may come cycles
    // later (the 500 ms rule, a GPS waiting for a fix); it is still the
    // first, so the flags wait for it.
    firstMeasurementPending_ = true;
    counterBaselinePending_ = true;
  }
  measuredLastCycle_ = measure;
  const bool track = (command & kCommandTrack) != 0;
  if (track && !trackedLastCycle_) {
    navigationLastX_ = kUnknownNavigationPosition;
    navigationLastY_ = kUnknownNavigationPosition;
  }
  trackedLastCycle_ = track;

  if (command & kCommandQuit) {
    closePositionSources();
    apIds_.clear();
    return CycleResult{.quit = true};
  }
  if (command == 0) {
    closePositionSources();
    return CycleResult{.waitForWake = true};
  }

  auto measurement = std::make_unique<Measurement>();
  {
    const std::lock_guard lock(control_);
    measurement->position = current_;
    measurement->headingTenthsOfDegree = heading_;
  }

  if (mode == kModeNavigationUnit) {
    navigationStep(command, *measurement);
  } else if (mode == kModeGps && track) {
    gpsStep(*measurement, gpsFirstRead_);
  }
  const bool newPosition = (measurement->flags & kMeasurementNewPosition) != 0;

  if (measure && (mode != kModeGps || newPosition)) {
    const std::chrono::milliseconds now = devices_.clock->now();
    if (timerDue(lastMeasurement_, now, kMeasurementInterval) || newPosition) {
      lastMeasurement_ = now;
      bool ok = true;
      if (collect & kCollectSpectrum) ok = measureSpectrum(false, -1, -1, *measurement);
      if (ok && (collect & kCollectWifi)) {
        const bool firstMeasurement = std::exchange(firstMeasurementPending_, false);
        const MeasureOutcome outcome = measureWifi(*measurement, firstMeasurement);
        // No number for an access point (the receiver is gone): nothing of
        // this sample is recorded.
        if (outcome == MeasureOutcome::Dropped) measurement.reset();
        ok = outcome != MeasureOutcome::Failed;
      }
      if (!ok) {
        measurement->flags &= ~kMeasurementData;
        WorkerMessage problem;
        problem.kind = WorkerMessageKind::Problem;
        problem.first = kProblemStopCollecting;
        devices_.messages->send(std::move(problem));
      }
    }
  }

  if (measurement && (measurement->flags & (kMeasurementNewPosition | kMeasurementData))) {
    WorkerMessage message;
    message.kind = WorkerMessageKind::Measurement;
    message.measurement = std::move(measurement);
    devices_.messages->post(std::move(message));
  }

  if (command & kCommandOrient) orientNavigationUnit();
  if (command & kCommandCalibrate) calibrateNavigationUnit();

  const std::chrono::milliseconds remaining = kCycle - (devices_.clock->now() - cycleStart);
  CycleResult result;
  if (remaining > std::chrono::milliseconds::zero() && remaining < kLongestWait) result.wait = remaining;
  return result;
}

bool AcquisitionWorker::askRetry(int problem) {
  WorkerMessage message;
  message.kind = WorkerMessageKind::Problem;
  message.first = problem;
  const std::optional<int> answer = devices_.messages->send(std::move(message));
  return answer.value_or(0) != 0;
}

// --- position sources --------------------------------------------------------

void AcquisitionWorker::gpsStep(Measurement& measurement, bool& firstRead) {
  GpsReceiver* gps = devices_.gps;
  if (gps == nullptr) return;
  if (!gps->isOpen()) {
    firstRead = true;
    for (;;) {
      if (gps->open()) break;
      gps->close();
      if (!askRetry(kProblemGps)) return;
    }
  }
  bool trace = false;
  {
    const std::lock_guard lock(control_);
    trace = traceGps_;
  }
  const GpsReading reading = gps->read(firstRead, trace);
  firstRead = false;
  if (!reading.statusText.empty()) {
    WorkerMessage status;
    status.kind = WorkerMessageKind::StatusText;
    status.text = reading.statusText;
    devices_.messages->post(std::move(status));
  }
  if (reading.result < 0 ||
      (reading.result == 1 && (reading.fix.latitude == 0.0 || reading.fix.longitude == 0.0))) {
    // A link error, or a receiver without a position: start over next cycle.
    firstRead = true;
    gps->close();
    askRetry(kProblemGps);   // the main window handles Retry and Cancel itself
    return;
  }
  if (reading.result != 1) return;

  const GeoPoint fix{reading.fix.latitude, reading.fix.longitude};
  GeoReference reference;
  WorldPoint origin{};
  {
    const std::lock_guard lock(control_);
    reference = gpsReference_;
    origin = origin_;
  }
  if (const std::optional<GeoReference> first = referenceFromFirstFix(reference, fix, origin)) {
    reference = *first;
    setGpsReference(reference);
    WorkerMessage message;
    message.kind = WorkerMessageKind::GpsReference;
    message.gpsReference = reference;
    devices_.messages->send(std::move(message));
  }
  const std::optional<WorldPoint> world = geoToWorld(reference, fix);
  if (!world) return;   // too far from the reference to be a position on this map
  {
    const std::lock_guard lock(control_);
    current_ = *world;
  }
  measurement.position = *world;
  measurement.flags |= kMeasurementNewPosition;
}

void AcquisitionWorker::navigationStep(std::uint32_t command, Measurement& measurement) {
  NavigationUnit* unit = devices_.navigationUnit;
  if (unit == nullptr) return;

  if (command & kCommandConnect) {
    const bool present = unit->checkPresence();
    WorkerMessage message;
    message.kind = WorkerMessageKind::NavConnected;
    message.first = present ? 1 : 0;
    devices_.messages->post(std::move(message));
    const std::lock_guard lock(control_);
    command_ &= ~kCommandConnect;
  }

  const bool track = (command & kCommandTrack) != 0;
  if ((track || (command & kCommandOrient)) && !unit->isOpen()) {
    for (;;) {
      const std::optional<std::uint16_t> heading = unit->open(devices_.settings->strideLengthMm(), headingReference());
      if (heading) {
        {
          const std::lock_guard lock(control_);
          navigationConnected_ = true;
          heading_ = rawHeadingTenthsOfDegree(*heading);
        }
        WorkerMessage ready;
        ready.kind = WorkerMessageKind::NavReady;
        devices_.messages->post(std::move(ready));
        break;
      }
      {
        const std::lock_guard lock(control_);
        navigationConnected_ = false;
      }
      unit->close();
      if (!askRetry(kProblemNoNavigationUnit)) break;
    }
  }

  if (track && unit->isOpen()) {
    NavigationFrame frame;
    const int result = unit->readPosition(frame);
    if (result == 1) {
      if (std::llabs(frame.x - navigationLastX_) > kNavigationDeadBand ||
          std::llabs(frame.y - navigationLastY_) > kNavigationDeadBand) {
        const std::lock_guard lock(control_);
        current_ = WorldPoint{static_cast<std::int32_t>(origin_.x + static_cast<std::int64_t>(frame.x)),
                              static_cast<std::int32_t>(origin_.y + static_cast<std::int64_t>(frame.y))};
        heading_ = rawHeadingTenthsOfDegree(frame.rawHeading);
        measurement.position = current_;
        measurement.headingTenthsOfDegree = heading_;
        measurement.flags |= kMeasurementNewPosition;
        navigationLastX_ = frame.x;
        navigationLastY_ = frame.y;
      }
    } else if (result < 0) {
      // The unit went away (unplugged, hung up). Reading the dead port again
      // would ask at every cycle with nothing to retry; closed, the next
      // cycle connects again, as the GPS step does, and Retry finds the
      // unit once it is back.
      {
        const std::lock_guard lock(control_);
        navigationConnected_ = false;
      }
      unit->close();
      askRetry(kProblemNoNavigationUnit);   // the main window handles Retry and Cancel itself
    }
  }
}

void AcquisitionWorker::orientNavigationUnit() {
  NavigationUnit* unit = devices_.navigationUnit;
  if (unit == nullptr || !unit->isOpen()) return;
  const std::uint16_t oldReference = headingReference();
  const std::optional<std::uint16_t> reference =
      unit->orient([this] { return askRetry(kProblemNoNavigationUnit); });
  int changeTenths = 0;
  std::uint16_t newReference = oldReference;
  if (reference) {
    newReference = *reference;
    changeTenths = (static_cast<int>(newReference) - static_cast<int>(oldReference)) * 3600 / 65536;
  }
  {
    // Done or given up: either way the unit is not oriented again until the
    // surveyor asks, so a Cancel does not prompt again at the next cycle.
    const std::lock_guard lock(control_);
    headingReference_ = newReference;
    command_ = 0;
  }
  WorkerMessage message;
  message.kind = WorkerMessageKind::NavHeading;
  message.first = changeTenths;
  // A negative reference tells the receiver that the unit was not oriented.
  message.second = reference ? newReference : kNotOriented;
  devices_.messages->post(std::move(message));
}

void AcquisitionWorker::calibrateNavigationUnit() {
  NavigationUnit* unit = devices_.navigationUnit;
  if (unit == nullptr) return;
  {
    // Once per request; cleared before the answer, which may set a new command.
    const std::lock_guard lock(control_);
    command_ &= ~kCommandCalibrate;
  }
  const bool calibrated = unit->isOpen() && unit->calibrate([this] { return askRetry(kProblemNoNavigationUnit); });
  WorkerMessage message;
  message.kind = WorkerMessageKind::NavCalibrated;
  message.first = calibrated ? 1 : 0;
  devices_.messages->send(std::move(message));
}

// --- spectrum ------------------------------------------------------------------

bool AcquisitionWorker::measureSpectrum(bool silent, int lowChannel, int highChannel, Measurement& measurement) {
  std::unique_ptr<SpectrumAnalyzer> analyzer = devices_.makeAnalyzer ? devices_.makeAnalyzer() : nullptr;
  while (!analyzer || !analyzer->connect()) {
    if (silent) return false;
    WorkerMessage message;
    message.kind = WorkerMessageKind::Problem;
    message.first = kProblemNoSpectrumAnalyzer;
    const std::optional<int> answer = devices_.messages->send(std::move(message));
    if (!answer) return false;   // stopping: change nothing the user chose
    if (*answer == 0) {
      std::uint32_t collect = 0;
      {
        const std::lock_guard lock(control_);
        collect_ = (collect_ & ~kCollectSpectrum) | kCollectWifi;
        collect = collect_;
      }
      devices_.settings->setCollectState(collect);
      return false;
    }
    if (!analyzer && devices_.makeAnalyzer) analyzer = devices_.makeAnalyzer();
  }
  if (!analyzer->sweep(lowChannel, highChannel, measurement.spectrum24, measurement.spectrum5)) return false;
  const AnalyzerModel model = analyzer->model();
  measurement.flags |= kMeasurementData | kMeasurementSpectrum;
  measurement.collected |= kCollectSpectrum;
  measurement.has24 = true;
  measurement.has5 = model == AnalyzerModel::Dbx && highChannel >= lowChannel;
  measurement.spectrumKind = static_cast<std::int32_t>(model);
  return true;
}

void AcquisitionWorker::noiseFromSweeps(Measurement& measurement) {
  const auto own = [](const auto& bins, bool has) {
    return has ? std::span<const std::int8_t>(bins) : std::span<const std::int8_t>();
  };
  if (measurement.has24 || measurement.has5) {
    applySweepNoise(measurement, own(measurement.spectrum24, measurement.has24),
                    own(measurement.spectrum5, measurement.has5));
    return;
  }
  // No sweep of its own: a silent one for the noise, its 5 GHz part only
  // over the 5 GHz channels heard.
  int lowChannel = kNoSweepLowChannel;
  int highChannel = kNoSweepHighChannel;
  const auto include = [&](int channel) {
    if (channel <= 13) return;
    if (highChannel < lowChannel || channel < lowChannel) lowChannel = channel;
    if (channel > highChannel) highChannel = channel;
  };
  include(measurement.channel);
  for (const ApReading& reading : measurement.accessPoints) include(reading.channel);
  Measurement scratch;
  if (!measureSpectrum(true, lowChannel, highChannel, scratch)) return;
  applySweepNoise(measurement, own(scratch.spectrum24, scratch.has24), own(scratch.spectrum5, scratch.has5));
}

// --- Wi-Fi ---------------------------------------------------------------------

std::optional<std::int32_t> AcquisitionWorker::apNumber(const ApInfo& info, WirelessAdapter* adapter) {
  if (const std::optional<std::int32_t> cached = apIds_.find(info.bssid, info.channel)) return cached;
  WorkerMessage message;
  message.kind = WorkerMessageKind::ApId;
  message.apInfo = info;
  if (adapter != nullptr) {
    // The associated access point: its security and mode come from the adapter.
    adapter->security(message.apInfo.security);
    adapter->mode(message.apInfo.mode);
  }
  const std::optional<int> number = devices_.messages->send(std::move(message));
  if (!number) return std::nullopt;
  apIds_.insert(info.bssid, info.channel, *number);
  return *number;
}

AcquisitionWorker::MeasureOutcome AcquisitionWorker::measureWifi(Measurement& measurement, bool firstMeasurement) {
  std::unique_ptr<WirelessAdapter> adapter;
  for (;;) {
    OpenFailure failure = OpenFailure::NotFound;
    adapter = openAdapter(devices_.settings->wirelessCard(), true, devices_.makeAdapter, failure);
    if (adapter) break;
    if (!askRetry(failure == OpenFailure::AccessDenied ? kProblemAdapterAccessDenied : kProblemNoAdapter)) {
      return MeasureOutcome::Failed;
    }
    if (devices_.supportCache != nullptr) devices_.supportCache->clear();
  }
  struct CloseAtEnd {
    WirelessAdapter& adapter;
    ~CloseAtEnd() { adapter.close(); }
  } closeAtEnd{*adapter};

  std::uint32_t missing = 0;
  if (firstMeasurement && gateway_ != 0) gateway_ = devices_.network->discoverGateway(adapter->name());
  measurement.rttMs = 0;
  if (devices_.settings->pingGateway()) {
    const int rtt = devices_.network->ping(gateway_);
    if (rtt < 1) missing |= kMissingRoundTripTime;
    measurement.rttMs = static_cast<std::int16_t>(std::clamp(rtt, 0, 32767));
  }

  std::string ssid;
  if (adapter->ssid(ssid) != AdapterStatus::Ok || ssid.empty()) missing |= kMissingSsid;
  int channel = 0;
  if (adapter->channel(channel) != AdapterStatus::Ok || channel == 0) missing |= kMissingChannel;
  int level = 0;
  int signalDbm = 0;
  int noiseDbm = 0;
  if (adapter->signal(level, signalDbm, noiseDbm) != AdapterStatus::Ok) missing |= kMissingSignal;

  // The Wireless Properties warning: once per run of measurements, and only
  // while the surveyor has not asked for no more warnings.
  const auto warnIfChanged = [&] {
    if (!firstMeasurement || !warn_) return;
    if (missing == devices_.settings->wirelessProperties()) return;
    devices_.settings->setWirelessProperties(missing);
    WorkerMessage message;
    message.kind = WorkerMessageKind::Problem;
    message.first = kProblemWirelessProperties;
    message.second = static_cast<int>(missing);
    const std::optional<int> choice = devices_.messages->send(std::move(message));
    if (choice.value_or(0) > 0) warn_ = false;
  };

  // Not associated: no Wi-Fi data, which is no failure.
  if (signalDbm > 0) {
    warnIfChanged();
    return MeasureOutcome::Done;
  }
  MacAddress bssid{};
  if (adapter->bssid(bssid) != AdapterStatus::Ok) missing |= kMissingBssid;
  if (bssid == kNotAssociatedBssid) {
    warnIfChanged();
    return MeasureOutcome::Done;
  }
  if (bssid == kZeroBssid) {
    missing |= kMissingBssid;
    if (ssid.empty()) {
      ssid = "<N/A>";
      channel = -1;
      signalDbm = -100;
      noiseDbm = -100;
    }
  }
  measurement.signalDbm = static_cast<std::int16_t>(signalDbm);
  measurement.noiseDbm = static_cast<std::int16_t>(noiseDbm);
  measurement.channel = static_cast<std::int16_t>(channel);

  const std::optional<std::int32_t> associated = apNumber(ApInfo{bssid, ssid, SecurityCode::Clear, kModeInfrastructure, channel},
                                                          adapter.get());
  if (!associated) return MeasureOutcome::Dropped;
  measurement.apNumber = *associated;

  int rate = 0;
  if (adapter->rate(rate) != AdapterStatus::Ok || rate == 0) missing |= kMissingRate;
  measurement.rateMbps = static_cast<std::int16_t>(std::clamp(rate, -32768, 32767));

  // A failed read changes nothing: taken as zeros it would record the
  // totals as a fall, and as a rise at the next read.
  AdapterCounters counters;
  if (adapter->counters(counters) == AdapterStatus::Ok) {
    if (std::exchange(counterBaselinePending_, false)) previousCounters_ = counters;
    measurement.txErrors = counterDelta(counters.transmitErrors, previousCounters_.transmitErrors);
    measurement.rxErrors = counterDelta(counters.receiveErrors, previousCounters_.receiveErrors);
    measurement.collisions = counterDelta(counters.oneCollision, previousCounters_.oneCollision);
    measurement.multiCollisions = counterDelta(counters.moreCollisions, previousCounters_.moreCollisions);
    previousCounters_ = counters;
  }

  const int periodS = devices_.settings->scanListPeriodS();
  if (periodS > 0 &&
      timerDue(lastScanListRead_, devices_.clock->now(), std::chrono::milliseconds(periodS * 1000LL - 250))) {
    ScanList list;
    if (adapter->scanList(bssid, channel, list, 1) == AdapterStatus::Ok) {
      measurement.accessPoints.reserve(list.entries.size());
      measurement.unrecordedBss = list.skippedOtherBands;
      for (const ScanEntry& entry : list.entries) {
        const std::optional<std::int32_t> number =
            apNumber(ApInfo{entry.bssid, entry.ssid, entry.security, entry.mode, entry.channel}, nullptr);
        if (!number) return MeasureOutcome::Dropped;
        ApReading reading;
        reading.apNumber = *number;
        reading.signalDbm = entry.signalDbm;
        reading.noiseDbm = entry.noiseDbm;
        reading.channel = static_cast<std::int16_t>(entry.channel);
        reading.rateMbps = static_cast<std::int16_t>(std::clamp(entry.rateMbps, 0, 32767));
        measurement.accessPoints.push_back(reading);
      }
    }
    adapter->requestScan();
    lastScanListRead_ = devices_.clock->now();
  }

  measurement.flags |= kMeasurementData | kMeasurementWifi;
  measurement.collected |= kCollectWifi;
  noiseFromSweeps(measurement);
  warnIfChanged();
  return MeasureOutcome::Done;
}

}  // namespace corvanta
