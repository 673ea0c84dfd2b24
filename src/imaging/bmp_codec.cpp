/*
 * Reads and writes Windows BMP files. decodeBmp first parses the two headers and checks that the
 * compression and bit depth go together. It then reads the bit masks (16 and 32 bits) or the
 * palette (up to 8 bits). Next it walks the pixel data once without a picture: checkStoredRows for
 * stored rows, readRle for run-length data. Only after that does it allocate the Image and read
 * the pixels again, this time painting them through the same Layout. encodeBmp always writes a
 * 24-bit bottom-up file with alpha blended over white. bmpImageSize parses only the headers.
 */
#include "imaging/bmp_codec.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "imaging/image_codec.h"

namespace corvanta {
namespace {

// Values of the compression field.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
// Like kBiBitfields, but after a 40-byte header the masks include a fourth one for alpha.
constexpr std::uint32_t kBiAlphaBitfields = 6;

// The file header: the "BM" signature, the file size at 2 and the pixel offset at 10.
constexpr std::size_t kFileHeaderSize = 14;
// Masks that follow a 40-byte info header therefore start at byte 54.
constexpr std::size_t kInfoHeaderSize = 40;

// Builds the value from the last byte down, so the first byte ends up least significant; bytes
// 0x34 0x12 give 0x1234. Callers must check that the bytes exist.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, std::size_t length) {
  std::uint32_t value = 0;
  for (std::size_t i = length; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint32_t u16(std::string_view bytes, std::size_t at) { return littleEndian(bytes, at, 2); }
std::uint32_t u32(std::string_view bytes, std::size_t at) { return littleEndian(bytes, at, 4); }
// Reinterprets the unsigned value as two's complement, so the stored height 0xFFFFFF00 reads as
// -256 (a top-down picture).
std::int32_t i32(std::string_view bytes, std::size_t at) { return static_cast<std::int32_t>(u32(bytes, at)); }

// What the two headers say, checked for consistency with themselves (not
// yet with the data after them).
struct BmpHeader {
  std::uint32_t pixelOffset = 0;
  std::uint32_t infoSize = 0;
  // As stored and signed; readHeader does not check it, while bmpImageSize refuses values below 1.
  std::int64_t width = 0;
  std::int64_t height = 0;  // positive; topDown gives the row order
  bool topDown = false;
  unsigned bitsPerPixel = 0;
  std::uint32_t compression = 0;
  // 0 means the full 2^bitsPerPixel colours (see readPalette).
  std::uint32_t coloursUsed = 0;
};

Result<BmpHeader, std::string> readHeader(std::string_view bytes) {
  if (bytes.size() < 2 || bytes.substr(0, 2) != "BM") return std::string("not a BMP file (its signature is missing)");
  // 18 bytes are needed before the info header size at offset 14 can be read.
  if (bytes.size() < kFileHeaderSize + 4) return std::string("the BMP data ends inside its header (truncated file)");
  BmpHeader header;
  header.pixelOffset = u32(bytes, 10);
  header.infoSize = u32(bytes, 14);
  switch (header.infoSize) {
    case 40:
    case 52:
    case 56:
    case 108:
    case 124:
      break;
    case 12:
    case 64:
      return "BMP files with an OS/2 header (" + std::to_string(header.infoSize) + " bytes) are not supported";
    default:
      return "not a BMP file we know: its second header is " + std::to_string(header.infoSize) + " bytes";
  }
  // The smallest accepted header ends at byte 54, so every later fixed-offset read, up to
  // coloursUsed at 46, stays inside the data.
  if (bytes.size() < kFileHeaderSize + header.infoSize) {
    return std::string("the BMP data ends inside its header (truncated file)");
  }
  const std::int32_t height = i32(bytes, 22);
  if (height == INT32_MIN) return std::string("the BMP header declares an impossible height");
  header.width = i32(bytes, 18);
  header.topDown = height < 0;
  // The absolute value is taken in 64 bits; the sign only decides topDown.
  header.height = height < 0 ? -std::int64_t{height} : height;
  if (u16(bytes, 26) != 1) return std::string("corrupt BMP header: its number of planes is not 1");
  header.bitsPerPixel = u16(bytes, 28);
  header.compression = u32(bytes, 30);
  header.coloursUsed = u32(bytes, 46);
  return header;
}

// One colour channel of 16- and 32-bit pixels: the bits of `mask`, scaled to
// 0 to 255. A channel without bits reads as `absent`.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t maximum = 0;
  std::uint8_t absent = 0;

  // Masks the bits, shifts them down and scales to 0..255 with rounding. For the 5-bit mask
  // 0x7c00, maximum is 31, so a value of 16 gives (16*255+15)/31 = 132.
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (maximum == 0) return absent;
    const std::uint64_t value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
  }
};

// Refuses a mask whose set bits are not contiguous. After shifting, bits & (bits+1) is zero only
// for 2^n-1: 0x3e0 gives 31 and is accepted, while 0x5 gives 5 & 6 = 4 and is refused. A zero mask
// gives a channel that always reads `absent`.
std::optional<Channel> channelOf(std::uint32_t mask, std::uint8_t absent) {
  Channel channel;
  channel.absent = absent;
  if (mask == 0) return channel;
  channel.mask = mask;
  channel.shift = std::countr_zero(mask);
  const std::uint32_t bits = mask >> channel.shift;
  if ((bits & (bits + 1)) != 0) return std::nullopt;  // not one run of ones
  channel.maximum = bits;
  return channel;
}

struct Masks {
  Channel red, green, blue, alpha;
};

// The channels of a 16- or 32-bit picture, and where the palette (or the
// pixels) would start after the masks. Masks are honoured only with the
// bit-field compressions; uncompressed pictures use the classic layouts.
Result<Masks, std::string> readMasks(std::string_view bytes, const BmpHeader& header, std::size_t& afterHeaders) {
  std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
  // checkEncoding lets 16 and 32 bits reach here only with BI_RGB or the bit-field compressions.
  // The fixed 32-bit layout leaves alpha at 0, so that channel reads as 255 (opaque).
  if (header.compression == kBiRgb) {
    if (header.bitsPerPixel == 16) {
      red = 0x7c00, green = 0x03e0, blue = 0x001f;
    } else {
      red = 0xff0000, green = 0xff00, blue = 0xff;  // the fourth byte is unused
    }
  } else {
    // A 40-byte header is followed by the masks; larger ones hold them.
    std::size_t at = kFileHeaderSize + kInfoHeaderSize;
    // V3 and larger headers hold an alpha mask; a 40-byte header is followed
    // by one with BI_ALPHABITFIELDS.
    const bool withAlpha =
        header.infoSize >= 56 || (header.infoSize == kInfoHeaderSize && header.compression == kBiAlphaBitfields);
    // Only a 40-byte header is followed by separate masks, which move the palette or pixel start.
    // Larger headers hold the masks within infoSize, which readHeader has already found in the
    // data.
    if (header.infoSize == kInfoHeaderSize) {
      afterHeaders += withAlpha ? 16 : 12;
      if (bytes.size() < afterHeaders) return std::string("the BMP data ends inside its bit masks (truncated file)");
    }
    red = u32(bytes, at);
    green = u32(bytes, at + 4);
    blue = u32(bytes, at + 8);
    if (withAlpha) alpha = u32(bytes, at + 12);
  }
  // Absent colour channels read 0; an absent alpha reads 255.
  const auto r = channelOf(red, 0), g = channelOf(green, 0), b = channelOf(blue, 0), a = channelOf(alpha, 255);
  // The masks are combined in 64 bits so that a shift by 32 is defined. A 16-bit picture with mask
  // 0xff0000 leaves bits after the shift and is refused.
  const std::uint64_t all = std::uint64_t{red} | green | blue | alpha;
  const bool overlap = (red & green) | (red & blue) | (red & alpha) | (green & blue) | (green & alpha) | (blue & alpha);
  if (!r || !g || !b || !a || overlap || (all >> header.bitsPerPixel) != 0) {
    return std::string("corrupt BMP header: its bit masks are not separate runs of bits within a pixel");
  }
  return Masks{*r, *g, *b, *a};
}

std::string describePaletteFault(unsigned index, std::size_t colours) {
  return "corrupt BMP data: palette index " + std::to_string(index) + " is past the " + std::to_string(colours) +
         " colours of the palette";
}

// Image pixels are stored as the bytes B, G, R, A.
void put(std::uint8_t* pixel, Bgra colour) {
  pixel[0] = colour.b;
  pixel[1] = colour.g;
  pixel[2] = colour.r;
  pixel[3] = colour.a;
}

// ---- uncompressed pixels ----

struct Layout {
  // Borrows its parts. palette is empty above 8 bits, and masks is non-null only for 16 and 32
  // bits.
  const BmpHeader& header;
  std::span<const Bgra> palette;
  const Masks* masks = nullptr;
};

// Rows are padded to 32 bits; the last one's padding may be missing.
std::uint64_t strideOf(const BmpHeader& header) {
  // Bytes per row, rounded up to 4; width 3 at 24 bits gives (72+31)/32*4 = 12.
  return (static_cast<std::uint64_t>(header.width) * header.bitsPerPixel + 31) / 32 * 4;
}

// Uncompressed pixels are stored in full, so a file too short for them is
// refused before their picture is allocated: a few bytes declaring a large
// size cost nothing.
std::optional<std::string> checkStoredRows(std::string_view bytes, const BmpHeader& header) {
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(header.width) * header.bitsPerPixel + 7) / 8;
  // Full strides for every row but the last, plus the last row without padding: width 3 at 24 bits
  // and height 2 need 12 + 9 = 21 bytes.
  const std::uint64_t needed = strideOf(header) * static_cast<std::uint64_t>(header.height - 1) + rowBytes;
  // Subtracting from the size, rather than adding to the offset, cannot overflow.
  if (header.pixelOffset > bytes.size() || bytes.size() - header.pixelOffset < needed) {
    return std::string("the BMP pixel data ends early (truncated file)");
  }
  return std::nullopt;
}

