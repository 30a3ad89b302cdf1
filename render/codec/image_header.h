// Format facts read from the first bytes of an image (format, bit depth, channels, dpi),
// without decoding pixels. Never fails: what it cannot read it leaves out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tsy {

// What the header of an image file says about it.
struct ImageHeader {
  std::string format = "other";  // "png", "jpeg" or "other"
  std::optional<std::uint32_t> bitDepth;
  std::optional<std::uint32_t> channels;
  std::optional<std::uint32_t> dpi;
};

ImageHeader inspectImageHeader(std::span<const std::uint8_t> bytes);

}  // namespace tsy
