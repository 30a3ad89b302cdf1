/*
 * Pins down how normalizePlan and normalizeConditions repair their input: the slot cap, unique
 * ids, which content and placeholders are kept, default settings, and the limits on groups and
 * effects. The last test checks that writing a plan and reading it again changes nothing. Each
 * test passes literal JSON and inspects the resulting structs or their JSON form.
 */
#include "board/plan/plan.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/text/utf16.h"

namespace tsy::board {
namespace {

using nlohmann::json;

// The spec holds just a module name, because normalisation asks only that it be an object for the
// slot to count as sim.
json simSlot(const std::string& id) {
  return {{"id", id}, {"content", {{"kind", "sim"}, {"spec", {{"moduleId", "stats"}}}}}};
}

std::vector<std::string> idsOf(const Plan& plan) {
  std::vector<std::string> ids;
  for (const Slot& s : plan.slots) ids.push_back(s.id);
  return ids;
}

TEST(PlanNormalisation, KeepsTheFirstSixteenSlots) {
  // Twenty slots exceed the limit by four; the surplus is dropped from the end, so p16 is the last
  // one kept.
  json slots = json::array();
  for (int i = 1; i <= 20; ++i) slots.push_back(simSlot("p" + std::to_string(i)));
  const Plan plan = normalizePlan({{"slots", slots}});
  ASSERT_EQ(plan.slots.size(), 16u);
  EXPECT_EQ(plan.slots.back().id, "p16");
}

TEST(PlanNormalisation, MakesSlotIdsUniqueAndFillsEmptyOnes) {
  // The empty id takes its number from its position, giving s3. The fourth slot finds both a1 and
  // a1x taken and so gets two x's.
  EXPECT_EQ(idsOf(normalizePlan({{"slots", {simSlot("a1"), simSlot("a1"), simSlot(""), simSlot("a1")}}})),
            (std::vector<std::string>{"a1", "a1x", "s3", "a1xx"}));

  const std::string long24(24, 'q');
  // Here the suffix has to displace characters: the second id is 23 q's and an x, the third 22 q's
  // and two x's, so both stay at 24 units and differ.
  const Plan plan = normalizePlan({{"slots", {simSlot(long24), simSlot(long24), simSlot(long24)}}});
  const std::vector<std::string> ids = idsOf(plan);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 3u);
  for (const std::string& id : ids) EXPECT_LE(utf16Length(id), 24u) << id;
  EXPECT_EQ(ids[1], std::string(23, 'q') + "x");
}

TEST(PlanNormalisation, ContentWithoutSpecIsEmptyAndPlaceholdersStayOnlyBesideMeasuredContent) {
  const json placeholder = {{"moduleId", "stats"}};
  // Slot a has no spec and b has a string for one, so both become empty whatever their kind says.
  // Slots c and d carry the same placeholder, which is dropped beside simulated content and kept
  // beside measured content.
  const Plan plan = normalizePlan(
      {{"slots",
        {{{"id", "a"}, {"content", {{"kind", "sim"}}}},
         {{"id", "b"}, {"content", {{"kind", "measured"}, {"spec", "text"}, {"name", "x.csv"}}}},
         {{"id", "c"}, {"content", {{"kind", "sim"}, {"spec", placeholder}}}, {"placeholder", placeholder}},
         {{"id", "d"},
          {"content", {{"kind", "measured"}, {"spec", json::object()}, {"name", "x.csv"}}},
          {"placeholder", placeholder}}}}});
  EXPECT_EQ(plan.slots[0].content.kind, SlotKind::empty);
  EXPECT_EQ(plan.slots[1].content.kind, SlotKind::empty);
  EXPECT_EQ(plan.slots[2].content.kind, SlotKind::sim);
  EXPECT_FALSE(plan.slots[2].placeholder.has_value());
  EXPECT_EQ(plan.slots[3].content.kind, SlotKind::measured);
  EXPECT_EQ(plan.slots[3].placeholder, placeholder);
}

TEST(PlanNormalisation, FallsBackToDefaultSettings) {
  const Plan plan = normalizePlan(
      {{"name", ""}, {"columns", 9}, {"purpose", "print"}, {"lang", "fr"}, {"tag", {{"corner", "bl"}, {"tone", "x"}}}});
  EXPECT_EQ(plan.name, "未命名图版");
  // A number out of range goes to the nearest limit, 4, and not to the default of 2; the unknown
  // words for purpose, language and tone do take their defaults.
  EXPECT_EQ(plan.columns, 4);
  EXPECT_EQ(plan.purpose, "teaching");
  EXPECT_EQ(plan.lang, "zh");
  EXPECT_EQ(plan.tag.corner, "tl");
  EXPECT_EQ(plan.tag.tone, "dark");
}

TEST(DesignConditionsNormalisation, RepairsGroupsEffectsCohortAndAnimals) {
  struct Case {
    json input;
    std::vector<std::string> groups;
    std::vector<double> effect;
    std::optional<std::string> cohort;
    std::optional<int> animals;
  };
  // The first effect of 5 is forced to 1, while 0.014 and 30 move to the limits 0.05 and 20. A
  // seventh group is dropped, a text or null effect counts as 1, and so does a sixth group without
  // an entry. Halves round up, so 0.555 gives 0.56 and 12.5 animals give 13. A cohort code of
  // dashes alone leaves no code, and a name of 20 digits is cut to 16.
  const Case cases[] = {
      {json::object(), {"对照", "处理"}, {1, 1}, std::nullopt, std::nullopt},
      {{{"groups", {"A"}}, {"cohortCode", "ch 2026 ab!"}}, {"A", "处理"}, {1, 1}, "CH2026AB", std::nullopt},
      {{{"groups", {"A", "", "C"}}, {"effect", {5, 0.014, 30}}, {"cohortCode", "---"}, {"animalsPerGroup", 2.6}},
       {"A", "第 2 组", "C"},
       {1, 0.05, 20},
       std::nullopt,
       3},
      {{{"groups", {"a", "b", "c", "d", "e", "f", "g"}}, {"effect", {1, 1.234, "x", nullptr, 0.555}},
        {"animalsPerGroup", 40}},
       {"a", "b", "c", "d", "e", "f"},
       {1, 1.23, 1, 1, 0.56, 1},
       std::nullopt,
       30},
      {{{"groups", {"12345678901234567890"}}, {"animalsPerGroup", 12.5}}, {"1234567890123456", "处理"}, {1, 1},
       std::nullopt, 13},
  };
  for (const Case& c : cases) {
    const DesignConditions d = normalizeConditions(c.input);
    EXPECT_EQ(d.groups, c.groups) << c.input;
    EXPECT_EQ(d.effect, c.effect) << c.input;
    EXPECT_EQ(d.cohortCode, c.cohort) << c.input;
    EXPECT_EQ(d.animalsPerGroup, c.animals) << c.input;
  }
}

TEST(PlanNormalisation, ItsJsonFormReadsBackUnchanged) {
  const json input = {
      {"name", "图版"},
      {"template", "C"},
      {"columns", 3},
      {"purpose", "layout"},
      {"lang", "en"},
      {"tag", {{"corner", "tl"}, {"tone", "light"}}},
      {"slots",
       {simSlot("a1"),
        {{"id", "m"},
         {"title", "t"},
         {"span", 2},
         {"content", {{"kind", "lanes"}, {"spec", {{"x", 1}}}, {"name", "blot.tif"}}},
         {"placeholder", {{"moduleId", "wb"}}}}}},
      {"conditions", {{"groups", {"a", "b"}}, {"effect", {1, 0.5}}, {"cohortCode", "CH-2026-0001"}, {"animalsPerGroup", 8}}}};
  const json once = toJson(normalizePlan(input));
  // Normalising the written form a second time must be a no-op. A field lost on the first pass
  // would go unnoticed by this comparison, which is why two values are also checked directly.
  EXPECT_EQ(toJson(normalizePlan(once)), once);
  EXPECT_EQ(once["slots"][1]["content"]["name"], "blot.tif");
  EXPECT_EQ(once["conditions"]["cohortCode"], "CH-2026-0001");
}

}  // namespace
}  // namespace tsy::board
