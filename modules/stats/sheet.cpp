/*
 * Builds the JSON of the data sheet: a header of title, unit, decimals and step, then one column
 * of cells per sampled group. Composition data, and data with more than kEditableValues values in
 * all, return early with a readOnly reason and an empty columns array. Otherwise each value is
 * paired with its baseline through baselineValue, and its state becomes text. Both data sets are
 * only read.
 */
#include "modules/stats/sheet.h"

#include <cmath>

#include "engine/schema/normalize.h"
#include "modules/stats/tables.h"
#include "modules/stats/value_domain.h"

namespace tsy::statchart {

using nlohmann::json;

namespace {

// Above this many values in all, cell editing is off.
constexpr std::size_t kEditableValues = 500;

const char* cellState(ValueState state) {
  switch (state) {
    case ValueState::Manual: return "manual";
    case ValueState::Locked: return "locked";
    case ValueState::Both: return "both";
    default: return "normal";
  }
}

}  // namespace

json sheet(const StatsData& data, const StatsData* baseline, Wording* text) {
  const DesignSpec& spec = data.spec;
  const stats::DataKind& kind = spec.kind();
  const bool en = text != nullptr && text->lang() == Language::En;
  const auto name = [&](const std::string& s) { return text != nullptr ? text->u(s) : s; };
  const std::string varName = name(spec.varName);
  const std::string unit = name(spec.unit);
  // An empty unit gives the bare name, so no empty brackets appear. English takes a space and
  // half-width brackets, Chinese full-width ones.
  const std::string title = unit.empty() ? varName
                            : en         ? varName + " (" + unit + ")"
                                         : fillTemplate("{0}（{1}）", {varName, unit});
  json out = {{"title", title},
              {"unit", unit},
              {"decimals", spec.decimals},
              {"step", displayStep(kind, spec.decimals)},
              {"columns", json::array()}};
  // Tested before the size count because composition groups keep their numbers in parts and leave
  // values empty, so a total taken over values would not stop them.
  if (kind.id == "composition") {
    out["readOnly"] = en ? "Single values of compositional data cannot be edited; adjust the components' shares"
                         : fillTemplate("{0}数据的单个值不能单独改，请调各成分的份额", {std::string(kind.label)});
    return out;
  }
  std::size_t total = 0;
  for (const SampledGroup& g : data.groups) total += g.values.size();
  // Exactly 500 values can still be edited; 501 cannot.
  if (total > kEditableValues) {
    out["readOnly"] = en ? "Cell editing is off above 500 values in all; the full data are in the result tables and "
                           "exported files"
                         : "总样本量超过 500 时关闭逐格编辑，完整数据见结果表与导出文件";
    return out;
  }
  for (std::size_t gi = 0; gi < data.groups.size(); ++gi) {
    const SampledGroup& g = data.groups[gi];
    json cells = json::array();
    for (std::size_t i = 0; i < g.values.size(); ++i) {
      const double base = baselineValue(baseline, data, gi, i);
      // baselineValue answers NaN where there is no counterpart; the cell then carries null, since
      // JSON has no NaN.
      cells.push_back({{"value", g.values[i]},
                       {"baseline", std::isfinite(base) ? json(base) : json()},
                       {"state", cellState(g.state[i])}});
    }
    // The group's lock travels as its own flag, apart from the state of each cell.
    out["columns"].push_back({{"group", gi}, {"label", name(g.name)}, {"locked", g.locked}, {"cells", std::move(cells)}});
  }
  return out;
}

}  // namespace tsy::statchart
