/*
 * Turns an imported table file and a JSON spec into a Workup: observations, processed values,
 * dataset, analysis, result tables and a check code. workUp fills one Workup from top to bottom,
 * and each stage reads fields set by the stages before it, so their order matters. Ingest or
 * conversion yields groups and observations, processing yields the values, and the dataset built
 * from them decides which style and test are possible. The table builders and measuredCheckCode
 * only read the finished Workup.
 */
#include "measured/workup.h"

#include <algorithm>
#include <map>

#include "engine/base/failure.h"
#include "engine/core/app_info.h"
#include "engine/provenance/canonical_text.h"
#include "engine/provenance/digests.h"
#include "engine/provenance/marks.h"
#include "engine/schema/normalize.h"
#include "engine/schema/test_choice.h"
#include "engine/text/join.h"
#include "measured/ingest/ingest.h"
#include "modules/stats/tables.h"
#include "stats/result_tables.h"

namespace tsy::measured {

using nlohmann::json;

namespace {

// A missing key and a value of another type both read as empty, so callers need no type checks of
// their own.
std::string textOf(const json& style, const char* key) {
  const auto it = style.find(key);
  return it != style.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flagOf(const json& style, const char* key) {
  const auto it = style.find(key);
  return it != style.end() && it->is_boolean() && it->get<bool>();
}

double numberOf(const json& style, const char* key) {
  const auto it = style.find(key);
  return it != style.end() && it->is_number() ? it->get<double>() : 0;
}

// What the design allows of the chosen chart, axis, test and y range.
json resolveStyle(json style, const stats::GroupDataset& set, bool paired) {
  // Stays true when there are no values at all, so an empty dataset doesn't turn a requested log
  // axis off. One zero, negative or NaN value does.
  bool allPositive = true;
  // Starts false without groups, because the loop below would otherwise leave it true with nothing
  // checked.
  bool everyGroupFive = !set.groups.empty();
  for (const stats::DatasetGroup& g : set.groups) {
    if (g.values.size() < 5) everyGroupFive = false;
    for (double v : g.values) allPositive = allPositive && v > 0;
  }
  // Settled before the chart, since bars are refused on a log axis and the fallback depends on the
  // result.
  const bool log = flagOf(style, "log") && allPositive;
  style["log"] = log;
  const std::string chart = textOf(style, "chart");
  bool allowed = true;
  if (chart == "stack") allowed = false;
  if (chart == "paired") allowed = paired;
  if (chart == "box" || chart == "violin" || chart == "raincloud") allowed = everyGroupFive;
  if (chart == "bar") allowed = !log;
  // Example: a violin with a group of 4 values becomes "paired" in a paired design, otherwise
  // "dots" on a log axis and "bar" on a linear one. A chart name not tested above is kept.
  if (!allowed) style["chart"] = paired ? "paired" : log ? "dots" : "bar";

  const std::string test = textOf(style, "test");
  // "auto" and "none" pass unchecked; another choice must be among the tests offered for this data
  // type, group count and pairing, or it falls back to "auto".
  if (test != "auto" && test != "none") {
    const auto options = stats::testOptions(set.spec.type, set.groups.size(), set.spec.paired);
    const bool offered = std::any_of(options.begin(), options.end(), [&](const stats::TestOption& o) { return o.id == test; });
    if (!offered) style["test"] = "auto";
  }
  // Written as a negation so that equal limits and NaN also switch to the automatic range. With
  // both keys missing, 0 < 0 is false and the range becomes automatic; a valid range leaves yAuto
  // as it was.
  if (!(numberOf(style, "yMin") < numberOf(style, "yMax"))) style["yAuto"] = true;
  return style;
}

std::string levelLabel(IssueLevel level) {
  switch (level) {
    case IssueLevel::error: return "错误";
    case IssueLevel::warning: return "警告";
    case IssueLevel::info: return "提示";
  }
  return "提示";
}

// Keeps an absent value as null in the table, distinct from a measured 0.
json optionalNumber(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

ResultTable dataTable(const Workup& w) {
  ResultTable t;
  t.id = "data";
  t.title = "数据";
  t.note = w.conversion ? "原始值一列是按文件里的读数换算出的值（换算见「换算过程」），不是文件里的原文；处理后值是进入分析的数。"
                          "原件的数值不能在这里修改：录错了就改原文件后重新导入。"
                        : "原始值一列是文件里单元格的原文；处理后值是经过记录在案的处理步骤之后进入分析的数。"
                          "原件的数值不能在这里修改：录错了就改原文件后重新导入。";
  t.columns.push_back({"group", "分组", std::nullopt, std::nullopt});
  if (w.ingest.hasIds) t.columns.push_back({"id", "样本 ID", std::nullopt, std::nullopt});
  t.columns.push_back({"ref", "单元格", std::nullopt, std::nullopt});
  t.columns.push_back({"raw", "原始值", std::nullopt, std::nullopt});
  std::optional<std::string> unit;
  if (!w.processing.displayUnit.empty()) unit = w.processing.displayUnit;
  t.columns.push_back({"value", "处理后值", unit, w.displayDecimals});
  t.columns.push_back({"status", "状态", std::nullopt, std::nullopt});
  t.columns.push_back({"remarks", "规则与备注", std::nullopt, std::nullopt});
  for (const ProcessedRow& r : w.processing.rows) {
    json row = {{"group", r.group},
                {"ref", r.ref},
                {"raw", r.raw},
                {"value", optionalNumber(r.value)},
                {"status", std::string(statusLabel(r.status))},
                {"remarks", joinTexts(r.remarks, "；")}};
    // Follows the same flag as the id column above, so that column and row keys agree.
    if (w.ingest.hasIds) row["id"] = r.id;
    // The row isn't pushed yet, so t.rows.size() is its own 0-based index; marking after the push
    // would point one row too far. An excluded row is marked on its raw value, an imputed one on
    // its processed value.
    if (r.status == RowStatus::excluded) t.marks.push_back({t.rows.size(), "raw", "excluded"});
    if (r.status == RowStatus::imputed) t.marks.push_back({t.rows.size(), "value", "imputed"});
    t.rows.push_back(std::move(row));
  }
  return t;
}

ResultTable recordTable(const Workup& w) {
  ResultTable t;
  t.id = "record";
  t.title = "处理记录";
  t.note = "按执行顺序。没有执行的步骤也记在这里，并写明原因。";
  t.columns = {{"index", "序号", std::nullopt, 0},
               {"step", "处理", std::nullopt, std::nullopt},
               {"applied", "执行", std::nullopt, std::nullopt},
               {"text", "做了什么", std::nullopt, std::nullopt}};
  // Without steps the table still gets one row saying so; its index and applied cells are left
  // out.
  if (w.spec.steps.empty()) {
    t.rows.push_back({{"step", "没有做任何处理"}, {"text", "进入分析的值就是文件里的值"}});
    return t;
  }
  for (std::size_t i = 0; i < w.spec.steps.size(); ++i) {
    // Relies on process giving one outcome per step in the same order; at() throws if there are
    // fewer.
    const StepOutcome& o = w.processing.outcomes.at(i);
    t.rows.push_back({{"index", static_cast<int>(i + 1)},
                      {"step", stepLabel(w.spec.steps[i])},
                      {"applied", o.applied ? "是" : "否"},
                      {"text", o.text}});
  }
  return t;
}

ResultTable issuesTable(const Workup& w) {
  ResultTable t;
  t.id = "issues";
  t.title = "校验报告";
  t.columns = {{"level", "级别", std::nullopt, std::nullopt},
               {"ref", "单元格", std::nullopt, std::nullopt},
               {"message", "说明", std::nullopt, std::nullopt}};
  for (const Issue& issue : w.ingest.issues) {
    t.rows.push_back({{"level", levelLabel(issue.level)}, {"ref", issue.ref}, {"message", issue.message}});
  }
  return t;
}

}  // namespace

stats::AnalysisOptions analysisOptionsOf(const json& style) { return statchart::analysisOptions(style); }

// Needs a Workup whose control, pairing, style and analysis are already set, because the code
// covers the resolved choices as well as the spec. The parts form an ordered list, so moving,
// adding or dropping one changes the input of the code.
std::string measuredCheckCode(const Workup& w) {
  json steps = json::array();
  for (const ProcessingStep& s : w.spec.steps) steps.push_back(toJson(s));
  // Takes the control and pairing in effect, not those requested: a reference that names no group
  // counts as the first group.
  MeasuredDesign design{w.control, w.paired};
  std::vector<std::string> parts = {std::string(kAppVersion),
                                    w.file ? w.file->sha256 : w.spec.source,
                                    canonicalText(toJson(w.spec.mapping)),
                                    canonicalText(toJson(w.spec.variable)),
                                    canonicalText(steps),
                                    canonicalText(toJson(design)),
                                    "test:" + textOf(w.style, "test"),
                                    // Every choice that can change a p-value, and what "auto" chose,
                                    // so two exports with different p-values never share a code.
                                    "strategy:" + textOf(w.style, "testStrategy"),
                                    "comparisons:" + textOf(w.style, "comparisons"),
                                    "adjust:" + textOf(w.style, "adjustMethod"),
                                    "chosen:" + w.analysis.testId};
  // Appended last and only for converted tables, so the list for other files keeps its eleven
  // parts.
  if (w.conversion) parts.push_back(canonicalText(toJson(w.conversion->applied)));
  return schemeCode(marks::kMeasuredScheme, parts);
}

// Keeps the file pointer in the result, so the file must outlive the Workup. A null file throws,
// and so does a refused one unless allowRefused is set.
Workup workUp(const TableFile* file, const json& specInput, bool allowRefused) {
  Workup w;
  w.spec = normalizeMeasuredSpec(specInput);
  if (file == nullptr) throw Failure(kSourceMissing);
  if (file->refused && !allowRefused) throw Failure(*file->refused);
  w.file = file;

  // Conversion of an instrument raw table, then ingest of the sheet or of the derived one.
  const std::size_t sheetIndex =
      file->sheets.empty() ? 0 : std::min<std::size_t>(static_cast<std::size_t>(w.spec.mapping.sheet), file->sheets.size() - 1);
  // A sheet index past the end was clamped to the last sheet: 7 in a file of 3 sheets gives 2. The
  // offer is worked out even if no conversion was requested.
  if (!file->sheets.empty()) w.offer = derivable(file->sheets[sheetIndex]);
  if (w.spec.derive) {
    w.conversion = convert(file->sheets.at(sheetIndex), *w.spec.derive, w.spec.design.reference);
    std::vector<std::string> names;
    for (const Sheet& sheet : file->sheets) names.push_back(sheet.name);
    w.ingest = ingestConversion(*w.conversion, names, static_cast<int>(sheetIndex), w.spec.variable);
  } else {
    w.ingest = ingest(*file, w.spec.mapping, w.spec.variable);
  }
  // A converted sheet's mapping (long, columns 0–2) belongs to the derived sheet, not the file's.
  if (!w.conversion) w.spec.mapping = w.ingest.mapping;

  // Design.
  const std::vector<std::string>& groups = w.ingest.groups;
  // The first group is the default control and stays so if the requested reference matches no
  // group. With groups A, B, C, the reference "C" gives index 2 and an unknown "X" gives A at
  // index 0.
  w.control = groups.empty() ? std::string() : groups.front();
  w.controlIndex = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i] == w.spec.design.reference) {
      w.control = groups[i];
      w.controlIndex = i;
    }
  }
  // Pairing needs exactly two groups; a paired request with three is dropped here, before the
  // dataset and the check code see it.
  w.paired = w.spec.design.paired && groups.size() == 2;

