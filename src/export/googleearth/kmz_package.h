#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
