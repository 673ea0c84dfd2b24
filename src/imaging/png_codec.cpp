#include "imaging/png_codec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "common/atomic_file.h"

namespace corvanta {
namespace {

// libpng reports an error by calling raisePngError, which must not return:
// it longjmps back to the setjmp of the function that made the libpng call
// (writePicture, readPicture). A longjmp skips destructors, so those two
// functions keep only trivially destructible locals, everything they make
// lives in a state object owned by their caller, and the callbacks libpng
// calls hold no C++ object while they may raise an error. Nothing of this
// crosses our API: callers get a Result.
//
// The first message wins, so that a message set by our own code (a refusal,
// truncated data) is not replaced by the error libpng raises on our behalf.
// It is kept in a fixed buffer, as the error path must not allocate.
struct PngState {
  char message[256] = {};
  bool fromLibpng = false;  // the message is libpng's rather than ours

  void refuse(const char* text) {
    if (message[0] == '\0') std::snprintf(message, sizeof message, "%s", text);
  }
};

[[noreturn]] void raisePngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  if (state->message[0] == '\0') {
    state->refuse(message != nullptr ? message : "unknown libpng error");
    state->fromLibpng = true;
  }
  png_longjmp(png, 1);
}

// Warnings (an unknown ancillary chunk, a bad CRC on one) do not stop the
// work and are nobody's business: libpng would print them on stderr.
void ignorePngWarning(png_structp, png_const_charp) {}

// ---- encoding ----

struct PngWriteState : PngState {
  std::string bytes;
};

bool appendBytes(std::string& bytes, const png_byte* data, std::size_t length) noexcept {
  try {
    bytes.append(reinterpret_cast<const char*>(data), length);
    return true;
  } catch (...) {
    return false;
  }
}

void writePngBytes(png_structp png, png_bytep data, std::size_t length) {
  auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
  if (!appendBytes(state->bytes, data, length)) {
    state->refuse("not enough memory for the PNG data");
    png_error(png, "out of memory");
  }
}

void flushPngBytes(png_structp) {}

bool isOpaque(const Image& image) {
  const auto bytes = image.bytes();
  for (std::size_t i = 3; i < bytes.size(); i += 4) {
    if (bytes[i] != 255) return false;
  }
  return true;
}

// The libpng calls of an encoding; see PngState for the rules here.
bool writePicture(png_structp png, png_infop info, const Image& image, bool opaque, int compressionLevel) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, compressionLevel);
  png_write_info(png, info);
  // Our rows are blue, green, red, alpha; libpng swaps them to the file's
  // order and, for an RGB file, drops the alpha byte.
  png_set_bgr(png);
  if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < image.height(); ++y) png_write_row(png, image.row(y).data());
  png_write_end(png, info);
  return true;
}

// Frees the libpng structures of an encoding on every path.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// ---- decoding ----

struct PngReadState : PngState {
  std::string_view bytes;
  std::size_t offset = 0;
  std::size_t pixelLimit = 0;
  bool truncated = false;
  Image picture;
  std::vector<png_bytep> rows;
};

void readPngBytes(png_structp png, png_bytep data, std::size_t length) {
  auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
  if (length > state->bytes.size() - state->offset) {
    state->truncated = true;
    state->refuse("the PNG data ends early (truncated file)");
    png_error(png, "truncated");
  }
  std::memcpy(data, state->bytes.data() + state->offset, length);
  state->offset += length;
}

bool withinLimit(std::uint64_t width, std::uint64_t height, std::size_t pixelLimit) {
  return width * height <= pixelLimit;  // sides below 2^32 cannot overflow
}

void describeOversize(char* text, std::size_t size, std::uint64_t width, std::uint64_t height, std::size_t pixelLimit) {
  std::snprintf(text, size, "the PNG picture is %llu x %llu pixels, more than the limit of %zu pixels",
                static_cast<unsigned long long>(width), static_cast<unsigned long long>(height), pixelLimit);
}

// The size the header declares, read before libpng is involved: png_read_info
// reads every chunk up to the pixels, and a huge picture is refused sooner
// and more plainly from its first chunk. Nothing when the header is not
// where every PNG file has it (libpng then reports the fault).
struct DeclaredSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

std::optional<DeclaredSize> declaredSize(std::string_view bytes) {
  if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  const auto bigEndian = [&](std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return DeclaredSize{bigEndian(16), bigEndian(20)};
}

// The IDAT chunks' data of a PNG file in order, each as far as it lies
// inside the data; stops at IEND or where the chunks run past the data.
template <typename Visit>
void forEachPixelDataPiece(std::string_view bytes, Visit visit) {
  std::size_t at = 8;
  while (bytes.size() - at >= 8) {
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(bytes[at + i]);
    const std::string_view type = bytes.substr(at + 4, 4);
    at += 8;
    const std::size_t present = static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes.size() - at));
    if (type == "IDAT" && !visit(bytes.substr(at, present))) return;
    if (type == "IEND" || present < length || bytes.size() - at - present < 4) return;
    at += present + 4;  // the data and its CRC
  }
}

