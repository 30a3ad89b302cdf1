/*
 * Turns received bytes into a TableFile in a fixed order: the size limits, then name, hash and
 * size, then the workbook or text reader as the leading bytes decide, and last the refusal check,
 * which reads the name and sheets filled in before it. Unusable input leaves as a Failure; a
 * refused table comes back whole with its refusal text set.
 */
#include "measured/reading/load_table.h"

#include <algorithm>

#include "engine/base/failure.h"
#include "engine/provenance/sha256.h"
#include "engine/text/utf16.h"
#include "measured/reading/delimited_text.h"
#include "measured/reading/refusal.h"
#include "measured/reading/text_decoding.h"
#include "measured/reading/xlsx_reader.h"

namespace tsy::measured {

namespace {

constexpr std::size_t kMaxNameUnits = 200;

// Only text is folded to lower case, so suffix must already be given in lower case.
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  // For a shorter text the subtraction below would wrap and substr would throw.
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
}

// A ZIP container starts with one of its record signatures: "PK" and 3 4, 5 6 or 7 8.
// Only those: a text table whose first header happens to start with "PK" stays text.
bool isZip(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 'P' || bytes[1] != 'K') return false;
  return (bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6) || (bytes[2] == 7 && bytes[3] == 8);
}

}  // namespace

std::string cleanTableName(std::string_view name) {
  std::string cleaned = utf16Cut(cleanUserText(name), kMaxNameUnits);
  return cleaned.empty() ? "未命名" : cleaned;
}

std::string textTableKind(std::string_view name) {
  for (const std::string_view suffix : {".csv", ".tsv", ".txt"}) {
    if (endsWithIgnoringCase(name, suffix)) return "csv";
  }
  return "text";
}

TableFile loadTable(std::string_view name, std::span<const std::uint8_t> bytes, std::span<const std::string> known) {
  if (bytes.empty()) throw Failure("文件是空的");
  if (bytes.size() > kMaxTableBytes) throw Failure("文件超过 20 MB，这个工具不处理这么大的表");

  TableFile file;
  file.name = cleanTableName(name);
  file.sha256 = sha256Hex(bytes);
  file.size = bytes.size();
  if (isZip(bytes)) {
    file.kind = "xlsx";
    file.sheets = readXlsx(bytes);
  } else {
    // Tested after the ZIP signature, so a ZIP workbook that is merely named .xls is still read as
    // a workbook.
    if (endsWithIgnoringCase(name, ".xls")) throw Failure("旧版 .xls 格式读不了，请另存为 .xlsx 或 .csv");
    file.kind = textTableKind(name);
    Sheet sheet = readDelimitedText(decodeTableText(bytes), "数据");
    if (sheet.cells.empty()) throw Failure("没有读到任何数据行");
    file.sheets.push_back(std::move(sheet));
  }
  file.bytes.assign(bytes.begin(), bytes.end());
  if (const auto reason = refusalReason(file, known)) file.refused = refusalText(*reason);
  return file;
}

}  // namespace tsy::measured
