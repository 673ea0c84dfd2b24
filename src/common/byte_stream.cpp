#include "common/byte_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace corvanta {

std::size_t MemoryByteSource::read(std::span<char> buffer) {
  const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
  std::memcpy(buffer.data(), bytes_.data() + position_, count);
  position_ += count;
  return count;
}

namespace {
constexpr std::size_t kFileBufferSize = 64 * 1024;
}

FileByteSource::FileByteSource(int fd) : fd_(fd), buffer_(std::make_unique<char[]>(kFileBufferSize)) {}

FileByteSource::~FileByteSource() { ::close(fd_); }

std::unique_ptr<FileByteSource> FileByteSource::open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<FileByteSource>(new FileByteSource(fd));
}

bool FileByteSource::refill() {
  begin_ = end_ = 0;
  while (!failed_) {
    const ssize_t count = ::read(fd_, buffer_.get(), kFileBufferSize);
    if (count >= 0) {
      end_ = static_cast<std::size_t>(count);
      return count > 0;
    }
    if (errno != EINTR) failed_ = true;
  }
  return false;
}

std::size_t FileByteSource::read(std::span<char> buffer) {
  if (begin_ == end_ && !refill()) return 0;
  const std::size_t count = std::min(buffer.size(), end_ - begin_);
  std::memcpy(buffer.data(), buffer_.get() + begin_, count);
  begin_ += count;
  return count;
}

}  // namespace corvanta
