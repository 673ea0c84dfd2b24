#include "imaging/gif_codec.h"

#include <gif_lib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "imaging/image_codec.h"

namespace corvanta {
namespace {

std::uint32_t u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<unsigned char>(bytes[at]);
}

// The picture a frame makes: the logical screen, grown to hold the frame.
ImageDimensions canvasOf(std::int64_t screenWidth, std::int64_t screenHeight, std::int64_t left, std::int64_t top,
                         std::int64_t width, std::int64_t height) {
  return {std::max(screenWidth, left + width), std::max(screenHeight, top + height)};
}

// ---- decoding through giflib ----

struct GifSource {
  std::string_view bytes;
  std::size_t offset = 0;
  bool ranOut = false;  // giflib asked for more than there was
};

int readGifBytes(GifFileType* gif, GifByteType* buffer, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (length <= 0) return 0;
  const std::size_t count = std::min(static_cast<std::size_t>(length), source->bytes.size() - source->offset);
  std::memcpy(buffer, source->bytes.data() + source->offset, count);
  source->offset += count;
  if (count < static_cast<std::size_t>(length)) source->ranOut = true;
  return static_cast<int>(count);
}

struct GifReader {
  GifFileType* gif = nullptr;
  ~GifReader() {
    int ignored = 0;
    if (gif != nullptr) DGifCloseFile(gif, &ignored);
  }
};

std::string giflibError(int code) {
  const char* text = GifErrorString(code);
  return "invalid GIF data: " + std::string(text != nullptr ? text : "unknown giflib error");
}

// The transparent index of a graphic control extension (block 0xF9: its
// first data byte has the transparency flag in bit 0, its fourth the index).
struct Transparency {
  bool present = false;
  int index = -1;
};

// Reads an extension, keeping what a graphic control extension says.
std::optional<std::string> readExtension(GifFileType* gif, Transparency& transparency) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return giflibError(gif->Error);
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
    transparency.present = (block[1] & 1) != 0;
    transparency.index = block[4];
  }
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return giflibError(gif->Error);
  }
  return std::nullopt;
}

// Decodes the frame whose descriptor giflib has just read into the picture.
std::optional<std::string> readFrame(GifFileType* gif, const Transparency& transparency, Image& picture) {
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (colours == nullptr || colours->Colors == nullptr) return std::string("the GIF frame has no colour table");

  std::vector<GifPixelType> line;
  try {
    line.resize(static_cast<std::size_t>(frame.Width));
  } catch (...) {
    return std::string("not enough memory to decode the GIF picture");
  }
  // Interlaced frames store every 8th row from 0, every 8th from 4, every
  // 4th from 2, then every 2nd from 1.
  constexpr int kPassStart[] = {0, 4, 2, 1};
  constexpr int kPassStep[] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = frame.Interlace ? kPassStart[pass] : 0;
    const int step = frame.Interlace ? kPassStep[pass] : 1;
    for (int row = start; row < frame.Height; row += step) {
      if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return giflibError(gif->Error);
      std::uint8_t* out = picture.row(frame.Top + row).data() + static_cast<std::size_t>(frame.Left) * 4;
      for (const GifPixelType index : line) {
        if (transparency.present && index == transparency.index) {
          out[0] = out[1] = out[2] = out[3] = 0;
        } else if (index >= colours->ColorCount) {
          return "corrupt GIF data: palette index " + std::to_string(index) + " is past the " +
                 std::to_string(colours->ColorCount) + " colours of the palette";
        } else {
          const GifColorType& colour = colours->Colors[index];
          out[0] = colour.Blue;
          out[1] = colour.Green;
          out[2] = colour.Red;
          out[3] = 255;
        }
        out += 4;
      }
    }
  }
  return std::nullopt;
}

// The most pixels LZW data of `dataBytes` bytes can make, for codes that
// start `codeSize` + 1 bits wide. Each code adds one entry to the code table,
// whose strings are one pixel longer than the longest before at most, and
// codes widen as the table grows (to 12 bits at 4096 entries, after which
// strings no longer grow). A clear code starts the table again, which makes
// later codes shorter but their strings shorter still: one run of codes
// without clears makes the most. The widths are taken a bit narrower than
// they are, so the bound is a little generous.
std::uint64_t mostLzwPixels(std::uint64_t dataBytes, unsigned codeSize) {
  constexpr std::uint64_t kMostCodes = 4096;
  std::uint64_t bits = dataBytes * 8;
  std::uint64_t pixels = 0;
  for (std::uint64_t code = 1;; ++code) {
    const std::uint64_t table = (std::uint64_t{1} << codeSize) + 1 + code;
    const std::uint64_t width = std::clamp<std::uint64_t>(std::bit_width(table) - 1, codeSize + 1, 12);
    if (bits < width) return pixels;
    bits -= width;
    if (code >= kMostCodes) return pixels + bits / width * kMostCodes + kMostCodes;  // strings stop growing
    pixels += code;
  }
}

