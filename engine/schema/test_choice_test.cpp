// Which tests suit a design, the automatic choice and the reasons a test is disabled.
#include "engine/schema/test_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsy::stats {
namespace {

// TestOption has no equality operator, so the ids are copied into strings that gtest can compare
// and print in order.
std::vector<std::string> ids(const std::vector<TestOption>& options) {
  std::vector<std::string> out;
  for (const TestOption& t : options) out.emplace_back(t.id);
  return out;
}

using Ids = std::vector<std::string>;

// Checks order as well as membership, since the first entry is what the automatic choice returns.
// The score rows pin the rank test in front for all three designs.
TEST(TestChoice, OptionsByDesign) {
  EXPECT_EQ(ids(testOptions("continuous", 2, false)), (Ids{"welch", "student", "mannwhitney"}));
  EXPECT_EQ(ids(testOptions("continuous", 2, true)), (Ids{"pairedt", "wilcoxon"}));
  EXPECT_EQ(ids(testOptions("positive", 4, false)), (Ids{"anova", "kruskal"}));
  // Pairing is set here but has no effect with three groups, so the list equals the unpaired one.
  EXPECT_EQ(ids(testOptions("count", 3, true)), (Ids{"anova", "kruskal"}));
  EXPECT_EQ(ids(testOptions("score", 2, false)), (Ids{"mannwhitney", "welch", "student"}));
  EXPECT_EQ(ids(testOptions("score", 2, true)), (Ids{"wilcoxon", "pairedt"}));
  EXPECT_EQ(ids(testOptions("score", 3, false)), (Ids{"kruskal", "anova"}));
  EXPECT_TRUE(testOptions("composition", 3, false).empty());
  EXPECT_TRUE(testOptions("continuous", 1, false).empty());
}

// The score rows show that an explicit strategy overrides the rank-first order: "auto" gives
// mannwhitney, "parametric" gives welch. The "whatever" row pins that an unrecognised strategy
// behaves like "auto".
TEST(TestChoice, ChooseByStrategy) {
  struct Case { const char* kind; std::size_t k; bool paired; const char* strategy; const char* want; };
  for (const Case& c : std::vector<Case>{
           {"continuous", 2, false, "auto", "welch"},      {"continuous", 2, true, "auto", "pairedt"},
           {"continuous", 3, false, "auto", "anova"},      {"score", 2, false, "auto", "mannwhitney"},
           {"score", 2, false, "parametric", "welch"},     {"score", 3, false, "parametric", "anova"},
           {"score", 2, true, "parametric", "pairedt"},    {"continuous", 2, false, "nonparametric", "mannwhitney"},
           {"continuous", 2, true, "nonparametric", "wilcoxon"}, {"count", 5, false, "nonparametric", "kruskal"},
           {"percent", 2, false, "whatever", "welch"}}) {
    const auto chosen = chooseTest(c.kind, c.k, c.paired, c.strategy);
    // ASSERT leaves the test at once, so an empty optional is never dereferenced below; the
    // remaining rows are then not run.
    ASSERT_TRUE(chosen.has_value());
    // The id is a string_view, so this compares characters with the expected text, not pointers.
    EXPECT_EQ(chosen->id, c.want) << c.kind << " " << c.k << " " << c.strategy;
  }
  EXPECT_FALSE(chooseTest("composition", 2, false, "auto").has_value());
}

TEST(TestChoice, DisabledReasonsAndReset) {
  EXPECT_EQ(unsuitableReason("welch", "composition", 2, false), "组成型数据的各成分互相牵制，逐成分检验不成立");
  EXPECT_EQ(unsuitableReason("welch", "continuous", 2, true), "配对设计用配对检验");
  // anova fails here on both pairing and group count; the expected text fixes that pairing is
  // reported first. Without pairing, the next line gets the two-group reason.
  EXPECT_EQ(unsuitableReason("anova", "continuous", 2, true), "配对设计用配对检验");
  EXPECT_EQ(unsuitableReason("anova", "continuous", 2, false), "两组设计");
  EXPECT_EQ(unsuitableReason("pairedt", "continuous", 2, false), "两组设计");
  EXPECT_EQ(unsuitableReason("welch", "continuous", 3, false), "三组以上用方差分析或秩和检验");
  // pairedt passes the pairing check, so with three groups the reason comes from the group count
  // instead.
  EXPECT_EQ(unsuitableReason("pairedt", "continuous", 3, true), "三组以上用方差分析或秩和检验");
  EXPECT_EQ(unsuitableReason("welch", "continuous", 2, false), "");
  EXPECT_EQ(unsuitableReason("auto", "composition", 2, false), "");
  EXPECT_EQ(keepSuitableTest("welch", "continuous", 3, false), "auto");
  EXPECT_EQ(keepSuitableTest("kruskal", "continuous", 3, false), "kruskal");
  EXPECT_EQ(keepSuitableTest("none", "continuous", 3, false), "none");
  // An id that is not in the table is reset just like a known but unsuitable one, whereas "none"
  // above is kept.
  EXPECT_EQ(keepSuitableTest("tukey", "continuous", 3, false), "auto");
}

// Pins the test ids and their order, so adding, renaming or moving one must be matched here. For
// the data kinds it checks the number of rows and a few flags, which would catch values shifted by
// a column in the positional table.
TEST(TestChoice, Vocabulary) {
  const auto all = allTestOptions();
  Ids order;
  for (const TestOption& t : all) order.emplace_back(t.id);
  EXPECT_EQ(order, (Ids{"auto", "welch", "student", "mannwhitney", "pairedt", "wilcoxon", "anova", "kruskal", "none"}));
  ASSERT_EQ(dataKinds().size(), 6u);
  const DataKind* count = findDataKind("count");
  // Must stop the test on null, since the checks below dereference the pointer.
  ASSERT_NE(count, nullptr);
  EXPECT_TRUE(count->integer && count->ratio && !count->exact);
  EXPECT_EQ(count->spread, "dispersion");
  EXPECT_TRUE(findDataKind("positive")->ratio);
  EXPECT_FALSE(findDataKind("percent")->ratio);
  EXPECT_EQ(findDataKind("nothing"), nullptr);
}

}  // namespace
}  // namespace tsy::stats
