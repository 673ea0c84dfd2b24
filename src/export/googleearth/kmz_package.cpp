#include "export/googleearth/kmz_package.h"

#include <algorithm>
#include <utility>

#include "common/atomic_file.h"
#include "export/googleearth/kml_text.h"
#include "export/googleearth/tents.h"
#include "export/googleearth/zip_writer.h"

namespace corvanta {

std::string kmzEntryName(std::string_view path) {
  std::string name = kmlSafeText(overlayFileName(path));
  if (name.empty() || name == "." || name == "..") name.assign(std::max<std::size_t>(name.size(), 1), '_');
  return name;
}

KmzEntry kmzMemoryEntry(std::string name, std::string bytes) { return {{}, std::move(name), std::move(bytes)}; }

KmzEntry kmzFileEntry(std::string sourcePath, std::string name) {
  return {std::move(sourcePath), std::move(name), std::nullopt};
}

std::vector<KmzEntry> kmzEntries(std::string kmlText, const std::vector<KmzEntry>& pictures,
                                 const std::optional<KmzEntry>& mapImage, const std::vector<KmzEntry>& icons) {
  std::vector<KmzEntry> entries{kmzMemoryEntry(kKmzDocumentEntry, std::move(kmlText))};
  for (const KmzEntry& picture : pictures) {
    KmzEntry entry = picture;
    entry.name = kmzEntryName(picture.name);
    entries.push_back(std::move(entry));
  }
  if (mapImage) entries.push_back(*mapImage);
  entries.insert(entries.end(), icons.begin(), icons.end());
  return entries;
}

std::optional<std::string> writeKmzPackage(const std::string& outputPath, const std::vector<KmzEntry>& entries,
                                           const std::function<bool()>& cancelled, std::optional<std::time_t> created) {
  const std::time_t memoryEntriesDate = created ? *created : std::time(nullptr);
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

  auto archive = ZipWriter::create(output.temporaryPath());
  if (!archive) return archive.error();
  ZipWriter& zip = *archive.value();
  for (const KmzEntry& entry : entries) {
    if (stopping()) return std::string(kKmzPackageCancelled);
    auto failure = entry.bytes ? zip.addEntry(entry.name, *entry.bytes, memoryEntriesDate, stopping)
                               : zip.addFile(entry.sourcePath, entry.name, stopping);
    if (failure) return stopped ? std::string(kKmzPackageCancelled) : failure;
  }
  if (auto failure = zip.close()) return failure;
  if (stopping()) return std::string(kKmzPackageCancelled);
  return output.commit();
}

}  // namespace corvanta
