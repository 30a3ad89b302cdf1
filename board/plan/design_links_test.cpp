/*
 * Checks the design link from outside: a plan is built from JSON with normalizePlan, handed to
 * linkDesign, and the resulting specs and report texts are compared with literal expectations. A
 * table of modules is compared by complete parameter and style records, a mixed plan covers slots
 * that are refused or skipped, and one linked spec is fed back through its module's own
 * normalisation. The shared conditions, used unless a call passes its own, have three groups with
 * effects 1, 0.4 and 2.5.
 */
#include "board/plan/design_links.h"

#include <gtest/gtest.h>

#include "board/plan/templates.h"
#include "engine/catalogue/catalogue.h"
#include "engine/schema/module_rules.h"

namespace tsy::board {
namespace {

using nlohmann::json;

// These values pass normalizeConditions unchanged: the first effect is already 1, and the others
// have at most two decimals and lie within 0.05 to 20. One effect below 1 and one above it test
// both directions, so upper limits show too, such as closure stopping at 100.
const json kConditions = {{"groups", {"对照", "低", "高"}},
                          {"effect", {1, 0.4, 2.5}},
                          {"cohortCode", "CH-2026-8A1B"},
                          {"animalsPerGroup", 10}};

// The title is derived from the id, which is why the report test expects 图 a for slot a.
json simSlot(const std::string& id, const std::string& module, const json& params, const json& style = json::object()) {
  return {{"id", id},
          {"title", "图 " + id},
          {"content",
           {{"kind", "sim"},
            {"spec", {{"moduleId", module}, {"seedCode", "ST-2026-0001"}, {"params", params}, {"style", style}}}}}};
}

// The conditions are normalised along with the slot, so the link sees at least two groups and a
// first effect of 1 whatever a test passes.
LinkOutcome linkOne(const json& slot, const json& conditions = kConditions) {
  return linkDesign(normalizePlan({{"slots", {slot}}, {"conditions", conditions}}));
}

TEST(DesignLinks, WriteEachModulesOwnParameters) {
  const json names = {"对照", "低", "高"};
  struct Case {
    std::string module;
    json params;
    json written;  // the parameters the link sets
    json style = json::object();
    json styleWritten = json::object();
  };
  // The control's value is the base, and the old values of other groups are dropped: stats mean 2
  // gives 2 × 0.4 = 0.8 and 2 × 2.5 = 5. The row added for the third group is expected with the
  // second row's n of 9, a new uid and empty pins. The blot control drops from 0.85 to 0.38, which
  // keeps the 2.5-fold lane at 0.95. Survival divides instead: 20 / 0.4 = 50 and 20 / 2.5 = 8.
  const Case cases[] = {
      {"stats",
       {{"groups", {{{"name", "a"}, {"mean", 2}, {"uid", "g1"}}, {{"name", "b"}, {"mean", 3}, {"uid", "g2"}, {"n", 9}}}}},
       {{"groups",
         {{{"name", "对照"}, {"mean", 2}, {"uid", "g1"}},
          {{"name", "低"}, {"mean", 0.8}, {"uid", "g2"}, {"n", 9}},
          {{"name", "高"}, {"mean", 5}, {"uid", "g3"}, {"n", 9}, {"pins", json::array()}}}},
        {"reference", 1}}},
      {"qpcr",
       {{"genes", {{{"name", "IL6"}, {"level", {1, 2}}}}}},
       {{"groupCount", 3}, {"groupNames", names}, {"genes", {{{"name", "IL6"}, {"level", {1, 0.4, 2.5}}}}}}},
      {"qpcr",
       {{"mode", "input"}, {"genes", {{{"level", {0.2, 1.8}}}}}},
       {{"groupCount", 3}, {"groupNames", names}, {"genes", {{{"level", {0.2, 0.08, 0.5}}}}}}},
      {"wb",
       {{"proteins",
         {{{"name", "STAT3"}, {"role", "target"}, {"intensity", {0.85, 0.3}}},
          {{"name", "GAPDH"}, {"role", "control"}, {"intensity", {0.7}}}}}},
       {{"lanes", 3},
        {"proteins",
         {{{"name", "STAT3"}, {"role", "target"}, {"intensity", {0.38, 0.15, 0.95}}},
          {{"name", "GAPDH"}, {"role", "control"}, {"intensity", {0.7, 0.7, 0.7}}}}}},
       json::object(),
       {{"laneLabels", names}}},
      {"ivis",
       json::object(),
       {{"groups", 3},
        {"groupNames", names},
        {"level", {3000, 1200, 7500}},
        {"growth", {2.2, 1.5, 4}},
        {"cohortCode", "CH-2026-8A1B"},
        {"animals", 5}}},
      {"survival",
       {{"median", {20, 36}}},
       {{"groups", 3}, {"names", names}, {"median", {20, 50, 8}}, {"cohortCode", "CH-2026-8A1B"}, {"n", 10}}},
      {"longitudinal",
       {{"variable", "weight"}, {"growth", {1, 0.8}}, {"drift", {0, -0.35}}},
       {{"groups", 3},
        {"names", names},
        {"growth", {1, 0.8, 1}},
        {"drift", {0, 0.2, -0.5}},
        {"cohortCode", "CH-2026-8A1B"},
        {"n", 10}}},
      {"longitudinal",
       {{"growth", {1, 0.45}}, {"drift", {0, -0.35}}},
       {{"groups", 3}, {"names", names}, {"growth", {1, 0.4, 1.5}}, {"cohortCode", "CH-2026-8A1B"}, {"n", 10}}},
      {"scratch",
       {{"groups", {{{"name", "x"}, {"closure", {40, 80}}, {"color", "#000"}}}}},
       {{"groups",
         {{{"name", "对照"}, {"closure", {40, 80}}, {"color", "#000"}},
          {{"name", "低"}, {"closure", {16, 32}}},
          {{"name", "高"}, {"closure", {100, 100}}}}}}},
      {"scratch",
       json::object(),
       {{"groups",
         {{{"name", "对照"}, {"closure", {72, 94}}},
          {{"name", "低"}, {"closure", {29, 38}}},
          {{"name", "高"}, {"closure", {100, 100}}}}}}},
      {"immunofluorescence", json::object(), {{"coloc", 0.24}}},
      {"immunofluorescence", {{"red", false}, {"mode", "foci"}}, {{"greenFoci", 5}}},
      {"immunofluorescence", {{"green", false}}, {{"redPositive", 0.2}}},
      {"histology",
       {{"ihcPositive", 0.3}, {"groupEffects", {1, 0.5}}},
       {{"groups", 3},
        {"groupNames", names},
        {"groupEffects", {1, 0.4, 2.5}},
        {"ihcPositive", 0.24},
        {"cohortCode", "CH-2026-8A1B"},
        {"cohortN", 10}}},
      {"colony",
       json::object(),
       {{"wells", 3}, {"names", names}, {"colonies", {110, 44, 275}}, {"seeded", {500, 500, 500}}}},
      {"wb-membrane",
       {{"antibodies", {{{"intensity", {1, 1}}}}}},
       {{"lanes", 3}, {"antibodies", {{{"intensity", {0.38, 0.15, 0.95}}}}}},
       {{"groups", {{{"label", "a"}}}}, {"matrix", {{{"name", "药"}, {"cells", {"+"}}}}}},
       {{"laneLabels", names}, {"groups", json::array()}, {"matrix", {{{"name", "药"}, {"cells", {"+", "-", "-"}}}}}}},
  };
  for (const Case& c : cases) {
    const LinkOutcome out = linkOne(simSlot("a1", c.module, c.params, c.style));
    json params = c.params;
    // update replaces a top-level key as a whole and does not merge inside it, so a case that
    // writes groups or proteins has to spell out complete rows. Keys not named in written, such as
    // variable or mode, must survive, and an extra key set by the link fails the comparison.
    params.update(c.written);
    json style = c.style;
    style.update(c.styleWritten);
    EXPECT_EQ(out.plan.slots[0].content.spec["params"], params) << c.module << " " << c.params;
    EXPECT_EQ(out.plan.slots[0].content.spec["style"], style) << c.module;
  }
}

TEST(DesignLinks, ReportsPerSlotAndNamesTheSharedCohort) {
  // One pin in the second group is enough to refuse the whole slot, although the first group has
  // none.
  const json pinned = {{"groups", {{{"name", "a"}, {"mean", 1}}, {{"name", "b"}, {"pins", {{{"i", 0}, {"v", 2}}}}}}}};
  // Two links that apply (a, b), two refusals (c, d), a module without a link (e), measured data
  // (f) and an empty slot (g), which must add no entry.
  const json slots = {
      simSlot("a", "ivis", json::object()),
      simSlot("b", "qpcr", json::object()),
      simSlot("c", "stats", pinned),
      simSlot("d", "stats", {{"dataType", "composition"}}),
      simSlot("e", "flow", json::object()),
      {{"id", "f"}, {"title", "实测"}, {"content", {{"kind", "measured"}, {"spec", json::object()}, {"name", "x.csv"}}}},
      {{"id", "g"}, {"content", {{"kind", "empty"}}}},
  };
  const Plan plan = normalizePlan({{"slots", slots}, {"conditions", kConditions}});
  // Slots c and d count as well: the number goes by slot kind and module, not by whether
  // linkDesign then refuses the parameters.
  EXPECT_EQ(linkableCount(plan), 4);
  const LinkOutcome out = linkDesign(plan);
  std::vector<std::vector<std::string>> report;
  for (const LinkReportEntry& e : out.report) report.push_back({e.id, e.title, e.text});
  EXPECT_EQ(report, (std::vector<std::vector<std::string>>{
                        {"a", "图 a", "已按 3 组的设计改写分组和效应（共享队列 CH-2026-8A1B）"},
                        {"b", "图 b", "已按 3 组的设计改写分组和效应"},
                        {"c", "图 c", "有锁定的分组或手动改过的点，没有改动"},
                        {"d", "图 d", "组成型数据没有单一的均值，没有改动"},
                        {"e", "图 e", "这类图没有分组与效应的对应关系，保持原样"},
                        {"f", "实测", "实测数据，不受设计联动影响"},
                    }));
  // Starts at 2 because a and b are the rewritten slots; the others must come back identical,
  // compared in their JSON form.
  for (std::size_t i = 2; i < plan.slots.size(); ++i) EXPECT_EQ(toJson(out.plan.slots[i]), toJson(plan.slots[i]));

  // Without a cohort code the in-vivo link writes an empty one and names none.
  const LinkOutcome plain = linkOne(simSlot("a", "pdx", json::object()), {{"groups", {"a", "b"}}, {"effect", {1, 0.5}}});
  EXPECT_EQ(plain.report[0].text, "已按 2 组的设计改写分组和效应");
  EXPECT_EQ(plain.plan.slots[0].content.spec["params"]["cohortCode"], "");
  // Inhibition is the complement of the effect: 1 − 1 = 0 for the control and 1 − 0.5 = 0.5 for
  // the other group.
  EXPECT_EQ(plain.plan.slots[0].content.spec["params"]["drugInhibition"], json({0, 0.5}));
}

TEST(DesignLinks, TheStatsModuleAcceptsTheLinkedSpec) {
  // value() throws if the catalogue lacks the module, so the unchecked dereference of
  // findModuleMeta below is reached only after the same lookup has succeeded.
  const json spec = moduleSlotSpec("stats", "ST-2026-0001", std::nullopt).value();
  const json conditions = {{"groups", {"对照", "A", "B", "C"}}, {"effect", {1, 2, 0.5, 3}}};
  const LinkOutcome out =
      linkOne({{"id", "s"}, {"content", {{"kind", "sim"}, {"spec", spec}}}}, conditions);
  const json& linked = out.plan.slots[0].content.spec;
  const ModuleMeta& meta = *findModuleMeta("stats");
  const SpecValues v = normalizeSpecValues(meta.paramSchema, meta.styleSchema, meta.rules, "ST-2026-0001",
                                           linked["params"], linked["style"], nullptr);
  // Linked parameters have to be a fixed point of the module's rules, with no notes and no value
  // changed; otherwise normalising would alter what the link wrote.
  EXPECT_TRUE(v.notes.empty()) << json(v.notes);
  EXPECT_EQ(v.params, linked["params"]);
  std::vector<std::string> uids;
  std::vector<double> means;
  for (const json& g : v.params["groups"]) {
    uids.push_back(g["uid"]);
    means.push_back(g["mean"]);
  }
  EXPECT_EQ(uids, (std::vector<std::string>{"g1", "g2", "g3", "g4"}));
  EXPECT_EQ(means, (std::vector<double>{1, 2, 0.5, 3}));
}

}  // namespace
}  // namespace tsy::board
