// Shapiro-Wilk, Brown-Forsythe and the regression line against R
// (stats/reference/group_tests.R, the "shapiro", "brownForsythe" and "linearFit" lines).
#include "stats/diagnostics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tsy::stats {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

::testing::AssertionResult closeRel(double got, double want, double tol = 1e-10) {
  // The equality test lets equal infinities pass, where the difference would be NaN. The tolerance
  // scales with want, so an expected 0 must be met exactly and a NaN result fails.
  if (got == want || std::fabs(got - want) <= tol * std::fabs(want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got << " want " << want;
}

// Calls f with 1 to count, not from 0, so the formulas below match R's 1-based sequences.
template <typename F>
std::vector<double> generated(int count, F f) {
  std::vector<double> out;
  for (int i = 1; i <= count; ++i) out.push_back(f(i));
  return out;
}

const std::vector<double> A = {4.2, 5.1, 3.9, 6.3, 5.5, 4.8, 5.9};
const std::vector<double> B = {6.1, 7.4, 5.8, 8.2, 6.9, 7.7};
const std::vector<double> C = {5.0, 4.4, 6.6, 5.3, 4.9, 6.0, 5.7, 5.2};

TEST(Diagnostics, ShapiroWilkMatchesR) {
  // The sizes reach each branch: the exact p at 3, the single polynomial coefficient at 4 and 5,
  // two of them from 6 on, and the transformation for large samples from 12 on.
  struct Case { const char* name; std::vector<double> x; double w, p; };
  const std::vector<Case> cases = {
      {"n 3 (exact p)", {1, 2, 4}, 0.96428571428571419, 0.6368868450289632},
      {"n 4", {2.1, 3.5, 2.8, 9.0}, 0.79186837094025431, 0.088418861738532514},
      {"n 5", {1, 1.1, 1.2, 1.3, 9}, 0.58335429682174067, 0.00037138670275434541},
      {"n 6", B, 0.95367881979086488, 0.76993911494052436},
      {"n 7", A, 0.97150326812219923, 0.90906455268580422},
      {"n 7 ties", {1, 2, 2, 3, 5, 5, 7}, 0.9278920919101642, 0.5331181369026684},
      {"n 12", {4.2, 5.1, 3.9, 6.3, 5.5, 4.8, 5.9, 5.0, 4.4, 6.6, 5.3, 4.9}, 0.97429286135294657, 0.95018208470342391},
      {"n 30", generated(30, [](int i) { return ((i * i) % 37) / 8.0; }), 0.91328597061984196, 0.018025407504578705},
      {"n 200", generated(200, [](int i) { return std::sqrt((i * 13) % 211); }), 0.94954541861624508,
       1.7062180144540708e-06},
      {"n 5000", generated(5000, [](int i) { return ((i * 7919LL) % 5003) / 5003.0; }), 0.9548974901696955,
       9.3536009179388834e-37},
  };
  for (const Case& c : cases) {
    const auto r = shapiroWilk(c.x);
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_TRUE(closeRel(r->statistic, c.w)) << c.name;
    // A relative comparison matters here: an absolute tolerance of 1e-10 would accept 0 for the n
    // = 5000 case, whose p is about 9e-37.
    EXPECT_TRUE(closeRel(r->p, c.p)) << c.name;
  }
}

TEST(Diagnostics, ShapiroWilkRange) {
  EXPECT_FALSE(shapiroWilk(std::vector<double>{1, 2}).has_value());
  // The values are identical, yet the result is empty, because the size limit is tested before the
  // constant-sample shortcut.
  EXPECT_FALSE(shapiroWilk(std::vector<double>(5001, 1.0)).has_value());
  EXPECT_FALSE(shapiroWilk(std::vector<double>{1, kNaN, 2}).has_value());  // two values present
  // Four identical values pass the size limit and take the zero-range shortcut.
  const auto constant = shapiroWilk(std::vector<double>{3, 3, 3, 3});
  ASSERT_TRUE(constant.has_value());
  EXPECT_EQ(constant->statistic, 1.0);
  EXPECT_EQ(constant->p, 1.0);
  // Order of input and a missing value do not matter.
  const auto shuffled = shapiroWilk(std::vector<double>{4, kNaN, 1, 2});
  const auto sorted = shapiroWilk(std::vector<double>{1, 2, 4});
  // Exact equality holds because both calls work on the same sorted values 1, 2, 4 once the NaN is
  // gone.
  EXPECT_EQ(shuffled->statistic, sorted->statistic);
  EXPECT_EQ(shuffled->p, sorted->p);
  // Three equally spaced values are perfectly normal-looking: W = 1, p = 1.
  const auto even = shapiroWilk(std::vector<double>{1, 2, 3});
  EXPECT_NEAR(even->statistic, 1.0, 1e-15);
  // p depends on the square root of 1 - W, so a rounding error in W shows up much larger here.
  EXPECT_NEAR(even->p, 1.0, 1e-12);
}

TEST(Diagnostics, BrownForsytheMatchesR) {
  struct Case { GroupValues groups; double f, df1, df2, p; };
  // The degrees of freedom follow from the counts: 21 values in three groups give 2 and 18, 13
  // values in two groups give 1 and 11.
  for (const Case& c : std::vector<Case>{
           {{A, B, C}, 0.51888894155567222, 2, 18, 0.60381826533611649},
           {{{1, 2, 2, 3, 5, 5, 7}, {2, 4, 5, 5, 6, 8}}, 0.27489262007028503, 1, 11, 0.61047068561317486}}) {
    const auto r = brownForsythe(c.groups);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(closeRel(r->f, c.f));
    EXPECT_EQ(r->df1, c.df1);
    EXPECT_EQ(r->df2, c.df2);
    EXPECT_TRUE(closeRel(r->p, c.p));
  }
  // Groups with a single value take no part.
  EXPECT_EQ(brownForsythe({A, {9}, B, C})->f, brownForsythe({A, B, C})->f);
  // Dropping the single value leaves one group, which has nothing to be compared with.
  EXPECT_FALSE(brownForsythe({A, {9}}).has_value());
  EXPECT_FALSE(brownForsythe({A}).has_value());
  // No spread in the deviations: F = 0, p = 1.
  const auto flat = brownForsythe({{1, 3}, {5, 7}});
  // The medians are 2 and 6 and every value lies 1 away from its own, so the deviations have no
  // spread within or between groups.
  EXPECT_EQ(flat->f, 0.0);
  EXPECT_EQ(flat->p, 1.0);
}

TEST(Diagnostics, LinearFitMatchesR) {
  // x has seven values and y six, so 99 has no partner and must not affect the line.
  const auto fit = linearFit(std::vector<double>{1, 2, 3, 4, 5, 6.5, 99}, std::vector<double>{2.1, 3.9, 6.2, 7.8, 10.1, 13.5});
  ASSERT_TRUE(fit.has_value());
  EXPECT_EQ(fit->n, 6u);  // the shorter length
  EXPECT_TRUE(closeRel(fit->slope, 2.0643298969072168));
  EXPECT_TRUE(closeRel(fit->intercept, -0.13051546391752966));
  EXPECT_TRUE(closeRel(fit->r2, 0.99749377064840983));
  // A flat y has no variation to explain, and the horizontal line meets every point.
  EXPECT_EQ(linearFit(std::vector<double>{1, 2, 3}, std::vector<double>{5, 5, 5})->r2, 1.0);
  // Equal x values leave sxx at 0, so no slope exists although y varies.
  EXPECT_FALSE(linearFit(std::vector<double>{2, 2, 2}, std::vector<double>{1, 2, 3}).has_value());
  // One pair is below the minimum of two.
  EXPECT_FALSE(linearFit(std::vector<double>{1}, std::vector<double>{1}).has_value());
}

}  // namespace
}  // namespace tsy::stats
