/*
 * Checks how settings are read from JSON by comparing what toJson writes back, so one table of
 * cases covers both directions. A second test measures the text limit in UTF-16 units, where the
 * emoji takes two and a CJK character one.
 */
#include "measured/ingest/derive_settings.h"

#include <gtest/gtest.h>

namespace tsy::measured {
namespace {

using nlohmann::json;

TEST(DeriveSettingsJson, KeepsWhatFitsAndDefaultsTheRest) {
  struct Case {
    json input;
    std::optional<json> expected;  // toJson of the result
  };
  // The first three inputs are refused: not an object, an unknown kind, a kind that is not a
  // string. The others keep the fields that fit and expect defaults for absent fields, wrong types
  // and unknown words.
  const Case cases[] = {
      {json::array(), std::nullopt},
      {json{{"kind", "elisa"}}, std::nullopt},
      {json{{"kind", 3}}, std::nullopt},
      {json{{"kind", "qpcr"}}, json{{"kind", "qpcr"}, {"reference", ""}, {"target", ""}, {"quantity", "fold"}}},
      {json{{"kind", "qpcr"}, {"reference", "GAPDH"}, {"target", "IL6"}, {"quantity", "dcq"}},
       json{{"kind", "qpcr"}, {"reference", "GAPDH"}, {"target", "IL6"}, {"quantity", "dcq"}}},
      {json{{"kind", "qpcr"}, {"reference", 5}, {"target", "IL\t6\n"}, {"quantity", "log"}},
       json{{"kind", "qpcr"}, {"reference", ""}, {"target", "IL 6 "}, {"quantity", "fold"}}},
      {json{{"kind", "flux"}}, json{{"kind", "flux"}, {"assay", "mito"}, {"perPhase", 3}, {"rate", ""}, {"metric", ""}}},
      {json{{"kind", "flux"}, {"assay", "glyco"}, {"perPhase", 5}, {"rate", "ECAR"}, {"metric", "reserve"}},
       json{{"kind", "flux"}, {"assay", "glyco"}, {"perPhase", 5}, {"rate", "ECAR"}, {"metric", "reserve"}}},
      {json{{"kind", "flux"}, {"assay", "beta"}, {"perPhase", 4.5}},
       json{{"kind", "flux"}, {"assay", "mito"}, {"perPhase", 3}, {"rate", ""}, {"metric", ""}}},
      {json{{"kind", "flux"}, {"perPhase", "4"}},
       json{{"kind", "flux"}, {"assay", "mito"}, {"perPhase", 3}, {"rate", ""}, {"metric", ""}}},
      {json{{"kind", "flux"}, {"perPhase", 4.0}},
       json{{"kind", "flux"}, {"assay", "mito"}, {"perPhase", 4}, {"rate", ""}, {"metric", ""}}},
  };
  for (const Case& c : cases) {
    const std::optional<DeriveSettings> settings = deriveSettingsFromJson(c.input);
    // ASSERT ends the test on a mismatch, so c.expected is not dereferenced below while empty.
    ASSERT_EQ(settings.has_value(), c.expected.has_value()) << c.input.dump();
    if (settings) {
      EXPECT_EQ(toJson(*settings), *c.expected) << c.input.dump();
    }
  }
}

TEST(DeriveSettingsJson, CutsLongTextsWithoutSplittingACharacter) {
  std::string gene;
  // One unit short of the limit, so the character that follows decides where the cut falls.
  for (int i = 0; i < 79; ++i) gene += "a";
  const auto settings = deriveSettingsFromJson(json{{"kind", "qpcr"}, {"target", gene + "\xF0\x9F\x98\x80"}, {"reference", std::string(100, 'b') + "基"}});
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->target, gene);  // the emoji would be the 80th and 81st unit
  EXPECT_EQ(settings->reference, std::string(80, 'b'));
  // 79 letters and one CJK character make exactly 80 units: 基 stays and 因 is cut.
  const auto cjk = deriveSettingsFromJson(json{{"kind", "flux"}, {"rate", std::string(79, 'x') + "基因"}});
  EXPECT_EQ(cjk->rate, std::string(79, 'x') + "基");
}

}  // namespace
}  // namespace tsy::measured
