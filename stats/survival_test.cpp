// Kaplan-Meier and log-rank against R's survival package (stats/reference/survival.R).
#include "stats/survival.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tsy::stats {
namespace {

::testing::AssertionResult closeRel(double got, double want, double tol = 1e-10) {
  // The tolerance scales with the expected value, so an expected 0 is met only by an exact 0.
  if (got == want || std::fabs(got - want) <= tol * std::fabs(want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got << " want " << want;
}

// The two subjects at time 8, one event and one censoring, exercise ties within a step. The last
// subject is censored, so the curve ends above 0.
const SurvivalGroup G1 = {{5, 8, 8, 12, 15, 20, 22, 30}, {1, 1, 0, 1, 0, 1, 1, 0}};
const SurvivalGroup G2 = {{3, 6, 6, 9, 10, 14, 16, 18, 25}, {1, 1, 1, 0, 1, 1, 0, 1, 1}};
const SurvivalGroup G3 = {{7, 11, 13, 19, 24, 28}, {0, 1, 1, 1, 0, 1}};

TEST(Survival, KaplanMeierMatchesR) {
  const SurvivalCurve curve = kaplanMeier(G1.times, G1.events);
  struct Row { double time; std::size_t atRisk, events, censored; double s, lower, upper; };
  // Survival is held to a tighter tolerance than the limits, which go through log, exp and pow.
  // Rows at 15 and 30 have only censorings and repeat the survival and limits of the row before.
  const std::vector<Row> want = {
      {5, 8, 1, 0, 0.875, 0.38700001403202522, 0.98139296587896596},
      {8, 7, 1, 1, 0.75, 0.31480711370551911, 0.93089831709062754},
      {12, 5, 1, 0, 0.6, 0.195495866084998, 0.85225434576220904},
      {15, 4, 0, 1, 0.6, 0.195495866084998, 0.85225434576220904},
      {20, 3, 1, 0, 0.4, 0.066029774327536178, 0.73422534499178249},
      {22, 2, 1, 0, 0.2, 0.0095837938487639551, 0.57273648555154777},
      {30, 1, 0, 1, 0.2, 0.0095837938487639551, 0.57273648555154777},
  };
  ASSERT_EQ(curve.steps.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const SurvivalStep& s = curve.steps[i];
    EXPECT_EQ(s.time, want[i].time);
    EXPECT_EQ(s.atRisk, want[i].atRisk) << i;
    EXPECT_EQ(s.events, want[i].events) << i;
    EXPECT_EQ(s.censored, want[i].censored) << i;
    EXPECT_TRUE(closeRel(s.survival, want[i].s, 1e-14)) << i;
    EXPECT_TRUE(closeRel(s.lower, want[i].lower)) << i;
    EXPECT_TRUE(closeRel(s.upper, want[i].upper)) << i;
  }
  EXPECT_EQ(curve.n, 8u);
  EXPECT_EQ(curve.events, 5u);
  EXPECT_EQ(curve.censored, 3u);
  ASSERT_TRUE(curve.median.has_value());
  // Survival goes from 0.6 to 0.4 at time 20, the first value not above 0.5.
  EXPECT_EQ(*curve.median, 20);

  EXPECT_EQ(survivalAt(curve, 4.9), 1.0);
  // Asking at exactly the time of a step must give the value after the drop.
  EXPECT_EQ(survivalAt(curve, 8), curve.steps[1].survival);
  EXPECT_EQ(survivalAt(curve, 100), curve.steps.back().survival);
  EXPECT_EQ(atRiskAt(curve, 5), 8u);   // nobody has left before 5
  EXPECT_EQ(atRiskAt(curve, 8), 7u);
  // One subject left at 5 and two at 8, so 8 - 3 = 5 remain.
  EXPECT_EQ(atRiskAt(curve, 9), 5u);
  EXPECT_EQ(atRiskAt(curve, 31), 0u);
}

TEST(Survival, KaplanMeierEdges) {
  // Everyone fails at the last time: survival 0 and limits equal to it; the median is that time.
  const SurvivalCurve all = kaplanMeier(std::vector<double>{2, 2}, std::vector<int>{1, 1});
  ASSERT_EQ(all.steps.size(), 1u);
  EXPECT_EQ(all.steps[0].survival, 0.0);
  EXPECT_EQ(all.steps[0].lower, 0.0);
  EXPECT_EQ(all.steps[0].upper, 0.0);
  EXPECT_EQ(*all.median, 2);
  // The input is deliberately out of order. After the censoring at 1, three are at risk at time 3,
  // so the single event leaves 1 - 1/3.
  const SurvivalCurve none = kaplanMeier(std::vector<double>{1, 4, 3, 5}, std::vector<int>{0, 0, 1, 0});
  EXPECT_FALSE(none.median.has_value());  // survival stops at 2/3
  EXPECT_EQ(none.steps[0].time, 1);  // sorted by time
}

TEST(Survival, LogRankMatchesR) {
  const LogRankResult two = logRankTest({G1, G2});
  ASSERT_TRUE(two.refusal.empty());
  EXPECT_TRUE(closeRel(two.chi2, 0.80308710486945811));
  EXPECT_EQ(two.df, 1);
  EXPECT_TRUE(closeRel(two.p, 0.37017197576172911));
  // Observed counts are whole numbers summed in doubles, so exact equality is fine here. The
  // expected counts need a tolerance but add up to the same 12 events.
  EXPECT_EQ(two.observed, (std::vector<double>{5, 7}));
  EXPECT_TRUE(closeRel(two.expected[0], 6.5146053293112116));
  EXPECT_TRUE(closeRel(two.expected[1], 5.4853946706887884));
  // With two groups both variances are the same quantity, reached by separate sums, so they may
  // differ in the last digits.
  EXPECT_TRUE(closeRel(two.variance[0], 2.856513682847416));
  EXPECT_TRUE(closeRel(two.variance[1], 2.8565136828474147));

  const HazardRatio peto = hazardRatioPeto(two);
  ASSERT_TRUE(peto.refusal.empty());
  EXPECT_TRUE(closeRel(peto.hr, 1.6993207755633255));
  EXPECT_TRUE(closeRel(peto.lower, 0.53289578739089605));
  EXPECT_TRUE(closeRel(peto.upper, 5.4188664399085011));
  const HazardRatio oe = hazardRatioOE(two);
  EXPECT_TRUE(closeRel(oe.hr, 1.6626784413108535));
  EXPECT_TRUE(closeRel(oe.lower, 0.5340098306155554));
  EXPECT_TRUE(closeRel(oe.upper, 5.1768702385370675));

  const LogRankResult three = logRankTest({G1, G2, G3});
  ASSERT_TRUE(three.refusal.empty());
  EXPECT_TRUE(closeRel(three.chi2, 1.9510514946966118));
  EXPECT_EQ(three.df, 2);
  EXPECT_TRUE(closeRel(three.p, 0.3769940978042563));
  // These add up to 16, the events of all three groups: 5 + 7 + 4.
  const std::vector<double> expected = {6.0759840401144753, 4.5667455732673119, 5.3572703866182128};
  const std::vector<double> variance = {3.7017474138718627, 3.0638938764141019, 3.4786546723146929};
  for (std::size_t g = 0; g < 3; ++g) {
    EXPECT_TRUE(closeRel(three.expected[g], expected[g])) << g;
    EXPECT_TRUE(closeRel(three.variance[g], variance[g])) << g;
  }
  // The three-group test itself succeeded, so this refusal comes from the ratio functions' own
  // check on the number of groups.
  EXPECT_EQ(hazardRatioPeto(three).refusal, "风险比只在两组之间计算");
  EXPECT_EQ(hazardRatioOE(three).refusal, "风险比只在两组之间计算");
}

TEST(Survival, RefusalsCarryTheirSentence) {
  EXPECT_EQ(logRankTest({G1}).refusal, "至少要有 2 组才能做 log-rank 检验");
  // The empty group still counts towards the two required, so the call gets past the first refusal
  // and stops at the second.
  EXPECT_EQ(logRankTest({G1, SurvivalGroup{}}).refusal, "有的组没有数据");
  EXPECT_EQ(logRankTest({SurvivalGroup{{1, 2}, {0, 0}}, SurvivalGroup{{3}, {0}}}).refusal,
            "观察期内没有事件发生，无法做 log-rank 检验");
  // The first group has left (censored) before any event; all events fall in the second.
  const LogRankResult apart = logRankTest({SurvivalGroup{{1, 2}, {0, 0}}, SurvivalGroup{{5, 6, 7}, {1, 1, 0}}});
  EXPECT_EQ(apart.refusal, "有的组在发生事件的时间点上已没有个体在观察，各组无法比较");
  EXPECT_EQ(hazardRatioPeto(apart).refusal, apart.refusal);
  // One group without events: the O/E ratio cannot be divided.
  const LogRankResult quiet = logRankTest({SurvivalGroup{{4, 9}, {0, 0}}, SurvivalGroup{{3, 5, 7}, {1, 1, 0}}});
  // The first group has no events but is still at risk at times 3 and 5, so the variance is
  // positive and the log-rank test itself goes through.
  ASSERT_TRUE(quiet.refusal.empty());
  EXPECT_EQ(hazardRatioOE(quiet).refusal, "有一组没有事件，观察数与期望数之比无法相除");
}

}  // namespace
}  // namespace tsy::stats
