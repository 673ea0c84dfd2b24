/*
 * Encodes an image as the bytes of a picture file, choosing JPEG, BMP or PNG from the output
 * path's extension and passing an encoder's error message back unchanged.
 */
#include "picture_output.h"

#include "commands.h"
#include "imaging/bmp_codec.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"
#include "output_policy.h"

namespace corvanta::cli {

Result<EncodedPicture, std::string> encodePictureFor(const std::string& outputPath, const Image& image) {
  const std::string_view extension = fileExtension(outputPath);
  if (endsWithIgnoringCase(extension, ".jpg") || endsWithIgnoringCase(extension, ".jpeg")) {
    auto jpeg = encodeJpeg(image);
    if (!jpeg) return jpeg.error();
    return EncodedPicture{std::move(jpeg).value().bytes};
  }
  if (endsWithIgnoringCase(extension, ".bmp")) {
    auto bmp = encodeBmp(image);
    if (!bmp) return bmp.error();
    return EncodedPicture{std::move(bmp).value().bytes};
  }
  // Every other extension, an empty one included, is encoded as PNG.
  auto png = encodePng(image);
  if (!png) return png.error();
  return EncodedPicture{std::move(png).value().bytes};
}

}  // namespace corvanta::cli
