/*
 * Checks the scene painter by running it against a FakeSurface, which logs surface calls as text,
 * and comparing the whole log with an expected list. This pins the order of the calls as well as
 * their arguments, and an extra call fails a test just as a missing one does. Pixel conversion is
 * checked through the image bytes the surface holds, because the log shows only sizes and
 * positions. The panel tests also follow the vector of rectangles that the paint functions append
 * to.
 */
#include "render/scene/scene_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/base/failure.h"
#include "render/scene/font_lists.h"
#include "render/scene/test_surface.h"

namespace tsy {
namespace {

using testing::FakeSurface;
using Calls = std::vector<std::string>;

// NaN and infinity are both needed: a test such as v != v would catch only NaN, and a range
// comparison might catch only infinity.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Uses a fresh surface for each scene, so calls and state from one case cannot show up in the log
// of the next.
Calls painted(const Scene& scene) {
  FakeSurface surface(20, 20);
  paintScene(surface, scene);
  return surface.calls;
}

// Builds the expected entry from the shared font list, so a change to that list does not need
// edits in the cases below.
std::string latinFont(const std::string& weightAndSize) { return "font=" + weightAndSize + " " + std::string(kLatinFontList); }

TEST(ScenePainter, CallSequencePerPrimitiveKind) {
  struct Case {
    const char* name;
    Primitive primitive;
    // The complete log in order. An empty list means the primitive must leave no trace, not even a
    // beginPath or a style change.
    Calls calls;
  } cases[] = {
      {"dashed line",
       LinePrimitive{.x1 = 1, .y1 = 2, .x2 = 3, .y2 = 4.5, .stroke = "#112233", .width = 2, .dash = {4, 2}},
       {"beginPath", "setLineDash [4 2]", "moveTo 1 2", "lineTo 3 4.5", "strokeStyle=#112233", "lineWidth=2",
        "stroke", "setLineDash []"}},
      {"solid line", LinePrimitive{.x1 = 0, .y1 = 0, .x2 = 5, .y2 = 0, .stroke = "#000000", .width = 1},
       {"beginPath", "setLineDash []", "moveTo 0 0", "lineTo 5 0", "strokeStyle=#000000", "lineWidth=1", "stroke",
        "setLineDash []"}},
      {"rect filled and stroked",
       RectPrimitive{.x = 1, .y = 2, .w = 3, .h = 4, .fill = "#ffffff", .stroke = "#000000", .width = 0.5},
       {"fillStyle=#ffffff", "fillRect 1 2 3 4", "strokeStyle=#000000", "lineWidth=0.5", "strokeRect 1 2 3 4"}},
      {"rect stroked, default width", RectPrimitive{.x = 0, .y = 0, .w = 2, .h = 2, .stroke = "#ff0000"},
       {"strokeStyle=#ff0000", "lineWidth=1", "strokeRect 0 0 2 2"}},
      {"rect with neither", RectPrimitive{.x = 0, .y = 0, .w = 2, .h = 2}, {}},
      {"circle filled", CirclePrimitive{.cx = 5, .cy = 6, .r = 2, .fill = "rgb(1,2,3)"},
       {"beginPath", "arc 5 6 2 0 6.283185307179586", "fillStyle=rgb(1,2,3)", "fill"}},
      {"circle filled and stroked",
       CirclePrimitive{.cx = 5, .cy = 6, .r = 2, .fill = "#000000", .stroke = "#ffffff", .width = 3},
       {"beginPath", "arc 5 6 2 0 6.283185307179586", "fillStyle=#000000", "fill", "strokeStyle=#ffffff",
        "lineWidth=3", "stroke"}},
      {"open path stroked", PathPrimitive{.points = {{0, 0}, {1, 2}, {3, 1}}, .stroke = "#000000"},
       {"beginPath", "moveTo 0 0", "lineTo 1 2", "lineTo 3 1", "strokeStyle=#000000", "lineWidth=1",
        "lineJoin=miter", "stroke"}},
      {"closed path filled", PathPrimitive{.points = {{0, 0}, {4, 0}, {2, 3}}, .close = true, .fill = "#00ff00"},
       {"beginPath", "moveTo 0 0", "lineTo 4 0", "lineTo 2 3", "closePath", "fillStyle=#00ff00", "fill"}},
      {"path of one point", PathPrimitive{.points = {{1, 1}}, .stroke = "#000000"}, {}},
      {"text",
       TextPrimitive{.x = 10, .y = 12, .text = "组 1", .size = 11.5, .anchor = TextAnchor::Middle,
                     .baseline = TextBaseline::Middle, .fill = "#333333", .weight = 700},
       {latinFont("700 11.5px"), "fillStyle=#333333", "textAlign=center", "textBaseline=middle",
        "fillText 组 1 10 12"}},
      {"text at end, default weight",
       TextPrimitive{.x = 3, .y = 4, .text = "a", .size = 12, .anchor = TextAnchor::End,
                     .baseline = TextBaseline::Hanging, .fill = "#000000"},
       {latinFont("400 12px"), "fillStyle=#000000", "textAlign=right", "textBaseline=hanging",
        "fillText a 3 4"}},
      {"rotated text",
       TextPrimitive{.x = 7, .y = 8, .text = "Y", .size = 10, .fill = "#000000", .rotate = -90},
       {latinFont("400 10px"), "fillStyle=#000000", "textAlign=left", "textBaseline=alphabetic", "save",
        "translate 7 8", "rotate -1.5707963267948966", "fillText Y 0 0", "restore"}},
      {"text rewrites P=<",
       TextPrimitive{.x = 0, .y = 0, .text = "P=<0.05", .size = 10, .fill = "#000000"},
       {latinFont("400 10px"), "fillStyle=#000000", "textAlign=left", "textBaseline=alphabetic",
        "fillText P < 0.05 0 0"}},
      {"image, nearest",
       ImagePrimitive{.x = 1, .y = 2, .w = 40, .h = 20, .width = 2, .height = 1, .rgb = {0, 0, 0, 1, 1, 1},
                      .smooth = false},
       {"createScratch 2 1", "imageSmoothingEnabled=false", "drawImage 2x1 1 2 40 20",
        "imageSmoothingEnabled=true"}},
      {"image whose values do not match its size",
       ImagePrimitive{.x = 1, .y = 2, .w = 4, .h = 2, .width = 2, .height = 2, .rgb = {0, 0, 0}}, {}},
      // Non-finite numbers anywhere in a primitive skip it whole.
      {"line with NaN", LinePrimitive{.x1 = kNaN, .y1 = 0, .x2 = 1, .y2 = 1}, {}},
      {"line with infinite dash", LinePrimitive{.x1 = 0, .y1 = 0, .x2 = 1, .y2 = 1, .dash = {2, kInf}}, {}},
      {"rect with infinite width", RectPrimitive{.x = 0, .y = 0, .w = kInf, .h = 1, .fill = "#000000"}, {}},
      {"circle with NaN radius", CirclePrimitive{.cx = 0, .cy = 0, .r = kNaN, .fill = "#000000"}, {}},
      {"path with one NaN point", PathPrimitive{.points = {{0, 0}, {kNaN, 1}, {2, 2}}, .stroke = "#000000"}, {}},
      {"text with NaN size", TextPrimitive{.x = 0, .y = 0, .text = "a", .size = kNaN}, {}},
      {"text with infinite rotation", TextPrimitive{.x = 0, .y = 0, .text = "a", .rotate = -kInf}, {}},
      {"image with NaN box",
       ImagePrimitive{.x = 0, .y = kNaN, .w = 1, .h = 1, .width = 1, .height = 1, .rgb = {0, 0, 0}}, {}},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the name tells
  // which one failed. Each primitive is painted as a scene of its own.
  for (const Case& c : cases) EXPECT_EQ(painted({c.primitive}), c.calls) << c.name;
}

// Covers the step from float colour channels to bytes, including values outside 0 to 1, which the
// call log cannot show.
TEST(ScenePainter, ImagePixelsReachTheScratchSurfaceConverted) {
  FakeSurface surface(10, 10);
  float nan = std::numeric_limits<float>::quiet_NaN();
  paintScene(surface, {ImagePrimitive{.x = 0, .y = 0, .w = 2, .h = 1, .width = 2, .height = 1,
                                      .rgb = {0.5f, 1.5f, nan, -1, 0.002f, 0.998f}}});
  // Channels are clamped, scaled by 255 and rounded: 0.5 gives 127.5 and so 128, 1.5 is held at
  // 255, NaN and -1 become 0, 0.002 gives 0.51 and so 1, and 0.998 gives 254.49 and so 254. The
  // fourth byte of each pixel is opaque alpha.
  EXPECT_EQ(surface.lastDrawnSource.rgba, (std::vector<std::uint8_t>{128, 255, 0, 255, 0, 1, 254, 255}));
}

// The cases cover the spacing inside the pattern, the character before the P, and texts that end
// partway through it. Spaces around the signs shrink to one on each side, and the letter keeps its
// case. Text that lacks either the equals sign or the less-than sign stays as it is.
TEST(ScenePainter, DisplayedTextRewritesOnlyWordInitialPEqualsLess) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"P=<0.05", "P < 0.05"},
      {"p = <  0.001", "p < 0.001"},
      {"(P=< 0.01), P =<0.1", "(P < 0.01), P < 0.1"},
      {"P\xe3\x80\x80=<1", "P < 1"},  // ideographic space counts as a space
      {"P=0.05", "P=0.05"},
      {"P<0.05", "P<0.05"},
      {"AP=<1", "AP=<1"},
      {"_p=<1", "_p=<1"},
      {"组P=<1", "组P < 1"},  // a CJK character is no word character
      {"P=", "P="},
      {"P=<", "P < "},
  };
  for (const Case& c : cases) EXPECT_EQ(displayedText(c.in), c.out) << c.in;
}

