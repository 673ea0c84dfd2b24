// How fast the picture codecs are on a floor plan of 2000 x 1500 pixels
// (white, dark walls, coloured rooms, as plans imported into a survey look):
// encoding and decoding PNG (level 5), JPEG (quality 85) and BMP, decoding
// GIF and TIFF files made by giflib and libtiff, and libpng alone encoding
// the same pixels at level 5, so that the cost of our PNG wrapper shows.
// Reports megapixels per second and the size of each file.
#include <benchmark/benchmark.h>

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "imaging/bmp_codec.h"
#include "imaging/gif_codec.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"
#include "imaging/tiff_codec.h"

namespace {

using corvanta::Bgra;
using corvanta::Image;

// The plan is 2000 x 1500 pixels, or 3 megapixels, which is what reportPixels uses to compute the
// rate.
constexpr int kWidth = 2000;
constexpr int kHeight = 1500;

// Every setup or codec failure ends the process with status 1, so no benchmark goes on with a
// missing file or picture.
void fail(const std::string& message) {
  std::fprintf(stderr, "image_codec_bench: %s\n", message.c_str());
  std::exit(1);
}

// Right and bottom are exclusive, and the rectangle is clipped to the image. A rectangle that is
// empty or lies wholly outside the image draws nothing.
void fillRectangle(Image& image, int left, int top, int right, int bottom, Bgra colour) {
  for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x) image.setPixel(x, y, colour);
  }
}

// Rooms on a grid, each a light colour, walls 4 pixels thick with a door
// gap, a few thin diagonal lines (furniture, dimension lines). Nothing
// random: every run measures the same picture.
Image makeFloorPlan() {
  auto made = Image::create(kWidth, kHeight, Bgra::rgb(255, 255, 255));
  if (!made) fail(made.error());
  Image plan = std::move(made.value());
  const Bgra roomColours[] = {Bgra::rgb(255, 240, 200), Bgra::rgb(220, 240, 255), Bgra::rgb(225, 250, 225),
                              Bgra::rgb(250, 225, 240), Bgra::rgb(255, 255, 255)};
  const Bgra wall = Bgra::rgb(40, 40, 48);
  constexpr int kRoom = 250;
  // Rooms of 250 pixels tile the plan exactly, 8 columns by 6 rows.
  for (int row = 0; row * kRoom < kHeight; ++row) {
    for (int column = 0; column * kRoom < kWidth; ++column) {
      const int left = column * kRoom, top = row * kRoom;
      // The room colour index is (row * 3 + column) % 5. For example, row 1, column 2 gives 5 % 5
      // = 0, so neighbouring rows are shifted by three colours.
      fillRectangle(plan, left, top, left + kRoom, top + kRoom, roomColours[(row * 3 + column) % 5]);
      // Each room draws only its own top and left walls, 4 pixels thick. The plan's right and
      // bottom edges get their walls after the loop.
      fillRectangle(plan, left, top, left + kRoom, top + 4, wall);
      fillRectangle(plan, left, top, left + 4, top + kRoom, wall);
      // Pixels 100 to 159 of the top wall are painted back in the room colour.
      fillRectangle(plan, left + 100, top, left + 160, top + 4, roomColours[(row * 3 + column) % 5]);  // door
    }
  }
  for (int i = 0; i < 20; ++i) {
    for (int t = 0; t < 400; ++t) {
      const int x = 60 + i * 97 + t, y = 30 + (i * 71) % 1000 + t / 2;
      if (plan.contains(x, y)) plan.setPixel(x, y, Bgra::rgb(90, 90, 200));
    }
  }
  fillRectangle(plan, kWidth - 4, 0, kWidth, kHeight, wall);
  fillRectangle(plan, 0, kHeight - 4, kWidth, kHeight, wall);
  return plan;
}

const Image& floorPlan() {
  // The plan is built once, on first use, and shared by all benchmarks, so drawing it is never
  // part of a measured time.
  static const Image plan = makeFloorPlan();
  return plan;
}

