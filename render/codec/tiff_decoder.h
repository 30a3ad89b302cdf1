// Pixels of measured-data TIFFs: baseline 8- and 16-bit grey or RGB, uncompressed or Deflate,
// with or without horizontal differencing. Anything it cannot read exactly it refuses by name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tsy {

// A decoded TIFF: 8-bit RGBA for display and full-precision luminance for measurement.
struct BaselineTiffImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  std::vector<float> grey;  // 0-1 per pixel
  std::uint32_t bitDepth = 0;
  std::uint32_t channels = 0;  // samples per pixel
  std::optional<std::uint32_t> dpi;
};

// Nothing for bytes that are not a TIFF (or lack size or strips); Failure for a TIFF it cannot read.
std::optional<BaselineTiffImage> decodeBaselineTiff(std::span<const std::uint8_t> bytes);

}  // namespace tsy
