#pragma once

#include <string>
#include <string_view>

namespace corvanta {

// The part of a path after its last '/', ':' or '\\' (both programs accept
// paths written on either system), extension included.
std::string fileNamePart(std::string_view path);

// The folder of a path on this system: everything before its last '/', "/"
// for a file at the root, "." for a bare name.
std::string folderPart(std::string_view path);

// ASCII case-insensitive comparison, as used for file names and keys.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace corvanta
