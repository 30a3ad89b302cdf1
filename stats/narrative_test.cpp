// The narrative: producer choice, the statistical narrative on fixed group data, the generic
// summary of tables and the p-value wording. Statistics quoted below come from
// stats/reference/narrative.R.
#include "stats/narrative.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stats/p_text.h"

namespace tsy {
namespace {

using nlohmann::json;
using stats::GroupDataset;

// Builds small datasets and tables in memory, runs them through the narrative producers and
// compares the Chinese and English wording piece by piece. Statistical cases go from groups()
// through statistical(), which turns params and style into the analysis input before asking for
// the narrative; the generic cases start from spots(). Later cases enter through buildNarrative,
// which picks a producer and can add instrument details, and the last one checks the JSON form.
// Each case makes its own labeller, and the shared samples are constants, so the cases can run in
// any order.
const std::vector<double> X = {4.2, 5.1, 3.9, 6.3, 5.5, 4.8, 5.9};
const std::vector<double> Y = {6.4, 7.7, 6.1, 8.3, 7.2, 5.3};

// Ids count up from g0 and names are taken by position, so a call may pass at most three groups.
// The first group, 对照, is the one the normalisation case divides by.
GroupDataset groups(const std::string& type, std::vector<std::vector<double>> values, int decimals = 1) {
  GroupDataset d;
  d.spec.type = type;
  d.spec.unit = "ng/mL";
  d.spec.decimals = decimals;
  const char* names[] = {"对照", "处理", "处理 B"};
  for (std::size_t i = 0; i < values.size(); ++i) d.groups.push_back({"g" + std::to_string(i), names[i], values[i], {}});
  return d;
}

// Both ends are included: range(1, 20) gives 20 values and range(101, 120) another 20 that lie
// wholly above them. With from greater than to the result is empty.
std::vector<double> range(int from, int to) {
  std::vector<double> out;
  for (int v = from; v <= to; ++v) out.push_back(v);
  return out;
}

// The labeller as the narrative sees it: a language and the few common words these cases use.
class TableWording final : public Wording {
 public:
  explicit TableWording(Language lang) : lang_(lang) {}
  Language lang() const override { return lang_; }
  // Only two names have a translation. Every other text comes back unchanged, which lets a case
  // check that an unknown name such as 血清指标 survives in English output.
  std::string u(std::string_view text) override {
    if (lang_ != Language::En) return std::string(text);
    if (text == "对照") return "Control";
    if (text == "处理") return "Treatment";
    return std::string(text);
  }
  // An empty English text falls back to the Chinese one, so a caller that lacks a translation
  // still gets something to print.
  std::string pick(std::string_view zh, std::string_view en) const override {
    return std::string(lang_ == Language::En && !en.empty() ? en : zh);
  }

