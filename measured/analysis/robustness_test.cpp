// Reference p-values and sample sizes: reference/robustness.R.
#include "measured/analysis/robustness.h"

#include <gtest/gtest.h>

#include "measured/analysis/test_tables.h"

namespace tsy::measured {
namespace {

using nlohmann::json;
using testing::step;
using testing::wideTable;

// Carries the groups, control and type over from the input, so a design agrees with its table. One
// decimal matches the way the tables below write their values, and the leave-one-out test expects
// it back as the digits of the value column. The paired flag is left alone; the paired test sets
// it itself.
DatasetDesign designOf(const ProcessingInput& in) {
  DatasetDesign d;
  d.groups = in.groups;
  d.control = in.control;
  d.type = in.type;
  d.decimals = 1;
  return d;
}

// Welch's p is 0.027 on all values; leaving out B2, B3 or B7 lifts it above 0.05.
const ProcessingInput kFlip = wideTable({{"对照", {"10.2", "9.8", "10.5", "10.1", "9.9", "10.3"}},
                                         {"处理", {"10.6", "10.9", "10.4", "11.6", "10.2", "10.8"}}});
// The 4.9 in 处理 decides: kept, the t tests see no difference; excluded, every test does.
const ProcessingInput kOutlier = wideTable({{"对照", {"10.2", "9.8", "10.5", "10.1", "9.9", "10.3", "10.0"}},
                                            {"处理", {"10.6", "10.9", "10.4", "10.7", "10.8", "10.5", "4.9"}}});

// Strings come out without quotes and anything else as its JSON text, so number and text columns
// compare alike and a null would read as "null". The row is const, so the key must exist in it.
std::vector<std::string> column(const ResultTable& t, const char* key) {
  std::vector<std::string> out;
  for (const json& row : t.rows) out.push_back(row[key].is_string() ? row[key].get<std::string>() : row[key].dump());
  return out;
}

// Each of the 12 values is left out in turn and the test is run again on the other 11. Rows follow
// the groups and then the sheet rows, so indexes 0 to 5 are A2 to A7 and 6 to 11 are B2 to B7.
TEST(Robustness, LeaveOneOutFindsTheValuesThatFlipTheVerdict) {
  const RobustnessReport report = robustness(kFlip, {}, designOf(kFlip), "auto");
  ASSERT_EQ(report.tables.size(), 3u);
  const ResultTable& t = report.tables[0];
  EXPECT_EQ(t.id, "leave-one-out");
  EXPECT_EQ(t.title, "逐个去掉数据点");
  std::vector<std::string> labels;
  for (const TableColumn& c : t.columns) labels.push_back(c.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"分组", "单元格", "数值", "去掉后的 P", "去掉后", "结论改变"}));
  EXPECT_EQ(t.columns[2].digits, 1);
  EXPECT_EQ(column(t, "cell"), (std::vector<std::string>{"A2", "A3", "A4", "A5", "A6", "A7", "B2", "B3", "B4", "B5", "B6", "B7"}));
  EXPECT_EQ(column(t, "p"), (std::vector<std::string>{"0.028", "0.042", "0.017", "0.032", "0.039", "0.024", "0.053", "0.072",
                                                      "0.036", "0.027", "0.019", "0.067"}));
  EXPECT_EQ(column(t, "verdict"), (std::vector<std::string>{"显著", "显著", "显著", "显著", "显著", "显著", "不显著", "不显著",
                                                            "显著", "显著", "显著", "不显著"}));
  // Marked just where the verdict differs from that on all values. The full data are significant
  // at 0.027, so the marks fall on the rows with 0.053, 0.072 and 0.067, the 3 that the note
  // counts.
  EXPECT_EQ(column(t, "changed"), (std::vector<std::string>{"", "", "", "", "", "", "是", "是", "", "", "", "是"}));
  EXPECT_EQ(t.rows[6]["value"], 10.6);
  EXPECT_EQ(*t.note,
            "检验：Welch t 检验。全部数据的 P = 0.027（显著，以 0.05 为界）。12 个值里，去掉任何一个会改变结论的有 3 个。结论依赖于个别值："
            "这说明证据不强，不说明该去掉哪个值。");
}