void reportPixels(benchmark::State& state, std::size_t fileBytes) {
  // A kIsRate counter is divided by the elapsed seconds. Iterations times 3 megapixels therefore
  // becomes megapixels per second.
  state.counters["Mpixel_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                      benchmark::Counter::kIsRate);
  state.counters["file_KiB"] = static_cast<double>(fileBytes) / 1024.0;
}

template <typename Encoded>
std::string bytesOrFail(corvanta::Result<Encoded, std::string>&& encoded) {
  if (!encoded) fail(encoded.error());
  return std::move(encoded.value().bytes);
}

// ---- files made by giflib and libtiff ----

int appendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  // UserData is the std::string passed to EGifOpen. Returning the full length tells giflib that
  // every byte was written.
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

// The plan has few colours: each gets a palette entry.
std::string makeGif(const Image& plan) {
  // Palette indexes are given in order of first appearance. The key packs red, green and blue into
  // 24 bits, and alpha is ignored.
  std::map<std::uint32_t, int> indexes;
  std::vector<GifColorType> colours;
  std::vector<GifPixelType> pixels;
  pixels.reserve(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Bgra p = plan.pixel(x, y);
      const std::uint32_t key = std::uint32_t{p.r} << 16 | std::uint32_t{p.g} << 8 | p.b;
      // try_emplace inserts only keys not seen before, each with the next free index. `added` says
      // whether a palette entry must be appended.
      auto [found, added] = indexes.try_emplace(key, static_cast<int>(colours.size()));
      if (added) colours.push_back(GifColorType{p.r, p.g, p.b});
      pixels.push_back(static_cast<GifPixelType>(found->second));
    }
  }
  if (colours.size() > 256) fail("the floor plan has more than 256 colours");
  // GifMakeMapObject accepts only a power-of-two colour count, so the palette is padded up with
  // zeroed entries; 7 colours become 8. The minimum of 2 keeps even a one-colour plan valid.
  colours.resize(std::bit_ceil(std::max<std::size_t>(colours.size(), 2)));
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, appendGifBytes, &error);
  if (gif == nullptr) fail("giflib cannot start a file");
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  // These calls write an 8-bit screen with background index 0 and the global colour map, then one
  // full-size, non-interlaced image with no local map. The && stops at the first failure.
  bool written = EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map) != GIF_ERROR &&
                 EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) != GIF_ERROR;
  // Rows are written top to bottom, and the loop stops at the first row giftib rejects.
  for (int y = 0; written && y < kHeight; ++y) {
    written = EGifPutLine(gif, pixels.data() + static_cast<std::size_t>(y) * kWidth, kWidth) != GIF_ERROR;
  }
  // The file is always closed, even after a failed write, so the handle is released before the map
  // is freed.
  if (EGifCloseFile(gif, &error) == GIF_ERROR) written = false;
  GifFreeMapObject(map);
  if (!written) fail("giflib cannot write the floor plan");
  return bytes;
}

// This is an in-memory file for libtiff's client callbacks: a growable byte buffer with a current
// position.
struct MemoryFile {
  std::string bytes;
  std::uint64_t offset = 0;
};

MemoryFile& fileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

// Reads are clamped to the bytes left after the offset. An offset at or past the end gives a count
// of 0.
tmsize_t readMemory(thandle_t handle, void* data, tmsize_t length) {
  MemoryFile& file = fileOf(handle);
  const std::size_t count =
      file.offset >= file.bytes.size() ? 0 : std::min(static_cast<std::size_t>(length), file.bytes.size() - file.offset);
  std::memcpy(data, file.bytes.data() + file.offset, count);
  file.offset += count;
  return static_cast<tmsize_t>(count);
}

// A write past the end grows the buffer. resize zero-fills any gap between the old end and the
// offset.
tmsize_t writeMemory(thandle_t handle, void* data, tmsize_t length) {
  MemoryFile& file = fileOf(handle);
  const auto count = static_cast<std::size_t>(length);
  if (file.offset + count > file.bytes.size()) file.bytes.resize(file.offset + count);
  std::memcpy(file.bytes.data() + file.offset, data, count);
  file.offset += count;
  return length;
}

// SEEK_SET and SEEK_CUR are handled directly, and any other `whence` counts from the end of the
// buffer. An offset past the end is allowed, and the next write extends the buffer.
toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
  MemoryFile& file = fileOf(handle);
  file.offset = whence == SEEK_SET ? offset : whence == SEEK_CUR ? file.offset + offset : file.bytes.size() + offset;
  return file.offset;
}

// Closing does nothing; the buffer belongs to the caller's MemoryFile.
int closeMemory(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return fileOf(handle).bytes.size(); }
// Returning 0 tells libtiff the file cannot be mapped, so it reads through readMemory instead.
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

