#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvanta {

// Writes a ZIP archive whose entries are files read from disk or bytes held
// in memory, compressed with deflate. Entries keep the order in which they
// are added. Not thread-safe; one archive per writer.
//
//   auto zip = ZipWriter::create("/tmp/out.kmz");
//   zip.value()->addEntry("CorvantaReport.kml", kmlText, std::time(nullptr));
//   zip.value()->addFile("/usr/share/corvanta/ge/dpicon.png", "ge/dpicon.png");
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

  // Adds `bytes` as the entry `entryName`, dated `modified` (local time; a
  // date before 1980, which the archive cannot hold, becomes 1 January
  // 1980). Names and failures as for addFile(); `stop` is asked between
  // blocks of 64 KiB.
  std::optional<std::string> addEntry(std::string_view entryName, std::string_view bytes, std::time_t modified,
                                      const std::function<bool()>& stop = {});

  // Writes the archive's central directory and closes the file. Returns the
  // reason of a failure, or nothing on success. After it, addFile fails.
  std::optional<std::string> close();

 private:
  explicit ZipWriter(void* handle) : handle_(handle) {}
  // Writes one entry whose bytes `nextBlock` hands out block by block (an
  // empty block ends them; false is a read error).
  std::optional<std::string> writeEntry(std::string_view entryName, std::time_t modified, std::uint64_t size,
                                        const std::function<bool(std::string_view&)>& nextBlock,
                                        const std::function<bool()>& stop, const std::string& sourceName);

  void* handle_;  // minizip's zipFile, null once closed
};

}  // namespace corvanta