// Reads rows checkStoredRows() has found in the data.
std::optional<std::string> readRows(std::string_view bytes, const Layout& layout, Image& picture) {
  const BmpHeader& header = layout.header;
  const std::uint64_t stride = strideOf(header);
  const unsigned bpp = header.bitsPerPixel;
  for (std::int64_t r = 0; r < header.height; ++r) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data()) + header.pixelOffset +
                     static_cast<std::size_t>(stride) * static_cast<std::size_t>(r);
    // In a bottom-up file the first stored row becomes the bottom row of the picture.
    const std::int64_t y = header.topDown ? r : header.height - 1 - r;
    std::uint8_t* out = picture.row(static_cast<int>(y)).data();
    for (std::int64_t x = 0; x < header.width; ++x, out += 4) {
      if (bpp <= 8) {
        const std::uint64_t bit = static_cast<std::uint64_t>(x) * bpp;
        // Indexes are packed most significant bit first. At 4 bits, x = 3 is bit 12: byte 1,
        // shifted by 8-4-4 = 0, so its low nibble.
        const unsigned index = (in[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // Checked against the palette actually read, which may hold fewer than 2^bpp colours.
        if (index >= layout.palette.size()) return describePaletteFault(index, layout.palette.size());
        put(out, layout.palette[index]);
      } else if (bpp == 24) {
        const unsigned char* p = in + x * 3;
        put(out, Bgra{p[0], p[1], p[2], 255});
      } else {
        // 16- and 32-bit pixels are read as little-endian values and split by the masks that
        // decodeBmp read for exactly these depths.
        const unsigned char* p = in + x * (bpp / 8);
        std::uint32_t value = 0;
        for (unsigned i = bpp / 8; i-- > 0;) value = value << 8 | p[i];
        const Masks& m = *layout.masks;
        put(out, Bgra{m.blue(value), m.green(value), m.red(value), m.alpha(value)});
      }
    }
  }
  return std::nullopt;
}

