/*
 * Runs small tables through process and then buildDataset, and compares the dataset that comes
 * out. The wide and long table helpers supply the input, designOf derives the matching design, and
 * refsOf reads back the cells behind the values. The cases cover which values enter, how two
 * groups are paired, and which notes are raised. Notes are compared as whole strings, so a change
 * of wording or of order in the dataset code shows up here.
 */
#include "measured/analysis/measured_dataset.h"

#include <gtest/gtest.h>

#include "measured/analysis/test_tables.h"

namespace tsy::measured {
namespace {

using testing::LongRow;
using testing::longTable;
using testing::step;
using testing::wideTable;

// Carries over only what the input and the design share. Names, decimals and bounds stay at their
// defaults, so a case that depends on them has to set them on the result.
DatasetDesign designOf(const ProcessingInput& in, bool paired = false) {
  DatasetDesign d;
  d.groups = in.groups;
  d.control = in.control;
  d.paired = paired;
  d.type = in.type;
  d.hasIds = in.hasIds;
  return d;
}

// Comparing these references next to the values shows that both lists are still parallel after
// filtering and reordering. The index g must be a valid group index.
std::vector<std::string> refsOf(const MeasuredDataset& set, std::size_t g) {
  std::vector<std::string> out;
  for (const DatasetValue& v : set.values[g]) out.push_back(v.ref);
  return out;
}

// The blank A3 and the text "abc" drop out, while "<0.4" in A4 enters as 0.4 / 2 = 0.2 and is
// flagged as imputed. The control is the second group here, so the reference index must be 1 and
// not simply the first group.
TEST(MeasuredDataset, UsableValuesInRowOrderWithTheirCells) {
  ProcessingInput in = wideTable({{"对照", {"1", "", "<0.4", "2"}}, {"处理", {"3", "abc", "4"}}});
  in.control = "处理";
  in.unit = "ng";
  const Processing p = process(in, std::vector<ProcessingStep>{step(R"({"kind":"impute","rule":"half"})")});
  DatasetDesign design = designOf(in);
  design.decimals = 3;
  const MeasuredDataset set = buildDataset(p, design);
  ASSERT_EQ(set.data.groups.size(), 2u);
  EXPECT_EQ(set.data.groups[0].name, "对照");
  EXPECT_EQ(set.data.groups[0].values, (std::vector<double>{1, 0.2, 2}));
  EXPECT_EQ(refsOf(set, 0), (std::vector<std::string>{"A2", "A4", "A5"}));
  EXPECT_TRUE(set.values[0][1].imputed);
  EXPECT_FALSE(set.values[0][0].imputed);
  EXPECT_EQ(set.data.groups[1].values, (std::vector<double>{3, 4}));
  EXPECT_EQ(set.data.spec.reference, 1u);
  EXPECT_EQ(set.data.spec.unit, "ng");
  EXPECT_EQ(set.data.spec.decimals, 3);
  EXPECT_FALSE(set.data.spec.paired);
  EXPECT_EQ(set.name, "数值");
  EXPECT_TRUE(set.notes.empty());
}

// The user's name wins over the value name even when both are set, which is why the second check
// leaves valueName in place.
TEST(MeasuredDataset, NameFallsBackFromUserToValueName) {
  const ProcessingInput in = wideTable({{"对照", {"1"}}});
  DatasetDesign design = designOf(in);
  design.valueName = "IL6 相对表达量";
  EXPECT_EQ(buildDataset(process(in, {}), design).name, "IL6 相对表达量");
  design.variableName = "白介素 6";
  EXPECT_EQ(buildDataset(process(in, {}), design).name, "白介素 6");
}

// The second group is reordered to m1, m2, m3, so its cells come out as C6, C8, C5 instead of in
// row order. Only m9 lacks a partner, hence the count of 1.
TEST(MeasuredDataset, PairsByIdInTheFirstGroupsOrder) {
  const ProcessingInput in = longTable({{"前", "m1", "1"},
                                        {"前", "m2", "2"},
                                        {"前", "m3", "3"},
                                        {"后", "m3", "30"},
                                        {"后", "m1", "10"},
                                        {"后", "m9", "90"},
                                        {"后", "m2", "20"}});
  const MeasuredDataset set = buildDataset(process(in, {}), designOf(in, true));
  EXPECT_EQ(set.data.groups[0].values, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(set.data.groups[1].values, (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(refsOf(set, 1), (std::vector<std::string>{"C6", "C8", "C5"}));
  EXPECT_TRUE(set.data.spec.paired);
  EXPECT_EQ(set.notes, std::vector<std::string>{"配对设计：有 1 个值没有配对对象，没有纳入图和检验"});
}

TEST(MeasuredDataset, IdsInOnlyOneGroupPairByRowNumber) {
  // The first group has ids, the second none: rows 2-4 pair across, row 5 has no partner.
  ProcessingInput in = wideTable({{"前", {"1", "2", "3"}}, {"后", {"10", "20", "30", "40"}}});
  in.hasIds = true;
  // The first group gets ids built from its row numbers and the second keeps none, so matching by
  // id would find no pair at all.
  for (Observation& o : in.observations) {
    if (o.group == "前") o.id = "s" + std::to_string(o.row);
  }
  const MeasuredDataset set = buildDataset(process(in, {}), designOf(in, true));
  EXPECT_EQ(set.data.groups[0].values, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(set.data.groups[1].values, (std::vector<double>{10, 20, 30}));
  EXPECT_TRUE(set.data.spec.paired);
  EXPECT_EQ(set.notes, std::vector<std::string>{"配对设计：有 1 个值没有配对对象，没有纳入图和检验"});
}

// A repeat in either group removes the id from both: m1 repeats in the first, m3 in the second,
// and only m2 is left as the pair 2 and 20.
TEST(MeasuredDataset, RepeatedIdsCannotPair) {
  const ProcessingInput in = longTable({{"前", "m1", "1"},
                                        {"前", "m1", "1.5"},
                                        {"前", "m2", "2"},
                                        {"前", "m3", "3"},
                                        {"后", "m1", "10"},
                                        {"后", "m2", "20"},
                                        {"后", "m3", "30"},
                                        {"后", "m3", "31"}});
  const MeasuredDataset set = buildDataset(process(in, {}), designOf(in, true));
  EXPECT_EQ(set.data.groups[0].values, std::vector<double>{2});
  EXPECT_EQ(set.data.groups[1].values, std::vector<double>{20});
  EXPECT_EQ(set.notes, std::vector<std::string>{
                           "配对设计：样本 ID（m1、m3）在同一组内重复出现，未做「技术重复汇总」前无法唯一配对，未纳入配对检验"});
}

// The second group has two usable values, yet neither has a partner, so it ends up empty and the
// paired flag is off despite the request.
TEST(MeasuredDataset, PairedOnlyWithTwoNonEmptyGroups) {
  const ProcessingInput in = wideTable({{"前", {"", ""}}, {"后", {"1", "2"}}});
  const MeasuredDataset set = buildDataset(process(in, {}), designOf(in, true));
  EXPECT_FALSE(set.data.spec.paired);
  EXPECT_TRUE(set.data.groups[1].values.empty());
}

// Repeats count within a group, so m1 in the second group is not one. Seven repeated ids show the
// cut after six names; a single one is listed without the trailing "等".
TEST(MeasuredDataset, UnpairedDesignNamesRepeatedIds) {
  std::vector<LongRow> rows;
  for (int k = 1; k <= 7; ++k) {
    rows.push_back({"对照", "m" + std::to_string(k), "1"});
    rows.push_back({"对照", "m" + std::to_string(k), "2"});
  }
  rows.push_back({"处理", "m1", "3"});
  const ProcessingInput many = longTable(rows);
  EXPECT_EQ(buildDataset(process(many, {}), designOf(many)).notes,
            std::vector<std::string>{"进入统计的数据含重复样本 ID（对照:m1、对照:m2、对照:m3、对照:m4、对照:m5、对照:m6 "
                                     "等）；若为技术复孔，请添加「技术重复汇总」避免伪重复"});
  const ProcessingInput few = longTable({{"对照", "a", "1"}, {"处理", "b", "2"}, {"处理", "b", "3"}});
  EXPECT_EQ(buildDataset(process(few, {}), designOf(few)).notes,
            std::vector<std::string>{"进入统计的数据含重复样本 ID（处理:b）；若为技术复孔，请添加「技术重复汇总」避免伪重复"});
}

// Units are named in order of appearance. Converting the 1200 ng/mL row by 0.001 leaves one unit
// and no note.
TEST(MeasuredDataset, SeveralUnitsAreNamedUntilConverted) {
  const ProcessingInput in = longTable({{"对照", "", "1200", "ng/mL"}, {"对照", "", "1.5", "µg/mL"}, {"处理", "", "0.9", "µg/mL"}});
  EXPECT_EQ(buildDataset(process(in, {}), designOf(in)).notes,
            std::vector<std::string>{"进入分析的值里还有 2 种单位（ng/mL、µg/mL），合在一起比较是错的；已阻止合并汇总与统计检验，请先加"
                                     "「单位换算」或排除冲突单元格"});
  const std::vector<ProcessingStep> convert = {step(R"({"kind":"convert","factor":0.001,"from":"ng/mL","to":"µg/mL"})")};
  EXPECT_TRUE(buildDataset(process(in, convert), designOf(in)).notes.empty());
}

}  // namespace
}  // namespace tsy::measured
