// Processing runs the steps over copies of the observations; a step that cannot apply changes
// nothing and says why in its outcome.
#include "measured/analysis/processing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/schema/normalize.h"
#include "engine/text/number_text.h"
#include "stats/outliers.h"
#include "stats/summary.h"

namespace tsy::measured {
namespace {

constexpr std::size_t kListedRefs = 10;

// A computed number in a record text: six significant digits are plenty to recognise it.
std::string computedText(double x) {
  // Zero and non-finite numbers have no usable logarithm for the scale below, so they are printed
  // directly.
  if (!std::isfinite(x) || x == 0) return numberText(x);
  // The scale moves six significant digits in front of the decimal point. For 1234.5678 the
  // logarithm floors to 3, the scale is 10^2, 123456.78 rounds to 123457, and the result is
  // 1234.57.
  const double scale = std::pow(10.0, 5 - static_cast<int>(std::floor(std::log10(std::fabs(x)))));
  return numberText(roundHalfUp(x * scale) / scale);
}

// Establishes the rule the steps rely on: a usable row has a value. An observation marked ok but
// without a number therefore starts as invalid, and the other states start with no value. rawValue
// keeps the original number, whatever later steps do to value.
ProcessedRow startRow(const Observation& o) {
  ProcessedRow r;
  r.ref = o.ref;
  r.row = o.row;
  r.col = o.col;
  r.group = o.group;
  r.id = o.id;
  r.raw = o.raw;
  r.rawValue = o.value;
  r.unit = o.unit;
  r.lod = o.lod;
  r.denominator = o.denominator;
  switch (o.state) {
    case ObservationState::ok:
      r.status = o.value ? RowStatus::kept : RowStatus::invalid;
      if (o.value) r.value = o.value;
      break;
    case ObservationState::missing: r.status = RowStatus::missing; break;
    case ObservationState::nondetect: r.status = RowStatus::nondetect; break;
    case ObservationState::invalid: r.status = RowStatus::invalid; break;
  }
  return r;
}

// Applies one step after another to the rows in out_. Each step first collects the rows it
// concerns, returns notApplied if it cannot go ahead, and only then writes, so a refused step
// leaves rows, unit and flags untouched. It holds references to the input and the result, so both
// must outlive it.
class Processor {
 public:
  // This is the only place where rows are added; steps change status and value but never insert or
  // erase. Row indices and references therefore stay valid for the whole run.
  Processor(const ProcessingInput& input, Processing& out) : in_(input), out_(out) {
    for (const Observation& o : input.observations) out_.rows.push_back(startRow(o));
    out_.displayUnit = input.unit;
  }

  StepOutcome run(const ProcessingStep& step) {
    // Must come first, because notApplied and the steps' record texts start from this label.
    label_ = stepLabel(step);
    if (step.kind == "exclude-rule") return excludeRule(step);
    if (step.kind == "exclude-cells") return excludeCells(step);
    if (step.kind == "transform") return step.fn == "logit" ? logit() : transform(step.fn);
    if (step.kind == "normalize") return step.by == "denominator" ? byDenominator() : byControl(step.by == "control-percent");
    if (step.kind == "convert") return convert(step);
    if (step.kind == "impute") return impute(step);
    if (step.kind == "aggregate") return aggregate(step.by == "median");
    return notApplied("");
  }

 private:
  // Call this only before anything has been written, since the record text says that the step was
  // not executed.
  StepOutcome notApplied(const std::string& reason) const {
    return {false, 0, fillTemplate("{0}：没有执行。{1}", {label_, reason})};
  }

  // Returns ascending indices into out_.rows, taken at the time of the call. The list does not
  // follow later status changes, which lets a step loop over it while it excludes or merges rows.
  std::vector<std::size_t> usableRows() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < out_.rows.size(); ++i) {
      if (out_.rows[i].usable()) out.push_back(i);
    }
    return out;
  }

