#pragma once

#include <optional>
#include <string>

namespace corvanta {

// The program's data folder holds what an installation ships beside the
// programs: the placeholder map picture "NoFloorPlan.bmp" and the Google
// Earth icons (ge/). It is found, in this order:
//   1. the folder CORVANTA_DATA_DIR names, when that variable is set and not
//      empty (a test run, a copy installed somewhere else);
//   2. share/corvanta of the installation the running program belongs to:
//      "<prefix>/bin/corvanta-cli" finds "<prefix>/share/corvanta", when that
//      folder exists;
//   3. the share/ folder of the source tree the libraries were built from,
//      so that programs run from the build tree find their data.
// The first rule that applies decides; the folder itself is not checked
// for its files (a missing picture is reported where it is needed).

// What the lookup is decided from; dataFolder() fills it from the process.
struct DataFolderPlaces {
  // The value of CORVANTA_DATA_DIR; nothing when the variable is not set.
  std::optional<std::string> environment;
  // The running program's file (/proc/self/exe resolved); empty when it
  // cannot be known.
  std::string executablePath;
  // The build tree's data folder.
  std::string buildTreeFolder;
};

// The data folder the rules above choose for `places`. Reads the file
// system (whether the installed folder exists) and nothing else.
std::string chooseDataFolder(const DataFolderPlaces& places);

// The data folder of this process. Reads the environment and the running
// program's path on each call (no cache: a test may point the variable
// elsewhere); safe from any thread as long as nothing changes the
// environment meanwhile.
std::string dataFolder();

// The data folder of the build tree these libraries were built in.
std::string buildTreeDataFolder();

// The user's state folder holds what the programs write for themselves
// between runs (the GPS trace, untitled surveys' recovery journals):
// $XDG_STATE_HOME/corvanta when that variable is an absolute path, else
// $HOME/.local/state/corvanta when HOME is. A candidate that would be the
// root or a folder directly in it ("/corvanta" from XDG_STATE_HOME=/) is
// passed over, so nothing is ever written at the top of the file system.
// Empty when no rule gives a folder. Pure: the folder is not created.
std::string chooseStateFolder(const char* xdgStateHome, const char* home);

// The state folder of this process, from its environment (read on each
// call, no cache).
std::string userStateFolder();

}  // namespace corvanta
