/*
 * Checks the plans that the paper templates start and the spec that a single new slot starts with.
 * Each plan is built from a template id, a language, a year and an entropy string, then read back
 * through its fields or as JSON. The entropy is a fixed argument, so codes can be matched by
 * pattern and compared between runs. The last test builds module specs directly, without a plan
 * around them.
 */
#include "board/plan/templates.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/catalogue/catalogue.h"

namespace tsy::board {
namespace {

using nlohmann::json;

// Returns a reference into the slot's own spec, so the plan must outlive it. The const lookup
// needs "params" to exist; an empty object is enough.
const json& paramsOf(const Slot& s) { return s.content.spec["params"]; }

TEST(TemplatePlan, TumourStudySharesOneCohortAcrossItsInVivoSlots) {
  const Plan plan = templatePlan("C", "zh", 2026, "00ff");
  EXPECT_EQ(plan.name, "C 肿瘤体内研究 图版");
  EXPECT_EQ(plan.templateId, "C");
  EXPECT_EQ(plan.purpose, "layout");
  EXPECT_EQ(plan.columns, 2);
  ASSERT_EQ(plan.slots.size(), 6u);
  EXPECT_EQ(plan.slots[0].span, 2);
  EXPECT_EQ(plan.slots[1].span, 1);
  EXPECT_EQ(plan.conditions.groups, (std::vector<std::string>{"对照", "治疗"}));
  EXPECT_EQ(plan.conditions.effect, (std::vector<double>{1, 0.45}));
  ASSERT_TRUE(plan.conditions.cohortCode.has_value());
  const std::string code = *plan.conditions.cohortCode;
  // Even a four-digit entropy such as "00ff" has to give a complete code, with the year taken from
  // the argument and exactly four upper-case hex digits.
  EXPECT_TRUE(std::regex_match(code, std::regex("CH-2026-[0-9A-F]{4}"))) << code;

  std::vector<std::string> bound;
  for (const Slot& s : plan.slots) {
    ASSERT_EQ(s.content.kind, SlotKind::sim) << s.id;
    const json& params = paramsOf(s);
    if (params.contains("cohortCode")) {
      EXPECT_EQ(params["cohortCode"], code) << s.id;
      bound.push_back(s.content.spec["moduleId"]);
    }
  }
  // Five of the six slots carry the shared code, in slot order; the stats slot between histology
  // and survival does not. A slot that gained or lost the parameter would change this list.
  EXPECT_EQ(bound, (std::vector<std::string>{"ivis", "longitudinal", "exvivo", "histology", "survival"}));
  const json& histology = paramsOf(plan.slots[3]);
  // The histology slot repeats the plan's own two groups and effects, 1 for the control and 0.45
  // for the treatment, so the board and the slot describe the same study.
  EXPECT_EQ(histology["groups"], 2);
  EXPECT_EQ(histology["groupNames"], json({"对照", "治疗"}));
  EXPECT_EQ(histology["groupEffects"], json({1, 0.45}));
  // The stats slot is its module's preset, normalised: three groups with uids.
  const json& stats = plan.slots[4].content.spec;
  EXPECT_EQ(stats["moduleId"], "stats");
  EXPECT_EQ(stats["params"]["groups"].size(), 3u);
  EXPECT_EQ(stats["params"]["groups"][2]["uid"], "g3");
  EXPECT_EQ(stats["style"]["chart"], "bar");
}

TEST(TemplatePlan, CellMechanismNamesSlotsByLetterAndKeepsModulesWithoutMetas) {
  const Plan plan = templatePlan("A", "zh", 2026, "ab12");
  ASSERT_EQ(plan.slots.size(), 11u);
  // Slot ids are the template letter in lower case plus the position counted from 1, so template A
  // runs from a1 to a11.
  for (std::size_t i = 0; i < plan.slots.size(); ++i) EXPECT_EQ(plan.slots[i].id, "a" + std::to_string(i + 1));
  EXPECT_FALSE(plan.conditions.cohortCode.has_value());
  const Slot& first = plan.slots[0];
  EXPECT_EQ(first.title, "表达差异（qPCR）");
  EXPECT_EQ(first.hint, "目标基因在各组的 mRNA 水平");
  // qpcr has no schemas yet: its spec keeps the template's style as given, unnormalised.
  const json& spec = first.content.spec;
  EXPECT_EQ(spec["moduleId"], "qpcr");
  EXPECT_EQ(spec["params"], json::object());
  EXPECT_EQ(spec["style"], json({{"panels", "bars"}}));
  EXPECT_EQ(spec["purpose"], "layout");
  EXPECT_EQ(spec["tag"], json({{"style", "corner"}, {"corner", "tr"}, {"tone", "dark"}}));
  EXPECT_TRUE(std::regex_match(spec["seedCode"].get<std::string>(), std::regex("QP-2026-[0-9A-F]{4}")));
  EXPECT_EQ(paramsOf(plan.slots[2]).size(), 0u);
  EXPECT_EQ(plan.slots[2].content.spec["style"], json({{"showPlate", false}}));
}

// Equal entropy must reproduce the whole plan, compared as JSON, while different entropy must
// change the cohort code. The set drops repeated seed codes, so more than four left means the
// slots do not share one seed.
TEST(TemplatePlan, SeedAndCohortCodesFollowTheEntropy) {
  const json a = toJson(templatePlan("B", "zh", 2026, "0123456789abcdef"));
  EXPECT_EQ(toJson(templatePlan("B", "zh", 2026, "0123456789abcdef")), a);
  const json b = toJson(templatePlan("B", "zh", 2026, "fedcba9876543210"));
  EXPECT_NE(b["conditions"]["cohortCode"], a["conditions"]["cohortCode"]);
  std::set<std::string> seeds;
  for (const json& s : a["slots"]) seeds.insert(s["content"]["spec"]["seedCode"].get<std::string>());
  EXPECT_GT(seeds.size(), 4u);
}

TEST(TemplatePlan, EveryTemplateSurvivesNormalisationInBothLanguages) {
  ASSERT_EQ(paperTemplates().size(), 7u);
  for (const PaperTemplate& t : paperTemplates()) {
    for (const char* lang : {"zh", "en"}) {
      // A template's plan must already be in normal form: if normalisation shortened a text or
      // replaced a value, the two JSON forms would differ. The slot count is then held against the
      // template's own list.
      const json plan = toJson(templatePlan(t.id, lang, 2026, "1"));
      // Titles, hints and names within their limits, every module catalogued.
      EXPECT_EQ(toJson(normalizePlan(plan)), plan) << t.id << lang;
      for (const json& s : plan["slots"]) EXPECT_EQ(s["content"]["kind"], "sim") << t.id << s["id"];
      EXPECT_EQ(plan["slots"].size(), t.slots.size());
    }
  }
  const Plan en = templatePlan("D", "en", 2026, "1");
  EXPECT_EQ(en.name, "D Non-coding RNA and RNA modification board");
  EXPECT_EQ(en.lang, "en");
  EXPECT_EQ(en.slots[1].title, "Nuclear–cytoplasmic fractions (WB)");
}

TEST(TemplatePlan, EmptyOrUnknownIdGivesTheBlankPlan) {
  // Both ids end in the same blank plan. The requested language is kept, yet the name is the
  // Chinese default even for "en".
  for (const char* id : {"", "Z"}) {
    const Plan plan = templatePlan(id, "en", 2026, "1");
    EXPECT_EQ(plan.name, "未命名图版");
    EXPECT_EQ(plan.templateId, "");
    EXPECT_EQ(plan.columns, 2);
    EXPECT_EQ(plan.purpose, "layout");
    EXPECT_EQ(plan.lang, "en");
    EXPECT_TRUE(plan.slots.empty());
  }
}

TEST(ModuleSlotSpec, StartsFromTheFirstPresetWithTheCohortCodeOnlyForInVivoModules) {
  // The cohort code goes in as lower case and comes out as CH-2026-8A1B. Comparing the whole spec
  // also makes an unexpected extra key fail the test.
  const std::optional<json> ivis = moduleSlotSpec("ivis", "IV-2026-00A7", "ch-2026-8a1b");
  ASSERT_TRUE(ivis.has_value());
  EXPECT_EQ(*ivis, json({{"moduleId", "ivis"},
                         {"seedCode", "IV-2026-00A7"},
                         {"params", {{"cohortCode", "CH-2026-8A1B"}}},
                         {"style", json::object()},
                         {"purpose", "layout"},
                         {"tag", {{"style", "corner"}, {"corner", "tr"}, {"tone", "dark"}}}}));

  // A cohort code passed for a module that is not cohort-bound is dropped, and the parameters come
  // from the module's first preset.
  const std::optional<json> stats = moduleSlotSpec("stats", "ST-2026-0001", "CH-2026-8A1B");
  ASSERT_TRUE(stats.has_value());
  EXPECT_FALSE((*stats)["params"].contains("cohortCode"));
  EXPECT_EQ((*stats)["params"]["varName"], "相对表达量");
  EXPECT_EQ((*stats)["params"]["groups"][1]["name"], "低剂量");

  // Without a code the key is left out altogether; a null value would still count as contained.
  EXPECT_FALSE(moduleSlotSpec("ivis", "IV-2026-00A7", std::nullopt).value()["params"].contains("cohortCode"));
  EXPECT_FALSE(moduleSlotSpec("no-such-module", "XX-2026-0001", std::nullopt).has_value());
}

}  // namespace
}  // namespace tsy::board