  std::vector<std::size_t> usableRowsOf(const std::string& group) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < out_.rows.size(); ++i) {
      if (out_.rows[i].usable() && out_.rows[i].group == group) out.push_back(i);
    }
    return out;
  }

  // Counts are parallel to in_.groups. Steps that remove rows take them before the change and hand
  // them to countsText.
  std::vector<std::size_t> groupCounts() const {
    std::vector<std::size_t> counts;
    for (const std::string& g : in_.groups) counts.push_back(usableRowsOf(g).size());
    return counts;
  }

  // "对照 6→5，处理 6→6"
  std::string countsText(const std::vector<std::size_t>& before) const {
    // Counts again at the time of the call, so the text must be built after the rows have changed;
    // called earlier, it would show the same number on both sides of the arrow.
    const std::vector<std::size_t> after = groupCounts();
    std::string out;
    for (std::size_t g = 0; g < in_.groups.size(); ++g) {
      if (g > 0) out += "，";
      out += in_.groups[g] + " " + std::to_string(before[g]) + "→" + std::to_string(after[g]);
    }
    return out;
  }

  std::vector<std::string> refsOf(const std::vector<std::size_t>& rows) const {
    std::vector<std::string> refs;
    for (std::size_t i : rows) refs.push_back(out_.rows[i].ref);
    return refs;
  }

  // Status and value have to change together, because a row that is not usable carries no value.
  // The raw text and rawValue stay, so the record can still show what was excluded.
  void exclude(std::size_t i, std::string remark) {
    ProcessedRow& r = out_.rows[i];
    r.status = RowStatus::excluded;
    r.value.reset();
    r.remarks.push_back(std::move(remark));
  }

  // Tests each group separately on its usable values. Finding no outlier still counts as applied,
  // with 0 affected rows, because the rule did run; only an unknown rule id is refused.
  StepOutcome excludeRule(const ProcessingStep& step) {
    const stats::OutlierRule* rule = nullptr;
    for (const stats::OutlierRule& r : stats::outlierRules()) {
      if (r.id == step.rule) rule = &r;
    }
    if (rule == nullptr) return notApplied("");
    const std::string detail(rule->detail);
    const std::vector<std::size_t> before = groupCounts();
    std::vector<std::size_t> hits;
    for (const std::string& g : in_.groups) {
      const std::vector<std::size_t> rows = usableRowsOf(g);
      std::vector<double> values;
      for (std::size_t i : rows) values.push_back(*out_.rows[i].value);
      // findOutliers sees just this group's values and returns positions in that list; rows[k]
      // maps them back to indices into out_.rows. With rows {4, 7, 9}, position 1 means row 7. The
      // hits are collected first and excluded in a later loop.
      for (std::size_t k : stats::findOutliers(step.rule, values)) hits.push_back(rows[k]);
    }
    const std::string remark = fillTemplate("{0}（{1}）判为离群值", {std::string(rule->label), detail});
    std::string listed;
    for (std::size_t i : hits) {
      const ProcessedRow& r = out_.rows[i];
      if (!listed.empty()) listed += "、";
      listed += fillTemplate("{0} {1}（原始值 {2}）", {r.group, r.ref, r.raw});
      exclude(i, remark);
    }
    std::string text = fillTemplate("{0}（{1}；对各组同样适用）：", {label_, detail});
    text += hits.empty() ? std::string("没有值被排除。")
                         : fillTemplate("排除 {0} 个值：{1}。", {std::to_string(hits.size()), listed});
    text += "各组 n：" + countsText(before);
    return {true, hits.size(), text};
  }

  // Needs a written reason. References that match no usable row are passed over silently, and the
  // step is refused only when none of them match. The affected count is thus the number of rows
  // excluded, not of cells requested.
  StepOutcome excludeCells(const ProcessingStep& step) {
    if (step.note.empty()) return notApplied("排除必须写明原因");
    const std::set<std::string> wanted(step.refs.begin(), step.refs.end());
    std::vector<std::size_t> hits;
    for (std::size_t i : usableRows()) {
      if (wanted.count(out_.rows[i].ref) != 0) hits.push_back(i);
    }
    if (hits.empty()) return notApplied("指定的单元格里没有可排除的值");
    // Has to be taken before the loop below, or the text would lose the counts from before the
    // exclusion.
    const std::vector<std::size_t> before = groupCounts();
    for (std::size_t i : hits) exclude(i, "技术失败：" + step.note);
    return {true, hits.size(),
            fillTemplate("{0}，原因：{1}。排除：{2}。各组 n：{3}",
                         {label_, step.note, refList(refsOf(hits)), countsText(before)})};
  }

  // "log10(ng/mL)", "√(x)"
  void wrapUnit(const std::string& prefix) {
    // Successive transforms nest: "ng/mL" becomes "log10(ng/mL)", and a further square root gives
    // "√(log10(ng/mL))".
    out_.displayUnit = prefix + "(" + (out_.displayUnit.empty() ? "x" : out_.displayUnit) + ")";
  }

  // All or nothing: a single value on or outside the bounds refuses the step, so the group never
  // mixes transformed and untransformed values.
  StepOutcome logit() {
    if (in_.type != "percent") return notApplied("logit 只用于有上下限的比例数据");
    const std::vector<std::size_t> rows = usableRows();
    std::vector<std::size_t> outside;
    for (std::size_t i : rows) {
      const double x = *out_.rows[i].value;
      // The bounds themselves are out, because p = 0 would take the logarithm of 0 and p = 1 would
      // divide by 0. The negated form also catches NaN.
      if (!(x > in_.lower && x < in_.upper)) outside.push_back(i);
    }
    if (!outside.empty()) {
      return notApplied(fillTemplate("有 {0} 个值正好在边界上或超出（{1}），logit 没有定义",
                                     {std::to_string(outside.size()), refList(refsOf(outside))}));
    }
    for (std::size_t i : rows) {
      // With bounds 0 and 100, a value of 80 gives p = 0.8 and ln(0.8 / 0.2) = ln 4, about 1.386.
      const double p = (*out_.rows[i].value - in_.lower) / (in_.upper - in_.lower);
      out_.rows[i].value = std::log(p / (1 - p));
    }
    wrapUnit("logit");
    out_.rescaled = true;
    const std::string lower = numberText(in_.lower);
    return {true, rows.size(),
            fillTemplate("{0}：y = ln(p / (1 − p))，p = (x − {1}) / ({2} − {3})，作用于 {4} 个值",
                         {label_, lower, numberText(in_.upper), lower, std::to_string(rows.size())})};
  }

  StepOutcome transform(const std::string& fn) {
    const bool root = fn == "sqrt";
    const std::vector<std::size_t> rows = usableRows();
    std::vector<std::size_t> bad;
    for (std::size_t i : rows) {
      const double x = *out_.rows[i].value;
      // Zero has a square root but no logarithm, so the two limits differ by that one value.
      if (root ? x < 0 : x <= 0) bad.push_back(i);
    }
    // Relies on stepLabel starting a transform's label with exactly this prefix; what remains is
    // the function's name for the refusal text. Change both places together, since substr throws
    // when the label is shorter than the prefix.
    const std::string name = label_.substr(std::string("变换：").size());
    if (!bad.empty()) {
      return notApplied(fillTemplate("有 {0} 个值{1}（{2}），不能取{3}",
                                     {std::to_string(bad.size()), root ? "小于 0" : "不大于 0", refList(refsOf(bad)), name}));
    }
    for (std::size_t i : rows) {
      double& x = *out_.rows[i].value;
      x = fn == "log10" ? std::log10(x) : fn == "ln" ? std::log(x) : fn == "log2" ? std::log2(x) : std::sqrt(x);
    }
    wrapUnit(root ? "√" : fn);
    out_.rescaled = true;
    return {true, rows.size(), fillTemplate("{0}，作用于 {1} 个值", {label_, std::to_string(rows.size())})};
  }

  // Every usable row needs its own positive denominator. One that is absent, zero, negative or NaN
  // refuses the whole step and names the rows, instead of leaving some values undivided.
  StepOutcome byDenominator() {
    if (!in_.hasDenominator) return notApplied("没有映射分母列");
    const std::vector<std::size_t> rows = usableRows();
    std::vector<std::size_t> lacking;
    for (std::size_t i : rows) {
      const std::optional<double>& d = out_.rows[i].denominator;
      if (!d || !(*d > 0)) lacking.push_back(i);
    }
    if (!lacking.empty()) {
      return notApplied(fillTemplate("有 {0} 行没有大于 0 的分母（{1}）",
                                     {std::to_string(lacking.size()), refList(refsOf(lacking))}));
    }
    for (std::size_t i : rows) *out_.rows[i].value /= *out_.rows[i].denominator;
    out_.displayUnit = out_.displayUnit.empty() ? "比值" : out_.displayUnit + " / 分母";
    out_.rescaled = true;
    return {true, rows.size(),
            fillTemplate("{0}：每个值除以同一行的分母，作用于 {1} 个值", {label_, std::to_string(rows.size())})};
  }

  StepOutcome byControl(bool percent) {
    std::vector<double> control;
    // The control mean is fixed before any row is scaled. This matters because the control rows
    // are scaled too, and their mean becomes 1, or 100 for percent.
    for (std::size_t i : usableRowsOf(in_.control)) control.push_back(*out_.rows[i].value);
    if (control.empty()) return notApplied(fillTemplate("对照组「{0}」没有可用的值", {in_.control}));
    const double m = stats::mean(control);
    if (!(m > 0)) return notApplied(fillTemplate("对照组「{0}」的均值不大于 0", {in_.control}));
    // With control values 2 and 4 the mean is 3, so a value of 6 becomes 2 as a fold and 200 as a
    // percentage. The check above keeps the factor positive and the division defined.
    const double factor = percent ? 100 / m : 1 / m;
    const std::vector<std::size_t> rows = usableRows();
    for (std::size_t i : rows) *out_.rows[i].value *= factor;
    out_.displayUnit = percent ? "% 对照" : "相对对照";
    out_.rescaled = true;
    return {true, rows.size(),
            fillTemplate("{0}：每个值除以对照组「{1}」的均值 {2}{3}，作用于 {4} 个值",
                         {label_, in_.control, computedText(m), percent ? " 再乘 100" : "", std::to_string(rows.size())})};
  }

  StepOutcome convert(const ProcessingStep& step) {
    // An empty source unit selects all usable rows whatever their unit; otherwise the row's unit
    // must match exactly.
    const bool all = step.from.empty();
    std::vector<std::size_t> rows;
    for (std::size_t i : usableRows()) {
      if (all || out_.rows[i].unit == step.from) rows.push_back(i);
    }
    if (rows.empty()) return notApplied(all ? std::string("没有可换算的值") : fillTemplate("没有单位是「{0}」的值", {step.from}));
    const std::string remark = fillTemplate(
        "单位换算 × {0}{1}", {numberText(step.factor), all ? "" : fillTemplate("（{0} → {1}）", {step.from, step.to})});
    for (std::size_t i : rows) {
      ProcessedRow& r = out_.rows[i];
      *r.value *= step.factor;
      r.unit = step.to;
      r.remarks.push_back(remark);
    }
    const std::vector<std::size_t> usable = usableRows();
    const bool uniform =
        std::all_of(usable.begin(), usable.end(), [&](std::size_t i) { return out_.rows[i].unit == step.to; });
    // The shared unit changes only when no usable row is left in another one. If rows in ng/mL and
    // pg/mL exist and only ng/mL is converted to µg/mL, the old display unit stays until pg/mL has
    // been converted as well.
    if (all || uniform) out_.displayUnit = step.to;
    out_.rescaled = true;
    std::string text = fillTemplate("{0}，作用于 {1} 个值", {label_, std::to_string(rows.size())});
    if (!all) text += "：" + refList(refsOf(rows));
    return {true, rows.size(), text};
  }

  StepOutcome impute(const ProcessingStep& step) {
    const char* ruleText = step.rule == "half" ? "检出限的一半" : step.rule == "sqrt2" ? "检出限 ÷ √2" : "检出限";
    std::vector<std::size_t> imputed;
    std::size_t withoutLimit = 0;
    // Walks over all rows rather than usableRows, since a nondetect is not usable until this step
    // gives it a value.
    for (std::size_t i = 0; i < out_.rows.size(); ++i) {
      ProcessedRow& r = out_.rows[i];
      if (r.status != RowStatus::nondetect) continue;
      // The row's own detection limit takes precedence over the one entered in the step. A limit
      // of zero or below counts as absent, and a step limit of 0 means that none was given.
      const std::optional<double> own = r.lod && *r.lod > 0 ? r.lod : std::nullopt;
      const double lod = own ? *own : step.lod;
      if (!(lod > 0)) {
        ++withoutLimit;
        continue;
      }
      // A limit of 0.4 becomes 0.2 for "half", about 0.283 for "sqrt2", and stays 0.4 otherwise.
      // Value and status are set together, which makes the row usable for the steps that follow.
      r.value = step.rule == "half" ? lod / 2 : step.rule == "sqrt2" ? lod / std::sqrt(2.0) : lod;
      r.status = RowStatus::imputed;
      r.remarks.push_back(fillTemplate("未检出，按{0}代入（检出限 {1}）", {ruleText, numberText(lod)}));
      imputed.push_back(i);
    }
    // Two different situations end here: nondetects exist but none has a limit, which the user can
    // resolve by entering one, or there are no nondetects at all.
    if (imputed.empty()) {
      return notApplied(withoutLimit > 0 ? "这些未检出的单元格没有给出检出限，请在这一步里填检出限" : "没有未检出的值");
    }
    const std::string rest =
        withoutLimit > 0 ? fillTemplate("；另有 {0} 个没有检出限，保持未检出", {std::to_string(withoutLimit)}) : "";
    return {true, imputed.size(),
            fillTemplate("{0}：代入 {1} 个值（{2}）{3}",
                         {label_, std::to_string(imputed.size()), refList(refsOf(imputed)), rest})};
  }

  StepOutcome aggregate(bool median) {
    if (!in_.hasIds) return notApplied("没有映射样本 ID 列，无法知道哪些行是同一个样本");
    // Sets of one sample's rows in order of first appearance; rows without an id are nobody's repeat.
    std::vector<std::vector<std::size_t>> sets;
    // Group and id together form the key, so the same id in two groups, as in a paired design, is
    // never merged across them.
    std::map<std::pair<std::string, std::string>, std::size_t> setOf;
    for (std::size_t i : usableRows()) {
      const ProcessedRow& r = out_.rows[i];
      if (r.id.empty()) continue;
      // sets.size() is the index a new set will get. For a key already seen it is ignored and the
      // stored index is used, so the new set must be appended right away when fresh is true.
      const auto [it, fresh] = setOf.try_emplace({r.group, r.id}, sets.size());
      if (fresh) sets.emplace_back();
      sets[it->second].push_back(i);
    }
    // Erasing shifts the sets, so the indices stored in setOf no longer hold from here on; nothing
    // may look them up after this line.
    std::erase_if(sets, [](const std::vector<std::size_t>& s) { return s.size() < 2; });
    if (sets.empty()) return notApplied("没有重复出现的样本 ID");
    const std::vector<std::size_t> before = groupCounts();
    std::size_t merged = 0;
    for (const std::vector<std::size_t>& set : sets) {
      std::vector<double> values;
      for (std::size_t i : set) values.push_back(*out_.rows[i].value);
      ProcessedRow& first = out_.rows[set.front()];
      // The summary replaces the value of the sample's first row: repeats 1 and 1.5 give 1.25
      // there. The others lose their value and become merged, so the sample counts once in n.
      first.value = median ? stats::summarize(values).median : stats::mean(values);
      first.remarks.push_back(fillTemplate("样本「{0}」{1} 次技术重复的{2}（{3}）",
                                           {first.id, std::to_string(set.size()), median ? "中位数" : "均值",
                                            refList(refsOf(set))}));
      for (std::size_t k = 1; k < set.size(); ++k) {
        ProcessedRow& r = out_.rows[set[k]];
        r.status = RowStatus::merged;
        r.value.reset();
        r.remarks.push_back(fillTemplate("技术重复，已并入 {0}", {first.ref}));
        ++merged;
      }
    }
    out_.rescaled = true;
    // The affected count is the number of rows merged away, not of samples: two samples with three
    // repeats each report 4.
    return {true, merged,
            fillTemplate("{0}：{1} 个样本各合成 1 个值，共并入 {2} 行。各组 n：{3}",
                         {label_, std::to_string(sets.size()), std::to_string(merged), countsText(before)})};
  }

  const ProcessingInput& in_;
  Processing& out_;
  std::string label_;
};

}  // namespace

