#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/library_version.h"
#include "common/result.h"
#include "imaging/image.h"

namespace corvanta {

// zlib's levels: 0 stores the data uncompressed, 9 compresses hardest.
inline constexpr int kDefaultPngCompressionLevel = 6;

// The bytes of a PNG file. (A struct rather than a bare string, as a Result
// needs its value and error types to differ.)
struct EncodedPng {
  std::string bytes;
};

// The PNG file of `image`, 8 bits per channel: RGB when every pixel is
// opaque (alpha 255), else RGBA, so that opaque pictures such as floor plans
// stay small. Refuses an empty image and a level outside 0 to 9.
Result<EncodedPng, std::string> encodePng(const Image& image, int compressionLevel = kDefaultPngCompressionLevel);

// The picture of a PNG file of any colour type and depth: palette, grey and
// grey with alpha, RGB and RGBA, 1 to 16 bits, interlaced or not, with tRNS
// transparency turned into alpha. 16-bit channels are scaled to 8 bits.
// Colours are taken as stored (no gamma correction).
//
// The declared size is checked against `pixelLimit` before anything is
// allocated for the pixels, and so is the compressed pixel data, inflated
// once into a small buffer: a file whose data holds fewer bytes than the
// picture needs costs no more than that. Data that is not a PNG file, is truncated
// (including a missing end chunk) or corrupt is refused with the reason.
Result<Image, std::string> decodePng(std::string_view bytes, std::size_t pixelLimit = kDefaultDecodePixelLimit);

// Encodes `image` and writes it to `path` atomically (replaceFileAtomically),
// so that a failed save leaves any previous file as it was. Returns the
// reason of a failure, or nothing on success.
std::optional<std::string> savePng(const Image& image, const std::string& path,
                                   int compressionLevel = kDefaultPngCompressionLevel);

// The versions of libpng and of zlib, which compresses its pictures.
std::vector<LibraryVersion> pngLibraryVersions();

}  // namespace corvanta
