/*
 * Implements the windowless capture host: message boxes are counted, logged and answered without
 * asking, status texts are logged, and timers are kept as absolute deadlines on the supplied
 * clock. The owner advances the clock and calls fireDueTimers, which hands each expired timer back
 * to CaptureEngine::timerFired in deadline order.
 */
#include "survey/capture/headless_capture_host.h"

#include <algorithm>
#include <array>
#include <utility>

#include "survey/acquisition/acquisition_settings.h"

namespace corvanta {

CaptureAnswer HeadlessCaptureHost::showMessage(CaptureText text, CaptureButtons buttons) {
  ++messages_;
  // The log is optional; without one, messages are still counted and answered.
  if (log_) log_(std::string(captureText(text)), true);
  switch (buttons) {
    case CaptureButtons::Ok:
    case CaptureButtons::OkCancel: return CaptureAnswer::Ok;
    case CaptureButtons::YesNo: return CaptureAnswer::Yes;
    case CaptureButtons::RetryCancel: return CaptureAnswer::Cancel;
  }
  // Reached only for a value outside the four enumerators.
  return CaptureAnswer::Cancel;
}

void HeadlessCaptureHost::showStatus(CaptureText text) {
  const std::string_view shown = captureText(text);
  // The blank Cleared text and texts without a row are skipped.
  if (log_ && !shown.empty() && shown != " ") log_(std::string(shown), false);
}

void HeadlessCaptureHost::showStatusText(const std::string& text) { deviceStatus_ = text; }

void HeadlessCaptureHost::startTimer(CaptureTimer timer, std::chrono::milliseconds delay) {
  // The map holds one deadline per timer, so restarting a running timer replaces its deadline.
  timers_[timer] = clock_.now() + delay;
}

std::optional<std::chrono::milliseconds> HeadlessCaptureHost::nextTimerDeadline() const {
  std::optional<std::chrono::milliseconds> earliest;
  for (const auto& [timer, deadline] : timers_) {
    // Only a strictly earlier deadline replaces the current one, so of equal deadlines the timer
    // first in the map's key order is reported.
    if (!earliest || deadline < *earliest) earliest = deadline;
  }
  return earliest;
}

void HeadlessCaptureHost::fireDueTimers(CaptureEngine& engine) {
  // Each pass fires the earliest due timer; a timer the engine restarts has
  // a deadline after now, so the loop ends.
  for (;;) {
    const std::chrono::milliseconds now = clock_.now();
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second <= now && (due == timers_.end() || it->second < due->second)) due = it;
    }
    if (due == timers_.end()) return;
    const CaptureTimer timer = due->first;
    // Erased before firing so that a restart inside timerFired stores a fresh deadline that this
    // loop does not remove.
    timers_.erase(due);
    engine.timerFired(timer);
  }
}

int HeadlessCaptureHost::wirelessPropertiesDialog(std::uint32_t missingMask) {
  static constexpr std::array<std::pair<std::uint32_t, const char*>, 6> kNames{{
      {kMissingSignal, "signal"},
      {kMissingBssid, "BSSID"},
      {kMissingRate, "rate"},
      {kMissingChannel, "channel"},
      {kMissingSsid, "SSID"},
      {kMissingRoundTripTime, "round-trip time"},
  }};
  // Logs only when something is missing, naming the bits in the table's order: signal and SSID
  // missing give "does not report: signal, SSID. These values are not recorded."
  if (log_ && missingMask != 0) {
    std::string text = "The wireless adapter does not report:";
    const char* separator = " ";
    for (const auto& [bit, name] : kNames) {
      if ((missingMask & bit) == 0) continue;
      text += separator;
      text += name;
      separator = ", ";
    }
    text += ". These values are not recorded.";
    log_(text, true);
  }
  return 0;
}

}  // namespace corvanta
