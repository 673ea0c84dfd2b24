#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/byte_stream.h"
#include "common/result.h"

namespace corvanta {

// Replaces a file atomically. The bytes go to a new temporary file, created
// exclusively in the target's folder; commit() flushes it, syncs it to disk
// and renames it over the target. Until then, and whenever anything fails,
// the target is untouched; the temporary file is removed unless committed.
//
// An existing target keeps its permission bits; a symbolic link is followed
// and the file it names is replaced.
class AtomicFileWriter : public ByteSink {
 public:
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter() override;

  // Creates the temporary file for `targetPath`; on failure returns the
  // reason.
  static Result<std::unique_ptr<AtomicFileWriter>, std::string> create(const std::string& targetPath);

  void write(std::string_view bytes) override;
  bool failed() const override { return !error_.empty(); }

  // Makes the written bytes the target's content. Returns the reason of a
  // failure (a failed write included), or nothing on success.
  std::optional<std::string> commit();

  const std::string& temporaryPath() const { return temporaryPath_; }

 private:
  AtomicFileWriter(int fd, std::string targetPath, std::string temporaryPath);
  void flushBuffer();
  void writeAll(std::string_view bytes);
  void fail(const char* what, int error);
  void discard();

  int fd_;
  std::string targetPath_;
  std::string temporaryPath_;
  std::string buffer_;
  std::string error_;
  bool committed_ = false;
};

// The file that an AtomicFileWriter for `path` replaces: the file a
// symbolic link names, else `path` itself.
std::string atomicReplaceTarget(const std::string& path);

// Writes `bytes` to `path` through an AtomicFileWriter.
std::optional<std::string> replaceFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace corvanta
