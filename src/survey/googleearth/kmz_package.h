#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// The name of the KML document inside every Google Earth file; Google Earth
// opens the first .kml entry it finds, so it also comes first.
inline constexpr const char* kKmzDocumentEntry = "CorvantaReport.kml";

// One file to pack: where it lies on disk and its name in the archive.
struct KmzEntry {
  std::string sourcePath;
  std::string name;
  friend bool operator==(const KmzEntry&, const KmzEntry&) = default;
};

// The entries of a Google Earth file, in this order: the KML document at
// `kmlPath` as "CorvantaReport.kml"; every picture of `pictures` (in the
// order given, the KML file itself skipped) under its bare file name; and
// the map image at `mapImagePath`, unless that is empty, under its bare
// file name. Bare names come from kmzEntryName(), the same names the
// document's href values use.
std::vector<KmzEntry> kmzEntries(const std::string& kmlPath, const std::vector<std::string>& pictures,
                                 const std::string& mapImagePath);

// Writes the ZIP archive of `entries` (deflate) to `outputPath` without ever
// exposing a partial archive there: the archive is built in a new temporary
// file in the output's folder, synced, and renamed over the output only
// when it is complete. On any failure an existing output stays as it was
// and the temporary file is removed. Returns the reason of a failure, or
// nothing on success.
std::optional<std::string> writeKmzPackage(const std::string& outputPath, const std::vector<KmzEntry>& entries);

}  // namespace corvanta
