/*
 * Turns a result table into CSV text whose first line states the provenance and whose rows each
 * end in "simulated". writeTableCsv drives the rest: it writes the comment line, then the header,
 * then one cell per column and row through csvCell. Texts in header and cells pass through one
 * quoting step, while items of the comment line are cleaned of line breaks instead.
 */
#include "engine/export/table_csv.h"

#include <cmath>

#include "engine/provenance/marks.h"
#include "engine/text/number_text.h"

namespace tsy {

namespace {

// Items of the comment line must not break it or add items of their own.
std::string commentItem(std::string_view text, bool semicolons) {
  std::string out(text);
  for (char& c : out) {
    // Each character is replaced by one space, so CR LF leaves two spaces.
    if (c == '\r' || c == '\n' || (semicolons && c == ';')) c = ' ';
  }
  return out;
}

std::string quoted(std::string text) {
  // A leading =, +, -, @, tab or CR makes spreadsheets evaluate the cell: keep it as text.
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t' ||
                        text[0] == '\r')) {
    // The apostrophe goes in before the quoting test, so it ends up inside the quotes: CR followed
    // by x becomes "'CR x" as one quoted cell.
    text.insert(text.begin(), '\'');
  }
  // Quotes are added only for a comma, quote, CR or LF; inner quotes are doubled, so a"b,c becomes
  // "a""b,c".
  if (text.find_first_of("\",\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string headerLabel(const TableColumn& column) {
  return column.unit ? column.label + " (" + *column.unit + ")" : column.label;
}

}  // namespace

std::string csvProvenanceLine(const CsvProvenance& p, std::string_view tableTitle) {
  std::string line = "data_origin=simulated; ";
  line += marks::kStatementZh;
  line += "; purpose=" + commentItem(p.purposeLabel, false);
  line += "; module=" + commentItem(p.moduleId, false);
  line += "; algo=" + commentItem(p.algoVersion, false);
  line += "; seed=" + commentItem(p.seedCode, false);
  line += "; check=" + commentItem(p.checkCode, false);
  line += "; device_sn=" + commentItem(p.deviceSn, false);
  // Without an instrument the whole item is left out rather than written empty.
  if (p.instrument) line += "; instrument=" + commentItem(p.instrument->vendor + " " + p.instrument->model, true);
  line += "; table=" + commentItem(tableTitle, false);
  return line;
}

// Numbers never reach quoted, so -3.5 keeps its minus sign without an apostrophe, while the text
// "-x" gets one.
std::string csvCell(const nlohmann::json& value, std::optional<int> digits) {
  if (value.is_null()) return {};
  if (value.is_number()) {
    const double x = value.get<double>();
    if (!std::isfinite(x)) return {};
    return digits ? fixedText(x, *digits) : numberText(x);
  }
  if (value.is_string()) return quoted(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  // Arrays and objects are written as their JSON text, which is quoted once it holds a comma or a
  // quote.
  return quoted(value.dump());
}

std::string writeTableCsv(const ResultTable& table, const CsvProvenance& provenance) {
  static constexpr std::string_view kEnd = "\r\n";
  std::string out = "\xEF\xBB\xBF# ";
  out += csvProvenanceLine(provenance, table.title);
  out += kEnd;
  for (const TableColumn& column : table.columns) {
    out += quoted(headerLabel(column));
    // Every column label is followed by a comma because data_origin always comes last.
    out.push_back(',');
  }
  out += "data_origin";
  out += kEnd;
  for (const nlohmann::json& row : table.rows) {
    for (const TableColumn& column : table.columns) {
      if (row.is_object()) {
        const auto it = row.find(column.key);
        if (it != row.end()) out += csvCell(*it, column.digits);
      }
      // The comma is written even when the row is no object or lacks the key, so later cells stay
      // under their headers.
      out.push_back(',');
    }
    out += "simulated";
    out += kEnd;
  }
  return out;
}

}  // namespace tsy
