/*
 * Checks number snapping, record repair, random filling and the joint handling of params, style
 * and rules. Most cases run on the small schema of groupsSchema, whose list items hold a vector
 * sized by a field outside the list, so one record exercises defaults, notes, nesting and lengths
 * together. Notes are compared by count, order and full text, so a change in wording or field
 * order shows up here.
 */
#include "engine/schema/normalize.h"

#include <gtest/gtest.h>

#include "engine/random/random_generator.h"
#include "engine/schema/module_rules.h"

namespace tsy {
namespace {

using nlohmann::json;

// The default 0 may lie outside the range, as with 1 to 99; that does no harm because finite
// inputs never reach the default.
Field integerWith(double min, double max, double step) {
  Field f = integerField("k", "整数", min, max, 0);
  f.step = step;
  return f;
}

TEST(Snap, ClampsAndSnapsToTheGridFromMin) {
  struct Case {
    Field field;
    double input;
    double expected;
  };
  const Case cases[] = {
      {integerWith(-10, 10, 1), 2.5, 3},
      {integerWith(-10, 10, 1), -2.5, -2},  // ties toward +infinity
      {integerWith(1, 99, 2), 4, 5},        // the grid starts at min
      {integerWith(1, 99, 2), 1000, 99},
      {numberField("x", "数", 0, 1, 0.05, 0.5), 0.123, 0.1},
      {numberField("x", "数", 0, 1, 0.05, 0.5), 0.175, 0.15},  // 0.17499999... in binary: below the tie
      {numberField("x", "数", -5, 5, 0.01, 0), 0.1 + 0.2, 0.3},  // decimals of the step clean the sum
      {numberField("x", "数", 0, 1, 0.0001, 0), 0.123456, 0.1235},
      {numberField("x", "数", 0, 1, 0.05, 0.5), NAN, 0.5},
      {numberField("x", "数", 0, 1, 0.05, 0.5), INFINITY, 0.5},
  };
  // Compares exactly, so each result must be the very double of the literal. For -2.5 the grid
  // index is 7.5, rounded up to 8, and -10 + 8 = -2. Infinity gives the default 0.5 and is not
  // clamped to the maximum 1.
  for (const Case& c : cases) EXPECT_EQ(snap(c.field, c.input), c.expected) << c.input;
}

// A slice of the statistical chart's parameter schema.
Schema groupsSchema() {
  Field parts = vectorField("parts", "各成分份额", "componentCount", 0, 100, 0.1, 25);
  // The default groups have cv 12 and 15 while the field's own default is 15, so a 12 proves that
  // a value came from the default list. Neither gives n, which falls back to 6.
  Field groups = listField("groups", "分组", "分组",
                           {textField("name", "名称", 24, "分组"), integerField("n", "样本数", 1, 10000, 6),
                            numberField("cv", "变异系数", 0, 300, 0.1, 15), parts},
                           2, 16, json::array({{{"name", "对照"}, {"cv", 12}}, {{"name", "处理"}, {"cv", 15}}}));
  return Schema{{FieldGroup{"design", "设计", Layer::Design,
                            {integerField("componentCount", "成分数", 2, 10, 3),
                             booleanField("paired", "配对设计", false),
                             enumField("mode", "含义", {{"sample", "抽样", ""}, {"exact", "精确", ""}}, "sample"),
                             textField("varName", "变量名", 30, "相对表达量"), groups}}}};
}

TEST(NormalizeRecord, RepairsScalarsWithNotes) {
  // The text "1e3" reads as 1000 and is clamped to 10, whereas the number 12 is not turned into
  // text. The missing groups and the unknown key add no note, which leaves four, in schema order.
  const json input = {{"componentCount", "1e3"}, {"paired", "yes"}, {"mode", 3}, {"varName", 12}, {"extra", 1}};
  const NormalizedRecord r = normalizeRecord(groupsSchema(), input, json::object());
  EXPECT_EQ(r.values["componentCount"], 10);
  EXPECT_EQ(r.values["paired"], false);
  EXPECT_EQ(r.values["mode"], "sample");
  EXPECT_EQ(r.values["varName"], "相对表达量");
  EXPECT_FALSE(r.values.contains("extra"));
  ASSERT_EQ(r.issues.size(), 4u);
  EXPECT_EQ(r.issues[0].message, "「成分数」超出 2–10，已调整为 10");
  EXPECT_EQ(r.issues[0].templateText, "「{0}」超出 {1}–{2}，已调整为 {3}");
  EXPECT_EQ(r.issues[1].message, "「配对设计」不是开关值，已恢复默认");
  EXPECT_EQ(r.issues[2].message, "「含义」的取值不在选项内，已恢复默认");
  EXPECT_EQ(r.issues[3].message, "「变量名」不是文字，已恢复默认");
}

TEST(NormalizeRecord, BlankNumberTextIsNotANumber) {
  // Reading blank text as 0 would give 2 and an out-of-range note; the expected result is the
  // default 3.
  const NormalizedRecord r = normalizeRecord(groupsSchema(), {{"componentCount", "  "}}, json::object());
  EXPECT_EQ(r.values["componentCount"], 3);
  ASSERT_EQ(r.issues.size(), 1u);
  EXPECT_EQ(r.issues[0].message, "「成分数」不是数值，已恢复默认");
}

TEST(NormalizeRecord, ListItemsFollowTheirSchemaAndTheEnclosingLengths) {
  json groups = json::array();
  groups.push_back({{"name", std::string(100, 'x') + "\n"}, {"n", 20000}, {"parts", {10, "20", "x"}}});
  groups.push_back({{"name", "B"}});
  groups.push_back({{"name", "C"}});
  const NormalizedRecord r = normalizeRecord(groupsSchema(), {{"componentCount", 4}, {"groups", groups}}, json::object());
  const json& out = r.values["groups"];
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0]["name"], std::string(24, 'x'));  // cut silently
  EXPECT_EQ(out[0]["n"], 10000);
  // The componentCount outside the list sets four elements. "x" and the missing fourth both take
  // 25 without a note, so the single issue below belongs to n.
  EXPECT_EQ(out[0]["parts"], json::array({10, 20, 25, 25}));
  EXPECT_EQ(out[2]["cv"], 15);  // a third group without cv takes the default
  ASSERT_EQ(r.issues.size(), 1u);
  // The label counts groups from 1, the key from 0.
  EXPECT_EQ(r.issues[0].message, "「分组 1 · 样本数」超出 1–10000，已调整为 10000");
  EXPECT_EQ(r.issues[0].key, "groups.0.n");
}

