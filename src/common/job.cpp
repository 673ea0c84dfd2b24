#include "common/job.h"

#include <algorithm>

namespace corvanta {

void Job::setSteps(int steps) {
  steps_ = std::max(steps, 1);
  done_ = 0;
}

void Job::step(int count) {
  if (count <= 0) return;
  // Compared before adding, so that "all the rest" (a count as large as an
  // int holds) cannot overflow.
  done_ = count >= steps_ - done_ ? steps_ : done_ + count;
  show();
}

Job Job::part(int steps) {
  steps = std::clamp(steps, 0, steps_ - done_);
  Job child(sink_, positionAt(done_), positionAt(done_ + steps));
  done_ += steps;
  return child;
}

void Job::show() const {
  if (sink_ != nullptr) sink_->showFraction(std::min(fraction(), 1.0));
}

}  // namespace corvanta
