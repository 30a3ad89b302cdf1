// Summary and tests tables: columns, cells, notes, and the rows each design produces.
#include "stats/result_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tsy::stats {
namespace {

// Builds small datasets in memory and checks the tables made from them: column keys, cells, notes
// and row counts for two groups, paired data and three groups. The three samples have unequal
// sizes of 7, 6 and 8, which gives the degrees of freedom distinct values to check. Reference
// numbers from R stand in comments beside the cells they support, and the cells show them after
// p-value formatting.
const std::vector<double> A = {4.2, 5.1, 3.9, 6.3, 5.5, 4.8, 5.9};
const std::vector<double> B = {6.1, 7.4, 5.8, 8.2, 6.9, 7.7};
const std::vector<double> C = {5.0, 4.4, 6.6, 5.3, 4.9, 6.0, 5.7, 5.2};

// There are three names, so values may hold at most three groups. The inner vectors are moved out
// of the by-value argument into the dataset.
GroupDataset dataset(const std::string& type, std::vector<std::vector<double>> values, int decimals = 1) {
  GroupDataset d;
  d.spec.type = type;
  d.spec.decimals = decimals;
  const char* names[] = {"对照", "低剂量", "高剂量"};
  for (std::size_t i = 0; i < values.size(); ++i) d.groups.push_back({"g", names[i], std::move(values[i]), {}});
  return d;
}

// Lists the column keys in order, so one comparison covers presence, order and absence of extras.
std::vector<std::string> keys(const ResultTable& t) {
  std::vector<std::string> out;
  for (const TableColumn& c : t.columns) out.push_back(c.key);
  return out;
}

using Keys = std::vector<std::string>;

TEST(ResultTables, SummaryTable) {
  // One complete group, one empty group and one with a missing value cover the three cell outcomes
  // in a single table. Six decimals put the digit cap to the test.
  GroupDataset d = dataset("positive", {{2, 4, 6}, {}, {5, std::numeric_limits<double>::quiet_NaN()}}, 6);
  const ResultTable raw = summaryTable(d, true);
  EXPECT_EQ(raw.id, "summary");
  EXPECT_EQ(raw.title, "各组汇总");
  EXPECT_EQ(keys(raw), (Keys{"group", "n", "mean", "sd", "sem", "lo", "hi", "median", "min", "max"}));
  EXPECT_EQ(raw.columns[2].digits, 6);  // decimals + 1, at most 6
  EXPECT_EQ(raw.columns[9].digits, 6);
  EXPECT_EQ(raw.note, "按表内显示精度由当前样本数值直接汇总计算。");
  ASSERT_EQ(raw.rows.size(), 3u);
  EXPECT_EQ(raw.rows[0]["group"], "对照");
  EXPECT_EQ(raw.rows[0]["mean"], 4.0);
  EXPECT_EQ(raw.rows[0]["sd"], 2.0);
  // lo/hi are mean -/+ qt(0.975, 2) * 2 / sqrt(3) = 4 -/+ 4.9682754235006605 (R).
  EXPECT_NEAR(raw.rows[0]["lo"].get<double>(), 4 - 4.9682754235006605, 1e-12);
  EXPECT_NEAR(raw.rows[0]["hi"].get<double>(), 4 + 4.9682754235006605, 1e-12);
  EXPECT_EQ(raw.rows[1]["n"], 0);
  EXPECT_TRUE(raw.rows[1]["mean"].is_null());  // empty group: empty cells
  EXPECT_EQ(raw.rows[2]["n"], 1);                // the missing value is left out
  EXPECT_EQ(raw.rows[2]["mean"], 5.0);
  EXPECT_TRUE(raw.rows[2]["sd"].is_null());

  EXPECT_EQ(summaryTable(d, false).note, "按纳入分析的有效数值汇总（已剔除缺失、未检出或排除项）。");
  AnalysisOptions o;
  o.normalize = "percent";
  const ResultTable pct = summaryTable(d, false, o);
  EXPECT_EQ(keys(pct).back(), "normSd");
  EXPECT_EQ(pct.columns[10].label, "占对照%均值");
  // The control mean of 4 becomes 100, so its SD of 2 becomes 50.
  EXPECT_EQ(pct.rows[0]["normMean"], 100.0);
  EXPECT_EQ(pct.rows[0]["normSd"], 50.0);
  EXPECT_EQ(pct.note, "按表内显示精度由样本数值直接计算；同时列出当前图像所选归一化尺度下的均值与标准差。");
  o.normalize = "fold";
  EXPECT_EQ(summaryTable(d, false, o).columns[11].label, "相对对照标准差");
  // Below the cap the two precisions differ: SD gets 3 digits and min keeps 2.
  d.spec.decimals = 2;
  EXPECT_EQ(summaryTable(d, true).columns[3].digits, 3);
  EXPECT_EQ(summaryTable(d, true).columns[8].digits, 2);
}

TEST(ResultTables, TestsTableForTwoGroups) {
  AnalysisOptions o;
  const std::vector<ResultTable> tables = testsTable(dataset("continuous", {A, B}), o);
  ASSERT_EQ(tables.size(), 1u);
  const ResultTable& t = tables[0];
  EXPECT_EQ(t.id, "tests");
  EXPECT_EQ(keys(t), (Keys{"method", "name", "statistic", "df", "p", "remark"}));
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0]["method"], "Welch t 检验");
  // Welch degrees of freedom are fractional and print with two decimals; Student's are 7 + 6 - 2 =
  // 11 and print as an integer.
  EXPECT_EQ(t.rows[0]["df"], "10.43");
  EXPECT_EQ(t.rows[0]["p"], "0.003");
  EXPECT_EQ(t.rows[0]["remark"], "当前图上采用");
  EXPECT_EQ(t.rows[1]["df"], "11");
  EXPECT_EQ(t.rows[1]["remark"], "");
  EXPECT_EQ(t.rows[2]["name"], "U");
  // U counts the pairs in which a value of A exceeds one of B: 6.3 beats 6.1 and 5.8, and 5.9
  // beats 5.8, which makes 3.
  EXPECT_EQ(t.rows[2]["statistic"], 3.0);
  EXPECT_EQ(t.rows[2]["df"], "");

  // The same numbers are used with and without the paired flag, which shows that the flag, not the
  // equal group sizes, selects the tests.
  const ResultTable paired = testsTable(dataset("continuous", {{5, 6, 7, 8}, {4, 5, 6, 7}}))[0];
  ASSERT_EQ(paired.rows.size(), 3u);  // unpaired design: welch, student, mannwhitney
  GroupDataset p = dataset("continuous", {{5, 6, 7, 8}, {4, 5, 6, 7}});
  p.spec.paired = true;
  const ResultTable pairedTable = testsTable(p)[0];
  ASSERT_EQ(pairedTable.rows.size(), 2u);
  // Each difference is 1, so the differences have no spread and the paired t test refuses; the
  // signed-rank test still gives its W in the next row.
  EXPECT_EQ(pairedTable.rows[0]["p"], "—");
  EXPECT_EQ(pairedTable.rows[0]["remark"], "各对的差值完全相同，无法做配对 t 检验");
  EXPECT_TRUE(pairedTable.rows[0]["statistic"].is_null());
  EXPECT_EQ(pairedTable.rows[1]["name"], "W");
}

