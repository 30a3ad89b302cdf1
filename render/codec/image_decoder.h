// Decoding of imported PNG and JPEG files into 8-bit RGBA through libpng and libjpeg-turbo,
// with the size limit checked from the file header before any pixel memory is taken.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tsy {

// An imported image as 8-bit RGBA, row-major from the top-left pixel.
struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Largest image any decoder accepts.
inline constexpr std::uint64_t kMaxImagePixels = 40'000'000;

// Throws the "more than 40 million pixels" failure when width x height exceeds the limit.
void requireImageWithinLimit(std::uint64_t width, std::uint64_t height);

// 16-bit PNGs are scaled to 8 bits; gamma chunks are ignored (pixels come as stored).
DecodedImage decodePng(std::span<const std::uint8_t> bytes);

// Greyscale, YCbCr and (Adobe) CMYK JPEGs; a truncated file fails rather than being padded.
DecodedImage decodeJpeg(std::span<const std::uint8_t> bytes);

// PNG or JPEG by signature; anything else fails with the "cannot read this image" message.
DecodedImage decodeImage(std::span<const std::uint8_t> bytes);

}  // namespace tsy
