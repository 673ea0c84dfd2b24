#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/job.h"

namespace corvanta::testing {

// A progress sink that keeps what a job showed and can ask it to stop: at
// the first fraction past `cancelPastFraction`, once the job has looked for
// a cancel more than `cancelAfterChecks` times, once `cancelAfterFractions`
// fractions were shown, or when `cancelWhen` says so.
class RecordingSink : public ProgressSink {
 public:
  void showText(std::string_view shown) override {
    texts.emplace_back(shown);
    text = shown;
  }
  void showFraction(double done) override {
    fractions.push_back(done);
    if (done > cancelPastFraction) cancelNow = true;
  }
  bool cancelRequested() const override {
    ++checks;
    return cancelNow || checks > cancelAfterChecks ||
           (cancelAfterFractions >= 0 && static_cast<int>(fractions.size()) >= cancelAfterFractions) ||
           (cancelWhen && cancelWhen());
  }

  // Whether the fractions shown never went down and stayed within 0..1.
  bool fractionsInOrder() const {
    return std::is_sorted(fractions.begin(), fractions.end()) &&
           std::all_of(fractions.begin(), fractions.end(), [](double f) { return f >= 0.0 && f <= 1.0; });
  }
  // Whether the fractions never went down.
  bool neverDecreased() const { return std::is_sorted(fractions.begin(), fractions.end()); }
  double lastFraction() const { return fractions.empty() ? 0.0 : fractions.back(); }
  // The last fraction shown; -1 when none was.
  double last() const { return fractions.empty() ? -1.0 : fractions.back(); }
  // Fractions shown strictly between `low` and `high`.
  std::size_t fractionsBetween(double low, double high) const {
    return static_cast<std::size_t>(
        std::count_if(fractions.begin(), fractions.end(), [&](double f) { return f > low && f < high; }));
  }

  std::vector<std::string> texts;
  std::string text;  // the last text shown
  std::vector<double> fractions;
  double cancelPastFraction = 2.0;  // never
  int cancelAfterChecks = 1 << 30;
  int cancelAfterFractions = -1;  // never
  std::function<bool()> cancelWhen;
  bool cancelNow = false;
  mutable int checks = 0;
};

}  // namespace corvanta::testing