 private:
  Language lang_;
};

// The variable name is fixed here, which is why 血清指标 turns up in the expected methods text of
// these cases. Only the data, the style and the language vary.
Narrative statistical(const GroupDataset& d, const json& style, Language lang = Language::Zh) {
  TableWording text(lang);
  return stats::statisticalNarrative(stats::statisticalInputFromParams(d, {{"varName", "血清指标"}}, style), text);
}

TEST(PText, ARelationIsNeverPrecededByAnEqualsSign) {
  struct Case {
    double p;
    const char* relation;
    const char* statement;
  };
  // The formatted P carries its own bound, so the relation adds "=" only when there is none.
  // 0.0123 prints with three decimals, 0.00042 needs four to show a digit, 0.00005 falls under the
  // smallest printed value and 1.0 becomes an upper bound.
  const Case cases[] = {{0.0123, "= 0.012", "P = 0.012"},
                        {0.00005, "< 0.0001", "P < 0.0001"},
                        {1.0, "> 0.999", "P > 0.999"},
                        {0.00042, "= 0.0004", "P = 0.0004"}};
  for (const Case& c : cases) {
    EXPECT_EQ(stats::pRelation(stats::formatP(c.p)), c.relation) << c.p;
    EXPECT_EQ(stats::pStatement(stats::formatP(c.p)), c.statement) << c.p;
  }
}

TEST(PText, OverallPhraseWritesDfOnlyWhenTheTestHasThem) {
  struct Case {
    stats::TestResult result;
    const char* want;
  };
  // A refused result has no statistic to print. The phrase is then the fallback text handed to
  // overallPhrase, not the reason stored in the refusal.
  stats::TestResult refused = stats::TestResult::refuse("每组至少要有 2 个数值");
  // Fractional degrees of freedom are rounded to two decimals (13.4167 becomes 13.42), whole ones
  // print without decimals, and an empty list drops the brackets altogether, as for U. The
  // statistic keeps three decimals even when it is whole.
  const Case cases[] = {
      {{"t", 2.34567, {13.4167}, 0.0123, "Welch", ""}, "t(13.42) = 2.346, P = 0.012"},
      {{"U", 3, {}, 0.00001, "MW", ""}, "U = 3.000, P < 0.0001"},
      {{"F", 4.5, {2, 18}, 0.026, "ANOVA", ""}, "F(2, 18) = 4.500, P = 0.026"},
      {{"H", 0.12, {2}, 1.0, "KW", ""}, "H(2) = 0.120, P > 0.999"},
      {refused, "已选择不做检验"},
  };
  for (const Case& c : cases) EXPECT_EQ(stats::overallPhrase(c.result, "已选择不做检验"), c.want);
}

TEST(StatisticalNarrative, TwoGroupWelchInChinese) {
  const Narrative n = statistical(groups("continuous", {X, Y}), {{"test", "welch"}});
  EXPECT_EQ(n.pipelineTitle, "统计假设诊断与推断检验执行流程");
  // ASSERT rather than EXPECT, because the lines below index into steps and would read past the
  // end if a step were absent.
  ASSERT_EQ(n.steps.size(), 3u);
  EXPECT_EQ(n.steps[0].detail, "纳入 2 组共 N = 13 例观测值；缺失与边界约束已校验。");
  EXPECT_EQ(n.steps[0].metric, "k = 2, N = 13");
  // With k = 2 groups and N = 13 values, the Brown–Forsythe degrees of freedom are k − 1 = 1 and N
  // − k = 11.
  EXPECT_EQ(n.steps[1].detail, "对照: W=0.972 (P=0.909) · 处理: W=0.981 (P=0.955) · Brown–Forsythe F(1,11)=0.64");
  EXPECT_EQ(n.steps[1].metric, "BF F = 0.64");
  // The sign follows first group minus second: the means are 35.7 / 7 = 5.10 and 41.0 / 6 = 6.83,
  // so t is negative.
  EXPECT_EQ(n.steps[2].detail, "选用 Welch t 检验：t(9.51) = -3.099, P = 0.012。");
  EXPECT_EQ(n.steps[2].metric, "P = 0.012");
  EXPECT_EQ(n.methodsZh,
            "统计学方法：连续或计数型数据（血清指标）以均值 ± 标准差（Mean ± SD）或中位数（四分位距）描述。"
            "先采用 Shapiro–Wilk 检验评估各组正态性，并以 Brown–Forsythe 检验评估方差齐性。"
            "两组间比较采用双侧 Welch t 检验。双侧 P < 0.05 视为差异具有统计学意义。");
  // Means and SDs print with one decimal more than the dataset's setting: groups() defaults to 1,
  // and the text shows 5.10 ± 0.87.
  EXPECT_EQ(n.resultsZh,
            "结果描述：各组测量结果分别为 对照组（5.10 ± 0.87 ng/mL，n = 7）、处理组（6.83 ± 1.11 ng/mL，n = 6）。"
            "整体统计检验显示 t(9.51) = -3.099, P = 0.012；两两比较显示 对照 vs. 处理（校正 P = 0.012）。");
  EXPECT_NE(n.methodsEn.find("Comparisons between two groups were performed using a two-tailed Welch's "
                             "unequal-variance t-test. Two-sided P < 0.05"),
            std::string::npos);
}

// The requested language decides the titles, steps and trace table, while methods and results are
// filled in both languages whichever was asked for.
TEST(StatisticalNarrative, EnglishRequestTranslatesNamesAndKeepsBothProseLanguages) {
  const Narrative n = statistical(groups("continuous", {X, Y}), {{"test", "welch"}}, Language::En);
  EXPECT_EQ(n.pipelineTitle, "Assumption diagnostics & inferential testing pipeline");
  EXPECT_EQ(n.steps[0].step, "1. Sample structure & scale normalization");
  EXPECT_EQ(n.steps[2].detail, "Applied two-tailed Welch's unequal-variance t-test: t(9.51) = -3.099, P = 0.012.");
  EXPECT_EQ(n.resultsEn,
            "Results: Observed values across groups were Control (5.10 ± 0.87 ng/mL, n = 7), Treatment "
            "(6.83 ± 1.11 ng/mL, n = 6). Inferential testing yielded t(9.51) = -3.099, P = 0.012, with pairwise "
            "comparisons showing Control vs. Treatment (adjusted P = 0.012).");
  // A name the wording does not know stays as entered.
  EXPECT_EQ(n.methodsEn.rfind("Statistical analysis: Data (血清指标) are expressed", 0), 0u);
  // The Chinese prose keeps the names as entered even for an English request. Only the English
  // side goes through the translation.
  EXPECT_NE(n.resultsZh.find("对照组（5.10 ± 0.87 ng/mL"), std::string::npos);
  ASSERT_TRUE(n.traceTable);
  EXPECT_EQ(n.traceTable->title, "Statistical assumption diagnostics");
  EXPECT_EQ(n.traceTable->rows[0]["group"], "Control");
}

TEST(StatisticalNarrative, TraceTableHoldsTheDiagnostics) {
  // The third group has two values, too few for Shapiro–Wilk but enough for a spread. The empty
  // style names no test, and the diagnostics are expected all the same.
  const Narrative n = statistical(groups("continuous", {X, Y, {3.0, 3.5}}), {});
  ASSERT_TRUE(n.traceTable);
  const ResultTable& t = *n.traceTable;
  EXPECT_EQ(t.id, "diag-trace");
  EXPECT_EQ(t.title, "统计前置假设诊断快览");
  ASSERT_EQ(t.columns.size(), 5u);
  EXPECT_EQ(t.columns[2].label, "Shapiro–Wilk W");
  // The digits belong to the display. The rows below hold W unrounded, hence the comparison to
  // 1e-12.
  EXPECT_EQ(t.columns[2].digits, 4);
  EXPECT_EQ(t.columns[3].label, "正态性 P");
  EXPECT_EQ(t.columns[4].label, "组内 CV%");
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0]["group"], "对照");
  EXPECT_EQ(t.rows[0]["n"], 7);
  EXPECT_NEAR(t.rows[0]["swW"].get<double>(), 0.97150326812219923, 1e-12);
  // Unlike W, the P value is stored as finished text, so a bound or a dash can stand in the same
  // column.
  EXPECT_EQ(t.rows[0]["swP"], "0.909");
  // The CV is SD / mean × 100, here about 0.874 / 5.10 × 100 = 17.13. It is taken from the
  // unrounded figures; the rounded 0.87 would give 17.06.
  EXPECT_NEAR(t.rows[0]["dispersion"].get<double>(), 17.13116656481197, 1e-10);
  EXPECT_NEAR(t.rows[1]["swW"].get<double>(), 0.98079298406371396, 1e-12);
  EXPECT_NEAR(t.rows[1]["dispersion"].get<double>(), 16.181598820655008, 1e-10);
  // Two values: no Shapiro–Wilk, but a CV.
  EXPECT_TRUE(t.rows[2]["swW"].is_null());
  EXPECT_EQ(t.rows[2]["swP"], "—");
  EXPECT_TRUE(t.rows[2]["dispersion"].is_number());
  ASSERT_TRUE(t.note);
  // rfind with position 0 matches only at the start, so this is a prefix test. The degrees of
  // freedom are 3 − 1 = 2 and 15 − 3 = 12, since the group of two counts as well.
  EXPECT_EQ(t.note->rfind("Brown–Forsythe 方差齐性诊断 F(2, 12) = ", 0), 0u);
  // A group too small for Shapiro–Wilk shows its size in the step text in place of W and P.
  EXPECT_NE(n.steps[1].detail.find("处理 B: n=2"), std::string::npos);

