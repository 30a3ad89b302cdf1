// The statistical chart's figure: the chart panel and its brackets, drag targets and their locks,
// titles in both languages, notes, every preset, sixteen groups, and through the engine the
// sheet, the check code under style changes and the English narrative.
#include "modules/stats/render.h"

#include <gtest/gtest.h>

#include "engine/catalogue/catalogue.h"
#include "engine/core/simulation_engine.h"
#include "engine/schema/module_rules.h"
#include "modules/stats/module.h"

namespace tsy::statchart {
namespace {

using nlohmann::json;

const ModuleMeta& meta() { return *findModuleMeta("stats"); }
// The seed is the one spec() uses. Expected figures below, such as the control mean and the
// bracket stars, depend on it and change with it.
const RandomStream kStream("ST-2026-0001", "stats", "0.1.0");

SpecValues spec(const json& params, const json& style = json::object()) {
  return normalizeSpecValues(meta().paramSchema, meta().styleSchema, meta().rules, "ST-2026-0001", params, style, nullptr);
}

// Throws on an unknown id, so a renamed preset fails its tests with the id as the message.
const Preset& preset(const std::string& id) {
  for (const Preset& p : meta().presets) {
    if (p.id == id) return p;
  }
  throw std::runtime_error(id);
}

// Runs the whole path short of the engine: normalise, generate from the fixed stream, then render
// with a labeller that knows the module's own words. Tests can therefore pass sparse or raw
// parameters.
RenderResult rendered(const json& params, const json& style = json::object(), Language lang = Language::Zh) {
  const SpecValues v = spec(params, style);
  TextSettings settings;
  settings.lang = lang;
  TextLabeller text(settings, labellerWordMap(statsModule().words()));
  RenderContext context{1, text};
  return render(*generate(v.params, kStream), v.style, context);
}

// Collects text primitives of the panel in drawing order, whatever their role: titles, group
// labels and bracket labels alike.
std::vector<std::string> texts(const VectorPanel& panel) {
  std::vector<std::string> out;
  for (const Primitive& item : panel.items) {
    if (const auto* t = std::get_if<TextPrimitive>(&item)) out.push_back(t->text);
  }
  return out;
}

bool has(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

TEST(StatsRender, DefaultChartHasBracketsAndTargets) {
  const Preset& p = preset("default");
  const RenderResult r = rendered(p.params, p.style);
  ASSERT_EQ(r.panels.size(), 1u);
  const auto& panel = std::get<VectorPanel>(r.panels[0]);
  EXPECT_EQ(panel.id, "chart");
  ASSERT_TRUE(r.layout.has_value());
  EXPECT_EQ(std::get<GridLayout>(*r.layout).columns, 1);
  const std::vector<std::string> shown = texts(panel);
  EXPECT_TRUE(has(shown, "***"));   // 对照 against 低剂量, Holm-adjusted p 0.0007
  EXPECT_TRUE(has(shown, "****"));  // 对照 against 高剂量
  EXPECT_TRUE(has(shown, "相对表达量"));
  EXPECT_TRUE(has(shown, "低剂量"));
  EXPECT_TRUE(r.notes.empty());
  ASSERT_EQ(r.hits.size(), 1u);
  EXPECT_EQ(r.hits[0].panelId, "chart");
  EXPECT_EQ(r.hits[0].factor, 1);
  // Three group means plus three groups of six points.
  EXPECT_EQ(r.hits[0].targets.size(), 3u + 18u);
  for (const HitTarget& t : r.hits[0].targets) EXPECT_FALSE(t.locked);
}

TEST(StatsRender, EveryPresetRenders) {
  for (const Preset& p : meta().presets) {
    SCOPED_TRACE(p.id);
    const RenderResult r = rendered(p.params, p.style);
    ASSERT_EQ(r.panels.size(), 1u);
    const auto& panel = std::get<VectorPanel>(r.panels[0]);
    EXPECT_GT(panel.items.size(), 10u);
    EXPECT_GT(panel.width, 150);
    // The cycle preset holds composition data, which gets no drag targets.
    EXPECT_EQ(r.hits.empty(), p.id == "cycle");
    EXPECT_TRUE(r.notes.empty()) << r.notes.front();
  }
}

TEST(StatsRender, LocksReachTheTargets) {
  // Normalised first, so that the groups exist in full before single entries are changed;
  // rendered() then normalises the edited record again.
  json params = spec(preset("default").params).params;
  params["groups"][0]["locked"] = true;
  // Neither pin carries a locked entry. The one that is not manual is expected to count as locked,
  // the manual one to stay free.
  params["groups"][1]["pins"] = {{{"i", 0}, {"v", 2}, {"manual", false}}, {{"i", 1}, {"v", 2.2}, {"manual", true}}};
  params["groups"][2]["lockMean"] = true;
  const RenderResult r = rendered(params);
  std::map<std::pair<int, int>, bool> locked;
  // Keyed by group and point index, where index -1 stands for the group's mean. The at() calls
  // below throw if a target is missing, so absence fails the test too.
  for (const HitTarget& t : r.hits[0].targets) locked[{t.group, t.index}] = t.locked;
  // Locking the whole group locks its mean and its points, while lockMean in group 2 leaves the
  // points free.
  EXPECT_TRUE(locked.at({0, -1}));
  EXPECT_TRUE(locked.at({0, 3}));
  EXPECT_FALSE(locked.at({1, -1}));
  EXPECT_TRUE(locked.at({1, 0}));
  EXPECT_FALSE(locked.at({1, 1}));  // typed by hand but not locked
  EXPECT_TRUE(locked.at({2, -1}));
  EXPECT_FALSE(locked.at({2, 0}));
}

TEST(StatsRender, NormalisedFigureLocksTheControlMean) {
  const Preset& p = preset("default");
  const RenderResult r = rendered(p.params, {{"normalize", "fold"}}, Language::En);
  const auto& panel = std::get<VectorPanel>(r.panels[0]);
  EXPECT_TRUE(has(texts(panel), "Relative expression (relative to control)"));
  EXPECT_TRUE(has(texts(panel), "Low dose"));
  ASSERT_EQ(r.hits.size(), 1u);
  // The factor is one over the control's sample mean, about 0.9836, not one over the mean set in
  // the parameters.
  EXPECT_NEAR(r.hits[0].factor, 1 / 1.0166666666666666, 1e-15);
  for (const HitTarget& t : r.hits[0].targets) {
    if (t.index == -1) {
      // Only the control's mean is locked; the other groups can still be dragged in a normalised
      // figure.
      EXPECT_EQ(t.locked, t.group == 0);
    }
  }
}

// Chinese titles put the unit in full-width brackets, English ones in plain brackets after a
// space. Composition data shows a percent sign, and normalising replaces the unit by the one
// relative to the control.
TEST(StatsRender, TitlesCarryTheUnit) {
  EXPECT_TRUE(has(texts(std::get<VectorPanel>(rendered(preset("count").params).panels[0])), "集落数（个/孔）"));
  EXPECT_TRUE(has(texts(std::get<VectorPanel>(rendered(preset("count").params, {}, Language::En).panels[0])),
                  "Colonies (per well)"));
  EXPECT_TRUE(has(texts(std::get<VectorPanel>(rendered(preset("cycle").params, preset("cycle").style).panels[0])),
                  "细胞周期（%）"));
  EXPECT_TRUE(has(texts(std::get<VectorPanel>(rendered(preset("default").params, {{"normalize", "percent"}}).panels[0])),
                  "相对表达量（% 对照）"));
}

TEST(StatsRender, Notes) {
  json pins = json::array();
  // Five of six points fixed at 9 with a mean of 10 force the sixth to 15. The deviations are then
  // five times -1 and once 5, a sample SD of about 2.45, so the set SD of 2 cannot be met together
  // with the mean.
  for (int i = 0; i < 5; ++i) pins.push_back({{"i", i}, {"v", 9}, {"manual", true}});
  const RenderResult missed = rendered({{"dataType", "continuous"}, {"mode", "exact"}, {"decimals", 1},
                                        {"groups", {{{"name", "对照"}, {"n", 6}, {"mean", 10}, {"sd", 2}, {"pins", pins}},
                                                    {{"n", 6}}}}});
  // Comparing the whole list also proves that no other note was added.
  EXPECT_EQ(missed.notes, std::vector<std::string>{
                              "「对照」：固定的点或过大的离散度使样本的均值、标准差到不了设定值，已尽量接近"});
  const Preset& p = preset("default");
  EXPECT_EQ(rendered(p.params, {{"comparisons", "none"}}).notes,
            std::vector<std::string>{"没有显著性标记：已选择不做两两比较"});
  // Without a test, missing brackets are expected and need no explanation.
  EXPECT_TRUE(rendered(p.params, {{"test", "none"}}).notes.empty());
  // One point per group leaves no spread to test, so the note gives the reason reported by the
  // analysis.
  const RenderResult single = rendered({{"groups", {{{"n", 1}}, {{"n", 1}}}}});
  ASSERT_EQ(single.notes.size(), 1u);
  EXPECT_EQ(single.notes[0], "没有显著性标记：每组至少要有 2 个数据点才能做 t 检验");
}

// Each group has 1000 values, but 250 point targets are expected per group, beside one mean
// target. The means run from 1 to 4 in steps of 0.2.
TEST(StatsRender, SixteenGroupsShowAtMostTwoHundredFiftyPointsEach) {
  json groups = json::array();
  for (int g = 0; g < 16; ++g) groups.push_back({{"n", 1000}, {"mean", 1 + 0.2 * g}, {"cv", 25}});
  const RenderResult r = rendered({{"groups", groups}}, {{"chart", "violin"}});
  std::vector<int> points(16, 0);
  int means = 0;
  for (const HitTarget& t : r.hits[0].targets) {
    if (t.index < 0) ++means;
    else ++points[static_cast<std::size_t>(t.group)];
  }
  EXPECT_EQ(means, 16);
  for (int n : points) EXPECT_EQ(n, 250);
}

// The check code must follow the data and not its appearance: chart type, palette, error bars,
// normalising and tag leave it alone, while another seed changes it.
TEST(StatsRender, EngineAnswerCarriesTheSheetAndStyleKeepsTheCheckCode) {
  SimulationEngine engine;
  const json base = {{"moduleId", "stats"}, {"seedCode", "ST-2026-0001"}};
  const json first = engine.render(base, 1).result;
  ASSERT_TRUE(first["sheet"].is_object());
  // The request gives no parameters, so the two columns come from the default groups.
  EXPECT_EQ(first["sheet"]["columns"].size(), 2u);
  EXPECT_EQ(first["tables"][0]["id"], "data");
  const std::string code = first["checkCode"];
  const json styles[] = {{{"chart", "dots"}}, {{"chart", "violin"}, {"palette", "grey"}}, {{"errorBar", "sem"}},
                         {{"normalize", "percent"}, {"pLabel", "value"}}};
  for (const json& style : styles) {
    json spec = base;
    spec["style"] = style;
    spec["tag"] = {{"tone", "light"}};
    const json answer = engine.render(spec, 1).result;
    EXPECT_EQ(answer["checkCode"], code) << style.dump();
    EXPECT_TRUE(answer["sheet"].is_object());
  }
  json other = base;
  other["seedCode"] = "ST-2026-0002";
  EXPECT_NE(engine.render(other, 1).result["checkCode"], code);
}

// The engine hands the group data and its labeller to the narrative: the statistical narrative,
// with the group names in the labeller's English.
TEST(StatsRender, EnglishAnswerCarriesTheStatisticalNarrative) {
  // No parameters are given here either, so the rows show the default groups in their order,
  // control first.
  SimulationEngine engine;
  const json spec = {{"moduleId", "stats"}, {"seedCode", "ST-2026-0001"}, {"text", {{"lang", "en"}}}};
  const json narrative = engine.render(spec, 1).result["narrative"];
  EXPECT_EQ(narrative["pipelineTitle"], "Assumption diagnostics & inferential testing pipeline");
  EXPECT_EQ(narrative["traceTable"]["rows"][0]["group"], "Control");
  EXPECT_EQ(narrative["traceTable"]["rows"][1]["group"], "Treatment");
}

}  // namespace
}  // namespace tsy::statchart
