// The steps run in a fixed order (layout, reading, group limit, units, ids, kind, range,
// group sizes) because later steps look only at the values earlier ones left usable.
#include "measured/ingest/ingest.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/schema/normalize.h"
#include "engine/schema/test_choice.h"
#include "engine/text/join.h"
#include "engine/text/number_text.h"
#include "measured/ingest/cell_reading.h"
#include "measured/ingest/kind_suggestion.h"
#include "measured/ingest/sheet_profile.h"

namespace tsy::measured {
namespace {

// Applies to the absolute value; exactly 1000000 still passes.
constexpr double kLargestValue = 1000000;
// rangeReason takes its smallest positive step from the capped count, so at six decimals a
// positive value must reach 0.000001.
constexpr int kMaxDecimals = 6;
// A text column with more distinct values than this is not offered as the group column.
constexpr std::size_t kMaxGroupCandidates = 24;
constexpr std::size_t kMaxUnitCells = 12;

std::string countText(std::size_t n) { return std::to_string(n); }

// Makes -1 the one mark for "not set". The upper bound here is the general column limit, not this
// sheet's width, so readLong still checks its columns against the sheet.
ColumnMapping normalizedMapping(ColumnMapping m) {
  for (int* column : {&m.groupColumn, &m.valueColumn, &m.idColumn, &m.unitColumn, &m.denominatorColumn}) {
    if (*column < -1 || *column >= static_cast<int>(kMaxColumns)) *column = -1;
  }
  if (m.layout != "wide" && m.layout != "long") m.layout = "auto";
  return m;
}

// Gives one warning that joins the row and column parts, or nothing when the sheet was read whole.
std::optional<Issue> truncationWarning(const Sheet& sheet) {
  if (!sheet.truncated) return std::nullopt;
  const Truncation& t = *sheet.truncated;
  std::vector<std::string> parts;
  if (t.totalRows > kMaxRows) {
    parts.push_back(fillTemplate("行数共 {0} 行，仅读取前 {1} 行（第 {2}–{3} 行已截断）",
                                 {countText(t.totalRows), countText(t.rowsRead), countText(t.rowsRead + 1),
                                  countText(t.totalRows)}));
  }
  // columnLetters counts from zero, so colsRead − 1 is the last column read and kMaxColumns the
  // first one cut. The test for 0 keeps the unsigned subtraction from wrapping.
  if (t.maxColumns > kMaxColumns) {
    parts.push_back(fillTemplate("列数共 {0} 列，仅读取 A–{1} 列（{2}–{3} 列已截断）",
                                 {countText(t.maxColumns), columnLetters(t.colsRead > 0 ? t.colsRead - 1 : 0),
                                  columnLetters(kMaxColumns), columnLetters(t.maxColumns - 1)}));
  }
  if (parts.empty()) return std::nullopt;
  return Issue{IssueLevel::warning, "layout", "",
               fillTemplate("工作表超出解析上限：{0}。请拆分文件后再导入完整数据", {joinTexts(parts, "；")})};
}

// What the columns of a sheet are fit for, from the profile and the data rows.
struct ColumnRoles {
  // A column can be neither numeric nor text: a numeric share of 0.5 sets neither flag, and an
  // empty column sets none.
  std::vector<bool> numeric;
  std::vector<bool> text;
  std::vector<std::size_t> groupCandidates;  // best first
  std::vector<bool> indexLike;
};

ColumnRoles assignRoles(const std::vector<ColumnScan>& scan) {
  const std::size_t columns = scan.size();
  ColumnRoles roles{std::vector<bool>(columns), std::vector<bool>(columns), {}, std::vector<bool>(columns)};
  struct Candidate {
    std::size_t col;
    bool grouping;
    bool naming;
    std::size_t distinct;
  };
  std::vector<Candidate> candidates;
  for (std::size_t c = 0; c < columns; ++c) {
    const ColumnProfile& p = scan[c].profile;
    roles.numeric[c] = p.filled > 0 && p.numeric >= 0.7;
    roles.text[c] = p.filled > 0 && p.numeric < 0.3;
    roles.indexLike[c] = isIndexHeader(p.header) || scan[c].countsUp;
    const std::size_t distinct = scan[c].distinct;
    // A grouping column has to repeat itself: ten filled rows with ten different names are labels,
    // not groups, and one single value separates nothing.
    if (roles.text[c] && distinct >= 2 && distinct <= kMaxGroupCandidates && distinct < p.filled) {
      candidates.push_back({c, isGroupHeader(p.header), isIdHeader(p.header), distinct});
    }
  }
  // A group-like header goes first, then columns whose header does not look like a sample id, then
  // fewer distinct values. The stable sort leaves ties in sheet order.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.grouping != b.grouping) return a.grouping;
    if (a.naming != b.naming) return !a.naming;
    return a.distinct < b.distinct;
  });
  for (const Candidate& c : candidates) roles.groupCandidates.push_back(c.col);
  return roles;
}

