// The editing rules of the statistical chart: normalisation repairs and refusals, limits, edits,
// history sentences, baselines and randomising, each as a table of cases over small specs.
#include "modules/stats/rules.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/catalogue/catalogue.h"
#include "modules/stats/value_domain.h"

namespace tsy::statchart {
namespace {

using nlohmann::json;

// The lookup is dereferenced unchecked, so the tests that go through this helper need the stats
// module registered in the catalogue.
const ModuleMeta& meta() { return *findModuleMeta("stats"); }

// Runs the real schema and rule normalisation under one fixed spec id. That id reappears as the
// recorded lockedSeed of a locked group. Leaving previous null stands for a first load, where
// there is no earlier state to fall back to and the rules can only repair.
SpecValues normalized(const json& params, const json& style = json::object(), const json* previous = nullptr) {
  const ModuleMeta& m = meta();
  return normalizeSpecValues(m.paramSchema, m.styleSchema, m.rules, "ST-2026-0001", params, style, previous);
}

// Packs a normalised result in the shape the normaliser expects for its earlier state: an object
// holding both params and style. Notes are left out because they describe one run and not the
// spec.
json previousOf(const SpecValues& v) { return {{"params", v.params}, {"style", v.style}}; }

// Taking a list of json values makes the result an array of groups. With bare nested braces,
// nlohmann reads a list whose elements all look like key and value pairs as an object.
json groupsOf(std::initializer_list<json> groups) { return json(groups); }

// One edit of a normalised spec: the change to make, and what must come out.
struct NormalizeCase {
  const char* name;
  json start;  // partial params of the spec before the change
  json startStyle;
  // Edits the already completed spec, so it can reach into groups[0] even when start names no
  // groups.
  std::function<void(json& params, json& style)> change;
  // The exact list of user messages. Empty means that the change is accepted or repaired silently,
  // and an unexpected note fails the case too.
  std::vector<std::string> notes;
  std::function<void(const json& params, const json& style)> check;
};

// Each case normalises its start without history, edits a copy, then normalises again with the
// first result as the previous spec. A refusal therefore shows up as old values returning together
// with a note, and a repair as new values bent to fit the rules.
TEST(StatsRules, NormalizeRepairsAndRefusals) {
  const std::string lockedDesign =
      "「对照」已锁定，变量的类型、区间、小数位、模式和配对设置都会改到它的数值，所以没有改。先解除锁定再改";
  const NormalizeCase cases[] = {
      {"reversed bounds come back", {{"dataType", "percent"}, {"lower", 0}, {"upper", 100}}, {},
       [](json& p, json&) { p["lower"] = 120; p["upper"] = 100; }, {"下限必须小于上限，区间没有改"},
       [](const json& p, const json&) { EXPECT_EQ(p["lower"], 0); EXPECT_EQ(p["upper"], 100); }},
      {"integer kinds have no decimals, scores whole bounds", {{"dataType", "continuous"}}, {},
       [](json& p, json&) { p["dataType"] = "score"; p["decimals"] = 3; p["lower"] = 0.4; p["upper"] = 4.6; }, {},
       [](const json& p, const json&) {
         // Switching to an integer kind overrides the 3 decimals asked for in the same edit. The
         // bounds 0.4 and 4.6 land on the whole numbers 0 and 5, without a note.
         EXPECT_EQ(p["decimals"], 0);
         EXPECT_EQ(p["lower"], 0);
         EXPECT_EQ(p["upper"], 5);
       }},
      {"a locked group refuses design changes", {{"groups", groupsOf({{{"name", "对照"}, {"locked", true}}, {}})}}, {},
       [](json& p, json&) { p["decimals"] = 3; p["dataType"] = "continuous"; p["groups"][0]["parts"] = {1, 2, 3}; },
       {lockedDesign},
       [](const json& p, const json&) {
         // Both design keys return to their earlier values, yet the user gets a single note for
         // the whole refusal and not one for each key.
         EXPECT_EQ(p["decimals"], 2);
         EXPECT_EQ(p["dataType"], "positive");
         // The locked group's own fields are restored as well. Shares of 25 each do not add up to
         // 100 and may stay that way here, because the restored type is not compositional.
         EXPECT_EQ(p["groups"][0]["parts"], json({25, 25, 25}));
       }},
      {"pins that would not survive refuse the change",
       {{"groups", groupsOf({{{"pins", {{{"i", 0}, {"v", 1.23}, {"manual", true}}, {{"i", 1}, {"v", 1.5}, {"manual", true}}}}}, {}})}},
       {}, [](json& p, json&) { p["decimals"] = 1; },
       {"有 1 个固定的值在新的类型、区间或小数位下保不住，所以没有改。先解除这些值的固定再改"},
       [](const json& p, const json&) { EXPECT_EQ(p["decimals"], 2); }},
      {"discrete kinds have no exact mode and only the standard shape", {{"dataType", "continuous"}}, {},
       [](json& p, json&) { p["dataType"] = "count"; p["mode"] = "exact"; p["distShape"] = "heavy"; }, {},
       [](const json& p, const json&) {
         // A count cannot hit an arbitrary mean and deviation exactly, so the mode drops to
         // sampling and the heavy shape to the automatic one, both silently.
         EXPECT_EQ(p["mode"], "sample");
         EXPECT_EQ(p["distShape"], "auto");
       }},
      {"pairing needs exactly two groups", {{"paired", true}}, {},
       [](json& p, json&) { p["groups"].push_back(json::object()); p["reference"] = 9; }, {},
       [](const json& p, const json&) {
         // Adding a third group switches pairing off instead of refusing the group. The reference
         // counts from 1, so 9 is pulled back to the last group, 3, and the new group receives its
         // own uid.
         EXPECT_EQ(p["paired"], false);
         EXPECT_EQ(p["reference"], 3);
         EXPECT_EQ(p["groups"][2]["uid"], "g3");
       }},
      {"a locked control stays the control", {{"groups", groupsOf({{{"name", "对照"}, {"locked", true}}, {}})}}, {},
       [](json& p, json&) { p["reference"] = 2; }, {"对照组「对照」已锁定，不能改对照"},
       [](const json& p, const json&) { EXPECT_EQ(p["reference"], 1); }},
      {"a locked group keeps its design values and records its seed",
       {{"paired", true}, {"correlation", 0.4}, {"groups", groupsOf({{{"name", "对照"}, {"locked", true}, {"mean", 3}}, {}})}}, {},
       [](json& p, json&) { p["groups"][0]["mean"] = 9; p["groups"][0]["lockedSeed"] = ""; }, {},
       [](const json& p, const json&) {
         // The edited mean of 9 is dropped without a note, since the lock itself explains it.
         EXPECT_EQ(p["groups"][0]["mean"], 3);
         // Blanking the recorded seed does not stick: it is filled again from the spec id passed
         // to the normaliser. The correlation in force, 0.4, is recorded beside it, while the
         // unlocked group keeps an empty seed.
         EXPECT_EQ(p["groups"][0]["lockedSeed"], "ST-2026-0001");
         EXPECT_EQ(p["groups"][0]["lockedRho"], 0.4);
         EXPECT_EQ(p["groups"][1]["lockedSeed"], "");
       }},
      {"linked groups keep their ratio to the control",
       {{"linked", true}, {"groups", groupsOf({{{"mean", 2}}, {{"mean", 3}}, {{"mean", 5}, {"lockMean", true}}})}}, {},
       [](json& p, json&) { p["groups"][0]["mean"] = 3; }, {},
       [](const json& p, const json&) {
         // The control moves from 2 to 3, so the linked mean of 3 is scaled by 1.5 to 4.5. The
         // third group would reach 7.5, but its own mean lock wins over the link. The continuous
         // case that follows adds the shift instead, because a ratio means nothing once values may
         // be negative: -1.5 + (3 - 2) = -0.5.
         EXPECT_EQ(p["groups"][1]["mean"], 4.5);
         EXPECT_EQ(p["groups"][2]["mean"], 5);
       }},
      {"linked continuous groups keep their difference",
       {{"dataType", "continuous"}, {"linked", true}, {"groups", groupsOf({{{"mean", 2}}, {{"mean", 3}}})}}, {},
       [](json& p, json&) { p["groups"][0]["mean"] = -1.5; }, {},
       [](const json& p, const json&) { EXPECT_EQ(p["groups"][1]["mean"], -0.5); }},
      {"a changed second size sets both paired sizes", {{"paired", true}}, {},
       [](json& p, json&) { p["groups"][1]["n"] = 9; }, {},
       [](const json& p, const json&) { EXPECT_EQ(p["groups"][0]["n"], 9); }},
      {"pins are cleaned and hold the size up", {}, {},
       [](json& p, json&) {
         // The size is set below the pinned indices on purpose. Index 7 also appears twice and out
         // of order, so one edit exercises sorting, merging and the minimum size together.
         p["groups"][0]["n"] = 2;
         p["groups"][0]["pins"] = {{{"i", 7}, {"v", 1.234}, {"manual", true}, {"was", 1}},
                                   {{"i", 3}, {"v", 2}, {"manual", false}},
                                   {{"i", 7}, {"v", 1.5}, {"manual", true}, {"was", 1.1}}};
       },
       {},
       [](const json& p, const json&) {
         const json& pins = p["groups"][0]["pins"];
         ASSERT_EQ(pins.size(), 2u);
         EXPECT_EQ(pins[0]["i"], 3);
         // A pin that is neither manual nor marked as locked would have no reason to exist, so it
         // is taken as a lock.
         EXPECT_EQ(pins[0]["locked"], true);
         // For the repeated index 7 the later entry wins as a whole: value 1.5 comes with its own
         // was of 1.1, not with the 1 of the dropped entry.
         EXPECT_EQ(pins[1]["v"], 1.5);
         EXPECT_EQ(pins[1]["was"], 1.1);
         // Indices count from 0, so a pin at 7 needs 8 points, and the requested size of 2 is
         // raised to that.
         EXPECT_EQ(p["groups"][0]["n"], 8);
       }},
      {"a bounded sd is cut to what the mean allows", {{"dataType", "percent"}}, {},
       [](json& p, json&) { p["groups"][0]["mean"] = 30; p["groups"][0]["sd"] = 60; }, {},
       [](const json& p, const json&) { EXPECT_EQ(p["groups"][0]["sd"], 45.8257); }},
      {"a locked spread holds a bounded mean inside its interval",
       {{"dataType", "percent"}, {"groups", groupsOf({{{"mean", 50}, {"sd", 40}, {"lockSpread", true}}, {}})}}, {},
       [](json& p, json&) { p["groups"][0]["mean"] = 95; }, {},
       [](const json& p, const json&) { EXPECT_EQ(p["groups"][0]["mean"], 80); }},
      {"the lock audit refuses a change that moves a locked mean",
       {{"dataType", "percent"}, {"groups", groupsOf({{{"name", "模型"}, {"mean", 60}, {"lockMean", true}}, {}})}}, {},
       [](json& p, json&) { p["upper"] = 40; }, {"这一改动会动到「模型」已锁定的均值，所以没有改。先解除锁定再改"},
       [](const json& p, const json&) {
         // An upper bound of 40 would force the locked mean of 60 down. The bound goes back to 100
         // and the mean stays, so a lock also guards against changes made elsewhere in the spec.
         EXPECT_EQ(p["upper"], 100);
         EXPECT_EQ(p["groups"][0]["mean"], 60);
       }},
      {"compositional parts re-close around the edited share",
       {{"dataType", "composition"}, {"partLocks", {"lock", "free", "free"}},
        {"groups", groupsOf({{{"parts", {50, 30, 20}}}, {}})}},
       {{"chart", "stack"}}, [](json& p, json&) { p["groups"][0]["parts"][1] = 40; }, {},
       [](const json& p, const json& s) {
         // The locked share keeps its 50 and the edited one its 40. The remaining free share gives
         // way from 20 to 10 so that the three still add up to 100.
         EXPECT_EQ(p["groups"][0]["parts"], json({50, 40, 10}));
         EXPECT_EQ(s["chart"], "stack");
       }},
      {"a box of four points falls back to bars", {{"groups", groupsOf({{{"n", 6}}, {}})}}, {{"chart", "box"}},
       [](json& p, json&) { p["groups"][0]["n"] = 4; },
       {"当前图型不再适用（有的组不足 5 个点，画箱线图没有意义），已换成合适的图型"},
       [](const json&, const json& s) { EXPECT_EQ(s["chart"], "bar"); }},
      {"a box chosen now for four points falls back silently", {{"groups", groupsOf({{{"n", 4}}, {}})}}, {},
       [](json&, json& s) { s["chart"] = "box"; }, {},
       [](const json&, const json& s) { EXPECT_EQ(s["chart"], "bar"); }},
      {"a log axis on positive bars switches to dots", {}, {{"chart", "bar"}},
       [](json&, json& s) { s["log"] = true; },
       {"当前图型不再适用（柱要从 0 画起，对数轴上没有 0），已换成合适的图型"},
       [](const json&, const json& s) { EXPECT_EQ(s["chart"], "dots"); }},
      {"a log axis on continuous data is undone silently", {{"dataType", "continuous"}}, {},
       [](json&, json& s) { s["log"] = true; s["normalize"] = "fold"; s["test"] = "anova"; s["yMin"] = 5; s["yMax"] = 5; s["yAuto"] = false; },
       {},
       [](const json&, const json& s) {
         // A log axis needs positive values. The new log setting is withdrawn and the chart stays
         // as it was, whereas on positive data the previous case keeps the log axis and changes
         // the chart.
         EXPECT_EQ(s["log"], false);
         EXPECT_EQ(s["chart"], "bar");
         // Fold values need a ratio scale, which continuous data lacks, so the style returns to
         // raw values.
         EXPECT_EQ(s["normalize"], "raw");
         EXPECT_EQ(s["test"], "auto");
         // An axis from 5 to 5 has no height, so automatic scaling is switched back on although
         // the edit turned it off.
         EXPECT_EQ(s["yAuto"], true);
       }},
  };
  // The cases are independent: each builds its own before state, so their order in the table does
  // not matter.
  for (const NormalizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SpecValues before = normalized(c.start, c.startStyle);
    json params = before.params;
    json style = before.style;
    c.change(params, style);
    const json previous = previousOf(before);
    // The previous spec is what makes refusals and linked moves possible, as both are worked out
    // from the difference between it and the edited values.
    const SpecValues after = normalized(params, style, &previous);
    EXPECT_EQ(after.notes, c.notes);
    c.check(after.params, after.style);
  }
}

// Without an earlier spec there is nothing to restore, so conflicts stored in the input must be
// resolved from the input alone.
TEST(StatsRules, FirstLoadRepairsWithoutAPreviousSpec) {
  const SpecValues v = normalized({{"lower", 50},
                                   {"upper", 20},
                                   {"paired", true},
                                   {"groups", groupsOf({{{"n", 4}, {"locked", true}}, {{"n", 5}, {"locked", true}}})}});
  // Paired groups share one size, but 4 and 5 are both locked and neither may move, so pairing
  // gives way. Only this conflict is reported; the reversed bounds are repaired silently.
  EXPECT_EQ(v.notes, std::vector<std::string>{"两组都已锁定且样本数不同，不能设为配对"});
  EXPECT_EQ(v.params["paired"], false);
  // The lower bound of 50 is kept and the upper one is placed 1 above it.
  EXPECT_EQ(v.params["upper"], 51);
}

// History entries are keyed by uid, so a uid must stay with its group and must not be shared.
TEST(StatsRules, UidsAreUniqueAndStable) {
  const SpecValues v = normalized({{"groups", groupsOf({{{"uid", "g2"}}, {}, {{"uid", "g2"}}, {{"uid", "x"}}})}});
  std::vector<std::string> uids;
  for (const json& g : v.params["groups"]) uids.push_back(g["uid"]);
  // The first holder of g2 keeps it. The blank group takes the unused g1, the repeated g2 becomes
  // g3, and the custom x is left alone.
  EXPECT_EQ(uids, (std::vector<std::string>{"g2", "g1", "g3", "x"}));
  const json previous = previousOf(v);
  // Normalising a finished spec against itself must change nothing, otherwise merely reopening it
  // would produce edits.
  EXPECT_EQ(normalized(v.params, v.style, &previous).params, v.params);
}

TEST(StatsRules, ChartAvailability) {
  const json params = normalized({{"groups", groupsOf({{{"n", 4}}, {}})}}).params;
  // The style here is partial and not normalised, which shows that availability can be asked with
  // just the keys at hand.
  const json reasons = chartAvailability(params, {{"log", true}});
  // The whole object is compared, so a kind that wrongly gains a reason fails as well. Dots is
  // absent because it can be drawn. The group of 4 points blocks the three kinds that need at
  // least 5.
  EXPECT_EQ(reasons, json({{"bar", "柱要从 0 画起，对数轴上没有 0"},
                           {"box", "有的组不足 5 个点，画箱线图没有意义"},
                           {"paired", "连线图用于配对设计"},
                           {"raincloud", "有的组不足 5 个点，不足以绘制云雨图"},
                           {"stack", "堆叠柱只用于组成型数据"},
                           {"violin", "有的组不足 5 个点，不足以估计小提琴核密度"}}));
  const json parts = normalized({{"dataType", "composition"}}, {{"chart", "stack"}}).params;
  // Composition reverses the picture: four kinds are blocked and the stack is the one set free.
  EXPECT_EQ(chartAvailability(parts, json::object()).size(), 4u);
  EXPECT_FALSE(chartAvailability(parts, json::object()).contains("stack"));
}

// Hints are keyed by dotted paths such as groups.0.mean, with group indices from 0, and style
// fields carry the style prefix. The params are normalised first, so the limits are computed from
// a spec that already obeys the rules.
TEST(StatsRules, Limits) {
  const SpecValues v = normalized(
      {{"dataType", "percent"},
       {"groups", groupsOf({{{"name", "对照"}, {"mean", 30}, {"sd", 20}, {"lockSpread", true},
                             {"pins", {{{"i", 4}, {"v", 3}, {"manual", true}}}}},
                            {{"n", 2}, {"locked", true}}})}});
  const json limits = meta().rules->limits(SpecState{v.params, v.style, "ST-2026-0001"});
  // The hints object is const, so reading it with square brackets requires the key to be present.
  // The at call used here throws if it is missing.
  EXPECT_FALSE(limits.at("lower").contains("hidden"));
  EXPECT_EQ(limits["distShape"]["hidden"], true);
  // A single locked group is enough to disable a design key for the whole chart. The message names
  // the locked second group, shown under its default name.
  EXPECT_EQ(limits["decimals"]["disabled"], "「分组」已锁定，改这一项会改到它的数值");
  EXPECT_EQ(limits["componentCount"]["hidden"], true);
  EXPECT_EQ(limits["linked"]["hidden"], true);
  EXPECT_EQ(limits["reference"]["max"], 2);
  // On 0 to 100 a mean m allows a deviation of at most sqrt(m(100 - m)). With the deviation locked
  // at 20 that gives 50 ± sqrt(2100), or 4.17424 to 95.82576. The lower end is rounded up and the
  // upper end down to 4 decimals, so both stay inside the allowed interval.
  EXPECT_EQ(limits["groups.0.mean"]["min"], 4.1743);
  EXPECT_EQ(limits["groups.0.mean"]["max"], 95.8257);
  // The sentence shows the same interval rounded to 2 decimals for reading; the min and max fields
  // are the exact limits.
  EXPECT_EQ(limits["groups.0.mean"]["note"], "离散度已锁定为 20，均值只能在 4.17–95.83 之间");
  // At mean 30 the ceiling is sqrt(30 x 70) = 45.8258, rounded down so that the form cannot offer
  // a deviation the normaliser would cut. The maximum is reported even though the lock disables
  // the field.
  EXPECT_EQ(limits["groups.0.sd"]["max"], 45.82);
  EXPECT_EQ(limits["groups.0.sd"]["disabled"], "离散度已锁定");
  EXPECT_EQ(limits["groups.0.cv"]["hidden"], true);
  // The pin sits at index 4, so the fifth point must exist and the size cannot go below 5.
  EXPECT_EQ(limits["groups.0.n"]["min"], 5);
  EXPECT_EQ(limits["groups.0.n"]["note"], "第 5 个点已固定，样本数不能比它少");
  // Advice and a disabling reason can stand on the same field: the size of 2 is worth a warning
  // even while the lock prevents changing it.
  EXPECT_EQ(limits["groups.1.n"]["note"], "不足 3 个重复，多数检验没有把握");
  EXPECT_EQ(limits["groups.1.n"]["disabled"], "该组已锁定");
  EXPECT_EQ(limits["groups.1.mean"]["disabled"], "该组已锁定");
  EXPECT_EQ(limits["groups.1.pins"]["hidden"], true);
  EXPECT_EQ(limits["style.log"]["disabled"], "对数轴只用于恒为正的连续量");
  EXPECT_EQ(limits["style.normalize"]["disabled"], "百分比或有界连续量不是比例尺度，「相对对照」没有意义");
  // Options of a choice are disabled one by one, each with its own reason, and the field itself
  // stays usable.
  EXPECT_EQ(limits["style.test"]["options"]["anova"], "两组设计");
  EXPECT_EQ(limits["style.chart"]["options"]["violin"], "有的组不足 5 个点，不足以估计小提琴核密度");
  EXPECT_EQ(limits["style.comparisons"]["hidden"], true);
  EXPECT_EQ(limits["style.yMin"]["hidden"], true);

  // Three count groups cover the hints that depend on the kind being discrete and on the design no
  // longer having two groups.
  const SpecValues count = normalized({{"dataType", "count"},
                                       {"groups", groupsOf({{{"mean", 4}}, {{"mean", -3}}, {{"n", 2}}})}});
  const json c = meta().rules->limits(SpecState{count.params, count.style, "ST-2026-0001"});
  EXPECT_EQ(c["mode"]["options"]["exact"], "计数取离散值，样本均值和标准差凑不成任意设定值");
  EXPECT_EQ(c["decimals"]["disabled"], "计数只取整数");
  EXPECT_EQ(c["paired"]["disabled"], "配对设计需要正好 2 组；三组以上的重复测量在后续版本提供");
  EXPECT_EQ(c["groups.0.mean"]["sliderMax"], 16);  // 3 x 4 = 12 -> 16
  EXPECT_EQ(c["groups.0.mean"]["sliderMin"], 0);
  EXPECT_EQ(c["groups.0.dispersion"]["note"], "方差与均值之比。1 是纯计数误差（泊松），越大越离散");
  EXPECT_EQ(c["groups.2.n"]["note"], "不足 3 个重复，多数检验没有把握");
}

// One direct edit: the parameters it starts from, the edit, and the outcome.
struct EditCase {
  const char* name;
  json start;
  json edit;
  std::string error;  // empty: accepted
  // Left null for refused edits. The loop moves on before calling it there, while an accepted edit
  // needs a real function.
  std::function<void(const json& params)> check;
};

// Edits are applied directly to params, without normalising the outcome, so the expectations show
// exactly what the edit hook itself writes.
TEST(StatsRules, ApplyEdit) {
  // Offers the three states of a point in one group: index 0 is set by hand, index 1 is a plain
  // lock and index 2 is free. The second group adds a locked mean.
  const json pinned = {{"groups", groupsOf({{{"name", "对照"}, {"n", 3}, {"mean", 2},
                                             {"pins", {{{"i", 0}, {"v", 1.5}, {"manual", true}, {"was", 1.2}},
                                                       {{"i", 1}, {"v", 1.7}, {"manual", false}, {"locked", true}, {"was", 1.7}}}}},
                                            {{"name", "处理"}, {"lockMean", true}}})}};
  // A dragged mean is applied relative to the value the user grabbed: for a ratio kind, 2 x 3 /
  // 2.4 = 2.5. Without a was, the value is taken as typed; it may be text, and is rounded to 4
  // decimals.
  const EditCase cases[] = {
      {"unknown group", {}, {{"kind", "mean"}, {"group", 5}, {"value", 1}}, "没有这一组", nullptr},
      {"lock a group", {}, {{"kind", "lock-group"}, {"group", 1}}, "",
       [](const json& p) { EXPECT_EQ(p["groups"][1]["locked"], true); }},
      {"compositional values", {{"dataType", "composition"}}, {{"kind", "point"}, {"group", 0}, {"index", 0}, {"value", 1}},
       "组成型数据的单个值不能单独改：改一个成分，其余成分要跟着让出。请在右侧调各成分的份额", nullptr},
      {"a locked group", {{"groups", groupsOf({{{"name", "对照"}, {"locked", true}}, {}})}},
       {{"kind", "point"}, {"group", 0}, {"index", 0}, {"value", 1}}, "「对照」已锁定，先解除锁定", nullptr},
      {"a locked mean", pinned, {{"kind", "mean"}, {"group", 1}, {"value", 3}}, "「处理」的均值已锁定", nullptr},
      {"a mean dragged relatively (ratio kind)", pinned, {{"kind", "mean"}, {"group", 0}, {"value", 3}, {"was", 2.4}}, "",
       [](const json& p) { EXPECT_EQ(p["groups"][0]["mean"], 2.5); }},
      {"a mean typed", {{"dataType", "continuous"}}, {{"kind", "mean"}, {"group", 0}, {"value", "-1.23456"}}, "",
       [](const json& p) { EXPECT_EQ(p["groups"][0]["mean"], -1.2346); }},
      {"a mean that is no number", {}, {{"kind", "mean"}, {"group", 0}, {"value", "abc"}}, "不是一个数", nullptr},
      {"a point beyond n", pinned, {{"kind", "point"}, {"group", 0}, {"index", 3}, {"value", 1}}, "没有这个数据点", nullptr},
      {"a point edit rounds and keeps the first was", pinned,
       {{"kind", "point"}, {"group", 0}, {"index", 0}, {"value", 1.876}, {"was", 1.5}}, "",
       [](const json& p) {
         // The value is rounded to the spec's 2 decimals. The stored was of 1.2 survives although
         // the edit offers 1.5, so repeated edits still remember the value before the first one.
         EXPECT_EQ(p["groups"][0]["pins"][0], json({{"i", 0}, {"v", 1.88}, {"manual", true}, {"locked", false}, {"was", 1.2}}));
       }},
      {"a new point pin takes the edit's was", pinned,
       {{"kind", "point"}, {"group", 0}, {"index", 2}, {"value", 4}, {"was", 2.2}}, "",
       [](const json& p) { EXPECT_EQ(p["groups"][0]["pins"][2]["was"], 2.2); }},
      {"a point outside the domain", pinned, {{"kind", "point"}, {"group", 0}, {"index", 2}, {"value", "-3"}},
       "-3 必须大于 0（正值连续量）", nullptr},
      {"a fractional count", {{"dataType", "count"}}, {{"kind", "point"}, {"group", 0}, {"index", 0}, {"value", 2.5}},
       "2.5 必须是整数（计数）", nullptr},
      {"a locked point", pinned, {{"kind", "point"}, {"group", 0}, {"index", 1}, {"value", 2}},
       "该数据点已锁定，请先解锁再修改", nullptr},
      {"reverting a locked point", pinned, {{"kind", "revert-point"}, {"group", 0}, {"index", 1}},
       "该数据点已锁定，请先解锁再撤销手动修改", nullptr},
      {"reverting a manual point", pinned, {{"kind", "revert-point"}, {"group", 0}, {"index", 0}}, "",
       [](const json& p) { EXPECT_EQ(p["groups"][0]["pins"].size(), 1u); }},
      {"locking a free point at the mean", pinned, {{"kind", "lock-point"}, {"group", 0}, {"index", 2}}, "",
       [](const json& p) {
         // The edit carries no value, so the free point is pinned at the group's mean of 2, which
         // also becomes its was. It counts as locked and not as edited by hand.
         EXPECT_EQ(p["groups"][0]["pins"][2], json({{"i", 2}, {"v", 2}, {"manual", false}, {"locked", true}, {"was", 2}}));
       }},
      {"unlocking a plain lock removes it", pinned, {{"kind", "lock-point"}, {"group", 0}, {"index", 1}}, "",
       [](const json& p) { EXPECT_EQ(p["groups"][0]["pins"].size(), 1u); }},
      {"locking a manual point keeps its value", pinned, {{"kind", "lock-point"}, {"group", 0}, {"index", 0}, {"on", true}}, "",
       [](const json& p) {
         // With on given, the lock is set explicitly; without it, the cases above toggle. The
         // manual flag must survive, because it decides whether unlocking keeps the pin.
         EXPECT_EQ(p["groups"][0]["pins"][0]["locked"], true);
         EXPECT_EQ(p["groups"][0]["pins"][0]["manual"], true);
       }},
      {"every point pinned leaves the mean fixed",
       {{"groups", groupsOf({{{"name", "对照"}, {"n", 1}, {"pins", {{{"i", 0}, {"v", 1}, {"manual", true}}}}}, {}})}},
       {{"kind", "mean"}, {"group", 0}, {"value", 3}}, "「对照」的数据点都已固定，改均值不会有变化", nullptr},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const json params = normalized(c.start).params;
    const EditOutcome out = meta().rules->applyEdit(params, c.edit);
    // A refusal carries a message and no params, so a caller cannot store a half applied edit.
    if (!c.error.empty()) {
      EXPECT_EQ(out.error.value_or(""), c.error);
      EXPECT_FALSE(out.params.has_value());
      continue;
    }
    ASSERT_TRUE(out.params.has_value()) << out.error.value_or("");
    c.check(*out.params);
  }
}

// History text is derived purely by comparing two params objects. The after state is edited by
// hand and not normalised, so the normaliser's own repairs cannot add entries.
TEST(StatsRules, DescribeChange) {
  const json before = normalized({{"groups", groupsOf({{{"name", "对照"}, {"pins", {{{"i", 0}, {"v", 2}, {"manual", true}, {"was", 1}},
                                                                                  {{"i", 1}, {"v", 3}, {"manual", false}},
                                                                                  {{"i", 2}, {"v", 4}, {"manual", true}}}}},
                                                       {{"name", "处理"}}})}})
                          .params;
  json after = before;
  after["dataType"] = "continuous";
  after["paired"] = true;
  after["unit"] = "mg";
  after["groups"][0]["mean"] = 1.5;
  after["groups"][0]["lockMean"] = true;
  after["groups"][0]["pins"] = {{{"i", 0}, {"v", 2.5}, {"manual", true}, {"locked", false}, {"was", 1}},
                                {{"i", 2}, {"v", 4}, {"manual", true}, {"locked", true}, {"was", 4}},
                                {{"i", 4}, {"v", 7}, {"manual", false}, {"locked", true}, {"was", 7}}};
  // The removed and the added group occupy the same position. Matching by uid reports a removal
  // and an addition, where matching by position would read them as a rename.
  after["groups"].erase(1);
  after["groups"].push_back({{"name", "新分组"}, {"uid", "g9"}});
  std::vector<std::pair<std::string, std::string>> got;
  for (const ChangeRecord& r : meta().rules->describeChange(before, after)) got.emplace_back(r.key, r.text);
  // Entries follow a fixed order and not the order of the edits: chart fields, removed groups,
  // added groups, then details of the surviving ones. The manual point reads 1 → 2.5 although it
  // stood at 2 before, because the sentence starts from its was. Keys count points from 0, the
  // text from 1.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"dataType", "数据类型：正值连续量 → 一般连续量"},
      {"unit", "单位： → mg"},
      {"paired", "配对：关 → 开"},
      {"remove-g2", "删除分组「处理」"},
      {"add-g9", "新增分组「新分组」"},
      {"g1-mean", "「对照」均值：1 → 1.5"},
      {"g1-lockMean", "「对照」锁定均值：关 → 开"},
      {"g1-pin-0", "「对照」第 1 个点：手动改值 1 → 2.5"},
      {"g1-pin-1", "「对照」第 2 个点：解除锁定，恢复随参数变化"},
      {"g1-pin-2", "「对照」第 3 个点：锁定在 4"},
      {"g1-pin-4", "「对照」第 5 个点：锁定在 7"},
  };
  EXPECT_EQ(got, expected);