// The switch has no default, so compilers can warn when a new status is not handled. The return
// after it is reached only by a value outside the enum.
std::string_view statusId(RowStatus status) {
  switch (status) {
    case RowStatus::kept: return "kept";
    case RowStatus::excluded: return "excluded";
    case RowStatus::imputed: return "imputed";
    case RowStatus::nondetect: return "nondetect";
    case RowStatus::missing: return "missing";
    case RowStatus::invalid: return "invalid";
    case RowStatus::merged: return "merged";
  }
  return "kept";
}

std::string_view statusLabel(RowStatus status) {
  switch (status) {
    case RowStatus::kept: return "保留";
    case RowStatus::excluded: return "排除";
    case RowStatus::imputed: return "代入";
    case RowStatus::nondetect: return "未检出";
    case RowStatus::missing: return "缺失";
    case RowStatus::invalid: return "无效";
    case RowStatus::merged: return "已并入";
  }
  return "保留";
}

// Two ingest decimals become 5 after rescaling, while 4 would give 7 and are held at 6.
int displayDecimals(int ingestDecimals, bool rescaled) { return std::min(6, ingestDecimals + (rescaled ? 3 : 0)); }

std::string refList(const std::vector<std::string>& refs) {
  std::string out;
  for (std::size_t i = 0; i < refs.size() && i < kListedRefs; ++i) {
    if (i > 0) out += "、";
    out += refs[i];
  }
  if (refs.size() > kListedRefs) out += fillTemplate(" 等 {0} 个", {std::to_string(refs.size())});
  return out;
}

// Each step works on what the previous ones left, so order matters: excluding a control value
// before normalising changes the mean that is divided by. A refused step still adds its outcome,
// which keeps outcomes parallel to steps, but it does not count in appliedSteps.
Processing process(const ProcessingInput& input, std::span<const ProcessingStep> steps) {
  Processing out;
  Processor processor(input, out);
  for (const ProcessingStep& step : steps) {
    StepOutcome outcome = processor.run(step);
    if (outcome.applied) ++out.appliedSteps;
    out.outcomes.push_back(std::move(outcome));
  }
  std::set<std::string> seen;
  // Runs after the last step, so converted rows count under their new unit and excluded rows
  // contribute none. The set only detects repeats; the vector keeps the order of first appearance.
  // Merged rows are not counted as excluded.
  for (const ProcessedRow& r : out.rows) {
    if (r.status == RowStatus::excluded) ++out.excludedValues;
    if (r.usable() && !r.unit.empty() && seen.insert(r.unit).second) out.units.push_back(r.unit);
  }
  return out;
}

}  // namespace tsy::measured
