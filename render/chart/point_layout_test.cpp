#include "render/chart/point_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>

namespace tsy {
namespace {

TEST(KernelDensity, EqualValuesGiveTheSmallDiamond) {
  const double ys[] = {40, 40, 40, NAN};
  KernelDensity k = kernelDensity(ys, 40, 40);
  EXPECT_EQ(k.ys, (std::vector<double>{36.5, 40, 43.5}));
  EXPECT_EQ(k.density, (std::vector<double>{0.25, 1, 0.25}));
  EXPECT_TRUE(kernelDensity(std::span<const double>{}, 0, 0).ys.empty());
}

TEST(KernelDensity, GridSpansTheValuesAndPeaksAtTheCluster) {
  std::vector<double> ys;
  for (int i = 0; i < 40; ++i) ys.push_back(100 + (i % 5));  // a tight cluster near 100-104
  ys.push_back(200);                                        // one far value
  KernelDensity k = kernelDensity(ys, 101, 103);
  ASSERT_EQ(k.ys.size(), 56u);
  EXPECT_EQ(k.ys.front(), 100);
  EXPECT_EQ(k.ys.back(), 200);
  EXPECT_EQ(*std::max_element(k.density.begin(), k.density.end()), 1);
  EXPECT_GT(k.density[1], 0.5);
  EXPECT_LT(k.density[28], 1e-6);  // h = 4 px here: the middle is empty
  EXPECT_GT(k.density[55], 0);     // the far value still has its own bump
  EXPECT_LT(k.density[55], 0.1);
  EXPECT_EQ(kernelDensity(ys, 101, 103, 8).ys.size(), 16u);  // never fewer than 16 grid points
}

TEST(KernelDensity, DensityAtInterpolatesAndClamps) {
  KernelDensity k{{0, 10, 20}, {0.2, 1, 0.4}};
  EXPECT_DOUBLE_EQ(densityAt(k, 5), 0.6);
  EXPECT_DOUBLE_EQ(densityAt(k, 15), 0.7);
  EXPECT_EQ(densityAt(k, -3), 0.2);
  EXPECT_EQ(densityAt(k, 99), 0.4);
  EXPECT_EQ(densityAt(KernelDensity{{5, 5}, {0.3, 0.3}}, 7), 1);
  EXPECT_EQ(densityAt(KernelDensity{}, 7), 0);
}

TEST(WhiskerRange, TukeyFences) {
  const double values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 100, NAN};
  WhiskerRange w = whiskerRange(values, 3.5, 8.5);  // fences -4 and 16
  EXPECT_EQ(w.low, 1);
  EXPECT_EQ(w.high, 10);
  const double outside[] = {100, 200};
  WhiskerRange none = whiskerRange(outside, 3, 4);
  EXPECT_EQ(none.low, 3);
  EXPECT_EQ(none.high, 4);
}

TEST(Beeswarm, PilesUpAtTheOutermostAllowedOffset) {
  const double r = 2;
  const double same[] = {50, 50, 50, 50};
  std::vector<double> x = beeswarm(same, r, 3 * r);
  // 0; +2d clears the first; -2d clears both; no room within 3r, so the last try (-2d) stays.
  EXPECT_EQ(x, (std::vector<double>{0, 2 * 1.15 * r, -2 * 1.15 * r, -2 * 1.15 * r}));
  std::vector<double> wide = beeswarm(same, r, 100);
  EXPECT_DOUBLE_EQ(wide[3], 4 * 1.15 * r);
  const double apart[] = {10, 20, 30, 14.5};
  EXPECT_EQ(beeswarm(apart, r, 10), (std::vector<double>(4, 0.0)));
  const double crowded[] = {5, 5};
  EXPECT_EQ(beeswarm(crowded, r, -1), (std::vector<double>(2, 0.0)));  // no room at all: centre
}

TEST(Beeswarm, VisitsFromLowYAndSkipsNonFinite) {
  const double r = 1;
  const double ys[] = {7, NAN, 7, 6};
  std::vector<double> x = beeswarm(ys, r, 50);
  EXPECT_EQ(x[3], 0);  // lowest y goes first and takes the centre
  EXPECT_EQ(x[1], 0);
  EXPECT_NE(x[0], 0);  // 1 px above it: pushed aside
  EXPECT_NE(x[0], x[2]);
  for (int a : {0, 2, 3})
    for (int b : {0, 2, 3})
      if (a < b) {
        EXPECT_GE(std::hypot(x[a] - x[b], ys[a] - ys[b]), 2.1 * r - 1e-12);
      }
}

TEST(PointSubsample, SmallGroupsKeepEveryFiniteValue) {
  const double v[] = {3, NAN, 1, INFINITY, 2};
  EXPECT_EQ(pointSubsample(v, {}), (std::vector<std::size_t>{0, 2, 4}));
}

TEST(PointSubsample, FlaggedFirstThenEvenRanksWithCollisionsMoved) {
  std::vector<double> v(10);
  std::iota(v.begin(), v.end(), 0.0);
  std::vector<bool> flags(10, false);
  flags[0] = true;
  // Ranks 0, 4.5 -> 5, 9 for the quota of 3; rank 0 is the flagged value, so it moves up to 1.
  EXPECT_EQ(pointSubsample(v, flags, 4), (std::vector<std::size_t>{0, 1, 5, 9}));
  EXPECT_EQ(pointSubsample(v, {}, 1), (std::vector<std::size_t>{4}));
  std::vector<double> reversed(v.rbegin(), v.rend());
  EXPECT_EQ(pointSubsample(reversed, {}, 3), (std::vector<std::size_t>{0, 4, 9}));  // ranks 0, 5, 9 by value
}

TEST(PointSubsample, ThousandValuesGiveExactly250WithAllFlagged) {
  std::vector<double> v(1000);
  std::vector<bool> flags(1000, false);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = double((i * 7919) % 1000) / 10;
  for (std::size_t i = 0; i < 1000; i += 50) flags[i] = true;
  std::vector<std::size_t> picked = pointSubsample(v, flags);
  ASSERT_EQ(picked.size(), 250u);
  EXPECT_TRUE(std::is_sorted(picked.begin(), picked.end()));
  EXPECT_EQ(std::set<std::size_t>(picked.begin(), picked.end()).size(), 250u);
  for (std::size_t i = 0; i < 1000; i += 50) EXPECT_TRUE(std::binary_search(picked.begin(), picked.end(), i));
  auto [lo, hi] = std::minmax_element(picked.begin(), picked.end(), [&](auto a, auto b) { return v[a] < v[b]; });
  EXPECT_EQ(v[*lo], 0);  // the extremes of the value order are always kept
  EXPECT_EQ(v[*hi], 99.9);
}

TEST(PairedSubsample, EvenPositionsOverTheSumOrder) {
  std::vector<double> a(1000), b(1000);
  for (std::size_t i = 0; i < 1000; ++i) {
    a[i] = double(999 - i);
    b[i] = double(999 - i) + (i % 2 == 0 ? NAN : 0);  // NaN sums sort last and stay defined
  }
  std::vector<std::size_t> picked = pairedSubsample(a, b);
  EXPECT_EQ(picked.size(), 250u);
  EXPECT_TRUE(std::is_sorted(picked.begin(), picked.end()));
  EXPECT_EQ(pairedSubsample(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2}),
            (std::vector<std::size_t>{0, 1}));
}

TEST(Jitter, GoldenRatioOffsetsByRank) {
  const double ys[] = {30, 10, 20};
  KernelDensity flat{{5}, {1}};
  std::vector<double> d = densityJitter(ys, flat, 10, 0);
  const double s = 0.3819660112501051;
  EXPECT_NEAR(d[1], (s * 2 - 1) * 10, 1e-12);  // rank 0
  EXPECT_NEAR(d[0], ((2 * 0.6180339887498949 + s - 1) * 2 - 1) * 10, 1e-9);  // rank 2
  std::vector<double> j = slotJitter(ys, -20, 5, 1);
  const double s2 = 2 * 0.276393202250021;
  EXPECT_NEAR(j[1], -20 + (s2 * 2 - 1) * 5, 1e-12);
  for (double x : j) EXPECT_LE(std::fabs(x + 20), 5);
  EXPECT_EQ(slotJitter(ys, -20, 5, 1), j);  // no randomness: the same every time
}

}  // namespace
}  // namespace tsy
