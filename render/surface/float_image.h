// A view over a row-major float RGB pixel buffer, the working format of synthetic images,
// and the colour type the drawing kit paints with.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "engine/base/failure.h"

namespace tsy {

// An RGB colour with channels nominally in 0-1.
using Rgb = std::array<double, 3>;

// Pixels are 3 floats (red, green, blue) per pixel, row-major from the top-left; the view
// does not own them.
struct FloatImageView {
  float* rgb = nullptr;
  int width = 0;
  int height = 0;

  // A view over a whole buffer that must hold at least width x height x 3 values.
  static FloatImageView over(std::vector<float>& pixels, int width, int height) {
    if (width < 0 || height < 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
      throw InternalFault("FloatImageView: buffer smaller than width x height x 3");
    }
    return {pixels.data(), width, height};
  }

  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  float* at(int x, int y) const {
    return rgb + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  }
};

// A pixel box with exclusive upper ends: x0 <= x < x1, y0 <= y < y1.
struct PixelBox {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;

  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool operator==(const PixelBox&) const = default;
};

// The smallest box holding both; an empty box adds nothing.
inline PixelBox unite(const PixelBox& a, const PixelBox& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {a.x0 < b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 > b.x1 ? a.x1 : b.x1,
          a.y1 > b.y1 ? a.y1 : b.y1};
}

}  // namespace tsy
