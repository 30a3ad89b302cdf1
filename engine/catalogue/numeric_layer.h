// NumericLayer: one named array of the numbers that define a dataset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tsy {

// The element type is part of a layer's identity: hashes and project files record it.
using LayerData = std::variant<std::vector<float>, std::vector<double>, std::vector<std::int32_t>>;

// A named array, row-major, shape slowest first (an image is {height, width}).
struct NumericLayer {
  std::string name;
  std::vector<std::int64_t> shape;
  LayerData data;
  std::optional<std::string> unit;
};

// "f32", "f64" or "i32".
inline const char* layerTypeTag(const LayerData& data) {
  switch (data.index()) {
    case 0: return "f32";
    case 1: return "f64";
    default: return "i32";
  }
}

}  // namespace tsy
