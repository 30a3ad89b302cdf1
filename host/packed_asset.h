// One file of the page as the build packs it into the executable, and its media type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tsy::host {

// A packed file: its request path and zlib stream.
struct PackedAsset {
  const char* path;  // "/index.html", "/assets/index-3f2a.js"
  const char* mime;
  const std::uint8_t* data;  // zlib stream
  std::size_t size;
  std::size_t rawSize;
};

// The media type for a file name, by its extension.
std::string_view mimeForPath(std::string_view path);

}  // namespace tsy::host
