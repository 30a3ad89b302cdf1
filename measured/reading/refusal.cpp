#include "measured/reading/refusal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <unordered_set>

#include "engine/provenance/marks.h"
#include "engine/provenance/sha256.h"
#include "engine/text/number_text.h"
#include "measured/ingest/cell_reading.h"

namespace tsy::measured {

namespace {

// The first half of the Chinese statement: the simulation mark of comment lines and cells.
constexpr std::string_view kStatementHalf = "模拟数据，非实验结果";
constexpr std::size_t kMarkRows = 12;
constexpr std::size_t kMaxKeyTexts = 40;
constexpr std::size_t kMinSetSize = 4;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// "data_origin", optional spaces, "=", optional spaces, "simulated", anywhere, in any case.
bool declaresSimulatedOrigin(std::string_view line) {
  std::string lower(line);
  std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
  constexpr std::string_view kKey = "data_origin";
  for (std::size_t at = lower.find(kKey); at != std::string::npos; at = lower.find(kKey, at + 1)) {
    std::size_t i = at + kKey.size();
    while (i < lower.size() && lower[i] == ' ') ++i;
    if (i >= lower.size() || lower[i] != '=') continue;
    ++i;
    while (i < lower.size() && lower[i] == ' ') ++i;
    if (std::string_view(lower).substr(i).starts_with("simulated")) return true;
  }
  return false;
}

std::string withSerial(std::string_view text) { return std::string(text) + std::string(marks::kSentinelSerial); }

// A data_origin column among the first rows whose cells somewhere read "simulated".
bool hasSimulatedOriginColumn(const Sheet& sheet) {
  const std::size_t rows = std::min(sheet.cells.size(), kMarkRows);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < sheet.cells[r].size(); ++c) {
      if (!equalsIgnoringCase(sheet.cells[r][c], "data_origin")) continue;
      for (const auto& row : sheet.cells) {
        if (c < row.size() && equalsIgnoringCase(row[c], "simulated")) return true;
      }
    }
  }
  return false;
}

bool someCellWithin(const Sheet& sheet, std::size_t rows, std::string_view part) {
  rows = std::min(rows, sheet.cells.size());
  for (std::size_t r = 0; r < rows; ++r) {
    for (const std::string& cell : sheet.cells[r]) {
      if (contains(cell, part)) return true;
    }
  }
  return false;
}

std::optional<std::string> markReason(const Sheet& sheet) {
  for (const std::string& line : sheet.comments) {
    if (declaresSimulatedOrigin(line) || contains(line, kStatementHalf)) return "文件首行注明了 data_origin=simulated";
  }
  for (const std::string& line : sheet.comments) {
    if (contains(line, marks::kSentinelSerial)) return withSerial("文件头含模拟哨兵设备序列号 ");
  }
  if (contains(sheet.name, "来源说明") && (someCellWithin(sheet, sheet.cells.size(), "SIMULATED") ||
                                           someCellWithin(sheet, sheet.cells.size(), "模拟数据"))) {
    return "工作簿里有本工具的「来源说明」工作表";
  }
  if (hasSimulatedOriginColumn(sheet)) return "表里有 data_origin 列，取值为 simulated";
  if (someCellWithin(sheet, kMarkRows, kStatementHalf)) return "表里写着「模拟数据，非实验结果」";
  if (someCellWithin(sheet, kMarkRows, marks::kSentinelSerial)) return withSerial("表内含模拟哨兵设备序列号 ");
  return std::nullopt;
}

// A column's numbers sorted ascending with their rows, their shortest texts joined by ","
// (the text of the whole column's value set), and where each run of equal values ends.
struct SortedNumbers {
  std::vector<std::pair<double, std::uint32_t>> values;
  std::string joined;
  std::vector<std::uint32_t> ends;     // end of each value's text in joined
  std::vector<std::uint32_t> runEnds;  // one past the last value of each run
  std::string_view text(std::size_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : ends[i - 1] + 1;
    return std::string_view(joined).substr(begin, ends[i] - begin);
  }
};

