/*
 * Turns a generated dataset and a style into one chart panel with its drag targets and notes. A
 * single analysis of the data's analysisSet supplies the display unit, scale, summaries and
 * comparisons, so axis title, points and brackets agree with each other. These fill a set of chart
 * options, from which buildGroupChart makes the panel. Composition data takes its own branch: it
 * shows mean parts and gets no drag targets.
 */
#include "modules/stats/render.h"

#include <algorithm>

#include "engine/schema/normalize.h"
#include "modules/stats/param_access.h"
#include "modules/stats/tables.h"
#include "modules/stats/value_domain.h"
#include "render/chart/group_chart.h"
#include "render/chart/palettes.h"
#include "render/surface/canvas_font.h"
#include "stats/summary.h"

namespace tsy::statchart {

using nlohmann::json;

namespace {

// Ten colours used in turn; an eleventh part starts again with the first.
constexpr const char* kPartColours[] = {"#3C5488", "#E64B35", "#00A087", "#F39B7F", "#4DBBD5",
                                        "#8491B4", "#91D1C2", "#DC0000", "#7E6148", "#B09C85"};

// The figure shows values relative to the control (a ratio kind with a positive control mean).
bool isNormalised(const StatsData& data, const stats::AnalysisOptions& options) {
  // Any condition that rules out a ratio to the control gives false, including a control index
  // outside the groups and a control mean of zero or less.
  if (options.normalize != "fold" && options.normalize != "percent") return false;
  const stats::GroupDataset& set = data.analysisSet;
  if (!data.spec.kind().ratio || set.spec.reference >= set.groups.size()) return false;
  return stats::mean(stats::presentValues(set.groups[set.spec.reference])) > 0;
}

std::string yTitle(const StatsData& data, const std::string& displayUnit, TextLabeller& text) {
  const bool english = text.lang() == Language::En;
  const std::string name = text.u(data.spec.varName);
  std::string unit = data.spec.type == "composition" ? "%" : displayUnit;
  if (english) {
    // The two units made by normalising are translated here; other units go through the labeller.
    if (unit == "% 对照") unit = "% of control";
    else if (unit == "相对对照") unit = "relative to control";
    else unit = text.u(unit);
  }
  if (unit.empty()) return name;
  return english ? name + " (" + unit + ")" : name + "（" + unit + "）";
}

// Unnamed parts are numbered from 1, so j = 0 gives "Component 1" in English.
std::string partName(const DesignSpec& spec, std::size_t j, TextLabeller& text) {
  const std::string name = j < spec.partNames.size() ? spec.partNames[j] : "";
  if (!name.empty()) return text.u(name);
  const std::string number = std::to_string(j + 1);
  return text.pick(fillTemplate("成分 {0}", {number}), fillTemplate("Component {0}", {number}));
}

}  // namespace

RenderResult render(const StatsData& data, const json& style, RenderContext& context) {
  TextLabeller& text = context.text;
  const DesignSpec& spec = data.spec;
  const stats::DataKind& kind = spec.kind();
  const bool composition = kind.id == "composition";
  const stats::AnalysisOptions options = analysisOptions(style);
  const stats::GroupAnalysis analysis = stats::analyseGroups(data.analysisSet, options);
  const bool normalised = isNormalised(data, options);
  const std::string palette = textAt(style, "palette", "okabe");

  GroupChartOptions o;
  o.kind = groupChartKind(textAt(style, "chart", "bar"));
  o.errorBar = errorBarKind(textAt(style, "errorBar", "sd"));
  // Points are shown when the style lacks the entry; when it is present, only a JSON true shows
  // them.
  o.showPoints = !style.is_object() || !style.contains("showPoints") || flagAt(style, "showPoints");
  o.log = flagAt(style, "log");
  o.zeroBased = o.kind == GroupChartKind::Bar;
  o.theme = "prism";
  o.yTitle = yTitle(data, analysis.displayUnit, text);
  const std::string title = textAt(style, "title");
  if (!title.empty()) o.title = text.u(title);
  if (style.is_object() && style.contains("yAuto") && !flagAt(style, "yAuto")) {
    o.yMin = numberAt(style, "yMin");
    o.yMax = numberAt(style, "yMax", 10);
  }
  // The domain limits are in the units of the raw values, so they are not applied to an axis that
  // shows values relative to the control.
  if (!normalised) {
    const ValueDomain domain = valueDomain(kind, spec.decimals, spec.lower, spec.upper);
    if (kind.id == "score") {
      o.floor = spec.lower;
      o.ceiling = spec.upper;
    } else {
      // A bound at or beyond kValueLimit counts as no bound and leaves that side of the axis open.
      if (kind.id != "positive" && domain.lo > -kValueLimit) o.floor = domain.lo;
      if (domain.hi < kValueLimit) o.ceiling = domain.hi;
    }
  }

  for (std::size_t i = 0; i < data.groups.size(); ++i) {
    const SampledGroup& g = data.groups[i];
    ChartGroup cg;
    cg.label = text.u(g.name);
    cg.color = paletteColour(palette, i);
    cg.lockedGroup = g.locked;
    if (composition) {
      for (const std::vector<double>& component : g.parts) cg.parts.push_back(stats::mean(component));
    } else {
      cg.values = g.values;
      // The points are brought to the display scale on a copy; the dataset keeps its raw values.
      if (analysis.scale != 1) {
        for (double& v : cg.values) v *= analysis.scale;
      }
      cg.summary = analysis.summaries[i];
      // A group without points also counts as all pinned, since none_of is true for an empty
      // range.
      const bool allPinned = std::none_of(g.state.begin(), g.state.end(), [](ValueState s) { return s == ValueState::Free; });
      const bool lockMean = i < spec.groups.size() && spec.groups[i].lockMean;
      // In a normalised figure the control is its own yardstick, so its mean is not offered for
      // dragging.
      cg.meanLocked = g.locked || lockMean || allPinned || (normalised && i == spec.reference);
      // A point that was typed by hand but not locked can still be dragged.
      for (ValueState s : g.state) cg.lockedPoints.push_back(g.locked || s == ValueState::Locked || s == ValueState::Both);
    }
    o.groups.push_back(std::move(cg));
  }
  if (composition) {
    const std::size_t k = data.groups.empty() ? 0 : data.groups.front().parts.size();
    for (std::size_t j = 0; j < k; ++j) {
      o.partNames.push_back(partName(spec, j, text));
      o.partColors.push_back(kPartColours[j % std::size(kPartColours)]);
    }
  }
  for (const stats::Comparison& c : analysis.comparisons) {
    o.brackets.push_back({c.a, c.b, c.label == "ns" ? text.t("ns") : c.label});
  }

  GroupChart chart = buildGroupChart("chart", o, estimateTextWidth);
  RenderResult result;
  result.notes = data.notes;
  for (const SampledGroup& g : data.groups) {
    if (g.exactMissed) {
      result.notes.push_back(
          fillTemplate("「{0}」：固定的点或过大的离散度使样本的均值、标准差到不了设定值，已尽量接近", {g.name}));
    }
  }
  // Says why brackets are absent, but stays silent when the style asked for no test.
  if (!composition && options.test != "none" && analysis.comparisons.empty()) {
    result.notes.push_back(fillTemplate("没有显著性标记：{0}", {analysis.comparisonNote}));
  }
  result.notes.insert(result.notes.end(), chart.notes.begin(), chart.notes.end());
  // The scale goes with the targets because their values are on the display scale, not the raw
  // one.
  if (!composition) result.hits.push_back(HitGroup{"chart", chart.axis, std::move(chart.hits), analysis.scale});
  result.panels.push_back(std::move(chart.panel));
  result.layout = GridLayout{1};
  return result;
}

}  // namespace tsy::statchart