// Gathers observations and the issues found while reading them.
class SheetReader {
 public:
  // Keeps references, so the sheet and the issue list must outlive the reader. ingestSheet appends
  // to the same list, which keeps issues in the order they were found.
  SheetReader(const Sheet& sheet, std::vector<Issue>& issues) : sheet_(sheet), issues_(issues) {}

  // Whether a group's cells are read: the first 12 groups are; later ones are only counted.
  bool accepts(const std::string& group) {
    // A vector rather than a set, because the order of first appearance becomes the order of the
    // result's groups.
    if (std::find(groups_.begin(), groups_.end(), group) != groups_.end()) return true;
    if (groups_.size() < kMaxGroups) {
      groups_.push_back(group);
      return true;
    }
    // A set, so a group past the limit counts once however many rows it has.
    dropped_.insert(group);
    return false;
  }

  // Reads one cell of an accepted group.
  void read(std::size_t row, std::size_t col, const std::string& group, std::string id, std::string unit,
            std::optional<double> denominator) {
    Observation o;
    o.ref = cellRef(col, row);
    o.row = row;
    o.col = col;
    o.group = group;
    o.id = std::move(id);
    o.raw = std::string(cellText(sheet_, row, col));
    o.unit = std::move(unit);
    o.denominator = denominator;
    // The reading alone decides the state; value is set just for numbers, so later code checks for
    // ok before dereferencing it.
    const CellReading reading = readCell(o.raw);
    switch (reading.kind) {
      case CellKind::number:
        o.value = reading.value;
        o.state = ObservationState::ok;
        // Decimals and the percent flag come from numeric cells alone and describe the whole
        // sheet: 1.5 and 2.25 give 2.
        decimals_ = std::max(decimals_, reading.decimals);
        percent_ = percent_ || reading.percent;
        break;
      case CellKind::nondetect: {
        o.state = ObservationState::nondetect;
        o.lod = reading.lod;
        const std::string limit = reading.lod ? "（检出限 " + numberText(*reading.lod) + "）" : "";
        issues_.push_back({IssueLevel::info, "nondetect", o.ref,
                           fillTemplate("{0}「{1}」：未检出{2}。不是一个数，不参与统计；可以加「未检出代入」处理",
                                        {o.ref, o.raw, limit})});
        break;
      }
      case CellKind::invalid:
        o.state = ObservationState::invalid;
        issues_.push_back(
            {IssueLevel::error, "nonnumeric", o.ref,
             fillTemplate("{0}「{1}」：不是数值，不参与分析。如是录入错误，请在原文件里更正后重新导入", {o.ref, o.raw})});
        break;
      // No issue here; ingestSheet reports missing cells after the whole layout has been read.
      case CellKind::missing:
        o.state = ObservationState::missing;
        break;
    }
    observations_.push_back(std::move(o));
  }

  // Handed out by mutable reference, like the observations, so that ingestSheet can change states
  // in place and move both lists out at the end.
  std::vector<std::string>& groups() { return groups_; }
  // Includes groups that were refused, so it can exceed the number read.
  std::size_t groupsSeen() const { return groups_.size() + dropped_.size(); }
  std::vector<Observation>& observations() { return observations_; }
  int decimals() const { return decimals_; }
  bool percent() const { return percent_; }

