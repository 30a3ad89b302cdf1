// Float RGB raster data (3 values per pixel, nominal range 0-1) and its one conversion to bytes.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "render/scene/drawing_surface.h"

namespace tsy {

// Red, green, blue floats per pixel, row-major from the top-left pixel; the width and
// height travel beside it in the record that holds it.
using FloatImage = std::vector<float>;

// One channel as a byte: values in (0, 1) become round(v * 255) with ties up, 1 and above
// 255, and 0, negatives and not-a-number 0. Inline and without branches: figures convert
// millions of channels, and loops over it vectorise.
inline std::uint8_t floatChannelByte(float v) {
  // The clamp works on the bit pattern, where positive floats order like integers and
  // negative ones (sign bit set) lie below zero: integer selects vectorise where float
  // comparisons, which may trap on not-a-number, do not.
  std::int32_t bits = std::bit_cast<std::int32_t>(v);
  const std::int32_t number = -static_cast<std::int32_t>(bits <= 0x7F800000);  // all ones unless not-a-number
  bits = std::max(bits & number, 0);    // negatives, zeros and not-a-number to 0
  bits = std::min(bits, 0x3F800000);    // 1 and above, infinity included, to 1
  // A float times 255 is exact in a double, and so is adding 0.5 below 2^21: truncating the
  // sum is exactly roundHalfUp here, without its general-case branches.
  return static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(std::bit_cast<float>(bits)) * 255.0 + 0.5));
}

// True when rgb holds exactly width * height * 3 values (and neither size is negative).
bool matchesPixelCount(const FloatImage& rgb, int width, int height);

// The RGBA image of a float image, alpha 255. Throws InternalFault when the value count
// does not match the size; callers that take untrusted records check matchesPixelCount first.
RgbaImage toRgbaImage(std::span<const float> rgb, int width, int height);

// True when pixels hold exactly width * height indices and a palette of whole colours, at
// least one.
bool matchesPixelCount(const IndexedPixels& pixels, int width, int height);

// The RGBA image of indexed pixels, alpha 255, each colour converted as the floats would be.
// Throws InternalFault when matchesPixelCount does not hold.
RgbaImage toRgbaImage(const IndexedPixels& pixels, int width, int height);

}  // namespace tsy
