// Group analysis: scale, choice of test, omnibus and pairwise results, bracket labels.
#include "stats/group_analysis.h"

#include <cmath>

#include "engine/schema/test_choice.h"
#include "stats/p_text.h"

namespace tsy::stats {
namespace {

// Copies the raw values in dataset order, so index i here is group i in the pairs. Missing values
// stay in place, because dropping them would shift the rows that belong together in a paired
// design.
GroupValues valuesOf(const GroupDataset& dataset) {
  GroupValues out;
  for (const DatasetGroup& g : dataset.groups) out.push_back(g.values);
  return out;
}

// Takes the analysis by value so that the scale and summaries already filled in survive. The
// reason is stored twice, as the refusal of the overall result and as the note on the comparisons.
GroupAnalysis withoutTest(GroupAnalysis analysis, const std::string& reason) {
  analysis.testId = "none";
  analysis.testLabel = "不做检验";
  analysis.overall = TestResult::refuse(reason);
  analysis.comparisonNote = reason;
  return analysis;
}

}  // namespace

// NaN marks a missing value. Infinities are not filtered out.
std::vector<double> presentValues(const DatasetGroup& group) {
  std::vector<double> out;
  for (double v : group.values) {
    if (!std::isnan(v)) out.push_back(v);
  }
  return out;
}

DisplayScale displayScale(const GroupDataset& dataset, const AnalysisOptions& options) {
  const DataKind* kind = findDataKind(dataset.spec.type);
  const bool wanted = options.normalize == "percent" || options.normalize == "fold";
  // The reference index is checked before it is used below, so an index past the last group falls
  // back to the unscaled display.
  if (wanted && kind != nullptr && kind->ratio && dataset.spec.reference < dataset.groups.size()) {
    const double s = mean(presentValues(dataset.groups[dataset.spec.reference]));
    // This is also false for a NaN mean, so neither zero, negative nor undefined means reach the
    // division. A control mean of 4 gives a factor of 25 for percent and 0.25 for fold.
    if (s > 0) {
      if (options.normalize == "percent") return {100 / s, "% 对照"};
      return {1 / s, "相对对照"};
    }
  }
  return {1, dataset.spec.unit};
}

// Pairs always have the smaller index first. With 3 groups and reference 2 the result is (0, 2),
// (1, 2). An unknown mode, or a reference out of range, gives an empty list.
IndexPairs comparisonPairs(std::size_t groupCount, std::size_t reference, const std::string& comparisons) {
  IndexPairs pairs;
  if (comparisons == "all") {
    for (std::size_t i = 0; i < groupCount; ++i) {
      for (std::size_t j = i + 1; j < groupCount; ++j) pairs.emplace_back(i, j);
    }
  } else if (comparisons == "reference" && reference < groupCount) {
    for (std::size_t i = 0; i < groupCount; ++i) {
      if (i != reference) pairs.emplace_back(std::min(i, reference), std::max(i, reference));
    }
  }
  return pairs;
}

// With two groups, pairs and method play no part, since a single comparison needs no adjustment.
TestRun runTest(const std::string& testId, const GroupDataset& dataset, const IndexPairs& pairs,
                AdjustMethod method) {
  const GroupValues groups = valuesOf(dataset);
  TestRun run;
  if (groups.size() == 2) {
    const auto& x = groups[0];
    const auto& y = groups[1];
    if (testId == "welch") run.overall = welchTTest(x, y);
    else if (testId == "student") run.overall = studentTTest(x, y);
    else if (testId == "mannwhitney") run.overall = mannWhitneyTest(x, y);
    else if (testId == "pairedt") run.overall = pairedTTest(x, y);
    else if (testId == "wilcoxon") run.overall = wilcoxonSignedRankTest(x, y);
    else run.overall = TestResult::refuse("两组设计");
    // A refusal is passed on to the pairwise part, from which analyseGroups takes its note.
    if (run.overall.refused()) {
      run.pairwise.refusal = run.overall.refusal;
    } else {
      const double p = run.overall.p;
      // The same p fills the raw and the adjusted field, as there is nothing to adjust for.
      run.pairwise.pairs.push_back({0, 1, run.overall.statistic, p, p});
    }
    return run;
  }
  // Any id other than "kruskal" leads to ANOVA when there are not exactly two groups.
  const bool ranks = testId == "kruskal";
  run.overall = ranks ? kruskalWallisTest(groups) : anovaTest(groups);
  // The refusal is tested first so that its reason wins over the message for an empty pair list.
  // The follow-up runs whether or not the omnibus p is small.
  if (run.overall.refused()) {
    run.pairwise.refusal = run.overall.refusal;
  } else if (pairs.empty()) {
    run.pairwise.refusal = "已选择不做两两比较";
  } else {
    run.pairwise = ranks ? dunnPairwise(groups, pairs, method) : pairwiseAfterAnova(groups, pairs, method);
  }
  return run;
}

std::string testLabelFor(const std::string& label, std::size_t groupCount, AdjustMethod method) {
  // The labels already name Holm, and with two groups no adjustment takes place, so both cases
  // keep the label as it is.
  if (groupCount < 3 || method == AdjustMethod::holm) return label;
  const std::string holm = "（Holm）";
  const auto at = label.find(holm);
  if (at == std::string::npos) return label;
  const std::string name = method == AdjustMethod::bonferroni ? "（Bonferroni）" : "（BH-FDR）";
  // Both at and holm.size() count bytes, so the cut is right although the brackets are multibyte
  // characters. Text after the method name is kept.
  return label.substr(0, at) + name + label.substr(at + holm.size());
}

GroupAnalysis analyseGroups(const GroupDataset& dataset, const AnalysisOptions& options) {
  GroupAnalysis analysis;
  const DisplayScale scale = displayScale(dataset, options);
  analysis.scale = scale.factor;
  analysis.displayUnit = scale.unit;
  // Summaries are built before any of the early returns, so they are available even when no test
  // is run.
  for (const DatasetGroup& g : dataset.groups) {
    std::vector<double> v = presentValues(g);
    if (scale.factor != 1) {
      for (double& x : v) x *= scale.factor;
    }
    analysis.summaries.push_back(summarize(v));
  }

  const std::string& kind = dataset.spec.type;
  const std::size_t k = dataset.groups.size();
  if (kind == "composition") return withoutTest(std::move(analysis), "组成型数据的各成分互相牵制，不做逐成分检验");
  if (options.test == "none") return withoutTest(std::move(analysis), "已选择不做检验");

  const bool paired = dataset.spec.paired;
  std::optional<TestOption> option;
  if (options.test == "auto" || options.test.empty()) {
    const std::string& s = options.testStrategy;
    // An unknown strategy is treated as "auto" and not passed on.
    option = chooseTest(kind, k, paired, s == "parametric" || s == "nonparametric" ? s : "auto");
  } else {
    const std::vector<TestOption> offered = testOptions(kind, k, paired);
    for (const TestOption& t : offered) {
      if (t.id == options.test) option = t;
    }
    // A test that this design does not offer is replaced by the first one offered. Only an empty
    // offer leaves option unset.
    if (!option && !offered.empty()) option = offered.front();
  }
  if (!option) return withoutTest(std::move(analysis), "至少要有 2 组");

  const AdjustMethod method = adjustMethodFromId(options.adjustMethod);
  analysis.testId = std::string(option->id);
  analysis.testLabel = testLabelFor(std::string(option->label), k, method);
  const IndexPairs pairs = k > 2 ? comparisonPairs(k, dataset.spec.reference, options.comparisons) : IndexPairs{};
  // The test gets the dataset itself and not the scaled copies, so the normalisation setting can't
  // change a p-value.
  const TestRun run = runTest(analysis.testId, dataset, pairs, method);
  analysis.overall = run.overall;
  analysis.comparisonNote = run.pairwise.refusal;
  for (const PairwiseResult& r : run.pairwise.pairs) {
    // The label is made from the adjusted p, while the raw p is stored beside it.
    analysis.comparisons.push_back({r.a, r.b, r.pAdjusted, r.p, r.statistic, comparisonLabel(r.pAdjusted, options.pLabel)});
  }
  return analysis;
}

}  // namespace tsy::stats
