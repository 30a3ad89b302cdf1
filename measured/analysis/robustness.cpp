/*
 * Builds three tables that show how far a conclusion depends on single values, on the choice of
 * exclusion rule or test, and on the sample size. robustness processes the input once for the
 * leave-one-out and sample-size tables, while alternatives processes it again for each rule. P
 * values come from overallP, and verdictText turns them into the words that are compared. The
 * verdicts of the alternatives table then decide the last caveat.
 */
#include "measured/analysis/robustness.h"

#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "engine/schema/normalize.h"
#include "engine/schema/test_choice.h"
#include "stats/distributions.h"
#include "stats/p_text.h"
#include "stats/summary.h"

namespace tsy::measured {
namespace {

using nlohmann::json;

constexpr double kAlpha = 0.05;
// NaN marks a refused test. It compares false with every number, so it has to be caught with isnan
// before any threshold.
const double kNoP = std::numeric_limits<double>::quiet_NaN();

// Takes digits before unit, the reverse of their order in TableColumn, because more columns here
// set digits than a unit.
TableColumn column(const char* key, const char* label, std::optional<int> digits = std::nullopt,
                   std::optional<std::string> unit = std::nullopt) {
  return TableColumn{key, label, std::move(unit), digits};
}

// Only the overall p is read from the run. A refused test becomes NaN, which verdictText later
// reports as 无结果.
double overallP(const std::string& testId, const stats::GroupDataset& data) {
  const stats::TestRun run = stats::runTest(testId, data, {}, stats::AdjustMethod::holm);
  return run.overall.refused() ? kNoP : run.overall.p;
}

// Paired tests are asked for only when the design is paired and has exactly two groups.
std::vector<stats::TestOption> designTests(const DatasetDesign& design) {
  return stats::testOptions(design.type, design.groups.size(), design.paired && design.groups.size() == 2);
}

// The style's test when the design offers it, else the design's first.
std::optional<stats::TestOption> chosenTest(const DatasetDesign& design, std::string_view styleTest) {
  const std::vector<stats::TestOption> options = designTests(design);
  if (options.empty()) return std::nullopt;
  for (const stats::TestOption& t : options) {
    if (t.id == styleTest) return t;
  }
  // A style of "auto" or "none" names no test and so ends up here.
  return options.front();
}

// "= 0.012" or "< 0.0001".
std::string pStatement(double p) {
  const std::string text = stats::formatP(p);
  // Text that already starts with a comparison sign, and the text for NaN, must not get an equals
  // sign in front.
  if (text.starts_with("<") || text.starts_with(">") || std::isnan(p)) return text;
  return "= " + text;
}

// Gives the group sizes in group order, such as "7 / 2"; an empty group shows as 0.
std::string countsText(const stats::GroupDataset& data) {
  std::string out;
  for (const stats::DatasetGroup& g : data.groups) {
    if (!out.empty()) out += " / ";
    out += std::to_string(g.values.size());
  }
  return out;
}

// Repeats one fixed test with each value removed in turn, one row per value. The test is chosen
// once from the full design, so a changed verdict comes from the data and not from a switch of
// test. set.values must run parallel to the groups' values, since both are read with the same g
// and i.
ResultTable leaveOneOut(const MeasuredDataset& set, const DatasetDesign& design, std::string_view styleTest) {
  ResultTable table;
  table.id = "leave-one-out";
  table.title = "逐个去掉数据点";
  const std::string& unit = set.data.spec.unit;
  table.columns = {column("group", "分组"),
                   column("cell", "单元格"),
                   column("value", "数值", design.decimals, unit.empty() ? std::nullopt : std::optional(unit)),
                   column("p", "去掉后的 P"),
                   column("verdict", "去掉后"),
                   column("changed", "结论改变")};
  const std::optional<stats::TestOption> test = chosenTest(design, styleTest);
  if (!test) {
    table.note = "这份数据没有相配的检验。";
    return table;
  }
  const std::string testId(test->id);
  const double fullP = overallP(testId, set.data);
  const std::string fullVerdict = verdictText(fullP);
  const bool paired = set.data.spec.paired;
  std::size_t flips = 0;
  for (std::size_t g = 0; g < set.data.groups.size(); ++g) {
    const stats::DatasetGroup& group = set.data.groups[g];
    for (std::size_t i = 0; i < group.values.size(); ++i) {
      // Leaving out one side of a pair leaves its partner unpaired, and unpaired values drop out.
      stats::GroupDataset without = set.data;
      for (std::size_t h = 0; h < without.groups.size(); ++h) {
        // Position i means the same pair in each group when the data are paired, so each group
        // must have a value there.
        if (h == g || paired) {
          std::vector<double>& v = without.groups[h].values;
          v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
      const double p = overallP(testId, without);
      const std::string verdict = verdictText(p);
      // Verdicts are compared, not p values: going from 0.001 to 0.04 is no change, 0.04 to 0.06
      // is. A removal that makes the test refuse also counts, because 无结果 differs from the other
      // verdicts.
      const bool changed = verdict != fullVerdict;
      if (changed) ++flips;
      table.rows.push_back({{"group", group.name},
                            {"cell", set.values[g][i].ref},
                            {"value", group.values[i]},
                            {"p", stats::formatP(p)},
                            {"verdict", verdict},
                            {"changed", changed ? "是" : ""}});
    }
  }
  std::string note = fillTemplate("检验：{0}。全部数据的 P {1}（{2}，以 0.05 为界）。{3} 个值里，去掉任何一个会改变结论的有 {4} 个。",
                                  {std::string(test->label), pStatement(fullP), fullVerdict,
                                   std::to_string(table.rows.size()), std::to_string(flips)});
  note += flips == 0 ? "结论不依赖于某一个值。" : "结论依赖于个别值：这说明证据不强，不说明该去掉哪个值。";
  table.note = std::move(note);
  return table;
}

// Crosses four exclusion choices with the tests the design offers, so two tests give eight rows.
ResultTable alternatives(const ProcessingInput& input, std::span<const ProcessingStep> steps,
                         const DatasetDesign& design) {
  ResultTable table;
  table.id = "alternatives";
  table.title = "换一种排除规则或检验";
  table.note =
      "同一份数据在不同分析选择下的结果。各种选择给出同样的结论，结论才算稳。排除规则和检验应当在看到结果之前定下，这张表不是用来挑结果的。";
  table.columns = {column("rule", "离群值规则"), column("n", "各组 n"), column("test", "检验"), column("p", "P"),
                   column("verdict", "结论")};
  std::vector<ProcessingStep> base;
  for (const ProcessingStep& s : steps) {
    // The user's own outlier rules are taken out so that each variant has at most one; cells
    // excluded by hand stay excluded.
    if (s.kind != "exclude-rule") base.push_back(s);
  }
  const std::vector<stats::TestOption> tests = designTests(design);
  // The empty string stands for no exclusion rule and gives the baseline rows.
  for (const char* rule : {"", "grubbs", "rout", "iqr"}) {
    std::vector<ProcessingStep> variant = base;
    if (*rule != '\0') {
      ProcessingStep exclusion;
      exclusion.kind = "exclude-rule";
      exclusion.rule = rule;
      // The rule goes last, so it judges the values as the kept steps leave them, for example
      // after a log transform.
      variant.push_back(std::move(exclusion));
    }
    // Starts again from the input, so values removed under one rule are back for the next.
    const MeasuredDataset set = buildDataset(process(input, variant), design);
    const std::string ruleText = *rule == '\0' ? "不排除" : outlierRuleLabel(rule);
    for (const stats::TestOption& t : tests) {
      const double p = overallP(std::string(t.id), set.data);
      table.rows.push_back({{"rule", ruleText},
                            {"n", countsText(set.data)},
                            {"test", std::string(t.label)},
                            {"p", stats::formatP(p)},
                            {"verdict", verdictText(p)}});
    }
  }
  return table;
}

// Compares each group with the reference group. A comparison that can't be computed keeps its row,
// with null for d, needed and short.
ResultTable sampleSize(const MeasuredDataset& set) {
  ResultTable table;
  table.id = "sample-size";
  table.title = "补样估计";
  table.note =
      "按两组 t 检验、双侧 α = 0.05、把握度 80% 的正态近似估算：每组 n ≈ 2 × ((1.96 + 0.84) ÷ d)² + 1，d "
      "是观察到的差除以合并标准差。";
  table.columns = {column("comparison", "比较"), column("d", "效应量 d", 2), column("n", "现有每组 n"),
                   column("needed", "每组需要 n"), column("short", "每组还差")};
  // About 1.96 + 0.84 = 2.80, the normal quantiles for two-sided 5 % and 80 % power.
  const double s = stats::inverseNormalAcklam(0.975) + stats::inverseNormalAcklam(0.8);
  const std::size_t ref = set.data.spec.reference;
  // Without a valid reference group there is nothing to compare, and the table keeps its columns
  // but has no rows.
  if (ref >= set.data.groups.size()) return table;
  const stats::DatasetGroup& control = set.data.groups[ref];
  for (std::size_t g = 0; g < set.data.groups.size(); ++g) {
    if (g == ref) continue;
    const stats::DatasetGroup& other = set.data.groups[g];
    json row = {{"comparison", fillTemplate("{0} 对 {1}", {control.name, other.name})},
                {"n", std::to_string(control.values.size()) + " / " + std::to_string(other.values.size())},
                {"d", nullptr},
                {"needed", nullptr},
                {"short", nullptr}};
    const std::size_t n1 = control.values.size();
    const std::size_t n2 = other.values.size();
    // A standard deviation needs two values, and the check also keeps the unsigned n - 1 and n1 +
    // n2 - 2 above zero.
    if (n1 >= 2 && n2 >= 2) {
      const stats::GroupSummary a = stats::summarize(control.values);
      const stats::GroupSummary b = stats::summarize(other.values);
      const double pooled = std::sqrt(((n1 - 1) * a.sd * a.sd + (n2 - 1) * b.sd * b.sd) / static_cast<double>(n1 + n2 - 2));
      const double d = std::fabs(a.mean - b.mean) / pooled;
      // Groups without spread make d infinite or NaN, and equal means make it 0, which would
      // divide by zero below.
      if (std::isfinite(d) && d > 0) {
        // For d = 1 this is 2 × 7.85 + 1 = 16.7, rounded up to 17. With groups of 5 and 6 the
        // smaller one counts, so 12 are missing; a group already large enough gives 0.
        const double needed = std::ceil(2 * s * s / (d * d) + 1);
        row["d"] = d;
        row["needed"] = needed;
        row["short"] = std::max(0.0, needed - static_cast<double>(std::min(n1, n2)));
      }
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace

std::string verdictText(double p) {
  // Must come first: NaN is not below 0.05 and would otherwise read as 不显著. A p of exactly 0.05 is
  // 不显著 too.
  if (std::isnan(p)) return "无结果";
  return p < kAlpha ? "显著" : "不显著";
}

RobustnessReport robustness(const ProcessingInput& input, std::span<const ProcessingStep> steps,
                            const DatasetDesign& design, std::string_view styleTest) {
  const MeasuredDataset set = buildDataset(process(input, steps), design);
  RobustnessReport report;
  report.tables.push_back(leaveOneOut(set, design, styleTest));
  report.tables.push_back(alternatives(input, steps, design));
  report.tables.push_back(sampleSize(set));

  std::set<std::string> verdicts;
  // Index 1 is the alternatives table, so the order of the push_back calls above matters. 无结果
  // counts as a verdict of its own, so one refused test beside significant ones already makes the
  // choices disagree.
  for (const json& row : report.tables[1].rows) verdicts.insert(row["verdict"].get<std::string>());
  report.caveats = {
      "这一页只出报告，不改数据，也不生成数据。",
      "效应量是从现有这批数据估的，样本小的时候往往偏大，所以算出的 n 偏乐观。",
      "补样要先定好补到多少再做，做完按原定方案分析一次。边补边看、看到显著就停，会把假阳性率抬到远高于 5%。",
      verdicts.size() > 1 ? "不同的分析选择给出了不同的结论。写论文时应当如实报告用的是哪一种、为什么，并说明结论对这一选择敏感。"
                          : "各种分析选择给出了同样的结论。",
  };
  return report;
}

}  // namespace tsy::measured
