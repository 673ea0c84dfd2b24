#pragma once

#include <string>

namespace corvanta::cli {

// What `--version` prints, one item a line: the program and its version,
// the libraries that shape its results (the version it runs with, and the
// one it was built with when that differs), the PDF converter (where it
// was found and its version, or that there is none) and the data folder.
std::string versionText();

}  // namespace corvanta::cli