  ProcessingInput& input = w.input;
  // The observations move on to processing: nothing later reads them from the ingest result.
  input.observations = std::move(w.ingest.observations);
  input.groups = groups;
  input.control = w.control;
  input.type = w.ingest.type;
  input.lower = w.ingest.lower;
  input.upper = w.ingest.upper;
  input.unit = w.ingest.unit;
  input.hasIds = w.ingest.hasIds;
  input.hasDenominator = w.ingest.hasDenominator;
  w.processing = process(input, w.spec.steps);
  w.displayDecimals = displayDecimals(w.ingest.decimals, w.processing.rescaled);
  // The user's name wins, then the one found by ingest, then a generic word.
  w.variableName = !w.spec.variable.name.empty() ? w.spec.variable.name
                   : !w.ingest.valueName.empty() ? w.ingest.valueName
                                                 : "数值";
  // Counted after processing, so units that a step has brought together no longer count as
  // several. When true, it turns the test off and keeps ready false below.
  w.severalUnits = w.processing.units.size() > 1;

  // Notes, in their fixed order.
  if (w.conversion) w.notes.insert(w.notes.end(), w.conversion->notes.begin(), w.conversion->notes.end());
  // The size check also covers a file without sheets, where sheetIndex is 0 and there is nothing
  // to index.
  if (file->sheets.size() > sheetIndex && file->sheets[sheetIndex].truncated) {
    const Truncation& t = *file->sheets[sheetIndex].truncated;
    w.notes.push_back(fillTemplate("原始工作表超出解析上限（共 {0} 行 × {1} 列，实际读取 {2} 行 × {3} 列）",
                                   {std::to_string(t.totalRows), std::to_string(t.maxColumns), std::to_string(t.rowsRead),
                                    std::to_string(t.colsRead)}));
  }
  DatasetDesign& design = w.design;
  design.groups = groups;
  design.control = w.control;
  design.paired = w.paired;
  design.type = w.ingest.type;
  design.variableName = w.spec.variable.name;
  design.valueName = w.ingest.valueName;
  design.decimals = w.displayDecimals;
  design.lower = w.ingest.lower;
  design.upper = w.ingest.upper;
  design.hasIds = w.ingest.hasIds;
  w.dataset = buildDataset(w.processing, design);
  w.notes.insert(w.notes.end(), w.dataset.notes.begin(), w.dataset.notes.end());

