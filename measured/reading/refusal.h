// Recognising a table that this tool exported as simulated data: by its name, its marks
// (comment lines, a provenance sheet, a data_origin column, the sentinel serial) or a set
// of its values whose fingerprint the machine recorded at export.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measured/table_types.h"

namespace tsy::measured {

// The value-set fingerprints of one sheet: every column's numbers, and for every column
// with 2 to 40 distinct texts (header and empty text included), the numbers of each other
// column with at least 4 numbers in the rows of each text. Calls found(fingerprint) for
// each set of at least 4 numbers and stops early when it returns true; returns whether it did.
bool findSheetFingerprint(const Sheet& sheet, const std::function<bool(const std::string&)>& found);

// The same fingerprints collected (each once), for tests and tools.
std::vector<std::string> sheetFingerprints(const Sheet& sheet);

// Why the file counts as a simulated export, the first rule that holds: the "SIM_" name,
// the marks of a sheet, then (only when known is not empty) a fingerprint in known.
std::optional<std::string> refusalReason(const TableFile& file, std::span<const std::string> known);

// "这份表是本工具导出的模拟数据（{reason}），不能当作实测数据来分析。它可以用作「蓝本模拟」的输入。"
std::string refusalText(std::string_view reason);

}  // namespace tsy::measured