// With six values in each group Student's and Welch's t are equal; Welch's has fewer degrees of
// freedom, which is why its p is 0.027 and Student's 0.021. The different p shows that the
// requested test really ran.
TEST(Robustness, LeaveOneOutUsesTheStyleTestWhenItSuits) {
  EXPECT_TRUE(robustness(kFlip, {}, designOf(kFlip), "student").tables[0].note->starts_with(
      "检验：Student t 检验。全部数据的 P = 0.021（显著"));
  // A paired test does not suit two independent groups: the design's first option stands in.
  EXPECT_TRUE(robustness(kFlip, {}, designOf(kFlip), "pairedt").tables[0].note->starts_with("检验：Welch t 检验。"));
}

// A single group leaves nothing to compare, so both tables are empty, but the report is still
// made. With no alternatives there are no verdicts that could differ, and the caveat takes its
// agreeing form.
TEST(Robustness, WithoutASuitableTestThereIsNoLeaveOneOut) {
  const ProcessingInput one = wideTable({{"对照", {"1", "2", "3"}}});
  const RobustnessReport report = robustness(one, {}, designOf(one), "auto");
  EXPECT_EQ(*report.tables[0].note, "这份数据没有相配的检验。");
  EXPECT_TRUE(report.tables[0].rows.empty());
  EXPECT_TRUE(report.tables[1].rows.empty());
  EXPECT_EQ(report.caveats[3], "各种分析选择给出了同样的结论。");
}

TEST(Robustness, AlternativesCrossRulesWithTests) {
  // The user's own exclusion rule is replaced, other steps stay.
  const std::vector<ProcessingStep> steps = {step(R"({"kind":"exclude-rule","rule":"iqr"})")};
  // The first three rows show 7 / 7. Had the user's iqr step stayed in force there, they would
  // read 7 / 6, because that rule drops the 4.9.
  const RobustnessReport report = robustness(kOutlier, steps, designOf(kOutlier), "auto");
  const ResultTable& t = report.tables[1];
  EXPECT_EQ(t.id, "alternatives");
  EXPECT_EQ(t.title, "换一种排除规则或检验");
  const std::string welch = "Welch t 检验";
  const std::string student = "Student t 检验";
  const std::string mw = "Mann–Whitney U 检验";
  // The rule is the outer loop and the test the inner one: four rules with three tests each give
  // 12 rows, so row 3 * rule + test holds one combination.
  EXPECT_EQ(column(t, "rule"), (std::vector<std::string>{"不排除", "不排除", "不排除", "Grubbs 法", "Grubbs 法", "Grubbs 法",
                                                         "ROUT 法", "ROUT 法", "ROUT 法", "1.5 倍四分位距", "1.5 倍四分位距",
                                                         "1.5 倍四分位距"}));
  EXPECT_EQ(column(t, "test"), (std::vector<std::string>{welch, student, mw, welch, student, mw, welch, student, mw, welch,
                                                         student, mw}));
  EXPECT_EQ(column(t, "n"), (std::vector<std::string>{"7 / 7", "7 / 7", "7 / 7", "7 / 6", "7 / 6", "7 / 6", "7 / 6", "7 / 6",
                                                      "7 / 6", "7 / 6", "7 / 6", "7 / 6"}));
  // Without exclusion the 4.9 inflates the spread that both t tests divide by, giving 0.742 and
  // 0.736. Mann–Whitney sees it only as the lowest rank and still reaches 0.047.
  EXPECT_EQ(column(t, "p"), (std::vector<std::string>{"0.742", "0.736", "0.047", "0.0009", "0.001", "0.007", "0.0009", "0.001",
                                                      "0.007", "0.0009", "0.001", "0.007"}));
  // Rows 0 and 2 share the rule and differ in the test alone. One such disagreement anywhere in
  // the table is enough for the caveat about sensitive conclusions.
  EXPECT_EQ(column(t, "verdict")[0], "不显著");
  EXPECT_EQ(column(t, "verdict")[2], "显著");
  EXPECT_EQ(report.caveats[3],
            "不同的分析选择给出了不同的结论。写论文时应当如实报告用的是哪一种、为什么，并说明结论对这一选择敏感。");
}

