#include "render/surface/pixel_transfer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "render/scene/float_image.h"

namespace tsy {

static_assert(std::endian::native == std::endian::little, "RGBA words are written in little-endian order");

void floatRgbToArgbRow(const float* rgb, std::uint32_t* argb, int count) {
  // Channels to bytes in one flat pass (which vectorises, unlike a loop over 3-float
  // pixels), then bytes to words, a piece of the row at a time.
  constexpr int kPiece = 512;
  std::uint8_t bytes[3 * kPiece];
  for (int start = 0; start < count; start += kPiece) {
    const int n = std::min(kPiece, count - start);
    const float* src = rgb + 3 * static_cast<std::ptrdiff_t>(start);
    for (int i = 0; i < 3 * n; ++i) bytes[i] = floatChannelByte(src[i]);
    // Opaque pixels: premultiplying by alpha 255 leaves the channels as they are.
    std::uint32_t* dst = argb + start;
    for (int i = 0; i < n; ++i) {
      dst[i] = 0xFF000000u | static_cast<std::uint32_t>(bytes[3 * i]) << 16 |
               static_cast<std::uint32_t>(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    }
  }
}

void argbToRgbaRow(const std::uint32_t* argb, std::uint8_t* rgba, int count) {
  // Figures are opaque almost everywhere: the row is first swizzled as if it were, and only
  // a row with some translucent pixel is redone with the division.
  std::uint32_t alphas = 0xFF000000u;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t px = argb[i];
    alphas &= px;
    const std::uint32_t word = (px >> 16 & 0xFFu) | (px & 0xFF00u) | (px & 0xFFu) << 16 | (px & 0xFF000000u);
    std::memcpy(rgba + 4 * static_cast<std::ptrdiff_t>(i), &word, 4);
  }
  if (alphas == 0xFF000000u) return;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t px = argb[i];
    const std::uint32_t a = px >> 24;
    if (a == 255) continue;
    std::uint8_t* out = rgba + 4 * static_cast<std::ptrdiff_t>(i);
    const auto unpremultiply = [a](std::uint32_t c) {
      return a == 0 ? std::uint8_t{0} : static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
    };
    out[0] = unpremultiply(px >> 16 & 0xFFu);
    out[1] = unpremultiply(px >> 8 & 0xFFu);
    out[2] = unpremultiply(px & 0xFFu);
    out[3] = static_cast<std::uint8_t>(a);
  }
}

void indexedToArgb(const std::uint16_t* index, std::span<const std::uint32_t> table, std::uint32_t* argb,
                   std::size_t count) {
  const std::size_t last = table.size() - 1;
  for (std::size_t i = 0; i < count; ++i) argb[i] = table[std::min<std::size_t>(index[i], last)];
}

void argbToRgbaInPlace(std::uint8_t* pixels, std::size_t count) {
  // A piece at a time: opaque pieces (almost all of a figure) swizzle in a loop that
  // vectorises; a piece with some translucent pixel takes the division, pixel by pixel.
  constexpr std::size_t kPiece = 1024;
  for (std::size_t start = 0; start < count; start += kPiece) {
    const std::size_t n = std::min(kPiece, count - start);
    std::uint8_t* bytes = pixels + 4 * start;
    std::uint32_t words[kPiece];
    std::memcpy(words, bytes, 4 * n);
    std::uint32_t alphas = 0xFF000000u;
    for (std::size_t i = 0; i < n; ++i) alphas &= words[i];
    if (alphas == 0xFF000000u) {
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t px = words[i];
        words[i] = (px >> 16 & 0xFFu) | (px & 0xFF00u) | (px & 0xFFu) << 16 | (px & 0xFF000000u);
      }
      std::memcpy(bytes, words, 4 * n);
    } else {
      argbToRgbaRow(words, bytes, static_cast<int>(n));
    }
  }
}

}  // namespace tsy
