#pragma once

#include <string>

namespace corvanta {

// A library that shapes what the programs produce, as `--version` names it.
struct LibraryVersion {
  std::string name;      // "libpng"
  std::string compiled;  // the version of the headers the program was built with
  std::string running;   // the version the program runs with; empty when the library cannot tell
};

}  // namespace corvanta