// ---- run-length encoded pixels ----

// RLE8 and RLE4: pairs of a count and a value (a run), or 0 and an escape:
// 0 ends a row, 1 ends the picture, 2 moves by the next two bytes (right,
// up), 3 and more are that many literal pixels padded to 16 bits. Rows go
// bottom-up; `y` counts from the bottom.
//
// Without a picture the data is only checked: decodeBmp does so before it
// allocates the picture, so that data which ends early or breaks a rule
// costs no more than its own bytes, whatever size its header declares.
std::optional<std::string> readRle(std::string_view bytes, const Layout& layout, Image* picture) {
  const BmpHeader& header = layout.header;
  const bool four = header.compression == kBiRle4;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = header.pixelOffset;
  if (at > bytes.size()) return std::string("the BMP pixel data starts past the end of the file (truncated file)");
  std::int64_t x = 0, y = 0;
  // The palette index is checked even in the pass without a picture, so a bad index is refused
  // before allocation. The row is flipped because y counts from the bottom.
  const auto paint = [&](unsigned index) -> std::optional<std::string> {
    if (index >= layout.palette.size()) return describePaletteFault(index, layout.palette.size());
    if (picture != nullptr) {
      put(picture->row(static_cast<int>(header.height - 1 - y)).data() + x * 4, layout.palette[index]);
    }
    ++x;
    return std::nullopt;
  };
  // y equal to the height means every row has ended, so no run may follow.
  const auto checkRun = [&](std::int64_t count) -> std::optional<std::string> {
    if (y >= header.height) return std::string("corrupt BMP data: an RLE run goes past the end of the picture");
    if (x + count > header.width) return std::string("corrupt BMP data: an RLE run goes past the end of a row");
    return std::nullopt;
  };
  for (;;) {
    if (bytes.size() - at < 2) {
      // A missing end-of-picture escape is accepted only when the data ends exactly on a pair
      // boundary after the last row.
      if (at == bytes.size() && y >= header.height) return std::nullopt;  // every row done; no end escape
      return std::string("the BMP RLE data ends early (truncated file)");
    }
    const unsigned count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      if (auto fault = checkRun(count)) return fault;
      for (unsigned i = 0; i < count; ++i) {
        // An RLE4 run alternates the high and low nibble of its value byte, starting with the high
        // one.
        const unsigned index = !four ? value : (i % 2 == 0 ? value >> 4 : value & 15);
        if (auto fault = paint(index)) return fault;
      }
    } else if (value == 0) {
      x = 0;
      // y may reach the height by the end of the last row; one more end of row is refused.
      if (++y > header.height) return std::string("corrupt BMP data: an RLE end of row goes past the picture");
    } else if (value == 1) {
      return std::nullopt;
    } else if (value == 2) {
      if (bytes.size() - at < 2) return std::string("the BMP RLE data ends early (truncated file)");
      // Moving to x = width or y = height is allowed here; any run after such a move is refused by
      // checkRun.
      x += data[at];
      y += data[at + 1];
      at += 2;
      if (x > header.width || y > header.height) {
        return std::string("corrupt BMP data: an RLE move goes past the end of the picture");
      }
    } else {
      // RLE4 literals pack two pixels per byte, and the byte count is padded to even. For example,
      // 5 pixels take 3 bytes, padded to 4.
      const std::size_t length = four ? (value + 1) / 2 : value;
      const std::size_t padded = length + length % 2;
      if (bytes.size() - at < padded) return std::string("the BMP RLE data ends early (truncated file)");
      // The check takes the pixel count, not the byte count.
      if (auto fault = checkRun(value)) return fault;
      for (unsigned i = 0; i < value; ++i) {
        const unsigned byte = data[at + (four ? i / 2 : i)];
        const unsigned index = !four ? byte : (i % 2 == 0 ? byte >> 4 : byte & 15);
        if (auto fault = paint(index)) return fault;
      }
      at += padded;
    }
  }
}

