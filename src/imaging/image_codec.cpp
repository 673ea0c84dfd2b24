/*
 * Finds a picture's format from the signature at its start and hands the bytes to that format's
 * decoder or header reader, and loads files from disk for decoding. detectImageFormat() is the
 * single dispatch point: decodeImage() and imageSize() both switch on its answer, so each
 * signature it accepts needs a matching decoder and size reader. loadImageFile() reads the whole
 * file into memory, bounded by kMaxImageFileBytes, before decodeImage() sees any byte, and puts
 * the path in front of every error. The PNG size reader is the only one implemented here.
 */
#include "imaging/image_codec.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "imaging/bmp_codec.h"
#include "imaging/gif_codec.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"
#include "imaging/tiff_codec.h"

namespace corvanta {
namespace {

// substr() clamps to the data's length, so data shorter than the prefix compares unequal instead
// of reading past its end.
bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// Given an explicit length of 8 bytes, the length startsWith() compares.
constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Reads four bytes from `at` as an unsigned big-endian number: 00 00 01 2C gives 300. The caller
// must make sure at + 4 is within the data.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

// Unknown, and any value outside the enumerators, leaves the switch and gets "unknown".
const char* imageFormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      return "PNG";
    case ImageFormat::Jpeg:
      return "JPEG";
    case ImageFormat::Gif:
      return "GIF";
    case ImageFormat::Tiff:
      return "TIFF";
    case ImageFormat::Bmp:
      return "BMP";
    case ImageFormat::Unknown:
      break;
  }
  return "unknown";
}

ImageFormat detectImageFormat(std::string_view bytes) {
  if (startsWith(bytes, kPngSignature)) return ImageFormat::Png;
  // Three bytes: the start-of-image marker and the first byte of the marker after it.
  if (startsWith(bytes, "\xff\xd8\xff")) return ImageFormat::Jpeg;
  if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return ImageFormat::Gif;
  // Both byte orders, each with 42 or 43 (BigTIFF); built as four-byte views so that their zero
  // bytes are compared too.
  if (startsWith(bytes, std::string_view("II*\0", 4)) || startsWith(bytes, std::string_view("MM\0*", 4)) ||
      startsWith(bytes, std::string_view("II+\0", 4)) || startsWith(bytes, std::string_view("MM\0+", 4))) {
    return ImageFormat::Tiff;
  }
  // "BM" alone is too weak a signature (text may start so): the size of the
  // second header must be one a BMP file has, little-endian at byte 14.
  if (startsWith(bytes, "BM") && bytes.size() >= 18 && bytes[16] == 0 && bytes[17] == 0) {
    // Bytes 14 and 15 as a little-endian number: 28 00 reads as 40. Bytes 16 and 17 were required
    // to be zero, and the size check ensured all four exist.
    switch (static_cast<unsigned char>(bytes[14]) | static_cast<unsigned char>(bytes[15]) << 8) {
      case 12:
      case 40:
      case 52:
      case 56:
      case 64:
      case 108:
      case 124:
        return ImageFormat::Bmp;
      default:
        break;
    }
  }
  return ImageFormat::Unknown;
}

// Unknown falls through to the shared refusal; pixelLimit is applied inside each decoder.
Result<Image, std::string> decodeImage(std::string_view bytes, std::size_t pixelLimit) {
  switch (detectImageFormat(bytes)) {
    case ImageFormat::Png:
      return decodePng(bytes, pixelLimit);
    case ImageFormat::Jpeg:
      return decodeJpeg(bytes, pixelLimit);
    case ImageFormat::Gif:
      return decodeGif(bytes, pixelLimit);
    case ImageFormat::Tiff:
      return decodeTiff(bytes, pixelLimit);
    case ImageFormat::Bmp:
      return decodeBmp(bytes, pixelLimit);
    case ImageFormat::Unknown:
      break;
  }
  return std::string("not a picture file we can read (PNG, JPEG, GIF, TIFF or BMP)");
}

Result<Image, std::string> loadImageFile(const std::string& path, std::size_t pixelLimit) {
  std::ifstream in(path, std::ios::binary);
  // errno still holds the reason the open failed.
  if (!in) return "cannot open " + path + ": " + std::strerror(errno);
  // A size taken before the reading refuses most large files cheaply; the
  // bounded loop below catches one that grows meanwhile (or a device).
  in.seekg(0, std::ios::end);
  // tellg() gives -1 when the stream cannot seek, and may give 0 for special files; both skip this
  // check and leave the limit to the read loop.
  if (const std::streamoff length = in.tellg(); length > 0 && static_cast<std::uint64_t>(length) > kMaxImageFileBytes) {
    return "cannot load " + path + ": the file is larger than " + std::to_string(kMaxImageFileBytes >> 20) + " MiB";
  }
  // Clears any failbit the seek to the end set, so that the seek back and the reads still run.
  in.clear();
  in.seekg(0, std::ios::beg);
  std::string bytes;
  try {
    char chunk[65536];
    // The last, partial read fails but gcount() still holds what it got, so those bytes are
    // appended before the loop stops.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
      bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
      // Checked after each append: memory grows to at most one chunk past the limit before the
      // file is refused.
      if (bytes.size() > kMaxImageFileBytes) {
        return "cannot load " + path + ": the file is larger than " + std::to_string(kMaxImageFileBytes >> 20) +
               " MiB";
      }
    }
  } catch (...) {
    return "cannot load " + path + ": not enough memory";
  }
  // bad() tells a read error apart from the ordinary end of file that also ends the loop.
  if (in.bad()) return "cannot read " + path;
  auto decoded = decodeImage(bytes, pixelLimit);
  if (!decoded) return "cannot load " + path + ": " + decoded.error();
  return decoded;
}

// After the 8-byte signature comes IHDR: length at 8, type at 12, width at 16, height at 20, so 24
// bytes are needed.
Result<ImageDimensions, std::string> pngImageSize(std::string_view bytes) {
  if (!startsWith(bytes, kPngSignature)) return std::string("not a PNG file (its signature is missing)");
  if (bytes.size() < 24) return std::string("the PNG data ends inside its header (truncated file)");
  if (bytes.substr(12, 4) != "IHDR") return std::string("invalid PNG data: the header chunk is missing");
  const ImageDimensions size{bigEndian32(bytes, 16), bigEndian32(bytes, 20)};
  // Also refuses sides above 0x7fffffff, which could not fit the int sides an Image keeps.
  if (size.width < 1 || size.height < 1 || size.width > 0x7fffffff || size.height > 0x7fffffff) {
    return "the PNG header declares a size of " + std::to_string(size.width) + " x " + std::to_string(size.height) +
           " pixels";
  }
  return size;
}

// Dispatches the same way as decodeImage(), to the header readers.
Result<ImageDimensions, std::string> imageSize(std::string_view bytes) {
  switch (detectImageFormat(bytes)) {
    case ImageFormat::Png:
      return pngImageSize(bytes);
    case ImageFormat::Jpeg:
      return jpegImageSize(bytes);
    case ImageFormat::Gif:
      return gifImageSize(bytes);
    case ImageFormat::Tiff:
      return tiffImageSize(bytes);
    case ImageFormat::Bmp:
      return bmpImageSize(bytes);
    case ImageFormat::Unknown:
      break;
  }
  return std::string("not a picture file we can read (PNG, JPEG, GIF, TIFF or BMP)");
}

}  // namespace corvanta
