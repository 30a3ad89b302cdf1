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

const char* const kYes = "是";

json cell(double v) { return std::isfinite(v) ? json(v) : json(); }

std::string partLabel(const DesignSpec& spec, std::size_t j) {
  const std::string name = j < spec.partNames.size() ? spec.partNames[j] : "";
  return name.empty() ? fillTemplate("成分 {0}", {std::to_string(j + 1)}) : name;
}

ResultTable compositionData(const StatsData& data) {
  const DesignSpec& spec = data.spec;
  const std::size_t k = spec.groups.empty() ? 0 : spec.groups.front().parts.size();
  ResultTable t;
  t.id = "data";
  t.title = "数据";
  t.columns = {{"group", "分组", {}, {}}, {"rep", "重复", {}, 0}};
  for (std::size_t j = 0; j < k; ++j) t.columns.push_back({"p" + std::to_string(j), partLabel(spec, j), "%", spec.decimals});
  t.columns.push_back({"sum", "合计", "%", {}});
  t.columns.push_back({"locked", "锁定", {}, {}});
  for (const SampledGroup& g : data.groups) {
    const std::size_t reps = g.parts.empty() ? 0 : g.parts.front().size();
    for (std::size_t r = 0; r < reps; ++r) {
      json row = {{"group", g.name}, {"rep", r + 1}};
      double sum = 0;
      for (std::size_t j = 0; j < g.parts.size(); ++j) {
        row["p" + std::to_string(j)] = g.parts[j][r];
        sum += g.parts[j][r];
        if (g.locked) t.marks.push_back({t.rows.size(), "p" + std::to_string(j), "locked"});
      }
      row["sum"] = roundDecimals(sum, 4);
      row["locked"] = g.locked ? kYes : "";
      t.rows.push_back(std::move(row));
    }
  }
  return t;
}

ResultTable valueData(const StatsData& data, const StatsData* baseline) {
  const DesignSpec& spec = data.spec;
  const double step = displayStep(spec.kind(), spec.decimals);
  const std::optional<std::string> unit = spec.unit.empty() ? std::nullopt : std::optional<std::string>(spec.unit);
  const bool compared = baseline != nullptr && baseline->spec.type == spec.type;
  ResultTable t;
  t.id = "data";
  t.title = "数据";
  t.note = compared ? "含存为基线时的对照值；手动修改与锁定的单元格已分列标明。" : "手动修改与锁定的数值已分列标明。";
  t.columns = {{"group", "分组", {}, {}},           {"rep", "序号", {}, 0},
               {"value", "当前值", unit, spec.decimals}, {"baseline", "基线值", unit, spec.decimals},
               {"delta", "与基线之差", unit, spec.decimals}, {"manual", "手动修改", {}, {}},
               {"locked", "锁定", {}, {}}};
  for (std::size_t gi = 0; gi < data.groups.size(); ++gi) {
    const SampledGroup& g = data.groups[gi];
    for (std::size_t i = 0; i < g.values.size(); ++i) {
      const ValueState state = g.state[i];
      const bool manual = state == ValueState::Manual || state == ValueState::Both;
      const bool locked = g.locked || state == ValueState::Locked || state == ValueState::Both;
      const double value = g.values[i];
      const double base = baselineValue(baseline, data, gi, i);
      json row = {{"group", g.name}, {"rep", i + 1}, {"value", cell(value)}, {"baseline", cell(base)}};
      row["delta"] = std::isfinite(base) ? cell(roundDecimals(roundHalfUp((value - base) / step) * step, spec.decimals)) : json();
      row["manual"] = manual ? kYes : "";
      row["locked"] = locked ? kYes : "";
      if (manual || locked) t.marks.push_back({t.rows.size(), "value", manual && locked ? "both" : manual ? "manual" : "locked"});
      t.rows.push_back(std::move(row));
    }
  }
  return t;
}

ResultTable componentSummary(const StatsData& data) {
  const DesignSpec& spec = data.spec;
  const std::size_t k = spec.groups.empty() ? 0 : spec.groups.front().parts.size();
  const int digits = std::min(spec.decimals + 1, 4);
  ResultTable t;
  t.id = "summary";
  t.title = "各组汇总";
  t.note = "各成分均值与标准差（单次重复总和恒为 100，不做逐成分检验）。";
  t.columns = {{"group", "分组", {}, {}}, {"n", "n", {}, 0}};
  for (std::size_t j = 0; j < k; ++j) {
    const std::string name = partLabel(spec, j);
    t.columns.push_back({"m" + std::to_string(j), fillTemplate("{0} 均值", {name}), "%", digits});
    t.columns.push_back({"s" + std::to_string(j), fillTemplate("{0} 标准差", {name}), "%", digits});
  }
  for (const SampledGroup& g : data.groups) {
    json row = {{"group", g.name}, {"n", g.parts.empty() ? 0 : g.parts.front().size()}};
    for (std::size_t j = 0; j < g.parts.size(); ++j) {
      const stats::GroupSummary s = stats::summarize(g.parts[j]);
      row["m" + std::to_string(j)] = cell(s.mean);
      row["s" + std::to_string(j)] = cell(s.sd);
    }
    t.rows.push_back(std::move(row));
  }
  return t;
}

}  // namespace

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

double baselineValue(const StatsData* baseline, const StatsData& data, std::size_t group, std::size_t index) {
  if (baseline == nullptr || baseline->spec.type != data.spec.type || group >= data.groups.size()) return std::nan("");
  const std::string& uid = data.groups[group].uid;
  for (const SampledGroup& g : baseline->groups) {
    if (!uid.empty() && g.uid == uid) return index < g.values.size() ? g.values[index] : std::nan("");
  }
  return std::nan("");
}

std::vector<ResultTable> tables(const StatsData& data, const StatsData* baseline, const json& style) {
  if (data.spec.type == "composition") return {compositionData(data), componentSummary(data)};
  const stats::AnalysisOptions options = analysisOptions(style);
  std::vector<ResultTable> out{valueData(data, baseline), stats::summaryTable(data.analysisSet, true, options)};
  for (ResultTable& t : stats::testsTable(data.analysisSet, options)) out.push_back(std::move(t));
  return out;
}

}  // namespace tsy::statchart
