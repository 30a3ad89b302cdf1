// How a sheet's columns look before any of them is read as data: the header row, the share of
// numbers per column, what a header names (group, sample id, index, unit) and its unit suffix.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "measured/table_types.h"

namespace tsy::measured {

// ASCII letters lowered; other bytes (Chinese included) kept as they are.
std::string asciiLower(std::string_view text);

// The text of a cell; empty outside the sheet's rows or a row's cells.
std::string_view cellText(const Sheet& sheet, std::size_t row, std::size_t col);

// The widest row's cell count.
std::size_t columnCount(const Sheet& sheet);

// At least two rows, and at least half of the first row's non-empty cells are not values.
bool hasHeaderRow(const Sheet& sheet);

// Per column up to the widest row: header text, filled cells below the header (not missing)
// and the share of them that are numbers or non-detects.
std::vector<ColumnProfile> profileColumns(const Sheet& sheet, bool header);

// A column as ingest sees it, from one pass over the data rows.
struct ColumnScan {
  ColumnProfile profile;
  bool countsUp = false;     // at least 3 numbers, all whole, each 1 or one more than the one before
  std::size_t distinct = 0;  // distinct non-empty texts, counted up to kDistinctCounted
};
inline constexpr std::size_t kDistinctCounted = 25;
std::vector<ColumnScan> scanColumns(const Sheet& sheet, bool header);

// Header words: the grouping pattern (组, treat, dose, time …), the sample-id pattern ("id" as a
// word ending, 样本, sample, mouse …) and index columns (序号, #, rep …).
bool isGroupHeader(std::string_view header);
bool isIdHeader(std::string_view header);
bool isIndexHeader(std::string_view header);
// A header naming a unit column: starting with "unit" or containing 单位.
bool isUnitHeader(std::string_view header);

// "体重 (g)" → name "体重", unit "g". Round, full-width round and square brackets; a unit of
// 1–16 characters and a non-empty name, else the whole header is the name.
struct HeaderParts {
  std::string name;
  std::string unit;
};
HeaderParts splitHeaderUnit(std::string_view header);

}  // namespace tsy::measured
