#include "imaging/jpeg_codec.h"

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it, jerror.h jpeglib.h.
#include <jpeglib.h>
#include <jerror.h>

#include "imaging/image_codec.h"

namespace corvanta {
namespace {

// libjpeg reports an error by calling raiseJpegError, which must not return:
// it longjmps back to the setjmp of the function that made the libjpeg call
// (writePicture, readPicture). A longjmp skips destructors, so those two
// functions keep only trivially destructible locals, everything they make
// lives in a state object owned by their caller, and the callbacks libjpeg
// calls hold no C++ object while they may raise an error. Nothing of this
// crosses our API: callers get a Result.
//
// The first message wins, so that a message set by our own code (a refusal,
// truncated data) is not replaced by the error we make libjpeg raise. It is
// kept in a fixed buffer, as the error path must not allocate.
struct JpegState {
  jpeg_error_mgr errors{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX + 64] = {};
  bool fromLibjpeg = false;  // the message is libjpeg's rather than ours

  void refuse(const char* text) {
    if (message[0] == '\0') std::snprintf(message, sizeof message, "%s", text);
  }
};

JpegState& stateOf(j_common_ptr info) { return *static_cast<JpegState*>(info->client_data); }

[[noreturn]] void raiseJpegError(j_common_ptr info) {
  JpegState& state = stateOf(info);
  if (state.message[0] == '\0') {
    char text[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, text);
    state.refuse(text);
    state.fromLibjpeg = true;
  }
  std::longjmp(state.jump, 1);
}

// libjpeg would print warnings and trace messages on stderr.
void ignoreJpegOutput(j_common_ptr) {}

// Warnings while decoding: libjpeg carries on past damaged compressed data
// and fills the rest of the picture with grey. Those warnings become errors,
// as a floor plan with grey blocks is worse than a clear refusal; harmless
// ones (stray bytes between markers, an unknown JFIF version, a bad ICC
// profile we do not use) are ignored.
void judgeJpegWarning(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_JPEG_EOF:
      raiseJpegError(info);
    default:
      return;
  }
}

void installErrorHandlers(JpegState& state, bool strictWarnings) {
  jpeg_std_error(&state.errors);
  state.errors.error_exit = raiseJpegError;
  state.errors.output_message = ignoreJpegOutput;
  if (strictWarnings) state.errors.emit_message = judgeJpegWarning;
}

// ---- the frame header, read without libjpeg ----

std::uint32_t bigEndian16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 8 |
         static_cast<unsigned char>(bytes[at + 1]);
}

// Walks the markers from the start of the file to the first frame header
// (SOF0 to SOF15, which are C0 to CF but for DHT C4, JPG C8 and DAC CC).
Result<ImageDimensions, std::string> frameSize(std::string_view bytes) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xff ||
      static_cast<unsigned char>(bytes[1]) != 0xd8) {
    return std::string("not a JPEG file (its start-of-image marker is missing)");
  }
  std::size_t at = 2;
  for (;;) {
    if (at >= bytes.size()) return std::string("the JPEG data ends before its frame header (truncated file)");
    // Stray bytes before a marker are skipped, as libjpeg does (with a
    // warning we do not treat as an error), then the 0xFF fill bytes; 0xFF
    // followed by 0 is no marker but more stray bytes.
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) != 0xff) ++at;
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xff) ++at;
    if (at >= bytes.size()) return std::string("the JPEG data ends before its frame header (truncated file)");
    const unsigned marker = static_cast<unsigned char>(bytes[at++]);
    if (marker == 0) continue;
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) continue;  // markers without a segment
    if (marker == 0xd9 || marker == 0xda) return std::string("corrupt JPEG data: no frame header before the image data");
    if (bytes.size() - at < 2) return std::string("the JPEG data ends inside a marker segment (truncated file)");
    const std::uint32_t length = bigEndian16(bytes, at);
    // libjpeg skips application segments (APP0 to APP15), comments and DNL
    // by their length less its own two bytes, which for a length below 2 is
    // nothing: such a segment ends with its length field. Other segments of
    // that length are errors it reports (and ends before the frame header
    // if they come first, as here).
    const bool skipped = (marker >= 0xe0 && marker <= 0xef) || marker == 0xfe || marker == 0xdc;
    if (length < 2 && skipped) {
      at += 2;
      continue;
    }
    if (length < 2) return std::string("corrupt JPEG data: a marker segment is shorter than its length field");
    const bool frameHeader = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frameHeader) {
      if (length < 8 || bytes.size() - at < 7) return std::string("the JPEG frame header is truncated");
      return ImageDimensions{bigEndian16(bytes, at + 5), bigEndian16(bytes, at + 3)};
    }
    if (bytes.size() - at < length) return std::string("the JPEG data ends inside a marker segment (truncated file)");
    at += length;
  }
}

