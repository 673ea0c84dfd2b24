#include "common/numbered_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "common/file_faults.h"

namespace corvanta {

std::string temporaryDirectory(std::string_view setting) {
  if (!setting.empty()) return std::string(setting);
  for (const char* variable : {"TMPDIR", "TEMP", "TMP"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

namespace {

// The number a directory entry stands for, or -1 when it is no match.
long long entryNumber(std::string_view name, std::string_view prefix, std::string_view extension) {
  if (name.size() < prefix.size() + extension.size()) return -1;
  if (name.substr(0, prefix.size()) != prefix) return -1;
  if (name.substr(name.size() - extension.size()) != extension) return -1;
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
  if (digits.size() > 9) return -1;  // no run of ours gets there; keeps the sum in range
  long long number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::string safePrefixOf(std::string_view prefix) {
  std::string safePrefix(prefix);
  for (char& c : safePrefix) {
    if (std::string_view("/\\*?:\"'|><").find(c) != std::string_view::npos) c = '_';
  }
  return safePrefix;
}

}  // namespace

std::optional<long long> numberedFileNumber(std::string_view fileName, std::string_view prefix,
                                            std::string_view extension) {
  const long long number = entryNumber(fileName, safePrefixOf(prefix), extension);
  if (number < 0) return std::nullopt;
  return number;
}

std::optional<std::string> makeNumberedFile(const std::string& directory, std::string_view prefix,
                                            std::string_view extension) {
  const std::string safePrefix = safePrefixOf(prefix);

  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  long long next = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;  // hidden
    const long long number = entryNumber(name, safePrefix, extension);
    if (number < 0) continue;
    struct stat info {};
    const std::string path = directory + "/" + std::string(name);
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (number + 1 > next) next = number + 1;
  }

  // Another process may take the name first; then the next number is tried.
  for (int attempt = 0; attempt < 100; ++attempt, ++next) {
    std::string path = directory + "/" + safePrefix + std::to_string(next) + std::string(extension);
    const int fd = faultableOpen(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace corvanta
