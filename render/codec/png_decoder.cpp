// PNG import through libpng. libpng reports errors by longjmp, so every libpng call sits in
// a function whose locals are plain values; C++ objects live only in the caller.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "engine/base/failure.h"
#include "render/codec/byte_io.h"
#include "render/codec/decode_messages.h"
#include "render/codec/image_decoder.h"

namespace tsy {

namespace {

struct MemorySource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
  if (length > source->size - source->pos) png_error(png, "truncated");
  std::memcpy(out, source->data + source->pos, length);
  source->pos += length;
}

void ignoreWarning(png_structp, png_const_charp) {}

// Deflate cannot shrink data by more than about 1032:1.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// True when the file's IDAT chunks are too few bytes to hold the pixels its header promises;
// checked before libpng allocates for a header that lies.
bool idatTooSmall(const ByteReader& in, std::uint32_t width, std::uint32_t height) {
  static constexpr std::uint64_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};
  const std::uint8_t depth = in.u8(24);
  const std::uint8_t colourType = in.u8(25);
  const std::uint64_t channels = colourType < 7 ? kChannels[colourType] : 0;
  if (channels == 0) return false;  // libpng refuses the colour type itself
  const std::uint64_t pixelBytes = (std::uint64_t{width} * height * channels * depth + 7) / 8;
  std::uint64_t idat = 0;
  for (std::uint64_t at = 8; in.has(at, 8);) {
    const std::uint32_t length = in.u32(at);
    if (std::memcmp(in.slice(at + 4, 4).data(), "IDAT", 4) == 0) idat += length;
    at += 12 + std::uint64_t{length};
  }
  return idat * kMaxDeflateRatio < pixelBytes;
}

// Reads the header and sets the transforms that give 8-bit RGBA. False when libpng fails.
bool readHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height, png_size_t* rowBytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  *rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool readRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

}  // namespace

DecodedImage decodePng(std::span<const std::uint8_t> bytes) {
  const std::string unreadable(decode_messages::kUnreadable);
  // Signature, then IHDR: the size is known before libpng allocates anything.
  const ByteReader in(bytes, true, unreadable);
  if (in.size() < 33 || in.u32(8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) throw Failure(unreadable);
  requireImageWithinLimit(in.u32(16), in.u32(20));
  if (idatTooSmall(in, in.u32(16), in.u32(20))) throw Failure(unreadable);

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
  if (png == nullptr) throw InternalFault("png_create_read_struct failed");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw InternalFault("png_create_info_struct failed");
  }
  struct Release {
    png_structp* png;
    png_infop* info;
    ~Release() { png_destroy_read_struct(png, info, nullptr); }
  } release{&png, &info};

  MemorySource source{bytes.data(), bytes.size(), 0};
  png_set_read_fn(png, &source, readFromMemory);

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  png_size_t rowBytes = 0;
  if (!readHeader(png, info, &width, &height, &rowBytes)) throw Failure(unreadable);
  requireImageWithinLimit(width, height);
  if (width == 0 || height == 0 || rowBytes != std::size_t{width} * 4) throw Failure(unreadable);

  DecodedImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  std::vector<png_bytep> rows(height);
  for (std::size_t y = 0; y < height; ++y) rows[y] = image.rgba.data() + y * rowBytes;
  if (!readRows(png, rows.data())) throw Failure(unreadable);
  return image;
}

}  // namespace tsy
