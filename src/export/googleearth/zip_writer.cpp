/*
 * Writes a deflate-compressed ZIP archive through minizip, whose write and close go through
 * wrappers that pass the file fault seam and record the first errno in a ZipWriteState owned by
 * the ZipWriter. addFile and addEntry both feed writeEntry with a callback that hands out blocks;
 * writeEntry starts the entry with startEntry, copies the blocks, closes the entry and then ranks
 * the failures. openEntry instead returns a ZipEntryWriter that writes pieces itself, and
 * entryOpen_ stays set until its close, so refuseEntry turns away other entries meanwhile. Since
 * the write wrapper always reports success, every caller checks writeFailure after calling
 * minizip.
 */
#include "export/googleearth/zip_writer.h"

#include <ioapi.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <span>
#include <utility>

#include "common/byte_stream.h"
#include "common/file_faults.h"

namespace corvanta {

// What minizip's writes met: 0, or the errno value of the first failure.
struct ZipWriteState {
  // The first failure wins: once it is nonzero, later writes skip the disk and later errors are
  // not stored.
  int error = 0;
};

namespace {

// Every block passed to zipWriteInFileInZip is at most this size, so casting it to unsigned cannot
// truncate it.
constexpr std::size_t kCopyBlockSize = 64 * 1024;

// General purpose flag 11: the entry name is UTF-8. Without it readers take
// the name as code page 437.
constexpr uLong kUtf8NameFlag = 1u << 11;

// True only for well-formed UTF-8 that holds at least one multibyte sequence, so pure ASCII gets
// no flag. For example, "é" is C3 A9: lead 0xC3 gives length 2, A9 is a continuation byte, and the
// result is true. A stray continuation byte or 0xC0/0xC1 as lead returns false.
bool isNonAsciiUtf8(std::string_view text) {
  bool nonAscii = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
    } else if (lead >= 0x80) {
      return false;
    }
    if (length > 1) {
      nonAscii = true;
      // A sequence cut off by the end of the text fails.
      if (i + length > text.size()) return false;
      for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
      }
      const auto second = static_cast<unsigned char>(text[i + 1]);
      // Overlong forms, surrogates and code points above U+10FFFF.
      if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
          (lead == 0xF4 && second >= 0x90)) {
        return false;
      }
    }
    i += length;
  }
  return nonAscii;
}

// tm_year counts from 1900, so 80 is 1980. 1979-12-31 gives 79 and falls back to 1 January 1980
// 00:00; a failed localtime_r also falls back. The month is kept zero-based and the year is stored
// in full.
zip_fileinfo entryInfo(std::time_t modified) {
  zip_fileinfo info{};
  std::tm local{};
  if (::localtime_r(&modified, &local) != nullptr && local.tm_year >= 80) {
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  } else {
    // The archive cannot date anything before 1980.
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_year = 1980;
  }
  return info;
}

// For example, "cannot read \"a.png\": No such file or directory".
std::string systemReason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// minizip's own stdio file functions, with its writes and its close made
// through the file fault seam like every other write of a user's file.
const zlib_filefunc64_def& stdioFileFunctions() {
  // Built once. The wrappers below do their real I/O through this unmodified copy, so they never
  // call themselves.
  static const zlib_filefunc64_def functions = [] {
    zlib_filefunc64_def stdio{};
    fill_fopen64_filefunc(&stdio);
    return stdio;
  }();
  return functions;
}