SortedNumbers columnNumbers(const Sheet& sheet, std::size_t column) {
  SortedNumbers out;
  for (std::size_t r = 0; r < sheet.cells.size(); ++r) {
    if (column >= sheet.cells[r].size()) continue;
    const CellReading cell = readCell(sheet.cells[r][column]);
    if (cell.kind == CellKind::number) out.values.emplace_back(cell.value, static_cast<std::uint32_t>(r));
  }
  std::sort(out.values.begin(), out.values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out.ends.reserve(out.values.size());
  for (std::size_t i = 0; i < out.values.size(); ++i) {
    if (i > 0) out.joined += ',';
    appendNumberText(out.joined, out.values[i].first);
    out.ends.push_back(static_cast<std::uint32_t>(out.joined.size()));
    if (i + 1 == out.values.size() || out.values[i + 1].first != out.values[i].first) {
      out.runEnds.push_back(static_cast<std::uint32_t>(i + 1));
    }
  }
  return out;
}

// Appends count copies of text and a comma, doubling what is written instead of appending
// each copy: long runs of equal values are what key columns and their neighbours hold.
void appendRepeated(std::string& out, std::string_view text, std::size_t count) {
  const std::size_t start = out.size();
  out += text;
  out += ',';
  const std::size_t total = (out.size() - start) * count;
  out.resize(start + total);
  for (std::size_t filled = total / count; filled < total;) {
    const std::size_t n = std::min(filled, total - filled);
    std::memcpy(out.data() + start + filled, out.data() + start, n);
    filled += n;
  }
}

// Ids 0..n-1 of each row's text in the column when it has 2 to 40 distinct texts.
std::optional<std::vector<std::uint8_t>> keyIds(const Sheet& sheet, std::size_t column) {
  std::vector<std::string_view> texts;
  std::vector<std::uint8_t> ids;
  ids.reserve(sheet.cells.size());
  for (const auto& row : sheet.cells) {
    const std::string_view text = column < row.size() ? std::string_view(row[column]) : std::string_view();
    auto it = std::find(texts.begin(), texts.end(), text);
    if (it == texts.end()) {
      if (texts.size() == kMaxKeyTexts) return std::nullopt;
      texts.push_back(text);
      it = texts.end() - 1;
    }
    ids.push_back(static_cast<std::uint8_t>(it - texts.begin()));
  }
  if (texts.size() < 2) return std::nullopt;
  return ids;
}

}  // namespace

bool findSheetFingerprint(const Sheet& sheet, const std::function<bool(const std::string&)>& found) {
  std::size_t width = 0;
  for (const auto& row : sheet.cells) width = std::max(width, row.size());

  std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> keys;
  for (std::size_t c = 0; c < width; ++c) {
    if (auto ids = keyIds(sheet, c)) keys.emplace_back(c, std::move(*ids));
  }

  // Numbers are parsed, sorted and written once per column. Each (key, column) pair then
  // deals the sorted texts out to the key's texts run by run (equal values are common in
  // the columns that matter), so every set comes out sorted. Sets are written with a
  // trailing comma, dropped before hashing.
  std::array<std::string, kMaxKeyTexts> sets;
  std::array<std::size_t, kMaxKeyTexts> counts{};
  std::array<std::uint32_t, kMaxKeyTexts> inRun{};
  std::vector<std::uint8_t> touched;
  for (std::size_t c = 0; c < width; ++c) {
    const SortedNumbers numbers = columnNumbers(sheet, c);
    if (numbers.values.size() < kMinSetSize) continue;
    if (found(sha256Hex(numbers.joined))) return true;
    for (const auto& [keyColumn, ids] : keys) {
      if (keyColumn == c) continue;
      counts.fill(0);
      for (std::string& set : sets) set.clear();
      std::size_t i = 0;
      for (const std::uint32_t end : numbers.runEnds) {
        touched.clear();
        for (; i < end; ++i) {
          const std::uint8_t id = ids[numbers.values[i].second];
          if (inRun[id]++ == 0) touched.push_back(id);
        }
        const std::string_view text = numbers.text(end - 1);
        for (const std::uint8_t id : touched) {
          counts[id] += inRun[id];
          appendRepeated(sets[id], text, inRun[id]);
          inRun[id] = 0;
        }
      }
      for (std::size_t k = 0; k < kMaxKeyTexts; ++k) {
        if (counts[k] < kMinSetSize) continue;
        sets[k].pop_back();
        if (found(sha256Hex(sets[k]))) return true;
      }
    }
  }
  return false;
}

std::vector<std::string> sheetFingerprints(const Sheet& sheet) {
  std::set<std::string> all;
  findSheetFingerprint(sheet, [&all](const std::string& fingerprint) {
    all.insert(fingerprint);
    return false;
  });
  return {all.begin(), all.end()};
}

std::optional<std::string> refusalReason(const TableFile& file, std::span<const std::string> known) {
  if (file.name.size() >= 4 && equalsIgnoringCase(std::string_view(file.name).substr(0, 4), "SIM_")) {
    return "文件名以 SIM_ 开头（" + file.name + "）";
  }
  for (const Sheet& sheet : file.sheets) {
    if (auto reason = markReason(sheet)) return reason;
  }
  if (known.empty()) return std::nullopt;
  const std::unordered_set<std::string_view> knownSet(known.begin(), known.end());
  const auto isKnown = [&knownSet](const std::string& fingerprint) { return knownSet.count(fingerprint) > 0; };
  for (const Sheet& sheet : file.sheets) {
    if (findSheetFingerprint(sheet, isKnown)) return "其中一组数值与本机导出过的一份模拟数据完全相同";
  }
  return std::nullopt;
}

std::string refusalText(std::string_view reason) {
  return "这份表是本工具导出的模拟数据（" + std::string(reason) +
         "），不能当作实测数据来分析。它可以用作「蓝本模拟」的输入。";
}

}  // namespace tsy::measured
