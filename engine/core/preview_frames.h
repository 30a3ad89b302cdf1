// The last preview frame a session was sent, so that the next frame of the same size goes as
// the tiles that changed: a slider drag moves a few marks, and the page's transport, not the
// drawing, is what a full frame of several megabytes costs.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace tsy {

// Side length in pixels of the square tiles a patch is cut into (edge tiles are clipped).
constexpr int kPatchTile = 8;

// The frames of one render kind, answered in order on one engine session.
class PreviewFrames {
 public:
  // Numbers the frame of a render answer ("frame") and, when the caller says it holds the
  // previous frame ("base" in the request) and the size is unchanged, replaces "rgba" by a
  // "patch": {base, tile, tiles (row-major tile indices), pixels} whose buffer holds the
  // changed tiles' pixels one tile after another, row by row. A patch of three quarters of
  // the frame or more goes as the whole frame (laying tiles over a copy costs the page too).
  void answer(nlohmann::json& result, std::vector<std::uint8_t>& rgba, const nlohmann::json& base);

 private:
  std::int64_t id_ = 0;
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace tsy
