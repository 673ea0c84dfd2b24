#pragma once

#include <unzip.h>

#include <optional>
#include <string>
#include <vector>

namespace corvanta::testing {

// One entry of a ZIP archive as minizip's reader sees it.
struct ZipEntryRead {
  std::string name;
  std::string content;
  bool deflated = false;       // stored with deflate
  bool utf8Name = false;       // general purpose flag 11
  unsigned long long compressedSize = 0;
};

// Every entry of the archive at `path` in stored order, or nothing when the
// archive cannot be opened or an entry cannot be read (a bad CRC included).
inline std::optional<std::vector<ZipEntryRead>> readZipEntries(const std::string& path) {
  unzFile zip = unzOpen64(path.c_str());
  if (zip == nullptr) return std::nullopt;
  std::vector<ZipEntryRead> entries;
  bool good = true;
  for (int status = unzGoToFirstFile(zip); good && status == UNZ_OK; status = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[1024];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(zip) != UNZ_OK) {
      good = false;
      break;
    }
    ZipEntryRead entry;
    entry.name = name;
    entry.deflated = info.compression_method == Z_DEFLATED;
    entry.utf8Name = (info.flag & (1u << 11)) != 0;
    entry.compressedSize = info.compressed_size;
    char block[4096];
    int count = 0;
    while ((count = unzReadCurrentFile(zip, block, sizeof block)) > 0) entry.content.append(block, count);
    // Closing checks the CRC of what was read.
    if (count < 0 || unzCloseCurrentFile(zip) != UNZ_OK) good = false;
    entries.push_back(std::move(entry));
  }
  unzClose(zip);
  if (!good) return std::nullopt;
  return entries;
}

// The names of the entries, in stored order; empty when unreadable.
inline std::vector<std::string> zipEntryNames(const std::string& path) {
  std::vector<std::string> names;
  if (auto entries = readZipEntries(path)) {
    for (const ZipEntryRead& entry : *entries) names.push_back(entry.name);
  }
  return names;
}

// The date an entry of the archive at `path` carries (month 1 to 12); all
// zero when the archive or the entry cannot be read.
struct ZipEntryDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

inline ZipEntryDate zipEntryDate(const std::string& path, const std::string& name) {
  ZipEntryDate date;
  unzFile zip = unzOpen64(path.c_str());
  if (zip == nullptr) return date;
  unz_file_info64 info{};
  if (unzLocateFile(zip, name.c_str(), 1) == UNZ_OK &&
      unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK) {
    date = {static_cast<int>(info.tmu_date.tm_year), static_cast<int>(info.tmu_date.tm_mon) + 1,
            static_cast<int>(info.tmu_date.tm_mday), static_cast<int>(info.tmu_date.tm_hour),
            static_cast<int>(info.tmu_date.tm_min), static_cast<int>(info.tmu_date.tm_sec)};
  }
  unzClose(zip);
  return date;
}

}  // namespace corvanta::testing
