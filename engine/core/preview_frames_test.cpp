/*
 * Checks that patches rebuild the frame they stand for. The first test feeds hand-made frames
 * through a table of cases and lays each patch over the held frame. The second follows one session
 * over four answers to see which frame counts as held. The third sends two render requests through
 * a Dispatcher and compares the patched figure, byte for byte, with one drawn by a fresh
 * Dispatcher.
 */
#include "engine/core/preview_frames.h"

#include <gtest/gtest.h>

#include "engine/core/dispatcher.h"

namespace tsy {
namespace {

using nlohmann::json;

std::vector<std::uint8_t> frame(int width, int height, std::uint8_t fill) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, fill);
}

// Lays a patch's tiles over the previous frame, as the page does.
std::vector<std::uint8_t> applyPatch(std::vector<std::uint8_t> previous, int width, int height, const json& patch,
                                     const std::vector<std::uint8_t>& pixels) {
  const int tile = patch["tile"], columns = (width + tile - 1) / tile;
  std::size_t at = 0;
  for (int t : patch["tiles"]) {
    const int x0 = t % columns * tile, y0 = t / columns * tile;
    const int w = std::min(tile, width - x0), h = std::min(tile, height - y0);
    for (int y = y0; y < y0 + h; ++y) {
      std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(at), w * 4,
                  previous.begin() + (static_cast<std::ptrdiff_t>(y) * width + x0) * 4);
      // The buffer has no gaps or headers, so the read position moves by the clipped row width, 16
      // bytes for a tile 4 pixels wide.
      at += static_cast<std::size_t>(w) * 4;
    }
  }
  // Leftover bytes would mean that the tile list and the buffer disagree.
  EXPECT_EQ(at, pixels.size());
  return previous;
}