// Checks that the compressed data of the frame giflib has just read the
// descriptor of could make its pixels. giflib has read the descriptor, its
// colour table and the LZW code size byte; the data's sub-blocks follow.
bool frameDataSuffices(const GifSource& source, const GifImageDesc& frame) {
  if (source.offset < 1 || source.offset > source.bytes.size()) return true;
  const unsigned codeSize = static_cast<unsigned char>(source.bytes[source.offset - 1]);
  if (codeSize > 11) return true;  // giflib refuses it
  std::uint64_t dataBytes = 0;
  for (std::size_t at = source.offset; at < source.bytes.size();) {
    const std::size_t length = static_cast<unsigned char>(source.bytes[at++]);
    if (length == 0) break;
    dataBytes += std::min(length, source.bytes.size() - at);
    at += std::min(length, source.bytes.size() - at);
  }
  const auto pixels = static_cast<std::uint64_t>(frame.Width) * static_cast<std::uint64_t>(frame.Height);
  return pixels <= mostLzwPixels(dataBytes, codeSize);
}

}  // namespace

Result<ImageDimensions, std::string> gifImageSize(std::string_view bytes) {
  if (bytes.size() < 6 || (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a")) {
    return std::string("not a GIF file (its signature is missing)");
  }
  const std::string truncated = "the GIF data ends before its first frame (truncated file)";
  if (bytes.size() < 13) return truncated;
  const std::uint32_t screenWidth = u16(bytes, 6), screenHeight = u16(bytes, 8);
  std::size_t at = 13;
  const unsigned flags = static_cast<unsigned char>(bytes[10]);
  if ((flags & 0x80) != 0) at += 3u << ((flags & 7) + 1);  // the global colour table
  for (;;) {
    if (at >= bytes.size()) return truncated;
    const unsigned block = static_cast<unsigned char>(bytes[at++]);
    if (block == 0x2c) {  // image descriptor: left, top, width, height
      if (bytes.size() - at < 9) return truncated;
      const std::uint32_t width = u16(bytes, at + 4), height = u16(bytes, at + 6);
      if (width < 1 || height < 1) {
        return "the first GIF frame declares a size of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels";
      }
      return canvasOf(screenWidth, screenHeight, u16(bytes, at), u16(bytes, at + 2), width, height);
    }
    if (block == 0x3b) return std::string("the GIF file has no frame");
    if (block != 0x21) return std::string("corrupt GIF data: an unknown block comes before the first frame");
    ++at;  // the extension's label, then its data blocks up to an empty one
    for (;;) {
      if (at >= bytes.size()) return truncated;
      const std::size_t length = static_cast<unsigned char>(bytes[at++]);
      if (length == 0) break;
      at += length;
    }
  }
}

namespace {

// Reads records up to the first frame and decodes it.
Result<Image, std::string> readFirstFrame(GifFileType* gif, const GifSource& source, std::size_t pixelLimit) {
  Transparency transparency;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return giflibError(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) return std::string("the GIF file has no frame");
    if (record == EXTENSION_RECORD_TYPE) {
      if (auto fault = readExtension(gif, transparency)) return std::move(*fault);
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) return std::string("corrupt GIF data: an unknown block");

    if (DGifGetImageDesc(gif) == GIF_ERROR) return giflibError(gif->Error);
    const GifImageDesc& frame = gif->Image;
    if (frame.Width < 1 || frame.Height < 1 || frame.Left < 0 || frame.Top < 0) {
      return "the first GIF frame declares a size of " + std::to_string(frame.Width) + " x " +
             std::to_string(frame.Height) + " pixels";
    }
    const ImageDimensions canvas = canvasOf(gif->SWidth, gif->SHeight, frame.Left, frame.Top, frame.Width, frame.Height);
    if (auto problem = checkImageSize(canvas.width, canvas.height, pixelLimit)) {
      return "the GIF picture is refused: " + *problem;
    }
    if (!frameDataSuffices(source, frame)) {
      return "the GIF data is too short to hold a frame of " + std::to_string(frame.Width) + " x " +
             std::to_string(frame.Height) + " pixels (truncated file)";
    }
    auto made = Image::create(static_cast<int>(canvas.width), static_cast<int>(canvas.height), Bgra{0, 0, 0, 0},
                              pixelLimit);
    if (!made) return made.error();
    Image picture = std::move(made.value());
    if (auto fault = readFrame(gif, transparency, picture)) return std::move(*fault);
    return picture;
  }
}

}  // namespace

Result<Image, std::string> decodeGif(std::string_view bytes, std::size_t pixelLimit) {
  if (bytes.size() < 6 || (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a")) {
    return std::string("not a GIF file (its signature is missing)");
  }
  GifSource source{bytes, 0};
  GifReader reader;
  int error = 0;
  reader.gif = DGifOpen(&source, readGifBytes, &error);
  Result<Image, std::string> decoded =
      reader.gif != nullptr ? readFirstFrame(reader.gif, source, pixelLimit) : Result<Image, std::string>(giflibError(error));
  // giflib's "failed to read" is plainer said.
  if (!decoded && source.ranOut) return std::string("the GIF data ends early (truncated file)");
  return decoded;
}

}  // namespace corvanta