Result<std::vector<Bgra>, std::string> readPalette(std::string_view bytes, const BmpHeader& header,
                                                   std::size_t start) {
  // Only 1 to 8 bits reach here, so this is at most 256 colours.
  const std::size_t addressable = std::size_t{1} << header.bitsPerPixel;
  const std::size_t colours = header.coloursUsed != 0 ? header.coloursUsed : addressable;
  if (colours > addressable) {
    return "corrupt BMP header: it declares " + std::to_string(colours) + " palette colours for " +
           std::to_string(header.bitsPerPixel) + "-bit pixels";
  }
  // Dividing the remaining bytes instead of multiplying colours by 4 cannot overflow. The palette
  // starts after the headers and any masks, not at pixelOffset.
  if (start > bytes.size() || (bytes.size() - start) / 4 < colours) {
    return std::string("the BMP data ends inside its palette (truncated file)");
  }
  std::vector<Bgra> palette(colours);
  for (std::size_t i = 0; i < colours; ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + start + i * 4;
    // Entries are stored B, G, R and a fourth byte; the fourth is ignored and every colour is
    // opaque.
    palette[i] = Bgra{p[0], p[1], p[2], 255};
  }
  return palette;
}

std::optional<std::string> checkEncoding(const BmpHeader& header) {
  const unsigned bpp = header.bitsPerPixel;
  const std::string what = std::to_string(bpp) + "-bit BMP pictures with compression " +
                           std::to_string(header.compression) + " are not supported";
  switch (header.compression) {
    case kBiRgb:
      if (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32) return std::nullopt;
      return what;
    case kBiRle8:
    case kBiRle4:
      if (bpp != (header.compression == kBiRle8 ? 8u : 4u)) return what;
      // A negative height is refused here because readRle always paints from the bottom up.
      if (header.topDown) return std::string("corrupt BMP header: an RLE picture cannot be stored top-down");
      return std::nullopt;
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (bpp == 16 || bpp == 32) return std::nullopt;
      return what;
    default:
      return "BMP compression " + std::to_string(header.compression) + " is not supported";
  }
}

