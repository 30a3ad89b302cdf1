// Loading an imported table file: size checks, SHA-256, XLSX or delimited text, and the
// decision whether it is a simulated export that must not be analysed as measured data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "measured/table_types.h"

namespace tsy::measured {

// The received file name with control characters as spaces, at most 200 UTF-16 units
// (never splitting a character), "未命名" when empty.
std::string cleanTableName(std::string_view name);

// "csv" for names ending in .csv, .tsv or .txt (any case), otherwise "text"; workbooks are "xlsx".
std::string textTableKind(std::string_view name);

// Reads the file whole. Fails (Failure) with the user's message: "文件是空的", "文件超过 20 MB，
// 这个工具不处理这么大的表", "旧版 .xls 格式读不了，请另存为 .xlsx 或 .csv", the workbook
// messages of readXlsx, "没有读到任何数据行". A simulated export is returned with `refused`.
TableFile loadTable(std::string_view name, std::span<const std::uint8_t> bytes, std::span<const std::string> known);

}  // namespace tsy::measured
