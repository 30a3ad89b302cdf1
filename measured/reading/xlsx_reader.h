// XLSX workbooks read into sheets of trimmed text cells: shared and inline strings,
// booleans, numbers and dates as their stored text, sheets in workbook order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "measured/table_types.h"

namespace tsy::measured {

// How much of a workbook is read.
struct XlsxLimits {
  // Largest ZIP part read (its inflated size); larger worksheet parts are left out.
  std::uint64_t partBytes = 62914560;  // 60 MB
  // What one workbook may take: the inflated parts read, and separately everything kept
  // (shared strings and cells). A full 20,000 x 400 sheet fits.
  std::uint64_t workbookBytes = 335544320;  // 320 MB
};

// The sheets of the workbook that could be read. Fails (Failure) with
// "这不是有效的 .xlsx 文件" for a damaged container, malformed XML or any DOCTYPE,
// "这个 .xlsx 文件里没有工作簿" without xl/workbook.xml, "这个 .xlsx 文件里没有读到工作表"
// when no sheet was read, and "这个 .xlsx 文件展开后超过 320 MB，这个工具不处理这么大的工作簿"
// past the workbook's budget.
std::vector<Sheet> readXlsx(std::span<const std::uint8_t> bytes, const XlsxLimits& limits = {});

}  // namespace tsy::measured
