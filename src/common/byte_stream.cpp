#include "common/byte_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/file_faults.h"

namespace corvanta {

std::size_t MemoryByteSource::read(std::span<char> buffer) {
  const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
  std::memcpy(buffer.data(), bytes_.data() + position_, count);
  position_ += count;
  return count;
}

FileByteSource::~FileByteSource() { ::close(fd_); }

std::unique_ptr<FileByteSource> FileByteSource::open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<FileByteSource>(new FileByteSource(fd));
}

std::size_t FileByteSource::read(std::span<char> buffer) {
  while (!failed_) {
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) failed_ = true;
  }
  return 0;
}

FileByteSink::~FileByteSink() { close(); }

std::unique_ptr<FileByteSink> FileByteSink::open(const std::string& path, std::string& error) {
  const int fd = faultableOpen(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<FileByteSink>(new FileByteSink(fd));
}

void FileByteSink::write(std::string_view bytes) {
  while (!bytes.empty() && !failed_ && fd_ >= 0) {
    const ssize_t written = faultableWrite(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno != EINTR) failed_ = true;
      continue;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool FileByteSink::close() {
  if (fd_ >= 0 && faultableClose(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}

}  // namespace corvanta
