#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "survey/acquisition/acquisition_worker.h"
#include "survey/acquisition/measurement.h"
#include "survey/acquisition/worker_messages.h"
#include "survey/capture/capture_ports.h"
#include "survey/capture/navigation_correction.h"
#include "survey/capture/survey_document.h"
#include "survey/capture/survey_extent.h"

namespace corvanta {

enum class CaptureState : int {
  Collecting = 0,
  Paused = 1,
  Idle = 2,
  PlacingAccessPoint = 3,
  Orienting = 4,
  RelocatingMap = 5,
  SettingGpsLocation = 6,
};

// Also the worker's mode (setMode).
enum class CaptureMode : int { PointByPoint = 2, Continuous = 3, Gps = 4, NavigationUnit = 5 };

// The capture commands, numbered by their menu and toolbar ids.
enum class CaptureCommand : int {
  PointByPoint = 35018,
  Continuous = 35038,
  Gps = 35067,
  NavigationUnit = 35070,
  CollectWifi = 35061,
  CollectSpectrum = 35062,
  StartCollecting = 35016,
  PauseCollecting = 35012,
  Stop = 35017,
  AddAccessPoint = 35001,
  SetOrientation = 35015,
  ClearAccessPoints = 35004,
  ClearSurveyData = 35009,
  ClearLastDataSegment = 35008,
  ClearAll = 35005,
  RelocateSurveyMap = 35032,
  SetGpsLocation = 35090,
};

// The user's settings the engine reads (the program passes them in).
struct CaptureSettings {
  bool hintsOff = false;                 // "AssistLevel" nonzero
  std::int32_t warnAfterMm = 30000;      // "WarnAfter"
  std::int32_t strideLengthMm = 1150;    // "StrideLength"
};

// The capture engine of the survey program: turns the surveyor's clicks and
// the worker's measurements into the data points of the open survey, in
// four modes (point by point, continuous walks, GPS, navigation unit). The
// map view forwards clicks and draws; menus and toolbars ask isEnabled().
// Main thread only; it never waits for the worker.
class CaptureEngine {
 public:
  CaptureEngine(SurveyDocument& document, CaptureWorker& worker, CaptureHost& host, const MonotonicClock& clock,
                CaptureSettings settings);

  // --- what the view tells the engine ---
  void setSettings(const CaptureSettings& settings);
  void setMapDisplayable(bool displayable);
  void setPanning(bool panning) { panning_ = panning; }
  void setScaleDialogOpen(bool open) { scaleDialogOpen_ = open; }
  void setLabelHalfSize(LabelHalfSizeMm size) { labelHalfSize_ = size; }
  // A document was opened or created: stride records, marks and walks are
  // dropped, maxSnr and the extent recomputed, the geo-reference handed to
  // the worker.
  void documentOpened();

  // --- commands ---
  bool isEnabled(CaptureCommand command) const;
  bool isChecked(CaptureCommand command) const;
  // Runs the command when it is enabled; false when it was not.
  bool execute(CaptureCommand command);
  // Escape: Stop in any state but Idle.
  void escape();

  // --- the mouse (world positions) ---
  void click(WorldPoint position);
  void doubleClick();
  void mouseMoved(WorldPoint position);

  // --- the worker ---
  // Handles one message of the worker; the answer of a send.
  int handleWorkerMessage(WorkerMessage& message);
  void measurementReceived(const Measurement& measurement);

  void timerFired(CaptureTimer timer);

  // --- the markers' context menu ---
  enum class MarkerKind { ReferencePoint, AccessPointLocation };
  // Delete... on a marker label: refused or confirmed; true when deleted.
  bool deleteMarker(MarkerKind kind, std::size_t index);

  // --- state ---
  CaptureState state() const { return state_; }
  CaptureMode mode() const { return mode_; }
  bool panning() const { return panning_; }
  bool positionActive() const { return positionActive_; }
  int pendingSamples() const { return pendingSamples_; }
  WorldPoint cursorPosition() const { return cursorPosition_; }
  bool orientationSet() const { return orientationSet_; }
  int maxSnr() const { return maxSnr_; }
  std::size_t dataPointCount() const { return dataPointCount_; }
  const std::optional<SurveyExtent>& extent() const { return extent_; }
  const SyncMarks& syncMarks() const { return syncMarks_; }
  std::optional<WorldPoint> correctionTarget() const { return correctionTarget_; }
  int strideCount() const { return strideCount_; }
  int strideThreshold() const { return strideThreshold_; }

 private:
  // The recovery journal: the document journals from the start of a
  // collection; every change here is recorded there and written at most
  // 2 s later (the JournalFlush timer, each measurement), and at once at
  // Pause and Stop.
  void beginJournal();
  void journalChanged();
  void flushJournal();
  void noteJournalProblem();

  // Starts the worker unless it runs, keeping the collect set the surveyor
  // chose (a new worker thread starts with Wi-Fi alone). -1 when it cannot.
  int startWorker();
  void chooseMode(CaptureMode mode, CaptureText status, bool resetPosition);
  void toggleCollect(std::uint32_t bit, std::uint32_t other);
  void start();
  void pause();
  void stop();
  void addAccessPoint();
  void setOrientation();
  bool clearCommand(CaptureText question, CaptureText done, void (SurveyDocument::*clear)());

  void pointByPointClick(WorldPoint position);
  void firstWalkClick(WorldPoint position);
  void spacingClick(WorldPoint position);
  void correctionClick(WorldPoint position);
  void placeAccessPoint(WorldPoint position);
  void setGpsLocationAt(WorldPoint position);

  bool newPosition(const Measurement& measurement);
  void newData(const Measurement& measurement);
  void appendPoint(const Measurement& measurement);
  void navigationHeading(int changeTenths, int newReference);
  void navigationCalibrated(bool success);
  int problem(int stringId, int argument);

  void hint(CaptureText text);
  void recomputeExtent();
  void growExtent(WorldPoint position);
  void recountPoints();
  int computeStrideThreshold() const;
  void endWaitCursor();
  bool waiting() const;

  SurveyDocument& document_;
  CaptureWorker& worker_;
  CaptureHost& host_;
  const MonotonicClock& clock_;
  CaptureSettings settings_;

  bool mapDisplayable_ = false;
  bool panning_ = false;
  bool scaleDialogOpen_ = false;
  LabelHalfSizeMm labelHalfSize_;

  CaptureState state_ = CaptureState::Idle;
  CaptureMode mode_ = CaptureMode::PointByPoint;
  bool positionActive_ = false;
  int pendingSamples_ = 0;
  WorldPoint pendingPosition_;
  std::chrono::milliseconds pendingDeadline_{0};
  std::optional<std::size_t> lastClickNode_;
  SyncMarks syncMarks_;
  WorldPoint cursorPosition_;
  WorldPoint walkPosition_;      // the last position the engine gave the worker
  WorldPoint pausePosition_;
  int strideCount_ = 0;
  int strideThreshold_ = 0;
  std::int32_t nextStrideId_ = 1;
  bool orientationSet_ = false;
  bool awaitingGpsFix_ = false;
  int maxSnr_ = 0;
  std::size_t dataPointCount_ = 0;
  std::optional<SurveyExtent> extent_;
  std::optional<WorldPoint> correctionTarget_;
  bool journalTimerRunning_ = false;
  bool journalProblemShown_ = false;
};

}  // namespace corvanta
