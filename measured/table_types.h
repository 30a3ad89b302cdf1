// The measured track's shared vocabulary: an imported table file, the observations read from
// one of its sheets, the issues found on the way, and what ingesting a sheet resolves.
// Values are never edited: every later step works on copies and records what it did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tsy::measured {

inline constexpr std::size_t kMaxTableBytes = 20971520;  // 20 MB
inline constexpr std::size_t kMaxRows = 20000;
inline constexpr std::size_t kMaxColumns = 400;
inline constexpr std::size_t kMaxGroups = 12;

// Set when a sheet held more rows or columns than are kept.
struct Truncation {
  std::size_t rowsRead = 0;
  std::size_t totalRows = 0;
  std::size_t colsRead = 0;
  std::size_t maxColumns = 0;  // the widest row or highest column seen
};

struct Sheet {
  std::string name;
  std::vector<std::vector<std::string>> cells;  // rows of trimmed text cells
  std::vector<std::string> comments;            // leading "#" lines of a text file
  std::optional<Truncation> truncated;
};

// An imported file as the engine keeps it, keyed by its SHA-256.
struct TableFile {
  std::string name;    // control characters replaced by spaces, at most 200 characters, "未命名" when empty
  std::string kind;    // xlsx, csv or text
  std::string sha256;  // lower-case hex of the bytes
  std::uint64_t size = 0;
  std::vector<Sheet> sheets;
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> refused;  // the refusal text
};

// What a cell reads as once trimmed and U+2212 replaced by "-".
enum class CellKind { missing, nondetect, number, invalid };
struct CellReading {
  CellKind kind = CellKind::missing;
  double value = 0;                // numbers
  std::optional<double> lod;       // non-detects written as "<x"
  int decimals = 0;                // digits after the point in the mantissa
  bool percent = false;            // one trailing "%" was removed
};

enum class ObservationState { ok, missing, nondetect, invalid };

struct Observation {
  std::string ref;  // B7
  std::size_t row = 0;
  std::size_t col = 0;
  std::string group;
  std::string id;
  std::string raw;
  std::optional<double> value;
  ObservationState state = ObservationState::ok;
  std::optional<double> lod;
  std::string unit;
  std::optional<double> denominator;
};

enum class IssueLevel { error, warning, info };
struct Issue {
  IssueLevel level = IssueLevel::info;
  std::string code;  // layout, groups, nonnumeric, nondetect, missing, unit, duplicate-id, range, small-n
  std::string ref;
  std::string message;
};

// Column indices are 0-based; -1 means none or automatic.
struct ColumnMapping {
  int sheet = 0;
  std::string layout = "auto";  // auto, wide, long
  int groupColumn = -1;
  int valueColumn = -1;
  int idColumn = -1;
  int unitColumn = -1;
  int denominatorColumn = -1;
};

// The user's description of the measured variable.
struct VariableSettings {
  std::string name;
  std::string unit;
  std::string type = "auto";  // auto or a data-kind id
  double lower = 0;
  double upper = 100;
};

struct KindSuggestion {
  std::string type;
  double lower = 0;
  double upper = 100;
  std::string reason;
};

struct ColumnProfile {
  std::size_t index = 0;
  std::string header;
  double numeric = 0;  // (numbers + non-detects) / filled
  std::size_t filled = 0;
};

struct IngestResult {
  std::string sheet;
  std::vector<std::string> sheets;
  std::string layout;  // wide or long, as resolved
  ColumnMapping mapping;  // with the resolved columns
  std::vector<ColumnProfile> columns;
  std::vector<std::string> groups;  // in order of first appearance
  std::vector<Observation> observations;  // of the kept groups
  std::vector<Issue> issues;              // errors, then warnings, then infos
  std::string type;
  KindSuggestion suggestion;
  double lower = 0;
  double upper = 100;
  std::string unit;
  std::vector<std::string> units;
  int decimals = 0;  // at most 6
  bool hasIds = false;
  bool hasDenominator = false;
  std::string valueName;
};

// Instrument raw-table conversion settings as the user chose them (texts at most 80 characters).
struct DeriveSettings {
  std::string kind;      // qpcr or flux
  std::string reference;  // qpcr
  std::string target;
  std::string quantity = "fold";  // fold or dcq
  std::string assay = "mito";     // flux: mito or glyco
  int perPhase = 3;               // 3, 4 or 5
  std::string rate;
  std::string metric;
};

// What the first row of a sheet offers to convert.
struct ConversionOffer {
  std::string kind;  // qpcr or flux
  std::vector<std::string> genes;   // qpcr, first 60
  std::vector<std::string> rates;   // flux: the rate headers
  std::vector<std::string> groups;  // first 24
  int measurements = 0;             // flux: the largest measurement number
};

// Column letters of a 0-based index: A … Z, AA …
inline std::string columnLetters(std::size_t col) {
  std::string letters;
  for (std::size_t n = col + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return letters;
}
// "B7" for column 1, 0-based row 6.
inline std::string cellRef(std::size_t col, std::size_t row) { return columnLetters(col) + std::to_string(row + 1); }

}  // namespace tsy::measured