// A write that fails is recorded, not reported to minizip: when the local
// header of an entry cannot be written, minizip returns without freeing the
// entry's central header, so a full disk would leak one per failed archive.
// Told that every write succeeds, minizip keeps its state consistent and
// frees everything on close, while the writer reports the recorded failure
// and skips every later write (the archive is unfit to keep anyway).
uLong ZCALLBACK writeArchive(voidpf opaque, voidpf stream, const void* bytes, uLong size) {
  // opaque is the ZipWriteState set by archiveFileFunctions.
  auto& state = *static_cast<ZipWriteState*>(opaque);
  if (state.error != 0) return size;
  // A nonzero injected errno stands for a failed write, and the disk is not touched.
  if (const int error = file_faults_detail::injected(FileOperation::Write)) {
    state.error = error;
    return size;
  }
  // errno is cleared so that a short write which sets none is still told apart; it is then
  // recorded as EIO.
  errno = 0;
  const uLong written = stdioFileFunctions().zwrite_file(opaque, stream, bytes, size);
  if (written != size) state.error = errno != 0 ? errno : EIO;
  // Always the full size, whatever happened (see above).
  return size;
}

// The stream is closed in any case, as fclose() does when it fails.
int ZCALLBACK closeArchive(voidpf opaque, voidpf stream) {
  auto& state = *static_cast<ZipWriteState*>(opaque);
  errno = 0;
  int closed = stdioFileFunctions().zclose_file(opaque, stream);
  // A failed close without errno counts as EIO.
  int error = closed != 0 ? (errno != 0 ? errno : EIO) : 0;
  // An injected close fault overrides the real outcome and makes the call return EOF.
  if (const int injected = file_faults_detail::injected(FileOperation::Close)) {
    error = injected;
    closed = EOF;
  }
  if (error != 0 && state.error == 0) state.error = error;
  return closed;
}

// The ZipWriteState must outlive the zipFile opened with these functions; the writer keeps it in
// writeState_.
zlib_filefunc64_def archiveFileFunctions(ZipWriteState& state) {
  zlib_filefunc64_def functions = stdioFileFunctions();
  functions.zwrite_file = writeArchive;
  functions.zclose_file = closeArchive;
  functions.opaque = &state;
  return functions;
}

}  // namespace

ZipWriter::ZipWriter(void* handle, std::unique_ptr<ZipWriteState> writeState)
    : handle_(handle), writeState_(std::move(writeState)) {}

ZipWriter::~ZipWriter() {
  // A failure of this close is not reported.
  if (handle_ != nullptr) zipClose(static_cast<zipFile>(handle_), nullptr);
}

std::optional<std::string> ZipWriter::writeFailure(const std::string& what) const {
  if (writeState_->error == 0) return std::nullopt;
  return systemReason(what, writeState_->error);
}

Result<std::unique_ptr<ZipWriter>, std::string> ZipWriter::create(const std::string& path) {
  auto state = std::make_unique<ZipWriteState>();
  // Cleared so that a failed open which sets no errno gives a reason without a system message.
  errno = 0;
  zlib_filefunc64_def functions = archiveFileFunctions(*state);
  zipFile handle = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (handle == nullptr) {
    return errno != 0 ? systemReason("cannot create \"" + path + "\"", errno)
                      : "cannot create \"" + path + "\"";
  }
  // Moving the unique_ptr keeps the ZipWriteState at the same address, so functions.opaque still
  // points to it.
  return std::unique_ptr<ZipWriter>(new ZipWriter(handle, std::move(state)));
}

std::optional<std::string> ZipWriter::addFile(const std::string& sourcePath, std::string_view entryName,
                                              const std::function<bool()>& stop) {
  // Refusing before any file access means a refused call adds nothing.
  if (auto refused = refuseEntry(entryName)) return refused;
  struct stat status {};
  // stat gives the size (which decides zip64) and the date, and rejects directories and other
  // non-files.
  if (::stat(sourcePath.c_str(), &status) != 0) return systemReason("cannot read \"" + sourcePath + "\"", errno);
  if (!S_ISREG(status.st_mode)) return "\"" + sourcePath + "\" is not a file";
  std::string reason;
  const auto source = FileByteSource::open(sourcePath, reason);
  if (!source) return "cannot read \"" + sourcePath + "\": " + reason;

  // One buffer for every read; each block view is valid only until the next read.
  std::string block(kCopyBlockSize, '\0');
  const auto nextBlock = [&](std::string_view& bytes) {
    const std::size_t count = source->read(std::span<char>(block.data(), block.size()));
    bytes = std::string_view(block.data(), count);
    // A read error returns false; at end of file count is 0, and the empty block ends the copy.
    return !source->failed();
  };
  return writeEntry(entryName, status.st_mtime, static_cast<std::uint64_t>(status.st_size), nextBlock, stop,
                    sourcePath);
}

