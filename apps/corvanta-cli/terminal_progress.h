#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/job.h"
#include "interruption.h"

namespace corvanta::cli {

// The progress line of a command: its text and how much is done, on one
// line of standard error when that is a terminal, nothing otherwise. It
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
  TerminalProgress() : visible_(::isatty(STDERR_FILENO) != 0) {}

  // A text of several lines (the Google Earth export's) is shown on one.
  void showText(std::string_view text) override {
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
    if (visible_ && lineOpen_) std::fprintf(stderr, "\n");
    lineOpen_ = false;
    visible_ = false;
  }
  ~TerminalProgress() override { endLine(); }

 private:
  void show(const std::string& position, bool complete) {
    if (!visible_) return;
    // "\033[K" clears what a longer text before left on the line.
    std::fprintf(stderr, "\r%s%s%s\033[K", text_.c_str(), text_.empty() ? "" : " ", position.c_str());
    lineOpen_ = !complete;
    if (complete) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  }

  bool visible_;
  bool lineOpen_ = false;
  std::string text_;
};

}  // namespace corvanta::cli
