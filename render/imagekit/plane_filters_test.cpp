/*
 * Tests the plane filters in two ways: against stored sums and pixel values of a reference
 * implementation, and against small planes whose results can be worked out by hand. The reference
 * cases start from the same 7 x 5 pattern. Exact comparison is used where the code must take the
 * same path or leave values alone, and a tolerance where different exponentials or rounding come
 * in. Edge cases cover thresholds, clamped arguments, NaN, empty planes and sizes that do not
 * match.
 */
#include "render/imagekit/plane_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "engine/base/failure.h"

namespace tsy {
namespace {

// Width and height differ, so a filter that swaps its axes cannot pass by accident.
constexpr int kW = 7;
constexpr int kH = 5;

// The 7 x 5 plane of imagekit_reference.py.
Plane testPlane() {
  Plane p;
  for (int y = 0; y < kH; ++y) {
    // Because 3 and 7 share no factor, a row holds all of 0/6 to 6/6 once; row 0 is 0, 3, 6, 2, 5,
    // 1, 4 sixths. Each row sums to 3.5 and the plane to 17.5, which the blurs below nearly keep.
    for (int x = 0; x < kW; ++x) p.push_back(static_cast<float>(((x * 3 + y * 5) % 7) / 6.0));
  }
  return p;
}

// Adds in double so that rounding in the total stays far below the tolerance of the comparison.
double sum(const Plane& p) {
  double s = 0;
  for (const float v : p) s += v;
  return s;
}

TEST(GaussianKernel, RadiusAndNormalisation) {
  const auto k1 = gaussianKernel(1);
  ASSERT_EQ(k1.size(), 7u);  // r = ceil(3)
  // The centre weight is 1 before normalisation, so afterwards it is 1 over the sum of all seven,
  // about 0.399.
  EXPECT_NEAR(k1[3], 1 / (1 + 2 * (std::exp(-0.5) + std::exp(-2.0) + std::exp(-4.5))), 1e-15);
  // Exact equality holds because the weight depends on i * i, the same for -3 and 3.
  EXPECT_EQ(k1[0], k1[6]);
  EXPECT_EQ(gaussianKernel(0.1).size(), 3u);  // r at least 1
  // 3 * 1.01 = 3.03 rounds up to r = 4, hence 9 weights.
  EXPECT_EQ(gaussianKernel(1.01).size(), 9u);
  double total = 0;
  for (const double w : gaussianKernel(2.7)) total += w;
  EXPECT_NEAR(total, 1, 1e-15);
  EXPECT_THROW(gaussianKernel(0), InternalFault);
}

// Reference sums and values from imagekit_reference.py (Python's exp, sin and cos against the
// engine's deterministic ones: agreement to float precision).
TEST(PlaneFilters, MatchReferenceImplementation) {
  // One filter call with its expected total and four pixels. The total catches a change of level,
  // the pixels a change of shape.
  struct Case {
    const char* name;
    std::function<Plane(const Plane&)> run;
    double sum;
    std::array<float, 4> values;  // at indices 1, 12, 17, 34
  };
  const std::vector<Case> cases = {
      {"blur 1 / 0.6", [](const Plane& p) { return blur(p, kW, kH, 1.0, 0.6); }, 17.494990050792694,
       {0.466653079f, 0.55628556f, 0.50583595f, 0.441134781f}},
      {"defocus 0.9 / 0.1", [](const Plane& p) { return defocus(p, kW, kH, 0.9, 0.1); }, 17.499626651406288,
       {0.489127159f, 0.865244448f, 0.722392678f, 0.488687664f}},
      {"defocus 0.5 / 0.2", [](const Plane& p) { return defocus(p, kW, kH, 0.5, 0.2); }, 17.500000637024641,
       {0.494279057f, 0.904023588f, 0.748545527f, 0.491546273f}},
      {"offset vignette",
       [](const Plane& p) {
         Plane out = p;
         // Puts the centre at x = 6 * 0.6 = 3.6 and y = 4 * 0.3 = 1.2, with vertical distances
         // divided by 1.3.
         offsetVignette(out, kW, kH, 0.6, 0.1, -0.2, 0.3);
         return out;
       },
       13.958765968680382, {0.370241821f, 0.932371318f, 0.812346458f, 0.322733879f}},
  };
  for (const Case& c : cases) {
    const Plane out = c.run(testPlane());
    EXPECT_NEAR(sum(out), c.sum, 1e-5) << c.name;
    // In (x, y) these are (1, 0), (5, 1), the middle (3, 2) and the last corner (6, 4), so both
    // border and interior are covered.
    const std::array<std::size_t, 4> at = {1, 12, 17, 34};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(out[at[i]], c.values[i], 1e-6) << c.name << " at " << at[i];
  }
  // The first value reads x = 0.5 * 7 / 3 - 0.5 = 0.667 and y = 0.5 * 5 / 4 - 0.5 = 0.125. Rows 0
  // and 1 give 0.3333 and 0.3889 there, blended to 0.3403.
  const Plane resampled = resample(testPlane(), kW, kH, 3, 4);
  const std::vector<float> expected = {0.340277791f, 0.291666687f, 0.388888896f, 0.555555582f,
                                       0.3125f,      0.652777791f, 0.625f,       0.625f,
                                       0.479166687f, 0.548611104f, 0.208333343f, 0.208333328f};
  ASSERT_EQ(resampled.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(resampled[i], expected[i], 1e-7) << i;
}

TEST(PlaneFilters, BlurBelowThresholdIsAnUnchangedCopy) {
  const Plane p = testPlane();
  const Plane out = blur(p, kW, kH, 0.04);
  EXPECT_EQ(out, p);
  // Equal values in a different buffer: the caller may change the result without touching the
  // input.
  EXPECT_NE(out.data(), p.data());
  // Only the vertical pass: each column is blurred on its own, rows stay apart.
  const Plane vertical = blur(p, kW, kH, 0.04, 1);
  // Sigmas 0.04 and 0 both skip the horizontal pass, so the results must be identical.
  EXPECT_EQ(vertical, blur(p, kW, kH, 0, 1));
  EXPECT_NE(vertical, p);
  // Claims 7 x 6 = 42 values for a plane of 35.
  EXPECT_THROW(blur(p, kW, kH + 1, 1), InternalFault);
}

TEST(PlaneFilters, DefocusEdgeCases) {
  const Plane p = testPlane();
  EXPECT_EQ(defocus(p, kW, kH, 0.1), p);
  EXPECT_EQ(defocus(p, kW, kH, NAN), p);
  // The core sigma is 0.44 * 0.5 = 0.22; a weight of 0, or a negative one clamped to 0, leaves
  // just that core.
  EXPECT_EQ(defocus(p, kW, kH, 0.5, 0), blur(p, kW, kH, 0.22));
  EXPECT_EQ(defocus(p, kW, kH, 0.5, -1), blur(p, kW, kH, 0.22));
  EXPECT_EQ(defocus(p, kW, kH, 0.5, 0.9), defocus(p, kW, kH, 0.5, 0.25));  // weight clamped
  const Plane narrow = {0.1f, 0.9f, 0.3f, 0.7f};  // 2 x 2: too small for the ring
  EXPECT_EQ(defocus(narrow, 2, 2, 0.5), blur(narrow, 2, 2, 0.22));
}

TEST(PlaneFilters, CentredVignette) {
  Plane p(5 * 3, 1.0f);
  centredVignette(p, 5, 3, 0.5);
  EXPECT_EQ(p[1 * 5 + 2], 1.0f);   // centre untouched
  EXPECT_EQ(p[0], 0.5f);           // corners lose s
  // The pixel is 2 from the centre at (2, 1), so d2 = 4 of a reach of 5, and the factor is 0.6.
  EXPECT_FLOAT_EQ(p[1 * 5 + 0], 1 - 0.5 * 4 / 5.0);
  Plane one = {0.7f};
  centredVignette(one, 1, 1, 0.5);  // no reach: k = 1, distance 0
  EXPECT_EQ(one[0], 0.7f);
  Plane untouched = testPlane();
  // Zero and negative strengths return early, so two calls in a row must leave the plane exactly
  // as built.
  centredVignette(untouched, kW, kH, 0);
  offsetVignette(untouched, kW, kH, -1);
  EXPECT_EQ(untouched, testPlane());
}

TEST(PlaneFilters, OffsetVignetteNeverDropsBelowFivePercent) {
  Plane p(9 * 9, 1.0f);
  // At the far corner the raw factor is 1 - 3 = -2, so the floor has to act.
  offsetVignette(p, 9, 9, 3, 0.3, 0.3);
  float lowest = 1;
  for (const float v : p) lowest = std::min(lowest, v);
  EXPECT_FLOAT_EQ(lowest, 0.05f);
  // The centre moves to (6.4, 6.4): the brightest pixel is (6, 6), not the middle (4, 4).
  EXPECT_EQ(std::max_element(p.begin(), p.end()) - p.begin(), 6 * 9 + 6);
}

TEST(PlaneFilters, ExposureSaturation) {
  Plane p = {-1.0f, 0.0f, 0.5f, 3.0f, 1e6f, NAN};
  exposureSaturation(p, 2);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(p[1], 0.0f);
  EXPECT_FLOAT_EQ(p[2], static_cast<float>(1 - std::exp(-1.0)));
  EXPECT_FLOAT_EQ(p[3], static_cast<float>(1 - std::exp(-6.0)));
  // exp(-2e6) underflows to 0, so the result is exactly 1 and not merely close to it.
  EXPECT_EQ(p[4], 1.0f);
  // NaN is not greater than 0 and takes the zero branch.
  EXPECT_EQ(p[5], 0.0f);
  for (const float v : p) EXPECT_LE(v, 1.0f);
}

TEST(PlaneFilters, ResampleAndSample) {
  const Plane column = {0.2f, 0.8f};  // 1 x 2
  // A source one pixel wide has a single column to read, so it is repeated four times while the
  // two rows stay apart.
  EXPECT_EQ(resample(column, 1, 2, 4, 2), (Plane{0.2f, 0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f, 0.8f}));
  const Plane p = testPlane();
  const float* before = p.data();
  Plane same = p;
  const float* sameData = same.data();
  // Moving hands over the vector's buffer; the equal pointer below shows that it came back without
  // a copy.
  const Plane kept = resample(std::move(same), kW, kH, kW, kH);
  EXPECT_EQ(kept.data(), sameData);  // handed back, not copied
  EXPECT_NE(kept.data(), before);
  EXPECT_TRUE(resample(p, kW, kH, 0, 3).empty());

  const Plane square = {0, 1, 2, 3};  // 2 x 2
  // The point is equally far from all four pixels, so the result is their mean, (0 + 1 + 2 + 3) /
  // 4.
  EXPECT_EQ(sample(square, 2, 2, 0.5, 0.5), 1.5);
  EXPECT_EQ(sample(square, 2, 2, 0.25, 0), 0.25);
  EXPECT_EQ(sample(square, 2, 2, -4, 9), 2);  // clamped to (0, 1)
  EXPECT_EQ(sample(square, 2, 2, 1, 1), 3);
  // A NaN x counts as column 0, while y = 1 is still used, which leads to value 2.
  EXPECT_EQ(sample(square, 2, 2, NAN, 1), 2);
  EXPECT_EQ(sample({}, 0, 0, 1, 1), 0);
}

}  // namespace
}  // namespace tsy