std::optional<std::string> ZipWriter::addEntry(std::string_view entryName, std::string_view bytes,
                                               std::time_t modified, const std::function<bool()>& stop) {
  if (auto refused = refuseEntry(entryName)) return refused;
  // For 150 KiB of bytes the blocks are 64, 64 and 22 KiB, then an empty one.
  std::string_view rest = bytes;
  const auto nextBlock = [&](std::string_view& block) {
    block = rest.substr(0, kCopyBlockSize);
    rest.remove_prefix(block.size());
    return true;
  };
  // In-memory bytes cannot fail to read, so no source name is needed.
  return writeEntry(entryName, modified, bytes.size(), nextBlock, stop, {});
}

std::optional<std::string> ZipWriter::writeEntry(std::string_view entryName, std::time_t modified,
                                                 std::uint64_t size,
                                                 const std::function<bool(std::string_view&)>& nextBlock,
                                                 const std::function<bool()>& stop, const std::string& sourceName) {
  const zipFile zip = static_cast<zipFile>(handle_);
  const std::string name(entryName);
  // Large entries need the 64-bit extension; minizip has to know before the
  // local header is written.
  if (auto failure = startEntry(name, modified, size >= 0xFFFFFFFFull)) return failure;
  bool written = true;
  bool stopped = false;
  bool readable = true;
  std::string_view block;
  // readable records whether the loop ended on a read error or on the empty final block.
  while ((readable = nextBlock(block)) && !block.empty()) {
    if (zipWriteInFileInZip(zip, block.data(), static_cast<unsigned>(block.size())) != ZIP_OK) {
      written = false;
      break;
    }
    // stop is asked only after a block is written, so even a stopped copy writes its first block.
    if (stop && stop()) {
      stopped = true;
      break;
    }
  }
  // The entry is closed in every case so that minizip frees it and the archive can still be
  // closed.
  const bool closed = zipCloseFileInZip(zip) == ZIP_OK;
  // Order of reasons: stopped, then read error, then the recorded errno, then minizip's own
  // failure code.
  if (stopped) return std::string("stopped");
  if (!readable) return "cannot read \"" + sourceName + "\"";
  if (auto failure = writeFailure("cannot write the entry \"" + name + "\"")) return failure;
  if (!written || !closed) return "cannot write the entry \"" + name + "\"";
  return std::nullopt;
}

std::optional<std::string> ZipWriter::refuseEntry(std::string_view entryName) const {
  if (handle_ == nullptr) return std::string("the archive is closed");
  if (entryOpen_) return std::string("an entry of the archive is still open");
  // minizip takes the name as a C string, so an embedded NUL would cut it short.
  if (entryName.empty() || entryName.find('\0') != std::string_view::npos) {
    return "cannot store an entry named \"" + std::string(entryName) + "\"";
  }
  return std::nullopt;
}

std::optional<std::string> ZipWriter::startEntry(const std::string& name, std::time_t modified, bool zip64) {
  const zip_fileinfo info = entryInfo(modified);
  const uLong flags = isNonAsciiUtf8(name) ? kUtf8NameFlag : 0;
  // Raw deflate (-MAX_WBITS) at the default level, with no extra fields, comment or password.
  if (zipOpenNewFileInZip4_64(static_cast<zipFile>(handle_), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                              nullptr, 0, 0, flags, zip64 ? 1 : 0) != ZIP_OK) {
    return "cannot write the entry \"" + name + "\"";
  }
  // A failed local header write shows only in the recorded state, so the entry is closed here to
  // free it before reporting.
  if (auto failure = writeFailure("cannot write the entry \"" + name + "\"")) {
    zipCloseFileInZip(static_cast<zipFile>(handle_));
    return failure;
  }
  return std::nullopt;
}

