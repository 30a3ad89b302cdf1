/*
 * Turns generated data into the result tables. tables() picks the route: composition data gives a
 * data table and a component summary built here, while other kinds give a data table built here
 * followed by the summary and tests tables of the stats library. Fixed texts and names pass
 * through Words, so one wording pointer decides the language of a whole set. baselineValue pairs a
 * value with its saved counterpart and also serves the data sheet.
 */
#include "modules/stats/tables.h"

#include <algorithm>
#include <cmath>

#include "engine/schema/normalize.h"
#include "engine/text/number_text.h"
#include "modules/stats/param_access.h"
#include "modules/stats/value_domain.h"
#include "stats/result_tables.h"
#include "stats/summary.h"

namespace tsy::statchart {

using nlohmann::json;

namespace {

// Turns NaN and infinities into null, so that a missing baseline or an undefined statistic is an
// empty cell.
json cell(double v) { return std::isfinite(v) ? json(v) : json(); }

// The figure's wording; without one Chinese as entered.
struct Words {
  // Borrowed and may be null; the members below that use it test it first.
  Wording* text;
  bool en() const { return text != nullptr && text->lang() == Language::En; }
  std::string operator()(std::string_view zh, std::string_view en) const {
    return std::string(this->en() ? en : zh);
  }
  std::string name(const std::string& s) const { return text != nullptr ? text->u(s) : s; }
  std::string yes() const { return (*this)("是", "yes"); }
  // An empty unit becomes nullopt, so the column has no unit at all rather than a blank one.
  std::optional<std::string> unit(const std::string& u) const {
    if (u.empty()) return std::nullopt;
    return name(u);
  }
};

// A component past the end of partNames counts as unnamed. Unnamed ones are numbered from 1, so j
// = 1 gives "Component 2" in English; only entered names go through the wording.
std::string partLabel(const DesignSpec& spec, std::size_t j, const Words& w) {
  const std::string name = j < spec.partNames.size() ? spec.partNames[j] : "";
  const std::string number = std::to_string(j + 1);
  return name.empty() ? w(fillTemplate("成分 {0}", {number}), fillTemplate("Component {0}", {number})) : w.name(name);
}

ResultTable compositionData(const StatsData& data, const Words& w) {
  const DesignSpec& spec = data.spec;
  // The columns follow the first group of the spec while the rows follow the parts of each sampled
  // group, so all groups must have the same number of components for the keys p0, p1 and so on to
  // match.
  const std::size_t k = spec.groups.empty() ? 0 : spec.groups.front().parts.size();
  ResultTable t;
  t.id = "data";
  t.title = w("数据", "Data");
  t.columns = {{"group", w("分组", "Group"), {}, {}}, {"rep", w("重复", "Replicate"), {}, 0}};
  for (std::size_t j = 0; j < k; ++j) {
    t.columns.push_back({"p" + std::to_string(j), partLabel(spec, j, w), "%", spec.decimals});
  }
  t.columns.push_back({"sum", w("合计", "Total"), "%", {}});
  t.columns.push_back({"locked", w("锁定", "Locked"), {}, {}});
  for (const SampledGroup& g : data.groups) {
    const std::size_t reps = g.parts.empty() ? 0 : g.parts.front().size();
    for (std::size_t r = 0; r < reps; ++r) {
      json row = {{"group", w.name(g.name)}, {"rep", r + 1}};
      double sum = 0;
      for (std::size_t j = 0; j < g.parts.size(); ++j) {
        row["p" + std::to_string(j)] = g.parts[j][r];
        sum += g.parts[j][r];
        // The row has not been pushed yet, so t.rows.size() is already its index. Pushing the row
        // first would shift the marks down by one.
        if (g.locked) t.marks.push_back({t.rows.size(), "p" + std::to_string(j), "locked"});
      }
      // Shares with decimals add up with a small binary error; rounding to 4 decimals lets a full
      // replicate read exactly 100.
      row["sum"] = roundDecimals(sum, 4);
      row["locked"] = g.locked ? w.yes() : "";
      t.rows.push_back(std::move(row));
    }
  }
  return t;
}

ResultTable valueData(const StatsData& data, const StatsData* baseline, const Words& w) {
  const DesignSpec& spec = data.spec;
  const double step = displayStep(spec.kind(), spec.decimals);
  const std::optional<std::string> unit = w.unit(spec.unit);
  // Decides only the wording of the note. The same type test inside baselineValue is what leaves
  // the baseline cells empty when the types differ.
  const bool compared = baseline != nullptr && baseline->spec.type == spec.type;
  ResultTable t;
  t.id = "data";
  t.title = w("数据", "Data");
  t.note = compared ? w("含存为基线时的对照值；手动修改与锁定的单元格已分列标明。",
                        "Includes the values saved as the baseline; manually edited and locked cells are marked in "
                        "their own columns.")
                    : w("手动修改与锁定的数值已分列标明。", "Manually edited and locked values are marked in their own columns.");
  t.columns = {{"group", w("分组", "Group"), {}, {}},
               {"rep", w("序号", "No."), {}, 0},
               {"value", w("当前值", "Value"), unit, spec.decimals},
               {"baseline", w("基线值", "Baseline"), unit, spec.decimals},
               {"delta", w("与基线之差", "Difference from baseline"), unit, spec.decimals},
               {"manual", w("手动修改", "Edited"), {}, {}},
               {"locked", w("锁定", "Locked"), {}, {}}};
  for (std::size_t gi = 0; gi < data.groups.size(); ++gi) {
    const SampledGroup& g = data.groups[gi];
    for (std::size_t i = 0; i < g.values.size(); ++i) {
      const ValueState state = g.state[i];
      const bool manual = state == ValueState::Manual || state == ValueState::Both;
      // A locked group marks each of its cells as locked, whatever the state of the single value.
      const bool locked = g.locked || state == ValueState::Locked || state == ValueState::Both;
      const double value = g.values[i];
      const double base = baselineValue(baseline, data, gi, i);
      json row = {{"group", w.name(g.name)}, {"rep", i + 1}, {"value", cell(value)}, {"baseline", cell(base)}};
      // The difference is taken as a whole number of display steps to shed binary noise: with step
      // 0.01, 1.5 against 0.99 is 51 steps and gives 0.51. Without a baseline it is null, not 0.
      row["delta"] = std::isfinite(base) ? cell(roundDecimals(roundHalfUp((value - base) / step) * step, spec.decimals)) : json();
      row["manual"] = manual ? w.yes() : "";
      row["locked"] = locked ? w.yes() : "";
      if (manual || locked) t.marks.push_back({t.rows.size(), "value", manual && locked ? "both" : manual ? "manual" : "locked"});
      t.rows.push_back(std::move(row));
    }
  }
  return t;
}

ResultTable componentSummary(const StatsData& data, const Words& w) {
  const DesignSpec& spec = data.spec;
  const std::size_t k = spec.groups.empty() ? 0 : spec.groups.front().parts.size();
  // Means and SDs show one decimal more than the data, up to 4: data with 1 decimal give 2, data
  // with 4 stay at 4.
  const int digits = std::min(spec.decimals + 1, 4);
  ResultTable t;
  t.id = "summary";
  t.title = w("各组汇总", "Group summary");
  t.note = w("各成分均值与标准差（单次重复总和恒为 100，不做逐成分检验）。",
             "Mean and SD of each component (each replicate sums to 100, so no per-component test is run).");
  t.columns = {{"group", w("分组", "Group"), {}, {}}, {"n", "n", {}, 0}};
  for (std::size_t j = 0; j < k; ++j) {
    const std::string name = partLabel(spec, j, w);
    t.columns.push_back({"m" + std::to_string(j), fillTemplate(w("{0} 均值", "{0} mean"), {name}), "%", digits});
    t.columns.push_back({"s" + std::to_string(j), fillTemplate(w("{0} 标准差", "{0} SD"), {name}), "%", digits});
  }
  for (const SampledGroup& g : data.groups) {
    json row = {{"group", w.name(g.name)}, {"n", g.parts.empty() ? 0 : g.parts.front().size()}};
    for (std::size_t j = 0; j < g.parts.size(); ++j) {
      // Each component is summarised on its own over the replicates. A statistic that is not
      // finite becomes null through cell.
      const stats::GroupSummary s = stats::summarize(g.parts[j]);
      row["m" + std::to_string(j)] = cell(s.mean);
      row["s" + std::to_string(j)] = cell(s.sd);
    }
    t.rows.push_back(std::move(row));
  }
  return t;
}

}  // namespace

// Collects the test choices from the style, with the fallback beside each key. The strings are
// passed on as they are, without a check against the known names.
stats::AnalysisOptions analysisOptions(const json& style) {
  stats::AnalysisOptions o;
  o.test = textAt(style, "test", "auto");
  o.testStrategy = textAt(style, "testStrategy", "auto");
  o.comparisons = textAt(style, "comparisons", "reference");
  o.adjustMethod = textAt(style, "adjustMethod", "holm");
  o.pLabel = textAt(style, "pLabel", "stars");
  o.normalize = textAt(style, "normalize", "raw");
  return o;
}

// Matches groups by uid, not by position, so a reordered group still finds its own baseline;
// within the group, values match by index. NaN stands for every miss: no baseline, another data
// type, an index out of range, or a uid that is empty or not found.
double baselineValue(const StatsData* baseline, const StatsData& data, std::size_t group, std::size_t index) {
  if (baseline == nullptr || baseline->spec.type != data.spec.type || group >= data.groups.size()) return std::nan("");
  const std::string& uid = data.groups[group].uid;
  for (const SampledGroup& g : baseline->groups) {
    if (!uid.empty() && g.uid == uid) return index < g.values.size() ? g.values[index] : std::nan("");
  }
  return std::nan("");
}

std::vector<ResultTable> tables(const StatsData& data, const StatsData* baseline, const json& style, Wording* text) {
  const Words w{text};
  // Returns before the test options are read, because component shares get no tests. Elsewhere the
  // order is data, summary, then the tests tables, and callers that index the result rely on it.
  if (data.spec.type == "composition") return {compositionData(data, w), componentSummary(data, w)};
  const stats::AnalysisOptions options = analysisOptions(style);
  std::vector<ResultTable> out{valueData(data, baseline, w), stats::summaryTable(data.analysisSet, true, options, text)};
  for (ResultTable& t : stats::testsTable(data.analysisSet, options, text)) out.push_back(std::move(t));
  return out;
}

}  // namespace tsy::statchart
