// Group analysis: choice of test, scale, comparisons and their labels. Raw p-values are those
// of stats/reference/group_tests.R (pairwise.t.test with pool.sd = TRUE, p.adjust.method = "none").
#include "stats/group_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tsy::stats {
namespace {

// The groups have 7, 6 and 8 values, so the designs built from them are unbalanced.
const std::vector<double> A = {4.2, 5.1, 3.9, 6.3, 5.5, 4.8, 5.9};
const std::vector<double> B = {6.1, 7.4, 5.8, 8.2, 6.9, 7.7};
const std::vector<double> C = {5.0, 4.4, 6.6, 5.3, 4.9, 6.0, 5.7, 5.2};
// The raw p-values use a standard deviation pooled over all three groups. That is why A against B
// is 0.00057 here but 0.0032 in the two-group Welch test below.
constexpr double kRawAB = 0.00057345385664698482;
constexpr double kRawAC = 0.5097274983668012;
constexpr double kRawBC = 0.0018207691755911879;

// Builds a dataset with generated ids and cycling names. The parts stay empty, so a compositional
// test has to fill them in afterwards.
GroupDataset dataset(const std::string& type, std::vector<std::vector<double>> values, bool paired = false,
                     std::size_t reference = 0) {
  GroupDataset d;
  d.spec.type = type;
  d.spec.unit = "ng/mL";
  d.spec.paired = paired;
  d.spec.reference = reference;
  const char* names[] = {"对照", "处理 A", "处理 B", "处理 C"};
  for (std::size_t i = 0; i < values.size(); ++i) {
    d.groups.push_back({"g" + std::to_string(i), names[i % 4], std::move(values[i]), {}});
  }
  return d;
}

// The bound is relative, so a p-value near 1e-4 is held to about 1e-14.
bool close(double got, double want) { return std::fabs(got - want) <= 1e-10 * std::fabs(want); }

TEST(GroupAnalysis, ThreeGroupsAgainstReference) {
  const GroupAnalysis g = analyseGroups(dataset("continuous", {A, B, C}), AnalysisOptions{});
  EXPECT_EQ(g.testId, "anova");
  EXPECT_EQ(g.testLabel, "单因素方差分析 + 两两 t（Holm）");
  EXPECT_EQ(g.overall.statisticName, "F");
  EXPECT_EQ(g.scale, 1);
  EXPECT_EQ(g.displayUnit, "ng/mL");
  ASSERT_EQ(g.comparisons.size(), 2u);
  EXPECT_EQ(g.comparisons[0].a, 0u);
  EXPECT_EQ(g.comparisons[0].b, 1u);
  EXPECT_TRUE(close(g.comparisons[0].pRaw, kRawAB));
  // Holm multiplies the smallest p by the number of pairs, 2 * 0.00057 = 0.00115, and the next by
  // 1. The adjusted value lies above the usual 0.001 cut for three stars and the raw one below it,
  // so the label also shows which p was used.
  EXPECT_TRUE(close(g.comparisons[0].p, 2 * kRawAB));  // Holm over two pairs
  EXPECT_EQ(g.comparisons[0].label, "**");
  EXPECT_TRUE(close(g.comparisons[1].pRaw, kRawAC));
  EXPECT_EQ(g.comparisons[1].label, "ns");
  EXPECT_TRUE(g.comparisonNote.empty());
  ASSERT_EQ(g.summaries.size(), 3u);
  EXPECT_EQ(g.summaries[1].n, 6u);
}

TEST(GroupAnalysis, PairsLabelsAndAdjustment) {
  AnalysisOptions o;
  o.comparisons = "all";
  o.adjustMethod = "bonferroni";
  o.pLabel = "value";
  const GroupAnalysis all = analyseGroups(dataset("continuous", {A, B, C}), o);
  EXPECT_EQ(all.testLabel, "单因素方差分析 + 两两 t（Bonferroni）");
  ASSERT_EQ(all.comparisons.size(), 3u);
  // With "all" the order is (0, 1), (0, 2), (1, 2), so index 2 is B against C.
  EXPECT_TRUE(close(all.comparisons[2].pRaw, kRawBC));
  EXPECT_TRUE(close(all.comparisons[2].p, 3 * kRawBC));
  // 3 * 0.00057345 = 0.00172, shown as 0.002. For A against C the product 3 * 0.5097 = 1.53
  // exceeds 1, so the adjusted p is capped and printed as "P > 0.999".
  EXPECT_EQ(all.comparisons[0].label, "P = 0.002");
  EXPECT_EQ(all.comparisons[1].label, "P > 0.999");

  o.comparisons = "reference";
  o.adjustMethod = "bh";
  // The reference is the last group here, which checks that pairs are still stored with the
  // smaller index first.
  const GroupAnalysis ref2 = analyseGroups(dataset("continuous", {A, B, C}, false, 2), o);
  EXPECT_EQ(ref2.testLabel, "单因素方差分析 + 两两 t（BH-FDR）");
  ASSERT_EQ(ref2.comparisons.size(), 2u);
  EXPECT_EQ(ref2.comparisons[0].a, 0u);
  EXPECT_EQ(ref2.comparisons[0].b, 2u);
  EXPECT_EQ(ref2.comparisons[1].a, 1u);
  EXPECT_EQ(ref2.comparisons[1].b, 2u);

  o.comparisons = "none";
  const GroupAnalysis none = analyseGroups(dataset("continuous", {A, B, C}), o);
  EXPECT_TRUE(none.comparisons.empty());
  EXPECT_EQ(none.comparisonNote, "已选择不做两两比较");
  // Leaving out the comparisons must not disturb the omnibus result. The note only explains why no
  // brackets appear.
  EXPECT_FALSE(none.overall.refused());
}

TEST(GroupAnalysis, ChoiceFollowsKindPairingAndStrategy) {
  struct Case { std::string kind; std::size_t groups; bool paired; std::string test, strategy, want; };
  // An empty test name must act like "auto", and the unknown strategy "odd" must give the
  // automatic choice.
  for (const Case& c : std::vector<Case>{
           {"score", 2, false, "auto", "auto", "mannwhitney"},
           {"score", 2, false, "auto", "parametric", "welch"},
           {"continuous", 2, false, "", "auto", "welch"},
           {"continuous", 2, true, "auto", "auto", "pairedt"},
           {"continuous", 2, true, "auto", "nonparametric", "wilcoxon"},
           {"count", 3, false, "kruskal", "auto", "kruskal"},
           {"count", 3, false, "welch", "auto", "anova"},  // a test the design does not offer: the first option
           {"score", 3, false, "auto", "odd", "kruskal"}}) {
    // The second list has 7 values like A, so the paired rows compare groups of equal length. The
    // resize then drops C for designs with two groups.
    std::vector<std::vector<double>> values = {A, {4.9, 5.6, 6.2, 5.0, 4.4, 5.3, 6.0}, C};
    values.resize(c.groups);
    AnalysisOptions o;
    o.test = c.test;
    o.testStrategy = c.strategy;
    const GroupAnalysis g = analyseGroups(dataset(c.kind, values, c.paired), o);
    EXPECT_EQ(g.testId, c.want) << c.kind << " " << c.test << " " << c.strategy;
    EXPECT_FALSE(g.overall.refused()) << g.overall.refusal;
  }
}

TEST(GroupAnalysis, TwoGroupsGiveOneComparison) {
  const GroupAnalysis g = analyseGroups(dataset("continuous", {A, B}), AnalysisOptions{});
  EXPECT_EQ(g.testLabel, "Welch t 检验");
  ASSERT_EQ(g.comparisons.size(), 1u);
  // Exact equality holds because one p is copied into both fields without an adjustment step.
  EXPECT_EQ(g.comparisons[0].p, g.overall.p);
  EXPECT_EQ(g.comparisons[0].pRaw, g.overall.p);
  EXPECT_TRUE(close(g.comparisons[0].p, 0.0032153391375326114));
  EXPECT_EQ(g.comparisons[0].label, "**");

  // A group with a single value makes the test refuse, and the reason must appear as the note in
  // place of a comparison.
  const GroupAnalysis refused = analyseGroups(dataset("continuous", {A, {3}}), AnalysisOptions{});
  EXPECT_TRUE(refused.overall.refused());
  EXPECT_TRUE(refused.comparisons.empty());
  EXPECT_EQ(refused.comparisonNote, "每组至少要有 2 个数据点才能做 t 检验");
}

TEST(GroupAnalysis, NoTest) {
  GroupDataset comp = dataset("composition", {{}, {}});
  comp.groups[0].parts = {{0.2, 0.3}, {0.8, 0.7}};
  // The options are the defaults here, so it is the data kind alone that rules out a test.
  const GroupAnalysis c = analyseGroups(comp, AnalysisOptions{});
  EXPECT_EQ(c.testId, "none");
  EXPECT_EQ(c.testLabel, "不做检验");
  EXPECT_EQ(c.comparisonNote, "组成型数据的各成分互相牵制，不做逐成分检验");
  EXPECT_EQ(c.overall.refusal, c.comparisonNote);

  AnalysisOptions o;
  o.test = "none";
  const GroupAnalysis n = analyseGroups(dataset("continuous", {A, B}), o);
  EXPECT_EQ(n.testId, "none");
  EXPECT_EQ(n.comparisonNote, "已选择不做检验");
  EXPECT_TRUE(n.comparisons.empty());

  // A test has been chosen in this case but refuses at run time, so the note comes through runTest
  // and not from the early returns.
  const GroupAnalysis refusedOmnibus = analyseGroups(dataset("continuous", {{1}, {2}, {3}}), AnalysisOptions{});
  EXPECT_EQ(refusedOmnibus.comparisonNote, "每组只有 1 个数据点，组内没有变异，无法做方差分析");
}

TEST(GroupAnalysis, NormalisationScalesSummariesNotTests) {
  const std::vector<double> control = {2, 4, 6};  // mean 4
  const std::vector<double> treated = {6, 8, 13};
  AnalysisOptions o;
  o.normalize = "percent";
  // The control mean of 4 gives the factor 100 / 4 = 25, so the control mean becomes 100 and the
  // treated maximum 13 * 25 = 325.
  const GroupAnalysis pct = analyseGroups(dataset("positive", {control, treated}), o);
  EXPECT_EQ(pct.scale, 25);
  EXPECT_EQ(pct.displayUnit, "% 对照");
  EXPECT_EQ(pct.summaries[0].mean, 100);
  EXPECT_EQ(pct.summaries[1].max, 325);
  const GroupAnalysis raw = analyseGroups(dataset("positive", {control, treated}), AnalysisOptions{});
  // Exact equality is fair because both runs test the same unscaled values. Scaling them first
  // could change the last bits.
  EXPECT_EQ(pct.overall.p, raw.overall.p);
  EXPECT_EQ(pct.overall.statistic, raw.overall.statistic);

  // The fold factor is 1 / 4 = 0.25. Using "count" shows that "positive" is not the only ratio
  // kind.
  o.normalize = "fold";
  const GroupAnalysis fold = analyseGroups(dataset("count", {control, treated}), o);
  EXPECT_EQ(fold.scale, 0.25);
  EXPECT_EQ(fold.displayUnit, "相对对照");
  // Not a ratio kind, or a control mean that is not positive: no normalisation.
  EXPECT_EQ(analyseGroups(dataset("continuous", {control, treated}), o).scale, 1);
  // Two zeros give a control mean of 0, which would otherwise be a divisor, so the factor stays 1.
  EXPECT_EQ(analyseGroups(dataset("positive", {{0, 0}, treated}), o).scale, 1);
}

}  // namespace
}  // namespace tsy::stats