TEST(NormalizeRecord, ListLimits) {
  json many = json::array();
  for (int i = 0; i < 17; ++i) many.push_back({{"name", "g" + std::to_string(i)}});
  NormalizedRecord r = normalizeRecord(groupsSchema(), {{"groups", many}}, json::object());
  EXPECT_EQ(r.values["groups"].size(), 16u);
  ASSERT_EQ(r.issues.size(), 1u);
  EXPECT_EQ(r.issues[0].message, "「分组」最多 16 项，多出的已去掉");

  // The one given group keeps its place, so the fill starts with the second default group.
  r = normalizeRecord(groupsSchema(), {{"groups", json::array({{{"name", "only"}}})}}, json::object());
  ASSERT_EQ(r.values["groups"].size(), 2u);  // topped up from the default list, silently
  EXPECT_EQ(r.values["groups"][1]["name"], "处理");
  EXPECT_TRUE(r.issues.empty());

  r = normalizeRecord(groupsSchema(), json::object(), json::object());
  EXPECT_EQ(r.values["groups"][0]["name"], "对照");
  EXPECT_EQ(r.values["groups"][0]["cv"], 12);

  // The rejected value leaves an empty list, and the minimum of two then fills it from the
  // defaults.
  r = normalizeRecord(groupsSchema(), {{"groups", "nope"}}, json::object());
  EXPECT_EQ(r.issues[0].message, "「分组」不是列表，已清空");
  EXPECT_EQ(r.values["groups"].size(), 2u);
}