// ---- decoding ----

struct JpegReadState : JpegState {
  jpeg_source_mgr source{};
  std::size_t pixelLimit = 0;
  Image picture;
};

// The whole file is in memory, handed to libjpeg at once: asking for more
// means the file ends early.
void startSource(j_decompress_ptr) {}

boolean refillSource(j_decompress_ptr info) {
  stateOf(reinterpret_cast<j_common_ptr>(info)).refuse("the JPEG data ends early (truncated file)");
  raiseJpegError(reinterpret_cast<j_common_ptr>(info));
}

void skipSource(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& source = *info->src;
  if (static_cast<unsigned long>(count) > source.bytes_in_buffer) refillSource(info);
  source.next_input_byte += count;
  source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void endSource(j_decompress_ptr) {}

// Checks the size libjpeg read, as the authority on what the file declares;
// run before anything is allocated for the pixels. Called between setjmp and
// libjpeg calls, so it must not throw.
bool acceptSize(JpegReadState& state, JDIMENSION width, JDIMENSION height) noexcept {
  try {
    if (auto problem = checkImageSize(width, height, state.pixelLimit)) {
      state.refuse(("the JPEG picture is refused: " + *problem).c_str());
      return false;
    }
    return true;
  } catch (...) {
    state.refuse("not enough memory to decode the JPEG picture");
    return false;
  }
}

bool allocatePicture(JpegReadState& state, JDIMENSION width, JDIMENSION height) noexcept {
  try {
    auto made = Image::create(static_cast<int>(width), static_cast<int>(height), Bgra{}, state.pixelLimit);
    if (!made) {
      state.refuse(made.error().c_str());
      return false;
    }
    state.picture = std::move(made.value());
    return true;
  } catch (...) {
    state.refuse("not enough memory to decode the JPEG picture");
    return false;
  }
}

std::uint8_t scaled(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// Turns a row of C, M, Y, K bytes into blue, green, red, alpha in place.
// Adobe's files store the inks inverted (255 is no ink), others as they are.
void cmykToBgra(std::span<std::uint8_t> row, bool inverted) {
  for (std::size_t i = 0; i + 3 < row.size(); i += 4) {
    unsigned c = row[i], m = row[i + 1], y = row[i + 2], k = row[i + 3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    row[i] = scaled(y, k);
    row[i + 1] = scaled(m, k);
    row[i + 2] = scaled(c, k);
    row[i + 3] = 255;
  }
}

// Whether the data after the first scan header can hold that scan. The
// first scan is sequential or a progressive DC scan (an AC scan first is a
// bogus progression, refused by judgeJpegWarning); with Huffman coding it
// spends at least one bit on every block of its components, the code of the
// block's DC difference. So a file with fewer bits left than those blocks
// cannot be whole, and is refused before libjpeg allocates the picture's
// rows or, for progressive files, coefficients for the whole picture.
// Arithmetic coding can spend less than a bit on a block: there only the
// pixel limit bounds the cost.
bool firstScanFits(const jpeg_decompress_struct& info) {
  if (info.arith_code) return true;
  std::uint64_t blocks = 0;
  for (int i = 0; i < info.comps_in_scan; ++i) {
    const jpeg_component_info& component = *info.cur_comp_info[i];
    blocks += std::uint64_t{component.width_in_blocks} * component.height_in_blocks;
  }
  return blocks <= std::uint64_t{info.src->bytes_in_buffer} * 8 + 8;
}

// The libjpeg calls of a decoding; see JpegState for the rules here.
bool readPicture(jpeg_decompress_struct* info, JpegReadState& state) {
  if (setjmp(state.jump) != 0) return false;
  info->client_data = static_cast<JpegState*>(&state);  // kept by jpeg_create_decompress
  jpeg_create_decompress(info);
  info->src = &state.source;
  jpeg_read_header(info, TRUE);
  if (!acceptSize(state, info->image_width, info->image_height)) return false;
  if (!firstScanFits(*info)) {
    state.refuse("the JPEG data is too short to hold its picture (truncated file)");
    return false;
  }

  // libjpeg-turbo writes blue, green, red, opaque alpha straight from grey,
  // YCbCr and RGB; CMYK comes as it is stored and is converted below.
  const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(info);
  if (info->output_components != 4 || info->output_width != info->image_width ||
      info->output_height != info->image_height) {
    state.refuse("the JPEG pixel format could not be converted to 8-bit BGRA");
    return false;
  }

  if (!allocatePicture(state, info->output_width, info->output_height)) return false;
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = state.picture.row(static_cast<int>(info->output_scanline)).data();
    if (jpeg_read_scanlines(info, &row, 1) != 1) {
      state.refuse("the JPEG data ends early (truncated file)");
      return false;
    }
  }
  if (cmyk) {
    const bool inverted = info->saw_Adobe_marker != 0;
    for (int y = 0; y < state.picture.height(); ++y) cmykToBgra(state.picture.row(y), inverted);
  }
  jpeg_finish_decompress(info);  // reads up to the end-of-image marker
  return true;
}

// Frees libjpeg's structures of a decoding on every path (a structure never
// created is all zeros, which jpeg_destroy accepts).
struct JpegReader {
  jpeg_decompress_struct info{};
  ~JpegReader() { jpeg_destroy_decompress(&info); }
};

// ---- encoding ----

struct JpegWriteState : JpegState {
  jpeg_destination_mgr destination{};
  std::array<JOCTET, 65536> buffer{};
  std::string bytes;
  std::vector<JSAMPLE> row;  // one row of red, green, blue
};

bool appendBytes(std::string& bytes, const JOCTET* data, std::size_t length) noexcept {
  try {
    bytes.append(reinterpret_cast<const char*>(data), length);
    return true;
  } catch (...) {
    return false;
  }
}

JpegWriteState& writeStateOf(j_compress_ptr info) {
  return static_cast<JpegWriteState&>(stateOf(reinterpret_cast<j_common_ptr>(info)));
}

void startDestination(j_compress_ptr info) {
  JpegWriteState& state = writeStateOf(info);
  state.destination.next_output_byte = state.buffer.data();
  state.destination.free_in_buffer = state.buffer.size();
}

void flushDestination(j_compress_ptr info, std::size_t length) {
  JpegWriteState& state = writeStateOf(info);
  if (!appendBytes(state.bytes, state.buffer.data(), length)) {
    state.refuse("not enough memory for the JPEG data");
    raiseJpegError(reinterpret_cast<j_common_ptr>(info));
  }
}

boolean emptyDestination(j_compress_ptr info) {
  flushDestination(info, writeStateOf(info).buffer.size());  // libjpeg calls this with the buffer full
  startDestination(info);
  return TRUE;
}

void endDestination(j_compress_ptr info) {
  JpegWriteState& state = writeStateOf(info);
  flushDestination(info, state.buffer.size() - state.destination.free_in_buffer);
}

std::uint8_t overWhite(std::uint8_t colour, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((unsigned{colour} * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// The libjpeg calls of an encoding; see JpegState for the rules here.
bool writePicture(jpeg_compress_struct* info, JpegWriteState& state, const Image& image, int quality) {
  if (setjmp(state.jump) != 0) return false;
  info->client_data = static_cast<JpegState*>(&state);  // kept by jpeg_create_compress
  jpeg_create_compress(info);
  info->dest = &state.destination;
  info->image_width = static_cast<JDIMENSION>(image.width());
  info->image_height = static_cast<JDIMENSION>(image.height());
  info->input_components = 3;
  info->in_color_space = JCS_RGB;
  jpeg_set_defaults(info);
  jpeg_set_quality(info, quality, TRUE);
  for (int i = 0; i < info->num_components; ++i) {
    info->comp_info[i].h_samp_factor = 1;
    info->comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(info, TRUE);
  while (info->next_scanline < info->image_height) {
    const auto source = image.row(static_cast<int>(info->next_scanline));
    JSAMPLE* out = state.row.data();
    for (std::size_t i = 0; i < source.size(); i += 4, out += 3) {
      out[0] = overWhite(source[i + 2], source[i + 3]);
      out[1] = overWhite(source[i + 1], source[i + 3]);
      out[2] = overWhite(source[i], source[i + 3]);
    }
    JSAMPROW row = state.row.data();
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
  return true;
}

struct JpegWriter {
  jpeg_compress_struct info{};
  ~JpegWriter() { jpeg_destroy_compress(&info); }
};

}  // namespace

Result<ImageDimensions, std::string> jpegImageSize(std::string_view bytes) {
  auto size = frameSize(bytes);
  if (size.ok() && (size.value().width < 1 || size.value().height < 1)) {
    return "the JPEG frame header declares a size of " + std::to_string(size.value().width) + " x " +
           std::to_string(size.value().height) + " pixels";
  }
  return size;
}

Result<EncodedJpeg, std::string> encodeJpeg(const Image& image, int quality) {
  if (image.empty()) return std::string("cannot encode an empty picture as JPEG");
  if (quality < 1 || quality > 100) return "JPEG quality " + std::to_string(quality) + " is outside 1 to 100";
  if (image.width() > JPEG_MAX_DIMENSION || image.height() > JPEG_MAX_DIMENSION) {
    return "a picture of " + std::to_string(image.width()) + " x " + std::to_string(image.height()) +
           " pixels is too large for a JPEG file (at most " + std::to_string(JPEG_MAX_DIMENSION) + " per side)";
  }

  JpegWriteState state;
  try {
    state.row.resize(static_cast<std::size_t>(image.width()) * 3);
  } catch (...) {
    return std::string("not enough memory to encode a JPEG picture");
  }
  state.destination.init_destination = startDestination;
  state.destination.empty_output_buffer = emptyDestination;
  state.destination.term_destination = endDestination;
  installErrorHandlers(state, false);
  JpegWriter writer;
  writer.info.err = &state.errors;
  if (!writePicture(&writer.info, state, image, quality)) {
    return "cannot encode the JPEG picture: " + std::string(state.message);
  }
  return EncodedJpeg{std::move(state.bytes)};
}

Result<Image, std::string> decodeJpeg(std::string_view bytes, std::size_t pixelLimit) {
  if (bytes.size() < 3 || bytes.substr(0, 3) != "\xff\xd8\xff") {
    return std::string("not a JPEG file (its start-of-image marker is missing)");
  }
  // The size from the frame header, before libjpeg is involved: libjpeg has
  // its own limit of 65500 per side, and a picture over ours is refused with
  // our message. When the header cannot be found libjpeg reports the fault.
  if (const auto declared = frameSize(bytes); declared.ok()) {
    if (auto problem = checkImageSize(declared.value().width, declared.value().height, pixelLimit)) {
      return "the JPEG picture is refused: " + *problem;
    }
  }

  JpegReadState state;
  state.pixelLimit = pixelLimit;
  state.source.next_input_byte = reinterpret_cast<const JOCTET*>(bytes.data());
  state.source.bytes_in_buffer = bytes.size();
  state.source.init_source = startSource;
  state.source.fill_input_buffer = refillSource;
  state.source.skip_input_data = skipSource;
  state.source.resync_to_restart = jpeg_resync_to_restart;
  state.source.term_source = endSource;
  installErrorHandlers(state, true);
  JpegReader reader;
  reader.info.err = &state.errors;
  if (!readPicture(&reader.info, state)) {
    if (state.fromLibjpeg) return "invalid JPEG data: " + std::string(state.message);
    return std::string(state.message);
  }
  return std::move(state.picture);
}

}  // namespace corvanta