  const Narrative two = statistical(groups("continuous", {X, Y}), {});
  EXPECT_EQ(*two.traceTable->note,
            "Brown–Forsythe 方差齐性诊断 F(1, 11) = 0.640（P = 0.441）；图与表统一基于同一组观测值实时计算。");
}

TEST(StatisticalNarrative, CvIsLeftEmptyForAZeroMeanOrASingleValue) {
  // The first group has mean 0, so SD / mean has no value; the second has a single value and
  // therefore no SD. Both cells must be null rather than infinite or NaN.
  const Narrative n = statistical(groups("continuous", {{-1, 0, 1}, {5}}), {{"test", "none"}});
  EXPECT_TRUE(n.traceTable->rows[0]["dispersion"].is_null());
  EXPECT_TRUE(n.traceTable->rows[1]["dispersion"].is_null());
  EXPECT_FALSE(n.traceTable->note);  // Brown–Forsythe needs two groups of two
  // Without a Brown–Forsythe result there is no F to quote, so the metric falls back to a fixed
  // text.
  EXPECT_EQ(n.steps[1].metric, "SW checked");
}

TEST(StatisticalNarrative, TinyAndUnitAdjustedPsCarryTheirOwnRelation) {
  // Two identical groups and one far above them put both kinds of bound into one narrative: the
  // identical pair gives P > 0.999, the shifted pair P < 0.0001.
  const Narrative n = statistical(groups("continuous", {range(1, 20), range(1, 20), range(101, 120)}),
                                  {{"test", "kruskal"}, {"adjustMethod", "holm"}});
  // The mean ranks are 20.5, 20.5 and 50.5 around 30.5, so H = 12 / (60 · 61) · 20 · (100 + 100 +
  // 400) = 39.344. The 20 tied pairs divide it by 1 − 120 / 215940, which gives the expected
  // 39.366.
  EXPECT_EQ(n.steps[2].detail, "选用 Kruskal–Wallis + Dunn（Holm）（多重比较校正：Holm–Bonferroni）：H(2) = 39.366, P < 0.0001。");
  EXPECT_EQ(n.steps[2].metric, "P < 0.0001");
  EXPECT_NE(n.resultsZh.find("整体统计检验显示 H(2) = 39.366, P < 0.0001；两两比较显示 对照 vs. 处理（校正 P > 0.999）；"
                             "对照 vs. 处理 B（校正 P < 0.0001）。"),
            std::string::npos);
  // A Chinese request leaves the group names of the English prose as entered.
  EXPECT_NE(n.resultsEn.find("对照 vs. 处理 (adjusted P > 0.999); 对照 vs. 处理 B (adjusted P < 0.0001)."),
            std::string::npos);
  EXPECT_NE(n.methodsEn.find("Differences across 3 groups were evaluated by Kruskal–Wallis H test, followed by Dunn's "
                             "post-hoc multiple-comparison test with Holm–Bonferroni adjustment."),
            std::string::npos);
  EXPECT_NE(n.methodsZh.find("多组间整体差异采用 Kruskal–Wallis 检验（含结校正） 评估，事后两两比较采用 Holm–Bonferroni 法"),
            std::string::npos);
  // Guards against text that writes "P = " in front of an already bounded value, which would read
  // "P = < 0.0001". The metric is optional and is dereferenced here, so it has to be present.
  for (const std::string& text : {n.steps[2].detail, *n.steps[2].metric, n.resultsZh, n.resultsEn}) {
    EXPECT_EQ(text.find("= <"), std::string::npos) << text;
    EXPECT_EQ(text.find("= >"), std::string::npos) << text;
  }
}