// RGB, LZW-compressed in strips of 16 rows: what image editors write.
std::string makeTiff(const Image& plan) {
  MemoryFile file;
  TIFF* tiff = TIFFClientOpen("plan", "w", &file, readMemory, writeMemory, seekMemory, closeMemory, memorySize,
                              mapNothing, unmapNothing);
  if (tiff == nullptr) fail("libtiff cannot start a file");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // At 16 rows per strip, 1500 rows make 94 strips, the last holding 12 rows.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
  bool written = true;
  for (int y = 0; written && y < kHeight; ++y) {
    // Source rows hold 4 bytes per pixel in blue, green, red, alpha order. Bytes 2, 1 and 0 are
    // copied to make RGB, and alpha is dropped.
    const auto source = plan.row(y);
    for (std::size_t x = 0; x < static_cast<std::size_t>(kWidth); ++x) {
      row[x * 3] = source[x * 4 + 2];
      row[x * 3 + 1] = source[x * 4 + 1];
      row[x * 3 + 2] = source[x * 4];
    }
    // TIFFWriteScanline returns 1 on success, and the loop stops at the first row that fails.
    written = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  // TIFFClose writes any pending strip and the directory, so file.bytes is complete only after it.
  TIFFClose(tiff);
  if (!written) fail("libtiff cannot write the floor plan");
  return file.bytes;
}

// ---- the benchmarks ----

void BM_EncodePng(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) size = bytesOrFail(corvanta::encodePng(floorPlan(), 5)).size();
  reportPixels(state, size);
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

// libpng alone, RGB rows prepared beforehand (our wrapper hands libpng the
// BGRA rows and lets it drop alpha and swap the colours), level 5.
void collectPng(png_structp png, png_bytep data, std::size_t length) {
  // The io pointer is the std::string given to png_set_write_fn.
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

bool writeWithLibpng(png_structp png, png_infop info, png_bytepp rows) {
  // On an error libpng jumps back to this setjmp, which then returns nonzero. The function then
  // reports false instead of carrying on.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 5);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

void BM_EncodePngLibpngBaseline(benchmark::State& state) {
  // The BGRA-to-RGB conversion runs once, before the timing loop, so only libpng's own work is
  // measured.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  std::vector<png_bytep> rows(kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const auto source = floorPlan().row(y);
    std::uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * kWidth * 3;
    rows[static_cast<std::size_t>(y)] = out;
    for (std::size_t x = 0; x < static_cast<std::size_t>(kWidth); ++x) {
      out[x * 3] = source[x * 4 + 2];
      out[x * 3 + 1] = source[x * 4 + 1];
      out[x * 3 + 2] = source[x * 4];
    }
  }
  std::size_t size = 0;
  for (auto _ : state) {
    std::string bytes;
    // Each iteration creates and destroys its own libpng structures, so their setup is part of the
    // measured time.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, collectPng, flushNothing);
    const bool written = writeWithLibpng(png, info, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!written) fail("libpng cannot write the floor plan");
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  reportPixels(state, size);
}
BENCHMARK(BM_EncodePngLibpngBaseline)->Unit(benchmark::kMillisecond);

void BM_EncodeJpeg(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) size = bytesOrFail(corvanta::encodeJpeg(floorPlan(), 85)).size();
  reportPixels(state, size);
}
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMillisecond);

void BM_EncodeBmp(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) size = bytesOrFail(corvanta::encodeBmp(floorPlan())).size();
  reportPixels(state, size);
}
BENCHMARK(BM_EncodeBmp)->Unit(benchmark::kMillisecond);

template <typename Decoder>
void runDecoder(benchmark::State& state, const std::string& file, Decoder decode) {
  for (auto _ : state) {
    auto decoded = decode(file, corvanta::kDefaultDecodePixelLimit);
    if (!decoded) fail(decoded.error());
    benchmark::DoNotOptimize(decoded.value().bytes().data());
  }
  reportPixels(state, file.size());
}

void BM_DecodePng(benchmark::State& state) {
  // The file is encoded once, on the first run, and never timed; the JPEG and BMP decoders are set
  // up the same way.
  static const std::string file = bytesOrFail(corvanta::encodePng(floorPlan(), 5));
  runDecoder(state, file, corvanta::decodePng);
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg(benchmark::State& state) {
  static const std::string file = bytesOrFail(corvanta::encodeJpeg(floorPlan(), 85));
  runDecoder(state, file, corvanta::decodeJpeg);
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

void BM_DecodeBmp(benchmark::State& state) {
  static const std::string file = bytesOrFail(corvanta::encodeBmp(floorPlan()));
  runDecoder(state, file, corvanta::decodeBmp);
}
BENCHMARK(BM_DecodeBmp)->Unit(benchmark::kMillisecond);

void BM_DecodeGif(benchmark::State& state) {
  // The GIF and TIFF inputs come from giflib and libtiff rather than from the codecs under test.
  static const std::string file = makeGif(floorPlan());
  runDecoder(state, file, corvanta::decodeGif);
}
BENCHMARK(BM_DecodeGif)->Unit(benchmark::kMillisecond);

void BM_DecodeTiff(benchmark::State& state) {
  static const std::string file = makeTiff(floorPlan());
  runDecoder(state, file, corvanta::decodeTiff);
}
BENCHMARK(BM_DecodeTiff)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
