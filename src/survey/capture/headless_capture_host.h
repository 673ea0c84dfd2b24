#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "survey/acquisition/acquisition_worker.h"
#include "survey/capture/capture_engine.h"
#include "survey/capture/capture_ports.h"

namespace corvanta {

// A MonotonicClock that moves only when told: the virtual clock of a
// simulated walk and of the tests.
class ManualClock final : public MonotonicClock {
 public:
  explicit ManualClock(std::chrono::milliseconds start = std::chrono::milliseconds(0)) : now_(start) {}
  std::chrono::milliseconds now() const override { return now_; }
  void advance(std::chrono::milliseconds by) { now_ += by; }

 private:
  std::chrono::milliseconds now_;
};

// The capture engine's host where no window is: the command line's
// collection and the simulated surveys. Nobody answers message boxes, so
// each gets the answer that goes on without asking (OK, Yes) or, for
// Retry/Cancel, Cancel: a device that failed is not tried forever. The
// texts go to the log function; timers run against the clock and fire when
// the owner calls fireDueTimers().
class HeadlessCaptureHost final : public CaptureHost {
 public:
  explicit HeadlessCaptureHost(const MonotonicClock& clock) : clock_(clock) {}

  // What a message box or status text says, as it is shown: `message` is
  // true for a message box, false for a status-bar text. Empty status texts
  // (the cleared pane) are not logged.
  using Log = std::function<void(const std::string& text, bool message)>;
  void setLog(Log log) { log_ = std::move(log); }

  // Fires every timer that is due by the clock, in the order of their
  // deadlines; a timer restarted while firing fires again only when due.
  void fireDueTimers(CaptureEngine& engine);
  // The earliest deadline of a running timer.
  std::optional<std::chrono::milliseconds> nextTimerDeadline() const;

  // --- what the engine last showed ---
  std::optional<WorldPoint> positionMarker() const { return positionMarker_; }
  const std::optional<MeasurementDisplay>& lastMeasurement() const { return lastMeasurement_; }
  // The worker's last status text (GPS accuracy and the like).
  const std::string& deviceStatus() const { return deviceStatus_; }
  std::uint32_t storedCollectState() const { return collectState_; }
  int messageCount() const { return messages_; }

  // --- CaptureHost ---
  CaptureAnswer showMessage(CaptureText text, CaptureButtons buttons) override;
  void showStatus(CaptureText text) override;
  void showStatusText(const std::string& text) override;
  void beep() override {}
  void redraw(CaptureRedraw, std::size_t) override {}
  void setPositionMarker(std::optional<WorldPoint> position) override { positionMarker_ = position; }
  void setWaitCursor(bool) override {}
  void startTimer(CaptureTimer timer, std::chrono::milliseconds delay) override;
  void stopTimer(CaptureTimer timer) override { timers_.erase(timer); }
  void extentChanged(const std::optional<SurveyExtent>&) override {}
  void showMeasurement(const MeasurementDisplay& values) override { lastMeasurement_ = values; }
  void accessPointTableCleared() override {}
  void storeCollectState(std::uint32_t collect) override { collectState_ = collect; }
  // There is no dialog: the reference stays as it is.
  std::optional<GeoReference> editGeoReference(WorldPoint) override { return std::nullopt; }
  // "Don't warn me again" is not chosen: 0.
  int wirelessPropertiesDialog(std::uint32_t missingMask) override;

 private:
  const MonotonicClock& clock_;
  Log log_;
  std::map<CaptureTimer, std::chrono::milliseconds> timers_;   // deadline of each running timer
  std::optional<WorldPoint> positionMarker_;
  std::optional<MeasurementDisplay> lastMeasurement_;
  std::string deviceStatus_;
  std::uint32_t collectState_ = 0;
  int messages_ = 0;
};

}  // namespace corvanta
