#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "imaging/image.h"

namespace corvanta {

// The picture file formats we read. Unknown is anything else.
enum class ImageFormat { Png, Jpeg, Gif, Tiff, Bmp, Unknown };

// "PNG", "JPEG", ... ("unknown" for Unknown), for messages.
const char* imageFormatName(ImageFormat format);

// The format of a picture file, from the signature at its start: PNG's
// 8-byte signature, JPEG's start-of-image marker followed by another marker,
// GIF87a / GIF89a, the TIFF byte-order marks with 42 (or 43, BigTIFF), and a
// BMP's "BM" followed by a known size of its second header. Looks at the
// first bytes only: a file it names may still be corrupt.
ImageFormat detectImageFormat(std::string_view bytes);

// Largest file loadImageFile() reads: 512 MiB, more than any picture within
// a pixel limit takes, but a bound on the memory a wrong path can cost.
inline constexpr std::uint64_t kMaxImageFileBytes = 512ull * 1024 * 1024;

// The picture of a PNG, JPEG, GIF, TIFF or BMP file, chosen by its signature
// (detectImageFormat), through that format's decoder; see the decoders for
// what each accepts. Pictures of more than `pixelLimit` pixels are refused
// before their pixels are allocated.
Result<Image, std::string> decodeImage(std::string_view bytes, std::size_t pixelLimit = kDefaultDecodePixelLimit);

// Reads the file at `path` (refusing one of more than kMaxImageFileBytes)
// and decodes it with decodeImage(). Errors name the path.
Result<Image, std::string> loadImageFile(const std::string& path, std::size_t pixelLimit = kDefaultDecodePixelLimit);

// The width and height a picture file declares.
struct ImageDimensions {
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const ImageDimensions&, const ImageDimensions&) = default;
};

// The size of the picture in a file, from its header without decoding the
// pixels: PNG's IHDR chunk, the BMP headers, JPEG's frame header (SOFn), a
// GIF's logical screen grown to hold its first frame (what decodeGif makes),
// TIFF's first directory. Refuses data whose header is missing, truncated or
// declares a side below 1; says nothing about the pixels themselves, nor
// applies a pixel limit.
Result<ImageDimensions, std::string> imageSize(std::string_view bytes);

// The same, for one format; imageSize() dispatches to these. Each is
// implemented next to its format's decoder, which uses the same reading.
Result<ImageDimensions, std::string> pngImageSize(std::string_view bytes);
Result<ImageDimensions, std::string> jpegImageSize(std::string_view bytes);
Result<ImageDimensions, std::string> gifImageSize(std::string_view bytes);
Result<ImageDimensions, std::string> tiffImageSize(std::string_view bytes);
Result<ImageDimensions, std::string> bmpImageSize(std::string_view bytes);

}  // namespace corvanta
