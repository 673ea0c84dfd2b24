#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "imaging/image.h"

namespace corvanta {

// The quality exports use: small files without visible blocks around the
// thin lines of a floor plan.
inline constexpr int kDefaultJpegQuality = 85;

// The bytes of a JPEG file. (A struct rather than a bare string, as a Result
// needs its value and error types to differ.)
struct EncodedJpeg {
  std::string bytes;
};

// The baseline JFIF file of `image` at `quality` (1 to 100, libjpeg's scale).
// Colour is kept at full resolution (no chroma subsampling), as floor plans
// are made of one-pixel lines whose colour would otherwise bleed. JPEG has
// no alpha: translucent pixels are blended over white, as they would show on
// a page. Refuses an empty image, a quality outside 1 to 100 and a side
// above 65500 pixels (the most a JPEG file can hold).
Result<EncodedJpeg, std::string> encodeJpeg(const Image& image, int quality = kDefaultJpegQuality);

// The picture of a JPEG file: greyscale, YCbCr or RGB colour, and CMYK or
// YCCK (Adobe's inverted CMYK when the file has an Adobe marker, plain CMYK
// otherwise), baseline, progressive or arithmetic-coded. CMYK is turned
// into RGB by the naive formula (no colour profile). Every pixel is opaque.
//
// The declared size is checked against `pixelLimit` before anything is
// allocated for the pixels, and with Huffman coding against the data after
// the first scan header, which spends at least a bit on each block. Data
// that is not a JPEG file, is truncated
// (including a missing end-of-image marker) or whose compressed data is
// corrupt is refused with the reason, rather than decoded to a picture with
// grey blocks.
Result<Image, std::string> decodeJpeg(std::string_view bytes, std::size_t pixelLimit = kDefaultDecodePixelLimit);

}  // namespace corvanta
