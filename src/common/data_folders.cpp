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
