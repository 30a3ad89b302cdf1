/*
 * Runs lists of processing steps over small tables and checks the rows, units, counters and record
 * texts that come out. The tests build an input with wideTable or longTable, pass step JSON
 * through run, and look rows up by cell reference. Wide tables put each group in its own column,
 * so values start at A2 and B2; long tables hold their values in column C. The texts are compared
 * in full, so a change of wording in the record breaks these tests as surely as a change of
 * arithmetic.
 */
#include "measured/analysis/processing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "measured/analysis/test_tables.h"

namespace tsy::measured {
namespace {

using testing::LongRow;
using testing::longTable;
using testing::step;
using testing::wideTable;

// Parses each JSON text with the step helper and applies the steps in the order given. An empty
// list yields the table as first read, which the tests use as a baseline.
Processing run(const ProcessingInput& in, std::initializer_list<const char*> steps) {
  std::vector<ProcessingStep> list;
  for (const char* s : steps) list.push_back(step(s));
  return process(in, list);
}

// Returns a reference into p, so p must outlive its use. An unknown ref throws, which fails the
// test with the ref named.
const ProcessedRow& rowAt(const Processing& p, const std::string& ref) {
  for (const ProcessedRow& r : p.rows) {
    if (r.ref == ref) return r;
  }
  throw std::runtime_error("no row " + ref);
}

// Builds one group of percentages. The percent type gives logit its bounds of 0 and 100, and the
// unit set here shows up in the display unit as logit(%).
ProcessingInput percentTable(std::vector<std::string> values) {
  ProcessingInput in = wideTable({{"存活", std::move(values)}}, "percent");
  in.unit = "%";
  return in;
}

// Every step kind, applied and not: the record text of the last step.
TEST(Processing, OutcomeTexts) {
  // text is the whole record line: the step's label, then either what was done or 没有执行 and the
  // reason.
  struct Case {
    ProcessingInput input;
    const char* step;
    bool applied;
    const char* text;
  };
  // Cells A2 to A4 hold 1 to 3 and B2 to B4 hold 4 to 6. The exclusion case names A2, B3 and A9;
  // A9 holds no value, so the label counts three cells but only two are listed as excluded, and
  // each group goes from 3 to 2.
  const ProcessingInput twoByThree = wideTable({{"对照", {"1", "2", "3"}}, {"处理", {"4", "5", "6"}}});
  // The control mean is (2 + 3) / 2 = 2.5, and the step acts on the control values as well, hence
  // three values in the text.
  const ProcessingInput controlMean = wideTable({{"对照", {"2", "3"}}, {"处理", {"5"}}});
  // The denominators are 2, 0 and none. Zero counts as unusable like a missing one, so C3 and C4
  // are reported and the whole step is refused, although C2 could have been divided.
  const std::vector<LongRow> withDenominators = {{"对照", "", "4", "ng", 2.0}, {"对照", "", "6", "ng", 0.0},
                                                 {"处理", "", "8", "ng", std::nullopt}};
  // Rows alternate between two units, so converting from ng/mL touches C2 and C4 only, and
  // converting from mg finds nothing to act on.
  const std::vector<LongRow> twoUnits = {{"对照", "", "1200", "ng/mL"}, {"对照", "", "1.5", "µg/mL"},
                                         {"处理", "", "800", "ng/mL"}, {"处理", "", "0.9", "µg/mL"}};
  // Refusal is all or nothing for transforms: one value outside the domain stops the step. Zero is
  // refused by log10 but accepted by sqrt, and logit refuses 100 % because it lies on the bound.
  // Imputation differs: it fills A2 from its own limit in <0.2 and leaves the bare nd in A3
  // undetected, unless the step brings a limit, in which case both are filled.
  const Case cases[] = {
      {wideTable({{"对照", {"1", "2"}}}), R"({"kind":"exclude-cells","refs":["A2"]})", false,
       "排除 1 个单元格（技术失败）：没有执行。排除必须写明原因"},
      {wideTable({{"对照", {"1", ""}}}), R"({"kind":"exclude-cells","refs":["A3","Z9"],"note":"气泡"})", false,
       "排除 2 个单元格（技术失败）：没有执行。指定的单元格里没有可排除的值"},
      {twoByThree, R"({"kind":"exclude-cells","refs":["A2","B3","A9"],"note":"气泡"})", true,
       "排除 3 个单元格（技术失败），原因：气泡。排除：A2、B3。各组 n：对照 3→2，处理 3→2"},
      {wideTable({{"对照", {"0.2", "0.5"}}}), R"({"kind":"transform","fn":"logit"})", false,
       "变换：logit：没有执行。logit 只用于有上下限的比例数据"},
      {percentTable({"20", "100", "50"}), R"({"kind":"transform","fn":"logit"})", false,
       "变换：logit：没有执行。有 1 个值正好在边界上或超出（A3），logit 没有定义"},
      {percentTable({"25", "50"}), R"({"kind":"transform","fn":"logit"})", true,
       "变换：logit：y = ln(p / (1 − p))，p = (x − 0) / (100 − 0)，作用于 2 个值"},
      {wideTable({{"对照", {"0", "-1", "3"}}}), R"({"kind":"transform","fn":"log10"})", false,
       "变换：以 10 为底的对数：没有执行。有 2 个值不大于 0（A2、A3），不能取以 10 为底的对数"},
      {wideTable({{"对照", {"0", "-1"}}}), R"({"kind":"transform","fn":"sqrt"})", false,
       "变换：平方根：没有执行。有 1 个值小于 0（A3），不能取平方根"},
      {wideTable({{"对照", {"2", "8"}}}), R"({"kind":"transform","fn":"log2"})", true, "变换：以 2 为底的对数，作用于 2 个值"},
      {twoByThree, R"({"kind":"normalize","by":"denominator"})", false, "归一化：除以分母列：没有执行。没有映射分母列"},
      {longTable(withDenominators), R"({"kind":"normalize","by":"denominator"})", false,
       "归一化：除以分母列：没有执行。有 2 行没有大于 0 的分母（C3、C4）"},
      {wideTable({{"对照", {"", "nd"}}, {"处理", {"1"}}}), R"({"kind":"normalize","by":"control-fold"})", false,
       "归一化：相对对照组均值：没有执行。对照组「对照」没有可用的值"},
      {wideTable({{"对照", {"-1", "1"}}, {"处理", {"1"}}}), R"({"kind":"normalize","by":"control-percent"})", false,
       "归一化：占对照组均值的百分比：没有执行。对照组「对照」的均值不大于 0"},
      {controlMean, R"({"kind":"normalize","by":"control-percent"})", true,
       "归一化：占对照组均值的百分比：每个值除以对照组「对照」的均值 2.5 再乘 100，作用于 3 个值"},
      {controlMean, R"({"kind":"normalize","by":"control-fold"})", true,
       "归一化：相对对照组均值：每个值除以对照组「对照」的均值 2.5，作用于 3 个值"},
      {longTable(twoUnits), R"({"kind":"convert","factor":2,"from":"mg","to":"g"})", false,
       "单位换算：mg × 2 → g：没有执行。没有单位是「mg」的值"},
      {wideTable({{"对照", {"", "x"}}}), R"({"kind":"convert","factor":2,"to":"g"})", false,
       "单位换算：全部 × 2 → g：没有执行。没有可换算的值"},
      {longTable(twoUnits), R"({"kind":"convert","factor":0.001,"from":"ng/mL","to":"µg/mL"})", true,
       "单位换算：ng/mL × 0.001 → µg/mL，作用于 2 个值：C2、C4"},
      {twoByThree, R"({"kind":"convert","factor":1000,"to":"pg"})", true, "单位换算：全部 × 1000 → pg，作用于 6 个值"},
      {wideTable({{"对照", {"nd", "1"}}}), R"({"kind":"impute","rule":"half"})", false,
       "未检出代入：检出限的一半：没有执行。这些未检出的单元格没有给出检出限，请在这一步里填检出限"},
      {wideTable({{"对照", {"1"}}}), R"({"kind":"impute","rule":"half"})", false, "未检出代入：检出限的一半：没有执行。没有未检出的值"},
      {wideTable({{"对照", {"<0.2", "nd", "1"}}}), R"({"kind":"impute","rule":"half"})", true,
       "未检出代入：检出限的一半：代入 1 个值（A2）；另有 1 个没有检出限，保持未检出"},
      {wideTable({{"对照", {"<0.2", "nd", "1"}}}), R"({"kind":"impute","rule":"sqrt2","lod":0.4})", true,
       "未检出代入：检出限 ÷ √2：代入 2 个值（A2、A3）"},
      {twoByThree, R"({"kind":"aggregate","by":"mean"})", false,
       "技术重复汇总：取均值：没有执行。没有映射样本 ID 列，无法知道哪些行是同一个样本"},
      {longTable({{"对照", "m1", "1"}, {"对照", "m2", "2"}, {"处理", "m1", "3"}}), R"({"kind":"aggregate","by":"mean"})",
       false, "技术重复汇总：取均值：没有执行。没有重复出现的样本 ID"},
  };
  for (const Case& c : cases) {
    const Processing p = run(c.input, {c.step});
    // The index below needs this outcome to exist, so the test ends here if it does not.
    ASSERT_EQ(p.outcomes.size(), 1u);
    EXPECT_EQ(p.outcomes[0].applied, c.applied) << c.step;
    EXPECT_EQ(p.outcomes[0].text, c.text) << c.step;
    // A refused step still gets an outcome but is not counted as applied.
    EXPECT_EQ(p.appliedSteps, c.applied ? 1u : 0u) << c.step;
    if (!c.applied) {
      // A step that did not apply leaves every row as it was.
      const Processing untouched = process(c.input, {});
      for (std::size_t i = 0; i < p.rows.size(); ++i) {
        EXPECT_EQ(p.rows[i].value, untouched.rows[i].value) << c.step;
        EXPECT_EQ(p.rows[i].status, untouched.rows[i].status) << c.step;
      }
      // A refused transform or conversion must not rename the unit or mark the values as rescaled
      // either.
      EXPECT_EQ(p.displayUnit, untouched.displayUnit) << c.step;
      EXPECT_FALSE(p.rescaled) << c.step;
    }
  }
}

// With no steps the status comes from the cell text alone. The three statuses that only a step can
// give are checked through statusLabel directly.
TEST(Processing, StartingStatusesAndLabels) {
  const Processing p = run(wideTable({{"对照", {"1.5", "", "nd", "abc"}}}), {});
  const RowStatus expected[] = {RowStatus::kept, RowStatus::missing, RowStatus::nondetect, RowStatus::invalid};
  const char* labels[] = {"保留", "缺失", "未检出", "无效"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(p.rows[i].status, expected[i]);
    EXPECT_EQ(statusLabel(p.rows[i].status), labels[i]);
  }
  EXPECT_EQ(p.rows[0].value, 1.5);
  EXPECT_FALSE(p.rows[2].value);
  EXPECT_EQ(statusLabel(RowStatus::excluded), "排除");
  EXPECT_EQ(statusLabel(RowStatus::imputed), "代入");
  EXPECT_EQ(statusLabel(RowStatus::merged), "已并入");
}

// The control mean is 20.9 / 8 = 2.6125 and the standard deviation about 1.30, so 5.8 lies about
// 2.46 deviations out and is removed. The second round finds nothing more among the seven left.
// Each group is judged by itself, which is why 9.3 stays.
TEST(Processing, GrubbsExcludesWithinEachGroupAndRecordsWhy) {
  const ProcessingInput in = wideTable({{"对照", {"2.1", "2.3", "1.9", "2.2", "2.0", "2.4", "5.8", "2.2"}}, {"处理", {"3.1", "9.3"}}});
  const Processing p = run(in, {R"({"kind":"exclude-rule","rule":"grubbs"})"});
  EXPECT_EQ(p.outcomes[0].text,
            "按 Grubbs 法排除离群值（α = 0.05，双侧，逐个剔除直到没有离群值；对各组同样适用）：排除 1 个值：对照 A8（原始值 "
            "5.8）。各组 n：对照 8→7，处理 2→2");
  EXPECT_TRUE(p.outcomes[0].applied);
  EXPECT_EQ(p.outcomes[0].affected, 1u);
  const ProcessedRow& hit = rowAt(p, "A8");
  EXPECT_EQ(hit.status, RowStatus::excluded);
  // Exclusion clears the value used for analysis but keeps rawValue, so the record can still show
  // what was removed.
  EXPECT_FALSE(hit.value);
  EXPECT_EQ(hit.rawValue, 5.8);
  EXPECT_EQ(hit.remarks, std::vector<std::string>{"Grubbs 法（α = 0.05，双侧，逐个剔除直到没有离群值）判为离群值"});
  EXPECT_EQ(p.excludedValues, 1u);
  EXPECT_FALSE(p.rescaled);
}

// With two values each lies exactly 1/√2 ≈ 0.71 standard deviations from the mean, whatever they
// are, so none can stand out. The rule still counts as applied, unlike an exclude-cells step that
// finds no value to exclude.
TEST(Processing, GrubbsOnTwoValuesExcludesNothing) {
  const Processing p = run(wideTable({{"处理", {"3.1", "9.3"}}}), {R"({"kind":"exclude-rule","rule":"grubbs"})"});
  EXPECT_TRUE(p.outcomes[0].applied);
  EXPECT_EQ(p.outcomes[0].text,
            "按 Grubbs 法排除离群值（α = 0.05，双侧，逐个剔除直到没有离群值；对各组同样适用）：没有值被排除。各组 n：处理 "
            "2→2");
  EXPECT_EQ(p.excludedValues, 0u);
}

// The user's note ends up in the row's remark behind the prefix 技术失败, and the cell text stays in
// raw.
TEST(Processing, ExcludedCellsLoseTheirValueAndCarryTheReason) {
  const Processing p = run(wideTable({{"对照", {"1", "2"}}, {"处理", {"3", "4"}}}),
                           {R"({"kind":"exclude-cells","refs":["B2"],"note":"孔板边缘蒸发"})"});
  const ProcessedRow& r = rowAt(p, "B2");
  EXPECT_EQ(r.status, RowStatus::excluded);
  EXPECT_FALSE(r.value);
  EXPECT_EQ(r.raw, "3");
  EXPECT_EQ(r.remarks, std::vector<std::string>{"技术失败：孔板边缘蒸发"});
  EXPECT_EQ(p.excludedValues, 1u);
}

TEST(Processing, LogitAndTransformsRescaleAndRenameTheUnit) {
  const Processing logit = run(percentTable({"25", "50"}), {R"({"kind":"transform","fn":"logit"})"});
  // 25 % gives ln(0.25 / 0.75) = ln(1/3), and 50 % gives ln(1) = 0.
  EXPECT_DOUBLE_EQ(*logit.rows[0].value, std::log(1.0 / 3.0));
  EXPECT_EQ(*logit.rows[1].value, 0);
  EXPECT_EQ(logit.displayUnit, "logit(%)");
  EXPECT_TRUE(logit.rescaled);

  // The second step works on the result of the first: 4 becomes 2 and then 1, 16 becomes 4 and
  // then 2. The unit name nests the same way, with the last step outermost.
  const Processing twice = run(wideTable({{"对照", {"4", "16"}}}), {R"({"kind":"transform","fn":"sqrt"})",
                                                                      R"({"kind":"transform","fn":"log2"})"});
  EXPECT_EQ(*twice.rows[0].value, 1);
  EXPECT_EQ(*twice.rows[1].value, 2);
  EXPECT_EQ(twice.displayUnit, "log2(√(x))");
}

// Dividing by the mean 2.5 and multiplying by 100 is a factor of 40, so 7.5 becomes 300. Only
// control values enter the mean, but both groups are scaled by it.
TEST(Processing, ControlPercentWithMeanTwoPointFiveMultipliesByForty) {
  const Processing p = run(wideTable({{"对照", {"2", "3"}}, {"处理", {"5", "7.5"}}}),
                           {R"({"kind":"normalize","by":"control-percent"})"});
  const double expected[] = {80, 120, 200, 300};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(*p.rows[i].value, expected[i]);
  EXPECT_EQ(p.displayUnit, "% 对照");
  EXPECT_TRUE(p.rescaled);
}

// Each row uses its own denominator: 4 / 2 = 2 and 6 / 4 = 1.5.
TEST(Processing, DenominatorDividesRowByRow) {
  ProcessingInput in = longTable({{"对照", "", "4", "ng", 2.0}, {"处理", "", "6", "ng", 4.0}});
  in.unit = "ng";
  Processing p = run(in, {R"({"kind":"normalize","by":"denominator"})"});
  EXPECT_EQ(*p.rows[0].value, 2);
  EXPECT_EQ(*p.rows[1].value, 1.5);
  EXPECT_EQ(p.displayUnit, "ng / 分母");
  // Without a unit there is nothing to put over the denominator, so the result is shown simply as
  // a ratio.
  in.unit.clear();
  EXPECT_EQ(run(in, {R"({"kind":"normalize","by":"denominator"})"}).displayUnit, "比值");
}

TEST(Processing, ConvertingOneOfTwoUnitsLeavesOne) {
  ProcessingInput in = longTable({{"对照", "", "1200", "ng/mL"}, {"对照", "", "1.5", "µg/mL"},
                                  {"处理", "", "800", "ng/mL"}, {"处理", "", "0.9", "µg/mL"}});
  in.unit = "ng/mL";
  const Processing before = process(in, {});
  // Units are listed once each, in order of first appearance in the rows.
  EXPECT_EQ(before.units, (std::vector<std::string>{"ng/mL", "µg/mL"}));

  const Processing p = run(in, {R"({"kind":"convert","factor":0.001,"from":"ng/mL","to":"µg/mL"})"});
  // The converted rows now share the unit of the others, 1200 × 0.001 = 1.2 µg/mL in C2, so the
  // two entries collapse into one and the display unit can follow.
  EXPECT_EQ(p.units, std::vector<std::string>{"µg/mL"});
  EXPECT_EQ(p.displayUnit, "µg/mL");
  EXPECT_DOUBLE_EQ(*rowAt(p, "C2").value, 1.2);
  EXPECT_EQ(rowAt(p, "C2").unit, "µg/mL");
  EXPECT_EQ(rowAt(p, "C2").remarks, std::vector<std::string>{"单位换算 × 0.001（ng/mL → µg/mL）"});
  EXPECT_EQ(*rowAt(p, "C3").value, 1.5);
  // A row that already had the target unit is not touched and gets no remark.
  EXPECT_TRUE(rowAt(p, "C3").remarks.empty());
  EXPECT_TRUE(p.rescaled);

  // A third unit keeps the table's display unit: not every value carries the new one.
  in.observations[3].unit = "mg/L";
  const Processing mixed = run(in, {R"({"kind":"convert","factor":0.001,"from":"ng/mL","to":"µg/mL"})"});
  EXPECT_EQ(mixed.displayUnit, "ng/mL");
  // C2 now comes first with µg/mL, and the changed last row adds mg/L.
  EXPECT_EQ(mixed.units, (std::vector<std::string>{"µg/mL", "mg/L"}));
}

// Half of the limit 0.2 is 0.1. An imputed row is usable in the analysis, while A3 has no limit
// from the cell or the step and stays undetected. Substituting values does not count as rescaling.
TEST(Processing, ImputationSubstitutesFromTheLimit) {
  const Processing p = run(wideTable({{"对照", {"<0.2", "nd", "1"}}}), {R"({"kind":"impute","rule":"half"})"});
  const ProcessedRow& r = rowAt(p, "A2");
  EXPECT_EQ(r.status, RowStatus::imputed);
  EXPECT_EQ(r.value, 0.1);
  EXPECT_TRUE(r.usable());
  EXPECT_EQ(r.remarks, std::vector<std::string>{"未检出，按检出限的一半代入（检出限 0.2）"});
  EXPECT_EQ(rowAt(p, "A3").status, RowStatus::nondetect);
  EXPECT_FALSE(p.rescaled);

  // The cell's own limit wins over the step's.
  const Processing own = run(wideTable({{"对照", {"<0.2", "nd"}}}), {R"({"kind":"impute","rule":"lod","lod":0.5})"});
  EXPECT_EQ(own.rows[0].value, 0.2);
  EXPECT_EQ(own.rows[1].value, 0.5);
}

// In the control group m1 gives (1 + 3) / 2 = 2, and in the other m3 gives (2 + 4 + 9) / 3 = 5.
// That makes two samples merged and 1 + 2 = 3 rows absorbed; m2 and m4 occur once and stay. The
// first row of a sample carries the result and the others lose their value, so a second
// aggregation finds no repeats.
TEST(Processing, AggregationMergesRepeatsAndASecondOneFindsNone) {
  const ProcessingInput in = longTable({{"对照", "m1", "1"},
                                        {"对照", "m1", "3"},
                                        {"对照", "m2", "5"},
                                        {"处理", "m3", "2"},
                                        {"处理", "m3", "4"},
                                        {"处理", "m3", "9"},
                                        {"处理", "m4", "7"}});
  const Processing p = run(in, {R"({"kind":"aggregate","by":"mean"})", R"({"kind":"aggregate","by":"mean"})"});
  EXPECT_EQ(p.outcomes[0].text, "技术重复汇总：取均值：2 个样本各合成 1 个值，共并入 3 行。各组 n：对照 3→2，处理 4→2");
  EXPECT_FALSE(p.outcomes[1].applied);
  EXPECT_EQ(p.outcomes[1].text, "技术重复汇总：取均值：没有执行。没有重复出现的样本 ID");
  EXPECT_EQ(p.appliedSteps, 1u);
  EXPECT_EQ(rowAt(p, "C2").value, 2);
  EXPECT_EQ(rowAt(p, "C2").remarks, std::vector<std::string>{"样本「m1」2 次技术重复的均值（C2、C3）"});
  EXPECT_EQ(rowAt(p, "C3").status, RowStatus::merged);
  EXPECT_FALSE(rowAt(p, "C3").value);
  EXPECT_EQ(rowAt(p, "C3").remarks, std::vector<std::string>{"技术重复，已并入 C2"});
  EXPECT_EQ(rowAt(p, "C5").value, 5);
  EXPECT_TRUE(p.rescaled);

  const Processing median = run(in, {R"({"kind":"aggregate","by":"median"})"});
  // The median of 2, 4 and 9 is 4, where the mean was 5.
  EXPECT_EQ(rowAt(median, "C5").value, 4);
  EXPECT_EQ(rowAt(median, "C5").remarks, std::vector<std::string>{"样本「m3」3 次技术重复的中位数（C5、C6、C7）"});
}

TEST(Processing, StepsActInOrderOnWhatIsLeft) {
  // Excluding a cell first leaves its repeat alone: nothing left to merge.
  const ProcessingInput in = longTable({{"对照", "m1", "1"}, {"对照", "m1", "3"}, {"处理", "m2", "2"}});
  const Processing p = run(in, {R"({"kind":"exclude-cells","refs":["C3"],"note":"溶血"})",
                                R"({"kind":"aggregate","by":"mean"})"});
  // Only C2 is left for m1, so it keeps 1; aggregating first would have averaged 1 and 3 to 2.
  EXPECT_FALSE(p.outcomes[1].applied);
  EXPECT_EQ(p.appliedSteps, 1u);
  EXPECT_EQ(p.excludedValues, 1u);
  EXPECT_EQ(rowAt(p, "C2").value, 1);
}

// A2 to A13 are twelve refs, so ten are shown with the total. At exactly ten the list is complete
// and the total is left out.
TEST(Processing, RefListsShowTenThenTheTotal) {
  std::vector<std::string> refs;
  for (int i = 2; i <= 13; ++i) refs.push_back("A" + std::to_string(i));
  EXPECT_EQ(refList(refs), "A2、A3、A4、A5、A6、A7、A8、A9、A10、A11 等 12 个");
  refs.resize(10);
  EXPECT_EQ(refList(refs), "A2、A3、A4、A5、A6、A7、A8、A9、A10、A11");
}

}  // namespace
}  // namespace tsy::measured
