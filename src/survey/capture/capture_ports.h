#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/georeference.h"
#include "common/survey.h"
#include "survey/acquisition/acquisition_worker.h"
#include "survey/capture/capture_texts.h"
#include "survey/capture/survey_extent.h"

namespace corvanta {

// What the capture engine needs of the acquisition worker. Each call is one
// locked access to the worker's control block; the engine calls wake()
// after every change the worker must act on.
class CaptureWorker {
 public:
  virtual ~CaptureWorker() = default;
  // Starts the worker thread unless it runs; -1 when it cannot be made.
  virtual int start() = 0;
  virtual void setCommand(std::uint32_t bits) = 0;
  // Where the walk starts and the current position.
  virtual void setPosition(WorldPoint position) = 0;
  virtual void setMode(int mode) = 0;
  virtual std::uint32_t collect() const = 0;
  virtual void addCollect(std::uint32_t bits) = 0;
  virtual void removeCollect(std::uint32_t bits) = 0;
  virtual void setGpsReference(const GeoReference& reference) = 0;
  virtual void wake() = 0;
};

// The engine's view of the real worker. A worker whose cycles the caller
// runs itself (runCycle on a virtual clock, as a simulated walk does) is
// `steppedByCaller`: no thread is started and wakes are not needed.
class AcquisitionWorkerPort final : public CaptureWorker {
 public:
  explicit AcquisitionWorkerPort(AcquisitionWorker& worker, bool steppedByCaller = false)
      : worker_(worker), steppedByCaller_(steppedByCaller) {}
  int start() override { return steppedByCaller_ ? 0 : worker_.start(); }
  void setCommand(std::uint32_t bits) override { worker_.setCommand(bits); }
  void setPosition(WorldPoint position) override { worker_.setPosition(position); }
  void setMode(int mode) override { worker_.setMode(mode); }
  std::uint32_t collect() const override { return worker_.collect(); }
  void addCollect(std::uint32_t bits) override { worker_.addCollect(bits); }
  void removeCollect(std::uint32_t bits) override { worker_.removeCollect(bits); }
  void setGpsReference(const GeoReference& reference) override { worker_.setGpsReference(reference); }
  void wake() override {
    if (!steppedByCaller_) worker_.wake();
  }

 private:
  AcquisitionWorker& worker_;
  bool steppedByCaller_;
};

enum class CaptureAnswer { Ok, Cancel, Yes, No, Retry };
enum class CaptureButtons { Ok, OkCancel, YesNo, RetryCancel };

// The engine's timers; the host runs each as a one-shot timer and calls
// CaptureEngine::timerFired() when it expires.
enum class CaptureTimer {
  WaitCursor,    // 500 ms: show the wait cursor while a measurement is awaited
  PointStatus,   // 5 s after a point-by-point click: is it still pending?
  JournalFlush,  // 2 s after a change reached the recovery journal's buffer
};

// What the engine asks the map view to redraw.
enum class CaptureRedraw {
  NewMarkerLabel = 4,      // index: the new access-point location
  MarkerLabel = 8,         // a marker label changed or went
  CurrentSegment = 16,     // the current segment's trail (after respacing)
  NewPoint = 64,           // index: the data point just appended
  Everything = 128,        // positions moved, points or markers went
};

// The values of a measurement for the status bar and the compass.
struct MeasurementDisplay {
  std::int32_t headingTenthsOfDegree = 0;
  bool hasData = false;
  int snrDb = 0;          // -1 for a spectrum-only measurement
  int signalDbm = 0;      // its largest sweep amplitude for a spectrum-only one
};

// What the engine asks of the window that holds it. Message boxes and
// questions are modal: the call returns the surveyor's answer. The engine
// decides itself which instructional messages assistance suppresses.
class CaptureHost {
 public:
  virtual ~CaptureHost() = default;
  virtual CaptureAnswer showMessage(CaptureText text, CaptureButtons buttons) = 0;
  // Shown in the status bar's first pane and cleared after 8 seconds.
  virtual void showStatus(CaptureText text) = 0;
  // A status text of the worker (GPS accuracy and the like).
  virtual void showStatusText(const std::string& text) = 0;
  virtual void beep() = 0;
  virtual void redraw(CaptureRedraw what, std::size_t index) = 0;
  // The position marker at `position`, or none.
  virtual void setPositionMarker(std::optional<WorldPoint> position) = 0;
  virtual void setWaitCursor(bool on) = 0;
  virtual void startTimer(CaptureTimer timer, std::chrono::milliseconds delay) = 0;
  virtual void stopTimer(CaptureTimer timer) = 0;
  virtual void extentChanged(const std::optional<SurveyExtent>& extent) = 0;
  virtual void showMeasurement(const MeasurementDisplay& values) = 0;
  // The access-point table was emptied (the tree pane empties itself).
  virtual void accessPointTableCleared() = 0;
  // "CollectState": what the surveyor chose to collect.
  virtual void storeCollectState(std::uint32_t collect) = 0;
  // The Setting Latitude/Longitude Location dialog for a clicked point: the
  // reference it sets, or none on Cancel.
  virtual std::optional<GeoReference> editGeoReference(WorldPoint clicked) = 0;
  // The Wireless Properties dialog for a missing-property mask; its choice.
  virtual int wirelessPropertiesDialog(std::uint32_t missingMask) = 0;
};

}  // namespace corvanta
