#include "render/surface/stroke_font.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace tsy {
namespace {

TEST(StrokeFont, MeasureSumsAdvancesAndSpacing) {
  struct Case {
    const char* text;
    double size;
    int width;
    int height;
  };
  const Case cases[] = {
      {"50 µm", 12, 41, 13},  // (3.42 - 0.08) em x 12 = 40.08
      {"1", 10, 5, 11},       // 0.46 em
      {"1x1", 10, 10, 11},    // x has no glyph: skipped without advance
      {"", 12, 0, 0},
      {"abc", 12, 0, 0},
  };
  for (const Case& c : cases) {
    const StrokeTextSize s = strokeFontMeasure(c.text, c.size);
    EXPECT_EQ(s.width, c.width) << c.text;
    EXPECT_EQ(s.height, c.height) << c.text;
  }
}

// A point of ellipse (cx, cy, rx, ry) at pseudo-angle t (turns around the unit diamond).
void ellipsePoint(double cx, double cy, double rx, double ry, double t, double& x, double& y) {
  const double s = (t - std::floor(t)) * 4;
  double dx = s < 1 ? 1 - s : s < 2 ? 1 - s : s - 3;
  double dy = s < 1 ? s : s < 2 ? 2 - s : s < 3 ? 2 - s : s - 4;
  const double len = std::sqrt(dx * dx + dy * dy);
  x = cx + dx / len * rx;
  y = cy + dy / len * ry;
}

TEST(StrokeFont, ArcDistanceHonoursItsRangeIncludingWrapPastOneTurn) {
  double x = 0;
  double y = 0;
  // "0" is a full ellipse: on it the distance is 0; at its centre min(rx, ry).
  ellipsePoint(0.31, 0.39, 0.21, 0.37, 0.3, x, y);
  EXPECT_NEAR(*strokeGlyphDistance(U'0', x, y), 0, 1e-12);
  EXPECT_DOUBLE_EQ(*strokeGlyphDistance(U'0', 0.31, 0.39), 0.21);
  // "2" opens with an arc over [0.54, 1.12]: 0.05 is covered through the wrap (1.05)...
  ellipsePoint(0.30, 0.22, 0.20, 0.19, 0.05, x, y);
  EXPECT_NEAR(*strokeGlyphDistance(U'2', x, y), 0, 1e-12);
  // ...the bottom of the ellipse (0.25) is not, and lies away from every stroke.
  ellipsePoint(0.30, 0.22, 0.20, 0.19, 0.25, x, y);
  EXPECT_GT(*strokeGlyphDistance(U'2', x, y), 0.03);
  EXPECT_FALSE(strokeGlyphDistance(U' ', 0, 0).has_value());
  EXPECT_FALSE(strokeGlyphDistance(U'x', 0, 0).has_value());
}

struct Image {
  int w, h;
  std::vector<float> px;
  Image(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height * 3, 0.0f) {}
  FloatImageView view() { return FloatImageView::over(px, w, h); }
  const float* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * 3]; }
  // The box of all pixels that are not black.
  PixelBox inked() const {
    PixelBox box;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (at(x, y)[0] != 0 || at(x, y)[1] != 0 || at(x, y)[2] != 0) box = unite(box, {x, y, x + 1, y + 1});
    return box;
  }
};

bool within(const PixelBox& inner, const PixelBox& outer) {
  return inner.empty() || (inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1);
}

TEST(StrokeFont, HardEdgedDrawingSetsStrokePixelsOnly) {
  Image img(30, 30);
  StrokeTextStyle style;
  style.antiAlias = false;
  style.colour = {1, 0.5, 0.25};
  const PixelBox box = strokeFontDraw(img.view(), 2, 2, "1", 20, style);
  // The stem of "1" is the segment x = 0.27 em: pixel 7 has its centre 0.005 em from it.
  EXPECT_FLOAT_EQ(img.at(7, 10)[0], 1.0f);
  EXPECT_FLOAT_EQ(img.at(7, 10)[2], 0.25f);
  EXPECT_EQ(img.at(12, 10)[0], 0.0f);
  // Without anti-aliasing pixels are either untouched or exactly the colour.
  for (float v : img.px) EXPECT_TRUE(v == 0.0f || v == 1.0f || v == 0.5f || v == 0.25f);
  EXPECT_EQ(img.inked(), box);
}

TEST(StrokeFont, AntiAliasedHaloSurroundsTheText) {
  Image img(60, 30);
  StrokeTextStyle style;
  style.colour = {1, 1, 1};
  style.halo = Rgb{0, 0, 1};
  const PixelBox box = strokeFontDraw(img.view(), 3, 3, "50", 18, style);
  EXPECT_TRUE(within(img.inked(), box));
  EXPECT_FALSE(box.empty());
  // Some pixels carry only halo (blue, no red), some are pure text colour.
  int haloOnly = 0;
  int textFull = 0;
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const float* p = img.at(x, y);
      if (p[2] > 0.5f && p[0] == 0) ++haloOnly;
      if (p[0] == 1.0f && p[1] == 1.0f) ++textFull;
    }
  }
  EXPECT_GT(haloOnly, 10);
  EXPECT_GT(textFull, 10);
}

TEST(StrokeFont, ClipBoxAndSkippedCharacters) {
  Image clipped(40, 20);
  StrokeTextStyle style;
  style.clip = PixelBox{0, 0, 40, 8};
  strokeFontDraw(clipped.view(), 1, 1, "88", 14, style);
  EXPECT_TRUE(within(clipped.inked(), {0, 0, 40, 8}));
  EXPECT_FALSE(clipped.inked().empty());

  Image a(40, 20);
  Image b(40, 20);
  strokeFontDraw(a.view(), 1, 1, "5?0", 12, {});
  strokeFontDraw(b.view(), 1, 1, "50", 12, {});
  EXPECT_EQ(a.px, b.px);

  Image none(10, 10);
  const PixelBox empty = strokeFontDraw(none.view(), 4.7, 3, "xyz", 12, {});
  EXPECT_EQ(empty, (PixelBox{4, 3, 4, 3}));
}

}  // namespace
}  // namespace tsy
