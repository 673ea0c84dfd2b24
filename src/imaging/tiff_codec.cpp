#include "imaging/tiff_codec.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include "imaging/image_codec.h"

namespace corvanta {
namespace {

// ---- libtiff's handlers ----

// libtiff calls the handlers of each file first (set through TIFFOpenOptions
// below) and, unless they say they dealt with the message, its process-wide
// ones, whose default prints on stderr. Ours always deal with it; the global
// ones are silenced as well, for any message libtiff raises without a file.
// Setting them is a process-wide change, made once and thread-safely.
void silence(const char*, const char*, va_list) {}

void silenceLibtiffGlobally() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(silence);
    TIFFSetWarningHandler(silence);
  });
}

// The first error libtiff reports about one file.
struct TiffMessages {
  char first[512] = {};
};

int keepFirstError(TIFF*, void* data, const char* module, const char* format, va_list arguments) {
  auto* messages = static_cast<TiffMessages*>(data);
  if (messages->first[0] == '\0') {
    char text[400] = {};
    std::vsnprintf(text, sizeof text, format, arguments);
    std::snprintf(messages->first, sizeof messages->first, "%s%s%s", module != nullptr ? module : "",
                  module != nullptr ? ": " : "", text);
  }
  return 1;  // dealt with: libtiff does not call its global handler
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// ---- a file in memory ----

struct TiffSource {
  std::string_view bytes;
  std::uint64_t offset = 0;
};

TiffSource& sourceOf(thandle_t handle) { return *static_cast<TiffSource*>(handle); }

tmsize_t readTiffBytes(thandle_t handle, void* buffer, tmsize_t length) {
  TiffSource& source = sourceOf(handle);
  if (length <= 0 || source.offset >= source.bytes.size()) return 0;
  const std::size_t count = std::min(static_cast<std::size_t>(length), source.bytes.size() - source.offset);
  std::memcpy(buffer, source.bytes.data() + source.offset, count);
  source.offset += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekTiffBytes(thandle_t handle, toff_t offset, int whence) {
  TiffSource& source = sourceOf(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = source.offset;
  if (whence == SEEK_END) base = source.bytes.size();
  if (offset > std::numeric_limits<std::uint64_t>::max() - base) return static_cast<toff_t>(-1);
  source.offset = base + offset;  // past the end is allowed; reads there get nothing
  return source.offset;
}

int closeTiffBytes(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return sourceOf(handle).bytes.size(); }
int noMapping(thandle_t, void**, toff_t*) { return 0; }
void noUnmapping(thandle_t, void*, toff_t) {}

// An open TIFF file over bytes in memory, closed on every path.
class TiffFile {
 public:
  TiffFile(std::string_view bytes, std::size_t pixelLimit) : source_{bytes, 0} {
    silenceLibtiffGlobally();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return;
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepFirstError, &messages_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, largestAllocation(pixelLimit));
    // "m": read through our functions rather than mapping the file.
    tiff_ = TIFFClientOpenExt("memory", "rm", &source_, readTiffBytes, refuseWrite, seekTiffBytes, closeTiffBytes,
                              tiffSize, noMapping, noUnmapping, options);
    TIFFOpenOptionsFree(options);
  }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;
  ~TiffFile() {
    if (tiff_ != nullptr) TIFFClose(tiff_);
  }

  TIFF* get() const { return tiff_; }

  // libtiff's first error, or `otherwise` when it reported none.
  std::string failure(const char* otherwise) const {
    return "invalid TIFF data: " + std::string(messages_.first[0] != '\0' ? messages_.first : otherwise);
  }

  // The size of the first directory's picture.
  Result<ImageDimensions, std::string> size() const {
    std::uint32_t width = 0, height = 0;
    if (TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height) != 1) {
      return std::string("corrupt TIFF data: the picture size is missing");
    }
    if (width < 1 || height < 1) {
      return "the TIFF directory declares a size of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels";
    }
    return ImageDimensions{width, height};
  }

 private:
  // Strips, tiles and tables libtiff allocates for one picture: the most a
  // picture within the pixel limit needs (16-bit RGBA in one strip), and
  // never less than 64 MiB.
  static tmsize_t largestAllocation(std::size_t pixelLimit) {
    constexpr std::uint64_t kFloor = 64ull * 1024 * 1024;
    constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<tmsize_t>::max());
    const std::uint64_t needed = pixelLimit > kMost / 8 ? kMost : std::uint64_t{pixelLimit} * 8;
    return static_cast<tmsize_t>(std::max(kFloor, needed));
  }

  TiffSource source_;
  TiffMessages messages_;
  TIFF* tiff_ = nullptr;
};

bool looksLikeTiff(std::string_view bytes) {
  if (bytes.size() < 4) return false;
  const std::string_view start = bytes.substr(0, 4);
  return start == std::string_view("II*\0", 4) || start == std::string_view("MM\0*", 4) ||
         start == std::string_view("II+\0", 4) || start == std::string_view("MM\0+", 4);
}

std::uint8_t unpremultiplied(std::uint32_t colour, std::uint32_t alpha) {
  if (alpha == 0) return 0;
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (colour * 255 + alpha / 2) / alpha));
}

// ---- whether the stored pixels can make the picture ----

