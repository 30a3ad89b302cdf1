/*
 * Turns each rendered frame into either a whole frame or a patch against the one before. The frame
 * is numbered and stored in full as the next comparison base, then old and new are compared tile
 * by tile and the differing tiles are packed. Just one earlier frame is kept, so a base older than
 * that gets the whole frame.
 */
#include "engine/core/preview_frames.h"

#include <algorithm>
#include <cstring>

namespace tsy {

using nlohmann::json;

namespace {

// Tile t counts row by row; w and h clip it at the right and bottom edges. At width 52 there are 7
// columns, and tile 6 starts at 48 and is 4 wide.
struct TileGrid {
  int width, height, columns, rows;
  int x0(int t) const { return (t % columns) * kPatchTile; }
  int y0(int t) const { return (t / columns) * kPatchTile; }
  int w(int t) const { return std::min(kPatchTile, width - x0(t)); }
  int h(int t) const { return std::min(kPatchTile, height - y0(t)); }
};

bool tileDiffers(const TileGrid& g, int t, const std::uint8_t* a, const std::uint8_t* b) {
  const std::size_t stride = static_cast<std::size_t>(g.width) * 4, rowBytes = static_cast<std::size_t>(g.w(t)) * 4;
  std::size_t at = static_cast<std::size_t>(g.y0(t)) * stride + static_cast<std::size_t>(g.x0(t)) * 4;
  for (int y = 0; y < g.h(t); ++y, at += stride) {
    if (std::memcmp(a + at, b + at, rowBytes) != 0) return true;
  }
  return false;
}

}  // namespace

void PreviewFrames::answer(json& result, std::vector<std::uint8_t>& rgba, const json& base) {
  const int width = result.value("width", 0), height = result.value("height", 0);
  const bool sized = width > 0 && height > 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4;
  // id_ > 0 keeps a base of 0 from matching before the first frame is numbered.
  const bool held = sized && base.is_number_integer() && base.get<std::int64_t>() == id_ && id_ > 0 &&
                    width == width_ && height == height_;
  std::vector<std::uint8_t> previous = std::move(pixels_);
  pixels_.clear();
  width_ = height_ = 0;
  result["frame"] = ++id_;
  if (!sized) return;  // nothing to patch against next time either
  // Copied before rgba may shrink to a patch, because the next comparison needs every pixel.
  pixels_ = rgba;
  width_ = width;
  height_ = height;
  if (!held) return;

  const TileGrid g{width, height, (width + kPatchTile - 1) / kPatchTile, (height + kPatchTile - 1) / kPatchTile};
  std::vector<int> tiles;
  std::size_t bytes = 0;
  for (int t = 0; t < g.columns * g.rows; ++t) {
    if (!tileDiffers(g, t, previous.data(), rgba.data())) continue;
    tiles.push_back(t);
    bytes += static_cast<std::size_t>(g.w(t)) * g.h(t) * 4;
  }
  // Whole tiles are counted, not changed pixels: of 768 bytes, two 256-byte tiles still go as a
  // patch (2048 < 2304), three do not.
  if (bytes * 4 >= rgba.size() * 3) return;
  std::vector<std::uint8_t> changed;
  changed.reserve(bytes);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int t : tiles) {
    const std::uint8_t* row = rgba.data() + static_cast<std::size_t>(g.y0(t)) * stride + static_cast<std::size_t>(g.x0(t)) * 4;
    for (int y = 0; y < g.h(t); ++y, row += stride) changed.insert(changed.end(), row, row + static_cast<std::size_t>(g.w(t)) * 4);
  }
  rgba = std::move(changed);
  result.erase("rgba");
  result["patch"] = {{"base", base}, {"tile", kPatchTile}, {"tiles", std::move(tiles)}, {"pixels", {{"$buffer", 0}}}};
}

}  // namespace tsy