Result<std::unique_ptr<ZipEntryWriter>, std::string> ZipWriter::openEntry(std::string_view entryName,
                                                                         std::time_t modified,
                                                                         std::uint64_t sizeLimit) {
  if (auto refused = refuseEntry(entryName)) return std::move(*refused);
  std::string name(entryName);
  // Streamed entries never use zip64, because their size is not known when the header is written.
  if (auto failure = startEntry(name, modified, false)) return std::move(*failure);
  // Set only after a successful start, so a failed start does not block the archive.
  entryOpen_ = true;
  return std::unique_ptr<ZipEntryWriter>(
      new ZipEntryWriter(*this, std::move(name), std::min(sizeLimit, kMaxStreamedEntrySize)));
}

ZipEntryWriter::~ZipEntryWriter() {
  // Any failure of this close is kept in error_ only.
  if (archive_ != nullptr) close();
}

void ZipEntryWriter::write(std::string_view bytes) {
  if (!error_.empty()) return;
  if (archive_ == nullptr) {
    error_ = "the entry \"" + name_ + "\" is closed";
    return;
  }
  // minizip closes a larger entry without complaint, but headers made
  // without the 64-bit extension cannot hold its sizes: a damaged archive.
  if (bytes.size() > sizeLimit_ - size_) {
    error_ = "the entry \"" + name_ + "\" would be larger than the archive can hold";
    return;
  }
  const zipFile zip = static_cast<zipFile>(archive_->handle_);
  // minizip takes at most 4 GiB - 1 per call; the pieces are kept far
  // smaller than that.
  while (!bytes.empty()) {
    const std::string_view block = bytes.substr(0, kCopyBlockSize);
    if (zipWriteInFileInZip(zip, block.data(), static_cast<unsigned>(block.size())) != ZIP_OK) {
      error_ = "cannot write the entry \"" + name_ + "\"";
      return;
    }
    // Checked after every block, as the write wrapper always reports success.
    if (auto failure = archive_->writeFailure("cannot write the entry \"" + name_ + "\"")) {
      error_ = std::move(*failure);
      return;
    }
    // Counts only blocks that minizip accepted with no recorded failure.
    size_ += block.size();
    bytes.remove_prefix(block.size());
  }
}

std::optional<std::string> ZipEntryWriter::close() {
  if (archive_ == nullptr) return "the entry \"" + name_ + "\" is closed";
  // The entry is closed in minizip even after an earlier write error.
  const bool closed = zipCloseFileInZip(static_cast<zipFile>(archive_->handle_)) == ZIP_OK;
  // The archive is released for new entries before any failure is reported.
  archive_->entryOpen_ = false;
  auto failure = archive_->writeFailure("cannot write the entry \"" + name_ + "\"");
  archive_ = nullptr;
  // An earlier write error takes precedence over failures at close.
  if (!error_.empty()) return error_;
  if (failure) {
    error_ = std::move(*failure);
    return error_;
  }
  if (!closed) {
    error_ = "cannot write the entry \"" + name_ + "\"";
    return error_;
  }
  return std::nullopt;
}

std::optional<std::string> ZipWriter::close() {
  if (handle_ == nullptr) return std::string("the archive is closed");
  // The handle is kept, so the destructor still closes the archive.
  if (entryOpen_) return std::string("an entry of the archive is still open");
  const int result = zipClose(static_cast<zipFile>(handle_), nullptr);
  // Cleared even when zipClose fails, so neither close() nor the destructor closes it twice.
  handle_ = nullptr;
  // The recorded errno is preferred, as it gives the system's reason.
  if (auto failure = writeFailure("cannot finish the archive")) return failure;
  if (result != ZIP_OK) return std::string("cannot finish the archive");
  return std::nullopt;
}


}  // namespace corvanta