 private:
  const Sheet& sheet_;
  std::vector<Issue>& issues_;
  std::vector<std::string> groups_;
  std::unordered_set<std::string> dropped_;
  std::vector<Observation> observations_;
  int decimals_ = 0;
  bool percent_ = false;
};

bool rowIsEmpty(const Sheet& sheet, std::size_t row) {
  const auto& cells = sheet.cells[row];
  // Also true for a row that has no cells.
  return std::all_of(cells.begin(), cells.end(), [](const std::string& t) { return t.empty(); });
}

// What reading a layout settles besides the observations.
struct LayoutOutcome {
  // readWide fills in the unit alone; the value name comes from the value column's header in
  // readLong.
  std::string headerUnit;
  std::string valueName;
};

// Settles the columns, then reads row by row. A mapped column wins if the sheet has it. Group and
// value are otherwise always guessed, id and unit only under the automatic layout, and the
// denominator is not guessed at all.
LayoutOutcome readLong(const Sheet& sheet, bool header, const ColumnRoles& roles, bool automatic,
                       ColumnMapping& mapping, SheetReader& reader, std::vector<Issue>& issues) {
  const int columns = static_cast<int>(roles.numeric.size());
  const auto valid = [&](int c) { return c >= 0 && c < columns; };
  const auto headerOf = [&](int c) { return header ? cellText(sheet, 0, c) : std::string_view(); };
  const auto firstWhere = [&](auto&& test) {
    for (int c = 0; c < columns; ++c) {
      if (test(c)) return c;
    }
    return -1;
  };

  int group = mapping.groupColumn;
  if (!valid(group)) {
    // Falls back to the first text column, and then to column 0, where max turns the -1 of a
    // failed search into a usable index.
    group = !roles.groupCandidates.empty() ? static_cast<int>(roles.groupCandidates.front())
                                           : std::max(0, firstWhere([&](int c) { return roles.text[c]; }));
  }
  int id = valid(mapping.idColumn) ? mapping.idColumn : -1;
  if (id < 0 && automatic) id = firstWhere([&](int c) { return isIdHeader(headerOf(c)); });
  // With the group's text as id, every group of two or more rows would be reported as one repeated
  // sample.
  if (id == group) id = -1;
  int unit = valid(mapping.unitColumn) ? mapping.unitColumn : -1;
  if (unit < 0 && automatic) unit = firstWhere([&](int c) { return isUnitHeader(headerOf(c)); });
  const int mappedDenominator = valid(mapping.denominatorColumn) ? mapping.denominatorColumn : -1;

  int value = mapping.valueColumn;
  if (!valid(value)) {
    const auto free = [&](int c) {
      return roles.numeric[c] && c != group && c != id && c != unit && c != mappedDenominator;
    };
    // The conditions loosen step by step: a free numeric column that is no running number, any
    // free one, any numeric one even if already in use, then column 0. Beside a column counting 1,
    // 2, 3, the measured one is chosen.
    value = firstWhere([&](int c) { return free(c) && !roles.indexLike[c]; });
    if (value < 0) value = firstWhere(free);
    if (value < 0) value = firstWhere([&](int c) { return roles.numeric[c]; });
    if (value < 0) value = 0;
  }
  // A column cannot be its own denominator, so the value keeps it and the denominator is dropped.
  const int denominator = mappedDenominator != value ? mappedDenominator : -1;

  // Written back so that the result's mapping shows the columns really used, guesses included.
  mapping.groupColumn = group;
  mapping.idColumn = id;
  mapping.unitColumn = unit;
  mapping.valueColumn = value;
  mapping.denominatorColumn = denominator;

  LayoutOutcome outcome;
  if (header) {
    HeaderParts parts = splitHeaderUnit(cellText(sheet, 0, value));
    outcome.valueName = std::move(parts.name);
    outcome.headerUnit = std::move(parts.unit);
  }
  for (std::size_t r = header ? 1 : 0; r < sheet.cells.size(); ++r) {
    if (rowIsEmpty(sheet, r)) continue;
    const std::string groupText(cellText(sheet, r, group));
    // An empty group cell is an error only if the row holds a value; otherwise the row is passed
    // over silently.
    if (groupText.empty()) {
      if (!cellText(sheet, r, value).empty()) {
        const std::string groupRef = cellRef(group, r);
        issues.push_back({IssueLevel::error, "groups", groupRef,
                          fillTemplate("{0}：这一行没有分组，{1} 的值不参与分析", {groupRef, cellRef(value, r)})});
      }
      continue;
    }
    std::string unitText = unit >= 0 ? std::string(cellText(sheet, r, unit)) : std::string();
    // The row's own unit wins and the header's fills the gaps, so a sheet can mix both.
    if (unitText.empty()) unitText = outcome.headerUnit;
    std::optional<double> denominatorValue;
    if (denominator >= 0) {
      const CellReading d = readCell(cellText(sheet, r, denominator));
      // A denominator that is not a number stays empty and raises no issue here.
      if (d.kind == CellKind::number) denominatorValue = d.value;
    }
    // Registers the group even when the value cell is empty; that cell then becomes a missing
    // observation.
    if (!reader.accepts(groupText)) continue;
    reader.read(r, value, groupText, id >= 0 ? std::string(cellText(sheet, r, id)) : std::string(),
                std::move(unitText), denominatorValue);
  }
  return outcome;
}

