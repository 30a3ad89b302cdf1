// Result tables hold numbers as numbers (the table writer prints them with the column's
// digits) and p-values as their formatted text.
#include "stats/result_tables.h"

#include <algorithm>
#include <cmath>

#include "engine/schema/test_choice.h"
#include "engine/text/number_text.h"
#include "stats/p_text.h"

namespace tsy::stats {
namespace {

// Turns a group dataset into a summary table and into tables of test results, as JSON rows keyed
// by column key. The summary condenses each group's present values and, when the figure is
// normalised, condenses them again after scaling. The test tables run each test that suits the
// design on the same data, then mark the one the figure uses by comparing with a separate analysis
// made from the options. Titles, notes and labels are chosen in Chinese or English along the way,
// and a refused test still leaves a row that carries its reason.
const char* const kDash = "—";

// NaN becomes JSON null, an empty cell, so a statistic that the group size cannot support does not
// appear as a number. Infinities are not caught here.
nlohmann::json cell(double v) { return std::isnan(v) ? nlohmann::json() : nlohmann::json(v); }

// Chinese without wording, so the measured track and existing exports keep their texts.
bool isEnglish(const Wording* text) { return text != nullptr && text->lang() == Language::En; }

// Both wordings are given at the call, so a new text needs its two versions side by side; a null
// Wording selects zh.
std::string pick(const Wording* text, std::string_view zh, std::string_view en) {
  return std::string(isEnglish(text) ? en : zh);
}

// A group name as the figure shows it.
std::string groupName(Wording* text, const std::string& name) { return text != nullptr ? text->u(name) : name; }

// Without digits the column carries no rounding hint, which suits text columns and the count n.
TableColumn column(const char* key, std::string label, std::optional<int> digits = std::nullopt) {
  return TableColumn{key, std::move(label), std::nullopt, digits};
}

// The post hoc name is used only by the anova and kruskal labels. Methods other than holm and
// bonferroni fall through to "BH-FDR", so a new AdjustMethod needs its own branch here. An unknown
// id is returned unchanged.
std::string englishTestLabel(std::string_view id, std::size_t k, AdjustMethod method) {
  const std::string post = k < 3 || method == AdjustMethod::holm ? "Holm"
                           : method == AdjustMethod::bonferroni  ? "Bonferroni"
                                                                 : "BH-FDR";
  if (id == "welch") return "Welch t test";
  if (id == "student") return "Student t test";
  if (id == "mannwhitney") return "Mann–Whitney U test";
  if (id == "pairedt") return "Paired t test";
  if (id == "wilcoxon") return "Wilcoxon signed-rank test";
  if (id == "anova") return "One-way ANOVA + pairwise t (" + post + ")";
  if (id == "kruskal") return "Kruskal–Wallis + Dunn (" + post + ")";
  if (id == "none") return "No test";
  return std::string(id);
}

// The refusals the tests and the analysis write, in English.
std::string englishRefusal(const std::string& text) {
  // The Chinese sentences act as lookup keys and must equal the refusal texts character for
  // character. If the wording changes where a refusal is written, the entry here has to change
  // with it, or the English table shows the Chinese sentence.
  static const std::pair<const char*, const char*> kRefusals[] = {
      {"有的组没有数据", "A group has no data"},
      {"配对检验要求两组的数据点一一对应", "A paired test needs the two groups' values to match one to one"},
      {"至少要有 2 组", "At least two groups are needed"},
      {"每组至少要有 2 个数据点才能做 t 检验", "A t test needs at least 2 values per group"},
      {"两组内的数值都完全相同，标准差为 0，无法做 t 检验",
       "All values within both groups are identical (SD 0); no t test possible"},
      {"至少要有 2 对数据才能做配对 t 检验", "A paired t test needs at least 2 pairs"},
      {"各对的差值完全相同，无法做配对 t 检验", "All paired differences are identical; no paired t test possible"},
      {"两组的数值全部相同，无法做秩和检验", "All values of both groups are identical; no rank-sum test possible"},
      {"各对的差值全为 0，无法做符号秩检验", "All paired differences are 0; no signed-rank test possible"},
      {"差值的秩没有变异，无法做符号秩检验", "The ranks of the differences do not vary; no signed-rank test possible"},
      {"每组只有 1 个数据点，组内没有变异，无法做方差分析",
       "Each group has only 1 value, so there is no within-group variation for ANOVA"},
      {"各组内的数值都完全相同，组内方差为 0，无法做方差分析",
       "All values within each group are identical (within-group variance 0); no ANOVA possible"},
      {"所有数值都相同，无法做秩和检验", "All values are identical; no rank-sum test possible"},
      {"两组设计", "Two-group design"},
      {"已选择不做两两比较", "No pairwise comparisons selected"},
      {"已选择不做检验", "No test selected"},
  };
  for (const auto& [zh, en] : kRefusals) {
    if (text == zh) return en;
  }
  // A text with no entry passes through untranslated, so the reason is still shown.
  return text;
}

// Degrees of freedom: integers as they are, fractional ones with two decimals.
std::string dfText(const std::vector<double>& df) {
  // The values are joined in order: {2, 18} gives "2, 18", a Welch value near 10.43 gives "10.43",
  // and an empty list gives an empty string, as for the U test.
  std::string out;
  for (double d : df) {
    if (!out.empty()) out += ", ";
    // Comparing with the floor detects whole numbers exactly; a value a hair off an integer takes
    // the two-decimal branch.
    out += d == std::floor(d) ? numberText(d) : fixedText(d, 2);
  }
  return out;
}

// The order of the ids is the order of the rows in the tests table. With more than two groups the
// paired flag is not consulted. An empty result, for a composition or fewer than two groups,
// leaves the tests table with no rows.
std::vector<std::string_view> testsForDesign(const GroupDataset& dataset) {
  const std::size_t k = dataset.groups.size();
  if (dataset.spec.type == "composition" || k < 2) return {};
  if (k > 2) return {"anova", "kruskal"};
  if (dataset.spec.paired) return {"pairedt", "wilcoxon"};
  return {"welch", "student", "mannwhitney"};
}

// Falls back to the id itself when no option matches, so a row is never left without a name.
std::string labelOf(std::string_view id) {
  for (const TestOption& t : allTestOptions()) {
    if (t.id == id) return std::string(t.label);
  }
  return std::string(id);
}

}  // namespace

// Builds the columns first and then one row per group; the keys in both places must match, since a
// row finds its column by key. The normalised pair of columns and their cells both depend on the
// same flag, which keeps them together.
ResultTable summaryTable(const GroupDataset& dataset, bool simulated, const std::optional<AnalysisOptions>& options,
                         Wording* text) {
  const auto w = [&](std::string_view zh, std::string_view en) { return pick(text, zh, en); };
  ResultTable table;
  table.id = "summary";
  table.title = w("各组汇总", "Group summary");
  // A negative setting counts as 0. Derived statistics get one digit more than the data, capped at
  // 6: decimals 1 gives 2, decimals 6 stays 6. Min and max are data values and keep the data's own
  // decimals.
  const int decimals = std::max(0, dataset.spec.decimals);
  const int fine = std::min(decimals + 1, 6);
  table.columns = {column("group", w("分组", "Group")),
                   column("n", "n"),
                   column("mean", w("均值", "Mean"), fine),
                   column("sd", w("标准差", "SD"), fine),
                   column("sem", w("标准误", "SEM"), fine),
                   column("lo", w("95% CI 下", "95% CI lower"), fine),
                   column("hi", w("95% CI 上", "95% CI upper"), fine),
                   column("median", w("中位数", "Median"), fine),
                   column("min", w("最小", "Min"), decimals),
                   column("max", w("最大", "Max"), decimals)};
  // Without options the factor is 1, which leaves out the normalised columns.
  const DisplayScale scale = options ? displayScale(dataset, *options) : DisplayScale{1, dataset.spec.unit};
  // A factor other than 1 can only come from the options branch above, so options holds a value
  // wherever this flag is true.
  const bool normalised = scale.factor != 1;
  if (normalised) {
    const bool percent = options->normalize == "percent";
    table.columns.push_back(column("normMean", percent ? w("占对照%均值", "Mean (% of control)")
                                                       : w("相对对照均值", "Mean (relative to control)"), fine));
    table.columns.push_back(column("normSd", percent ? w("占对照%标准差", "SD (% of control)")
                                                     : w("相对对照标准差", "SD (relative to control)"), fine));
  }
  for (const DatasetGroup& g : dataset.groups) {
    // This vector belongs to the loop pass, so the scaling further down can overwrite it without
    // touching the dataset.
    std::vector<double> values = presentValues(g);
    const GroupSummary s = summarize(values);
    nlohmann::json row = {{"group", groupName(text, g.name)},
                          {"n", s.n},
                          {"mean", cell(s.mean)},
                          {"sd", cell(s.sd)},
                          {"sem", cell(s.sem)},
                          {"lo", cell(s.mean - s.ci95)},
                          {"hi", cell(s.mean + s.ci95)},
                          {"median", cell(s.median)},
                          {"min", cell(s.min)},
                          {"max", cell(s.max)}};
    if (normalised) {
      // Scaling happens only after the raw summary was taken, otherwise the raw cells would show
      // scaled numbers. With 2, 4, 6 as the control in percent, the factor is 25: the values
      // become 50, 100, 150, with mean 100 and SD 50.
      for (double& v : values) v *= scale.factor;
      const GroupSummary n = summarize(values);
      row["normMean"] = cell(n.mean);
      row["normSd"] = cell(n.sd);
    }
    table.rows.push_back(std::move(row));
  }
  // Normalisation is checked first, so a simulated dataset on a normalised scale gets the
  // normalisation note rather than the simulated one.
  if (normalised) {
    table.note = w("按表内显示精度由样本数值直接计算；同时列出当前图像所选归一化尺度下的均值与标准差。",
                   "Computed directly from the sample values at the precision shown; the mean and SD on the "
                   "figure's chosen normalised scale are listed as well.");
  } else if (simulated) {
    table.note = w("按表内显示精度由当前样本数值直接汇总计算。",
                   "Summarised directly from the current sample values at the precision shown.");
  } else {
    table.note = w("按纳入分析的有效数值汇总（已剔除缺失、未检出或排除项）。",
                   "Summarised from the valid values in the analysis (missing, undetected and excluded values "
                   "removed).");
  }
  return table;
}

// Each suitable test is run over all pairs and gives one row in "tests"; with three or more groups
// it also gives rows in "pairs". The figure's own analysis is made once beforehand and is used
// only to mark the test in use and to copy the labels drawn on the chart.
std::vector<ResultTable> testsTable(const GroupDataset& dataset, const std::optional<AnalysisOptions>& options,
                                    Wording* text) {
  const auto w = [&](std::string_view zh, std::string_view en) { return pick(text, zh, en); };
  const bool en = isEnglish(text);
  const auto refusal = [&](const std::string& r) { return en ? englishRefusal(r) : r; };
  const std::size_t k = dataset.groups.size();
  // Missing options mean Holm adjustment and stars.
  const AdjustMethod method = adjustMethodFromId(options ? options->adjustMethod : "holm");
  const std::string pLabel = options ? options->pLabel : "stars";
  std::optional<GroupAnalysis> shown;
  // shown has a value exactly when options has one; the pair loop below relies on this when it
  // reads shown after checking options.
  if (options) shown = analyseGroups(dataset, *options);

  ResultTable tests;
  tests.id = "tests";
  tests.title = w("检验", "Tests");
  tests.note = w("同一份数据在各适配检验下的结果；图上标注采用「检验与显著性」所选方案。",
                 "Results of every suitable test on the same data; the figure's marks follow the scheme chosen "
                 "under \"Tests and significance\".");
  tests.columns = {column("method", w("方法", "Method")), column("name", w("统计量", "Statistic")),
                   column("statistic", w("值", "Value"), 4), column("df", w("自由度", "df")),
                   column("p", "P"), column("remark", w("说明", "Remark"))};
  ResultTable pairsTable;
  pairsTable.id = "pairs";
  pairsTable.title = w("两两比较", "Pairwise comparisons");
  pairsTable.note = w("三组及以上事后两两比较，同时列出未校正 P 值与 Holm、Bonferroni、BH-FDR 校正结果。",
                      "Post hoc pairwise comparisons for three or more groups, listing the unadjusted P value and "
                      "the Holm, Bonferroni and BH-FDR adjusted results.");
  pairsTable.columns = {column("method", w("方法", "Method")),     column("pair", w("比较", "Comparison")),
                        column("pRaw", w("未校正 P", "Unadjusted P")), column("p", w("校正后 P", "Adjusted P")),
                        column("pBonf", "Bonferroni P"),             column("pBh", "BH-FDR"),
                        column("mark", w("标记", "Mark"))};
  // This column exists only with options, and both places that build a pair row add the "shown"
  // cell under the same condition.
  if (options) pairsTable.columns.push_back(column("shown", w("图上标注", "On figure")));
  const std::string joiner = w(" 对 ", " vs ");

  // Every pair is requested, whatever comparisons the figure draws, so three groups give three
  // pairs under each test.
  const IndexPairs allPairs = comparisonPairs(k, 0, "all");
  for (std::string_view id : testsForDesign(dataset)) {
    const std::string label = en ? englishTestLabel(id, k, method) : testLabelFor(labelOf(id), k, method);
    const TestRun run = runTest(std::string(id), dataset, allPairs, method);
    const TestResult& r = run.overall;
    // A refused test keeps its row: the statistic cells are null, P is a dash and the remark gives
    // the reason. The code then goes on, because the pairs table needs its own row for this test
    // too.
    if (r.refused()) {
      tests.rows.push_back({{"method", label}, {"name", nullptr}, {"statistic", nullptr}, {"df", nullptr},
                            {"p", kDash}, {"remark", refusal(r.refusal)}});
    } else {
      const bool current = shown && shown->testId == id;
      tests.rows.push_back({{"method", label}, {"name", r.statisticName}, {"statistic", cell(r.statistic)},
                            {"df", dfText(r.df)}, {"p", formatP(r.p)},
                            {"remark", current ? w("当前图上采用", "Used on the figure") : ""}});
    }
    // With two groups the overall test is already the comparison, so no pair rows are made.
    if (k < 3) continue;
    // No pairs came back, so a single row of dashes stands for the test and its mark cell holds
    // the reason instead of stars.
    if (run.pairwise.pairs.empty()) {
      nlohmann::json row = {{"method", label}, {"pair", kDash}, {"pRaw", kDash}, {"p", kDash},
                            {"pBonf", kDash}, {"pBh", kDash}, {"mark", refusal(run.pairwise.refusal)}};
      if (options) row["shown"] = "";
      pairsTable.rows.push_back(std::move(row));
      continue;
    }
    // The raw p values are collected in pair order, so index i in the two adjusted lists refers to
    // the same pair. The whole list has to be adjusted together because the correction depends on
    // how many comparisons there are: 0.000573 among three pairs becomes 0.00172 under Bonferroni.
    std::vector<double> raw;
    for (const PairwiseResult& pr : run.pairwise.pairs) raw.push_back(pr.p);
    const std::vector<double> bonferroni = adjustP(raw, AdjustMethod::bonferroni);
    const std::vector<double> bh = adjustP(raw, AdjustMethod::bh);
    for (std::size_t i = 0; i < run.pairwise.pairs.size(); ++i) {
      const PairwiseResult& pr = run.pairwise.pairs[i];
      // "p" follows the adjustment chosen in the options, while "pBonf" and "pBh" are filled
      // whichever method was chosen. The mark is taken from the adjusted value, not the raw one.
      nlohmann::json row = {{"method", label},
                            {"pair", groupName(text, dataset.groups[pr.a].name) + joiner +
                                         groupName(text, dataset.groups[pr.b].name)},
                            {"pRaw", formatP(pr.p)},
                            {"p", formatP(pr.pAdjusted)},
                            {"pBonf", formatP(bonferroni[i])},
                            {"pBh", formatP(bh[i])},
                            {"mark", comparisonLabel(pr.pAdjusted, pLabel)}};
      if (options) {
        std::string drawn;
        // Labels are copied only under the figure's own test. A pair the figure does not compare
        // keeps an empty cell, and a and b must match in the same order.
        if (shown->testId == id) {
          for (const Comparison& c : shown->comparisons) {
            if (c.a == pr.a && c.b == pr.b) drawn = c.label;
          }
        }
        row["shown"] = drawn;
      }
      pairsTable.rows.push_back(std::move(row));
    }
  }
  std::vector<ResultTable> out{std::move(tests)};
  // Group count alone decides whether the second table is returned, so callers can expect it at
  // three groups or more.
  if (k >= 3) out.push_back(std::move(pairsTable));
  return out;
}

}  // namespace tsy::stats
