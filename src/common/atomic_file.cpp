#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/file_faults.h"
#include "common/text_helpers.h"

namespace corvanta {
namespace {

constexpr std::size_t kWriteBufferSize = 64 * 1024;

std::string systemReason(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

// A symbolic link is replaced through: the file it names gets the content.
std::string atomicReplaceTarget(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  }
  return path;
}

AtomicFileWriter::AtomicFileWriter(int fd, std::string targetPath, std::string temporaryPath)
    : fd_(fd), targetPath_(std::move(targetPath)), temporaryPath_(std::move(temporaryPath)) {
  buffer_.reserve(kWriteBufferSize);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) discard();
}

Result<std::unique_ptr<AtomicFileWriter>, std::string> AtomicFileWriter::create(const std::string& targetPath) {
  const std::string target = atomicReplaceTarget(targetPath);
  const std::string folder = folderPart(target);
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[64];
    // Unique within this process by the counter, across processes by the
    // process id; a clash with a stale file just moves on to the next name.
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), counter.fetch_add(1));
    std::string temporary = folder + "/." + base + suffix;
    const int fd = faultableOpen(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      struct stat existing {};
      if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
      return std::unique_ptr<AtomicFileWriter>(new AtomicFileWriter(fd, target, std::move(temporary)));
    }
    if (errno != EEXIST) return systemReason("cannot create a temporary file", errno);
  }
  return std::string("cannot create a temporary file: too many attempts");
}

void AtomicFileWriter::fail(const char* what, int error) {
  if (error_.empty()) error_ = systemReason(what, error);
}

void AtomicFileWriter::flushBuffer() {
  writeAll(buffer_);
  buffer_.clear();
}

void AtomicFileWriter::writeAll(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t remaining = bytes.size();
  while (remaining > 0 && !failed()) {
    const ssize_t written = faultableWrite(fd_, data, remaining);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", errno);
    } else {
      data += written;
      remaining -= static_cast<std::size_t>(written);
    }
  }
}

void AtomicFileWriter::write(std::string_view bytes) {
  if (failed() || committed_) return;
  if (buffer_.size() + bytes.size() > kWriteBufferSize) flushBuffer();
  if (bytes.size() >= kWriteBufferSize) {
    writeAll(bytes);
  } else {
    buffer_.append(bytes);
  }
}

std::optional<std::string> AtomicFileWriter::commit() {
  if (committed_) return std::nullopt;
  flushBuffer();
  if (!failed() && faultableFsync(fd_) != 0) fail("cannot sync", errno);
  if (faultableClose(fd_) != 0) fail("cannot write", errno);
  fd_ = -1;
  if (!failed() && faultableRename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
    fail("cannot replace the file", errno);
  }
  if (failed()) {
    discard();
    return error_;
  }
  committed_ = true;
  // Make the rename itself durable.
  const int folder = ::open(folderPart(targetPath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return std::nullopt;
}

void AtomicFileWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
}

std::optional<std::string> replaceFileAtomically(const std::string& path, std::string_view bytes) {
  auto writer = AtomicFileWriter::create(path);
  if (!writer) return writer.error();
  writer.value()->write(bytes);
  return writer.value()->commit();
}

}  // namespace corvanta
