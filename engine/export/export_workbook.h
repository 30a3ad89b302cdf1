// The workbook of a simulated export: one sheet per result table with the provenance row,
// the change log, and the provenance sheet.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/language.h"
#include "engine/catalogue/result_table.h"
#include "engine/export/xlsx_writer.h"

namespace tsy {

// One line of the change log: when and what.
struct ChangeLine {
  std::string at;
  std::string text;
};

// What frames a table on its sheet: the note row above it, an optional legend row of cell
// looks, and the data_origin column simulated exports add to every row.
struct TableSheetFrame {
  std::string headLine;
  std::vector<WorkbookCell> legend;
  std::optional<std::string> originColumn;
};

// One table as a sheet named by its title: the head line, the legend, an empty row, the
// header ("label (unit)"), the rows with the looks of their marks, then the note.
WorkbookSheet resultTableSheet(const ResultTable& table, const TableSheetFrame& frame);

// Sheets in order: the tables (named by title), "变更记录", "来源说明" ("Change log",
// "Provenance" in English). provenanceLines are the provenance sheet's lines; the second
// (purpose) and fifth (check code) also head every table sheet.
std::vector<WorkbookSheet> exportWorkbook(std::span<const ResultTable> tables, std::span<const ChangeLine> history,
                                          std::span<const std::string> provenanceLines,
                                          Language lang = Language::Zh);

}  // namespace tsy
