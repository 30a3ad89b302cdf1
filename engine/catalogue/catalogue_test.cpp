/*
 * Checks the catalogue's fixed data from three sides: the metas with their ids, prefixes and
 * versions, the picker groups, and the module list that modules/module_list.inc expands to. The
 * totals are literals, so a new module means updating them here too. The foundation module serves
 * as the fully checked example, from its schemas and presets to its clear function and JSON form.
 */
#include "engine/catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tsy {
namespace {

TEST(Catalogue, HasSeventyFiveModulesInOrderWithUniqueIdsAndPrefixes) {
  const auto& metas = catalogueMetas();
  // Asserted rather than expected, since the fixed indexes below read up to element 73.
  ASSERT_EQ(metas.size(), 75u);
  EXPECT_EQ(metas.front().id, "wb");
  EXPECT_EQ(metas[4].id, "qpcr");
  EXPECT_EQ(metas[73].id, "stats");
  EXPECT_EQ(metas.back().id, "foundation");
  std::set<std::string> ids, prefixes;
  // Lowercase words joined by single hyphens: a-b1 passes, while a--b, 1a and a- do not match.
  const std::regex idPattern("^[a-z][a-z0-9]*(-[a-z0-9]+)*$");
  const std::regex prefixPattern("^[A-Z]{2}$");
  const std::regex versionPattern("^\\d+\\.\\d+\\.\\d+$");
  for (const ModuleMeta& m : metas) {
    EXPECT_TRUE(ids.insert(m.id).second) << m.id;
    EXPECT_TRUE(prefixes.insert(m.seedPrefix).second) << m.seedPrefix;
    EXPECT_TRUE(std::regex_match(m.id, idPattern)) << m.id;
    EXPECT_TRUE(std::regex_match(m.seedPrefix, prefixPattern)) << m.id;
    EXPECT_TRUE(std::regex_match(m.algoVersion, versionPattern)) << m.id;
    EXPECT_FALSE(m.name.empty() || m.nameEn.empty() || m.summary.empty() || m.summaryEn.empty()) << m.id;
    EXPECT_FALSE(m.presets.empty()) << m.id;
  }
}

TEST(Catalogue, PickerGroupsListEveryModuleOnce) {
  // A multiset keeps repeats, so a module listed in two groups counts 2 here; a set would hide it.
  std::multiset<std::string> listed;
  for (const PickerGroup& g : pickerGroups()) listed.insert(g.modules.begin(), g.modules.end());
  EXPECT_EQ(listed.size(), 75u);
  for (const ModuleMeta& m : catalogueMetas()) EXPECT_EQ(listed.count(m.id), 1u) << m.id;
}

TEST(Catalogue, LooksModulesUpById) {
  ASSERT_NE(findModuleMeta("foundation"), nullptr);
  EXPECT_EQ(findModuleMeta("foundation")->seedPrefix, "FD");
  EXPECT_EQ(findModuleMeta("qpcr")->algoVersion, "0.2.0");
  EXPECT_EQ(findModuleMeta("nope"), nullptr);
  EXPECT_EQ(findModuleMeta(""), nullptr);
}

// A listed module whose id has no catalogue line would lose its meta without a word.
TEST(Catalogue, EveryListedModuleHasALineAndItsOwnMeta) {
  // The macro keeps only the second argument of each entry, giving an array of id strings.
  const char* const listed[] = {
#define TSY_MODULE(ident, id) id,
#include "modules/module_list.inc"
#undef TSY_MODULE
  };
  for (const char* id : listed) {
    const ModuleMeta* meta = findModuleMeta(id);
    ASSERT_NE(meta, nullptr) << id;
    EXPECT_FALSE(meta->paramSchema.groups.empty()) << id;
  }
}

TEST(Catalogue, FoundationMetaIsComplete) {
  const ModuleMeta& m = *findModuleMeta("foundation");
  EXPECT_EQ(m.name, "校准图");
  EXPECT_EQ(m.paramSchema.groups.size(), 3u);
  EXPECT_EQ(schemaFields(m.paramSchema).size(), 8u);
  EXPECT_EQ(schemaFields(m.styleSchema).size(), 4u);
  ASSERT_EQ(m.presets.size(), 4u);
  EXPECT_EQ(m.presets[2].params["spots"], 18);
  ASSERT_TRUE(m.clear);
  // Clearing sets spots from 6 to 0 and leaves size at l.
  EXPECT_EQ(m.clear({{"spots", 6}, {"size", "l"}}), (nlohmann::json{{"spots", 0}, {"size", "l"}}));
  const nlohmann::json json = catalogueJson();
  EXPECT_EQ(json["modules"].size(), 75u);
  EXPECT_EQ(json["modules"][74]["paramSchema"]["groups"][0]["fields"][0]["options"][1]["value"], "m");
  EXPECT_EQ(json["groups"].size(), 5u);
}

}  // namespace
}  // namespace tsy
