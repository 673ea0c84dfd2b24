#include "devices/gps/gps_trace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/data_folders.h"

namespace corvanta {
namespace {

constexpr const char* kTraceFileName = "gps-trace.out";

}  // namespace

std::filesystem::path gpsTracePath(const char* xdgStateHome, const char* home) {
  const std::string folder = chooseStateFolder(xdgStateHome, home);
  if (folder.empty()) return {};
  return std::filesystem::path(folder) / kTraceFileName;
}

GpsTrace::~GpsTrace() {
  if (fd_ >= 0) ::close(fd_);
}

bool GpsTrace::openFile() {
  if (fd_ >= 0) return true;
  if (openFailed_) return false;
  openFailed_ = true;
  if (path_.empty() || path_.parent_path() == path_.root_path()) {
    error_ = "no state folder for the GPS trace";
    return false;
  }
  std::error_code folderError;
  std::filesystem::create_directories(path_.parent_path(), folderError);
  if (folderError) {
    error_ = path_.parent_path().string() + ": " + folderError.message();
    return false;
  }
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error_ = path_.string() + ": " + std::strerror(errno);
    return false;
  }
  // A second copy of the program tracing at the same time would interleave
  // the two receivers' bytes; the first one keeps the file.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error_ = path_.string() + ": in use by another process";
    ::close(fd);
    return false;
  }
  // Created anew: cut what an earlier run left only once the file is ours.
  if (::ftruncate(fd, 0) != 0) {
    error_ = path_.string() + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  openFailed_ = false;
  return true;
}

void GpsTrace::write(std::string_view bytes) {
  if (!enabled_ || bytes.empty() || !openFile()) return;
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      error_ = path_.string() + ": " + std::strerror(errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

}  // namespace corvanta
