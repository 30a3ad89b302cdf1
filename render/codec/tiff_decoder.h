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

// Receives a TIFF's rows as they are decoded, for callers that keep only what they derive from
// them (the full RGBA of a 40-megapixel image would be 160 MB).
class TiffRowSink {
 public:
  virtual ~TiffRowSink() = default;
  // The image's size, bit depth, channels and dpi (rgba and grey empty), once, after the header
  // is checked and before any pixel memory is taken; may throw to stop the decoding.
  virtual void begin(const BaselineTiffImage& facts) = 0;
  // Row y from the top: the full-precision grey values and the 8-bit red, green and blue bytes
  // the RGBA form holds (3 per pixel). The spans are valid during the call only.
  virtual void row(std::uint32_t y, std::span<const float> grey, std::span<const std::uint8_t> rgb) = 0;
};

// As decodeBaselineTiff, handing the rows to the sink; the answer holds no pixels.
std::optional<BaselineTiffImage> decodeBaselineTiffRows(std::span<const std::uint8_t> bytes, TiffRowSink& sink);

}  // namespace tsy
