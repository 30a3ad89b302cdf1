#include "render/surface/bitmap_font.h"

#include <vector>

#include <gtest/gtest.h>

namespace tsy {
namespace {

TEST(BitmapFont, CharacterMapping) {
  struct Case {
    char32_t ch;
    char32_t drawnAs;
  };
  const Case cases[] = {
      {U'\u00B7', U':'}, {U'\u2014', U'-'}, {U'\u2013', U'-'}, {U'\u2212', U'-'}, {U'a', U'A'},
      {U'z', U'Z'},      {U'?', U' '},      {U'\u00B5', U'\u00B5'},             {U'\u00D7', U'\u00D7'},
  };
  for (const Case& c : cases) EXPECT_EQ(bitmapGlyph(c.ch), bitmapGlyph(c.drawnAs)) << static_cast<int>(c.ch);
  EXPECT_NE(bitmapGlyph(U'\u00B5'), bitmapGlyph(U' '));
  EXPECT_EQ(bitmapGlyph(U'A'), (BitmapGlyph{0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}));
  EXPECT_EQ(bitmapGlyph(U'%'), (BitmapGlyph{0x19, 0x1A, 0x04, 0x04, 0x08, 0x13, 0x13}));
}

struct Image {
  int w, h;
  std::vector<float> px;
  Image(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height * 3) {}
  bool on(int x, int y) const { return px[(static_cast<std::size_t>(y) * w + x) * 3] > 0; }
};

TEST(BitmapFont, DrawsScaledSquaresFromTheRoundedOrigin) {
  Image img(16, 16);
  // x 0.5 rounds up to 1; size 1.6 rounds to squares of 2 px.
  const int end = bitmapText(FloatImageView::over(img.px, 16, 16), 0.5, 1, "T", 1.6, {1, 1, 1});
  EXPECT_EQ(end, 1 + 12);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // T: full top row, then the middle column.
      const int col = (x - 1) / 2;
      const int row = (y - 1) / 2;
      const bool inGlyph = x >= 1 && y >= 1 && col < 5 && row < 7;
      const bool expected = inGlyph && (row == 0 || col == 2);
      EXPECT_EQ(img.on(x, y), expected) << x << "," << y;
    }
  }
}

TEST(BitmapFont, StopsBeforeTheGlyphThatWouldCrossTheRightLimit) {
  Image img(20, 8);
  // Default limit W - 2 = 18: glyphs at 0, 6, 12 fit (12 + 5 <= 18); one at 18 would not.
  const int end = bitmapText(FloatImageView::over(img.px, 20, 8), 0, 0, "1111", 1, {1, 1, 1});
  EXPECT_EQ(end, 18);
  for (int x = 18; x < 20; ++x) {
    for (int y = 0; y < 8; ++y) EXPECT_FALSE(img.on(x, y));
  }
  EXPECT_TRUE(img.on(14, 0));  // third "1": top row 04 is its middle column
}

TEST(BitmapFont, ClipsAtTheImageEdges) {
  Image img(4, 4);
  const int end = bitmapText(FloatImageView::over(img.px, 4, 4), -2, -3, "H", 1, {1, 1, 1}, 100);
  EXPECT_EQ(end, 4);
  // H rows 3..6 (11, 11, 1F, 11 ...) shifted up by 3 and left by 2: row 3 = 1F.
  EXPECT_TRUE(img.on(0, 0));
  EXPECT_TRUE(img.on(2, 0));
  EXPECT_TRUE(img.on(2, 1));
  EXPECT_FALSE(img.on(0, 1));
}

}  // namespace
}  // namespace tsy
