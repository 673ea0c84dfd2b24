#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "imaging/image.h"

namespace corvanta {

// The bytes of a BMP file. (A struct rather than a bare string, as a Result
// needs its value and error types to differ.)
struct EncodedBmp {
  std::string bytes;
};

// The BMP file of `image`: 24 bits per pixel, rows bottom-up, the classic
// 40-byte BITMAPINFOHEADER, so that every program reads it. BMP files of
// this kind have no alpha: translucent pixels are blended over white, as
// they would show on a page. Refuses an empty image and one whose file
// would pass the 4 GiB a BMP file can describe.
Result<EncodedBmp, std::string> encodeBmp(const Image& image);

// The picture of a Windows BMP file with a BITMAPINFOHEADER (40 bytes) or a
// larger one (52, 56, 108 and 124 bytes: V2, V3, V4, V5):
//  - 1, 4 and 8 bits per pixel with a palette of the declared size (all
//    2^bits colours when none is declared), uncompressed, or RLE8 / RLE4;
//  - 16 and 32 bits per pixel, uncompressed (5-5-5 and 8-8-8 colour), or
//    with bit masks (BI_BITFIELDS, BI_ALPHABITFIELDS, or the masks of a V3
//    or larger header); alpha only comes from an alpha mask: uncompressed
//    32-bit files keep 0 in their fourth byte and are opaque;
//  - 24 bits per pixel;
//  - rows bottom-up (positive height) or top-down (negative height; not
//    with RLE, where the format does not allow it).
// Palette colours are opaque. Pixels an RLE picture leaves out (skipped by
// its end-of-line and delta escapes) are transparent black.
//
// The declared size is checked against `pixelLimit` before anything is
// allocated for the pixels, and so are the stored rows, or the RLE data,
// read through once without painting (an RLE picture may still end early
// by its end-of-picture escape: the rest is transparent, as the format
// allows). Every offset and size is checked against the
// data: truncated files, palette indexes past the palette, and RLE runs that
// would go past a row or the picture are refused with the reason, as is RLE
// data that ends before the picture does without its end-of-bitmap escape.
// The final padding of the last row may be missing.
Result<Image, std::string> decodeBmp(std::string_view bytes, std::size_t pixelLimit = kDefaultDecodePixelLimit);

}  // namespace corvanta
