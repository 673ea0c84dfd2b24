#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "imaging/image.h"

namespace corvanta {

// The first frame of a GIF file (GIF87a or GIF89a; the frames after it are
// not read), interlaced or not, in the frame's own colour table or else the
// file's global one, with the transparent colour of its graphic control
// extension turned into transparent black.
//
// The picture is the file's logical screen, grown to hold the frame where a
// frame reaches past it (as browsers show such files); the screen outside
// the frame is transparent black.
//
// The size is checked against `pixelLimit` before anything is allocated for
// the pixels, and the frame's against the most pixels its LZW data can
// make (the screen around the frame needs no data). A file without a
// frame, without a colour table for its frame,
// truncated inside its first frame or with a pixel whose palette index is
// past its colour table (other than the transparent index, which may be) is
// refused with the reason.
Result<Image, std::string> decodeGif(std::string_view bytes, std::size_t pixelLimit = kDefaultDecodePixelLimit);

}  // namespace corvanta
