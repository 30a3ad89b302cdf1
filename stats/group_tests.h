// Two-sample and several-sample hypothesis tests, pairwise follow-ups and p-value adjustment.
// Tests never throw: a test that cannot be done returns a refusal with the sentence the user
// reads in place of the p-value. Missing values (NaN) are left out, as R does: unpaired tests
// drop them per group, paired tests drop every pair with a missing side.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsy::stats {

// A test's outcome: statistic, degrees of freedom, p and the method's name, or a refusal.
struct TestResult {
  std::string statisticName;  // "t", "F", "U", "W" or "H"
  double statistic = 0;
  std::vector<double> df;     // zero, one or two numbers
  double p = 0;
  std::string method;
  std::string refusal;        // non-empty: the test was not done, and why

  bool refused() const { return !refusal.empty(); }
  static TestResult refuse(std::string reason);
};

// Pooled ranks: 1-based, ties share the mean of their positions; tieTerm = sum of t^3 - t over
// runs of t equal values. A NaN takes no part and gets a NaN rank.
struct Ranks {
  std::vector<double> ranks;
  double tieTerm = 0;
};
Ranks rankWithTies(std::span<const double> values);

TestResult welchTTest(std::span<const double> x, std::span<const double> y);
TestResult studentTTest(std::span<const double> x, std::span<const double> y);
TestResult mannWhitneyTest(std::span<const double> x, std::span<const double> y);
// Element i of x is paired with element i of y.
TestResult pairedTTest(std::span<const double> x, std::span<const double> y);
TestResult wilcoxonSignedRankTest(std::span<const double> x, std::span<const double> y);

using GroupValues = std::vector<std::vector<double>>;

// The one-way ANOVA table, or a refusal.
struct AnovaTable {
  double f = 0;
  double dfBetween = 0;
  double dfWithin = 0;
  double mse = 0;
  double p = 0;
  std::string refusal;
};
AnovaTable oneWayAnova(const GroupValues& groups);
TestResult anovaTest(const GroupValues& groups);
TestResult kruskalWallisTest(const GroupValues& groups);

// How a family of p-values is adjusted for multiple comparisons.
enum class AdjustMethod { holm, bonferroni, bh };
// "bonferroni" and "bh" name their methods; anything else is Holm.
AdjustMethod adjustMethodFromId(std::string_view id);

// Adjusted p-values in input order. A NaN stays NaN and is not counted in the family size.
std::vector<double> adjustP(std::span<const double> p, AdjustMethod method = AdjustMethod::holm);

// One compared pair: group indices a < b as supplied, the statistic, raw and adjusted p.
struct PairwiseResult {
  std::size_t a = 0;
  std::size_t b = 0;
  double statistic = 0;
  double p = 0;
  double pAdjusted = 0;
};
// Pairwise results, or a refusal.
struct PairwiseOutcome {
  std::vector<PairwiseResult> pairs;
  std::string refusal;
};
using IndexPairs = std::vector<std::pair<std::size_t, std::size_t>>;

// t tests on the ANOVA's pooled mean square, df = N - k.
PairwiseOutcome pairwiseAfterAnova(const GroupValues& groups, const IndexPairs& pairs, AdjustMethod method);
// Dunn's z tests on pooled mean ranks with the tie-corrected variance.
PairwiseOutcome dunnPairwise(const GroupValues& groups, const IndexPairs& pairs, AdjustMethod method);

}  // namespace tsy::stats
