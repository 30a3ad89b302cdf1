/*
 * Converts processing steps between JSON records and typed values, and words the label a step is
 * shown under. normalizeStep lets through only known kinds with known options and drops fields
 * that do not belong to the kind; toJson writes the same fields back. stepLabel expects a step
 * that has passed normalizeStep, since its last branches stand for the one option left over.
 * Adding a kind or option means changing these functions and the dispatch in processing together.
 */
#include "measured/analysis/processing_step.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/schema/normalize.h"
#include "engine/text/number_text.h"
#include "engine/text/utf16.h"
#include "stats/outlier_rules.h"

namespace tsy::measured {

using nlohmann::json;

namespace {

// A field of another type counts as absent, so a number or null never reaches get, which would
// throw.
std::optional<std::string> textField(const json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The field's value when it is one of the options.
std::optional<std::string> optionField(const json& record, const char* key, std::initializer_list<const char*> options) {
  const std::optional<std::string> value = textField(record, key);
  if (!value) return std::nullopt;
  for (const char* option : options) {
    if (*value == option) return value;
  }
  return std::nullopt;
}

// An absent field becomes an empty string. Cleaning comes before cutting, so the limit applies to
// the text that is kept.
std::string cleanText(const json& record, const char* key, std::size_t maxUnits) {
  return utf16Cut(cleanUserText(textField(record, key).value_or("")), maxUnits);
}

// One to three capital letters, then one to six digits: B7, AB1234.
bool isCellRef(std::string_view ref) {
  std::size_t letters = 0;
  while (letters < ref.size() && ref[letters] >= 'A' && ref[letters] <= 'Z') ++letters;
  const std::size_t digits = ref.size() - letters;
  // The remainder after the letters is taken as digits by length and verified below. "ABCD1" fails
  // on four letters; "A1B2" passes this check with 1 and 3 but fails at the B.
  if (letters < 1 || letters > 3 || digits < 1 || digits > 6) return false;
  return std::all_of(ref.begin() + static_cast<std::ptrdiff_t>(letters), ref.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Nothing is returned only when the list is absent or not an array. Unusable items are skipped, so
// the result may be an empty list.
std::optional<std::vector<std::string>> cellRefs(const json& record) {
  const auto it = record.find("refs");
  if (it == record.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> refs;
  std::set<std::string> seen;
  for (const json& item : *it) {
    // The limit counts accepted references, not items read, so duplicates and malformed entries do
    // not use it up.
    if (refs.size() == kMaxStepRefs) break;
    if (!item.is_string()) continue;
    std::string ref = item.get<std::string>();
    if (isCellRef(ref) && seen.insert(ref).second) refs.push_back(std::move(ref));
  }
  return refs;
}

const char* transformLabel(std::string_view fn) {
  if (fn == "log10") return "以 10 为底的对数";
  if (fn == "ln") return "自然对数";
  if (fn == "log2") return "以 2 为底的对数";
  if (fn == "sqrt") return "平方根";
  // Reached by "logit", but also by any name not listed above, so a new function needs its own
  // line.
  return "logit";
}

}  // namespace

// Returns nothing when the kind or a required option is missing or unknown; optional fields fall
// back to defaults.
std::optional<ProcessingStep> normalizeStep(const json& record) {
  if (!record.is_object()) return std::nullopt;
  const std::optional<std::string> kind = textField(record, "kind");
  if (!kind) return std::nullopt;
  ProcessingStep step;
  step.kind = *kind;
  if (*kind == "exclude-rule") {
    const auto rule = optionField(record, "rule", {"grubbs", "rout", "iqr"});
    if (!rule) return std::nullopt;
    step.rule = *rule;
  } else if (*kind == "exclude-cells") {
    auto refs = cellRefs(record);
    // An empty list or an empty note still makes a step. Processor refuses it when it runs and
    // records the reason.
    if (!refs) return std::nullopt;
    step.refs = std::move(*refs);
    const std::string note = cleanUserText(textField(record, "note").value_or(""));
    step.note = utf16Cut(trimText(note), kMaxStepNote);
  } else if (*kind == "transform") {
    const auto fn = optionField(record, "fn", {"log10", "ln", "log2", "sqrt", "logit"});
    if (!fn) return std::nullopt;
    step.fn = *fn;
  } else if (*kind == "normalize") {
    const auto by = optionField(record, "by", {"control-fold", "control-percent", "denominator"});
    if (!by) return std::nullopt;
    step.by = *by;
  } else if (*kind == "convert") {
    const auto it = record.find("factor");
    if (it == record.end() || !it->is_number()) return std::nullopt;
    const double factor = it->get<double>();
    // A factor of zero would wipe out the values and a negative one would flip their sign.
    if (!std::isfinite(factor) || !(factor > 0)) return std::nullopt;
    step.factor = factor;
    // A missing source unit becomes empty, which Processor::convert reads as all usable rows.
    step.from = cleanText(record, "from", kMaxStepUnit);
    step.to = cleanText(record, "to", kMaxStepUnit);
  } else if (*kind == "impute") {
    const auto rule = optionField(record, "rule", {"half", "sqrt2", "lod"});
    if (!rule) return std::nullopt;
    step.rule = *rule;
    const auto it = record.find("lod");
    const double lod = it != record.end() && it->is_number() ? it->get<double>() : 0;
    // An unusable limit becomes 0, meaning none given, instead of rejecting the step, because rows
    // may carry limits of their own.
    step.lod = std::isfinite(lod) && lod > 0 ? lod : 0;
  } else if (*kind == "aggregate") {
    const auto by = optionField(record, "by", {"mean", "median"});
    if (!by) return std::nullopt;
    step.by = *by;
  } else {
    return std::nullopt;
  }
  return step;
}

json toJson(const ProcessingStep& step) {
  json out = {{"kind", step.kind}};
  if (step.kind == "exclude-rule") {
    out["rule"] = step.rule;
  } else if (step.kind == "exclude-cells") {
    out["refs"] = step.refs;
    out["note"] = step.note;
  } else if (step.kind == "transform") {
    out["fn"] = step.fn;
  } else if (step.kind == "normalize" || step.kind == "aggregate") {
    out["by"] = step.by;
  } else if (step.kind == "convert") {
    out["factor"] = step.factor;
    out["from"] = step.from;
    out["to"] = step.to;
  } else if (step.kind == "impute") {
    out["rule"] = step.rule;
    out["lod"] = step.lod;
  }
  return out;
}

std::string outlierRuleLabel(std::string_view rule) {
  for (const stats::OutlierRule& r : stats::outlierRules()) {
    if (r.id == rule) return std::string(r.label);
  }
  return {};
}

std::string stepLabel(const ProcessingStep& step) {
  if (step.kind == "exclude-rule") return fillTemplate("按 {0}排除离群值", {outlierRuleLabel(step.rule)});
  if (step.kind == "exclude-cells") {
    // Counts the references requested; how many were really excluded is in the step's outcome.
    return fillTemplate("排除 {0} 个单元格（技术失败）", {std::to_string(step.refs.size())});
  }
  // Processor::transform cuts this prefix off to get the function's name, so the two must stay the
  // same.
  if (step.kind == "transform") return fillTemplate("变换：{0}", {transformLabel(step.fn)});
  if (step.kind == "normalize") {
    if (step.by == "control-fold") return "归一化：相对对照组均值";
    if (step.by == "control-percent") return "归一化：占对照组均值的百分比";
    return "归一化：除以分母列";
  }
  if (step.kind == "convert") {
    return fillTemplate("单位换算：{0} × {1} → {2}",
                        {step.from.empty() ? "全部" : step.from, numberText(step.factor), step.to});
  }
  if (step.kind == "impute") {
    const char* rule = step.rule == "half" ? "检出限的一半" : step.rule == "sqrt2" ? "检出限 ÷ √2" : "检出限";
    return fillTemplate("未检出代入：{0}", {rule});
  }
  if (step.kind == "aggregate") return fillTemplate("技术重复汇总：取{0}", {step.by == "median" ? "中位数" : "均值"});
  return step.kind;
}

}  // namespace tsy::measured