TEST(StatisticalNarrative, AdjustmentNamesFollowTheStyle) {
  // Three groups are used because a multiplicity correction only matters with more than one
  // pairwise comparison. The style names no test, so the default for this data applies.
  const auto data = groups("continuous", {X, Y, {5.0, 4.4, 6.6, 5.3}});
  EXPECT_NE(statistical(data, {{"adjustMethod", "bh"}}).steps[2].detail.find("（多重比较校正：Benjamini–Hochberg FDR）"),
            std::string::npos);
  const Narrative bonferroni = statistical(data, {{"adjustMethod", "bonferroni"}});
  EXPECT_NE(bonferroni.methodsEn.find("post-hoc pairwise comparisons with Bonferroni multiplicity correction"),
            std::string::npos);
}

TEST(StatisticalNarrative, NoTestNamesTheDescriptiveApproach) {
  // Declining a test still yields all three steps. The last one carries the fallback phrase, and
  // its metric is a dash rather than being absent.
  const Narrative n = statistical(groups("continuous", {X, Y}), {{"test", "none"}});
  EXPECT_EQ(n.steps[2].detail, "选用 不做检验：已选择不做检验。");
  EXPECT_EQ(n.steps[2].metric, "—");
  EXPECT_NE(n.resultsZh.find("整体统计检验显示 已选择不做检验。"), std::string::npos);
  EXPECT_NE(n.methodsEn.find("descriptive statistics without formal hypothesis testing"), std::string::npos);
}

TEST(StatisticalNarrative, NormalisationToControlIsNamedAndScalesTheMeans) {
  // The control values have mean 1.0 and SD 0.2, so as percentages they read 100 ± 20. With
  // decimals set to 2 the text shows three places, 100.000 ± 20.000.
  auto data = groups("positive", {{1.0, 1.2, 0.8}, {2.0, 2.2, 1.8}}, 2);
  // The dataset's own unit is cleared; the unit expected in the results comes from the
  // normalisation and reads % 对照.
  data.spec.unit = "";
  const Narrative percent = statistical(data, {{"normalize", "percent"}});
  EXPECT_EQ(percent.steps[0].detail, "纳入 2 组共 N = 6 例观测值（按对照组均值归一化为 % 对照）；缺失与边界约束已校验。");
  EXPECT_NE(percent.resultsZh.find("对照组（100.000 ± 20.000 % 对照，n = 3）"), std::string::npos);
  EXPECT_NE(percent.methodsEn.find("where appropriate) (normalized to % of control)."), std::string::npos);
  const Narrative fold = statistical(data, {{"normalize", "fold"}});
  EXPECT_NE(fold.methodsZh.find("（按对照组均值归一化为相对倍数）"), std::string::npos);
  // A kind without a ratio scale is never normalised.
  const Narrative plain = statistical(groups("continuous", {X, Y}), {{"normalize", "percent"}});
  EXPECT_EQ(plain.methodsZh.find("归一化"), std::string::npos);
}

