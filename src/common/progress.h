#pragma once

#include <string_view>

namespace corvanta {

// How a long operation reports progress and learns that the user cancelled.
// The report program's progress window and the CLI implement it; the default
// implementation shows nothing and never cancels. Called on the thread that
// runs the operation.
class Progress {
 public:
  virtual ~Progress() = default;
  // The status line, e.g. "Merging Survey Files...".
  virtual void setText(std::string_view /*text*/) {}
  // The number of steps the operation will take; the position returns to 0.
  virtual void setRange(int /*steps*/) {}
  // One more step is done.
  virtual void step() {}
  // Whether the user asked to stop; the operation stops at its next check.
  virtual bool cancelled() const { return false; }
};

}  // namespace corvanta
