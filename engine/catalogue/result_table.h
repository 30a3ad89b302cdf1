// ResultTable: a module's result table as shown, exported and fingerprinted.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tsy {

// One column: the row key it shows, its label, and how numbers are written.
struct TableColumn {
  std::string key;
  std::string label;
  std::optional<std::string> unit;
  std::optional<int> digits;  // without it a number is written in its shortest form
};

// A mark on one cell: "manual", "locked", "both", "excluded" or "imputed".
struct CellMark {
  std::size_t row = 0;
  std::string key;
  std::string mark;
};

// Rows are JSON objects from column key to a number, a text, or nothing (a missing key or null).
struct ResultTable {
  std::string id;
  std::string title;
  std::optional<std::string> note;
  std::vector<TableColumn> columns;
  std::vector<nlohmann::json> rows;
  std::vector<CellMark> marks;
};

// The JSON form the page and the exports read: id, title, note, columns, rows and marks.
nlohmann::json toJson(const ResultTable& table);
// The same, taking the rows over instead of copying them (large measured tables).
nlohmann::json toJson(ResultTable&& table);

}  // namespace tsy
