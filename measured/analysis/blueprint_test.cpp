/*
 * Checks the blueprint at two levels. Tests of buildBlueprint look at the finished spec, the
 * choice of seed and the failures, while tests of blueprintParams look at the estimated numbers
 * and notes before the stats module normalises them. Small tables go through blueprintOf, which
 * supplies fixed seeds, source data and time, so whole JSON values and note lists can be compared
 * exactly.
 */
#include "measured/analysis/blueprint.h"

#include <gtest/gtest.h>

#include "engine/base/failure.h"
#include "engine/catalogue/catalogue.h"
#include "engine/random/random_generator.h"
#include "engine/schema/module_rules.h"
#include "measured/analysis/test_tables.h"
#include "modules/stats/generate.h"

namespace tsy::measured {
namespace {

using nlohmann::json;
using testing::step;
using testing::wideTable;

// Candidates are tried from the left, so the tests that name ST-2026-00A7 also show that the first
// one was accepted.
const std::vector<std::string> kSeeds = {"ST-2026-00A7", "ST-2026-1B2C", "ST-2026-3D4E"};

// Copies groups, control, type and the id flag from the table into the design, so the two cannot
// disagree. Pairing is not copied; a test that needs it sets it on the result.
BlueprintInput blueprintOf(const ProcessingInput& in, std::vector<ProcessingStep> steps = {}) {
  BlueprintInput b;
  b.processing = in;
  b.steps = std::move(steps);
  b.design.groups = in.groups;
  b.design.control = in.control;
  b.design.type = in.type;
  b.design.hasIds = in.hasIds;
  // One decimal in the upload; expected decimals below start from this.
  b.ingestDecimals = 1;
  b.sourceName = "血清.csv";
  b.sourceSha256 = std::string(64, 'c');
  b.seedCodes = kSeeds;
  b.at = "2026-03-01T08:00:00.000Z";
  return b;
}

// Shared by several tests, which copy it before changing anything.
const ProcessingInput kTwoGroups = wideTable({{"对照", {"10.2", "9.8", "10.5", "10.1", "9.9", "10.3"}},
                                              {"处理", {"10.6", "10.9", "10.4", "11.6", "10.2", "10.8"}}},
                                             "positive");

TEST(Blueprint, BuildsAStatsSpecFromTheDescription) {
  const BlueprintResult r = buildBlueprint(blueprintOf(kTwoGroups));
  const json& spec = r.spec;
  EXPECT_EQ(spec["moduleId"], "stats");
  EXPECT_EQ(spec["seedCode"], "ST-2026-00A7");
  EXPECT_EQ(spec["purpose"], "pipeline");
  EXPECT_EQ(spec["tag"], (json{{"style", "corner"}, {"corner", "tr"}, {"tone", "dark"}}));
  EXPECT_EQ(spec["style"]["chart"], "bar");
  // Compared with the spec's own params, so the baseline must hold the normalised values and not
  // the raw description.
  EXPECT_EQ(spec["baseline"], (json{{"seedCode", "ST-2026-00A7"}, {"params", spec["params"]}}));
  EXPECT_EQ(spec["history"],
            json::array({{{"at", "2026-03-01T08:00:00.000Z"},
                          {"key", "blueprint"},
                          {"text", "按上传文件「血清.csv」的分组、样本数、均值和离散度建立；数据点由种子 ST-2026-00A7 重新抽样"}}}));
  EXPECT_EQ(spec["blueprint"], (json{{"name", "血清.csv"}, {"sha256", std::string(64, 'c')}}));

  const json& params = spec["params"];
  EXPECT_EQ(params["dataType"], "positive");
  // No step rescales the data, so the single decimal of the upload stays.
  EXPECT_EQ(params["decimals"], 1);
  EXPECT_EQ(params["mode"], "sample");
  EXPECT_EQ(params["reference"], 1);
  EXPECT_EQ(params["paired"], false);
  ASSERT_EQ(params["groups"].size(), 2u);
  // 对照: mean 60.8 / 6, sd 0.2581989; cv = 0.2582 / 10.1333 * 100 = 2.548.
  const json& control = params["groups"][0];
  EXPECT_EQ(control["name"], "对照");
  EXPECT_EQ(control["n"], 6);
  EXPECT_EQ(control["mean"], 10.1333);
  EXPECT_EQ(control["sd"], 0.2582);
  EXPECT_EQ(control["cv"], 2.5);
  // 64.5 / 6 = 10.75.
  EXPECT_EQ(params["groups"][1]["mean"], 10.75);

  // The chosen seed draws values that differ from every uploaded group.
  const ModuleMeta& meta = *findModuleMeta("stats");
  // Redraws from the stored parameters with the seed, module id and algorithm version that
  // buildBlueprint uses, which gives the same points it compared with the upload.
  const auto data = statchart::generate(params, RandomStream("ST-2026-00A7", "stats", meta.algoVersion));
  EXPECT_NE(data->groups[0].values, (std::vector<double>{10.2, 9.8, 10.5, 10.1, 9.9, 10.3}));
  EXPECT_EQ(data->groups[0].values.size(), 6u);
}

TEST(Blueprint, AConstantGroupCannotBeRedrawnDifferently) {
  // The first group has sd 0, so each seed draws 5, 5, 5, 5 again. All three candidates are
  // rejected although the second group varies, because one reproduced group is enough.
  const ProcessingInput in = wideTable({{"对照", {"5", "5", "5", "5"}}, {"处理", {"6", "7.5", "8", "6.5"}}}, "positive");
  try {
    buildBlueprint(blueprintOf(in));
    // Reached only if nothing was thrown; without it a successful return would pass unnoticed.
    FAIL() << "expected a failure";
  } catch (const Failure& f) {
    EXPECT_STREQ(f.what(),
                 "没能生成与上传数据不同的模拟数据：上传的数据里有一组的数值完全相同（没有离散度），照它的描述抽样只会得到同样的数。"
                 "请检查这一组，或换一份数据做蓝本");
  }
}

TEST(Blueprint, NeedsAtLeastOneSeedCode) {
  BlueprintInput b = blueprintOf(kTwoGroups);
  b.seedCodes = {"nonsense", ""};
  // The inner catch checks the message and throws again, so the outer check still sees the
  // exception and its type.
  EXPECT_THROW(
      {
        try {
          buildBlueprint(b);
        } catch (const Failure& f) {
          EXPECT_STREQ(f.what(), "种子短码格式不对，应类似 QP-2026-7F3A");
          throw;
        }
      },
      Failure);
}

TEST(Blueprint, DescribesAfterTheStepsThatKeepTheVariable) {
  ProcessingInput in = wideTable({{"对照", {"1000", "2000", "3000"}}, {"处理", {"4000", "5000", "6000"}}}, "positive");
  in.unit = "ng/mL";
  // Only the conversion is run, which turns 1000, 2000, 3000 into 1, 2, 3 with mean 2. Had the
  // log10 step been kept, the means would be below 1.
  const std::vector<ProcessingStep> steps = {step(R"({"kind":"convert","factor":0.001,"to":"µg/mL"})"),
                                             step(R"({"kind":"transform","fn":"log10"})"),
                                             step(R"({"kind":"normalize","by":"control-fold"})")};
  const BlueprintParams p = blueprintParams(blueprintOf(in, steps));
  // The order counts too: the note on applied steps comes before the one on steps left out.
  EXPECT_EQ(p.notes, (std::vector<std::string>{"按做完 1 步处理（单位换算、排除、代入、汇总）之后的数据估计",
                                               "变换和归一化没有带过去：模拟的是原来那个变量"}));
  EXPECT_EQ(p.params["unit"], "µg/mL");
  EXPECT_EQ(p.params["groups"][0]["mean"], 2);
  EXPECT_EQ(p.params["groups"][1]["mean"], 5);
  // Rescaled data get three more decimals, at most four.
  EXPECT_EQ(p.params["decimals"], 4);
}

TEST(Blueprint, SeveralUnitsAreNoted) {
  // Mixed units do not stop the estimate; they only add this note. The dataset's own warning about
  // units must not appear beside it.
  const ProcessingInput in = testing::longTable({{"对照", "", "1200", "ng/mL"}, {"处理", "", "1.5", "µg/mL"}});
  EXPECT_EQ(blueprintParams(blueprintOf(in)).notes,
            std::vector<std::string>{"数据里有 2 种单位没有换算，估出的均值没有意义；请先加「单位换算」"});
}

TEST(Blueprint, BoundedSpreadIsCappedAtWhatTheMeanAllows) {
  const ProcessingInput in = wideTable({{"阳性", {"0", "0", "100", "100"}}, {"阴性", {"10", "20", "30"}}}, "percent");
  const json groups = blueprintParams(blueprintOf(in)).params["groups"];
  EXPECT_EQ(groups[0]["mean"], 50);
  EXPECT_EQ(groups[0]["sd"], 50);  // sqrt(50 * 50), not the sample's 57.735
  // The spread of 10, 20, 30 lies under its cap and stays as computed. From mean 20 follow cv 10 /
  // 20 * 100 = 50 and dispersion 100 / 20 = 5.
  EXPECT_EQ(groups[1]["sd"], 10);
  EXPECT_EQ(groups[1]["cv"], 50);
  EXPECT_EQ(groups[1]["dispersion"], 5);
}

TEST(Blueprint, PairedDesignCarriesTheCorrelationAndTheSmallerN) {
  // Rows 2-5 pair; 9 in row 6 has no partner. r = 3 / sqrt(5 * 5) = 0.6.
  const ProcessingInput in = wideTable({{"前", {"1", "2", "3", "4"}}, {"后", {"3", "2", "5", "4", "9"}}});
  BlueprintInput b = blueprintOf(in);
  // Pairing is requested here; the table carries no usable sample ids for it, so rows decide the
  // partners.
  b.design.paired = true;
  const BlueprintResult r = buildBlueprint(b);
  const json& params = r.spec["params"];
  EXPECT_EQ(params["paired"], true);
  EXPECT_EQ(params["correlation"], 0.6);
  EXPECT_EQ(params["groups"][0]["n"], 4);
  // The second group has five values but takes the size of the smaller one, since every simulated
  // pair needs two points.
  EXPECT_EQ(params["groups"][1]["n"], 4);
  EXPECT_EQ(r.spec["style"]["chart"], "paired");
}

TEST(Blueprint, GroupCountsArePaddedAndCapped) {
  // The group without values is dropped and the remaining one is doubled, so the added group
  // repeats its mean of 2.
  const BlueprintParams one = blueprintParams(blueprintOf(wideTable({{"对照", {"1", "2", "3"}}, {"空", {"", ""}}})));
  ASSERT_EQ(one.params["groups"].size(), 2u);
  EXPECT_EQ(one.params["groups"][1]["name"], "第二组");
  EXPECT_EQ(one.params["groups"][1]["mean"], 2);

  std::vector<std::pair<std::string, std::vector<std::string>>> columns;
  // One group more than the limit, each with two values, so none is dropped for being empty.
  for (int g = 1; g <= 17; ++g) columns.push_back({"组" + std::to_string(g), {"1", "2"}});
  ProcessingInput many = wideTable(columns);
  many.control = "组17";
  const BlueprintParams capped = blueprintParams(blueprintOf(many));
  EXPECT_EQ(capped.params["groups"].size(), 16u);
  EXPECT_EQ(capped.params["reference"], 1);  // the control fell outside the first 16
  EXPECT_EQ(capped.notes, std::vector<std::string>{"上传的数据有 17 组，模拟数据最多 16 组，取了前 16 组"});
}

TEST(Blueprint, ReferenceIsTheControlsPosition) {
  ProcessingInput in = kTwoGroups;
  in.control = "处理";
  // Positions count from 1, so the second group gives 2.
  EXPECT_EQ(blueprintParams(blueprintOf(in)).params["reference"], 2);
}

}  // namespace
}  // namespace tsy::measured