TEST(StatisticalNarrative, CompositionalDataGetTheClosureSummary) {
  GroupDataset d;
  d.spec.type = "composition";
  // The last member is indexed by part and then by replicate, and the plain value list stays
  // empty. Each replicate closes to 100 across the parts: 55 + 30 + 15, 56 + 29 + 15 and 54 + 31 +
  // 15.
  d.groups.push_back({"g1", "对照", {}, {{55, 56, 54}, {30, 29, 31}, {15, 15, 15}}});
  d.groups.push_back({"g2", "处理", {}, {{72, 70, 74}, {16, 18, 14}, {12, 12, 12}}});
  TableWording text(Language::Zh);
  // The middle part name is blank on purpose: it must be replaced by its one-based position, 成分 2
  // in the Chinese prose and Component 2 in the English.
  const Narrative n = stats::statisticalNarrative(
      stats::statisticalInputFromParams(d, {{"varName", "细胞周期"}, {"partNames", {"G0/G1", "", "G2/M"}}}, {}), text);
  EXPECT_EQ(n.pipelineTitle, "组成型数据闭合归一化与描述统计流程");
  ASSERT_EQ(n.steps.size(), 2u);
  // N counts replicates, not cells: 2 groups × 3 replicates = 6, although 18 numbers are stored.
  EXPECT_EQ(n.steps[0].detail, "共 2 组、总重复数 N = 6，单次重复各成分（G0/G1, 成分 2, G2/M）闭合总和恒等于 100%。");
  EXPECT_EQ(n.steps[0].metric, "N = 6");
  EXPECT_EQ(n.steps[1].metric, "3 parts");
  // This path runs no assumption checks, so there is no table of diagnostics to attach.
  EXPECT_FALSE(n.traceTable);
  EXPECT_EQ(n.methodsZh, "统计学方法：组成型比例数据（细胞周期）以均值 ± 标准差（Mean ± SD，n = 3/组）表示；"
                         "各组成成分在单次生物学重复内满足闭合定和约束（总和 100%）。");
  EXPECT_EQ(n.resultsZh, "结果描述：共纳入 2 组样本（总计 N = 6），各组 G0/G1, 成分 2, G2/M 比例分布呈特征性重构（详见各组汇总表）。");
  EXPECT_NE(n.resultsEn.find("the G0/G1, Component 2, G2/M proportions"), std::string::npos);
}

TEST(NarrativeValue, NumbersTextsAndEverythingElse) {
  struct Case {
    json value;
    std::optional<int> digits;
    const char* want;
  };
  // Without a digit count a number gets at most three decimals, and trailing zeros are dropped, so
  // 2.0 at three digits reads "2" while 100 keeps its zeros. −0.0001 rounds to zero and must lose
  // its sign. NaN, null, empty text and booleans all become a dash.
  const Case cases[] = {{1.5, std::nullopt, "1.5"},
                        {0.12349, std::nullopt, "0.123"},
                        {2.0, 3, "2"},
                        {100, 0, "100"},
                        {1234.5678, 1, "1234.6"},
                        {-0.0001, 3, "0"},
                        {std::numeric_limits<double>::quiet_NaN(), 2, "—"},
                        {"甲", std::nullopt, "甲"},
                        {"", std::nullopt, "—"},
                        {nullptr, 2, "—"},
                        {true, std::nullopt, "—"}};
  for (const Case& c : cases) EXPECT_EQ(narrativeValue(c.value, c.digits), c.want) << c.value.dump();
}

// The first row fills four of the six columns and the second only the id. This leaves room to
// check how many column labels are listed and how a readout copes with cells that are absent.
ResultTable spots() {
  ResultTable t;
  t.id = "spots";
  t.title = "光斑读数";
  t.columns = {{"id", "编号", {}, 0}, {"x", "x", "px", 1}, {"who", "标签", {}, {}}, {"peak", "峰值", {}, {}},
               {"a", "A", {}, {}},    {"b", "B", {}, {}}};
  t.rows = {{{"id", 1}, {"x", 12.34}, {"who", "对照"}, {"peak", 0.12345}}, {{"id", 2}}};
  return t;
}

