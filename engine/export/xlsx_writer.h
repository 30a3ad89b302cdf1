// A minimal SpreadsheetML workbook (ECMA-376) with inline strings, the cell looks of the
// exports (header, manual, locked, note ...), number formats by decimals and column widths.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tsy {

// How a cell is styled; the order is the order of the workbook's cell formats.
enum class CellLook { Plain, Header, Manual, Locked, Both, Note, Excluded, Imputed };

// One cell: nothing, a number (written with its full value) or a text.
struct WorkbookCell {
  std::variant<std::monostate, double, std::string> v;
  std::optional<int> digits;  // decimals shown for a number
  CellLook look = CellLook::Plain;
};

// A sheet as given to the writer; names are made valid and unique when written.
struct WorkbookSheet {
  std::string name;
  std::vector<std::vector<WorkbookCell>> rows;
};

WorkbookCell textCell(std::string text, CellLook look = CellLook::Plain);
WorkbookCell numberCell(double value, std::optional<int> digits = std::nullopt, CellLook look = CellLook::Plain);
WorkbookCell emptyCell(CellLook look = CellLook::Plain);

// The look of a table mark ("manual", "locked", "both", "excluded", "imputed"), or nothing.
std::optional<CellLook> cellLookOfMark(std::string_view mark);

// The names the sheets are written under: forbidden characters as spaces, trimmed, at most
// 31 UTF-16 units, "Sheet{n}" when empty, unique without regard to case.
std::vector<std::string> workbookSheetNames(std::span<const WorkbookSheet> sheets);

// The workbook's package, zipped at level 6 (an empty list gives one empty sheet).
std::vector<std::uint8_t> writeXlsx(std::span<const WorkbookSheet> sheets);
std::vector<std::uint8_t> writeXlsx(std::span<const WorkbookSheet> sheets, std::chrono::system_clock::time_point at);

}  // namespace tsy
