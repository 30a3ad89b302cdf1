/*
 * Builds a table's JSON in two steps: withoutRows writes the columns, note and marks, then the two
 * toJson overloads add the rows, one by copy and one by move.
 */
#include "engine/catalogue/result_table.h"

namespace tsy {

namespace {

// Everything but the rows, which the callers copy or move in.
nlohmann::json withoutRows(const ResultTable& table) {
  nlohmann::json columns = nlohmann::json::array();
  for (const TableColumn& c : table.columns) {
    nlohmann::json column = {{"key", c.key}, {"label", c.label}};
    // An absent unit or digits leaves the key out instead of writing null.
    if (c.unit) column["unit"] = *c.unit;
    if (c.digits) column["digits"] = *c.digits;
    columns.push_back(std::move(column));
  }
  nlohmann::json out = {{"id", table.id}, {"title", table.title}, {"columns", std::move(columns)}};
  if (table.note) out["note"] = *table.note;
  if (!table.marks.empty()) {
    nlohmann::json marks = nlohmann::json::array();
    for (const CellMark& m : table.marks) marks.push_back({{"row", m.row}, {"key", m.key}, {"mark", m.mark}});
    out["marks"] = std::move(marks);
  }
  return out;
}

}  // namespace

nlohmann::json toJson(const ResultTable& table) {
  nlohmann::json out = withoutRows(table);
  out["rows"] = table.rows;
  return out;
}

// The row vector is left moved-from, so the caller must not read the table's rows afterwards.
nlohmann::json toJson(ResultTable&& table) {
  nlohmann::json out = withoutRows(table);
  out["rows"] = std::move(table.rows);
  return out;
}

}  // namespace tsy
