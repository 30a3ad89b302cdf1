// Group tests against R (stats/reference/group_tests.R prints every reference number below).
#include "stats/group_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tsy::stats {
namespace {

// Compares the hypothesis tests, pairwise follow-ups and p-value adjustment with fixed reference
// numbers, and checks refusals by their exact sentence. Numeric results go through closeRel, while
// counts, labels and results that must be identical use plain equality. The constant samples are
// shared by several tests, so a changed value invalidates the expected numbers of each test that
// reads it. The test cases change no shared state and can run in any order. In the tables that
// hold a TestResult, all results are computed while the table is built, before the loop checks the
// first.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

::testing::AssertionResult closeRel(double got, double want, double tol = 1e-10) {
  // The equality branch lets an exact match through at once; for want = 0 the tolerance itself
  // shrinks to 0, so only an exact 0 passes, as for U = 0. A NaN on either side fails both
  // comparisons, which is why expected NaNs are checked with std::isnan instead.
  if (got == want || std::fabs(got - want) <= tol * std::fabs(want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got << " want " << want;
}

// A, B and C have unequal sizes (7, 6 and 8) and share no value. The cases that expect the exact
// Mann–Whitney method rely on that, since tied data are expected to take the normal approximation.
const std::vector<double> A = {4.2, 5.1, 3.9, 6.3, 5.5, 4.8, 5.9};
const std::vector<double> B = {6.1, 7.4, 5.8, 8.2, 6.9, 7.7};
const std::vector<double> C = {5.0, 4.4, 6.6, 5.3, 4.9, 6.0, 5.7, 5.2};
// T1 and T2 tie within and across the groups: pooled, 2 occurs three times and 5 four times,
// giving a tie term of 24 + 60 = 84.
const std::vector<double> T1 = {1, 2, 2, 3, 5, 5, 7};
const std::vector<double> T2 = {2, 4, 5, 5, 6, 8};
// P1 and P2 are read by position, so reordering one of them without the other changes the
// differences and the expected paired results.
const std::vector<double> P1 = {10.2, 11.5, 9.8, 12.1, 10.9, 11.3, 10.4, 12.6};
const std::vector<double> P2 = {9.6, 11.9, 9.1, 11.0, 10.2, 10.1, 10.5, 11.4};

// Gives values without ties as long as step and modulus share no factor and count is below
// modulus. With 7 and 23 the series starts 7.5, 14.5, 21.5, then 28 % 23 + 0.5 = 5.5. The
// different fractions 0.5 and 0.25 also keep the two groups of the 21x20 case from tying with each
// other.
std::vector<double> sequence(int count, int step, int modulus, double offset) {
  std::vector<double> out;
  for (int i = 1; i <= count; ++i) out.push_back((i * step) % modulus + offset);
  return out;
}

// The rank tests leave df empty. The approximate methods are matched by a prefix, so text after
// that prefix is not pinned.
struct Expected {
  const char* name;
  TestResult got;
  const char* statisticName;
  double statistic;
  std::vector<double> df;
  double p;
  const char* methodStart;  // the method names the path taken
};

TEST(GroupTests, TwoSampleTestsMatchR) {
  // Several values can be checked by hand. For A against B, three pairs have the larger value in A
  // (6.3 over 6.1 and 5.8, 5.9 over 5.8), so U = 3 and the exact p is 2 * 7 / 1716. In the exact
  // signed-rank case the negative differences hold ranks 1 and 3, so W = 4 and p = 2 * 7 / 256.
  // The 21x20 case has no ties yet expects the approximation, and in the zero case one pair with
  // equal sides is enough to leave the exact method.
  const std::vector<Expected> cases = {
      {"welch", welchTTest(A, B), "t", -3.8030892440250388, {10.432624947818899}, 0.0032153391375326114,
       "Welch t 检验（双侧）"},
      {"student", studentTTest(A, B), "t", -3.8239367799737254, {11}, 0.0028238498532201545,
       "Student t 检验（双侧，等方差）"},
      {"welch 123/456", welchTTest(std::vector<double>{1, 2, 3}, std::vector<double>{4, 5, 6}), "t",
       -3.6742346141747673, {4.0000000000000009}, 0.021311641128756706, "Welch"},
      {"paired", pairedTTest(P1, P2), "t", 2.9729419500528165, {7}, 0.02072112401822794, "配对 t 检验（双侧）"},
      {"mw exact", mannWhitneyTest(A, B), "U", 3, {}, 0.0081585081585081581, "Mann–Whitney U 检验（双侧，精确法）"},
      {"mw exact 123/456", mannWhitneyTest(std::vector<double>{1, 2, 3}, std::vector<double>{4, 5, 6}), "U", 0, {},
       0.1, "Mann–Whitney U 检验（双侧，精确法）"},
      {"mw ties", mannWhitneyTest(T1, T2), "U", 13, {}, 0.27454880138116333, "Mann–Whitney U 检验（双侧，正态近似"},
      {"mw ties small", mannWhitneyTest(std::vector<double>{1, 2, 2}, std::vector<double>{3, 4}), "U", 0, {},
       0.13864063381321859, "Mann–Whitney U 检验（双侧，正态近似"},
      {"mw 21x20", mannWhitneyTest(sequence(21, 7, 23, 0.5), sequence(20, 5, 29, 0.25)), "U", 189, {},
       0.5928700856231881, "Mann–Whitney U 检验（双侧，正态近似"},
      {"signed rank exact",
       wilcoxonSignedRankTest(std::vector<double>{10, 12, 13, 14.5, 15, 9.5, 16, 17},
                              std::vector<double>{9, 14, 10, 10, 10, 10, 10, 10}),
       "W", 4, {}, 0.054687500000000014, "Wilcoxon 符号秩检验（双侧，精确法）"},
      {"signed rank ties", wilcoxonSignedRankTest(P1, P2), "W", 3, {}, 0.042062733356766108,
       "Wilcoxon 符号秩检验（双侧，正态近似"},
      {"signed rank zero",
       wilcoxonSignedRankTest(std::vector<double>{3, 5, 4, 8, 6, 7}, std::vector<double>{2, 5, 5.5, 5, 4, 4.5}), "W",
       2, {}, 0.17752985241215349, "Wilcoxon 符号秩检验（双侧，正态近似"},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.name);
    // A refused result has no usable numbers, so the test stops here and prints the refusal; the
    // cases after it are then not checked.
    ASSERT_FALSE(e.got.refused()) << e.got.refusal;
    EXPECT_EQ(e.got.statisticName, e.statisticName);
    EXPECT_TRUE(closeRel(e.got.statistic, e.statistic));
    // The sizes must agree before the loop below indexes got.df with the expected length.
    ASSERT_EQ(e.got.df.size(), e.df.size());
    for (std::size_t i = 0; i < e.df.size(); ++i) EXPECT_TRUE(closeRel(e.got.df[i], e.df[i]));
    EXPECT_TRUE(closeRel(e.got.p, e.p));
    EXPECT_TRUE(e.got.method.starts_with(e.methodStart)) << e.got.method;
  }
}

TEST(GroupTests, SeveralGroupTestsMatchR) {
  const AnovaTable anova = oneWayAnova({A, B, C});
  ASSERT_TRUE(anova.refusal.empty());
  EXPECT_TRUE(closeRel(anova.f, 9.9949722430971413));
  EXPECT_EQ(anova.dfBetween, 2);
  // 21 values in 3 groups leave 21 - 3 = 18 degrees of freedom within groups.
  EXPECT_EQ(anova.dfWithin, 18);
  EXPECT_TRUE(closeRel(anova.mse, 0.68206018518518485));
  EXPECT_TRUE(closeRel(anova.p, 0.0012034681900956554));
  const TestResult f = anovaTest({A, B, C});
  EXPECT_EQ(f.statisticName, "F");
  EXPECT_EQ(f.df, (std::vector<double>{2, 18}));
  EXPECT_EQ(f.method, "单因素方差分析");

  const TestResult h = kruskalWallisTest({A, B, C});
  EXPECT_EQ(h.statisticName, "H");
  EXPECT_TRUE(closeRel(h.statistic, 9.4522263450834885));
  EXPECT_EQ(h.df, std::vector<double>{2});
  EXPECT_TRUE(closeRel(h.p, 0.0088608447688256122));
  // Here 2, 3 and 5 each occur three times among 15 values, so the tie term is 72 and the tie
  // correction 1 - 72 / 3360 takes part in H.
  const TestResult tied = kruskalWallisTest({{1, 2, 2, 3, 5}, {2, 4, 5, 5, 6, 8}, {3, 3, 7, 9}});
  EXPECT_TRUE(closeRel(tied.statistic, 4.4605839416058339));
  EXPECT_TRUE(closeRel(tied.p, 0.10749703955650111));
}

TEST(GroupTests, PairwiseFollowUpsMatchR) {
  const IndexPairs all = {{0, 1}, {0, 2}, {1, 2}};
  const std::vector<double> raw = {0.00057345385664698482, 0.5097274983668012, 0.0018207691755911879};
  struct Case { AdjustMethod method; std::vector<double> adjusted; };
  // The three methods share the raw p-values and differ in the multiplier. Holm multiplies the
  // smallest by 3 and the next by 2, so 0.00182 becomes 0.00364; Bonferroni multiplies each by 3
  // and caps 0.51 * 3 at 1; BH multiplies the middle one by 3 / 2, giving 0.00273.
  for (const Case& c : std::vector<Case>{
           {AdjustMethod::holm, {0.0017203615699409544, 0.5097274983668012, 0.0036415383511823759}},
           {AdjustMethod::bonferroni, {0.0017203615699409544, 1, 0.0054623075267735636}},
           {AdjustMethod::bh, {0.0017203615699409544, 0.5097274983668012, 0.0027311537633867818}}}) {
    const PairwiseOutcome out = pairwiseAfterAnova({A, B, C}, all, c.method);
    ASSERT_EQ(out.pairs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(out.pairs[i].a, all[i].first);
      EXPECT_EQ(out.pairs[i].b, all[i].second);
      EXPECT_TRUE(closeRel(out.pairs[i].p, raw[i])) << i;
      EXPECT_TRUE(closeRel(out.pairs[i].pAdjusted, c.adjusted[i])) << i;
    }
  }
  // The first two adjusted values are equal because Holm may not decrease: 0.0688 * 2 = 0.1376 is
  // raised to the preceding 0.0674 * 3 = 0.2021.
  const PairwiseOutcome dunn = dunnPairwise({{1, 2, 2, 3, 5}, {2, 4, 5, 5, 6, 8}, {3, 3, 7, 9}}, all, AdjustMethod::holm);
  ASSERT_EQ(dunn.pairs.size(), 3u);
  const std::vector<double> z = {-1.8291490727816209, -1.8196013038876095, -0.17509121710288425};
  const std::vector<double> p = {0.067377279240579194, 0.068819742978516368, 0.86100795940433494};
  const std::vector<double> holm = {0.2021318377217376, 0.2021318377217376, 0.86100795940433494};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(closeRel(dunn.pairs[i].statistic, z[i])) << i;
    EXPECT_TRUE(closeRel(dunn.pairs[i].p, p[i])) << i;
    EXPECT_TRUE(closeRel(dunn.pairs[i].pAdjusted, holm[i])) << i;
  }
}

TEST(GroupTests, AdjustPMatchesR) {
  // The NaN leaves a family of five. Holm takes 0.002 * 5, 0.01 * 4 and 0.03 * 3 = 0.09, then
  // lifts 0.04 * 2 = 0.08 to 0.09. BH works down from the largest, so 0.04 * 5 / 4 and 0.03 * 5 /
  // 3 both give 0.05. Results must come back in this unsorted input order.
  const std::vector<double> p = {0.01, 0.04, kNaN, 0.03, 0.2, 0.002};
  struct Case { AdjustMethod method; std::vector<double> want; };
  for (const Case& c : std::vector<Case>{
           {AdjustMethod::holm, {0.04, 0.09, kNaN, 0.09, 0.2, 0.01}},
           {AdjustMethod::bonferroni, {0.05, 0.2, kNaN, 0.15, 1, 0.01}},
           {AdjustMethod::bh, {0.025, 0.05, kNaN, 0.05, 0.2, 0.01}}}) {
    const std::vector<double> got = adjustP(p, c.method);
    ASSERT_EQ(got.size(), p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (std::isnan(c.want[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << i;
      } else {
        EXPECT_TRUE(closeRel(got[i], c.want[i], 1e-15)) << static_cast<int>(c.method) << " at " << i;
      }
    }
  }
  // The examples worked through by hand, and ties.
  EXPECT_EQ(adjustP(std::vector<double>{0.01, 0.04, 0.03}), (std::vector<double>{0.03, 0.06, 0.06}));
  // BH gives the middle value 0.03 * 3 / 2 = 0.045, which is lowered to the 0.04 of the largest p
  // so that the adjusted values keep the order of the raw ones.
  const std::vector<double> bh = adjustP(std::vector<double>{0.01, 0.04, 0.03}, AdjustMethod::bh);
  EXPECT_TRUE(closeRel(bh[0], 0.03, 1e-15) && closeRel(bh[1], 0.04, 1e-15) && closeRel(bh[2], 0.04, 1e-15));
  // With the NaN left out the factor is 2, not 3.
  const std::vector<double> bonf = adjustP(std::vector<double>{0.01, kNaN, 0.3}, AdjustMethod::bonferroni);
  EXPECT_EQ(bonf[0], 0.02);
  EXPECT_EQ(bonf[2], 0.6);
  // Equal raw p-values must end equal: the second 0.01 gets 0.01 * 2 = 0.02 and is raised to 0.03.
  const std::vector<double> holmTies = adjustP(std::vector<double>{0.01, 0.5, 0.01});
  EXPECT_TRUE(closeRel(holmTies[0], 0.03, 1e-15) && holmTies[1] == 0.5 && closeRel(holmTies[2], 0.03, 1e-15));
  const std::vector<double> bhTies = adjustP(std::vector<double>{0.01, 0.5, 0.01, 0.04}, AdjustMethod::bh);
  EXPECT_TRUE(closeRel(bhTies[0], 0.02, 1e-15) && bhTies[1] == 0.5 && closeRel(bhTies[3], 0.05333333333333333, 1e-15));
  EXPECT_TRUE(adjustP(std::vector<double>{}).empty());
}

TEST(GroupTests, RanksShareTiesAndSkipMissing) {
  // Sorted without the NaN, the three 3s stand at positions 3, 4 and 5 and share their mean, 4.
  const Ranks r = rankWithTies(std::vector<double>{3, 1, kNaN, 3, 2, 3});
  ASSERT_EQ(r.ranks.size(), 6u);
  EXPECT_EQ(r.ranks[0], 4);
  EXPECT_EQ(r.ranks[1], 1);
  EXPECT_TRUE(std::isnan(r.ranks[2]));
  EXPECT_EQ(r.ranks[3], 4);
  EXPECT_EQ(r.ranks[4], 2);
  EXPECT_EQ(r.ranks[5], 4);
  EXPECT_EQ(r.tieTerm, 24);  // one run of three: 27 - 3
}

TEST(GroupTests, MissingValuesAreLeftOutAsRDoes) {
  // Exact equality is asked for because dropping the NaN must leave the same input, not merely a
  // similar result.
  std::vector<double> a = A;
  a.push_back(kNaN);
  EXPECT_EQ(welchTTest(a, B).p, welchTTest(A, B).p);
  EXPECT_EQ(mannWhitneyTest(a, B).p, mannWhitneyTest(A, B).p);
  EXPECT_EQ(anovaTest({a, B, C}).p, anovaTest({A, B, C}).p);
  std::vector<double> p1 = P1;
  std::vector<double> p2 = P2;
  p1.push_back(kNaN);
  p2.push_back(3);  // the pair with a missing side goes
  EXPECT_EQ(pairedTTest(p1, p2).p, pairedTTest(P1, P2).p);
}

TEST(GroupTests, RefusalsCarryTheirSentence) {
  const std::vector<double> one = {1};
  const std::vector<double> same = {2, 2, 2};
  struct Case { TestResult got; const char* reason; };
  const std::vector<Case> cases = {
      {welchTTest(one, A), "每组至少要有 2 个数据点才能做 t 检验"},
      {studentTTest(A, one), "每组至少要有 2 个数据点才能做 t 检验"},
      {welchTTest(same, std::vector<double>{5, 5}), "两组内的数值都完全相同，标准差为 0，无法做 t 检验"},
      {studentTTest(same, std::vector<double>{5, 5}), "两组内的数值都完全相同，标准差为 0，无法做 t 检验"},
      {pairedTTest(A, B), "配对检验要求两组的数据点一一对应"},
      {wilcoxonSignedRankTest(A, B), "配对检验要求两组的数据点一一对应"},
      {pairedTTest(one, one), "至少要有 2 对数据才能做配对 t 检验"},
      {pairedTTest(std::vector<double>{3, 4, 5}, std::vector<double>{1, 2, 3}), "各对的差值完全相同，无法做配对 t 检验"},
      {mannWhitneyTest(std::vector<double>{}, A), "有的组没有数据"},
      {mannWhitneyTest(same, std::vector<double>{2, 2, 2, 2}), "两组的数值全部相同，无法做秩和检验"},
      {wilcoxonSignedRankTest(same, same), "各对的差值全为 0，无法做符号秩检验"},
      {anovaTest({A}), "至少要有 2 组"},
      {anovaTest({A, {}}), "有的组没有数据"},
      {anovaTest({{1}, {2}, {3}}), "每组只有 1 个数据点，组内没有变异，无法做方差分析"},
      {anovaTest({same, {4, 4}}), "各组内的数值都完全相同，组内方差为 0，无法做方差分析"},
      {kruskalWallisTest({A}), "至少要有 2 组"},
      {kruskalWallisTest({A, {}}), "有的组没有数据"},
      {kruskalWallisTest({same, {2, 2}}), "所有数值都相同，无法做秩和检验"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(cases[i].got.refused()) << i;
    EXPECT_EQ(cases[i].got.refusal, cases[i].reason) << i;
    // TestResult::p starts at 0, which would read as highly significant, so a refusal has to carry
    // NaN instead.
    EXPECT_TRUE(std::isnan(cases[i].got.p)) << i;
  }
  // PairwiseOutcome has no p of its own, so the sentence is what marks the refusal. Five equal
  // values give a tie term of 120, and the tie-corrected variance is 30 / 12 - 120 / 48 = 0,
  // leaving no z to compute.
  EXPECT_EQ(dunnPairwise({same, {2, 2}}, {{0, 1}}, AdjustMethod::holm).refusal, "所有数值都相同，无法做两两比较");
  EXPECT_EQ(dunnPairwise({same, {}}, {{0, 1}}, AdjustMethod::holm).refusal, "有的组没有数据");
  EXPECT_EQ(pairwiseAfterAnova({{1}, {2}, {3}}, {{0, 1}}, AdjustMethod::holm).refusal,
            "每组只有 1 个数据点，组内没有变异，无法做方差分析");
}

TEST(GroupTests, EdgeDesigns) {
  // Equal differences refuse the paired t test, while the signed-rank test runs on tied ranks.
  const std::vector<double> x = {5, 6, 7, 8};
  const std::vector<double> y = {4, 5, 6, 7};
  EXPECT_TRUE(pairedTTest(x, y).refused());
  // All four differences are 1, so they share rank 2.5, and the ties call for the normal
  // approximation.
  const TestResult sr = wilcoxonSignedRankTest(x, y);
  ASSERT_FALSE(sr.refused());
  EXPECT_NE(sr.method.find("正态近似"), std::string::npos);
  // A single-value group still allows ANOVA while N - k >= 1.
  EXPECT_FALSE(anovaTest({{1}, {2, 3}, {4, 6}}).refused());
  // Exact Mann-Whitney p equals the enumerated null: U = 0 of 3 vs 3 is 2/20.
  EXPECT_TRUE(closeRel(mannWhitneyTest(std::vector<double>{1, 2, 3}, std::vector<double>{4, 5, 6}).p, 0.1, 1e-15));
  // The first group's U is reported, not the smaller one.
  EXPECT_EQ(mannWhitneyTest(std::vector<double>{4, 5, 6}, std::vector<double>{1, 2, 3}).statistic, 9);
}

}  // namespace
}  // namespace tsy::stats
