// Rows of pixels between the formats a figure passes through: float RGB, Cairo's
// premultiplied native-endian ARGB words and canvas RGBA bytes. These loops touch every
// pixel of every figure, so they are written to vectorise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tsy {

// count float RGB pixels to opaque ARGB words (the float-to-byte rule of floatChannelByte).
void floatRgbToArgbRow(const float* rgb, std::uint32_t* argb, int count);

// count ARGB words to RGBA bytes, undoing the premultiplication of translucent pixels.
void argbToRgbaRow(const std::uint32_t* argb, std::uint8_t* rgba, int count);

// count indices to the words of a colour table; indices past the table take its last word
// (the table is not empty).
void indexedToArgb(const std::uint16_t* index, std::span<const std::uint32_t> table, std::uint32_t* argb,
                   std::size_t count);

// The same for count pixels where they lie: 4 * count bytes of ARGB words become RGBA bytes.
void argbToRgbaInPlace(std::uint8_t* pixels, std::size_t count);

}  // namespace tsy
