/*
 * Turns result tables, change history and provenance lines into sheets in memory; writing the file
 * is left to others. exportWorkbook prepares one frame, adjusts its legend for each table and
 * hands it to resultTableSheet, which lays out the rows and finds each cell's look from the
 * table's marks. The log and provenance sheets follow even when their input is empty, so the
 * result holds two sheets more than there are tables.
 */
#include "engine/export/export_workbook.h"

#include <map>
#include <utility>

#include "engine/provenance/marks.h"

namespace tsy {

namespace {

constexpr std::string_view kSeparator = "　|　";  // a bar between ideographic spaces
constexpr std::string_view kSeparatorEn = " | ";

// The column's digits travel only with numbers. A null becomes an empty cell that still carries
// its look, and arrays or objects fall through to their JSON text.
WorkbookCell valueCell(const nlohmann::json& value, const TableColumn& column, CellLook look) {
  if (value.is_null()) return emptyCell(look);
  if (value.is_number()) return numberCell(value.get<double>(), column.digits, look);
  if (value.is_string()) return textCell(value.get<std::string>(), look);
  if (value.is_boolean()) return textCell(value.get<bool>() ? "true" : "false", look);
  return textCell(value.dump(), look);
}

}  // namespace

WorkbookSheet resultTableSheet(const ResultTable& table, const TableSheetFrame& frame) {
  WorkbookSheet sheet;
  sheet.name = table.title;
  auto& rows = sheet.rows;
  rows.push_back({textCell(frame.headLine, CellLook::Note)});
  // A missing legend takes no row at all, so the header sits at index 3 with a legend and at index
  // 2 without one.
  if (!frame.legend.empty()) rows.push_back(frame.legend);
  rows.emplace_back();
  std::vector<WorkbookCell> header;
  for (const TableColumn& column : table.columns) {
    header.push_back(textCell(column.unit ? column.label + " (" + *column.unit + ")" : column.label, CellLook::Header));
  }
  if (frame.originColumn) header.push_back(textCell("data_origin", CellLook::Header));
  rows.push_back(std::move(header));

  // Marks are indexed by row and column key first, so each cell below needs just one lookup. If
  // two recognised marks name the same cell, the later one wins; an unrecognised mark is not
  // entered and changes nothing.
  std::map<std::pair<std::size_t, std::string>, CellLook> looks;
  for (const CellMark& mark : table.marks) {
    if (const auto look = cellLookOfMark(mark.mark)) looks[{mark.row, mark.key}] = *look;
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const nlohmann::json& row = table.rows[r];
    std::vector<WorkbookCell> cells;
    cells.reserve(table.columns.size() + 1);
    for (const TableColumn& column : table.columns) {
      const auto look = looks.find({r, column.key});
      const CellLook l = look == looks.end() ? CellLook::Plain : look->second;
      // A row that is not an object gets its own end(), so its cells come out empty but keep the
      // look of their marks.
      const auto it = row.is_object() ? row.find(column.key) : row.end();
      cells.push_back(it == row.end() ? emptyCell(l) : valueCell(*it, column, l));
    }
    if (frame.originColumn) cells.push_back(textCell(*frame.originColumn));
    rows.push_back(std::move(cells));
  }
  if (table.note) {
    rows.emplace_back();
    rows.push_back({textCell(*table.note, CellLook::Note)});
  }
  return sheet;
}

std::vector<WorkbookSheet> exportWorkbook(std::span<const ResultTable> tables, std::span<const ChangeLine> history,
                                          std::span<const std::string> provenanceLines, Language lang) {
  const bool en = lang == Language::En;
  const auto w = [&](const char* zh, const char* english) { return std::string(en ? english : zh); };
  std::vector<WorkbookSheet> sheets;
  sheets.reserve(tables.size() + 2);
  // A list that is too short gives empty text instead of an index past the end; the separators in
  // the head line stay.
  const auto line = [&](std::size_t i) { return i < provenanceLines.size() ? provenanceLines[i] : std::string(); };
  TableSheetFrame frame;
  // The statement stays bilingual in English workbooks.
  const std::string separator(en ? kSeparatorEn : kSeparator);
  const std::string statement = en ? std::string(marks::kStatementZh) + " / " + std::string(marks::kStatementEn)
                                   : std::string(marks::kStatementZh);
  // Lines are picked by position, so reordering provenanceLines changes what heads every table
  // sheet.
  frame.headLine = statement + separator + line(1) + separator + line(4);
  frame.originColumn = "simulated";
  const std::vector<WorkbookCell> legend = {textCell(w("图例", "Legend"), CellLook::Note),
                                            textCell(w("手动修改的值", "Manually edited value"), CellLook::Manual),
                                            textCell(w("锁定的值", "Locked value"), CellLook::Locked),
                                            textCell(w("手动修改且锁定", "Manually edited and locked"), CellLook::Both)};
  for (const ResultTable& table : tables) {
    // The frame is reused across tables, so the legend has to be set or cleared each time;
    // otherwise an unmarked table would inherit the legend of the one before it.
    frame.legend = table.marks.empty() ? std::vector<WorkbookCell>{} : legend;
    sheets.push_back(resultTableSheet(table, frame));
  }

  WorkbookSheet log{w("变更记录", "Change log"), {}};
  log.rows.push_back({textCell(w("时间", "Time"), CellLook::Header), textCell(w("改了什么", "What changed"), CellLook::Header)});
  for (const ChangeLine& change : history) log.rows.push_back({textCell(change.at), textCell(change.text)});
  // The empty first cell keeps the message under the "what changed" column.
  if (history.empty()) log.rows.push_back({emptyCell(), textCell(w("没有记录到变更", "No changes recorded"), CellLook::Note)});
  sheets.push_back(std::move(log));

  WorkbookSheet source{w("来源说明", "Provenance"), {}};
  for (std::size_t i = 0; i < provenanceLines.size(); ++i) {
    source.rows.push_back({textCell(provenanceLines[i], i == 0 ? CellLook::Header : CellLook::Plain)});
  }
  sheets.push_back(std::move(source));
  return sheets;
}

}  // namespace tsy
