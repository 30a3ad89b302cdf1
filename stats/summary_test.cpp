// Summaries and quantiles against R (stats/reference/distributions.R, last two tables).
#include "stats/summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tsy::stats {
namespace {

// Checks quantiles, means, variances and whole summaries against R results or numbers that can be
// worked out by hand. Computed decimals are compared within a tolerance, while small cases with
// exactly representable results use equality. Empty, single-value and NaN inputs are covered as
// well, since callers read NaN in a field as "not available".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Summary, QuantileSortedMatchesRType7) {
  const std::vector<double> x = {-2.5, 0, 1, 1, 4, 7.25, 10};
  const std::vector<std::pair<double, double>> cases = {
      {0, -2.5}, {0.1, -0.99999999999999978}, {0.25, 0.5}, {0.5, 1}, {0.6827, 4.3126499999999988},
      {0.9, 8.3500000000000014}, {1, 10},
  };
  // With seven values h is 6q: q = 0.9 gives 5.4, so the result is 7.25 + 2.75 * 0.4 = 8.35. The
  // tolerance is absolute here.
  for (const auto& [q, want] : cases) EXPECT_NEAR(quantileSorted(x, q), want, 1e-15 * 10) << q;
  EXPECT_TRUE(std::isnan(quantileSorted(std::vector<double>{}, 0.5)));
  EXPECT_TRUE(std::isnan(quantileSorted(x, 1.5)));
  EXPECT_TRUE(std::isnan(quantileSorted(x, kNaN)));
}

TEST(Summary, SummarizeMatchesR) {
  const std::vector<double> y = {12.1, 9.8, 11.4, 15.2, 10.0, 13.7, 8.9, 12.6, 11.1};
  const std::vector<double> before = y;
  const GroupSummary s = summarize(y);
  EXPECT_EQ(y, before);  // sorting works on a copy
  EXPECT_EQ(s.n, 9u);
  const std::vector<std::pair<double, double>> fields = {
      {s.mean, 11.644444444444444}, {s.sd, 1.9994443672625093}, {s.sem, 0.66648145575416973},
      {s.ci95, 1.5369089930060076}, {s.min, 8.9}, {s.max, 15.2}, {s.median, 11.4}, {s.q1, 10}, {s.q3, 12.6},
  };
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The tolerance scales with the expected value, so small and large fields are held to the same
    // relative accuracy.
    EXPECT_NEAR(fields[i].first, fields[i].second, 1e-12 * std::fabs(fields[i].second)) << "field " << i;
  }
}

TEST(Summary, SmallAndMissingInputs) {
  const GroupSummary empty = summarize(std::vector<double>{});
  EXPECT_EQ(empty.n, 0u);
  for (double v : {empty.mean, empty.sd, empty.sem, empty.ci95, empty.min, empty.max, empty.median, empty.q1,
                   empty.q3}) {
    EXPECT_TRUE(std::isnan(v));
  }
  const GroupSummary one = summarize(std::vector<double>{5});
  EXPECT_EQ(one.n, 1u);
  // One value is its own mean, median, quartiles and extremes; the spread fields need two.
  for (double v : {one.mean, one.median, one.min, one.max, one.q1, one.q3}) EXPECT_EQ(v, 5.0);
  for (double v : {one.sd, one.sem, one.ci95}) EXPECT_TRUE(std::isnan(v));

  // The input is unsorted on purpose. The upper quartile has h = 2.25, giving 3 + 1 * 0.25 = 3.25.
  const GroupSummary four = summarize(std::vector<double>{4, 1, 3, 2});
  EXPECT_EQ(four.q1, 1.75);
  EXPECT_EQ(four.median, 2.5);
  EXPECT_EQ(four.q3, 3.25);

  const GroupSummary missing = summarize(std::vector<double>{3, kNaN, 1, 2});
  // n still counts the NaN, so a caller who wants the number of valid values must filter before
  // summarising.
  EXPECT_EQ(missing.n, 4u);
  for (double v : {missing.mean, missing.sd, missing.min, missing.max, missing.median}) EXPECT_TRUE(std::isnan(v));
}

TEST(Summary, SortedCopyPutsNaNLast) {
  const std::vector<double> sorted = sortedCopy(std::vector<double>{kNaN, 3, -1, kNaN, 2, 0});
  ASSERT_EQ(sorted.size(), 6u);
  // The numbers and the NaNs are checked separately because NaN is not equal to itself, which
  // would make a whole-vector comparison fail.
  EXPECT_EQ(std::vector<double>(sorted.begin(), sorted.begin() + 4), (std::vector<double>{-1, 0, 2, 3}));
  EXPECT_TRUE(std::isnan(sorted[4]) && std::isnan(sorted[5]));
}

TEST(Summary, MeanAndVariance) {
  const std::vector<double> x = {2, 4, 4, 4, 5, 5, 7, 9};
  EXPECT_EQ(mean(x), 5.0);
  // The squared deviations from 5 are 9, 1, 1, 1, 0, 0, 4 and 16, which sum to 32, over 8 - 1 = 7.
  EXPECT_EQ(sampleVariance(x, 5.0), 32.0 / 7.0);
  EXPECT_TRUE(std::isnan(mean(std::vector<double>{})));
  EXPECT_TRUE(std::isnan(sampleVariance(std::vector<double>{1}, 1)));
}

}  // namespace
}  // namespace tsy::stats
