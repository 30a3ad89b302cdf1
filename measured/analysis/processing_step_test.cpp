/*
 * Pins down how a JSON record becomes a ProcessingStep and comes back out as JSON or as a label.
 * Each record goes through normalizeStep first, and the result is then read by toJson, by
 * stepLabel or field by field, so a case covers parsing and output together. An expected nullopt
 * means the whole record is refused, while bad parts of an otherwise valid record are dropped or
 * repaired.
 */
#include "measured/analysis/processing_step.h"

#include <gtest/gtest.h>

namespace tsy::measured {
namespace {

using nlohmann::json;

// Refs are filtered one by one: the second B2, the lower-case b3, the four-letter AAAA1, the
// seven-digit A1234567 and the number 7 go, and the rest keep their order. A refs field that is a
// string refuses the record. A note has its newline turned into a space and its ends trimmed,
// while a unit keeps the space that replaces its control character.
TEST(ProcessingStep, KeepsOnlyTheNormalForm) {
  struct Case {
    json in;
    std::optional<json> out;
  };
  const Case cases[] = {
      {{{"kind", "exclude-rule"}, {"rule", "rout"}, {"extra", 1}}, json{{"kind", "exclude-rule"}, {"rule", "rout"}}},
      {{{"kind", "exclude-rule"}, {"rule", "dixon"}}, std::nullopt},
      {{{"kind", "exclude-cells"}, {"refs", {"B2", "b3", "B2", "AAAA1", "A1234567", "C4", 7, "ZZZ999999"}},
        {"note", "  bad\nwell\t "}},
       json{{"kind", "exclude-cells"}, {"refs", {"B2", "C4", "ZZZ999999"}}, {"note", "bad well"}}},
      {{{"kind", "exclude-cells"}, {"refs", "B2"}, {"note", "x"}}, std::nullopt},
      {{{"kind", "exclude-cells"}, {"refs", json::array()}}, json{{"kind", "exclude-cells"}, {"refs", json::array()}, {"note", ""}}},
      {{{"kind", "transform"}, {"fn", "sqrt"}}, json{{"kind", "transform"}, {"fn", "sqrt"}}},
      {{{"kind", "transform"}, {"fn", "log"}}, std::nullopt},
      {{{"kind", "normalize"}, {"by", "denominator"}}, json{{"kind", "normalize"}, {"by", "denominator"}}},
      {{{"kind", "normalize"}, {"by", "fold"}}, std::nullopt},
      {{{"kind", "convert"}, {"factor", 0.001}, {"from", "ng/mL"}, {"to", "µg/mL\u0001"}},
       json{{"kind", "convert"}, {"factor", 0.001}, {"from", "ng/mL"}, {"to", "µg/mL "}}},
      {{{"kind", "convert"}, {"factor", 2}, {"to", "abcdefghijklmnopqrst"}},
       json{{"kind", "convert"}, {"factor", 2}, {"from", ""}, {"to", "abcdefghijklmnop"}}},
      {{{"kind", "convert"}, {"factor", 0}, {"to", "x"}}, std::nullopt},
      {{{"kind", "convert"}, {"factor", -1}, {"to", "x"}}, std::nullopt},
      {{{"kind", "convert"}, {"factor", "2"}, {"to", "x"}}, std::nullopt},
      {{{"kind", "impute"}, {"rule", "sqrt2"}, {"lod", -3}}, json{{"kind", "impute"}, {"rule", "sqrt2"}, {"lod", 0}}},
      {{{"kind", "impute"}, {"rule", "lod"}, {"lod", 0.5}}, json{{"kind", "impute"}, {"rule", "lod"}, {"lod", 0.5}}},
      {{{"kind", "impute"}, {"rule", "zero"}}, std::nullopt},
      {{{"kind", "aggregate"}, {"by", "median"}}, json{{"kind", "aggregate"}, {"by", "median"}}},
      {{{"kind", "aggregate"}, {"by", "sum"}}, std::nullopt},
      {{{"kind", "smooth"}}, std::nullopt},
      {json::array({1}), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<ProcessingStep> step = normalizeStep(c.in);
    // ASSERT ends the test on a mismatch, because the expected value is dereferenced below once a
    // step exists.
    ASSERT_EQ(step.has_value(), c.out.has_value()) << c.in.dump();
    if (step) {
      // nlohmann compares integers and doubles by value, so the 2 written in a case equals a
      // factor held as a double.
      EXPECT_EQ(toJson(*step), *c.out) << c.in.dump();
    }
  }
}

TEST(ProcessingStep, CapsRefsAndNote) {
  json refs = json::array();
  // The 2100 refs are all distinct, so it is the limit of 2000 that shortens the list and not the
  // removal of duplicates; the first ones win.
  for (int i = 1; i <= 2100; ++i) refs.push_back("A" + std::to_string(i));
  const std::string longNote(250, 'x');
  const ProcessingStep step = *normalizeStep({{"kind", "exclude-cells"}, {"refs", refs}, {"note", longNote}});
  EXPECT_EQ(step.refs.size(), 2000u);
  EXPECT_EQ(step.refs.back(), "A2000");
  EXPECT_EQ(step.note, std::string(200, 'x'));
}

// A convert step without a source unit is labelled 全部, every value. Each record here must be
// valid, since the result of normalizeStep is dereferenced directly.
TEST(ProcessingStep, Labels) {
  const std::pair<json, const char*> cases[] = {
      {{{"kind", "exclude-rule"}, {"rule", "grubbs"}}, "按 Grubbs 法排除离群值"},
      {{{"kind", "exclude-rule"}, {"rule", "iqr"}}, "按 1.5 倍四分位距排除离群值"},
      {{{"kind", "exclude-cells"}, {"refs", {"A2", "B3"}}, {"note", "x"}}, "排除 2 个单元格（技术失败）"},
      {{{"kind", "transform"}, {"fn", "log10"}}, "变换：以 10 为底的对数"},
      {{{"kind", "transform"}, {"fn", "ln"}}, "变换：自然对数"},
      {{{"kind", "transform"}, {"fn", "log2"}}, "变换：以 2 为底的对数"},
      {{{"kind", "transform"}, {"fn", "sqrt"}}, "变换：平方根"},
      {{{"kind", "transform"}, {"fn", "logit"}}, "变换：logit"},
      {{{"kind", "normalize"}, {"by", "control-fold"}}, "归一化：相对对照组均值"},
      {{{"kind", "normalize"}, {"by", "control-percent"}}, "归一化：占对照组均值的百分比"},
      {{{"kind", "normalize"}, {"by", "denominator"}}, "归一化：除以分母列"},
      {{{"kind", "convert"}, {"factor", 0.001}, {"from", "ng/mL"}, {"to", "µg/mL"}}, "单位换算：ng/mL × 0.001 → µg/mL"},
      {{{"kind", "convert"}, {"factor", 1000}, {"to", "pg"}}, "单位换算：全部 × 1000 → pg"},
      {{{"kind", "impute"}, {"rule", "half"}}, "未检出代入：检出限的一半"},
      {{{"kind", "impute"}, {"rule", "sqrt2"}}, "未检出代入：检出限 ÷ √2"},
      {{{"kind", "impute"}, {"rule", "lod"}}, "未检出代入：检出限"},
      {{{"kind", "aggregate"}, {"by", "mean"}}, "技术重复汇总：取均值"},
      {{{"kind", "aggregate"}, {"by", "median"}}, "技术重复汇总：取中位数"},
  };
  for (const auto& [in, label] : cases) EXPECT_EQ(stepLabel(*normalizeStep(in)), label) << in.dump();
}

}  // namespace
}  // namespace tsy::measured
