/*
 * Exercises resolveSpec, toJson and ResolvedSpec::definition on inputs shaped as the interface
 * sends them. Refusals are compared by exact message, repairs by the resulting field values and
 * the list of notes. The expectations lean on the catalogue's foundation and qpcr entries, so a
 * changed limit or default there shows up here.
 */
#include "engine/core/figure_spec.h"

#include <gtest/gtest.h>

#include "engine/base/failure.h"

namespace tsy {
namespace {

using nlohmann::json;

// Returns the message of a refusal, or a marker that equals none of the expected messages, so a
// spec that resolves by mistake fails the comparison.
std::string failureOf(const json& input) {
  try {
    resolveSpec(input);
  } catch (const Failure& f) {
    return f.what();
  }
  return "<resolved>";
}

TEST(ResolveSpec, RefusesUnknownModulesAndBadSeedCodes) {
  EXPECT_EQ(failureOf({{"moduleId", "nope"}, {"seedCode", "FD-2026-0001"}}), "没有这个模块：nope");
  EXPECT_EQ(failureOf({{"seedCode", "FD-2026-0001"}}), "没有这个模块：");
  EXPECT_EQ(failureOf({{"moduleId", "foundation"}, {"seedCode", "FD-26-0001"}}), "种子短码格式不对，应类似 QP-2026-7F3A");
  EXPECT_EQ(failureOf({{"moduleId", "foundation"}}), "种子短码格式不对，应类似 QP-2026-7F3A");
  // An array has neither a module nor a seed code; the module message winning shows that the
  // module is checked first.
  EXPECT_EQ(failureOf(json::array()), "没有这个模块：");
}

TEST(ResolveSpec, NormalisesEveryField) {
  const ResolvedSpec r = resolveSpec({{"moduleId", "foundation"},
                                      {"seedCode", " qp-2026-7f3a "},  // another module's prefix is fine
                                      {"params", {{"spots", 99}}},
                                      {"style", {{"gamma", "x"}}},
                                      {"viewMode", "optimized"},
                                      {"purpose", "nonsense"},
                                      {"tag", {{"corner", "bl"}, {"tone", "neon"}}},
                                      {"baseline", {{"seedCode", "FD-2026-0002"}}},
                                      {"blueprint", {{"name", "a\nb"}, {"sha256", std::string(64, 'a')}}}});
  EXPECT_EQ(r.spec.seedCode, "QP-2026-7F3A");
  EXPECT_EQ(r.spec.params["spots"], 24);
  EXPECT_EQ(r.spec.params["size"], "m");
  EXPECT_EQ(r.spec.style["gamma"], 1);
  EXPECT_FALSE(r.spec.viewMode.has_value());
  EXPECT_EQ(r.spec.purpose, "teaching");
  EXPECT_EQ(r.spec.tag.corner, TagCorner::TopLeft);
  EXPECT_EQ(r.spec.tag.tone, TagTone::Dark);
  EXPECT_FALSE(r.spec.baseline.has_value());  // only modules with rules keep a baseline
  ASSERT_TRUE(r.spec.blueprint.has_value());
  EXPECT_EQ(r.spec.blueprint->name, "a b");
  // The list is exact and ordered: params are noted before style, while the replaced purpose and
  // tag values and the dropped baseline leave no note.
  EXPECT_EQ(r.notes, (std::vector<std::string>{"「光斑数」超出 0–24，已调整为 24", "「显示伽马」不是数值，已恢复默认"}));

  const json out = toJson(r.spec);
  EXPECT_FALSE(out.contains("viewMode"));
  EXPECT_FALSE(out.contains("text"));  // default text settings are left out
  EXPECT_EQ(out["tag"], (json{{"style", "corner"}, {"corner", "tl"}, {"tone", "dark"}}));
}

TEST(ResolveSpec, KeepsOnlyKnownViewModesAndValidBlueprints) {
  for (const char* mode : {"clean", "clean_annotated", "raw", "both"}) {
    EXPECT_EQ(resolveSpec({{"moduleId", "foundation"}, {"seedCode", "FD-2026-0001"}, {"viewMode", mode}}).spec.viewMode, mode);
  }
  EXPECT_FALSE(resolveSpec({{"moduleId", "foundation"}, {"seedCode", "FD-2026-0001"}, {"viewMode", "weird"}}).spec.viewMode);
  // The digest has the right length but upper-case digits, so the whole blueprint is dropped, not
  // the digest alone.
  EXPECT_FALSE(resolveSpec({{"moduleId", "foundation"},
                            {"seedCode", "FD-2026-0001"},
                            {"blueprint", {{"name", "x"}, {"sha256", std::string(64, 'A')}}}})
                   .spec.blueprint);
}

// A missing generator does not make resolveSpec fail: meta is filled in, and the refusal comes
// from definition().
TEST(ResolveSpec, CataloguedModulesWithoutGeneratorsSayNotImplemented) {
  const ResolvedSpec r = resolveSpec({{"moduleId", "qpcr"}, {"seedCode", "QP-2026-7F3A"}});
  EXPECT_EQ(r.meta->id, "qpcr");
  try {
    r.definition();
    FAIL();
  } catch (const Failure& f) {
    EXPECT_STREQ(f.what(), "模块尚未实现：qpcr");
  }
}

}  // namespace
}  // namespace tsy
