#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "common/progress.h"

namespace corvanta::cli {

// Shows the steps on one terminal line of standard error.
class TerminalProgress : public Progress {
 public:
  // A text of several lines (the Google Earth export's) is shown on one.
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
    // "\033[K" clears what a longer text before left on the line.
    std::fprintf(stderr, "\r%s %d/%d\033[K", text_.c_str(), done_, range_);
    if (done_ == range_) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  }
  ~TerminalProgress() override {
    if (done_ > 0 && done_ < range_) std::fprintf(stderr, "\n");
  }

 private:
  std::string text_;
  int range_ = 0;
  int done_ = 0;
};

}  // namespace corvanta::cli
