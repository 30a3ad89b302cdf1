/*
 * Checks the sheets by row and cell position, without writing a workbook file. The first test
 * traces one marked table through the whole layout, the next covers the log and provenance sheets
 * with no tables present, and the last two cover the English wording and the sheet names. All
 * share the same six provenance lines, so expected head lines can be read off that list.
 */
#include "engine/export/export_workbook.h"

#include <gtest/gtest.h>

namespace tsy {
namespace {

using nlohmann::json;

// Order matters: index 1 and index 4 end up in the head line of each table sheet, and the full
// list becomes the provenance sheet.
const std::vector<std::string> kLines = {"模拟数据，非实验结果 · SIMULATED", "用途：教学演示", "模块：校准图（foundation），算法 v0.1.0",
                                         "种子：FD-2026-0001", "校验码：7K2M-Q9XA", "Tessaly 0.1.0"};

std::string text(const WorkbookCell& c) { return std::get<std::string>(c.v); }

TEST(ExportWorkbook, TableSheetsCarryProvenanceLegendHeaderMarksAndNote) {
  ResultTable t;
  t.id = "spots";
  t.title = "光斑读数";
  t.note = "ROI 说明";
  t.columns = {{"id", "编号", std::nullopt, 0}, {"x", "x", "px", 1}, {"tag", "标签", std::nullopt, std::nullopt}};
  // The second row covers both ways to an empty cell: x is missing altogether, tag is present but
  // null.
  t.rows = {json{{"id", 1}, {"x", 10.25}, {"tag", "a"}}, json{{"id", 2}, {"tag", nullptr}}};
  // Rows count from 0. The three marks cover a known mark on a filled cell, a known mark on a
  // missing value and a name that maps to no look.
  t.marks = {{0, "x", "manual"}, {1, "x", "locked"}, {1, "tag", "bogus"}};
  const std::vector<ResultTable> tables = {t};
  const auto sheets = exportWorkbook(tables, {}, kLines);
  ASSERT_EQ(sheets.size(), 3u);
  const WorkbookSheet& s = sheets[0];
  EXPECT_EQ(s.name, "光斑读数");
  // Head line, legend, empty row, header, two data rows, empty row and note make eight.
  ASSERT_EQ(s.rows.size(), 8u);
  ASSERT_EQ(s.rows[0].size(), 1u);
  EXPECT_EQ(text(s.rows[0][0]), "模拟数据，非实验结果 · SIMULATED　|　用途：教学演示　|　校验码：7K2M-Q9XA");
  EXPECT_EQ(s.rows[0][0].look, CellLook::Note);
  ASSERT_EQ(s.rows[1].size(), 4u);  // legend, because the table has marks
  EXPECT_EQ(text(s.rows[1][0]), "图例");
  EXPECT_EQ(s.rows[1][3].look, CellLook::Both);
  EXPECT_TRUE(s.rows[2].empty());
  ASSERT_EQ(s.rows[3].size(), 4u);
  EXPECT_EQ(text(s.rows[3][1]), "x (px)");
  EXPECT_EQ(text(s.rows[3][3]), "data_origin");
  for (const auto& cell : s.rows[3]) EXPECT_EQ(cell.look, CellLook::Header);
  // The stored value stays 10.25 although the column asks for one decimal: digits travels beside
  // the number and does not round it.
  EXPECT_EQ(std::get<double>(s.rows[4][1].v), 10.25);
  EXPECT_EQ(s.rows[4][1].digits, 1);
  EXPECT_EQ(s.rows[4][1].look, CellLook::Manual);
  EXPECT_FALSE(s.rows[4][2].digits.has_value());  // a text keeps no decimals
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.rows[5][1].v));
  EXPECT_EQ(s.rows[5][1].look, CellLook::Locked);  // an empty marked cell keeps its look
  EXPECT_EQ(s.rows[5][2].look, CellLook::Plain);   // an unknown mark is plain
  EXPECT_EQ(text(s.rows[5][3]), "simulated");
  EXPECT_TRUE(s.rows[6].empty());
  EXPECT_EQ(text(s.rows[7][0]), "ROI 说明");
  EXPECT_EQ(s.rows[7][0].look, CellLook::Note);
}

