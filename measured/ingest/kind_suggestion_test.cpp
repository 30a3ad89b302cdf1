/*
 * Runs suggestKind over a table of values, units, names and percent flags, and compares kind,
 * bounds and reason with the expected suggestion. Several rows sit where one rule gives way to the
 * next, so reordering the rules shows up here.
 */
#include "measured/ingest/kind_suggestion.h"

#include <gtest/gtest.h>

#include <vector>

namespace tsy::measured {
namespace {

TEST(SuggestKind, FirstMatchingRuleWins) {
  struct Case {
    std::vector<double> values;
    const char* unit;
    const char* name;
    bool percent;
    KindSuggestion expected;
  };
  // The same numbers can change kind with their context: 12 and 55 become percent through the
  // name, the unit or the flag, while 12 and 155 leave 0–100 and count as a count despite the
  // name. The pair 0 and 1 is a score because the integer rule runs before the fraction rule.
  const Case cases[] = {
      {{}, "", "", false, {"continuous", 0, 100, "没有数值，按一般连续量处理"}},
      {{0, 1, 2, 3, 4}, "", "", false, {"score", 0, 4, "都是 0–4 的整数，像是评分"}},
      {{3, 12, 40}, "", "", false, {"count", 0, 100, "都是非负整数，像是计数"}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}, "", "", false, {"score", 0, 10, "都是 0–10 的整数，像是评分"}},
      {{0.2, 0.5, 0.9}, "", "", false, {"percent", 0, 1, "都是 0–1 之间的小数，像是比例"}},
      {{0, 1}, "", "", false, {"score", 0, 1, "都是 0–1 的整数，像是评分"}},
      {{1.5, 2.3}, "", "", false, {"positive", 0, 100, "都大于 0"}},
      {{-1, 2}, "", "", false, {"continuous", 0, 100, "有 0 或负值"}},
      {{0, 2.5}, "", "", false, {"continuous", 0, 100, "有 0 或负值"}},
      {{12, 55}, "", "存活率", false, {"percent", 0, 100, "数值都在 0–100 之间，且名称或单位表明是比例"}},
      {{12, 55}, "", "Cell Viability", false, {"percent", 0, 100, "数值都在 0–100 之间，且名称或单位表明是比例"}},
      {{12, 55}, "%", "", false, {"percent", 0, 100, "数值都在 0–100 之间，且名称或单位表明是比例"}},
      {{12, 55}, "", "", true, {"percent", 0, 100, "数值都在 0–100 之间，且名称或单位表明是比例"}},
      {{12, 155}, "", "存活率", false, {"count", 0, 100, "都是非负整数，像是计数"}},
  };
  for (const Case& c : cases) {
    const KindSuggestion s = suggestKind(c.values, c.unit, c.name, c.percent);
    EXPECT_EQ(s.type, c.expected.type) << c.expected.reason;
    EXPECT_EQ(s.lower, c.expected.lower) << c.expected.reason;
    EXPECT_EQ(s.upper, c.expected.upper) << c.expected.reason;
    EXPECT_EQ(s.reason, c.expected.reason);
  }
}

}  // namespace
}  // namespace tsy::measured
