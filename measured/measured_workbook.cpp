/*
 * Derives the figure input, the robustness report and the export workbook from a finished work-up.
 * The workbook takes the report and the legend ready-made, so robustnessOf has to run before it.
 * Its result tables come first, followed by text sheets for caveats, log, raw data and a
 * description, in the order they are pushed.
 */
#include "engine/base/failure.h"
#include "engine/core/app_info.h"
#include "engine/export/export_workbook.h"
#include "engine/schema/normalize.h"
#include "engine/schema/test_choice.h"
#include "measured/measured_export_parts.h"

namespace tsy::measured {

namespace {

constexpr std::string_view kBar = "　|　";  // a bar between ideographic spaces

WorkbookSheet linesSheet(std::string name) { return WorkbookSheet{std::move(name), {}}; }

}  // namespace

// The result points into the work-up for its dataset and analysis, so the work-up must outlive it
// and stay in place.
MeasuredFigureInput figureInputOf(const Workup& w, double scale, Language lang) {
  MeasuredFigureInput in;
  in.dataset = &w.dataset.data;
  // The flags come from dataset.values while the chart draws dataset.data, so both must list the
  // same groups and values in the same order.
  for (const auto& group : w.dataset.values) {
    std::vector<bool>& flags = in.imputed.emplace_back();
    for (const DatasetValue& v : group) flags.push_back(v.imputed);
  }
  in.analysis = &w.analysis;
  in.style = w.style;
  in.yTitle = measuredYTitle(w.variableName, w.processing.displayUnit);
  in.rescaled = w.processing.rescaled;
  in.lower = w.ingest.lower;
  in.upper = w.ingest.upper;
  in.decimals = w.displayDecimals;
  in.record.sourceName = w.file ? w.file->name : std::string();
  in.record.steps = static_cast<int>(w.processing.appliedSteps);
  in.record.excluded = static_cast<int>(w.processing.excludedValues);
  in.record.lang = lang;
  // Converted values are not raw readings: the footer must not say they went unprocessed.
  if (w.conversion) {
    const bool en = lang == Language::En;
    // Excluded values are named only when there are steps: two steps and three exclusions give
    // "Converted; processing steps: 2; values excluded: 3". Without a conversion, detail keeps its
    // default.
    std::string line = en ? "Converted" : "经过换算";
    if (in.record.steps > 0) {
      line += en ? "; processing steps: " + std::to_string(in.record.steps) : "，处理 " + std::to_string(in.record.steps) + " 步";
      if (in.record.excluded > 0) {
        line += en ? "; values excluded: " + std::to_string(in.record.excluded)
                   : "，排除 " + std::to_string(in.record.excluded) + " 个值";
      }
    } else {
      line += en ? "; no other processing" : "，未做其他处理";
    }
    in.record.detail = std::move(line);
  }
  in.scale = scale;
  return in;
}

// Throws Failure when several units are mixed, with the last dataset note as its message, so
// callers must be ready for it. A style without a text "test" falls back to "auto".
RobustnessReport robustnessOf(const Workup& w) {
  // Several units block every statistic, the report's p-values included.
  if (w.severalUnits && !w.dataset.notes.empty()) throw Failure(w.dataset.notes.back());
  const auto test = w.style.find("test");
  return robustness(w.input, w.spec.steps, w.design, test != w.style.end() && test->is_string() ? test->get<std::string>() : "auto");
}

std::vector<WorkbookSheet> measuredWorkbook(const Workup& w, const RobustnessReport& report, const std::string& legend) {
  // The file must be present here, while figureInputOf copes with its absence.
  const TableFile& file = *w.file;
  // The head line carries only the first 16 characters of the hash; the raw data and description
  // sheets give it in full.
  const std::string shortHash = file.sha256.substr(0, 16);
  TableSheetFrame frame;
  frame.headLine = fillTemplate("实测数据分析{3}原件 {0}{3}SHA-256 {1}{3}校验码 {2}",
                                {file.name, shortHash, w.checkCode, std::string(kBar)});
  const std::vector<WorkbookCell> legendRow = {textCell("图例", CellLook::Note),
                                               textCell("被排除的值", CellLook::Excluded),
                                               textCell("代入的值", CellLook::Imputed)};
  std::vector<WorkbookSheet> sheets;
  // Pointers let one loop cover both lists without copying the tables.
  for (const auto* tables : {&w.tables, &report.tables}) {
    for (const ResultTable& table : *tables) {
      // The frame is reused for each table, so the legend has to be reset, or the one for "data"
      // would carry over to the sheets after it.
      frame.legend = table.id == "data" ? legendRow : std::vector<WorkbookCell>{};
      sheets.push_back(resultTableSheet(table, frame));
    }
  }

  WorkbookSheet caveats = linesSheet("稳健性说明");
  for (const std::string& c : report.caveats) caveats.rows.push_back({textCell(c)});
  sheets.push_back(std::move(caveats));

  WorkbookSheet log = linesSheet("操作日志");
  log.rows.push_back({textCell("时间", CellLook::Header), textCell("事件", CellLook::Header)});
  for (const LogEntry& e : w.spec.log) log.rows.push_back({textCell(e.at), textCell(e.text)});
  // An empty log gets a placeholder row, so the sheet is not left with a bare header.
  if (w.spec.log.empty()) log.rows.push_back({emptyCell(), textCell("没有记录", CellLook::Note)});
  sheets.push_back(std::move(log));

  // An index past the end falls back to the last sheet: 7 in a file of three sheets gives 2. The
  // empty case is handled first because size() - 1 would wrap around.
  const std::size_t sheetIndex =
      file.sheets.empty() ? 0 : std::min<std::size_t>(static_cast<std::size_t>(w.spec.mapping.sheet), file.sheets.size() - 1);
  WorkbookSheet raw = linesSheet("原始数据");
  const std::string sheetName = file.sheets.empty() ? std::string() : file.sheets[sheetIndex].name;
  raw.rows.push_back({textCell(fillTemplate("原件 {0} 的工作表「{1}」的原样拷贝。SHA-256 {2}", {file.name, sheetName, file.sha256}),
                               CellLook::Note)});
  // With the note above and this blank row, the first source row lands in row 3 of the sheet.
  raw.rows.emplace_back();
  if (!file.sheets.empty()) {
    for (const std::vector<std::string>& cells : file.sheets[sheetIndex].cells) {
      std::vector<WorkbookCell>& row = raw.rows.emplace_back();
      row.reserve(cells.size());
      // Cells are passed on as text without parsing numbers, so the copy keeps the spelling that
      // was read.
      for (const std::string& cell : cells) row.push_back(cell.empty() ? emptyCell() : textCell(cell));
    }
  }
  sheets.push_back(std::move(raw));

  // Null for an unknown type, in which case the type's own id is printed in place of a label.
  const stats::DataKind* kind = stats::findDataKind(w.ingest.type);
  WorkbookSheet about = linesSheet("说明");
  // Appends to about by reference, so each call must come before about is moved into sheets.
  const auto line = [&](std::string text, CellLook look = CellLook::Plain) { about.rows.push_back({textCell(std::move(text), look)}); };
  line("实测数据分析", CellLook::Header);
  line(fillTemplate("原件：{0}", {file.name}));
  line(fillTemplate("原件 SHA-256：{0}", {file.sha256}));
  line(fillTemplate("原件大小：{0} 字节", {std::to_string(file.size)}));
  line(fillTemplate("工作表：{0}；布局：{1}", {w.ingest.sheet, w.ingest.layout == "long" ? "长表（一行一个观测）" : "宽表（一列一组）"}));
  line(fillTemplate("变量：{0}；类型：{1}；单位：{2}",
                    {w.spec.variable.name.empty() ? "（未命名）" : w.spec.variable.name,
                     kind ? std::string(kind->label) : w.ingest.type,
                     w.processing.displayUnit.empty() ? "（无）" : w.processing.displayUnit}));
  line(fillTemplate("对照组：{0}{1}", {w.control, w.paired ? "；配对设计" : ""}));
  if (w.conversion) line(fillTemplate("换算：{0}", {w.conversion->summary}));
  line(fillTemplate("校验码：{0}", {w.checkCode}));
  line(std::string(kAppLine));
  about.rows.emplace_back();
  line("图注草稿", CellLook::Header);
  line(legend);
  sheets.push_back(std::move(about));
  return sheets;
}

}  // namespace tsy::measured
