#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

// The folder for temporary files: the user's setting when it is not empty,
// else the environment's TMPDIR, TEMP or TMP, else /tmp.
std::string temporaryDirectory(std::string_view setting = {});

// Creates, exclusively, the next free file made of the prefix, a number and
// the extension in `directory` ("CVtmp3.png"): the number is one more than
// the largest number of the plain files named prefix + digits + extension
// there (a file named prefix + extension counts as 0), or 0 when there are
// none. Characters of the prefix that cannot stand in a file name on every
// system ("/\*?:\"'|><") become "_". Returns the new empty file's path, or
// nothing when the folder cannot be listed or no file can be created.
std::optional<std::string> makeNumberedFile(const std::string& directory, std::string_view prefix,
                                            std::string_view extension);

// Whether `fileName` (a name without folder) is one of the names
// makeNumberedFile() makes for `prefix` and `extension`, by the same rule:
// the prefix made safe, then digits (none for 0), then the extension.
// Returns its number, or nothing.
std::optional<long long> numberedFileNumber(std::string_view fileName, std::string_view prefix,
                                            std::string_view extension);

}  // namespace corvanta