  json unlocked = after;
  // Must come before the erase below, which shifts the remaining pins down by one.
  unlocked["groups"][0]["pins"][1]["locked"] = false;
  unlocked["groups"][0]["pins"].erase(0);
  const auto entries = meta().rules->describeChange(after, unlocked);
  ASSERT_EQ(entries.size(), 2u);
  // A manual pin that disappears is told as a reverted value, unlike the plain lock above, whose
  // disappearance is told as unlocking.
  EXPECT_EQ(entries[0].text, "「对照」第 1 个点：撤销手动值，恢复随参数变化");
  // The pin remains because it is manual; only the lock goes, and the text says that 4 is kept.
  EXPECT_EQ(entries[1].text, "「对照」第 3 个点：解除锁定（保留手动值 4）");

  json parts = normalized({{"dataType", "composition"}, {"partNames", {"G1", "", "M"}}}, {{"chart", "stack"}}).params;
  json moved = parts;
  moved["groups"][0]["parts"] = {20, 40, 40};
  const auto shares = meta().rules->describeChange(parts, moved);
  // Stops the test here if the count is off, before the entries are indexed.
  ASSERT_EQ(shares.size(), 3u);
  EXPECT_EQ(shares[0].key, "g1-p0");
  EXPECT_EQ(shares[0].text, "「对照」G1：33.4% → 20%");
  // The unnamed second part falls back to a numbered label counted from 1, while the keys count
  // parts from 0.
  EXPECT_EQ(shares[1].text, "「对照」成分 2：33.3% → 40%");
  EXPECT_EQ(shares[2].text, "「对照」M：33.3% → 40%");
}

// Rebasing turns hand edits into the new baseline: the value stays pinned but no longer counts as
// manual. Groups without pins come back unchanged.
TEST(StatsRules, RebaseLocksEveryPin) {
  const json params = normalized({{"groups", groupsOf({{{"pins", {{{"i", 0}, {"v", 2}, {"manual", true}}}}}, {}})}}).params;
  const json rebased = meta().rules->rebase(params);
  EXPECT_EQ(rebased["groups"][0]["pins"][0]["manual"], false);
  EXPECT_EQ(rebased["groups"][0]["pins"][0]["locked"], true);
  EXPECT_EQ(rebased["groups"][1], params["groups"][1]);
}

// The random source is injected, so the test fixes both the values and the number of draws. One
// draw more or less for a group would shift the numbers given to the groups after it.
TEST(StatsRules, RandomizeDrawsInOrderAndSparesLocks) {
  std::vector<double> draws = {0.5, 1.0, 0.25, 0.0, 0.75};
  std::size_t at = 0;
  // The checked access throws when the rules ask for more draws than were supplied.
  const auto uniform = [&] { return draws.at(at++); };
  const json params = normalized({{"groups", groupsOf({{{"mean", 2}, {"cv", 50}, {"dispersion", 1}},
                                                       {{"locked", true}},
                                                       {{"mean", 1}, {"lockMean", true}, {"sd", 0.2}}})}})
                          .params;
  const json out = meta().rules->randomize(params, uniform);
  EXPECT_EQ(out["groups"][0]["mean"], 2.5);        // 2 x (0.5 + 0.75)
  // The second draw, 1.0, gives the spread factor 0.7 + 0.7 x 1 = 1.4, and the cap turns 70 into
  // 60. The same draw also scales the dispersion, so the spread fields share one number.
  EXPECT_EQ(out["groups"][0]["cv"], 60);           // 50 x 1.4, capped
  EXPECT_EQ(out["groups"][0]["dispersion"], 1.4);
  // A locked group is not just restored afterwards, it uses no draw at all. That is why the third
  // group receives 0.25.
  EXPECT_EQ(out["groups"][1], params["groups"][1]);
  EXPECT_EQ(out["groups"][2]["mean"], 1);          // locked mean: one draw only
  EXPECT_EQ(out["groups"][2]["sd"], 0.175);        // 0.2 x (0.7 + 0.7 x 0.25)
  EXPECT_EQ(at, 3u);

  // Equal draws give equal weights, which isolates the closing step: the spare tenth goes to the
  // first share.
  std::vector<double> flat = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  std::size_t k = 0;
  const json parts = normalized({{"dataType", "composition"}}, {{"chart", "stack"}}).params;
  const json shuffled = meta().rules->randomize(parts, [&] { return flat.at(k++); });
  EXPECT_EQ(shuffled["groups"][0]["parts"], json({33.4, 33.3, 33.3}));
  // Two groups of three parts use one draw for each share.
  EXPECT_EQ(k, 6u);
}

// Covers the number helpers that the rules build on, with inputs chosen to sit on ties and limits.
TEST(StatsValueDomain, SentencesRoundingAndClosing) {
  const stats::DataKind& positive = *stats::findDataKind("positive");
  const stats::DataKind& count = *stats::findDataKind("count");
  const stats::DataKind& score = *stats::findDataKind("score");
  EXPECT_EQ(validationSentence(NAN, positive, 2, 0, 100), "不是一个数");
  EXPECT_EQ(validationSentence(2e6, positive, 2, 0, 100), "绝对值超过了 1000000，这个工具不处理这么大的数");
  // 0.001 is positive as typed but becomes 0 at 2 decimals, so the check applies to the rounded
  // value.
  EXPECT_EQ(validationSentence(0.001, positive, 2, 0, 100), "必须大于 0（正值连续量）");
  EXPECT_EQ(validationSentence(1.5, count, 0, 0, 100), "必须是整数（计数）");
  EXPECT_EQ(validationSentence(-1, count, 0, 0, 100), "不能小于下限 0");
  // Fractional score bounds tighten inwards to the whole scores they contain: 0.5 to 4.5 allows 1
  // to 4, and the message names 4.
  EXPECT_EQ(validationSentence(5, score, 0, 0.5, 4.5), "不能大于上限 4");
  EXPECT_EQ(validationSentence(1, score, 0, 0.5, 4.5), "");
  // Halves go towards plus infinity and not away from zero, so -0.125 becomes -0.12 and not -0.13.
  EXPECT_EQ(roundDecimals(-0.125, 2), -0.12);  // an exact half goes upward
  EXPECT_EQ(roundDecimals(2.5, 0), 3);
  // The double nearest to 0.3 lies slightly below it, and flooring must still not fall to 0.2.
  EXPECT_EQ(floorDecimals(0.3, 1), 0.3);
  EXPECT_EQ(ceilDecimals(4.17424, 4), 4.1743);
  EXPECT_EQ(largestRemainder(std::vector<double>{100.0 / 3, 100.0 / 3, 100.0 / 3}, 1), (std::vector<double>{33.4, 33.3, 33.3}));
  // In tenths the shares are 102.5, 202.5 and 695. Rounding down leaves one tenth over, and the
  // tie between the first two goes to the earlier one.
  EXPECT_EQ(largestRemainder(std::vector<double>{10.25, 20.25, 69.5}, 1), (std::vector<double>{10.3, 20.2, 69.5}));
  const std::vector<double> before = {50, 30, 20};
  // The share that differs from before counts as the edited one and keeps its 90. The other two
  // split the remaining 10 in their old ratio of 50 to 30, giving 6.25 and 3.75 before rounding.
  EXPECT_EQ(closeParts(std::vector<double>{50, 30, 90}, &before, {}), (std::vector<double>{6.3, 3.7, 90}));
  // The locked 50 leaves room for only 50, so the edited share is cut from 90 and the free one
  // falls to 0.
  EXPECT_EQ(closeParts(std::vector<double>{50, 30, 90}, &before, {true, false, false}), (std::vector<double>{50, 0, 50}));
  // Editing a locked share returns the earlier parts untouched.
  EXPECT_EQ(closeParts(std::vector<double>{50, 30, 90}, &before, {false, false, true}), before);
  EXPECT_EQ(closeParts(std::vector<double>{0, 0, 0}, nullptr, {}), (std::vector<double>{33.4, 33.3, 33.3}));
}

}  // namespace
}  // namespace tsy::statchart
