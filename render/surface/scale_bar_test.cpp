/*
 * Checks how scale bars are sized, labelled and drawn. The length and text tests run tables of
 * inputs through the functions. The drawing tests fill a small in-memory image with one flat
 * value, draw into it, and compare pixels with that value to see what was touched. Expected
 * positions are sums of margin, label size, gap and bar, so changing a layout constant or a glyph
 * advance moves them.
 */
#include "render/surface/scale_bar.h"

#include <vector>

#include <gtest/gtest.h>

#include "render/surface/stroke_font.h"

namespace tsy {
namespace {

TEST(ScaleBar, NiceBarLength) {
  struct Case {
    double umPerPx;
    double width;
    const char* setting;
    double custom;
    double length;  // 0: none
    const char* label;
  };
  // A refused request falls back to the automatic length: 5 µm at 1 µm per pixel is only 5 px, so
  // 22 % of 400 µm = 88 µm gives 50 µm.
  const Case cases[] = {
      {0.5, 400, "auto", 100, 20, "20 µm"},    // 22 % of 200 µm = 44 µm
      {0.5, 400, "1000", 100, 20, "20 µm"},    // 2000 px is too long
      {0.5, 400, "50", 100, 50, "50 µm"},      // 100 px: used as asked
      {0.5, 400, "custom", 30, 30, "30 µm"},
      {1, 400, "5", 100, 50, "50 µm"},         // 5 px is shorter than 6 px
      {10, 2000, "auto", 100, 2000, "2 mm"},   // 22 % of 20 mm
      {3, 4000, "1500", 100, 1500, "1.5 mm"},
      {0.123, 400, "12.3456", 100, 12.3456, "12.3 µm"},
      {0, 400, "auto", 100, 0, ""},
      {0.5, 23, "auto", 100, 0, ""},
      {1e-5, 100, "auto", 100, 0, ""},          // even 0.01 µm is too long
  };
  for (const Case& c : cases) {
    const auto bar = niceBarLength(c.umPerPx, c.width, c.setting, c.custom);
    if (c.length == 0) {
      EXPECT_FALSE(bar.has_value()) << c.setting << " " << c.width;
      continue;
    }
    // ASSERT leaves the test when there is no bar, before the lines below dereference an empty
    // optional.
    ASSERT_TRUE(bar.has_value()) << c.setting;
    EXPECT_DOUBLE_EQ(bar->length, c.length) << c.setting;
    EXPECT_DOUBLE_EQ(bar->px, c.length / c.umPerPx);
    EXPECT_EQ(bar->label, c.label);
  }
}

TEST(ScaleBar, ThreeSignificantDigits) {
  // Rounding may carry into a new digit (999.6 -> 1000), and whole digits past the third become
  // zeros (1234.5 -> 1230).
  const std::pair<double, const char*> cases[] = {
      {12.345, "12.3"}, {20, "20"}, {0.05, "0.05"}, {1234.5, "1230"}, {0.123456, "0.123"},
      {999.6, "1000"},  {2.5, "2.5"}, {100000, "100000"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(threeDigitText(value), text) << value;
}

TEST(ScaleBar, SimpleNiceLength) {
  struct Case {
    double width;
    double umPerPx;
    double um;
    const char* label;
  };
  // Third row: 1000 x 0.0318 x 0.22 = 6.996 µm goes down to 5, not up to 10. Last row: 0.0022 µm
  // is under the 0.01 µm floor, so the length is 0 but a label is still set.
  const Case cases[] = {
      {400, 0.5, 20, "20 µm"}, {100, 0.001, 0.02, "0.02 µm"}, {1000, 0.0318, 5, "5 µm"},
      {10, 0.001, 0, "0 µm"},
  };
  for (const Case& c : cases) {
    const BarLength bar = simpleNiceLength(c.width, c.umPerPx);
    EXPECT_DOUBLE_EQ(bar.length, c.um) << c.width;
    EXPECT_EQ(bar.label, c.label);
    if (c.um > 0) {
      EXPECT_DOUBLE_EQ(bar.px, c.um / c.umPerPx);
    }
  }
}

struct Image {
  int w, h;
  std::vector<float> px;
  Image(int width, int height, float v) : w(width), h(height), px(static_cast<std::size_t>(width) * height * 3, v) {}
  FloatImageView view() { return FloatImageView::over(px, w, h); }
  const float* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * 3]; }
};

TEST(ScaleBar, CornerBarStaysInItsQuarter) {
  // A 30-px-wide image: the bar and label block is wider than the right half.
  Image img(30, 60, 0.5f);
  const BarLength bar{20, 40, "20 µm"};
  cornerScaleBar(img.view(), 1, bar, BarCorner::BottomRight, BarTone::Light);
  // Without this flag the test would also pass if nothing were drawn.
  bool drewRight = false;
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const bool changed = img.at(x, y)[0] != 0.5f;
      if (x < 15 || y < 30) {
        EXPECT_FALSE(changed) << x << "," << y;
      }
      drewRight = drewRight || changed;
    }
  }
  EXPECT_TRUE(drewRight);
}

