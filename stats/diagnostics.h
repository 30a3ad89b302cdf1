// Normality and equal-variance diagnostics and the simple regression line that the narrative
// and several modules quote beside the main test. Each returns nothing where it does not apply.
#pragma once

#include <optional>
#include <span>

#include "stats/group_tests.h"

namespace tsy::stats {

// Shapiro-Wilk W and its p-value.
struct NormalityResult {
  double statistic = 0;  // W
  double p = 0;
};

// Royston's 1995 Shapiro-Wilk test (algorithm AS R94, as in R's shapiro.test) on the values
// present (NaN left out): exact p for n = 3, normalising transformations for 4 ... 5000.
// Nothing outside 3 ... 5000 values; identical values give W = 1, p = 1.
std::optional<NormalityResult> shapiroWilk(std::span<const double> values);

// Brown-Forsythe test of equal spread: one-way ANOVA on absolute deviations from group medians.
struct SpreadResult {
  double f = 0;
  double df1 = 0;
  double df2 = 0;
  double p = 0;
};
// Groups with fewer than 2 present values are left out; nothing with fewer than 2 groups left.
std::optional<SpreadResult> brownForsythe(const GroupValues& groups);

// Least-squares line y = intercept + slope x.
struct LinearFit {
  double slope = 0;
  double intercept = 0;
  double r2 = 0;
  std::size_t n = 0;
};
// Over the first min(|x|, |y|) pairs, leaving out pairs with a NaN; nothing without spread in x.
std::optional<LinearFit> linearFit(std::span<const double> x, std::span<const double> y);

}  // namespace tsy::stats