TEST(Robustness, AgreeingChoicesSayThatTheConclusionHolds) {
  const RobustnessReport report = robustness(kFlip, {}, designOf(kFlip), "auto");
  // Only the quartile rule removes a value here, leaving 6 / 5. Its Welch p of 0.027 equals the
  // leave-one-out p for B5, the 11.6. All 12 p values stay below 0.05, so the choices agree.
  EXPECT_EQ(column(report.tables[1], "p"), (std::vector<std::string>{"0.027", "0.021", "0.025", "0.027", "0.021", "0.025",
                                                                     "0.027", "0.021", "0.025", "0.027", "0.024", "0.044"}));
  EXPECT_EQ(column(report.tables[1], "n")[9], "6 / 5");
  EXPECT_EQ(report.caveats, (std::vector<std::string>{
                                "这一页只出报告，不改数据，也不生成数据。",
                                "效应量是从现有这批数据估的，样本小的时候往往偏大，所以算出的 n 偏乐观。",
                                "补样要先定好补到多少再做，做完按原定方案分析一次。边补边看、看到显著就停，会把假阳性率抬到远高于 5%。",
                                "各种分析选择给出了同样的结论。",
                            }));
}

TEST(Robustness, SampleSizeFromTheObservedEffect) {
  // d = 0.61667 / 0.39094 = 1.5773985274; 2 (1.959964 + 0.841621)^2 / d^2 + 1 = 7.31: 8 per group, 2 short.
  ProcessingInput in = kFlip;
  in.groups.push_back("空白");
  // Copying the last observation keeps its value of 10.8 and its valid state, so the new group
  // holds one usable number and no spread can be worked out from it.
  Observation blank = in.observations.back();
  blank.ref = "C2";
  blank.col = 2;
  blank.group = "空白";
  in.observations.push_back(blank);
  const RobustnessReport report = robustness(in, {}, designOf(in), "auto");
  const ResultTable& t = report.tables[2];
  EXPECT_EQ(t.id, "sample-size");
  EXPECT_EQ(t.title, "补样估计");
  // The control is compared with each other group, so three groups give two rows.
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0]["comparison"], "对照 对 处理");
  EXPECT_EQ(t.rows[0]["n"], "6 / 6");
  EXPECT_NEAR(t.rows[0]["d"].get<double>(), 1.5773985274, 1e-10);
  EXPECT_EQ(t.rows[0]["needed"], 8);
  EXPECT_EQ(t.rows[0]["short"], 2);
  // One value cannot give a spread: the cells stay empty.
  EXPECT_EQ(t.rows[1]["comparison"], "对照 对 空白");
  EXPECT_EQ(t.rows[1]["n"], "6 / 1");
  EXPECT_TRUE(t.rows[1]["d"].is_null());
  EXPECT_TRUE(t.rows[1]["needed"].is_null());
}

// Each value has its own row even in a paired design, so four pairs give eight rows. The pair
// differences are 1, 2, 2 and 3; leaving out A2 or B2 removes the same difference, 1, and rows 0
// and 4 must therefore agree.
TEST(Robustness, PairedLeaveOneOutDropsThePartner) {
  ProcessingInput in = wideTable({{"前", {"1", "2", "3", "4"}}, {"后", {"2", "4", "5", "7"}}});
  DatasetDesign design = designOf(in);
  design.paired = true;
  const RobustnessReport report = robustness(in, {}, design, "auto");
  const ResultTable& t = report.tables[0];
  EXPECT_TRUE(t.note->starts_with("检验：配对 t 检验。"));
  ASSERT_EQ(t.rows.size(), 8u);
  // Dropping a pair from either side gives the same p.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(t.rows[i]["p"], t.rows[i + 4]["p"]);
}

}  // namespace
}  // namespace tsy::measured