TEST(PreviewFrames, ChangedTilesGoAsAPatchOnTheHeldFrameOnly) {
  // A 7 × 3 grid of tiles whose right column and bottom row are clipped to 4 pixels.
  const int t = kPatchTile, w = 6 * t + 4, h = 2 * t + 4;
  // One pixel per tile, 21 in all, is enough to count the full 4160 bytes as changed, since tiles
  // are sent whole.
  std::vector<std::pair<int, int>> everyTile;
  for (int y = 0; y < h; y += t)
    for (int x = 0; x < w; x += t) everyTile.emplace_back(x, y);
  struct Case {
    const char* what;
    int width, height;
    json base;
    std::vector<std::pair<int, int>> touched;  // pixels changed against the held frame
    json tiles;                                // null: the whole frame goes
  };
  // Pixel (51, 19) lies in column 6 of row 2, hence tile 2 * 7 + 6 = 20. In the two-tile case (0,
  // 0) and (7, 0) share tile 0 and (9, 7) is in tile 1, so each index appears once.
  const std::vector<Case> cases = {
      {"unchanged frame", w, h, 1, {}, json::array()},
      {"one pixel in the clipped corner tile", w, h, 1, {{w - 1, h - 1}}, {20}},
      {"pixels in two tiles", w, h, 1, {{0, 0}, {t + 1, t - 1}, {t - 1, 0}}, {0, 1}},
      {"no base given", w, h, nullptr, {{0, 0}}, nullptr},
      {"a base the session no longer holds", w, h, 0, {{0, 0}}, nullptr},
      {"another size", w + 1, h, 1, {}, nullptr},
      {"three quarters of the frame or more changed", w, h, 1, everyTile, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PreviewFrames frames;
    json first = {{"width", w}, {"height", h}, {"rgba", {{"$buffer", 0}}}};
    std::vector<std::uint8_t> held = frame(w, h, 7);
    frames.answer(first, held, nullptr);
    EXPECT_EQ(first["frame"], 1);
    ASSERT_EQ(held.size(), static_cast<std::size_t>(w * h * 4));

    std::vector<std::uint8_t> next = frame(c.width, c.height, 7);
    // Offset 1 is the second byte of the pixel, so the change must be found even where the first
    // byte is equal.
    for (auto [x, y] : c.touched) next[(static_cast<std::size_t>(y) * c.width + x) * 4 + 1] = 200;
    const std::vector<std::uint8_t> full = next;
    json result = {{"width", c.width}, {"height", c.height}, {"rgba", {{"$buffer", 0}}}};
    frames.answer(result, next, c.base);
    EXPECT_EQ(result["frame"], 2);
    if (c.tiles.is_null()) {
      EXPECT_FALSE(result.contains("patch"));
      EXPECT_EQ(next, full);
      continue;
    }
    ASSERT_TRUE(result.contains("patch"));
    EXPECT_FALSE(result.contains("rgba"));
    EXPECT_EQ(result["patch"]["base"], 1);
    EXPECT_EQ(result["patch"]["tiles"], c.tiles);
    EXPECT_EQ(result["patch"]["pixels"], (json{{"$buffer", 0}}));
    // held is still the whole first frame, since that answer had no base and left its buffer
    // alone.
    EXPECT_EQ(applyPatch(held, w, h, result["patch"], next), full);
  }
}

TEST(PreviewFrames, EachAnswerBecomesTheNextBase) {
  // three tiles stacked: a change in the top one is a third of the frame
  const int w = kPatchTile, h = 3 * kPatchTile;
  // Frames differ in the first byte alone, so a change falls in tile 0: 256 of 768 bytes, below
  // the three-quarter limit of 576.
  const auto answer = [&](PreviewFrames& frames, std::uint8_t first, const json& base) {
    json result = {{"width", w}, {"height", h}};
    std::vector<std::uint8_t> pixels = frame(w, h, 1);
    pixels[0] = first;
    frames.answer(result, pixels, base);
    return result;
  };
  PreviewFrames frames;
  EXPECT_FALSE(answer(frames, 1, nullptr).contains("patch"));
  EXPECT_EQ(answer(frames, 9, 1)["patch"]["tiles"], json::array({0}));
  // the patched frame is now held: the same pixels again change nothing, the old base is refused
  EXPECT_EQ(answer(frames, 9, 2)["patch"]["tiles"], json::array());
  // Base 2 is one behind by now, as the answer above became frame 3 though its patch was empty.
  EXPECT_FALSE(answer(frames, 1, 2).contains("patch"));
}

TEST(PreviewFrames, DispatcherPatchesAFigureIntoTheFrameAFreshEngineDraws) {
  // a slider step: a few spots grow, the axes and the rest of the field stay
  const json spec = {{"moduleId", "foundation"}, {"seedCode", "FD-2026-0001"}, {"params", {{"spotSize", 2.0}}}};
  json changed = spec;
  changed["params"] = {{"spotSize", 2.2}};
  Dispatcher d(Language::Zh);
  const EngineResponse first = d.handle({1, "render", {{"spec", spec}, {"scale", 0.8}}});
  ASSERT_TRUE(first.ok);
  const EngineResponse second =
      d.handle({2, "render", {{"spec", changed}, {"scale", 0.8}, {"base", first.result["frame"]}}});
  ASSERT_TRUE(second.ok);
  ASSERT_TRUE(second.result.contains("patch"));
  // Makes sure the two specs draw differently; with equal drawings the comparison below would
  // prove little.
  EXPECT_GT(second.result["patch"]["tiles"].size(), 0u);

  Dispatcher fresh(Language::Zh);
  const EngineResponse whole = fresh.handle({1, "render", {{"spec", changed}, {"scale", 0.8}}});
  ASSERT_TRUE(whole.ok);
  EXPECT_EQ(applyPatch(first.buffers[0], first.result["width"], first.result["height"], second.result["patch"],
                       second.buffers[0]),
            whole.buffers[0]);
}

}  // namespace
}  // namespace tsy
