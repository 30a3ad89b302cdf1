/*
 * Judges a sheet's columns from their raw texts: whether the first row is a header, how numeric
 * each column is, and what its header seems to name. scanColumns does the counting in one pass
 * over the data rows, and profileColumns keeps only the profile part of its result. The header
 * tests are independent, stateless text matches on a lowered copy, so they can be called in any
 * order. Cells are classified by readCell, so a change there shifts both the header decision and
 * the numeric shares.
 */
#include "measured/ingest/sheet_profile.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/text/utf16.h"
#include "measured/ingest/cell_reading.h"

namespace tsy::measured {
namespace {

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != text.npos; });
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view cellText(const Sheet& sheet, std::size_t row, std::size_t col) {
  if (row >= sheet.cells.size() || col >= sheet.cells[row].size()) return {};
  return sheet.cells[row][col];
}

std::size_t columnCount(const Sheet& sheet) {
  std::size_t widest = 0;
  for (const auto& row : sheet.cells) widest = std::max(widest, row.size());
  return widest;
}

// Compares doubled counts to avoid fractions: with 3 filled cells, 2 invalid ones give 4 >= 3 and
// a header, while 1 gives 2 >= 3 and none. A first row that is entirely empty passes as 0 >= 0.
bool hasHeaderRow(const Sheet& sheet) {
  if (sheet.cells.size() < 2) return false;
  std::size_t filled = 0;
  std::size_t invalid = 0;
  for (const std::string& text : sheet.cells.front()) {
    if (text.empty()) continue;
    ++filled;
    if (readCell(text).kind == CellKind::invalid) ++invalid;
  }
  return 2 * invalid >= filled;
}

std::vector<ColumnScan> scanColumns(const Sheet& sheet, bool header) {
  const std::size_t columns = columnCount(sheet);
  std::vector<ColumnScan> scan(columns);
  struct Tally {
    std::size_t numeric = 0;
    std::size_t numbers = 0;
    double previous = 0;
    bool sequence = true;
    std::vector<std::string_view> texts;  // up to kDistinctCounted
  };
  std::vector<Tally> tally(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    scan[c].profile.index = c;
    if (header) scan[c].profile.header = std::string(cellText(sheet, 0, c));
  }
  for (std::size_t r = header ? 1 : 0; r < sheet.cells.size(); ++r) {
    const auto& row = sheet.cells[r];
    // Runs to this row's own length, so a short row adds nothing to the columns it lacks.
    for (std::size_t c = 0; c < row.size(); ++c) {
      Tally& t = tally[c];
      const std::string_view text = row[c];
      // The cap also bounds the linear search, which keeps the cost per cell constant on long
      // columns. The stored views point into the sheet's strings and are used only within this
      // call.
      if (!text.empty() && t.texts.size() < kDistinctCounted &&
          std::find(t.texts.begin(), t.texts.end(), text) == t.texts.end()) {
        t.texts.push_back(text);
      }
      const CellReading reading = readCell(text);
      // Comes after the distinct count, so a non-empty text that reads as missing still counts as
      // distinct but not as filled.
      if (reading.kind == CellKind::missing) continue;
      ++scan[c].profile.filled;
      // A non-detect raises the numeric share but neither extends nor breaks the counting
      // sequence.
      if (reading.kind == CellKind::nondetect) ++t.numeric;
      if (reading.kind != CellKind::number) continue;
      ++t.numeric;
      const double v = reading.value;
      // A restart at 1 is allowed, so 1, 2, 3, 1, 2, 3 counts up while 1, 2, 4 does not. The first
      // number has to be 1, because nothing precedes it.
      const bool next = v == 1 || (t.numbers > 0 && v == t.previous + 1);
      t.sequence = t.sequence && v >= 1 && v == std::floor(v) && next;
      t.previous = v;
      ++t.numbers;
    }
  }
  for (std::size_t c = 0; c < columns; ++c) {
    ColumnScan& s = scan[c];
    // A column with nothing filled keeps the default share instead of dividing by zero.
    if (s.profile.filled > 0) s.profile.numeric = static_cast<double>(tally[c].numeric) / s.profile.filled;
    s.countsUp = tally[c].sequence && tally[c].numbers >= 3;
    s.distinct = tally[c].texts.size();
  }
  return scan;
}

std::vector<ColumnProfile> profileColumns(const Sheet& sheet, bool header) {
  std::vector<ColumnProfile> profile;
  for (ColumnScan& s : scanColumns(sheet, header)) profile.push_back(std::move(s.profile));
  return profile;
}

// Matches the words anywhere in the header, so "Timepoint" qualifies through "time".
bool isGroupHeader(std::string_view header) {
  return containsAny(asciiLower(header), {"组", "group", "treat", "处理", "条件", "condition", "genotype", "基因型",
                                          "剂量", "dose", "时间", "time", "arm"});
}

bool isIdHeader(std::string_view header) {
  const std::string h = asciiLower(header);
  // The character before "id" must not be an ASCII letter, so "ID" and "mouse_id" pass while
  // "lipid" does not. A Chinese character before it passes too, since its bytes are not ASCII
  // letters.
  const bool idWord = h.size() >= 2 && h.ends_with("id") && (h.size() == 2 || !isAsciiLetter(h[h.size() - 3]));
  return idWord ||
         containsAny(h, {"编号", "样本", "样品", "动物", "sample", "subject", "animal", "mouse", "patient"});
}

// Every id header is an index header as well. The short forms are compared as whole headers,
// because as substrings they would match almost anything.
bool isIndexHeader(std::string_view header) {
  const std::string h = asciiLower(header);
  return isIdHeader(h) || containsAny(h, {"序号", "编号", "index", "重复"}) || h.starts_with("rep") || h == "#" ||
         h == "no" || h == "no." || h == "n";
}

bool isUnitHeader(std::string_view header) {
  const std::string h = asciiLower(header);
  return h.starts_with("unit") || h.find("单位") != h.npos;
}

HeaderParts splitHeaderUnit(std::string_view header) {
  struct Brackets {
    std::string_view open;
    std::string_view close;
  };
  static constexpr std::array<Brackets, 3> kBrackets = {{{"(", ")"}, {"（", "）"}, {"[", "]"}}};
  for (const Brackets& b : kBrackets) {
    if (!header.ends_with(b.close)) continue;
    const std::string_view inner = header.substr(0, header.size() - b.close.size());
    // Takes the last opening bracket, so "A (b) (c)" splits into name "A (b)" and unit "c".
    const std::size_t open = inner.rfind(b.open);
    if (open == inner.npos) continue;
    const std::string_view unit = trimText(inner.substr(open + b.open.size()));
    const std::string_view name = trimText(inner.substr(0, open));
    // Counted in UTF-16 units rather than bytes, so a Chinese unit is not penalised for its longer
    // encoding. A unit that still contains the closing bracket is rejected: "x (a) b)" would
    // otherwise give "a) b".
    const std::size_t length = utf16Length(unit);
    if (name.empty() || length < 1 || length > 16 || unit.find(b.close) != unit.npos) continue;
    return {std::string(name), std::string(unit)};
  }
  return {std::string(header), {}};
}

}  // namespace tsy::measured