TEST(GenericNarrative, OneTableGivesTwoSteps) {
  TableWording text(Language::Zh);
  const ResultTable t = spots();
  const Narrative n = genericNarrative("校准图", "Calibration pattern", std::span(&t, 1), text);
  EXPECT_EQ(n.pipelineTitle, "校准图 算法拟真过程与统计摘要");
  ASSERT_EQ(n.steps.size(), 2u);
  EXPECT_EQ(n.steps[0].step, "1. 校准图 数据结构与模型初始化");
  // Six columns exist but only the first five labels are listed, so B is left out.
  EXPECT_EQ(n.steps[0].detail, "主结果表「光斑读数」共 2 行，核心指标列：编号 / x / 标签 / 峰值 / A。");
  EXPECT_EQ(n.steps[0].metric, "Rows = 2");
  // Each number follows its column's digits: 12.34 with one digit reads 12.3, and 0.12345 in a
  // column without a setting reads 0.123. The px unit is not printed.
  EXPECT_EQ(n.steps[1].detail, "首条估计结果：编号=1, x=12.3, 标签=对照, 峰值=0.123。");
  EXPECT_EQ(n.steps[1].metric, "光斑读数");
  EXPECT_FALSE(n.traceTable);
  EXPECT_NE(n.methodsZh.find("共输出 1 张结果表"), std::string::npos);
  EXPECT_NE(n.methodsZh.find("α = 0.05"), std::string::npos);
  EXPECT_NE(n.methodsEn.find("one shared numeric matrix"), std::string::npos);
  EXPECT_EQ(n.resultsZh, "结果描述：主结果表首条读数为 编号=1, x=12.3, 标签=对照, 峰值=0.123。");
}

TEST(GenericNarrative, SecondTableAddsAThirdStepInEitherLanguage) {
  ResultTable empty;
  empty.title = "衍生表";
  // The derived table has a title but no rows, so there is no first reading to quote and the third
  // step reports the number of tables instead.
  const std::vector<ResultTable> tables = {spots(), empty};
  TableWording zh(Language::Zh);
  const Narrative a = genericNarrative("校准图", "Calibration pattern", tables, zh);
  ASSERT_EQ(a.steps.size(), 3u);
  EXPECT_EQ(a.steps[2].step, "3. 联合诊断与衍生统计表（衍生表）");
  EXPECT_EQ(a.steps[2].detail, "共生成 2 张同源关联统计表。");
  EXPECT_EQ(a.steps[2].metric, "2 tables");

  const std::vector<ResultTable> both = {spots(), spots()};
  TableWording en(Language::En);
  const Narrative b = genericNarrative("校准图", "Calibration pattern", both, en);
  EXPECT_EQ(b.pipelineTitle, "Calibration pattern analytical pipeline & statistical summary");
  // With a row present, the third step quotes the derived table's first reading. Column labels
  // have no translation in the labeller and stay Chinese, while the cell text 对照 becomes Control.
  EXPECT_EQ(b.steps[2].detail, "Derived readout: 编号=1, x=12.3, 标签=Control, 峰值=0.123.");
  EXPECT_EQ(b.resultsEn, "Results: The first readout of the primary table was 编号=1, x=12.3, 标签=Control, 峰值=0.123, "
                         "and the derived table “光斑读数” gave 编号=1, x=12.3, 标签=Control, 峰值=0.123.");
  // Cell texts in the Chinese prose are left as entered, even though the request was for English.
  EXPECT_NE(b.resultsZh.find("标签=对照"), std::string::npos);
}

TEST(GenericNarrative, NoTablesStillReads) {
  TableWording text(Language::Zh);
  // The braces pass an empty list of tables. The first step must then use a dash for the title and
  // a general phrase for the columns instead of reading a first table.
  const Narrative n = genericNarrative("校准图", "", {}, text);
  ASSERT_EQ(n.steps.size(), 2u);
  EXPECT_EQ(n.steps[0].detail, "主结果表「—」共 0 行，核心指标列：标准统计输出。");
  EXPECT_EQ(n.steps[1].metric, "Computed");
}

// A stand-in for the statistical chart's dataset.
struct GroupData final : GroupDatasetSource {
  GroupDataset groups;
  // Returns a reference into this object, so it must outlive the narrative call that reads it.
  const GroupDataset& groupDataset() const override { return groups; }
};

