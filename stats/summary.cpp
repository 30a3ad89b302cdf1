// Group summaries: two-pass variance, type-7 quartiles on a sorted copy.
#include "stats/summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "stats/distributions.h"

namespace tsy::stats {

// Computes one group's descriptive statistics from a span without changing the input. The summary
// sorts a copy once, uses its last element to detect missing values, and reads the extremes and
// quartiles from it; the mean and variance are taken from the values in their given order. The
// mean has to come before the variance, which in turn feeds the standard error and the interval.
std::vector<double> sortedCopy(std::span<const double> values) {
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end(), orderedBefore);
  return sorted;
}

double quantileSorted(std::span<const double> sorted, double q) {
  // Written as a negated range test so that a NaN q, which fails both comparisons, is rejected
  // too.
  if (sorted.empty() || !(q >= 0 && q <= 1)) return std::numeric_limits<double>::quiet_NaN();
  const double h = static_cast<double>(sorted.size() - 1) * q;
  const double lo = std::floor(h);
  const auto loIndex = static_cast<std::size_t>(lo);
  // At q = 1 the lower index is already the last element, so the upper one is held there.
  const std::size_t hiIndex = std::min(sorted.size() - 1, loIndex + 1);
  if (h == lo) return sorted[loIndex];  // no interpolation: keeps infinities and -0 as they are
  // For 1, 2, 3, 4 and q = 0.25, h is 0.75 and the result is 1 + 1 * 0.75 = 1.75.
  return sorted[loIndex] + (sorted[hiIndex] - sorted[loIndex]) * (h - lo);
}

double mean(std::span<const double> values) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

double sampleVariance(std::span<const double> values, double mean) {
  if (values.size() < 2) return std::numeric_limits<double>::quiet_NaN();
  double ss = 0;
  for (double v : values) {
    const double d = v - mean;
    ss += d * d;
  }
  return ss / static_cast<double>(values.size() - 1);
}

GroupSummary summarize(std::span<const double> values) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Positional initialisation: n comes first and then nine NaNs, so early returns already carry
  // the right count.
  GroupSummary s{values.size(), nan, nan, nan, nan, nan, nan, nan, nan, nan};
  if (values.empty()) return s;
  const std::vector<double> sorted = sortedCopy(values);
  if (std::isnan(sorted.back())) return s;  // NaN sorts last: a missing value spoils every statistic
  const auto n = static_cast<double>(values.size());
  s.mean = mean(values);
  s.min = sorted.front();
  s.max = sorted.back();
  s.median = quantileSorted(sorted, 0.5);
  s.q1 = quantileSorted(sorted, 0.25);
  s.q3 = quantileSorted(sorted, 0.75);
  // A single value has no spread, so these three fields stay NaN.
  if (values.size() >= 2) {
    s.sd = std::sqrt(sampleVariance(values, s.mean));
    s.sem = s.sd / std::sqrt(n);
    s.ci95 = tCritical(0.05, n - 1) * s.sem;
  }
  return s;
}

}  // namespace tsy::stats
