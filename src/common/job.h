#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace corvanta {

// How a long operation ended, for every library that does long work: the
// kind decides what a front end does (the command line's exit code, whether
// a window shows a message box), the message is what the user reads.
enum class StatusKind {
  Ok,
  Cancelled,     // the user asked to stop; nothing of the run is kept
  InputRefused,  // an input could not be read or was refused
  OutputFailed,  // an output could not be made or written
  Internal,      // a fault of the program itself
};

struct Status {
  StatusKind kind = StatusKind::Ok;
  // What the user reads: empty for Ok; for a cancel "Operation canceled."
  // unless the operation has a text of its own.
  std::string message;
  // The file or folder the status concerns, when there is one.
  std::string subject;

  bool ok() const { return kind == StatusKind::Ok; }
  bool cancelled() const { return kind == StatusKind::Cancelled; }

  static Status success() { return {}; }
  static Status cancel(std::string message = "Operation canceled.") {
    return {StatusKind::Cancelled, std::move(message), {}};
  }
  static Status inputRefused(std::string message, std::string subject = {}) {
    return {StatusKind::InputRefused, std::move(message), std::move(subject)};
  }
  static Status outputFailed(std::string message, std::string subject = {}) {
    return {StatusKind::OutputFailed, std::move(message), std::move(subject)};
  }
  static Status internal(std::string message) { return {StatusKind::Internal, std::move(message), {}}; }
};

// Where the progress of a job goes: the report program's progress window,
// the command line's progress line, a test's recorder. Called on the thread
// that runs the job; an implementation that shows it elsewhere posts it.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // The status line, e.g. "Merging Survey Files...".
  virtual void showText(std::string_view /*text*/) {}
  // How much of the whole job is done, from 0 to 1; never decreases.
  virtual void showFraction(double /*done*/) {}
  // Whether the user asked to stop.
  virtual bool cancelRequested() const { return false; }
};

// What a long operation is handed: where its progress goes and whether it
// should stop. A job covers a part of the whole work (all of it for the job
// a front end makes) and divides it into steps; part() hands the next steps
// to a sub-operation as a job of its own, so that an operation reports its
// progress the same way whether it runs alone or inside a larger one.
//
// Operations check cancelled() inside their long loops; when it is true
// they stop, remove what they made and return a Status of kind Cancelled.
class Job {
 public:
  // A job that shows nothing and is never cancelled.
  Job() = default;
  explicit Job(ProgressSink& sink) : sink_(&sink) {}

  // A job is handed by reference; parts are made with part().
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  Job(Job&&) = default;
  Job& operator=(Job&&) = default;

  // Names the step that starts now: the sink shows the text at once, with
  // the position reached so far, so that a progress line names the work
  // under way rather than the work just done. A step handed out as a part
  // is named on the part: this job's own position is already past it.
  void setText(std::string_view text) const {
    if (sink_ == nullptr) return;
    sink_->showText(text);
    show();
  }
  // Divides this job into `steps` steps (at least 1) and returns to the
  // first.
  void setSteps(int steps);
  // `count` more steps are done (never beyond the last).
  void step(int count = 1);
  // Every step left is done; shown only when some were left, so that a
  // part that a sub-operation already filled is not shown twice.
  void finish() {
    if (done_ < steps_) step(steps_ - done_);
  }
  // The next `steps` steps of this job, as a job of their own; this job's
  // position moves past them at once, and the part's progress fills them.
  Job part(int steps = 1);

  bool cancelled() const { return sink_ != nullptr && sink_->cancelRequested(); }

  // The fraction of the whole work done so far, as last shown.
  double fraction() const { return positionAt(done_); }

 private:
  Job(ProgressSink* sink, double begin, double end) : sink_(sink), begin_(begin), end_(end) {}
  void show() const;
  // Where this job stands after `done` of its steps. A part begins and ends
  // exactly where its parent stands before and after its steps, so that the
  // positions shown never go back by a rounding.
  double positionAt(int done) const {
    if (done >= steps_) return end_;
    return begin_ + (end_ - begin_) * (static_cast<double>(done) / steps_);
  }

  ProgressSink* sink_ = nullptr;
  double begin_ = 0.0;  // where this job starts in the whole, 0 to 1
  double end_ = 1.0;    // where it ends
  int steps_ = 1;
  int done_ = 0;
};

}  // namespace corvanta
