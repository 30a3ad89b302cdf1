// PNG files as the engine writes them (truecolour, Sub-filtered, provenance in iTXt entries,
// optional pHYs) and the chunk and text readers that verification and imports use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tsy {

// Keyword-to-text entries in the order they are written; readers overwrite duplicates in place.
using PngTextMap = std::vector<std::pair<std::string, std::string>>;

// Options of encodePng.
struct PngEncodeOptions {
  std::optional<double> dpi;  // writes pHYs when given
  int level = 6;              // deflate level 0..9
  PngTextMap text;            // one iTXt per entry, in order
};

// One chunk as read from a file.
struct PngChunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// Deflate level used by exports: 3 above 8,000,000 pixels, else 6.
int exportDeflateLevel(std::uint32_t width, std::uint32_t height);

// RGBA (width x height x 4 bytes) to PNG bytes; alpha is dropped.
std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                                    const PngEncodeOptions& options = {});

// The keyword as written: characters outside printable ASCII become "_", cut to 79.
std::string pngKeyword(std::string_view key);

// Every chunk in file order, CRCs checked, up to and including IEND.
std::vector<PngChunk> readPngChunks(std::span<const std::uint8_t> bytes);

// The iTXt entries (uncompressed or deflated, any language tag); later duplicates overwrite.
PngTextMap readPngText(std::span<const std::uint8_t> bytes);

// Looks a keyword up in a text map.
const std::string* findPngText(const PngTextMap& text, std::string_view key);

}  // namespace tsy