TEST(BuildNarrative, ChoosesTheProducer) {
  GroupData grouped;
  grouped.groups = groups("continuous", {X, Y});
  const ResultTable table = spots();
  const json params = {{"varName", "体重"}};
  const json style = {{"test", "none"}};
  Narrative own;
  own.pipelineTitle = "自带";

  struct Case {
    std::string moduleId;
    const GroupDatasetSource* data;
    bool custom;
    std::string title;
  };
  // The rows give the precedence. A chart's own narrative wins even when group data exist; next
  // comes the statistical one, which needs both the stats module and a dataset; anything else gets
  // the generic summary, including foundation with a dataset.
  const Case cases[] = {{"wb", nullptr, true, "自带"},
                        {"stats", &grouped, true, "自带"},
                        {"stats", &grouped, false, "统计假设诊断与推断检验执行流程"},
                        {"stats", nullptr, false, "统计图 算法拟真过程与统计摘要"},
                        {"foundation", &grouped, false, "统计图 算法拟真过程与统计摘要"}};
  for (const Case& c : cases) {
    TableWording text(Language::Zh);
    // The request points at params, style, table and the dataset instead of owning them, so they
    // are declared outside the loop and outlive each call. The custom narrative is copied in,
    // which leaves own unchanged for the next case.
    NarrativeRequest request{c.moduleId, "统计图", "Statistical chart", c.data, &params, &style, std::span(&table, 1),
                             c.custom ? std::optional(own) : std::nullopt};
    const Narrative n = buildNarrative(request, text);
    EXPECT_EQ(n.pipelineTitle, c.title) << c.moduleId;
    if (c.title == "统计假设诊断与推断检验执行流程") {
      EXPECT_NE(n.methodsZh.find("（体重）"), std::string::npos);
      EXPECT_EQ(n.steps[2].metric, "—");  // the style's test choice reached the analysis
    }
  }
}

// The texts are matched to the profile's fields by position, so two swapped strings would still
// compile and only show up as wrong wording. Both hardware sentences end in a full stop, which
// matters for the bracketed text expected below.
InstrumentNarrativeProfile quantStudio() {
  return {"Applied Biosystems (Thermo Fisher)", "Applied Biosystems（赛默飞）", "QuantStudio 5 Real-Time PCR System",
          "Design & Analysis Software 2.6", "QuantStudio 5 · ΔRn / Ct", "ΔRn", "96 孔 0.2 mL 模块。",
          "96-well 0.2 mL block.", "SN-TEST-0001"};
}

TEST(InstrumentNarrative, PrefixesProseAddsAFirstStepAndAProvenanceTable) {
  TableWording text(Language::Zh);
  const ResultTable t = spots();
  NarrativeRequest request{"qpcr", "qPCR", "qPCR", nullptr, nullptr, nullptr, std::span(&t, 1), std::nullopt};
  const InstrumentNarrativeProfile profile = quantStudio();
  // Only the address is stored, so profile must stay alive until buildNarrative returns.
  request.instrument = &profile;
  const Narrative n = buildNarrative(request, text);
  // Inside the brackets the hardware sentence loses its closing full stop, while the step detail
  // further down keeps it. The instrument text goes in front and the generic prose follows
  // unchanged.
  EXPECT_EQ(n.methodsZh.rfind("仪器平台与采集软件：对标 Applied Biosystems（赛默飞） QuantStudio 5 Real-Time PCR System"
                              "（配套工作站软件：Design & Analysis Software 2.6；模拟哨兵设备序列号：SN-TEST-0001；"
                              "硬件参数：96 孔 0.2 mL 模块）。统计学方法：",
                              0),
            0u);
  EXPECT_EQ(n.methodsEn.rfind("Benchmark instrument & acquisition software: Applied Biosystems (Thermo Fisher) "
                              "QuantStudio 5 Real-Time PCR System (Design & Analysis Software 2.6; simulated sentinel "
                              "device serial number: SN-TEST-0001; hardware configuration: 96-well 0.2 mL block). "
                              "Statistical analysis:",
                              0),
            0u);
  EXPECT_EQ(n.resultsEn.rfind("Instrument provenance: Acquired and processed under the Applied Biosystems (Thermo "
                              "Fisher) QuantStudio 5 Real-Time PCR System (Design & Analysis Software 2.6, device serial "
                              "SN-TEST-0001) profile. Results:",
                              0),
            0u);
  // The generic producer gives two steps for one table; the instrument step is put before them and
  // numbered 0, so their own numbers stay valid.
  ASSERT_EQ(n.steps.size(), 3u);
  EXPECT_EQ(n.steps[0].step, "0. 对标仪器硬件与配套工作站规程");
  EXPECT_EQ(n.steps[0].detail, "Applied Biosystems（赛默飞） QuantStudio 5 Real-Time PCR System（工作站：Design & Analysis "
                               "Software 2.6；统一模拟设备序列号：SN-TEST-0001）。96 孔 0.2 mL 模块。");
  EXPECT_EQ(n.steps[0].metric, "QuantStudio 5 · ΔRn / Ct · SN-TEST-0001");
  // The generic narrative has no trace table, so the provenance table can take that place.
  ASSERT_TRUE(n.traceTable);
  EXPECT_EQ(n.traceTable->id, "instrument-provenance");
  ASSERT_EQ(n.traceTable->rows.size(), 5u);
  // The extra parentheses are needed because the preprocessor does not treat braces as grouping
  // and would split the macro's arguments at the commas.
  EXPECT_EQ(n.traceTable->rows[3], (json{{"item", "设备序列号（模拟哨兵）"}, {"value", "SN-TEST-0001"}}));
  EXPECT_EQ(n.traceTable->rows[4]["value"], "ΔRn");
  EXPECT_EQ(*n.traceTable->note, "对标仪器：Applied Biosystems（赛默飞） QuantStudio 5 Real-Time PCR System｜工作站软件："
                                 "Design & Analysis Software 2.6｜设备序列号：SN-TEST-0001（模拟数据，非实验结果）");
}