TEST(ExportWorkbook, ChangeLogAndProvenanceSheets) {
  const std::vector<ChangeLine> history = {{"2026-01-31 08:15", "改了均值"}};
  // Both passes expect two log rows, the header plus either the one change or the placeholder.
  // Only the content of the second row tells them apart.
  for (const bool withHistory : {false, true}) {
    const auto sheets = exportWorkbook({}, withHistory ? std::span<const ChangeLine>(history) : std::span<const ChangeLine>(),
                                       kLines);
    ASSERT_EQ(sheets.size(), 2u);
    const WorkbookSheet& log = sheets[0];
    EXPECT_EQ(log.name, "变更记录");
    ASSERT_EQ(log.rows.size(), 2u);
    EXPECT_EQ(text(log.rows[0][0]), "时间");
    EXPECT_EQ(log.rows[0][1].look, CellLook::Header);
    if (withHistory) {
      EXPECT_EQ(text(log.rows[1][1]), "改了均值");
    } else {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(log.rows[1][0].v));
      EXPECT_EQ(text(log.rows[1][1]), "没有记录到变更");
      EXPECT_EQ(log.rows[1][1].look, CellLook::Note);
    }
    const WorkbookSheet& source = sheets[1];
    EXPECT_EQ(source.name, "来源说明");
    ASSERT_EQ(source.rows.size(), kLines.size());
    EXPECT_EQ(source.rows[0][0].look, CellLook::Header);
    EXPECT_EQ(source.rows[5][0].look, CellLook::Plain);
    EXPECT_EQ(text(source.rows[5][0]), "Tessaly 0.1.0");
  }
}

TEST(ExportWorkbook, EnglishSheetsKeepTheStatementBilingual) {
  const ResultTable marked{"t", "Data", std::nullopt, {{"v", "Value", std::nullopt, 1}}, {{{"v", 1.0}}}, {{0, "v", "manual"}}};
  // The span views the single local table directly, so marked has to outlive the call.
  const auto sheets = exportWorkbook(std::span<const ResultTable>(&marked, 1), {}, kLines, Language::En);
  ASSERT_EQ(sheets.size(), 3u);
  // Only the fixed statement gains an English half; the purpose and check code lines are passed
  // through exactly as given, here in Chinese.
  EXPECT_EQ(text(sheets[0].rows[0][0]), "模拟数据，非实验结果 · SIMULATED / Simulated data, not experimental results | " +
                                            kLines[1] + " | " + kLines[4]);
  EXPECT_EQ(text(sheets[0].rows[1][0]), "Legend");
  EXPECT_EQ(text(sheets[0].rows[1][3]), "Manually edited and locked");
  EXPECT_EQ(sheets[1].name, "Change log");
  EXPECT_EQ(text(sheets[1].rows[0][1]), "What changed");
  EXPECT_EQ(text(sheets[1].rows[1][1]), "No changes recorded");
  EXPECT_EQ(sheets[2].name, "Provenance");
}

TEST(ExportWorkbook, TitlesAlikeAndSlashesGiveValidSheetNames) {
  ResultTable t;
  t.title = "剂量/反应：一二三四五六七八九十一二三四五六七八九十一二三四五";
  const std::vector<ResultTable> tables = {t, t};
  const auto sheets = exportWorkbook(tables, {}, kLines);
  // The sheets themselves keep the raw title; cleaning happens in workbookSheetNames. The title
  // has 31 characters, the most Excel allows, so the first name only swaps the slash for a space.
  // The second is cut to 28 characters before " 2" is added, which gives 30.
  const auto names = workbookSheetNames(sheets);
  EXPECT_EQ(names[0], "剂量 反应：一二三四五六七八九十一二三四五六七八九十一二三四五");
  EXPECT_EQ(names[1], "剂量 反应：一二三四五六七八九十一二三四五六七八九十一二 2");
}

}  // namespace
}  // namespace tsy