TEST(ScenePainter, VectorPanelClipsTranslatesAndScales) {
  FakeSurface surface(100, 100);
  std::vector<PanelRect> rects;
  VectorPanel panel{.id = "chart", .width = 10.25, .height = 0.4,
                    .items = {RectPrimitive{.x = 0, .y = 0, .w = 1, .h = 1, .fill = "#ffffff"}}};
  // The clip rectangle is set before translate and scale, so it is in figure coordinates and takes
  // the rounded size. The items are then drawn at the unrounded scale of 1.2 and keep their
  // proportions.
  paintVectorPanel(surface, panel, 5, 6, 1.2, rects);
  // 10.25 * 1.2 = 12.3 -> 12; 0.4 * 1.2 = 0.48 -> 0, raised to 1.
  EXPECT_EQ(surface.calls, (Calls{"save", "beginPath", "rect 5 6 12 1", "clip", "translate 5 6", "scale 1.2 1.2",
                                  "fillStyle=#ffffff", "fillRect 0 0 1 1", "restore"}));
  // ASSERT stops the test here, since the lines below index the first element.
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].id, "chart");
  EXPECT_EQ(rects[0].x, 5);
  EXPECT_EQ(rects[0].y, 6);
  // The reported size is that of the clip, 12 by 1, not the exact product of 12.3 by 0.48.
  EXPECT_EQ(rects[0].width, 12);
  EXPECT_EQ(rects[0].height, 1);
}

