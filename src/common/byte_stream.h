#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace corvanta {

// Where a reader takes its bytes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills `buffer` with up to buffer.size() bytes and returns how many were
  // read; 0 means the end of the stream (or a read error, see failed()).
  virtual std::size_t read(std::span<char> buffer) = 0;
  // Whether the stream ended because of an error rather than its end.
  virtual bool failed() const { return false; }
};

// Where a writer puts its bytes. Write errors are sticky: after the first
// one, writes are ignored and failed() stays true.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual bool failed() const = 0;
};

// Reads from a block of memory that outlives the source.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(std::span<char> buffer) override;

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

// Collects everything written into a string.
class StringByteSink : public ByteSink {
 public:
  void write(std::string_view bytes) override { text_.append(bytes); }
  bool failed() const override { return false; }
  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// Reads a file through a file descriptor that it owns.
class FileByteSource : public ByteSource {
 public:
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;
  ~FileByteSource() override;

  // Opens `path` for reading; on failure returns nullptr and sets `error` to
  // the system's reason.
  static std::unique_ptr<FileByteSource> open(const std::string& path, std::string& error);

  std::size_t read(std::span<char> buffer) override;
  bool failed() const override { return failed_; }

 private:
  explicit FileByteSource(int fd) : fd_(fd) {}

  int fd_;
  bool failed_ = false;
};

// Writes to a file through a file descriptor that it owns. Used for working
// files; a user's file is replaced through AtomicFileWriter instead.
class FileByteSink : public ByteSink {
 public:
  FileByteSink(const FileByteSink&) = delete;
  FileByteSink& operator=(const FileByteSink&) = delete;
  ~FileByteSink() override;

  // Opens `path` for writing, emptying an existing file; on failure returns
  // nullptr and sets `error` to the system's reason.
  static std::unique_ptr<FileByteSink> open(const std::string& path, std::string& error);

  void write(std::string_view bytes) override;
  bool failed() const override { return failed_; }
  // Closes the file; returns whether everything was written.
  bool close();

 private:
  explicit FileByteSink(int fd) : fd_(fd) {}
  int fd_;
  bool failed_ = false;
};

}  // namespace corvanta
