#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/byte_stream.h"
#include "common/result.h"

namespace corvanta {

class ZipWriter;
struct ZipWriteState;

// The most bytes an entry written in pieces may hold. Such an entry is
// stored without the 64-bit extension (its size is not known when its
// header is written), so its sizes must stay below 4 GiB, the compressed one
// included (deflate may add up to about 0.03 % to bytes it cannot shrink).
inline constexpr std::uint64_t kMaxStreamedEntrySize = 0xFF000000ull;

// One entry of an archive whose bytes are written in pieces as they are
// made (ZipWriter::openEntry). The bytes are compressed as they come, so
// the entry is never held whole in memory. Write errors are sticky: after
// the first, writes are ignored, failed() stays true and error() says why.
// Only one entry of an archive is open at a time; the archive takes no other
// entry until close(). An entry destroyed without close() is closed then,
// and the archive is unfit to keep.
class ZipEntryWriter : public ByteSink {
 public:
  ZipEntryWriter(const ZipEntryWriter&) = delete;
  ZipEntryWriter& operator=(const ZipEntryWriter&) = delete;
  ~ZipEntryWriter() override;

  void write(std::string_view bytes) override;
  bool failed() const override { return !error_.empty(); }
  // The reason of the first failure, empty while there is none.
  const std::string& error() const { return error_; }
  // The number of bytes handed to write() and stored.
  std::uint64_t size() const { return size_; }

  // Ends the entry. Returns the reason of a failure (an earlier failed write
  // included), or nothing on success; a failure leaves the archive unfit to
  // keep. A second call fails.
  std::optional<std::string> close();

 private:
  friend class ZipWriter;
  ZipEntryWriter(ZipWriter& archive, std::string name, std::uint64_t sizeLimit)
      : archive_(&archive), name_(std::move(name)), sizeLimit_(sizeLimit) {}

  ZipWriter* archive_;   // null once closed
  std::string name_;
  std::uint64_t sizeLimit_;
  std::string error_;
  std::uint64_t size_ = 0;
};

// Writes a ZIP archive whose entries are files read from disk or bytes held
// in memory, compressed with deflate. Entries keep the order in which they
// are added. Not thread-safe; one archive per writer.
//
//   auto zip = ZipWriter::create("/tmp/out.kmz");
//   zip.value()->addEntry("CorvantaReport.kml", kmlText, std::time(nullptr));
//   zip.value()->addFile("/usr/share/corvanta/ge/dpicon.png", "ge/dpicon.png");
//   auto entry = zip.value()->openEntry("notes.txt", std::time(nullptr));
//   entry.value()->write("first piece");
//   entry.value()->write("second piece");
//   entry.value()->close();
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

  // Opens the entry `entryName`, dated `modified`, whose bytes are written
  // in pieces through the returned writer, which must not outlive the
  // archive. Names, the date and a failure to start the entry as for
  // addEntry(); it also fails while another entry is open. The entry is
  // stored without the 64-bit extension, as its size is not known in
  // advance: a write that would take it past `sizeLimit` bytes (at most
  // kMaxStreamedEntrySize, which a larger limit becomes) fails instead.
  Result<std::unique_ptr<ZipEntryWriter>, std::string> openEntry(std::string_view entryName, std::time_t modified,
                                                                 std::uint64_t sizeLimit = kMaxStreamedEntrySize);

  // Writes the archive's central directory and closes the file. Returns the
  // reason of a failure, or nothing on success. After it, addFile fails.
  std::optional<std::string> close();

 private:
  friend class ZipEntryWriter;
  ZipWriter(void* handle, std::unique_ptr<ZipWriteState> writeState);
  // The reason of the archive's first failed write, prefixed by `what`, or
  // nothing while every write has succeeded.
  std::optional<std::string> writeFailure(const std::string& what) const;
  // Why no entry can start now (the archive is closed, an entry is open, or
  // the name cannot be stored), or nothing.
  std::optional<std::string> refuseEntry(std::string_view entryName) const;
  // Starts the entry in minizip; `zip64` when its size may reach 4 GiB.
  std::optional<std::string> startEntry(const std::string& name, std::time_t modified, bool zip64);
  // Writes one entry whose bytes `nextBlock` hands out block by block (an
  // empty block ends them; false is a read error).
  std::optional<std::string> writeEntry(std::string_view entryName, std::time_t modified, std::uint64_t size,
                                        const std::function<bool(std::string_view&)>& nextBlock,
                                        const std::function<bool()>& stop, const std::string& sourceName);

  void* handle_;  // minizip's zipFile, null once closed
  std::unique_ptr<ZipWriteState> writeState_;  // minizip's file functions report to it
  bool entryOpen_ = false;   // a ZipEntryWriter is writing
};

}  // namespace corvanta
