// Image pixels as indices into a colour table: how a tone-mapped field is held, in a sixth of
// the bytes of float RGB, with one index plane shared by the palettes that show it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tsy {

struct IndexedPixels {
  std::shared_ptr<const std::vector<std::uint16_t>> index{};  // width * height, row-major
  std::vector<float> palette{};  // red, green, blue floats per colour; indices past it take the last
};

}  // namespace tsy
