#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "imaging/image.h"

namespace corvanta {

// The picture of the first directory (page) of a TIFF or BigTIFF file, in
// any layout libtiff's RGBA reader handles: bilevel, greyscale, palette, RGB,
// CMYK and YCbCr, 1 to 16 bits per sample, strips or tiles, uncompressed or
// LZW, Deflate, PackBits, JPEG... compressed, with or without alpha. libtiff
// gives alpha premultiplied; colours are divided back by it.
//
// The declared size is checked against `pixelLimit` before anything is
// allocated for the pixels, and the strips or tiles stored in the file
// against it, as far as their compression can expand them (uncompressed,
// PackBits, LZW, Deflate; other schemes need only be present). Data that
// is not a TIFF file, is truncated or
// corrupt, or a layout libtiff cannot turn into RGBA, is refused with the
// reason (libtiff's first error message).
//
// libtiff's process-wide error and warning handlers, which would print on
// stderr, are replaced by ones that do nothing the first time a TIFF file is
// read (once, thread-safely); our messages come from handlers of our own set
// for each file. Other code of the process that relies on libtiff's global
// handlers no longer sees their output.
Result<Image, std::string> decodeTiff(std::string_view bytes, std::size_t pixelLimit = kDefaultDecodePixelLimit);

}  // namespace corvanta