TEST(InstrumentNarrative, WhatAlreadyNamesTheInstrumentIsNotNamedTwice) {
  const InstrumentNarrativeProfile profile = quantStudio();
  Narrative own;
  // This text holds both model and serial and must stay as it is. The English one below has the
  // model alone, which is not enough, so it still gets the prefix.
  own.methodsZh = "采用 QuantStudio 5 Real-Time PCR System（SN-TEST-0001）采集。";
  own.methodsEn = "Acquired on a QuantStudio 5 Real-Time PCR System.";  // model without the serial
  // A step that mentions the serial is enough to keep the numbered-0 step from being added, so the
  // count stays at one.
  own.steps = {{"1. 采集", "设备 SN-TEST-0001", std::nullopt}};
  // An existing table is kept rather than replaced by the provenance table. The instrument goes in
  // front of its note, and the old note follows after a semicolon.
  own.traceTable = ResultTable{"trace", "关键量", std::string("效率 98%"), {}, {}, {}};
  TableWording text(Language::En);
  weaveInstrument(own, profile, text);
  EXPECT_EQ(own.methodsZh, "采用 QuantStudio 5 Real-Time PCR System（SN-TEST-0001）采集。");
  EXPECT_EQ(own.methodsEn.rfind("Benchmark instrument & acquisition software: ", 0), 0u);
  ASSERT_EQ(own.steps.size(), 1u);
  EXPECT_EQ(*own.traceTable->note, "Benchmark instrument: Applied Biosystems (Thermo Fisher) QuantStudio 5 Real-Time "
                                   "PCR System | Software: Design & Analysis Software 2.6 | Device SN: SN-TEST-0001 "
                                   "(Simulated data); 效率 98%");
  // The copy is taken between the two calls: after the first, the texts name the instrument, so a
  // second pass must change nothing.
  const Narrative once = own;
  weaveInstrument(own, profile, text);
  EXPECT_EQ(own.methodsEn, once.methodsEn);
  EXPECT_EQ(own.resultsZh, once.resultsZh);
  EXPECT_EQ(own.traceTable->note, once.traceTable->note);
}

TEST(NarrativeJson, LeavesOutWhatIsAbsent) {
  Narrative n;
  n.pipelineTitle = "T";
  n.steps = {{"1. a", "b", "m"}, {"2. c", "d", std::nullopt}};
  n.methodsZh = "甲";
  json j = toJson(n);
  EXPECT_EQ(j["steps"][0], (json{{"step", "1. a"}, {"detail", "b"}, {"metric", "m"}}));
  // An absent metric or trace table means no key at all, not a null. Empty prose differs:
  // resultsEn is still written, as an empty string.
  EXPECT_FALSE(j["steps"][1].contains("metric"));
  EXPECT_FALSE(j.contains("traceTable"));
  EXPECT_EQ(j["methodsZh"], "甲");
  EXPECT_EQ(j["resultsEn"], "");
  n.traceTable = ResultTable{"diag-trace", "t", std::nullopt, {}, {}, {}};
  // Converted again because j was made before the table was set and does not follow later changes
  // to n.
  EXPECT_EQ(toJson(n)["traceTable"]["id"], "diag-trace");
}

}  // namespace
}  // namespace tsy