// Takes each column that qualifies as one group named by its header. Two columns with the same
// name end up in the same group.
LayoutOutcome readWide(const Sheet& sheet, bool header, const std::vector<ColumnProfile>& profile,
                       const ColumnRoles& roles, SheetReader& reader, std::vector<Issue>& issues) {
  const std::size_t columns = profile.size();
  const bool anyNumeric = std::find(roles.numeric.begin(), roles.numeric.end(), true) != roles.numeric.end();
  std::set<std::string> headerUnits;
  const std::size_t firstRow = header ? 1 : 0;
  for (std::size_t c = 0; c < columns; ++c) {
    // If no column counts as numeric, the filled ones are read anyway, so their cells are reported
    // one by one instead of the sheet coming out empty.
    const bool read = anyNumeric ? roles.numeric[c] : profile[c].filled > 0;
    if (!read) {
      // Warns where some numbers are left out; a column without any is skipped silently.
      if (profile[c].filled > 0 && profile[c].numeric > 0) {
        const std::string ref = cellRef(c, 0);
        issues.push_back({IssueLevel::warning, "layout", ref,
                          fillTemplate("{0} 这一列多数不是数值，没有当作一组数据读入", {ref})});
      }
      continue;
    }
    HeaderParts parts = header ? splitHeaderUnit(cellText(sheet, 0, c)) : HeaderParts{};
    // A column without a name is called by its position, counted from 1.
    const std::string name = parts.name.empty() ? fillTemplate("第 {0} 列", {countText(c + 1)}) : parts.name;
    if (!reader.accepts(name)) continue;
    if (!parts.unit.empty()) headerUnits.insert(parts.unit);
    // Columns of a wide table often differ in length, so blanks after the last filled cell are not
    // counted as missing, while gaps above it are. A column of 3 values beside one of 5 yields 3
    // observations.
    std::size_t end = sheet.cells.size();
    while (end > firstRow && cellText(sheet, end - 1, c).empty()) --end;
    for (std::size_t r = firstRow; r < end; ++r) reader.read(r, c, name, {}, parts.unit, std::nullopt);
  }
  LayoutOutcome outcome;
  // Columns without a unit do not count here, but two different units leave the common one empty.
  if (headerUnits.size() == 1) outcome.headerUnit = *headerUnits.begin();
  return outcome;
}

