#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "common/job.h"
#include "common/progress.h"
#include "interruption.h"

namespace corvanta::cli {

// The progress of a command: the steps on one line of standard error when
// that is a terminal, nothing otherwise. It reports cancelled() once a signal
// asked the program to stop, so that a library's cancel path ends the work
// and removes what it had made. It serves both the step interface
// (Progress) and the job model's sink (ProgressSink), where it shows the
// fraction done in percent.
class TerminalProgress : public Progress, public ProgressSink {
 public:
  TerminalProgress() : visible_(::isatty(STDERR_FILENO) != 0) {}

  // A text of several lines (the Google Earth export's) is shown on one.
  void showText(std::string_view text) override { setText(text); }
  void setText(std::string_view text) override {
    text_.clear();
    for (char c : text) {
      if (c != '\n' && c != '\r') {
        text_ += c;
      } else if (!text_.empty() && text_.back() != ' ') {
        text_ += "  ";
      }
    }
  }
  void setRange(int steps) override { range_ = steps; }
  void step() override {
    ++done_;
    if (!visible_) return;
    // "\033[K" clears what a longer text before left on the line.
    std::fprintf(stderr, "\r%s %d/%d\033[K", text_.c_str(), done_, range_);
    if (done_ == range_) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  }
  bool cancelled() const override { return interrupted(); }

  void showFraction(double done) override {
    const int percent = static_cast<int>(done * 100.0 + 0.5);
    if (!visible_ || percent == percent_) return;
    percent_ = percent;
    std::fprintf(stderr, "\r%s %d%%\033[K", text_.c_str(), percent);
    if (percent >= 100) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  }
  bool cancelRequested() const override { return interrupted(); }

  // Ends an unfinished progress line, so that a message that follows starts
  // a line of its own.
  void endLine() {
    if (visible_ && ((done_ > 0 && done_ < range_) || (percent_ >= 0 && percent_ < 100))) std::fprintf(stderr, "\n");
    visible_ = false;
  }
  ~TerminalProgress() override { endLine(); }

 private:
  bool visible_;
  std::string text_;
  int range_ = 0;
  int done_ = 0;
  int percent_ = -1;  // the percentage last shown; -1 none
};

}  // namespace corvanta::cli