TEST(NormalizeRecord, VectorLengthsComeFromTheContext) {
  // A style vector whose length is a parameter: the lane count of the context.
  const Schema style{{FieldGroup{"layout", "版式", Layer::Layout,
                                 {vectorField("widths", "宽度", "lanes", 0, 10, 0.5, 1)}}}};
  struct Case {
    json context;
    std::size_t length;
  };
  // Covers rounding up at the tie, the cap of 256, the floor of 0 and a missing key. The text "3"
  // gives 0 because a context length must already be a JSON number.
  const Case cases[] = {{{{"lanes", 3}}, 3}, {{{"lanes", 2.5}}, 3}, {{{"lanes", 300}}, 256},
                        {{{"lanes", -1}}, 0},  {json::object(), 0},  {{{"lanes", "3"}}, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(normalizeRecord(style, json::object(), c.context).values["widths"].size(), c.length) << c.context;
  }
  // The record's own fields override the context.
  const Schema own{{FieldGroup{"g", "组", Layer::Design, {integerField("lanes", "泳道", 0, 20, 2), style.groups[0].fields[0]}}}};
  EXPECT_EQ(normalizeRecord(own, {{"lanes", 5}}, {{"lanes", 9}}).values["widths"].size(), 5u);
}

TEST(NormalizeRecord, NonRecordInputCountsAsEmpty) {
  // An array, a number and null all behave like an empty record, with defaults and no notes.
  for (const json& input : {json::array({1, 2}), json(3), json()}) {
    const NormalizedRecord r = normalizeRecord(groupsSchema(), input, json::object());
    EXPECT_EQ(r.values["componentCount"], 3);
    EXPECT_TRUE(r.issues.empty());
  }
}

TEST(RandomizeRecord, SkipsFixedAndHiddenAndDrawsInFieldOrder) {
  Field fixedCount = integerField("componentCount", "成分数", 2, 10, 3).asFixed();
  Field n = integerField("n", "样本数", 1, 10000, 6).withSlider(2, 50);
  Field secret = textField("uid", "内部标识", 8, "").asHidden();
  Field on = booleanField("on", "开", false);
  const std::vector<const Field*> fields = {&fixedCount, &n, &secret, &on};
  const json values = {{"componentCount", 3}, {"n", 6}, {"uid", "abc"}, {"on", false}};

  RandomGenerator a = generatorFromText("randomize");
  const json out = randomizeRecord(fields, values, a);
  EXPECT_EQ(out["componentCount"], 3);
  EXPECT_EQ(out["uid"], "abc");
  // A second generator from the same text replays the expected draws: one range for n, then one
  // uniform for on. The equal states at the end show that the fixed count, which comes first, and
  // the hidden text drew nothing.
  RandomGenerator b = generatorFromText("randomize");
  EXPECT_EQ(out["n"], snap(n, b.range(2, 50)));  // the slider's range, not 1..10000
  EXPECT_EQ(out["on"], b.uniform() < 0.5);
  EXPECT_EQ(a.state(), b.state());
}

// Rules that cap n at the component count and say so.
class CapRules : public ModuleRules {
 public:
  RulesOutcome normalize(const SpecState& s, const json*) const override {
    json p = s.params;
    p["componentCount"] = 999;  // the silent second schema pass must clamp this again
    return {p, s.style, {"capped"}};
  }
  // The remaining overrides only make the class concrete; normalizeSpecValues calls normalize
  // alone.
  json limits(const SpecState&) const override { return json::object(); }
  EditOutcome applyEdit(const json& p, const json&) const override { return {p, {}}; }
  std::vector<ChangeRecord> describeChange(const json&, const json&) const override { return {}; }
  json rebase(const json& p) const override { return p; }
  json randomize(const json& p, const std::function<double()>&) const override { return p; }
};

TEST(NormalizeSpecValues, SchemaNotesThenRulesNotes) {
  const Schema style{{FieldGroup{"layout", "版式", Layer::Layout, {booleanField("grid", "网格", true)}}}};
  const SpecValues plain = normalizeSpecValues(groupsSchema(), style, nullptr, "FD-2026-0001",
                                               {{"paired", 1}}, {{"grid", "x"}}, nullptr);
  // Notes on params come before notes on style, since the params are normalised first.
  EXPECT_EQ(plain.notes, (std::vector<std::string>{"「配对设计」不是开关值，已恢复默认", "「网格」不是开关值，已恢复默认"}));

  CapRules rules;
  const SpecValues ruled = normalizeSpecValues(groupsSchema(), style, &rules, "FD-2026-0001", {{"paired", 1}},
                                               json::object(), nullptr);
  // The rules' 999 is clamped to the maximum 10, and the notes below hold no out-of-range message
  // for it.
  EXPECT_EQ(ruled.params["componentCount"], 10);
  EXPECT_EQ(ruled.notes, (std::vector<std::string>{"「配对设计」不是开关值，已恢复默认", "capped"}));
}

TEST(SchemaJson, RoundTrips) {
  const Schema schema = groupsSchema();
  // Both sides pass through toJson, so the check covers what toJson writes and needs no comparison
  // of Schema objects.
  EXPECT_EQ(toJson(schemaFromJson(toJson(schema))), toJson(schema));
}

}  // namespace
}  // namespace tsy
