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

const char* const kDash = "—";

nlohmann::json cell(double v) { return std::isnan(v) ? nlohmann::json() : nlohmann::json(v); }

TableColumn column(const char* key, const char* label, std::optional<int> digits = std::nullopt) {
  return TableColumn{key, label, std::nullopt, digits};
}

// Degrees of freedom: integers as they are, fractional ones with two decimals.
std::string dfText(const std::vector<double>& df) {
  std::string out;
  for (double d : df) {
    if (!out.empty()) out += ", ";
    out += d == std::floor(d) ? numberText(d) : fixedText(d, 2);
  }
  return out;
}

std::vector<std::string_view> testsForDesign(const GroupDataset& dataset) {
  const std::size_t k = dataset.groups.size();
  if (dataset.spec.type == "composition" || k < 2) return {};
  if (k > 2) return {"anova", "kruskal"};
  if (dataset.spec.paired) return {"pairedt", "wilcoxon"};
  return {"welch", "student", "mannwhitney"};
}

std::string labelOf(std::string_view id) {
  for (const TestOption& t : allTestOptions()) {
    if (t.id == id) return std::string(t.label);
  }
  return std::string(id);
}

}  // namespace

ResultTable summaryTable(const GroupDataset& dataset, bool simulated, const std::optional<AnalysisOptions>& options) {
  ResultTable table;
  table.id = "summary";
  table.title = "各组汇总";
  const int decimals = std::max(0, dataset.spec.decimals);
  const int fine = std::min(decimals + 1, 6);
  table.columns = {column("group", "分组"),          column("n", "n"),
                   column("mean", "均值", fine),       column("sd", "标准差", fine),
                   column("sem", "标准误", fine),      column("lo", "95% CI 下", fine),
                   column("hi", "95% CI 上", fine),    column("median", "中位数", fine),
                   column("min", "最小", decimals),    column("max", "最大", decimals)};
  const DisplayScale scale = options ? displayScale(dataset, *options) : DisplayScale{1, dataset.spec.unit};
  const bool normalised = scale.factor != 1;
  if (normalised) {
    const bool percent = options->normalize == "percent";
    table.columns.push_back(column("normMean", percent ? "占对照%均值" : "相对对照均值", fine));
    table.columns.push_back(column("normSd", percent ? "占对照%标准差" : "相对对照标准差", fine));
  }
  for (const DatasetGroup& g : dataset.groups) {
    std::vector<double> values = presentValues(g);
    const GroupSummary s = summarize(values);
    nlohmann::json row = {{"group", g.name},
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
      for (double& v : values) v *= scale.factor;
      const GroupSummary n = summarize(values);
      row["normMean"] = cell(n.mean);
      row["normSd"] = cell(n.sd);
    }
    table.rows.push_back(std::move(row));
  }
  if (normalised) {
    table.note = "按表内显示精度由样本数值直接计算；同时列出当前图像所选归一化尺度下的均值与标准差。";
  } else if (simulated) {
    table.note = "按表内显示精度由当前样本数值直接汇总计算。";
  } else {
    table.note = "按纳入分析的有效数值汇总（已剔除缺失、未检出或排除项）。";
  }
  return table;
}

std::vector<ResultTable> testsTable(const GroupDataset& dataset, const std::optional<AnalysisOptions>& options) {
  const std::size_t k = dataset.groups.size();
  const AdjustMethod method = adjustMethodFromId(options ? options->adjustMethod : "holm");
  const std::string pLabel = options ? options->pLabel : "stars";
  std::optional<GroupAnalysis> shown;
  if (options) shown = analyseGroups(dataset, *options);

  ResultTable tests;
  tests.id = "tests";
  tests.title = "检验";
  tests.note = "同一份数据在各适配检验下的结果；图上标注采用「检验与显著性」所选方案。";
  tests.columns = {column("method", "方法"),       column("name", "统计量"), column("statistic", "值", 4),
                   column("df", "自由度"),         column("p", "P"),        column("remark", "说明")};
  ResultTable pairsTable;
  pairsTable.id = "pairs";
  pairsTable.title = "两两比较";
  pairsTable.note = "三组及以上事后两两比较，同时列出未校正 P 值与 Holm、Bonferroni、BH-FDR 校正结果。";
  pairsTable.columns = {column("method", "方法"),   column("pair", "比较"),          column("pRaw", "未校正 P"),
                        column("p", "校正后 P"),    column("pBonf", "Bonferroni P"), column("pBh", "BH-FDR"),
                        column("mark", "标记")};
  if (options) pairsTable.columns.push_back(column("shown", "图上标注"));

  const IndexPairs allPairs = comparisonPairs(k, 0, "all");
  for (std::string_view id : testsForDesign(dataset)) {
    const std::string label = testLabelFor(labelOf(id), k, method);
    const TestRun run = runTest(std::string(id), dataset, allPairs, method);
    const TestResult& r = run.overall;
    if (r.refused()) {
      tests.rows.push_back({{"method", label}, {"name", nullptr}, {"statistic", nullptr}, {"df", nullptr},
                            {"p", kDash}, {"remark", r.refusal}});
    } else {
      const bool current = shown && shown->testId == id;
      tests.rows.push_back({{"method", label}, {"name", r.statisticName}, {"statistic", cell(r.statistic)},
                            {"df", dfText(r.df)}, {"p", formatP(r.p)},
                            {"remark", current ? "当前图上采用" : ""}});
    }
    if (k < 3) continue;
    if (run.pairwise.pairs.empty()) {
      nlohmann::json row = {{"method", label}, {"pair", kDash}, {"pRaw", kDash}, {"p", kDash},
                            {"pBonf", kDash}, {"pBh", kDash}, {"mark", run.pairwise.refusal}};
      if (options) row["shown"] = "";
      pairsTable.rows.push_back(std::move(row));
      continue;
    }
    std::vector<double> raw;
    for (const PairwiseResult& pr : run.pairwise.pairs) raw.push_back(pr.p);
    const std::vector<double> bonferroni = adjustP(raw, AdjustMethod::bonferroni);
    const std::vector<double> bh = adjustP(raw, AdjustMethod::bh);
    for (std::size_t i = 0; i < run.pairwise.pairs.size(); ++i) {
      const PairwiseResult& pr = run.pairwise.pairs[i];
      nlohmann::json row = {{"method", label},
                            {"pair", dataset.groups[pr.a].name + " 对 " + dataset.groups[pr.b].name},
                            {"pRaw", formatP(pr.p)},
                            {"p", formatP(pr.pAdjusted)},
                            {"pBonf", formatP(bonferroni[i])},
                            {"pBh", formatP(bh[i])},
                            {"mark", comparisonLabel(pr.pAdjusted, pLabel)}};
      if (options) {
        std::string drawn;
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
  if (k >= 3) out.push_back(std::move(pairsTable));
  return out;
}

}  // namespace tsy::stats
