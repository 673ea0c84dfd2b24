#include "interruption.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

namespace corvanta::cli {
namespace {

// The write end of the pipe through which the signal handler hands a signal
// to the watcher; -1 until the watcher runs.
std::atomic<int> signalPipe{-1};

// Runs in whichever thread the kernel picked; only hands the signal on.
extern "C" void onInterruptionSignal(int signal) {
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  const int pipe = signalPipe.load();
  if (pipe >= 0) (void)!::write(pipe, &number, 1);
  errno = savedErrno;
}

// The program-wide state of interruptions: the signal that came, whether
// the command has begun to write, and what the message names. The mutex
// makes "end at once" and "begin to write" exclusive: the watcher never
// ends the process after a command has begun to put files on disk.
class InterruptionState {
 public:
  static InterruptionState& instance() {
    // Never destroyed: the watcher may still take a signal while the
    // process runs its exit handlers.
    static InterruptionState* const state = new InterruptionState();
    return *state;
  }

  void start() {
    sigemptyset(&watched_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      sigaddset(&watched_, signal);
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;  // then the signals keep their default action
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);      // a full pipe already holds a signal
    signalPipe.store(ends[1]);
    readEnd_ = ends[0];
    struct sigaction action {};
    action.sa_handler = onInterruptionSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      if (sigismember(&watched_, signal) == 1) ::sigaction(signal, &action, nullptr);
    }
    // The threads started from here on leave the signals to the watcher,
    // so that their system calls are not interrupted. Threads that
    // libraries started before main (an OpenMP team) may still take one;
    // the handler then runs there and hands it on the same way.
    ::pthread_sigmask(SIG_BLOCK, &watched_, nullptr);
    // Detached: it waits for the process's whole life and needs no joining
    // at exit.
    std::thread([this] { watch(); }).detach();
  }

  int signal() const { return signal_.load(); }

  void setSubject(const std::string& subject) {
    const std::lock_guard<std::mutex> lock(mutex_);
    subject_ = subject;
  }

  std::string message() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return messageLocked();
  }

  void enterWritingPhase() {
    const std::lock_guard<std::mutex> lock(mutex_);
    writing_ = true;
  }

 private:
  InterruptionState() = default;

  std::string messageLocked() const {
    std::string line = "corvanta-cli: ";
    if (!subject_.empty()) line += subject_ + ": ";
    line += "interrupted; nothing was written\n";
    return line;
  }

  void watch() {
    ::pthread_sigmask(SIG_UNBLOCK, &watched_, nullptr);
    while (true) {
      unsigned char received = 0;
      const ssize_t count = ::read(readEnd_, &received, 1);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return;
      const std::lock_guard<std::mutex> lock(mutex_);
      int none = 0;
      signal_.compare_exchange_strong(none, received);  // the first signal decides the status
      if (writing_) continue;
      // Nothing is on disk yet: end here. stdio is not used, as the main
      // thread may be in the middle of it.
      // On a terminal the message starts below the "^C" it echoed.
      const std::string line = (::isatty(STDERR_FILENO) ? "\n" : "") + messageLocked();
      const char* data = line.data();
      std::size_t remaining = line.size();
      while (remaining > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, remaining);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        data += written;
        remaining -= static_cast<std::size_t>(written);
      }
      ::_exit(128 + signal_.load());
    }
  }

  sigset_t watched_{};
  int readEnd_ = -1;
  std::atomic<int> signal_{0};
  std::mutex mutex_;
  bool writing_ = false;
  std::string subject_;
};

}  // namespace

void watchInterruptions() { InterruptionState::instance().start(); }

int interruptionSignal() { return InterruptionState::instance().signal(); }

void setInterruptionSubject(const std::string& subject) { InterruptionState::instance().setSubject(subject); }

void enterWritingPhase() { InterruptionState::instance().enterWritingPhase(); }

int reportInterruption() {
  const std::string line = InterruptionState::instance().message();
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return 128 + interruptionSignal();
}

}  // namespace corvanta::cli
