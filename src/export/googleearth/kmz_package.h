#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "common/result.h"
#include "export/googleearth/zip_writer.h"

namespace corvanta {

// The name of the KML document inside every Google Earth file; Google Earth
// opens the first .kml entry it finds, so it also comes first.
inline constexpr const char* kKmzDocumentEntry = "CorvantaReport.kml";

// The name under which a file is packed and referred to (the href values
// of the document's overlays): the last component of `path`, where "/", "\"
// and ":" separate components (surveys made on Windows keep "C:\..."
// paths), made safe UTF-8 text as the document's texts are. So no entry
// carries a directory, an absolute path or a step up ("../x.png",
// "/etc/x" and "a\..\b" give "x.png", "x" and "b"), and a map image named
// in Windows-1252 is packed under the UTF-8 name the document refers to. A
// last component that is empty, "." or ".." cannot name a file; it becomes
// as many "_" as it has characters, at least one ("" and "." give "_",
// ".." gives "__").
std::string kmzEntryName(std::string_view path);

// One entry to pack: its name in the archive and either the file on disk
// that holds it or its bytes.
struct KmzEntry {
  std::string sourcePath;                // the file to pack, when `bytes` is not set
  std::string name;
  std::optional<std::string> bytes;      // the content itself, made in memory
  friend bool operator==(const KmzEntry&, const KmzEntry&) = default;
};

// An entry made in memory, and one packed from a file.
KmzEntry kmzMemoryEntry(std::string name, std::string bytes);
KmzEntry kmzFileEntry(std::string sourcePath, std::string name);

// The entries of a Google Earth file, in this order: the KML document
// `kmlText` as "CorvantaReport.kml"; every picture of `pictures` (in the
// order given) under kmzEntryName() of its name; the map image when there is
// one; and the product's icons the document refers to, as given. The map
// image's name comes from the survey's path of it, which the document refers
// to, while its file may have been found elsewhere. Icons keep their names
// with their folder ("ge/dpicon.png"), the relative references of the
// document, which Google Earth resolves inside the archive.
std::vector<KmzEntry> kmzEntries(std::string kmlText, const std::vector<KmzEntry>& pictures,
                                 const std::optional<KmzEntry>& mapImage, const std::vector<KmzEntry>& icons);

// The reason writeKmzPackage() gives when it was cancelled.
inline constexpr const char* kKmzPackageCancelled = "cancelled";

// A ZIP archive on its way to `outputPath`, never exposed there while
// partial: it is built in a new temporary file in the output's folder (with
// the output's permissions), synced, and renamed over the output only by
// commit(). Until then, and when it is destroyed uncommitted (a failure or a
// cancel at any point), an existing output stays as it was and the
// temporary file is removed.
//
// Entries are added through archive() (a streamed entry, the document as it
// is built) or add(); both write into the temporary file only.
class KmzPackageWriter {
 public:
  KmzPackageWriter(const KmzPackageWriter&) = delete;
  KmzPackageWriter& operator=(const KmzPackageWriter&) = delete;

  // Makes the temporary file and starts the archive in it; on failure
  // returns the reason.
  static Result<std::unique_ptr<KmzPackageWriter>, std::string> create(const std::string& outputPath);

  // The archive, to add entries to directly.
  ZipWriter& archive() { return *zip_; }

  // Adds `entries` in order: those made in memory dated `created`, files by
  // their modification time. `cancelled` (when given) is asked before each
  // entry and while an entry is copied; when it answers true the reason is
  // kKmzPackageCancelled and the archive is unfit to keep. Returns the
  // reason of a failure, or nothing on success.
  std::optional<std::string> add(const std::vector<KmzEntry>& entries, std::time_t created,
                                 const std::function<bool()>& cancelled = {});

  // Finishes the archive and renames it over the output. `cancelled` (when
  // given) is asked once more before the rename (kKmzPackageCancelled).
  // Returns the reason of a failure, or nothing on success.
  std::optional<std::string> commit(const std::function<bool()>& cancelled = {});

 private:
  KmzPackageWriter(std::unique_ptr<AtomicFileWriter> output, std::unique_ptr<ZipWriter> zip)
      : output_(std::move(output)), zip_(std::move(zip)) {}

  // The archive goes into the temporary file through minizip's own handle,
  // because minizip seeks back to complete each entry's header; the atomic
  // writer itself writes no byte, so its commit leaves the archive as it is.
  // The archive is released before the atomic writer removes an uncommitted
  // file (members are destroyed in reverse order).
  std::unique_ptr<AtomicFileWriter> output_;
  std::unique_ptr<ZipWriter> zip_;
};

// Writes the ZIP archive of `entries` (deflate) to `outputPath` without ever
// exposing a partial archive there: the archive is built in a new temporary
// file in the output's folder, synced, and renamed over the output only
// when it is complete. `cancelled` (when given) is asked before each entry,
// while an entry is copied and before the rename; when it answers true the
// archive is abandoned as on a failure and the reason is
// kKmzPackageCancelled. On any failure or cancel an existing output stays as
// it was and the temporary file is removed. Entries made in memory are dated
// `created` (now when not given), files by their modification time. Returns
// the reason of a failure, or nothing on success.
std::optional<std::string> writeKmzPackage(const std::string& outputPath, const std::vector<KmzEntry>& entries,
                                           const std::function<bool()>& cancelled = {},
                                           std::optional<std::time_t> created = std::nullopt);

}  // namespace corvanta
