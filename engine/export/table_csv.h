// Result tables as CSV files: the provenance comment line, the header with units, one line
// per row, every line ending in the data_origin column.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/catalogue/result_table.h"

namespace tsy {

// The benchmarked instrument named in a CSV's comment line.
struct CsvInstrument {
  std::string vendor;
  std::string model;
};

// Where a simulated table came from, as its CSV's first line states it.
struct CsvProvenance {
  std::string purposeLabel;  // Chinese label
  std::string seedCode;
  std::string moduleId;
  std::string algoVersion;
  std::string checkCode;
  std::string deviceSn;
  std::optional<CsvInstrument> instrument;
};

// The comment line without its "# ": the provenance items joined by "; ", ending in "table=".
std::string csvProvenanceLine(const CsvProvenance& provenance, std::string_view tableTitle);

// The text of one cell: empty for nothing or a non-finite number, fixed decimals with
// digits, else the shortest form; texts are quoted when needed and a text that a
// spreadsheet would take for a formula gets a leading apostrophe.
std::string csvCell(const nlohmann::json& value, std::optional<int> digits);

// The CSV file's text: byte-order mark, CRLF line ends, a final CRLF. Mime "text/csv".
std::string writeTableCsv(const ResultTable& table, const CsvProvenance& provenance);

}  // namespace tsy
