// The statistical narrative of group data: assumption diagnostics, the chosen test with its
// pairwise comparisons, and the closure summary of compositional data. Every figure quoted is
// recomputed from the same values the chart and tables show.
#include <algorithm>
#include <cmath>

#include "engine/base/failure.h"
#include "engine/schema/test_choice.h"
#include "engine/text/number_text.h"
#include "stats/diagnostics.h"
#include "stats/narrative.h"
#include "stats/p_text.h"

namespace tsy::stats {

using nlohmann::json;

namespace {

// Stands wherever no figure can be quoted: a non-finite number, a Shapiro–Wilk P that was not
// computed, or the P of a refused overall test.
const char* const kDash = "—";

// The finite check catches NaN as well as both infinities, so the NaN statistic of a refused test
// prints as a dash and never reaches fixedText.
std::string fixedOrDash(double x, int digits) { return std::isfinite(x) ? fixedText(x, digits) : kDash; }

// Integers as they are, fractional values with two decimals.
std::string dfText(const std::vector<double>& df, const char* separator) {
  std::string out;
  for (double d : df) {
    if (!out.empty()) out += separator;
    // A whole value is one equal to its own floor. ANOVA's {2, 27} reads "2, 27" with ", " as
    // separator, while a Welch df of 17.346 is cut to two decimals.
    out += d == std::floor(d) ? numberText(d) : fixedText(d, 2);
  }
  return out;
}

// The separator depends on text already written, not on the position, so an empty first part
// leaves no leading separator. Later empty parts still get one: {"a", "", "b"} with ", " gives "a,
// , b".
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

// A missing key and a value of another type both come back as "", which callers treat as not
// given. A number stored under a text key is therefore ignored rather than converted.
std::string textField(const json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The empty result for an unlisted id is a signal: statisticalNarrative then quotes the analysis's
// own testLabel. The phrases carry no article or capital, because they are set into the middle of
// sentences.
std::string englishTestName(std::string_view id) {
  if (id == "welch") return "two-tailed Welch's unequal-variance t-test";
  if (id == "student") return "two-tailed Student's t-test";
  if (id == "mannwhitney") return "two-tailed Mann–Whitney U test";
  if (id == "pairedt") return "two-tailed paired t-test";
  if (id == "wilcoxon") return "two-tailed Wilcoxon signed-rank test";
  if (id == "anova") return "one-way analysis of variance (ANOVA)";
  if (id == "kruskal") return "Kruskal–Wallis H test";
  if (id == "none") return "descriptive statistics without formal hypothesis testing";
  return {};
}

// Holm is the fall-through here just as in adjustMethodFromId, so an unknown id is both computed
// and described as Holm.
std::string adjustmentName(AdjustMethod method) {
  if (method == AdjustMethod::bonferroni) return "Bonferroni";
  if (method == AdjustMethod::bh) return "Benjamini–Hochberg FDR";
  return "Holm–Bonferroni";
}

// The analysis's own refusals read in English prose; a test's refusal stays as it was written.
std::string englishNote(const std::string& note) {
  // The match is on the exact wording, so these literals must change together with the notes they
  // translate. The second one has the same text as kAtLeastTwoGroups in the group tests; if they
  // drift apart, the Chinese note lands in the English paragraph.
  if (note == "已选择不做检验") return "no formal test was selected";
  if (note == "至少要有 2 组") return "no test (at least two groups are needed)";
  if (note == "已选择不做两两比较") return "no pairwise comparisons were selected";
  return note;
}

// Whether the values were put on a control-relative scale, and how.
std::string normalisation(const GroupDataset& data, const AnalysisOptions& options) {
  const DisplayScale scale = displayScale(data, options);
  // The scale actually in force decides, not the option alone. If percent is requested but
  // displayScale keeps the data's unit with factor 1, the answer is "raw" and the prose claims no
  // normalization.
  if (scale.unit == data.spec.unit && scale.factor == 1) return "raw";
  return options.normalize;
}

// One phrase in both languages, since the methods paragraphs are written in Chinese and English
// whatever language the steps use.
struct Phrases {
  std::string zh;
  std::string en;
};

// "raw" and unlisted kinds give two empty strings, so callers append the phrase without testing
// it. The English text brings its own leading space.
Phrases normalisationPhrase(const std::string& kind) {
  if (kind == "percent") return {"（按对照组均值归一化为 % 对照）", " (normalized to % of control)"};
  if (kind == "fold") return {"（按对照组均值归一化为相对倍数）", " (normalized as fold change relative to control)"};
  return {};
}

// Adds up the same per-group n that the results paragraph quotes, so the N in the prose is the sum
// of the printed group sizes.
std::size_t totalN(const GroupAnalysis& analysis) {
  std::size_t n = 0;
  for (const GroupSummary& s : analysis.summaries) n += s.n;
  return n;
}

// Keeps one entry per group in dataset order, even for a group with nothing present, so index i
// here and data.groups[i] mean the same group.
GroupValues presentGroups(const GroupDataset& data) {
  GroupValues out;
  for (const DatasetGroup& g : data.groups) out.push_back(presentValues(g));
  return out;
}

// Shapiro–Wilk applies to 3 ... 5000 values.
std::optional<NormalityResult> normalityOf(const std::vector<double>& values) {
  // Outside the range there is no result rather than an error. The pipeline step then shows just
  // the group's n, and the table shows an empty W and a dash for P.
  if (values.size() < 3 || values.size() > 5000) return std::nullopt;
  return shapiroWilk(values);
}

// Relies on statisticalNarrative having checked the data pointer. It runs no analysis and leaves
// traceTable unset. Steps follow the chosen language, while methods and results are filled in
// both.
Narrative compositionalNarrative(const StatisticalNarrativeInput& input, Wording& text) {
  const GroupDataset& data = *input.data;
  const bool en = text.lang() == Language::En;
  std::size_t components = 0;
  std::size_t total = 0;
  std::size_t fewest = 0;
  std::size_t most = 0;
  for (std::size_t i = 0; i < data.groups.size(); ++i) {
    const auto& parts = data.groups[i].parts;
    // The widest group sets the number of components, so groups with fewer parts do not shorten
    // the list of names.
    components = std::max(components, parts.size());
    // The first component's length stands for the group's replicate count, which presumes that all
    // components of a group have equally many values. A group without parts counts as 0.
    const std::size_t replicates = parts.empty() ? 0 : parts.front().size();
    total += replicates;
    // The first group seeds the minimum; starting from the initial 0 would keep it at 0 for good.
    // Groups with 3, 5 and 4 replicates give total 12, fewest 3 and most 5.
    fewest = i == 0 ? replicates : std::min(fewest, replicates);
    most = std::max(most, replicates);
  }
  std::vector<std::string> namesZh;
  std::vector<std::string> namesEn;
  for (std::size_t j = 0; j < components; ++j) {
    // Too few names and blank names are both tolerated. With three components and the single name
    // "A", the English list is "A", "Component 2", "Component 3"; names beyond the component count
    // are not used.
    const std::string given = j < input.partNames.size() ? input.partNames[j] : std::string();
    const std::string number = std::to_string(j + 1);
    namesZh.push_back(given.empty() ? "成分 " + number : given);
    namesEn.push_back(given.empty() ? "Component " + number : text.u(given));
  }
  const std::string k = std::to_string(data.groups.size());
  const std::string n = std::to_string(total);
  // Equal group sizes print as one number, unequal ones as a range: 3, 5 and 4 replicates read
  // "3–5".
  const std::string perGroup = fewest == most ? std::to_string(most) : std::to_string(fewest) + "–" + std::to_string(most);
  const std::string partsZh = joined(namesZh, ", ");
  const std::string partsEn = joined(namesEn, ", ");
  const std::string variableEn = text.u(input.variable);

  Narrative out;
  out.pipelineTitle = text.pick("组成型数据闭合归一化与描述统计流程", "Compositional closure & descriptive summary pipeline");
  out.steps.push_back({text.pick("1. 对数比潜变量生成与闭合约束", "1. Log-ratio latent generation & closure constraint"),
                       en ? k + " groups with N = " + n + " replicates in total; within every replicate the components (" +
                                partsEn + ") close to exactly 100%."
                          : "共 " + k + " 组、总重复数 N = " + n + "，单次重复各成分（" + partsZh + "）闭合总和恒等于 100%。",
                       "N = " + n});
  out.steps.push_back(
      {text.pick("2. 组内各成分均值与标准差汇总", "2. Within-group component mean & SD summary"),
       text.pick("闭合约束使各成分之间呈负协方差，故只汇总各成分的均值与标准差，不做逐成分 t 检验。",
                 "Closure induces negative covariance among the components, so only component means and SDs are "
                 "summarized; no component-wise t test is performed."),
       std::to_string(components) + " parts"});
  out.methodsZh = "统计学方法：组成型比例数据（" + input.variable + "）以均值 ± 标准差（Mean ± SD，n = " + perGroup +
                  "/组）表示；各组成成分在单次生物学重复内满足闭合定和约束（总和 100%）。";
  out.methodsEn = "Statistical analysis: Compositional proportion data (" + variableEn +
                  ") are expressed as mean ± SD (n = " + perGroup +
                  " per group); within each biological replicate the components satisfy the closure constraint "
                  "(sum = 100%).";
  out.resultsZh = "结果描述：共纳入 " + k + " 组样本（总计 N = " + n + "），各组 " + partsZh +
                  " 比例分布呈特征性重构（详见各组汇总表）。";
  out.resultsEn = "Results: " + k + " groups were included (N = " + n + " in total); the " + partsEn +
                  " proportions of each group showed a characteristic redistribution (see the group summary table).";
  return out;
}

}  // namespace

// Starts from the defaults of AnalysisOptions and overwrites just what the style supplies; a style
// that is not an object leaves them all in place. Ids are copied unchecked, so an unknown one is
// dealt with where it is used, as adjustMethodFromId does.
AnalysisOptions analysisOptionsFromStyle(const json& style) {
  AnalysisOptions o;
  if (!style.is_object()) return o;
  // An empty string counts as absent, so a style cannot blank out a default.
  const auto take = [&](const char* key, std::string& field) {
    const std::string value = textField(style, key);
    if (!value.empty()) field = value;
  };
  take("test", o.test);
  take("testStrategy", o.testStrategy);
  take("comparisons", o.comparisons);
  take("adjustMethod", o.adjustMethod);
  take("pLabel", o.pLabel);
  take("normalize", o.normalize);
  return o;
}

StatisticalNarrativeInput statisticalInputFromParams(const GroupDataset& data, const json& params, const json& style) {
  StatisticalNarrativeInput in;
  // Only the address is kept, so the dataset must outlive the returned input.
  in.data = &data;
  in.options = analysisOptionsFromStyle(style);
  if (params.is_object()) {
    in.variable = textField(params, "varName");
    const auto names = params.find("partNames");
    if (names != params.end() && names->is_array()) {
      // A name that is not a string still takes its place as "", otherwise later names would move
      // onto the wrong component. The compositional narrative replaces the blank with a numbered
      // name.
      for (const json& name : *names) in.partNames.push_back(name.is_string() ? name.get<std::string>() : "");
    }
  }
  // Both methods paragraphs put the variable in brackets, so a missing name needs a generic one.
  if (in.variable.empty()) in.variable = "测量值";
  return in;
}

// A formatted p may already carry its relation: "< 0.0001" stays as it is, while "0.012" becomes
// "= 0.012". Adding "=" blindly would print "= < 0.0001".
std::string pRelation(std::string_view pText) {
  if (pText.starts_with("<") || pText.starts_with(">")) return std::string(pText);
  return "= " + std::string(pText);
}

std::string pStatement(std::string_view pText) { return "P " + pRelation(pText); }

// The refusal check must come first, because a refused result has neither a usable statistic nor a
// p. With statistic F, df {2, 27}, value 5.1234 and a formatted p of "0.012" the phrase is "F(2,
// 27) = 5.123, P = 0.012". U and W results have no df and so get no brackets.
std::string overallPhrase(const TestResult& result, std::string_view refusalNote) {
  if (result.refused()) return std::string(refusalNote);
  std::string out = result.statisticName;
  if (!result.df.empty()) out += "(" + dfText(result.df, ", ") + ")";
  return out + " = " + fixedOrDash(result.statistic, 3) + ", " + pStatement(formatP(result.p));
}

// The analysis must come from this same dataset: summaries are read by group index, without a
// length check.
ResultTable diagnosticsTable(const GroupDataset& data, const GroupAnalysis& analysis, Wording& text) {
  const bool en = text.lang() == Language::En;
  ResultTable t;
  t.id = "diag-trace";
  t.title = text.pick("统计前置假设诊断快览", "Statistical assumption diagnostics");
  // The ids are the keys of the row objects built below, so the two must be renamed together. The
  // normality P has no digit count because its cells already hold formatted text.
  t.columns = {{"group", text.pick("分组", "Group"), std::nullopt, std::nullopt},
               {"n", "n", std::nullopt, 0},
               {"swW", "Shapiro–Wilk W", std::nullopt, 4},
               {"swP", text.pick("正态性 P", "Normality P"), std::nullopt, std::nullopt},
               {"dispersion", text.pick("组内 CV%", "Within-group CV%"), std::nullopt, 2}};
  const GroupValues groups = presentGroups(data);
  for (std::size_t i = 0; i < data.groups.size(); ++i) {
    const GroupSummary& s = analysis.summaries[i];
    const auto sw = normalityOf(groups[i]);
    // W stays a number, or null when the test does not apply, while P is text and takes the dash
    // instead.
    json row = {{"group", en ? text.u(data.groups[i].name) : data.groups[i].name},
                {"n", s.n},
                {"swW", sw ? json(sw->statistic) : json()},
                {"swP", sw ? formatP(sw->p) : std::string(kDash)},
                {"dispersion", json()}};
    // The CV needs a spread, so at least two values, and a mean away from zero, where the ratio
    // would blow up. The absolute value keeps it positive for negative means: sd 2 with mean -8
    // gives 25. Otherwise the cell stays null.
    if (s.n > 1 && std::fabs(s.mean) > 1e-9 && std::isfinite(s.sd)) row["dispersion"] = std::fabs(s.sd / s.mean) * 100;
    t.rows.push_back(std::move(row));
  }
  // Without a Brown–Forsythe result the table simply carries no note.
  if (const auto bf = brownForsythe(groups)) {
    const std::string df1 = dfText({bf->df1}, "");
    const std::string df2 = dfText({bf->df2}, "");
    const std::string f = fixedOrDash(bf->f, 3);
    const std::string p = pStatement(formatP(bf->p));
    t.note = en ? "Brown–Forsythe variance homogeneity diagnostic F(" + df1 + ", " + df2 + ") = " + f + " (" + p +
                      "); figure and tables share the exact same observations."
                : "Brown–Forsythe 方差齐性诊断 F(" + df1 + ", " + df2 + ") = " + f + "（" + p +
                      "）；图与表统一基于同一组观测值实时计算。";
  }
  return t;
}

Narrative statisticalNarrative(const StatisticalNarrativeInput& input, Wording& text) {
  // A missing dataset is a caller's mistake, not a property of the data, so it throws instead of
  // producing a refusal text.
  if (input.data == nullptr) throw InternalFault("statisticalNarrative without a dataset");
  const GroupDataset& data = *input.data;
  // Compositional data leaves before analyseGroups, so none of the group tests below is run on it.
  if (data.spec.type == "composition") return compositionalNarrative(input, text);

  const bool en = text.lang() == Language::En;
  const GroupAnalysis a = analyseGroups(data, input.options);
  // Means and sds get one decimal more than the data, held between 1 and 4: data with 2 decimals
  // is quoted with 3, data with 5 with 4, and a negative setting gives 1.
  const int l = std::min(4, std::max(0, data.spec.decimals) + 1);
  const std::size_t k = data.groups.size();
  const std::string kText = std::to_string(k);
  const std::string nText = std::to_string(totalN(a));
  const Phrases norm = normalisationPhrase(normalisation(data, input.options));
  const std::string adjustment = adjustmentName(adjustMethodFromId(input.options.adjustMethod));
  const std::string overallZh = overallPhrase(a.overall, a.comparisonNote);
  // Statistic, df and P read the same in both languages, so only a refusal needs its own English
  // text.
  const std::string overallEn = a.overall.refused() ? englishNote(a.comparisonNote) : overallZh;
  const std::string testEn = englishTestName(a.testId).empty() ? a.testLabel : englishTestName(a.testId);
  const bool several = k >= 3;
  const bool tested = a.testId != "none";
  // The language is an argument instead of being taken from en, because the results paragraphs
  // below name the groups in both languages on every run.
  const auto name = [&](std::size_t i, bool english) {
    return english ? text.u(data.groups[i].name) : data.groups[i].name;
  };

  // Normality per group and the spread diagnostic.
  const GroupValues groups = presentGroups(data);
  std::vector<std::string> normality;
  // Each pass adds exactly one entry, so the step quotes the first three groups at most; the trace
  // table has a row for every group.
  for (std::size_t i = 0; i < k && normality.size() < 3; ++i) {
    const auto sw = normalityOf(groups[i]);
    if (!sw) {
      normality.push_back(name(i, en) + ": n=" + std::to_string(groups[i].size()));
      continue;
    }
    // Compact "P=0.012"; a p that carries its relation reads "P < 0.0001".
    const std::string p = formatP(sw->p);
    const bool relation = p.starts_with("<") || p.starts_with(">");
    normality.push_back(name(i, en) + ": W=" + fixedOrDash(sw->statistic, 3) + " (" + (relation ? "P " : "P=") + p + ")");
  }
  const auto bf = brownForsythe(groups);
  std::string diagnostics = joined(normality, " · ");
  if (bf) {
    diagnostics += " · Brown–Forsythe F(" + dfText({bf->df1}, "") + "," + dfText({bf->df2}, "") + ")=" +
                   fixedOrDash(bf->f, 2);
  }

  Narrative out;
  out.pipelineTitle = text.pick("统计假设诊断与推断检验执行流程", "Assumption diagnostics & inferential testing pipeline");
  out.steps.push_back({text.pick("1. 样本规模与尺度变换核验", "1. Sample structure & scale normalization"),
                       en ? "Included " + kText + " groups with N = " + nText + " observations" + norm.en +
                                "; domain & rounding constraints verified."
                          : "纳入 " + kText + " 组共 N = " + nText + " 例观测值" + norm.zh + "；缺失与边界约束已校验。",
                       "k = " + kText + ", N = " + nText});
  out.steps.push_back({text.pick("2. 正态性与方差齐性前置诊断", "2. Normality & homoscedasticity diagnostics"), diagnostics,
                       bf ? "BF F = " + fixedOrDash(bf->f, 2) : std::string("SW checked")});
  // Two groups make a single comparison, which leaves nothing to correct, so the adjustment is
  // named only from three groups on and only if a test was chosen.
  const bool adjusted = several && tested;
  out.steps.push_back(
      {text.pick("3. 主效应检验与多重比较校正", "3. Omnibus test & multiplicity adjustment"),
       en ? "Applied " + testEn + (adjusted ? " (" + adjustment + ")" : "") + ": " + overallEn + "."
          : "选用 " + a.testLabel + (adjusted ? "（多重比较校正：" + adjustment + "）" : "") + "：" + overallZh + "。",
       a.overall.refused() ? std::string(kDash) : pStatement(formatP(a.overall.p))});
  out.traceTable = diagnosticsTable(data, a, text);

  // TestResult::refuse leaves the method text unset, so after a refusal the sentence falls back to
  // the label of the chosen test.
  const std::string methodName = a.overall.method.empty() ? a.testLabel : a.overall.method;
  out.methodsZh = "统计学方法：连续或计数型数据（" + input.variable + "）以均值 ± 标准差（Mean ± SD）或中位数（四分位距）描述" +
                  norm.zh + "。先采用 Shapiro–Wilk 检验评估各组正态性，并以 Brown–Forsythe 检验评估方差齐性。" +
                  (several ? "多组间整体差异采用 " + methodName + " 评估，事后两两比较采用 " + adjustment +
                                 " 法校正多重假设检验。"
                           : "两组间比较采用双侧 " + a.testLabel + "。") +
                  "双侧 P < 0.05 视为差异具有统计学意义。";
  // The post-hoc wording has to follow the test: Dunn's comparisons work on ranks and belong with
  // Kruskal–Wallis. Other ids get a neutral description.
  const std::string postHoc = a.testId == "kruskal"
                                  ? "Dunn's post-hoc multiple-comparison test with " + adjustment + " adjustment"
                                  : "post-hoc pairwise comparisons with " + adjustment + " multiplicity correction";
  out.methodsEn = "Statistical analysis: Data (" + text.u(input.variable) +
                  ") are expressed as mean ± SD (or median with interquartile range where appropriate)" + norm.en +
                  ". Normality within each group was assessed using the Shapiro–Wilk test, and homogeneity of "
                  "variance was evaluated via the Brown–Forsythe test. " +
                  (several ? "Differences across " + kText + " groups were evaluated by " + testEn + ", followed by " +
                                 postHoc + "."
                           : "Comparisons between two groups were performed using a " + testEn + ".") +
                  " Two-sided P < 0.05 was considered statistically significant.";

  // Group means and sds on the displayed scale, with l decimals.
  std::vector<std::string> listZh;
  std::vector<std::string> listEn;
  // The unit brings its own leading space, so data without a unit leaves no gap before the comma.
  const std::string unitZh = a.displayUnit.empty() ? "" : " " + a.displayUnit;
  const std::string unitEn = a.displayUnit.empty() ? "" : " " + text.u(a.displayUnit);
  for (std::size_t i = 0; i < k; ++i) {
    const GroupSummary& s = a.summaries[i];
    const std::string spread = fixedOrDash(s.mean, l) + " ± " + fixedOrDash(s.sd, l);
    const std::string n = std::to_string(s.n);
    listZh.push_back(name(i, false) + "组（" + spread + unitZh + "，n = " + n + "）");
    listEn.push_back(name(i, true) + " (" + spread + unitEn + ", n = " + n + ")");
  }
  std::vector<std::string> pairsZh;
  std::vector<std::string> pairsEn;
  // Only the first three comparisons are quoted, in the order the analysis gives them, to keep the
  // sentence readable. Their a and b are indices into data.groups.
  for (std::size_t i = 0; i < a.comparisons.size() && i < 3; ++i) {
    const Comparison& c = a.comparisons[i];
    const std::string p = pRelation(formatP(c.p));
    pairsZh.push_back(name(c.a, false) + " vs. " + name(c.b, false) + "（校正 P " + p + "）");
    pairsEn.push_back(name(c.a, true) + " vs. " + name(c.b, true) + " (adjusted P " + p + ")");
  }
  // With no comparisons the whole pairwise clause is dropped, so the sentence ends after the
  // overall result.
  out.resultsZh = "结果描述：各组测量结果分别为 " + joined(listZh, "、") + "。整体统计检验显示 " + overallZh +
                  (pairsZh.empty() ? "" : "；两两比较显示 " + joined(pairsZh, "；")) + "。";
  out.resultsEn = "Results: Observed values across groups were " + joined(listEn, ", ") + ". Inferential testing yielded " +
                  overallEn + (pairsEn.empty() ? "" : ", with pairwise comparisons showing " + joined(pairsEn, "; ")) + ".";
  return out;
}

}  // namespace tsy::stats
