#include "common/data_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef CORVANTA_BUILD_TREE_DATA_DIR
#error "the common library is built with CORVANTA_BUILD_TREE_DATA_DIR, the source tree's share/ folder"
#endif

namespace corvanta {

namespace fs = std::filesystem;

std::string chooseDataFolder(const DataFolderPlaces& places) {
  if (places.environment && !places.environment->empty()) return *places.environment;
  if (!places.executablePath.empty()) {
    // <prefix>/bin/program -> <prefix>/share/corvanta
    const fs::path installed =
        fs::path(places.executablePath).parent_path().parent_path() / "share" / "corvanta";
    std::error_code error;
    if (fs::is_directory(installed, error)) return installed.string();
  }
  return places.buildTreeFolder;
}

namespace {

// `base`/`relative`, normalised, when `base` is absolute and the result
// lies below a folder of its own; empty otherwise.
std::string stateFolderBelow(const char* base, const char* relative) {
  if (base == nullptr || !fs::path(base).is_absolute()) return {};
  const fs::path folder = (fs::path(base) / relative).lexically_normal();
  if (folder == folder.root_path() || folder.parent_path() == folder.root_path()) return {};
  return folder.string();
}

}  // namespace

std::string chooseStateFolder(const char* xdgStateHome, const char* home) {
  std::string folder = stateFolderBelow(xdgStateHome, "corvanta");
  if (folder.empty()) folder = stateFolderBelow(home, ".local/state/corvanta");
  return folder;
}

std::string userStateFolder() { return chooseStateFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")); }

std::string buildTreeDataFolder() { return CORVANTA_BUILD_TREE_DATA_DIR; }

std::string dataFolder() {
  DataFolderPlaces places;
  if (const char* value = std::getenv("CORVANTA_DATA_DIR")) places.environment = value;
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (!error) places.executablePath = executable.string();
  places.buildTreeFolder = buildTreeDataFolder();
  return chooseDataFolder(places);
}

}  // namespace corvanta
