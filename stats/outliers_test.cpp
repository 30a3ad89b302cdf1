// Outlier rules against stats/reference/outliers.R (Grubbs with R's qt, type-7 quartiles, and
// an independent R transcription of ROUT).
#include "stats/outliers.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tsy::stats {
namespace {

using Flags = std::vector<std::size_t>;

// Runs findOutliers on small fixed samples and compares the returned positions with expected ones.
// The samples cover one high value, one on each side, and none; further cases cover lists that are
// too short, equal values, an unknown rule and a gap in the input. The last case pins the rule
// table that supplies the minimum sizes.
const std::vector<double> X1 = {2.1, 2.3, 1.9, 2.2, 2.0, 2.4, 5.8, 2.2};
const std::vector<double> X2 = {10.1, 9.8, 10.3, 10.0, 9.9, 10.2, 10.1, 14.0, 3.0, 10.05};
const std::vector<double> X3 = {4.2, 5.1, 3.9, 6.3, 5.5, 4.8, 5.9};
const std::vector<double> X4 = {5.2, 4.9, 5.1, 5.0, 5.3, 4.8, 5.1, 5.0, 9.5, 5.2, 4.95, 5.05};

TEST(Outliers, RulesMatchReference) {
  struct Case { const char* rule; const std::vector<double>* x; Flags want; };
  const std::vector<Case> cases = {
      {"grubbs", &X1, {6}}, {"grubbs", &X2, {7, 8}}, {"grubbs", &X3, {}},
      {"iqr", &X1, {6}},    {"iqr", &X2, {7, 8}},    {"iqr", &X3, {}},
      {"rout", &X1, {6}},   {"rout", &X2, {7, 8}},   {"rout", &X3, {}}, {"rout", &X4, {8}},
  };
  for (const Case& c : cases) EXPECT_EQ(findOutliers(c.rule, *c.x), c.want) << c.rule;
}

TEST(Outliers, MinimumSizesAndMissingValues) {
  const std::vector<double> two = {1, 100};
  EXPECT_TRUE(findOutliers("grubbs", two).empty());
  // Three values meet the minimum for Grubbs but not the four that the other two rules need, so
  // even 50 goes unflagged.
  const std::vector<double> three = {1, 1.1, 50};
  EXPECT_TRUE(findOutliers("rout", three).empty());
  EXPECT_TRUE(findOutliers("iqr", three).empty());
  EXPECT_TRUE(findOutliers("rout", std::vector<double>{2, 2, 2, 2, 2}).empty());  // no spread
  EXPECT_TRUE(findOutliers("grubbs", std::vector<double>{3, 3, 3}).empty());
  EXPECT_TRUE(findOutliers("unknown", X1).empty());
  // A missing value is never flagged and indices still refer to the input.
  std::vector<double> withGap = X1;
  // The gap goes in front and shifts 5.8 from position 6 to 7, so a result counted after dropping
  // NaN would show up as 6.
  withGap.insert(withGap.begin(), std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(findOutliers("grubbs", withGap), Flags{7});
  EXPECT_EQ(findOutliers("iqr", withGap), Flags{7});
  EXPECT_EQ(findOutliers("rout", withGap), Flags{7});
}

TEST(Outliers, RuleTable) {
  const auto rules = outlierRules();
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].id, "grubbs");
  EXPECT_EQ(rules[0].minimumN, 3u);
  EXPECT_EQ(rules[1].id, "rout");
  EXPECT_EQ(rules[1].minimumN, 4u);
  EXPECT_EQ(rules[2].label, "1.5 倍四分位距");
  EXPECT_EQ(rules[2].minimumN, 4u);
}

}  // namespace
}  // namespace tsy::stats
