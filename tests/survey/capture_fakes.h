/*
 * Provides test doubles for the capture engine's two ports: a worker that records every command,
 * position and collect-set change instead of acquiring anything, and a window that records
 * messages, statuses, redraws and timers while answering questions from a queue. A test sets
 * fields such as startResult, answers or geoDialogResult before driving the engine, then reads the
 * recorded vectors and maps to check what the engine did. giveTestMap and creationTime give the
 * tests' surveys the same map calibration and creation time.
 */
#pragma once

// A scripted acquisition worker and a recording window for the capture
// engine's tests.

#include <chrono>
#include <ctime>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "survey/capture/capture_ports.h"

namespace corvanta::testing {

// The map the capture tests' surveys have: 100 m x 100 m, centred on the
// world origin.
inline void giveTestMap(Survey& survey) {
  // Calibration values are in millimetres: an upper-left corner at (-50000, 50000) with 100000 of
  // width and height spans -50000 to 50000 on both axes.
  MapCalibration& map = survey.calibration;
  map.image = "plan.png";
  map.xUpperLeft = -50000;
  map.yUpperLeft = 50000;
  map.widthMm = 100000;
  map.heightMm = 100000;
}

// The creation time the tests' surveys carry (1 January 2024).
inline std::tm creationTime() {
  std::tm time{};
  // tm_year counts years since 1900; tm_mon stays zero from the value-initialisation above.
  time.tm_year = 124;
  time.tm_mday = 1;
  return time;
}
namespace {

class ScriptedCaptureWorker final : public CaptureWorker {
 public:
  int startResult = 0;
  int starts = 0;
  std::uint32_t command = 0;
  std::vector<std::uint32_t> commands;   // every setCommand, in order
  WorldPoint position{};
  std::vector<WorldPoint> positions;
  int mode = 0;
  // Starts at the same value that start() restores when startResetsCollect is set.
  std::uint32_t collectBits = 0x02;
  GeoReference reference;
  int wakes = 0;

  // As the real worker does, a start that makes the thread resets the
  // collect set to Wi-Fi alone.
  bool startResetsCollect = false;
  // Every call is counted, failed or not; a nonzero startResult leaves started false and
  // collectBits untouched, and the reset happens only on the first successful start, because
  // started stays true afterwards.
  int start() override {
    ++starts;
    if (startResult == 0 && startResetsCollect && !started) collectBits = 0x02;
    if (startResult == 0) started = true;
    return startResult;
  }
  bool started = false;
  void setCommand(std::uint32_t bits) override {
    command = bits;
    commands.push_back(bits);
  }
  void setPosition(WorldPoint p) override {
    position = p;
    positions.push_back(p);
  }
  void setMode(int m) override { mode = m; }
  std::uint32_t collect() const override { return collectBits; }
  void addCollect(std::uint32_t bits) override { collectBits |= bits; }
  // Bits are OR-ed in and masked out, so adding 0x01 to 0x02 gives 0x03, and removing 0x02 from
  // that leaves 0x01.
  void removeCollect(std::uint32_t bits) override { collectBits &= ~bits; }
  void setGpsReference(const GeoReference& r) override { reference = r; }
  void wake() override { ++wakes; }
};

class RecordingHost final : public CaptureHost {
 public:
  struct Shown {
    CaptureText text;
    CaptureButtons buttons;
  };
  std::vector<Shown> messages;
  std::vector<CaptureText> statuses;
  std::deque<CaptureAnswer> answers;   // answers to the next questions (an OK box takes none)
  CaptureAnswer defaultAnswer = CaptureAnswer::Yes;
  int beeps = 0;
  std::vector<std::pair<CaptureRedraw, std::size_t>> redraws;
  std::optional<WorldPoint> marker;
  bool waitCursor = false;
  std::map<CaptureTimer, std::chrono::milliseconds> timers;   // running timers
  std::optional<SurveyExtent> extent;
  std::vector<MeasurementDisplay> shown;
  int treeClears = 0;
  std::vector<std::uint32_t> collectStates;
  std::optional<GeoReference> geoDialogResult;
  std::vector<WorldPoint> geoDialogs;

  // An Ok box is recorded and returns Ok without using the queue; other boxes take the front
  // queued answer. With the queue empty, OkCancel gives Ok, RetryCancel gives Cancel, and any
  // other box gives defaultAnswer.
  CaptureAnswer showMessage(CaptureText text, CaptureButtons buttons) override {
    messages.push_back({text, buttons});
    if (buttons == CaptureButtons::Ok) return CaptureAnswer::Ok;   // takes no queued answer
    if (!answers.empty()) {
      const CaptureAnswer answer = answers.front();
      answers.pop_front();
      return answer;
    }
    if (buttons == CaptureButtons::OkCancel) return CaptureAnswer::Ok;
    if (buttons == CaptureButtons::RetryCancel) return CaptureAnswer::Cancel;
    return defaultAnswer;
  }
  void showStatus(CaptureText text) override { statuses.push_back(text); }
  void showStatusText(const std::string&) override {}
  void beep() override { ++beeps; }
  void redraw(CaptureRedraw what, std::size_t index) override { redraws.emplace_back(what, index); }
  void setPositionMarker(std::optional<WorldPoint> position) override { marker = position; }
  void setWaitCursor(bool on) override { waitCursor = on; }
  // Keyed by timer, so restarting a running timer replaces its delay; stopTimer erases the entry,
  // so a missing key means the timer is not running.
  void startTimer(CaptureTimer timer, std::chrono::milliseconds delay) override { timers[timer] = delay; }
  void stopTimer(CaptureTimer timer) override { timers.erase(timer); }
  void extentChanged(const std::optional<SurveyExtent>& e) override { extent = e; }
  void showMeasurement(const MeasurementDisplay& values) override { shown.push_back(values); }
  void accessPointTableCleared() override { ++treeClears; }
  void storeCollectState(std::uint32_t collect) override { collectStates.push_back(collect); }
  // The clicked point is recorded; when geoDialogResult is unset, this returns an empty optional.
  std::optional<GeoReference> editGeoReference(WorldPoint clicked) override {
    geoDialogs.push_back(clicked);
    return geoDialogResult;
  }
  int wirelessPropertiesDialog(std::uint32_t) override { return 0; }

  std::vector<CaptureText> messageTexts() const {
    std::vector<CaptureText> texts;
    for (const Shown& m : messages) texts.push_back(m.text);
    return texts;
  }
  // Scans every status shown so far, not just the latest, so this is true once the text has
  // appeared at any point.
  bool statusShown(CaptureText text) const {
    for (CaptureText t : statuses) {
      if (t == text) return true;
    }
    return false;
  }
};

}  // namespace
}  // namespace corvanta::testing