// The fewest bytes the decompressed pixel data of a picture takes: every
// row of every interlace pass, packed, after its filter-type byte. Nothing
// for a colour type or depth PNG does not have (libpng refuses those).
std::optional<std::uint64_t> rawPixelBytes(std::uint64_t width, std::uint64_t height, unsigned colourType,
                                           unsigned bitDepth, bool interlaced) {
  unsigned channels = 0;
  switch (colourType) {
    case 0:
    case 3:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return std::nullopt;
  }
  if (bitDepth == 0 || bitDepth > 16 || (bitDepth & (bitDepth - 1)) != 0) return std::nullopt;
  // Sizes no pixel limit of any use allows are left to that limit, so that
  // the sums below cannot overflow.
  if (width * height > (std::uint64_t{1} << 56)) return std::nullopt;
  const std::uint64_t bitsPerPixel = channels * bitDepth;
  const auto passBytes = [&](std::uint64_t columns, std::uint64_t rows) -> std::uint64_t {
    if (columns == 0 || rows == 0) return 0;
    return rows * (1 + (columns * bitsPerPixel + 7) / 8);
  };
  if (!interlaced) return passBytes(width, height);
  // Adam7: each pass's first column and row, and its steps.
  constexpr unsigned kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
  constexpr unsigned kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
  std::uint64_t total = 0;
  for (int pass = 0; pass < 7; ++pass) {
    const auto count = [](std::uint64_t size, unsigned start, unsigned step) {
      return size > start ? (size - start + step - 1) / step : 0;
    };
    total += passBytes(count(width, kStart[pass][0], kStep[pass][0]), count(height, kStart[pass][1], kStep[pass][1]));
  }
  return total;
}

enum class PixelData { Enough, TooShort, Corrupt };

// Whether the file's compressed pixel data inflates to at least the bytes
// its picture needs, found by inflating it into a small buffer that is
// thrown away, before anything is allocated for the pixels: a file of a few
// bytes declaring a large picture costs only its own size, and one whose data
// is cut short or broken is refused without decoding. A picture that passes
// is inflated again by libpng, which costs little beside its other work.
PixelData checkPixelData(std::string_view bytes) {
  const auto size = declaredSize(bytes);
  if (!size || bytes.size() < 29) return PixelData::Enough;  // libpng reports the fault
  const auto needed = rawPixelBytes(size->width, size->height, static_cast<unsigned char>(bytes[25]),
                                    static_cast<unsigned char>(bytes[24]), bytes[28] != 0);
  if (!needed) return PixelData::Enough;

  z_stream stream{};
  // The largest window, as libpng would accept a stream whose header
  // declares a smaller one than it uses.
  if (inflateInit2(&stream, 15) != Z_OK) return PixelData::Enough;
  unsigned char discard[16384];
  std::uint64_t inflated = 0;
  PixelData verdict = PixelData::TooShort;
  forEachPixelDataPiece(bytes, [&](std::string_view piece) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = static_cast<uInt>(piece.size());
    while (stream.avail_in > 0 && inflated < *needed) {
      stream.next_out = discard;
      stream.avail_out = sizeof discard;
      const int status = inflate(&stream, Z_NO_FLUSH);
      inflated += sizeof discard - stream.avail_out;
      if (status == Z_STREAM_END) return false;  // the data ends short of the pixels
      if (status != Z_OK && status != Z_BUF_ERROR) {
        verdict = PixelData::Corrupt;
        return false;
      }
      if (status == Z_BUF_ERROR) break;  // no progress without the next piece
    }
    return inflated < *needed;
  });
  inflateEnd(&stream);
  if (inflated >= *needed) return PixelData::Enough;
  return verdict;
}

// Checks the size libpng read, as the authority on what the file declares;
// run before anything is allocated for the pixels.
bool acceptSize(PngReadState& state, png_uint_32 width, png_uint_32 height) {
  if (withinLimit(width, height, state.pixelLimit)) return true;
  describeOversize(state.message, sizeof state.message, width, height, state.pixelLimit);
  return false;
}

