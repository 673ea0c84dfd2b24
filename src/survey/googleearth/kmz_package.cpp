#include "survey/googleearth/kmz_package.h"

#include <algorithm>

#include "common/atomic_file.h"
#include "survey/googleearth/kml_text.h"
#include "survey/googleearth/tents.h"
#include "survey/googleearth/zip_writer.h"

namespace corvanta {

std::string kmzEntryName(std::string_view path) {
  std::string name = kmlSafeText(overlayFileName(path));
  if (name.empty() || name == "." || name == "..") name.assign(std::max<std::size_t>(name.size(), 1), '_');
  return name;
}

std::vector<KmzEntry> kmzEntries(const std::string& kmlPath, const std::vector<std::string>& pictures,
                                 const std::optional<KmzEntry>& mapImage, const std::vector<KmzEntry>& icons) {
  std::vector<KmzEntry> entries{{kmlPath, kKmzDocumentEntry}};
  for (const std::string& picture : pictures) {
    if (picture != kmlPath) entries.push_back({picture, kmzEntryName(picture)});
  }
  if (mapImage) entries.push_back(*mapImage);
  entries.insert(entries.end(), icons.begin(), icons.end());
  return entries;
}

std::optional<std::string> writeKmzPackage(const std::string& outputPath, const std::vector<KmzEntry>& entries,
                                           const std::function<bool()>& cancelled) {
  // Asked once per check; the answer is remembered, as the copy of an entry
  // that stopped on it fails.
  bool stopped = false;
  const std::function<bool()> stopping = [&] { return stopped = stopped || (cancelled && cancelled()); };
  // The atomic writer makes the temporary file (exclusively, beside the
  // output, with the output's permissions) and later syncs and renames it.
  // The archive goes into that file through minizip's own handle, because
  // minizip seeks back to complete each entry's header; the atomic writer
  // itself writes no byte, so its commit leaves the archive as it is.
  auto replacement = AtomicFileWriter::create(outputPath);
  if (!replacement) return replacement.error();
  AtomicFileWriter& output = *replacement.value();

  auto created = ZipWriter::create(output.temporaryPath());
  if (!created) return created.error();
  ZipWriter& zip = *created.value();
  for (const KmzEntry& entry : entries) {
    if (stopping()) return std::string(kKmzPackageCancelled);
    if (auto failure = zip.addFile(entry.sourcePath, entry.name, stopping)) {
      return stopped ? std::string(kKmzPackageCancelled) : failure;
    }
  }
  if (auto failure = zip.close()) return failure;
  if (stopping()) return std::string(kKmzPackageCancelled);
  return output.commit();
}

}  // namespace corvanta