TEST(ScaleBar, CornerBarLayout) {
  Image img(200, 100, 0.5f);
  const BarLength bar{50, 60, "50 µm"};
  cornerScaleBar(img.view(), 1, bar, BarCorner::TopLeft, BarTone::Light);
  // k = 1: margin 14, label 41 x 13 px, gap 4, bar 60 x 4 at (14, 31), outline one px around.
  EXPECT_EQ(img.at(14, 31)[0], 1.0f);
  // The bar fills columns 14..73 and rows 31..34, as 14 + 13 + 4 = 31, so this is its last pixel
  // and column 74 is already outline.
  EXPECT_EQ(img.at(73, 34)[0], 1.0f);
  EXPECT_EQ(img.at(74, 34)[0], 0.04f);
  EXPECT_EQ(img.at(13, 30)[0], 0.04f);
  EXPECT_EQ(img.at(14, 35)[0], 0.04f);
  EXPECT_EQ(img.at(14, 36)[0], 0.5f);
  // The label is centred above: white ink between x 23 and 65, rows 14..27.
  int labelInk = 0;
  // Rows end at 29, above the bar's outline in row 30, so white found here is label ink. Centring
  // starts the label at 14 + (60 - 41) / 2 = 23.5.
  for (int y = 10; y < 30; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (img.at(x, y)[0] == 1.0f) {
        ++labelInk;
        EXPECT_TRUE(x >= 22 && x <= 66 && y >= 12) << x << "," << y;
      }
    }
  }
  EXPECT_GT(labelInk, 20);
}

TEST(ScaleBar, StripBarReturnsTheUnionOfBarAndLabel) {
  Image img(200, 100, 0.0f);
  StripBar strip;
  strip.lengthPx = 50;
  strip.label = "20 µm";
  const PixelBox box = stripScaleBar(img.view(), strip);
  // a = 14, thickness round(3.5) = 4: bar 14..64 x 82..86; label above it.
  EXPECT_EQ(img.at(14, 82)[0], 1.0f);
  EXPECT_EQ(img.at(63, 85)[0], 1.0f);
  EXPECT_EQ(img.at(64, 85)[0], 0.0f);
  EXPECT_EQ(box.x0, 14);
  EXPECT_EQ(box.y1, 86);
  EXPECT_LT(box.y0, 82 - 4);
  // Box edges are half-open: x1 and y1 lie one past the last pixel.
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x)
      if (img.at(x, y)[0] != 0) {
        EXPECT_TRUE(x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1) << x << "," << y;
      }
}

TEST(ScaleBar, StripLabelWiderThanTheBarIsClippedBesideIt) {
  Image img(200, 100, 0.0f);
  StripBar strip;
  strip.lengthPx = 10;
  strip.label = "1000 µm";
  // Seven glyphs give (4.68 - 0.08) em x 12 = 55.2, hence 56 px, against a bar that ends at x =
  // 24.
  const StrokeTextSize size = strokeFontMeasure(strip.label, 12);
  const PixelBox box = stripScaleBar(img.view(), strip);
  EXPECT_LE(box.x1, 14 + size.width + 2);
  EXPECT_GE(box.x1, 14 + size.width - 3);
  // Centred over the bar, the label would begin at 14 + 5 - 28 = -9 and ink these columns.
  for (int y = 0; y < 82; ++y)
    for (int x = 0; x < 14; ++x) EXPECT_EQ(img.at(x, y)[0], 0.0f);
}

}  // namespace
}  // namespace tsy
