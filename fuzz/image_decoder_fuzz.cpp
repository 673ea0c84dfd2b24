// Drives every picture decoder and the header reader with arbitrary bytes:
// no crash, no exception, no sanitizer report, and whatever decodeImage
// accepts, imageSize reports with the same size.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "imaging/bmp_codec.h"
#include "imaging/gif_codec.h"
#include "imaging/image_codec.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"
#include "imaging/tiff_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvanta;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A lower limit than the default keeps each run fast; the size checks are
  // the same at any limit.
  constexpr std::size_t kPixelLimit = 1 << 20;

  const auto decoded = decodeImage(bytes, kPixelLimit);
  const auto declared = imageSize(bytes);
  if (decoded.ok()) {
    const ImageDimensions made{decoded.value().width(), decoded.value().height()};
    if (!declared.ok() || declared.value() != made) __builtin_trap();
  }

  // Each decoder on its own too: their signature checks must hold whatever
  // the data, and the dispatcher only ever shows each the data it expects.
  (void)decodePng(bytes, kPixelLimit);
  (void)decodeJpeg(bytes, kPixelLimit);
  (void)decodeGif(bytes, kPixelLimit);
  (void)decodeTiff(bytes, kPixelLimit);
  (void)decodeBmp(bytes, kPixelLimit);
  (void)detectImageFormat(bytes);
  return 0;
}