// Makes the picture the rows are decoded into, and the row pointers libpng
// needs. Runs between setjmp and libpng calls, so it must not throw.
bool allocatePicture(PngReadState& state, png_uint_32 width, png_uint_32 height) noexcept {
  try {
    auto made = Image::create(static_cast<int>(width), static_cast<int>(height), Bgra{}, state.pixelLimit);
    if (!made) {
      state.refuse(made.error().c_str());
      return false;
    }
    state.picture = std::move(made.value());
    state.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) state.rows[y] = state.picture.row(static_cast<int>(y)).data();
    return true;
  } catch (...) {
    state.refuse("not enough memory to decode the PNG picture");
    return false;
  }
}

// The libpng calls of a decoding; see PngState for the rules here.
bool readPicture(png_structp png, png_infop info, PngReadState& state) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  // libpng's own size limits would refuse some sizes with another message
  // than ours; PNG allows up to 2^31 - 1 per side, our limit decides.
  png_set_user_limits(png, 0x7fffffffU, 0x7fffffffU);
  png_set_read_fn(png, &state, readPngBytes);
  png_set_sig_bytes(png, 8);  // decodePng checked the signature
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!acceptSize(state, width, height)) return false;

  // Whatever the file holds becomes 8-bit blue, green, red, alpha: palette
  // and grey below 8 bits are expanded, tRNS becomes an alpha channel, 16-bit
  // channels are scaled (rounded, not truncated), grey is copied to the three
  // colours, and pictures without alpha get an opaque one.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != 4 ||
      png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 4) {
    state.refuse("the PNG pixel format could not be converted to 8-bit BGRA");
    return false;
  }

  if (!allocatePicture(state, width, height)) return false;
  png_read_image(png, state.rows.data());
  png_read_end(png, info);  // checks the chunks after the pixels, up to IEND
  return true;
}

// Frees the libpng structures of a decoding on every path.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

}  // namespace

Result<EncodedPng, std::string> encodePng(const Image& image, int compressionLevel) {
  if (image.empty()) return std::string("cannot encode an empty picture as PNG");
  if (compressionLevel < 0 || compressionLevel > 9) {
    return "PNG compression level " + std::to_string(compressionLevel) + " is outside 0 to 9";
  }

  PngWriteState state;
  PngWriter writer;
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, static_cast<PngState*>(&state), raisePngError,
                                       ignorePngWarning);
  if (writer.png != nullptr) writer.info = png_create_info_struct(writer.png);
  if (writer.info == nullptr) return std::string("not enough memory to encode a PNG picture");
  png_set_write_fn(writer.png, &state, writePngBytes, flushPngBytes);

  if (!writePicture(writer.png, writer.info, image, isOpaque(image), compressionLevel)) {
    return "cannot encode the PNG picture: " + std::string(state.message);
  }
  return EncodedPng{std::move(state.bytes)};
}

Result<Image, std::string> decodePng(std::string_view bytes, std::size_t pixelLimit) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    return std::string("not a PNG file (its signature is missing)");
  }

  if (const auto size = declaredSize(bytes); size && !withinLimit(size->width, size->height, pixelLimit)) {
    char message[256];
    describeOversize(message, sizeof message, size->width, size->height, pixelLimit);
    return std::string(message);
  }

  switch (checkPixelData(bytes)) {
    case PixelData::Enough:
      break;
    case PixelData::TooShort: {
      const auto size = declaredSize(bytes);
      return "the PNG data is too short to hold a picture of " + std::to_string(size->width) + " x " +
             std::to_string(size->height) + " pixels (truncated file)";
    }
    case PixelData::Corrupt:
      return std::string("invalid PNG data: its compressed pixel data is corrupt");
  }

  PngReadState state;
  state.bytes = bytes;
  state.offset = 8;
  state.pixelLimit = pixelLimit;
  PngReader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, static_cast<PngState*>(&state), raisePngError,
                                      ignorePngWarning);
  if (reader.png != nullptr) reader.info = png_create_info_struct(reader.png);
  if (reader.info == nullptr) return std::string("not enough memory to decode a PNG file");

  if (!readPicture(reader.png, reader.info, state)) {
    if (state.fromLibpng) return "invalid PNG data: " + std::string(state.message);
    return std::string(state.message);
  }
  return std::move(state.picture);
}

std::optional<std::string> savePng(const Image& image, const std::string& path, int compressionLevel) {
  auto encoded = encodePng(image, compressionLevel);
  if (!encoded) return encoded.error();
  if (auto failure = replaceFileAtomically(path, encoded.value().bytes)) return "cannot save " + path + ": " + *failure;
  return std::nullopt;
}

std::vector<LibraryVersion> pngLibraryVersions() {
  return {{"libpng", PNG_LIBPNG_VER_STRING, png_get_libpng_ver(nullptr)}, {"zlib", ZLIB_VERSION, zlibVersion()}};
}

}  // namespace corvanta
