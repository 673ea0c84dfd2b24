#include "survey/capture/capture_engine.h"

#include <algorithm>

#include "survey/capture/capture_rules.h"

namespace corvanta {

namespace {

constexpr std::uint32_t kWorkerStop = 0;
constexpr std::uint32_t kWorkerTrackAndMeasure = kCommandTrack | kCommandMeasure;
constexpr WorldPoint kUnsetPosition{kUnsetCoordinate, kUnsetCoordinate};
constexpr std::chrono::milliseconds kWaitCursorDelay{500};
constexpr std::chrono::milliseconds kPointStatusDelay{5000};
constexpr std::chrono::milliseconds kPointPatience{4000};
constexpr auto kJournalFlushDelay =
    std::chrono::duration_cast<std::chrono::milliseconds>(RecoveryJournalWriter::kFlushInterval);

int pointSnr(const DataPoint& point) { return std::max(0, point.signalDbm - point.noiseDbm); }

// The index of the first data point of the segment the points end with.
std::size_t currentSegmentStart(const std::vector<DataPoint>& points) {
  std::size_t index = points.size();
  while (index > 0 && points[index - 1].isData()) --index;
  return index;
}

}  // namespace

CaptureEngine::CaptureEngine(SurveyDocument& document, CaptureWorker& worker, CaptureHost& host,
                             const MonotonicClock& clock, CaptureSettings settings)
    : document_(document), worker_(worker), host_(host), clock_(clock), settings_(settings) {
  strideThreshold_ = computeStrideThreshold();
  documentOpened();
}

void CaptureEngine::setSettings(const CaptureSettings& settings) { settings_ = settings; }

void CaptureEngine::setMapDisplayable(bool displayable) {
  if (mapDisplayable_ == displayable) return;
  mapDisplayable_ = displayable;
  recomputeExtent();
}

void CaptureEngine::documentOpened() {
  Survey& survey = document_.survey();
  survey.strideRecords.clear();
  syncMarks_ = {};
  lastClickNode_.reset();
  correctionTarget_.reset();
  maxSnr_ = 0;
  for (const DataPoint& point : survey.points) {
    if (point.isData()) maxSnr_ = std::max(maxSnr_, pointSnr(point));
  }
  recountPoints();
  recomputeExtent();
  worker_.setGpsReference(geoReferenceOf(survey.calibration));
}

// --- commands ----------------------------------------------------------------

bool CaptureEngine::isEnabled(CaptureCommand command) const {
  const bool idle = state_ == CaptureState::Idle;
  const bool collecting = state_ == CaptureState::Collecting;
  const bool paused = state_ == CaptureState::Paused;
  const bool noPending = pendingSamples_ == 0;
  const Survey& survey = document_.survey();
  switch (command) {
    case CaptureCommand::PointByPoint: return mapDisplayable_ && idle;
    case CaptureCommand::Continuous:
      return mapDisplayable_ && noPending && (idle || (mode_ == CaptureMode::Continuous && (collecting || paused)));
    case CaptureCommand::Gps: return mapDisplayable_ && noPending && (idle || (mode_ == CaptureMode::Gps && collecting));
    case CaptureCommand::NavigationUnit:
      return mapDisplayable_ && noPending &&
             (idle || (mode_ == CaptureMode::NavigationUnit && (collecting || paused)));
    case CaptureCommand::CollectWifi:
    case CaptureCommand::CollectSpectrum: return true;
    case CaptureCommand::StartCollecting:
      return mapDisplayable_ && !panning_ &&
             (mode_ == CaptureMode::Continuous || mode_ == CaptureMode::Gps ||
              (mode_ == CaptureMode::NavigationUnit && orientationSet_)) &&
             (idle || paused);
    case CaptureCommand::PauseCollecting: return collecting && positionActive_ && mode_ != CaptureMode::Gps;
    case CaptureCommand::Stop:
      // A point-by-point click whose samples never come can be abandoned too.
      return collecting || paused || state_ == CaptureState::PlacingAccessPoint ||
             state_ == CaptureState::RelocatingMap || state_ == CaptureState::SettingGpsLocation ||
             (idle && mode_ == CaptureMode::PointByPoint && !noPending);
    case CaptureCommand::AddAccessPoint: return mapDisplayable_ && idle;
    case CaptureCommand::SetOrientation: return mode_ == CaptureMode::NavigationUnit && !panning_ && idle;
    case CaptureCommand::ClearAccessPoints: return !survey.apLocations.empty() && idle;
    case CaptureCommand::ClearSurveyData:
    case CaptureCommand::ClearLastDataSegment: return !survey.points.empty() && idle;
    case CaptureCommand::ClearAll: return idle && (!survey.points.empty() || !survey.apLocations.empty());
    case CaptureCommand::RelocateSurveyMap:
    case CaptureCommand::SetGpsLocation: return mapDisplayable_ && idle;
  }
  return false;
}

bool CaptureEngine::isChecked(CaptureCommand command) const {
  switch (command) {
    case CaptureCommand::PointByPoint: return mode_ == CaptureMode::PointByPoint;
    case CaptureCommand::Continuous: return mode_ == CaptureMode::Continuous;
    case CaptureCommand::Gps: return mode_ == CaptureMode::Gps;
    case CaptureCommand::NavigationUnit: return mode_ == CaptureMode::NavigationUnit;
    case CaptureCommand::CollectWifi: return (worker_.collect() & kCollectWifi) != 0;
    case CaptureCommand::CollectSpectrum: return (worker_.collect() & kCollectSpectrum) != 0;
    default: return false;
  }
}

bool CaptureEngine::execute(CaptureCommand command) {
  if (!isEnabled(command)) return false;
  switch (command) {
    case CaptureCommand::PointByPoint: chooseMode(CaptureMode::PointByPoint, CaptureText::PointByPointChosen, false); break;
    case CaptureCommand::Continuous: chooseMode(CaptureMode::Continuous, CaptureText::ChooseStart, true); break;
    case CaptureCommand::Gps: chooseMode(CaptureMode::Gps, CaptureText::ChooseStart, false); break;
    case CaptureCommand::NavigationUnit:
      chooseMode(CaptureMode::NavigationUnit,
                 orientationSet_ ? CaptureText::NavigationModeOriented : CaptureText::NavigationModeNotOriented, true);
      break;
    case CaptureCommand::CollectWifi: toggleCollect(kCollectWifi, kCollectSpectrum); break;
    case CaptureCommand::CollectSpectrum: toggleCollect(kCollectSpectrum, kCollectWifi); break;
    case CaptureCommand::StartCollecting: start(); break;
    case CaptureCommand::PauseCollecting: pause(); break;
    case CaptureCommand::Stop: stop(); break;
    case CaptureCommand::AddAccessPoint: addAccessPoint(); break;
    case CaptureCommand::SetOrientation: setOrientation(); break;
    case CaptureCommand::ClearAccessPoints:
      clearCommand(CaptureText::ConfirmClearAccessPoints, CaptureText::AccessPointsDeleted,
                   &SurveyDocument::clearAccessPointLocations);
      break;
    case CaptureCommand::ClearSurveyData:
      clearCommand(CaptureText::ConfirmClearSurveyData, CaptureText::SurveyDataDeleted, &SurveyDocument::clearSurveyData);
      break;
    case CaptureCommand::ClearLastDataSegment:
      clearCommand(CaptureText::ConfirmClearLastSegment, CaptureText::LastSegmentDeleted,
                   &SurveyDocument::clearLastDataSegment);
      break;
    case CaptureCommand::ClearAll:
      if (clearCommand(CaptureText::ConfirmClearAll, CaptureText::AllDeleted, &SurveyDocument::clearAll)) {
        host_.accessPointTableCleared();
      }
      break;
    case CaptureCommand::RelocateSurveyMap:
      state_ = CaptureState::RelocatingMap;
      panning_ = true;   // the map is dragged into place
      break;
    case CaptureCommand::SetGpsLocation:
      hint(CaptureText::SetGpsLocationHint);
      host_.showStatus(CaptureText::GpsLocationPrompt);
      state_ = CaptureState::SettingGpsLocation;
      break;
  }
  return true;
}

void CaptureEngine::escape() {
  if (state_ != CaptureState::Idle) stop();
}

int CaptureEngine::startWorker() {
  const std::uint32_t chosen = worker_.collect();
  if (worker_.start() < 0) return -1;
  const std::uint32_t now = worker_.collect();
  if ((chosen & ~now) != 0) worker_.addCollect(chosen & ~now);
  if ((now & ~chosen) != 0) worker_.removeCollect(now & ~chosen);
  return 0;
}

void CaptureEngine::chooseMode(CaptureMode mode, CaptureText status, bool resetPosition) {
  panning_ = false;
  mode_ = mode;
  worker_.setMode(static_cast<int>(mode));
  // Choosing the mode of the walk under way again must not lose the
  // worker's position: the points up to the next click would have none.
  if (resetPosition && state_ == CaptureState::Idle) worker_.setPosition(kUnsetPosition);
  host_.showStatus(status);
}

void CaptureEngine::toggleCollect(std::uint32_t bit, std::uint32_t other) {
  const std::uint32_t collect = worker_.collect();
  if ((collect & bit) == 0) {
    worker_.addCollect(bit);
  } else if ((collect & other) != 0) {
    worker_.removeCollect(bit);   // at least one of the two stays on
  }
  host_.storeCollectState(worker_.collect());
}

void CaptureEngine::start() {
  document_.setModified();
  if (state_ == CaptureState::Paused) {
    host_.setPositionMarker(pausePosition_);
    panning_ = false;
    worker_.setMode(static_cast<int>(mode_));
    worker_.setPosition(pausePosition_);
    walkPosition_ = pausePosition_;
    worker_.setCommand(kWorkerTrackAndMeasure);
    worker_.wake();
    host_.showStatus(CaptureText::CollectingStarted);
    state_ = CaptureState::Collecting;
    beginJournal();
    return;
  }
  lastClickNode_.reset();
  if (mode_ == CaptureMode::Gps) {
    const GeoReference reference = geoReferenceOf(document_.survey().calibration);
    if (reference.exists()) {
      if (startWorker() < 0) {
        host_.beep();
        return;
      }
      worker_.setGpsReference(reference);
      worker_.setCommand(kWorkerTrackAndMeasure);
      worker_.wake();
      state_ = CaptureState::Collecting;
      positionActive_ = true;
      awaitingGpsFix_ = true;
      host_.showStatus(CaptureText::WaitingForGps);
      host_.startTimer(CaptureTimer::WaitCursor, kWaitCursorDelay);
      beginJournal();
      return;
    }
    // Shown whatever the assistance level: without it the walk cannot start.
    if (host_.showMessage(CaptureText::GpsLocationNotSet, CaptureButtons::OkCancel) != CaptureAnswer::Ok) return;
    state_ = CaptureState::Collecting;
    positionActive_ = false;
    host_.showStatus(CaptureText::ClickOnLocation);
    beginJournal();
    return;
  }
  state_ = CaptureState::Collecting;
  positionActive_ = false;
  hint(mode_ == CaptureMode::Continuous ? CaptureText::StartContinuous : CaptureText::StartNavigationUnit);
  host_.showStatus(CaptureText::ClickLocation);
  beginJournal();
}

void CaptureEngine::pause() {
  // A continuous walk resumes from its last click, where the worker records
  // it; the devices' walks from where the device last put the surveyor.
  pausePosition_ = mode_ == CaptureMode::Continuous ? walkPosition_ : cursorPosition_;
  host_.setPositionMarker(pausePosition_);
  worker_.setCommand(kWorkerStop);
  worker_.wake();
  state_ = CaptureState::Paused;
  flushJournal();
  hint(CaptureText::PauseHint);
  host_.showStatus(CaptureText::Paused);
}

void CaptureEngine::stop() {
  Survey& survey = document_.survey();
  switch (state_) {
    case CaptureState::Collecting:
    case CaptureState::Paused: {
      if (positionActive_) {
        worker_.setCommand(kWorkerStop);
        worker_.wake();
        host_.setPositionMarker(std::nullopt);
      }
      const std::size_t before = survey.points.size();
      bool closed = false;
      if (mode_ == CaptureMode::Continuous) {
        closed = stopContinuousWalk(survey, lastClickNode_);
      } else {
        closed = survey.closeLastSegment();
        lastClickNode_.reset();
      }
      if (closed || survey.points.size() != before) {
        // Trailing points went, then a SegmentEnd may have come.
        document_.journalPointsFrom(closed ? survey.points.size() - 1 : survey.points.size());
        recountPoints();
        host_.redraw(CaptureRedraw::Everything, 0);
      }
      if (closed) hint(CaptureText::SegmentClosed);
      survey.strideRecords.clear();
      syncMarks_ = {};
      positionActive_ = false;
      awaitingGpsFix_ = false;
      host_.showStatus(CaptureText::Cleared);
      break;
    }
    case CaptureState::Idle:
      if (mode_ == CaptureMode::PointByPoint) {
        worker_.setCommand(kWorkerStop);
        worker_.wake();
        // An abandoned click that got one sample still ends its segment.
        if (pendingSamples_ > 0 && survey.closeLastSegment()) document_.journalPointsFrom(survey.points.size() - 1);
        pendingSamples_ = 0;
      }
      break;
    case CaptureState::PlacingAccessPoint:
      if (positionActive_) {
        worker_.setCommand(kWorkerStop);
        worker_.wake();
        host_.setPositionMarker(std::nullopt);
        positionActive_ = false;
      }
      recomputeExtent();
      host_.showStatus(CaptureText::AccessPointCancelled);
      break;
    case CaptureState::RelocatingMap:
      recomputeExtent();
      panning_ = false;
      break;
    case CaptureState::Orienting:
      worker_.setCommand(kWorkerStop);
      worker_.wake();
      break;
    case CaptureState::SettingGpsLocation: break;
  }
  host_.stopTimer(CaptureTimer::WaitCursor);
  host_.setWaitCursor(false);
  state_ = CaptureState::Idle;
  flushJournal();
}

void CaptureEngine::addAccessPoint() {
  document_.setModified();
  state_ = CaptureState::PlacingAccessPoint;
  positionActive_ = false;
  hint(CaptureText::PlaceAccessPoint);
  host_.showStatus(CaptureText::ClickLocation);
}

void CaptureEngine::setOrientation() {
  hint(CaptureText::FaceTheTop);
  if (startWorker() < 0) {
    host_.beep();
    return;
  }
  worker_.setCommand(kCommandOrient);
  worker_.wake();
  state_ = CaptureState::Orienting;
}

bool CaptureEngine::clearCommand(CaptureText question, CaptureText done, void (SurveyDocument::*clear)()) {
  if (host_.showMessage(question, CaptureButtons::YesNo) != CaptureAnswer::Yes) return false;
  (document_.*clear)();
  journalChanged();
  recountPoints();
  recomputeExtent();
  host_.redraw(CaptureRedraw::Everything, 0);
  host_.showStatus(done);
  return true;
}

bool CaptureEngine::deleteMarker(MarkerKind kind, std::size_t index) {
  if (state_ != CaptureState::Idle) return false;
  Survey& survey = document_.survey();
  MarkerList& list = kind == MarkerKind::ReferencePoint ? survey.referencePoints : survey.apLocations;
  if (index >= list.size()) return false;
  if (kind == MarkerKind::ReferencePoint && list.size() == 1 &&
      (!survey.apLocations.empty() || !survey.points.empty())) {
    host_.showMessage(CaptureText::LastReferencePoint, CaptureButtons::Ok);
    return false;
  }
  const CaptureText question = kind == MarkerKind::ReferencePoint ? CaptureText::ConfirmDeleteReferencePoint
                                                                  : CaptureText::ConfirmDeleteAccessPoint;
  if (host_.showMessage(question, CaptureButtons::YesNo) != CaptureAnswer::Yes) return false;
  list.remove(index);
  document_.journalSurvey();
  journalChanged();
  host_.redraw(CaptureRedraw::MarkerLabel, index);
  recomputeExtent();
  return true;
}

// --- the mouse -----------------------------------------------------------------

void CaptureEngine::click(WorldPoint position) {
  switch (state_) {
    case CaptureState::SettingGpsLocation: setGpsLocationAt(position); return;
    case CaptureState::PlacingAccessPoint: placeAccessPoint(position); return;
    case CaptureState::Idle:
      // With the Set Scale dialog open the click measures the scale (the view's).
      if (!scaleDialogOpen_ && mode_ == CaptureMode::PointByPoint && !panning_) pointByPointClick(position);
      return;
    case CaptureState::Collecting:
      if (panning_) return;
      if (!positionActive_) {
        firstWalkClick(position);
      } else if (mode_ == CaptureMode::NavigationUnit) {
        correctionClick(position);
      } else if (mode_ == CaptureMode::Continuous) {
        spacingClick(position);
      }
      return;
    default: return;
  }
}

void CaptureEngine::doubleClick() {
  if (state_ != CaptureState::Idle || panning_) return;
  if (mode_ == CaptureMode::Continuous || (mode_ == CaptureMode::NavigationUnit && orientationSet_)) {
    state_ = CaptureState::Collecting;
    positionActive_ = false;
    lastClickNode_.reset();
    beginJournal();
  }
}

void CaptureEngine::mouseMoved(WorldPoint position) {
  const bool deviceTracked = state_ == CaptureState::Collecting &&
                             (mode_ == CaptureMode::Gps || mode_ == CaptureMode::NavigationUnit);
  if (!deviceTracked) cursorPosition_ = position;
}

void CaptureEngine::pointByPointClick(WorldPoint position) {
  if (pendingSamples_ != 0) {
    host_.beep();
    return;
  }
  document_.setModified();
  if (startWorker() < 0) {
    host_.beep();
    return;
  }
  worker_.setPosition(position);
  walkPosition_ = position;
  worker_.setCommand(kCommandMeasure);
  worker_.wake();
  pendingDeadline_ = clock_.now() + kPointPatience;
  host_.startTimer(CaptureTimer::PointStatus, kPointStatusDelay);
  host_.startTimer(CaptureTimer::WaitCursor, kWaitCursorDelay);
  pendingSamples_ = 2;
  pendingPosition_ = position;
  beginJournal();
}

void CaptureEngine::firstWalkClick(WorldPoint position) {
  if (startWorker() < 0) {
    host_.beep();
    return;
  }
  worker_.setPosition(position);
  walkPosition_ = position;
  worker_.setCommand(kWorkerTrackAndMeasure);
  worker_.wake();
  cursorPosition_ = position;
  host_.setPositionMarker(position);
  strideCount_ = 0;
  strideThreshold_ = computeStrideThreshold();
  positionActive_ = true;
  lastClickNode_.reset();
  if (mode_ == CaptureMode::Gps || mode_ == CaptureMode::NavigationUnit) hint(CaptureText::WalkStarted);
  host_.showStatus(CaptureText::CollectingStarted);
}

void CaptureEngine::spacingClick(WorldPoint position) {
  const std::size_t firstMoved = lastClickNode_ ? *lastClickNode_ : currentSegmentStart(document_.survey().points);
  if (!spaceToClick(document_.survey(), lastClickNode_, position)) return;
  document_.journalPointsFrom(firstMoved);
  journalChanged();
  worker_.setPosition(position);
  walkPosition_ = position;
  worker_.wake();
  growExtent(position);
  cursorPosition_ = position;
  host_.setPositionMarker(position);
  host_.redraw(CaptureRedraw::CurrentSegment, 0);
}

void CaptureEngine::correctionClick(WorldPoint position) {
  correctionTarget_ = position;
  host_.setPositionMarker(std::nullopt);
  worker_.setCommand(kCommandCalibrate);
  worker_.wake();
  strideCount_ = 0;
  strideThreshold_ = computeStrideThreshold();
}

void CaptureEngine::placeAccessPoint(WorldPoint position) {
  Survey& survey = document_.survey();
  survey.apLocations.add(position, "", -1);
  document_.journalSurvey();
  journalChanged();
  host_.redraw(CaptureRedraw::NewMarkerLabel, survey.apLocations.size() - 1);
  growExtent(WorldPoint{position.x - labelHalfSize_.width, position.y + labelHalfSize_.height});
  growExtent(WorldPoint{position.x + labelHalfSize_.width, position.y - labelHalfSize_.height});
  state_ = CaptureState::Idle;
  hint(CaptureText::AccessPointPlaced);
  host_.showStatus(CaptureText::AccessPointAdded);
}

void CaptureEngine::setGpsLocationAt(WorldPoint position) {
  const std::optional<GeoReference> reference = host_.editGeoReference(position);
  if (reference) {
    document_.setGeoReference(*reference);
    worker_.setGpsReference(*reference);
    journalChanged();
  }
  state_ = CaptureState::Idle;
}

// --- the worker ------------------------------------------------------------------

int CaptureEngine::handleWorkerMessage(WorkerMessage& message) {
  switch (message.kind) {
    case WorkerMessageKind::Measurement:
      if (message.measurement) measurementReceived(*message.measurement);
      return 0;
    case WorkerMessageKind::Problem: return problem(message.first, message.second);
    case WorkerMessageKind::NavHeading: navigationHeading(message.first, message.second); return 0;
    case WorkerMessageKind::NavCalibrated: navigationCalibrated(message.first == 1); return 0;
    case WorkerMessageKind::ApId: {
      const std::int32_t number = document_.accessPointNumber(message.apInfo);
      journalChanged();
      return number;
    }
    case WorkerMessageKind::GpsReference:
      document_.setGeoReference(message.gpsReference);
      journalChanged();
      return 0;
    case WorkerMessageKind::StatusText: host_.showStatusText(message.text); return 0;
    case WorkerMessageKind::NavConnected:
    case WorkerMessageKind::NavReady: return 0;
  }
  return 0;
}

void CaptureEngine::measurementReceived(const Measurement& measurement) {
  journalChanged();
  std::uint32_t hints = measurement.flags & (kMeasurementNewPosition | kMeasurementData);
  if (hints == 0) return;
  const bool deviceWalk = state_ == CaptureState::Collecting &&
                          (mode_ == CaptureMode::Gps || mode_ == CaptureMode::NavigationUnit);
  if (deviceWalk && measurement.position.x != kUnsetCoordinate) cursorPosition_ = measurement.position;
  MeasurementDisplay display;
  display.headingTenthsOfDegree = measurement.headingTenthsOfDegree;
  if ((hints & kMeasurementData) != 0) {
    display.hasData = true;
    if (measurement.hasWifi()) {
      display.snrDb = measurement.signalDbm - measurement.noiseDbm;
      display.signalDbm = measurement.signalDbm;
    } else {
      display.snrDb = -1;
      DataPoint sweeps;
      if (measurement.has24) sweeps.sweep24.emplace(SpectrumSweep{{measurement.spectrum24.begin(), measurement.spectrum24.end()}});
      if (measurement.has5) sweeps.sweep5.emplace(SpectrumSweep{{measurement.spectrum5.begin(), measurement.spectrum5.end()}});
      display.signalDbm = sweeps.largestSweepAmplitude();
    }
  }
  host_.showMeasurement(display);
  if ((hints & kMeasurementNewPosition) != 0 && !newPosition(measurement)) return;
  if ((hints & kMeasurementData) != 0) newData(measurement);
}

bool CaptureEngine::newPosition(const Measurement& measurement) {
  if (state_ != CaptureState::Collecting || !positionActive_) return true;
  const WorldPoint position = measurement.position;
  if (position.x == kUnsetCoordinate || position.y == kUnsetCoordinate) return true;
  if (mode_ == CaptureMode::Gps && !gpsPositionInRange(extent_, position)) {
    stop();
    if (host_.showMessage(CaptureText::GpsOutOfRange, CaptureButtons::RetryCancel) == CaptureAnswer::Retry) {
      execute(CaptureCommand::StartCollecting);
    }
    return false;   // neither the position nor the data of this sample is kept
  }
  growExtent(position);
  host_.setPositionMarker(position);
  strideCount_ += 2;
  // The reminder to correct the position at a reference point. It is
  // shown whether or not the map is displayed: drift grows either way.
  if (mode_ == CaptureMode::NavigationUnit && strideCount_ > strideThreshold_) {
    host_.showStatus(CaptureText::VisitReferencePointSoon);
    strideThreshold_ += std::max(strideThreshold_ / 4, 16);
  }
  return true;
}

void CaptureEngine::newData(const Measurement& measurement) {
  if (mode_ == CaptureMode::Gps && awaitingGpsFix_) {
    awaitingGpsFix_ = false;
    endWaitCursor();
  }
  const bool pointByPointSample = state_ == CaptureState::Idle && mode_ == CaptureMode::PointByPoint;
  if (pointByPointSample) {
    if (pendingSamples_ < 1 || measurement.position != pendingPosition_) return;
  } else if (state_ != CaptureState::Collecting || !positionActive_) {
    return;   // nothing asked for this sample
  }

  Survey& survey = document_.survey();
  const bool continuousWalk = state_ == CaptureState::Collecting && mode_ == CaptureMode::Continuous;
  if (const std::optional<std::size_t> target = findMergeTarget(survey, measurement, continuousWalk)) {
    ++survey.points[*target].count;
    document_.journalPointsFrom(*target);
    journalChanged();
  } else if (measurement.position.x != kUnsetCoordinate) {
    appendPoint(measurement);
  }

  if (pointByPointSample) {
    if (pendingSamples_ == 1) {
      worker_.setCommand(kWorkerStop);
      worker_.wake();
      if (survey.closeLastSegment()) {
        document_.journalPointsFrom(survey.points.size() - 1);
        journalChanged();
      }
    }
    if (--pendingSamples_ == 0) {
      host_.stopTimer(CaptureTimer::PointStatus);
      endWaitCursor();
    }
  }
}

void CaptureEngine::appendPoint(const Measurement& measurement) {
  Survey& survey = document_.survey();
  appendMeasurementPoint(survey, measurement);
  const std::size_t index = survey.points.size() - 1;
  if (mode_ == CaptureMode::NavigationUnit) {
    const StrideRecord record = makeStrideRecord(survey, index, nextStrideId_++);
    survey.points[index].strideId = record.strideId;
    survey.strideRecords.push_back(record);
  }
  document_.journalPointsFrom(index);
  journalChanged();
  ++dataPointCount_;
  maxSnr_ = std::max(maxSnr_, pointSnr(survey.points[index]));
  growExtent(measurement.position);
  host_.redraw(CaptureRedraw::NewPoint, index);
}

void CaptureEngine::navigationHeading(int /*changeTenths*/, int newReference) {
  // The worker has stored the reference; a negative one means it gave up.
  if (newReference >= 0) {
    orientationSet_ = true;
    host_.showStatus(CaptureText::OrientationUpdated);
  }
  state_ = CaptureState::Idle;
}

void CaptureEngine::navigationCalibrated(bool success) {
  const bool walking = state_ == CaptureState::Collecting && positionActive_;
  if (success && correctionTarget_) {
    // The worker's messages arrive in order: every sample taken before the
    // calibration is already a point and moves with the walk.
    const WorldPoint target = *correctionTarget_;
    if (walking) {
      // Only points with stride records or since a sync mark move.
      Survey& survey = document_.survey();
      std::size_t firstMoved = survey.points.size();
      if (!survey.strideRecords.empty()) {
        firstMoved = std::min(firstMoved, static_cast<std::size_t>(std::max(0, survey.strideRecords.front().pointIndex)));
      }
      if (syncMarks_.syncMark) firstMoved = std::min(firstMoved, *syncMarks_.syncMark);
      if (syncMarks_.previousSyncMark) firstMoved = std::min(firstMoved, *syncMarks_.previousSyncMark);
      redistributeTowards(survey, syncMarks_, target);
      document_.journalPointsFrom(std::min(firstMoved, survey.points.size()));
      journalChanged();
    }
    worker_.setPosition(target);
    walkPosition_ = target;
    host_.setPositionMarker(target);
    recomputeExtent();
    cursorPosition_ = target;
    host_.redraw(CaptureRedraw::Everything, 0);
    if (state_ == CaptureState::Collecting) hint(CaptureText::LocationSynchronized);
    host_.showStatus(CaptureText::LocationSynchronizedStatus);
  } else if (walking) {
    host_.setPositionMarker(cursorPosition_);   // the correction click erased it
  }
  worker_.setCommand(walking ? kWorkerTrackAndMeasure : kCommandTrack);
  worker_.wake();
}

int CaptureEngine::problem(int stringId, int argument) {
  if (stringId == kProblemStopCollecting) {
    stop();
    return 0;
  }
  if (stringId == kProblemWirelessProperties) {
    return host_.wirelessPropertiesDialog(static_cast<std::uint32_t>(argument));
  }
  if (stringId == kProblemGps) endWaitCursor();
  const CaptureText text = isCaptureText(stringId) ? static_cast<CaptureText>(stringId) : CaptureText::NoAdapter;
  if (host_.showMessage(text, CaptureButtons::RetryCancel) == CaptureAnswer::Retry) {
    if (stringId == kProblemGps && waiting()) host_.startTimer(CaptureTimer::WaitCursor, kWaitCursorDelay);
    return 1;
  }
  // The worker switches spectrum off itself when the analyzer is missing.
  if (stringId == kProblemNoSpectrumAnalyzer) host_.storeCollectState(worker_.collect());
  stop();
  return 0;
}

void CaptureEngine::timerFired(CaptureTimer timer) {
  switch (timer) {
    case CaptureTimer::WaitCursor:
      if (waiting()) {
        host_.setWaitCursor(true);
        host_.startTimer(CaptureTimer::WaitCursor, kWaitCursorDelay);
      }
      break;
    case CaptureTimer::PointStatus:
      if (pendingSamples_ > 0) {
        if (clock_.now() >= pendingDeadline_) host_.showStatus(CaptureText::StillMeasuring);
        host_.startTimer(CaptureTimer::PointStatus, kPointStatusDelay);
      }
      break;
    case CaptureTimer::JournalFlush:
      journalTimerRunning_ = false;
      journalChanged();
      break;
  }
}

// --- the recovery journal ----------------------------------------------------------

void CaptureEngine::beginJournal() {
  document_.beginJournal(RecoveryJournalWriter::Clock::time_point(clock_.now()));
  noteJournalProblem();
  journalChanged();
}

void CaptureEngine::journalChanged() {
  if (!document_.journaling()) return;
  const RecoveryJournalWriter::Clock::time_point now(clock_.now());
  document_.flushJournalIfDue(now);
  noteJournalProblem();
  // The timer keeps the 2 s when no measurement comes to flush. It runs to
  // the moment the flush is due, which a flush made by a measurement moves.
  if (document_.journalPending() && !journalTimerRunning_) {
    const auto untilDue = std::chrono::duration_cast<std::chrono::milliseconds>(document_.journalFlushDueAt() - now);
    host_.startTimer(CaptureTimer::JournalFlush, std::clamp(untilDue, std::chrono::milliseconds(1), kJournalFlushDelay));
    journalTimerRunning_ = true;
  }
}

void CaptureEngine::flushJournal() {
  if (!document_.journaling()) return;
  document_.flushJournal();
  noteJournalProblem();
}

void CaptureEngine::noteJournalProblem() {
  if (!document_.journalError()) {
    journalProblemShown_ = false;
    return;
  }
  if (!journalProblemShown_) host_.showStatus(CaptureText::JournalWriteFailed);
  journalProblemShown_ = true;
}

// --- helpers ---------------------------------------------------------------------

void CaptureEngine::hint(CaptureText text) {
  if (!settings_.hintsOff) host_.showMessage(text, CaptureButtons::Ok);
}

void CaptureEngine::recomputeExtent() {
  extent_ = computeSurveyExtent(document_.survey(), mapDisplayable_, labelHalfSize_);
  host_.extentChanged(extent_);
}

void CaptureEngine::growExtent(WorldPoint position) {
  if (extent_ && extent_->contains(position)) return;
  if (extent_) {
    extent_->include(position);
  } else {
    extent_ = SurveyExtent{position.x, position.y, position.x, position.y};
  }
  host_.extentChanged(extent_);
}

void CaptureEngine::recountPoints() {
  const auto& points = document_.survey().points;
  dataPointCount_ = static_cast<std::size_t>(
      std::count_if(points.begin(), points.end(), [](const DataPoint& point) { return point.isData(); }));
}

int CaptureEngine::computeStrideThreshold() const {
  if (settings_.strideLengthMm <= 0) return 0;
  return static_cast<int>(2LL * settings_.warnAfterMm / settings_.strideLengthMm);
}

void CaptureEngine::endWaitCursor() {
  host_.stopTimer(CaptureTimer::WaitCursor);
  host_.setWaitCursor(false);
}

bool CaptureEngine::waiting() const { return pendingSamples_ > 0 || awaitingGpsFix_; }

}  // namespace corvanta
