#pragma once

#include <string>

#include "common/result.h"
#include "imaging/image.h"

namespace corvanta::cli {

// The bytes of a picture file. (A struct, as a Result needs its value and
// error types to differ.)
struct EncodedPicture {
  std::string bytes;
};

// The bytes of `image` in the format the output's extension names: JPEG for
// ".jpg" and ".jpeg" (quality 85, translucent pixels over white), BMP for
// ".bmp" (24 bits), PNG otherwise. Letters are compared without case.
Result<EncodedPicture, std::string> encodePictureFor(const std::string& outputPath, const Image& image);

}  // namespace corvanta::cli