// Why a usable value falls outside its kind's admissible range, or nothing.
std::optional<std::string> rangeReason(double v, const stats::DataKind& kind, double lower, double upper,
                                       int decimals) {
  // Tested first because comparisons with NaN are false and would let it pass the bounds below.
  if (!std::isfinite(v)) return "不是一个数";
  if (std::fabs(v) > kLargestValue) {
    return fillTemplate("绝对值超过了 {0}，这个工具不处理这么大的数", {numberText(kLargestValue)});
  }
  const auto below = [](double bound) { return fillTemplate("不能小于下限 {0}", {numberText(bound)}); };
  const auto above = [](double bound) { return fillTemplate("不能大于上限 {0}", {numberText(bound)}); };
  if (kind.integer && v != std::floor(v)) return fillTemplate("必须是整数（{0}）", {std::string(kind.label)});
  // 1 / 10^d is the double nearest to the written step, as "0.01" reads.
  if (kind.id == "positive" && v < 1 / std::pow(10.0, decimals)) return "必须大于 0（正值连续量）";
  if (kind.id == "percent") {
    if (v < lower) return below(lower);
    if (v > upper) return above(upper);
  }
  if (kind.id == "count" && v < 0) return below(0);
  // Bounds are rounded inward to whole scores: limits of 0.5 and 4.5 admit 1 to 4, and the message
  // names the rounded bound.
  if (kind.id == "score") {
    if (v < std::ceil(lower)) return below(std::ceil(lower));
    if (v > std::floor(upper)) return above(std::floor(upper));
  }
  return std::nullopt;
}

// Sort key that puts errors first. The last return is reached only by a value outside the
// enumerators.
std::size_t levelRank(IssueLevel level) {
  switch (level) {
    case IssueLevel::error: return 0;
    case IssueLevel::warning: return 1;
    case IssueLevel::info: return 2;
  }
  return 2;
}

}  // namespace

