// The workbook of a simulated export: one sheet per result table with the provenance row,
// the change log, and the provenance sheet.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/catalogue/result_table.h"
#include "engine/export/xlsx_writer.h"

namespace tsy {

// One line of the change log: when and what.
struct ChangeLine {
  std::string at;
  std::string text;
};

// Sheets in order: the tables (named by title), "变更记录", "来源说明". provenanceLines are
// the provenance sheet's lines; the second (purpose) and fifth (check code) also head every
// table sheet.
std::vector<WorkbookSheet> exportWorkbook(std::span<const ResultTable> tables, std::span<const ChangeLine> history,
                                          std::span<const std::string> provenanceLines);

}  // namespace tsy
