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

Result<std::unique_ptr<KmzPackageWriter>, std::string> KmzPackageWriter::create(const std::string& outputPath) {
  // The atomic writer makes the temporary file (exclusively, beside the
  // output, with the output's permissions) and later syncs and renames it.
  auto replacement = AtomicFileWriter::create(outputPath);
  if (!replacement) return replacement.error();
  auto archive = ZipWriter::create(replacement.value()->temporaryPath());
  if (!archive) return archive.error();
  return std::unique_ptr<KmzPackageWriter>(
      new KmzPackageWriter(std::move(replacement.value()), std::move(archive.value())));
}

std::optional<std::string> KmzPackageWriter::add(const std::vector<KmzEntry>& entries, std::time_t created,
                                                 const std::function<bool()>& cancelled) {
  // Asked once per check; the answer is remembered, as the copy of an entry
  // that stopped on it fails.
  bool stopped = false;
  const std::function<bool()> stopping = [&] { return stopped = stopped || (cancelled && cancelled()); };
  for (const KmzEntry& entry : entries) {
    if (stopping()) return std::string(kKmzPackageCancelled);
    auto failure = entry.bytes ? zip_->addEntry(entry.name, *entry.bytes, created, stopping)
                               : zip_->addFile(entry.sourcePath, entry.name, stopping);
    if (failure) return stopped ? std::string(kKmzPackageCancelled) : failure;
  }
  return std::nullopt;
}

std::optional<std::string> KmzPackageWriter::commit(const std::function<bool()>& cancelled) {
  if (auto failure = zip_->close()) return failure;
  if (cancelled && cancelled()) return std::string(kKmzPackageCancelled);
  return output_->commit();
}

std::optional<std::string> writeKmzPackage(const std::string& outputPath, const std::vector<KmzEntry>& entries,
                                           const std::function<bool()>& cancelled, std::optional<std::time_t> created) {
  const std::time_t memoryEntriesDate = created ? *created : std::time(nullptr);
  auto package = KmzPackageWriter::create(outputPath);
  if (!package) return package.error();
  if (auto failure = package.value()->add(entries, memoryEntriesDate, cancelled)) return failure;
  return package.value()->commit(cancelled);
}

}  // namespace corvanta
