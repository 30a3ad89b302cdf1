// Rows of pixels between the formats a figure passes through: float RGB, Cairo's
// premultiplied native-endian ARGB words and canvas RGBA bytes. These loops touch every
// pixel of every figure, so they are written to vectorise.
#pragma once

#include <cstdint>

namespace tsy {

// count float RGB pixels to opaque ARGB words (the float-to-byte rule of floatChannelByte).
void floatRgbToArgbRow(const float* rgb, std::uint32_t* argb, int count);

// count ARGB words to RGBA bytes, undoing the premultiplication of translucent pixels.
void argbToRgbaRow(const std::uint32_t* argb, std::uint8_t* rgba, int count);

}  // namespace tsy
