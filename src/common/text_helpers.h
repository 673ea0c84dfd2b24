#pragma once

#include <cstddef>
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

// Survey texts are UTF-8 when they are well formed and otherwise Windows-1252
// (older files, SSIDs as the air gave them). Readers decode a text sequence
// by sequence with these two.

// One character read from a text.
struct Utf8Sequence {
  char32_t character = 0;
  std::size_t length = 0;  // 0: no well-formed sequence starts here
};

// The UTF-8 sequence at `position` (< text.size()), strictly as RFC 3629 has
// it (no overlong forms, nothing above U+10FFFF), except that a surrogate
// written as a three-byte sequence is decoded too: the caller drops, joins or
// refuses it.
Utf8Sequence utf8SequenceAt(std::string_view text, std::size_t position);

// The character of one byte in Windows-1252; the five bytes it leaves
// undefined keep their own value.
char32_t windows1252Character(unsigned char byte);

}  // namespace corvanta