// The most bytes LZW makes of `stored` bytes: codes of 9 bits or more, each
// adding a table entry one byte longer than the longest before at most,
// until the table's 4096 entries are full. Each strip or tile starts anew.
std::uint64_t mostLzwBytes(std::uint64_t stored) {
  constexpr std::uint64_t kTableSize = 4096;
  const std::uint64_t codes = stored * 8 / 9 + 1;
  if (codes <= kTableSize) return codes * (codes + 1) / 2;
  return kTableSize * (kTableSize + 1) / 2 + (codes - kTableSize) * kTableSize;
}

// The most bytes the compression scheme makes of one strip or tile of
// `stored` bytes; nothing for schemes without a useful bound (CCITT fax
// codes a blank row in a bit or two, JPEG's arithmetic coding spends less
// than a bit on a flat block...).
std::optional<std::uint64_t> mostDecodedBytes(std::uint16_t compression, std::uint64_t stored) {
  switch (compression) {
    case COMPRESSION_NONE:
      return stored;
    case COMPRESSION_PACKBITS:
      return stored * 64;  // a run of 128 bytes in two
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return stored * 1032 + 1032;  // a match of 258 bytes in two bits
    case COMPRESSION_LZW:
      return mostLzwBytes(stored);
    default:
      return std::nullopt;
  }
}

// Whether the strips or tiles the file stores can hold the picture's pixels:
// each counts as far as it lies inside the file, expanded as much as its
// compression can. A file whose header declares more than that is refused
// before the picture, and libtiff's strip buffers, are allocated.
bool storedPixelsSuffice(TIFF* tiff, std::uint64_t fileSize, std::uint32_t height) {
  std::uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const bool tiled = TIFFIsTiled(tiff) != 0;
  const std::uint32_t striles = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  std::uint64_t stored = 0, available = 0;
  bool bounded = true;
  for (std::uint32_t i = 0; i < striles; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
    const std::uint64_t count = TIFFGetStrileByteCount(tiff, i);
    const std::uint64_t present = offset < fileSize ? std::min(count, fileSize - offset) : 0;
    stored += present;
    if (const auto most = mostDecodedBytes(compression, present)) {
      available += *most;
    } else {
      bounded = false;
    }
  }
  if (stored == 0) return false;
  if (!bounded) return true;
  std::uint64_t needed = 0;
  const bool overflows =
      tiled ? __builtin_mul_overflow(TIFFTileSize64(tiff), std::uint64_t{striles}, &needed)
            : __builtin_mul_overflow(TIFFScanlineSize64(tiff),
                                     std::uint64_t{height} * (planar == PLANARCONFIG_SEPARATE ? samples : 1u), &needed);
  return !overflows && needed <= available;
}

}  // namespace

Result<ImageDimensions, std::string> tiffImageSize(std::string_view bytes) {
  if (!looksLikeTiff(bytes)) return std::string("not a TIFF file (its signature is missing)");
  const TiffFile file(bytes, kDefaultDecodePixelLimit);
  if (file.get() == nullptr) return file.failure("cannot read the first directory");
  return file.size();
}

Result<Image, std::string> decodeTiff(std::string_view bytes, std::size_t pixelLimit) {
  if (!looksLikeTiff(bytes)) return std::string("not a TIFF file (its signature is missing)");
  const TiffFile file(bytes, pixelLimit);
  if (file.get() == nullptr) return file.failure("cannot read the first directory");
  const auto size = file.size();
  if (!size) return size.error();
  const auto [width, height] = size.value();
  if (auto problem = checkImageSize(width, height, pixelLimit)) return "the TIFF picture is refused: " + *problem;

  char reason[1024] = {};
  if (TIFFRGBAImageOK(file.get(), reason) != 1) return "unsupported TIFF picture: " + std::string(reason);
  if (!storedPixelsSuffice(file.get(), bytes.size(), static_cast<std::uint32_t>(height))) {
    return "the TIFF data is too short to hold a picture of " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels (truncated file)";
  }

  auto made = Image::create(static_cast<int>(width), static_cast<int>(height), Bgra{}, pixelLimit);
  if (!made) return made.error();
  Image picture = std::move(made.value());
  // libtiff fills 32-bit words of red, green, blue and alpha (red in the low
  // byte) into our buffer, which has the size and alignment they need.
  auto* words = reinterpret_cast<std::uint32_t*>(picture.bytes().data());
  if (TIFFReadRGBAImageOriented(file.get(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                words, ORIENTATION_TOPLEFT, 1) != 1) {
    return file.failure("cannot read the pixels");
  }
  auto pixels = picture.bytes();
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, pixels.data() + i, 4);
    const std::uint32_t alpha = TIFFGetA(word);
    const bool premultiplied = alpha != 255;
    pixels[i] = premultiplied ? unpremultiplied(TIFFGetB(word), alpha) : static_cast<std::uint8_t>(TIFFGetB(word));
    pixels[i + 1] = premultiplied ? unpremultiplied(TIFFGetG(word), alpha) : static_cast<std::uint8_t>(TIFFGetG(word));
    pixels[i + 2] = premultiplied ? unpremultiplied(TIFFGetR(word), alpha) : static_cast<std::uint8_t>(TIFFGetR(word));
    pixels[i + 3] = static_cast<std::uint8_t>(alpha);
  }
  return picture;
}

}  // namespace corvanta