TEST(ResultTables, PairsTableForThreeGroups) {
  AnalysisOptions o;
  o.adjustMethod = "bonferroni";
  const std::vector<ResultTable> tables = testsTable(dataset("continuous", {A, B, C}), o);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].rows.size(), 2u);
  EXPECT_EQ(tables[0].rows[0]["method"], "单因素方差分析 + 两两 t（Bonferroni）");
  // Three groups with 21 values in total give 3 - 1 = 2 and 21 - 3 = 18.
  EXPECT_EQ(tables[0].rows[0]["df"], "2, 18");
  const ResultTable& pairs = tables[1];
  EXPECT_EQ(pairs.id, "pairs");
  EXPECT_EQ(keys(pairs), (Keys{"method", "pair", "pRaw", "p", "pBonf", "pBh", "mark", "shown"}));
  ASSERT_EQ(pairs.rows.size(), 6u);  // three pairs under each of two tests
  // R: raw 0.000573, 0.510, 0.00182; Bonferroni 0.00172, 1, 0.00546; BH 0.00172, 0.510, 0.00273.
  EXPECT_EQ(pairs.rows[0]["pair"], "对照 对 低剂量");
  // The raw 0.000573 is below 0.001 and gets four decimals; its adjusted value 0.00172 is above
  // and gets three.
  EXPECT_EQ(pairs.rows[0]["pRaw"], "0.0006");
  EXPECT_EQ(pairs.rows[0]["p"], "0.002");
  // Three times 0.510 exceeds 1 and is capped there, which formatP prints as "> 0.999".
  EXPECT_EQ(pairs.rows[1]["pBonf"], "> 0.999");
  EXPECT_EQ(pairs.rows[2]["pBh"], "0.003");
  EXPECT_EQ(pairs.rows[2]["pBonf"], "0.005");
  EXPECT_EQ(pairs.rows[0]["mark"], "**");
  // The figure shows the ANOVA's pairs against the reference only.
  EXPECT_EQ(pairs.rows[0]["shown"], "**");
  EXPECT_EQ(pairs.rows[1]["shown"], "ns");
  // Row 2 compares the two dose groups with each other. The figure does not draw that pair, so the
  // cell is empty although the row has its own p values.
  EXPECT_EQ(pairs.rows[2]["shown"], "");
  EXPECT_EQ(pairs.rows[3]["shown"], "");  // Kruskal-Wallis is not the figure's test

  // A refused omnibus test gives one row of dashes carrying the note; without options, no "shown".
  const std::vector<ResultTable> refused = testsTable(dataset("continuous", {{1}, {2}, {3}}));
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(keys(refused[1]).back(), "mark");
  EXPECT_EQ(refused[1].rows[0]["pair"], "—");
  EXPECT_EQ(refused[1].rows[0]["mark"], "每组只有 1 个数据点，组内没有变异，无法做方差分析");
}

}  // namespace
}  // namespace tsy::stats