// Each stage either adds issues or changes an observation's state. Units and the suggested kind
// are worked out from numeric cells before the range check, and group sizes after it, so moving a
// stage changes what it sees.
IngestResult ingestSheet(const Sheet& sheet, const std::vector<std::string>& sheetNames, const ColumnMapping& mapping,
                         const VariableSettings& variable, const IngestOptions& options) {
  IngestResult out;
  out.sheet = sheet.name;
  out.sheets = sheetNames;
  out.mapping = normalizedMapping(mapping);
  std::vector<Issue> issues;
  if (auto warning = truncationWarning(sheet)) issues.push_back(std::move(*warning));

  // An explicit choice by the caller overrides the guess from the sheet.
  const bool header = options.header.value_or(hasHeaderRow(sheet));
  const std::vector<ColumnScan> scan = scanColumns(sheet, header);
  for (const ColumnScan& column : scan) out.columns.push_back(column.profile);
  const ColumnRoles roles = assignRoles(scan);
  const bool anyNumeric = std::find(roles.numeric.begin(), roles.numeric.end(), true) != roles.numeric.end();
  const std::string requested = out.mapping.layout;
  // The automatic choice is long only with both a group candidate and a numeric column. A
  // requested long layout without numeric columns also turns into wide, unless keepLayout holds
  // it.
  if (requested == "auto") {
    out.layout = !roles.groupCandidates.empty() && anyNumeric ? "long" : "wide";
  } else {
    out.layout = requested == "long" && (anyNumeric || options.keepLayout) ? "long" : "wide";
  }

  SheetReader reader(sheet, issues);
  LayoutOutcome layout;
  if (out.layout == "long") {
    layout = readLong(sheet, header, roles, requested == "auto", out.mapping, reader, issues);
  } else {
    // A wide table uses none of the mapped columns.
    out.mapping.groupColumn = out.mapping.valueColumn = out.mapping.idColumn = -1;
    out.mapping.unitColumn = out.mapping.denominatorColumn = -1;
    layout = readWide(sheet, header, out.columns, roles, reader, issues);
  }
  out.valueName = layout.valueName;

  std::vector<std::string>& groups = reader.groups();
  std::vector<Observation>& observations = reader.observations();
  // Too many groups is an error, but the accepted ones are still read and returned.
  if (reader.groupsSeen() > kMaxGroups) {
    issues.push_back({IssueLevel::error, "groups", "",
                      fillTemplate("读到 {0} 个分组，超过 {1} 个。请检查列映射，或把表拆开",
                                   {countText(reader.groupsSeen()), countText(kMaxGroups)})});
  }
  if (groups.empty()) {
    issues.push_back({IssueLevel::error, "layout", "", "没有读到任何一组数值。请检查列映射"});
  }
  for (const Observation& o : observations) {
    if (o.state == ObservationState::missing) {
      issues.push_back({IssueLevel::info, "missing", o.ref, fillTemplate("{0}：缺失", {o.ref})});
    }
  }

  // Units of the usable values, most frequent first (ties in order of first appearance).
  struct UnitCells {
    std::string unit;
    std::vector<std::string> cells;
  };
  std::vector<UnitCells> unitCells;
  std::unordered_map<std::string, std::size_t> unitIndex;
  for (const Observation& o : observations) {
    // Units beside missing, undetected or unreadable cells are left out, so they cannot cause a
    // warning about mixed units.
    if (o.state != ObservationState::ok || o.unit.empty()) continue;
    const auto [at, added] = unitIndex.try_emplace(o.unit, unitCells.size());
    if (added) unitCells.push_back({o.unit, {}});
    unitCells[at->second].cells.push_back(o.ref);
  }
  // Copied before the sort below, so out.units stays in order of first appearance; the frequency
  // order serves the warning.
  for (const UnitCells& u : unitCells) out.units.push_back(u.unit);
  if (unitCells.size() > 1) {
    std::stable_sort(unitCells.begin(), unitCells.end(),
                     [](const UnitCells& a, const UnitCells& b) { return a.cells.size() > b.cells.size(); });
    std::vector<std::string> counts;
    for (const UnitCells& u : unitCells) counts.push_back(u.unit + "（" + countText(u.cells.size()) + " 个值）");
    // The second most frequent unit is the one whose cells are listed. Of 15 such cells the first
    // 12 are named and 等 stands for the rest.
    const UnitCells& second = unitCells[1];
    const std::vector<std::string> shown(second.cells.begin(),
                                         second.cells.begin() + std::min(second.cells.size(), kMaxUnitCells));
    issues.push_back(
        {IssueLevel::warning, "unit", second.cells.front(),
         fillTemplate("出现了 {0} 种单位：{1}。用了「{2}」的单元格：{3}{4}。不换算就合在一起分析是错的，请加「单位换算」处理",
                      {countText(unitCells.size()), joinTexts(counts, "、"), second.unit, joinTexts(shown, "、"),
                       second.cells.size() > kMaxUnitCells ? " 等" : ""})});
  }
  // The user's unit comes first, then the only unit found, then the header's, then a percent sign
  // seen in the cells. With mixed units the second step is passed over.
  if (!variable.unit.empty()) {
    out.unit = variable.unit;
  } else if (out.units.size() == 1) {
    out.unit = out.units.front();
  } else if (!layout.headerUnit.empty()) {
    out.unit = layout.headerUnit;
  } else if (reader.percent()) {
    out.unit = "%";
  }

  out.hasIds = std::any_of(observations.begin(), observations.end(), [](const Observation& o) { return !o.id.empty(); });
  out.hasDenominator = std::any_of(observations.begin(), observations.end(),
                                   [](const Observation& o) { return o.denominator.has_value(); });
  if (out.hasIds) {
    // Repeats are looked for within a group, so one sample id measured in two groups is not a
    // duplicate. Observations of every state count, missing ones too.
    for (const std::string& group : groups) {
      std::vector<std::pair<std::string, std::vector<std::string>>> seen;
      std::unordered_map<std::string, std::size_t> seenIndex;
      for (const Observation& o : observations) {
        if (o.group != group || o.id.empty()) continue;
        const auto [at, added] = seenIndex.try_emplace(o.id, seen.size());
        if (added) seen.push_back({o.id, {}});
        seen[at->second].second.push_back(o.ref);
      }
      for (const auto& [id, cells] : seen) {
        if (cells.size() < 2) continue;
        // The issue points to the first repeat: for cells B2, B5 and B7 its reference is B5, while
        // the text lists all three.
        issues.push_back({IssueLevel::warning, "duplicate-id", cells[1],
                          fillTemplate("样本「{0}」在「{1}」里出现了 {2} 次（{3}）。如果是技术重复，请加「技术重复汇总」处理；"
                                       "否则它们会被当成独立样本",
                                       {id, group, countText(cells.size()), joinTexts(cells, "、")})});
      }
    }
  }

  out.decimals = std::min(reader.decimals(), kMaxDecimals);
  std::vector<double> usable;
  for (const Observation& o : observations) {
    if (o.state == ObservationState::ok) usable.push_back(*o.value);
  }
  // The kind is suggested from values the range check has not filtered yet, since the range itself
  // depends on the kind.
  out.suggestion = suggestKind(usable, out.unit, variable.name, reader.percent());
  const stats::DataKind* kind = variable.type == "auto" ? nullptr : stats::findDataKind(variable.type);
  // Reached with "auto" and with a type the lookup does not know. The suggestion's type must be
  // one findDataKind knows, because kind is dereferenced below.
  if (kind == nullptr) {
    out.type = out.suggestion.type;
    out.lower = out.suggestion.lower;
    out.upper = out.suggestion.upper;
    kind = stats::findDataKind(out.type);
  } else {
    out.type = variable.type;
    out.lower = variable.lower;
    // Keeps a bounded interval from being empty or reversed: lower 0 with upper −1 gives an upper
    // of 1e-9.
    out.upper = kind->bounded ? std::max(variable.upper, variable.lower + 1e-9) : variable.upper;
  }

  for (Observation& o : observations) {
    if (o.state != ObservationState::ok) continue;
    const std::optional<std::string> reason = rangeReason(*o.value, *kind, out.lower, out.upper, out.decimals);
    if (!reason) continue;
    // The number stays in o.value, so the state and not the presence of a value tells whether it
    // is usable.
    o.state = ObservationState::invalid;
    issues.push_back({IssueLevel::error, "range", o.ref,
                      fillTemplate("{0}「{1}」：{2}。这个值不参与分析；数值若无误，请改变量的类型或区间",
                                   {o.ref, o.raw, *reason})});
  }
  // Counted after the range check, so a group whose values were all refused is reported with 0.
  for (const std::string& group : groups) {
    const auto n = static_cast<std::size_t>(std::count_if(observations.begin(), observations.end(), [&](const Observation& o) {
      return o.group == group && o.state == ObservationState::ok;
    }));
    if (n < 3) {
      issues.push_back({IssueLevel::info, "small-n", "",
                        fillTemplate("「{0}」只有 {1} 个可用的值，多数检验没有把握", {group, countText(n)})});
    }
  }

  // Stable, so issues of the same level stay in the order the stages found them.
  std::stable_sort(issues.begin(), issues.end(),
                   [](const Issue& a, const Issue& b) { return levelRank(a.level) < levelRank(b.level); });
  // From here on the local references point to moved-from lists and must not be read.
  out.issues = std::move(issues);
  out.groups = std::move(groups);
  out.observations = std::move(observations);
  return out;
}

IngestResult ingest(const TableFile& file, const ColumnMapping& mapping, const VariableSettings& variable) {
  std::vector<std::string> names;
  for (const Sheet& s : file.sheets) names.push_back(s.name);
  ColumnMapping clamped = mapping;
  // An empty file is handled apart because std::clamp needs its upper bound not to be below the
  // lower one. With three sheets, a request for 7 takes index 2.
  clamped.sheet = file.sheets.empty() ? 0 : std::clamp(mapping.sheet, 0, static_cast<int>(file.sheets.size()) - 1);
  // Static, so the reference below has an object to bind to and an empty file takes the same path
  // as a sheet without cells.
  static const Sheet kEmpty;
  const Sheet& sheet = file.sheets.empty() ? kEmpty : file.sheets[static_cast<std::size_t>(clamped.sheet)];
  return ingestSheet(sheet, names, clamped, variable);
}

}  // namespace tsy::measured
