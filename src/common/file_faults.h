#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace corvanta {

// A seam for tests of what the writers of users' files do when the system
// fails them (a full disk, an I/O error). The writers (AtomicFileWriter,
// FileByteSink, makeNumberedFile) make their system calls through the
// faultable*() functions below, and the ZIP writer routes minizip's writes
// and close through the same check. With no injector installed, the only
// cost is one load of a pointer (a plain load on x86 and ARM64) and a
// well-predicted branch beside each system call; nothing else changes. A test installs a FileFaultInjector
// (through FileFaultInjectorScope) that may fail any call with an errno
// value of its choice, for example the n-th call of a save with ENOSPC.
//
// The injector applies to the whole process; tests that install one must
// not run writers on other threads that they do not expect to fail.
enum class FileOperation { Create, Write, Sync, Close, Rename };

class FileFaultInjector {
 public:
  virtual ~FileFaultInjector() = default;
  // Called before the operation: an errno value to fail it with, or 0 to
  // let it run. May be called from any thread.
  virtual int fault(FileOperation operation) = 0;
};

namespace file_faults_detail {
inline std::atomic<FileFaultInjector*> injector{nullptr};

inline int injected(FileOperation operation) {
  FileFaultInjector* current = injector.load(std::memory_order_acquire);
  if (current == nullptr) [[likely]] {
    return 0;
  }
  return current->fault(operation);
}
}  // namespace file_faults_detail

// Installs an injector for its lifetime (tests only); the previous one is
// restored afterwards.
class FileFaultInjectorScope {
 public:
  explicit FileFaultInjectorScope(FileFaultInjector& injector)
      : previous_(file_faults_detail::injector.exchange(&injector)) {}
  FileFaultInjectorScope(const FileFaultInjectorScope&) = delete;
  FileFaultInjectorScope& operator=(const FileFaultInjectorScope&) = delete;
  ~FileFaultInjectorScope() { file_faults_detail::injector.store(previous_); }

 private:
  FileFaultInjector* previous_;
};

// ::open() of a file to be written (the creation of a new one included).
inline int faultableOpen(const char* path, int flags, mode_t mode) {
  if (const int error = file_faults_detail::injected(FileOperation::Create)) {
    errno = error;
    return -1;
  }
  return ::open(path, flags, mode);
}

inline ssize_t faultableWrite(int fd, const void* data, std::size_t size) {
  if (const int error = file_faults_detail::injected(FileOperation::Write)) {
    errno = error;
    return -1;
  }
  return ::write(fd, data, size);
}

inline int faultableFsync(int fd) {
  if (const int error = file_faults_detail::injected(FileOperation::Sync)) {
    errno = error;
    return -1;
  }
  return ::fsync(fd);
}

// A failed close still releases the descriptor, as the system's does.
inline int faultableClose(int fd) {
  if (const int error = file_faults_detail::injected(FileOperation::Close)) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return ::close(fd);
}

inline int faultableRename(const char* from, const char* to) {
  if (const int error = file_faults_detail::injected(FileOperation::Rename)) {
    errno = error;
    return -1;
  }
  return ::rename(from, to);
}

}  // namespace corvanta
