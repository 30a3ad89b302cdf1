// Float RGB raster data (3 values per pixel, nominal range 0-1) and its one conversion to bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/scene/drawing_surface.h"

namespace tsy {

// Red, green, blue floats per pixel, row-major from the top-left pixel; the width and
// height travel beside it in the record that holds it.
using FloatImage = std::vector<float>;

// One channel as a byte: values in (0, 1) become round(v * 255) with ties up, 1 and above
// 255, and 0, negatives and not-a-number 0. Inline: figures convert millions of channels.
inline std::uint8_t floatChannelByte(float v) {
  if (!(v > 0)) return 0;  // also not-a-number
  if (v >= 1) return 255;
  // A float times 255 is exact in a double, and so is adding 0.5 below 2^21: truncating the
  // sum is exactly roundHalfUp here, without its general-case branches.
  return static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(v) * 255.0 + 0.5));
}

// True when rgb holds exactly width * height * 3 values (and neither size is negative).
bool matchesPixelCount(const FloatImage& rgb, int width, int height);

// The RGBA image of a float image, alpha 255. Throws InternalFault when the value count
// does not match the size; callers that take untrusted records check matchesPixelCount first.
RgbaImage toRgbaImage(std::span<const float> rgb, int width, int height);

}  // namespace tsy
