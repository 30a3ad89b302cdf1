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
// 255, and 0, negatives and not-a-number 0.
std::uint8_t floatChannelByte(float v);

// True when rgb holds exactly width * height * 3 values (and neither size is negative).
bool matchesPixelCount(const FloatImage& rgb, int width, int height);

// The RGBA image of a float image, alpha 255. Throws InternalFault when the value count
// does not match the size; callers that take untrusted records check matchesPixelCount first.
RgbaImage toRgbaImage(std::span<const float> rgb, int width, int height);

}  // namespace tsy
