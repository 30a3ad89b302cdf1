/*
 * Draws shapes on small canvases and compares pixels with values worked out by hand from the
 * coverage and blend formulas. The tests go from plain fills through blends and anti-aliased
 * shapes to lines, then to extreme arguments and the size check of the view. Most read only the
 * red channel, which is enough where the paint is white or grey.
 */
#include "render/surface/pixel_ops.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace tsy {
namespace {

// A small black image with helpers to read one channel.
struct Canvas {
  int w;
  int h;
  std::vector<float> px;
  Canvas(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height * 3, 0.0f) {}
  // The view points into px, so it must not outlive the canvas.
  FloatImageView view() { return FloatImageView::over(px, w, h); }
  float red(int x, int y) const { return px[(static_cast<std::size_t>(y) * w + x) * 3]; }
  int countRedAbove(float v) const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += red(x, y) > v ? 1 : 0;
    return n;
  }
};

constexpr Rgb kWhite = {1, 1, 1};

TEST(PixelOps, FillRectangleCoversHalfOpenRealBoundsAndClips) {
  Canvas c(5, 4);
  // Columns 1.5 to 3 hold only the integer 2, and rows -3 to 2 are clipped to 0 and 1.
  fillRectangle(c.view(), 1.5, -3, 3, 2, kWhite);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool inside = x == 2 && y < 2;
      EXPECT_EQ(c.red(x, y), inside ? 1.0f : 0.0f) << x << "," << y;
    }
  }
}

TEST(PixelOps, AlphaRectangleFloorsCeilsAndBlends) {
  Canvas c(5, 4);
  // The box widens to columns 1 and 2 and rows 0 and 1, so (3, 1) and (1, 2) are the first pixels
  // outside it.
  alphaRectangle(c.view(), 1.5, 0.5, 2.2, 1.1, kWhite, 0.25);
  EXPECT_FLOAT_EQ(c.red(1, 0), 0.25f);
  EXPECT_FLOAT_EQ(c.red(2, 1), 0.25f);
  EXPECT_EQ(c.red(3, 1), 0.0f);
  EXPECT_EQ(c.red(1, 2), 0.0f);
  alphaRectangle(c.view(), 1, 0, 2, 1, kWhite, 0.25);  // blends again: 0.25 + 0.75 * 0.25
  EXPECT_FLOAT_EQ(c.red(1, 0), 0.4375f);
  alphaRectangle(c.view(), 0, 0, 1, 1, {0.5, 0.5, 0.5}, 0.9995);  // near-opaque sets
  EXPECT_FLOAT_EQ(c.red(0, 0), 0.5f);
}

TEST(PixelOps, RingCoverageFollowsDistanceFromTheCircle) {
  Canvas c(11, 11);
  ring(c.view(), 5, 5, 3, 1, kWhite);
  // Pixel centres: (8.5, 5.5) lies 3.5355 from the centre, (7.5, 4.5) lies 2.5495.
  EXPECT_NEAR(c.red(8, 5), 1 - (std::sqrt(12.5) - 3), 1e-6);
  EXPECT_NEAR(c.red(7, 4), 1 - (3 - std::sqrt(6.5)), 1e-6);
  // This pixel centre is 0.707 from the ring's centre, so its coverage, 1 - 2.293, is negative and
  // nothing is blended.
  EXPECT_EQ(c.red(5, 5), 0.0f);   // inside the ring
  EXPECT_EQ(c.red(0, 0), 0.0f);   // outside
}

TEST(PixelOps, RimmedDotHasBodyColourAndDarkRim) {
  Canvas c(15, 15);
  fillRectangle(c.view(), 0, 0, 15, 15, kWhite);
  rimmedDot(c.view(), 7.5, 7.5, 3, {1, 0, 0});
  // Pixel (7, 7) has its centre exactly at (7.5, 7.5), where the body weight is capped at 1 and
  // hides the rim colour.
  const float* centre = &c.px[(7 * 15 + 7) * 3];
  EXPECT_FLOAT_EQ(centre[0], 1.0f);
  EXPECT_FLOAT_EQ(centre[1], 0.0f);
  // (11.5, 7.5) is 4 from the centre: rim weight 3 + 1.5 - 4 = 0.5, no body.
  const float* outer = &c.px[(7 * 15 + 11) * 3];
  // Half way from white to the rim colour: 1 + (0.04 - 1) * 0.5 = 0.52.
  EXPECT_FLOAT_EQ(outer[1], 0.52f);
  // (10.5, 7.5) is 3 away: full rim, then half the body colour over it.
  const float* edge = &c.px[(7 * 15 + 10) * 3];
  // The full rim leaves 0.04 in each channel. Half the body colour then gives red 0.04 + 0.96 *
  // 0.5 = 0.52 and green 0.04 * 0.5 = 0.02.
  EXPECT_FLOAT_EQ(edge[0], 0.52f);
  EXPECT_FLOAT_EQ(edge[1], 0.02f);
  EXPECT_FLOAT_EQ(c.red(0, 0), 1.0f);
}

TEST(PixelOps, ThickPolylineStampsSquaresAlongSegments) {
  Canvas c(8, 5);
  const std::vector<double> xs = {1, 5, 5};
  const std::vector<double> ys = {2, 2, 4};
  thickPolyline(c.view(), xs, ys, 1, kWhite);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 8; ++x) {
      // A stamp of width 1 at x = 1 spans 0.5 to 1.5, which rounds to [1, 2), so each vertex
      // lights the pixel of its own number. Both segments stamp the corner (5, 2).
      const bool on = (y == 2 && x >= 1 && x <= 5) || (x == 5 && y >= 2);
      EXPECT_EQ(c.red(x, y), on ? 1.0f : 0.0f) << x << "," << y;
    }
  }
}

TEST(PixelOps, HostileArgumentsDrawNothingOutsideTheImage) {
  Canvas c(6, 6);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  fillRectangle(c.view(), nan, 0, 3, 3, kWhite);
  // Both x bounds clamp to 0, which leaves no columns although the rows span the whole image.
  fillRectangle(c.view(), -1e300, -1e300, -1e299, 1e300, kWhite);
  alphaRectangle(c.view(), 10, 10, 1e300, 1e300, kWhite, 1);
  ring(c.view(), inf, 3, 2, 1, kWhite);
  rimmedDot(c.view(), 3, nan, 2, kWhite);
  blendPixel(c.view(), -1, 0, kWhite, 1);
  blendPixel(c.view(), 6, 0, kWhite, 1);
  // The segment is long enough to reach the step cap, and it runs at y = -100 so that each stamp
  // is clipped away.
  const std::vector<double> xs = {0, 1e12};
  const std::vector<double> ys = {-100, -100};
  thickPolyline(c.view(), xs, ys, 2, kWhite);
  EXPECT_EQ(c.countRedAbove(0), 0);
  fillRectangle(c.view(), -5, -5, 100, 100, kWhite);  // clipped, not rejected
  // All 6 * 6 pixels are painted, which also shows that the calls above left the canvas usable.
  EXPECT_EQ(c.countRedAbove(0), 36);
}

TEST(PixelOps, ViewRefusesAShortBuffer) {
  // One value short of the 2 * 2 * 3 = 12 that the view needs.
  std::vector<float> px(11);
  EXPECT_THROW(FloatImageView::over(px, 2, 2), InternalFault);
}

}  // namespace
}  // namespace tsy
