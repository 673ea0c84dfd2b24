#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvanta {

// Writes a ZIP archive whose entries are files read from disk, compressed
// with deflate. Entries keep the order in which they are added. Not
// thread-safe; one archive per writer.
//
//   auto zip = ZipWriter::create("/tmp/out.kmz");
//   zip.value()->addFile("/tmp/CVtmp0.kml", "CorvantaReport.kml");
//   zip.value()->close();
//
// A writer that is destroyed without close() still finishes the archive's
// directory so that the file handle is released; whoever created the file
// decides whether to keep it.
class ZipWriter {
 public:
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter();

  // Starts a new archive at `path`, replacing what the file held. Returns the
  // reason when the file cannot be opened for writing.
  static Result<std::unique_ptr<ZipWriter>, std::string> create(const std::string& path);

  // Adds the content of the file at `sourcePath` as the entry `entryName`,
  // dated with the file's modification time. The name is stored as given;
  // a name that is valid UTF-8 beyond ASCII is marked as UTF-8.
  // Returns the reason of a failure (the source cannot be read, the archive
  // cannot be written, the writer is closed, or the name is empty or holds
  // a NUL byte, which the archive cannot store), or nothing on success. A
  // failure before the copy adds nothing; one during the copy (a read or
  // write error) leaves the archive unfit to keep. `stop` (when given) is
  // asked between blocks of the copy; when it answers true the copy ends
  // with the reason "stopped", leaving the archive unfit to keep.
  std::optional<std::string> addFile(const std::string& sourcePath, std::string_view entryName,
                                     const std::function<bool()>& stop = {});

  // Writes the archive's central directory and closes the file. Returns the
  // reason of a failure, or nothing on success. After it, addFile fails.
  std::optional<std::string> close();

 private:
  explicit ZipWriter(void* handle) : handle_(handle) {}

  void* handle_;  // minizip's zipFile, null once closed
};

}  // namespace corvanta