void putLittleEndian(std::string& out, std::size_t at, std::uint32_t value, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) out[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

std::uint8_t overWhite(std::uint8_t colour, std::uint8_t alpha) {
  // Blends the channel over white with rounding: colour 0 at alpha 128 gives (0 + 255*127 +
  // 127)/255 = 127.
  return static_cast<std::uint8_t>((unsigned{colour} * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

}  // namespace

// Only the headers are read; the compression and the data are not checked.
Result<ImageDimensions, std::string> bmpImageSize(std::string_view bytes) {
  auto header = readHeader(bytes);
  if (!header) return header.error();
  const ImageDimensions size{header.value().width, header.value().height};
  if (size.width < 1 || size.height < 1) {
    return "the BMP header declares a size of " + std::to_string(size.width) + " x " + std::to_string(size.height) +
           " pixels";
  }
  return size;
}

Result<Image, std::string> decodeBmp(std::string_view bytes, std::size_t pixelLimit) {
  auto read = readHeader(bytes);
  if (!read) return read.error();
  const BmpHeader& header = read.value();
  // The declared size is checked before anything else is read or allocated.
  if (auto problem = checkImageSize(header.width, header.height, pixelLimit)) {
    return "the BMP picture is refused: " + *problem;
  }
  if (auto problem = checkEncoding(header)) return std::move(*problem);

  // readMasks may move this past the masks of a 40-byte header, and the palette is read from
  // wherever it ends.
  std::size_t afterHeaders = kFileHeaderSize + header.infoSize;
  std::optional<Masks> masks;
  std::vector<Bgra> palette;
  if (header.bitsPerPixel == 16 || header.bitsPerPixel == 32) {
    auto channels = readMasks(bytes, header, afterHeaders);
    if (!channels) return channels.error();
    masks = channels.value();
  } else if (header.bitsPerPixel <= 8) {
    auto readColours = readPalette(bytes, header, afterHeaders);
    if (!readColours) return readColours.error();
    palette = std::move(readColours.value());
  }

  const bool rle = header.compression == kBiRle8 || header.compression == kBiRle4;
  // The layout points into the local masks and palette, which outlive both passes.
  const Layout layout{header, palette, masks ? &*masks : nullptr};
  // First pass: walks the RLE data, or checks the stored row length, with nothing allocated.
  if (auto fault = rle ? readRle(bytes, layout, nullptr) : checkStoredRows(bytes, header)) return std::move(*fault);
  auto made = Image::create(static_cast<int>(header.width), static_cast<int>(header.height),
                            rle ? Bgra{0, 0, 0, 0} : Bgra{}, pixelLimit);
  if (!made) return made.error();
  Image picture = std::move(made.value());
  // Second pass over the same data, now painting into the picture.
  if (auto fault = rle ? readRle(bytes, layout, &picture) : readRows(bytes, layout, picture)) return std::move(*fault);
  return picture;
}

Result<EncodedBmp, std::string> encodeBmp(const Image& image) {
  if (image.empty()) return std::string("cannot encode an empty picture as BMP");
  // 3 bytes per pixel, padded to 4: a width of 5 gives 15 bytes, rounded up to 16.
  const std::uint64_t stride = (static_cast<std::uint64_t>(image.width()) * 3 + 3) / 4 * 4;
  const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(image.height());
  const std::uint64_t fileSize = kFileHeaderSize + kInfoHeaderSize + pixelBytes;
  // The file size field is 32 bits.
  if (fileSize > 0xffffffffu) {
    return "a picture of " + std::to_string(image.width()) + " x " + std::to_string(image.height()) +
           " pixels is too large for a BMP file";
  }

  std::string out;
  // Assigning the whole file at once may throw on a large size; the failure becomes an error
  // message instead.
  try {
    out.assign(static_cast<std::size_t>(fileSize), '\0');
  } catch (...) {
    return std::string("not enough memory to encode a BMP picture");
  }
  out[0] = 'B';
  out[1] = 'M';
  putLittleEndian(out, 2, static_cast<std::uint32_t>(fileSize), 4);
  // Pixels follow the two headers directly at byte 54, since a 24-bit file has no palette.
  putLittleEndian(out, 10, static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize), 4);
  putLittleEndian(out, 14, static_cast<std::uint32_t>(kInfoHeaderSize), 4);
  putLittleEndian(out, 18, static_cast<std::uint32_t>(image.width()), 4);
  putLittleEndian(out, 22, static_cast<std::uint32_t>(image.height()), 4);  // positive: bottom-up
  putLittleEndian(out, 26, 1, 2);                                           // planes
  putLittleEndian(out, 28, 24, 2);                                          // bits per pixel
  putLittleEndian(out, 30, kBiRgb, 4);
  putLittleEndian(out, 34, static_cast<std::uint32_t>(pixelBytes), 4);
  putLittleEndian(out, 38, 2835, 4);  // 72 dots per inch, in dots per metre
  putLittleEndian(out, 42, 2835, 4);

  // The file stores the bottom row first, so file row y comes from picture row height-1-y.
  for (int y = 0; y < image.height(); ++y) {
    const auto row = image.row(image.height() - 1 - y);
    char* p = out.data() + kFileHeaderSize + kInfoHeaderSize + static_cast<std::size_t>(stride) * y;
    for (std::size_t i = 0; i < row.size(); i += 4, p += 3) {
      // Each source pixel is the 4 bytes B, G, R, A, written as B, G, R after blending with its
      // alpha.
      p[0] = static_cast<char>(overWhite(row[i], row[i + 3]));
      p[1] = static_cast<char>(overWhite(row[i + 1], row[i + 3]));
      p[2] = static_cast<char>(overWhite(row[i + 2], row[i + 3]));
    }
  }
  return EncodedBmp{std::move(out)};
}

}  // namespace corvanta
