#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/job.h"
#include "console.h"
#include "interruption.h"

namespace corvanta::cli {

// The progress line of a command: its text and how much is done, on one
// line of standard error when that is a terminal and -q was not given,
// nothing otherwise. With -v each step's time is printed on a line of its
// own when the step ends (terminal or not): a step is a text, and texts
// that count through items ("Data Point 7") are one step until their name
// before the number changes. It
// reports a cancel once a signal asked the program to stop, so that a
// library's cancel path ends the work and removes what it had made.
//
// A command hands it to the library as a Job:
//   TerminalProgress progress;
//   Job job(progress);
//   ... = mergeSurveyFiles(request, job);
//   progress.endLine();
class TerminalProgress : public ProgressSink {
 public:
  TerminalProgress()
      : visible_(::isatty(STDERR_FILENO) != 0 && !consoleSettings().quiet), timed_(consoleSettings().verbose) {
    setProgressLineEnd([this] { breakLine(); });
  }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // A text of several lines (the Google Earth export's) is shown on one.
  void showText(std::string_view text) override {
    if (timed_) startStep(text);
    text_.clear();
    for (char c : text) {
      if (c != '\n' && c != '\r') {
        text_ += c;
      } else if (!text_.empty() && text_.back() != ' ') {
        text_ += "  ";
      }
    }
  }
  void showFraction(double done) override {
    const int percent = static_cast<int>(std::floor(std::clamp(done, 0.0, 1.0) * 100.0));
    show(std::to_string(percent) + "%", percent == 100);
  }
  bool cancelRequested() const override { return interrupted(); }

  // Ends an unfinished progress line, so that a message that follows starts
  // a line of its own.
  void endLine() {
    breakLine();
    visible_ = false;
    if (timed_) startStep({});
    timed_ = false;
  }
  // Ends an unfinished progress line for a message; the next position
  // draws the line again below it.
  void breakLine() {
    if (visible_ && lineOpen_) std::fprintf(stderr, "\n");
    lineOpen_ = false;
  }
  ~TerminalProgress() override {
    endLine();
    setProgressLineEnd({});
  }

 private:
  void show(const std::string& position, bool complete) {
    if (!visible_) return;
    // The same line again (a new text at the same position, then its first
    // step) is drawn once.
    std::string line = text_ + (text_.empty() ? "" : " ") + position;
    if (line == last_) return;
    last_ = std::move(line);
    // "\033[K" clears what a longer text before left on the line.
    std::fprintf(stderr, "\r%s%s%s\033[K", text_.c_str(), text_.empty() ? "" : " ", position.c_str());
    lineOpen_ = !complete;
    if (complete) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  }

  // The name of a step: its first line up to the first digit, without the
  // blanks and dots at its end.
  static std::string stepName(std::string_view text) {
    const std::size_t end = std::min(text.find_first_of("0123456789\n\r"), text.size());
    std::string name(text.substr(0, end));
    while (!name.empty() && (name.back() == ' ' || name.back() == '.' || name.back() == ':' || name.back() == '#')) {
      name.pop_back();
    }
    return name;
  }

  // Ends the step under way, printing its time, when `text` names another.
  void startStep(std::string_view text) {
    const auto now = std::chrono::steady_clock::now();
    std::string name = stepName(text);
    if (name == stepName_ && !text.empty()) return;
    if (!stepName_.empty()) {
      const double seconds = std::chrono::duration<double>(now - stepStart_).count();
      // The step's line replaces the progress line, which the next
      // position draws again below it.
      if (visible_ && lineOpen_) std::fprintf(stderr, "\r\033[K");
      lineOpen_ = false;
      std::fprintf(stderr, "corvanta-cli: %s: %.3f s\n", stepName_.c_str(), seconds);
      std::fflush(stderr);
    }
    stepName_ = std::move(name);
    stepStart_ = now;
  }

  bool visible_;
  bool timed_;
  bool lineOpen_ = false;
  std::string text_;
  std::string last_;
  std::string stepName_;
  std::chrono::steady_clock::time_point stepStart_;
};

}  // namespace corvanta::cli