  // Style, analysis, tables and the code.
  w.style = resolveStyle(w.spec.style, w.dataset.data, w.dataset.data.spec.paired);
  w.options = analysisOptionsOf(w.style);
  // Must come before analyseGroups. Only the options change; w.style keeps the chosen test.
  if (w.severalUnits) w.options.test = "none";
  w.analysis = stats::analyseGroups(w.dataset.data, w.options);
  // Explains absent marks only if a test was wanted, gave no comparisons and left a reason.
  if (w.options.test != "none" && w.analysis.comparisons.empty() && !w.analysis.comparisonNote.empty()) {
    w.notes.push_back(fillTemplate("没有显著性标记：{0}", {w.analysis.comparisonNote}));
  }
  const bool anyValues = std::any_of(w.dataset.data.groups.begin(), w.dataset.data.groups.end(),
                                     [](const stats::DatasetGroup& g) { return !g.values.empty(); });
  w.ready = anyValues && !w.severalUnits;

  w.tables.push_back(dataTable(w));
  if (w.conversion) w.tables.push_back(w.conversion->table);
  if (w.ready) {
    // Works on a copy, so the summary and test tables use "raw" while w.options keeps its own
    // normalization.
    stats::AnalysisOptions raw = w.options;
    raw.normalize = "raw";
    w.tables.push_back(stats::summaryTable(w.dataset.data, false, raw));
    for (ResultTable& t : stats::testsTable(w.dataset.data, raw)) w.tables.push_back(std::move(t));
  }
  // Added even when ready is false, so the steps and issues can still be read when there are no
  // statistics.
  w.tables.push_back(recordTable(w));
  w.tables.push_back(issuesTable(w));
  // Comes after the analysis because it includes the id of the test that was chosen.
  w.checkCode = measuredCheckCode(w);
  return w;
}

}  // namespace tsy::measured