TEST(ScenePainter, RasterPanelPutsPixelsAndStrokesTheHairline) {
  // A 2 by 2 panel needs 2 * 2 * 3 = 12 values, three channels a pixel.
  RasterPanel panel{.id = "gel", .width = 2, .height = 2, .rgb = FloatImage(12, 1.0f)};
  std::vector<PanelRect> rects;

  FakeSurface framed(10, 10);
  paintRasterPanel(framed, panel, 3, 4, rects);
  // The border lies half a pixel outside the panel: x is 3 - 0.5 = 2.5 and the width 2 + 1 = 3. A
  // stroke one pixel wide centred there covers the ring of pixels around the panel and none of its
  // own.
  EXPECT_EQ(framed.calls, (Calls{"putImageData 2x2 3 4", "strokeStyle=rgba(0,0,0,0.35)", "lineWidth=1",
                                 "strokeRect 2.5 3.5 3 3"}));
  // Reads back the panel's top left pixel to show that 1.0 arrives as 255 with full alpha.
  EXPECT_EQ(framed.getImageData(3, 4, 1, 1).rgba, (std::vector<std::uint8_t>{255, 255, 255, 255}));

  // Reuses the panel and the vector, so the size check below also proves that the second call
  // appends instead of replacing.
  panel.frameless = true;
  FakeSurface frameless(10, 10);
  paintRasterPanel(frameless, panel, 0, 0, rects);
  EXPECT_EQ(frameless.calls, (Calls{"putImageData 2x2 0 0"}));

  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].x, 3);
  EXPECT_EQ(rects[0].width, 2);
}

TEST(ScenePainter, RasterPanelWithWrongValueCountFails) {
  RasterPanel panel{.id = "gel", .width = 2, .height = 2, .rgb = FloatImage(11, 0.0f)};
  FakeSurface surface(10, 10);
  std::vector<PanelRect> rects;
  try {
    paintRasterPanel(surface, panel, 0, 0, rects);
    // Reached only when nothing was thrown; without it a painter that accepts the panel would pass
    // this part.
    FAIL() << "expected a failure";
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "panel \"gel\": expected 12 values, got 11");
  }
  // The count must be checked before any output, so a rejected panel leaves neither pixels nor a
  // rectangle behind.
  EXPECT_TRUE(surface.calls.empty());
  EXPECT_TRUE(rects.empty());
}

}  // namespace
}  // namespace tsy
