/*
 * Feeds hand-built sheets to the refusal rules and the fingerprint search, with no file reading in
 * between. The first tests fix which mark gives which reason and which comes first; the others fix
 * which sets of numbers are hashed and when the search runs or stops. Expected hashes come from
 * valueSetFingerprint, so the tests also hold the sheet search and that function to the same
 * result for the same numbers.
 */
#include "measured/reading/refusal.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/provenance/digests.h"

namespace tsy::measured {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Sheet sheetOf(std::string name, Rows cells, std::vector<std::string> comments = {}) {
  Sheet sheet;
  sheet.name = std::move(name);
  sheet.cells = std::move(cells);
  sheet.comments = std::move(comments);
  return sheet;
}

// Kind, hash and bytes stay at their defaults, since refusalReason reads only the name and the
// sheets.
TableFile fileOf(std::string name, std::vector<Sheet> sheets) {
  TableFile file;
  file.name = std::move(name);
  file.sheets = std::move(sheets);
  return file;
}

// Twelve rows of measured-looking data, then the given row as the 13th.
Rows withRow13(std::vector<std::string> row) {
  // Twelve equals kMarkRows in refusal.cpp: rows 0 to 11 are searched for marks, and the added row
  // at index 12 is the first one outside. The two numbers have to change together.
  Rows rows(12, {"A", "1"});
  rows.push_back(std::move(row));
  return rows;
}

TEST(Refusal, ReadsTheMarksInOrder) {
  const Rows plain = {{"组", "值"}, {"A", "1"}};
  struct Case {
    const char* what;
    TableFile file;
    std::optional<std::string> reason;
  };
  // Several rows hold two marks to fix the order, such as the serial in both a comment and a cell,
  // where the comment wins. The provenance sheet carries its mark in row 13 because that sheet is
  // searched to its end, and its SIMULATED test minds the case. In the data_origin column the row
  // with a single cell is too short and is skipped, while a "simulated" beside that column, not in
  // it, does not count.
  const Case cases[] = {
      {"SIM_ name", fileOf("SIM_plot.csv", {sheetOf("数据", plain)}), "文件名以 SIM_ 开头（SIM_plot.csv）"},
      {"sim_ in any case", fileOf("sim_x.xlsx", {sheetOf("数据", plain)}), "文件名以 SIM_ 开头（sim_x.xlsx）"},
      {"SIM_ inside the name", fileOf("my_SIM_x.csv", {sheetOf("数据", plain)}), std::nullopt},
      {"data_origin comment", fileOf("a.csv", {sheetOf("数据", plain, {"# seed=1; Data_Origin  =  SIMULATED"})}),
       "文件首行注明了 data_origin=simulated"},
      {"statement comment", fileOf("a.csv", {sheetOf("数据", plain, {"# 模拟数据，非实验结果 · SIMULATED"})}),
       "文件首行注明了 data_origin=simulated"},
      {"measured origin", fileOf("a.csv", {sheetOf("数据", plain, {"# data_origin=measured", "# simulated"})}),
       std::nullopt},
      {"sentinel in a comment", fileOf("a.csv", {sheetOf("数据", {{"x", "SN900731"}}, {"# device_sn=SN900731"})}),
       "文件头含模拟哨兵设备序列号 SN900731"},
      {"provenance sheet", fileOf("a.xlsx", {sheetOf("数据", plain), sheetOf("来源说明", withRow13({"模拟数据"}))}),
       "工作簿里有本工具的「来源说明」工作表"},
      {"provenance sheet without the mark", fileOf("a.xlsx", {sheetOf("来源说明", {{"simulated"}})}), std::nullopt},
      {"data_origin column",
       fileOf("a.csv", {sheetOf("数据", {{"x", "Data_Origin"}, {"1", "x"}, {"2"}, {"3", "SIMULATED"}})}),
       "表里有 data_origin 列，取值为 simulated"},
      {"data_origin column below row 12", fileOf("a.csv", {sheetOf("数据", withRow13({"data_origin", "simulated"}))}),
       std::nullopt},
      {"data_origin without simulated",
       fileOf("a.csv", {sheetOf("数据", {{"data_origin"}, {"measured"}, {"", "simulated"}})}), std::nullopt},
      {"statement cell", fileOf("a.csv", {sheetOf("数据", {{"说明：模拟数据，非实验结果"}, {"1"}})}),
       "表里写着「模拟数据，非实验结果」"},
      {"statement below row 12", fileOf("a.csv", {sheetOf("数据", withRow13({"模拟数据，非实验结果"}))}), std::nullopt},
      {"sentinel cell", fileOf("a.csv", {sheetOf("数据", {{"仪器", "QX-1 SN900731"}})}),
       "表内含模拟哨兵设备序列号 SN900731"},
      {"sentinel below row 12", fileOf("a.csv", {sheetOf("数据", withRow13({"SN900731"}))}), std::nullopt},
      {"the name comes first", fileOf("SIM_a.csv", {sheetOf("数据", plain, {"# data_origin=simulated"})}),
       "文件名以 SIM_ 开头（SIM_a.csv）"},
      {"comments before cells", fileOf("a.csv", {sheetOf("数据", {{"模拟数据，非实验结果"}}, {"# SN900731"})}),
       "文件头含模拟哨兵设备序列号 SN900731"},
      {"sheets in order",
       fileOf("a.xlsx", {sheetOf("一", {{"SN900731"}}), sheetOf("二", {{"data_origin"}, {"simulated"}})}),
       "表内含模拟哨兵设备序列号 SN900731"},
  };
  // With an empty known list the search for fingerprints is skipped, so a reason can come only
  // from the name or a mark.
  for (const Case& c : cases) EXPECT_EQ(refusalReason(c.file, {}), c.reason) << c.what;
}

TEST(Refusal, RefusalText) {
  EXPECT_EQ(refusalText("表里写着「模拟数据，非实验结果」"),
            "这份表是本工具导出的模拟数据（表里写着「模拟数据，非实验结果」），不能当作实测数据来分析。"
            "它可以用作「蓝本模拟」的输入。");
}

TEST(Refusal, FingerprintsWholeColumnsAndTheRowsOfEachKeyText) {
  // 组 and 重复 act as keys. Group A takes 1, 2, 3, 4 from 值 and 1, 2, 3, 1 from 重复; group B takes
  // the other halves; with the two whole columns that makes six sets. 组 itself has no numbers and
  // gives none. 8.50 is hashed as the number 8.5, not as the cell's text.
  const Sheet sheet = sheetOf("数据", {{"组", "值", "重复"},
                                       {"A", "1", "1"},
                                       {"A", "2", "2"},
                                       {"A", "3", "3"},
                                       {"A", "4", "1"},
                                       {"B", "5", "2"},
                                       {"B", "6", "3"},
                                       {"B", "7", "1"},
                                       {"B", "8.50", "2"}});
  // The numbers column is a key too (9 texts), but none of its texts has 4 rows; neither has
  // any text of 重复 (3 rows each at most).
  const std::set<std::string> expected = {
      *valueSetFingerprint({1, 2, 3, 4, 5, 6, 7, 8.5}),
      *valueSetFingerprint({1, 2, 3, 1, 2, 3, 1, 2}),
      *valueSetFingerprint({1, 2, 3, 4}),
      *valueSetFingerprint({5, 6, 7, 8.5}),
      *valueSetFingerprint({1, 2, 3, 1}),
      *valueSetFingerprint({2, 3, 1, 2}),
  };
  const std::vector<std::string> found = sheetFingerprints(sheet);
  // Compared as sets, because the fingerprints come back ordered by hash. The expected numbers are
  // listed in row order, so 2, 3, 1, 2 must hash like the sorted 1, 2, 2, 3.
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
}

TEST(Refusal, RepeatedValuesKeepTheirCount) {
  Rows rows = {{"k", "v"}};
  // Seven is no power of two, so the doubling copy ends with a partial step: "2.5," grows from 4
  // to 8 to 16 bytes, and then only 12 more are copied to reach 28.
  for (int i = 0; i < 7; ++i) rows.push_back({"A", "2.5"});
  for (int i = 0; i < 4; ++i) rows.push_back({"B", "-1"});
  // This A row stands apart from the others, yet its 3 must join the seven 2.5s in A's set.
  rows.push_back({"A", "3"});
  const std::vector<std::string> found = sheetFingerprints(sheetOf("数据", rows));
  const std::set<std::string> expected = {*valueSetFingerprint({2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, -1, -1, -1, -1, 3}),
                                          *valueSetFingerprint({2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 3}),
                                          *valueSetFingerprint({-1, -1, -1, -1})};
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
}

TEST(Refusal, KeyColumnsHoldTwoToFortyTexts) {
  // Labels with four rows each; the header counts as one more text.
  auto sheetWith = [](int labels) {
    Rows rows = {{"label", "value"}};
    // Labels take turns, so with 39 of them g0 gets 0, 39, 78 and 117. The value column has more
    // than 40 distinct texts and is therefore no key itself.
    for (int i = 0; i < labels * 4; ++i) rows.push_back({"g" + std::to_string(i % labels), std::to_string(i)});
    return sheetOf("数据", rows);
  };
  // With the header there are exactly 40 texts, the most a key may have. The header's own row
  // holds no number and adds no set.
  EXPECT_EQ(sheetFingerprints(sheetWith(39)).size(), 40u);  // whole column and 39 labels
  EXPECT_EQ(sheetFingerprints(sheetWith(40)).size(), 1u);   // 41 texts: not a key
  // One text (a constant column without header) splits nothing.
  const Sheet constant = sheetOf("数据", {{"x", "1"}, {"x", "2"}, {"x", "3"}, {"x", "4"}});
  // The one set is the whole second column. That column is a key with four texts, but the first
  // column has no numbers to split.
  EXPECT_EQ(sheetFingerprints(constant).size(), 1u);
}

TEST(Refusal, FingerprintTestRunsOnlyWithAKnownList) {
  // Group A has just the four numbers a set needs; B has one and gives none.
  const TableFile file = fileOf(
      "a.csv", {sheetOf("数据", {{"组", "值"}, {"A", "0.5"}, {"A", "1.25"}, {"A", "2"}, {"A", "3"}, {"B", "9"}})});
  const std::vector<std::string> unrelated = {std::string(64, 'a'), "img:0000000000000000"};
  // Holds the numbers of group A only, in descending order, so the match must come from the split
  // by 组 and not from the whole column, which also contains 9.
  const std::vector<std::string> known = {std::string(64, 'a'), *valueSetFingerprint({3, 2, 1.25, 0.5})};
  EXPECT_EQ(refusalReason(file, {}), std::nullopt);
  EXPECT_EQ(refusalReason(file, unrelated), std::nullopt);
  EXPECT_EQ(refusalReason(file, known), "其中一组数值与本机导出过的一份模拟数据完全相同");
}

TEST(Refusal, FingerprintSearchStopsAtTheFirstMatch) {
  // Both columns give a whole-column set, so a search that went on after the first match would
  // call back twice.
  const Sheet sheet = sheetOf("数据", {{"1", "5"}, {"2", "6"}, {"3", "7"}, {"4", "8"}});
  int calls = 0;
  // The callback accepts its first call only, and the count then shows that no further set was
  // offered.
  EXPECT_TRUE(findSheetFingerprint(sheet, [&calls](const std::string&) { return ++calls == 1; }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tsy::measured
