// The narrative record, the choice of producer and the generic summary of result tables.
#include "stats/narrative.h"

#include <algorithm>
#include <cmath>

#include "engine/text/number_text.h"

namespace tsy {

using nlohmann::json;

namespace {

// Produces the methods-and-results record of a figure from a ready-made narrative, group data or
// plain result tables. buildNarrative is the entry point: chooseProducer picks one source, then
// weaveInstrument edits the finished text if the request has an instrument profile. In the generic
// summary the title and steps follow text.lang(), while the four prose paragraphs are built in
// Chinese and English whatever the language. The small helpers therefore take the language as a
// flag instead of asking text for it. Missing titles, rows and cells appear as this dash, so a
// sentence is not left with a gap.
const char* const kDash = "—";

// The first four cells of a table's first row as "label=value, ...", or "—".
std::string firstRowReadout(const ResultTable& table, Wording& text, bool english) {
  // Cells are found by column key, so a first row that is not an object is treated like a table
  // without rows.
  if (table.rows.empty() || !table.rows.front().is_object()) return kDash;
  const json& row = table.rows.front();
  std::string out;
  const std::size_t count = std::min<std::size_t>(4, table.columns.size());
  for (std::size_t i = 0; i < count; ++i) {
    const TableColumn& c = table.columns[i];
    const auto cell = row.find(c.key);
    // A key the row lacks is passed on as a JSON null, which narrativeValue turns into the dash.
    // The column stays visible: a row with n = 12 and no P cell reads "n=12, P=—".
    std::string value = narrativeValue(cell == row.end() ? json() : *cell, c.digits);
    if (english) value = text.u(value);
    if (!out.empty()) out += ", ";
    out += (english ? text.u(c.label) : c.label) + "=" + value;
  }
  return out.empty() ? kDash : out;
}

// The first five column labels joined by " / ", or nothing.
std::string columnList(const ResultTable& table, Wording& text, bool english) {
  // Returns an empty string rather than the dash when there are no columns, because
  // genericNarrative tests for that and puts its own phrase in place.
  std::string out;
  const std::size_t count = std::min<std::size_t>(5, table.columns.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (!out.empty()) out += " / ";
    out += english ? text.u(table.columns[i].label) : table.columns[i].label;
  }
  return out;
}

// The dash is returned before text.u is reached, so an empty title is not looked up.
std::string titleOr(const std::string& title, Wording& text, bool english) {
  if (title.empty()) return kDash;
  return english ? text.u(title) : title;
}

}  // namespace

json toJson(const Narrative& n) {
  // Starting from json::array() makes a narrative without steps serialise as [] instead of null.
  json steps = json::array();
  for (const NarrativeStep& s : n.steps) {
    json step = {{"step", s.step}, {"detail", s.detail}};
    if (s.metric) step["metric"] = *s.metric;
    steps.push_back(std::move(step));
  }
  json out = {{"pipelineTitle", n.pipelineTitle},
              {"steps", std::move(steps)},
              {"methodsZh", n.methodsZh},
              {"methodsEn", n.methodsEn},
              {"resultsZh", n.resultsZh},
              {"resultsEn", n.resultsEn}};
  // This calls the ResultTable overload of toJson, not the function it stands in.
  if (n.traceTable) out["traceTable"] = toJson(*n.traceTable);
  return out;
}

std::string narrativeValue(const json& value, std::optional<int> digits) {
  if (value.is_number()) {
    const double x = value.get<double>();
    // Infinities and NaN have no useful printed form in a sentence and become the dash.
    if (!std::isfinite(x)) return kDash;
    std::string s = fixedText(x, digits.value_or(3));
    // Zeros are stripped only behind a decimal point; without this check 120 shown with 0 digits
    // would shrink to "12". With three digits "2.500" becomes "2.5", and "3.000" becomes "3." and
    // then loses the point.
    if (s.find('.') != std::string::npos) {
      s.erase(s.find_last_not_of('0') + 1);
      if (s.back() == '.') s.pop_back();
    }
    // A small negative number can round to nothing: -0.0004 with three digits is "-0.000", is
    // stripped to "-0", and is shown as "0".
    return s == "-0" ? "0" : s;
  }
  if (value.is_string() && !value.get_ref<const std::string&>().empty()) return value.get<std::string>();
  return kDash;
}

Narrative genericNarrative(std::string_view moduleName, std::string_view moduleNameEn,
                           std::span<const ResultTable> tables, Wording& text) {
  const bool en = text.lang() == Language::En;
  const std::string name(moduleName);
  const std::string nameEn = moduleNameEn.empty() ? text.u(moduleName) : std::string(moduleNameEn);
  // Stands in for the primary table when there is none, so the code below reads 0 rows and dashes
  // without further checks. It must live as long as t1, which may refer to it.
  const ResultTable none;
  const ResultTable& t1 = tables.empty() ? none : tables[0];
  // A pointer keeps "no second table" apart from "second table without rows"; the two cases are
  // worded differently below.
  const ResultTable* t2 = tables.size() > 1 ? &tables[1] : nullptr;
  const std::string rows = std::to_string(t1.rows.size());
  const std::string count = std::to_string(tables.size());

  Narrative n;
  n.pipelineTitle = en ? nameEn + " analytical pipeline & statistical summary" : name + " 算法拟真过程与统计摘要";

  const std::string columns = columnList(t1, text, en);
  NarrativeStep structure;
  structure.step = en ? "1. " + nameEn + " data structure & model initialization" : "1. " + name + " 数据结构与模型初始化";
  structure.detail = en ? "Primary table “" + titleOr(t1.title, text, true) + "” has " + rows +
                              " rows; key columns: " + (columns.empty() ? "standard statistical output" : columns) + "."
                        : "主结果表「" + titleOr(t1.title, text, false) + "」共 " + rows + " 行，核心指标列：" +
                              (columns.empty() ? "标准统计输出" : columns) + "。";
  structure.metric = "Rows = " + rows;
  n.steps.push_back(std::move(structure));

  NarrativeStep estimate;
  estimate.step = en ? "2. Analytical statistics / bioinformatics simulation" : "2. 解析统计/生物信息学拟真计算";
  estimate.detail = en ? "First estimate: " + firstRowReadout(t1, text, true) + "."
                       : "首条估计结果：" + firstRowReadout(t1, text, false) + "。";
  estimate.metric = t1.title.empty() ? "Computed" : titleOr(t1.title, text, en);
  n.steps.push_back(std::move(estimate));

  // The third step exists only with a second table. If that table has no rows there is no readout
  // to quote, so the detail gives the number of tables instead.
  if (t2 != nullptr) {
    NarrativeStep derived;
    derived.step = en ? "3. Joint diagnostics & derived tables (" + titleOr(t2->title, text, true) + ")"
                      : "3. 联合诊断与衍生统计表（" + titleOr(t2->title, text, false) + "）";
    if (t2->rows.empty()) {
      derived.detail = en ? count + " related result tables were generated." : "共生成 " + count + " 张同源关联统计表。";
    } else {
      derived.detail = en ? "Derived readout: " + firstRowReadout(*t2, text, true) + "."
                          : "衍生读数：" + firstRowReadout(*t2, text, false) + "。";
    }
    derived.metric = count + " tables";
    n.steps.push_back(std::move(derived));
  }

  // The language flags are fixed from here on, not taken from en, because both versions of each
  // paragraph are needed for any request.
  n.methodsZh = "统计学方法：本流程共输出 " + count + " 张结果表，主结果表「" + titleOr(t1.title, text, false) + "」含 " +
                rows + " 行；图与表统一基于同一数值矩阵实时计算。统计推断均为双侧检验（α = 0.05），"
                "涉及多重比较时报告校正 P 值或 FDR。";
  n.methodsEn = "Statistical analysis: The pipeline produced " + count + " result tables; the primary table “" +
                titleOr(t1.title, text, true) + "” holds " + rows +
                " rows. Figures and tables are computed from one shared numeric matrix. Inference used two-sided "
                "tests (α = 0.05), with adjusted P values or FDR reported where multiple comparisons apply.";
  // The results sentences stay open, without a full stop, so the clause on the derived table can
  // be appended; the stops are added after it.
  n.resultsZh = "结果描述：主结果表首条读数为 " + firstRowReadout(t1, text, false);
  n.resultsEn = "Results: The first readout of the primary table was " + firstRowReadout(t1, text, true);
  if (t2 != nullptr && !t2->rows.empty()) {
    n.resultsZh += "；衍生表「" + titleOr(t2->title, text, false) + "」首条读数为 " + firstRowReadout(*t2, text, false);
    n.resultsEn += ", and the derived table “" + titleOr(t2->title, text, true) + "” gave " +
                   firstRowReadout(*t2, text, true);
  }
  n.resultsZh += "。";
  n.resultsEn += ".";
  return n;
}

namespace {

Narrative chooseProducer(const NarrativeRequest& request, Wording& text) {
  // The custom narrative is copied, so later weaving does not alter the request.
  if (request.custom) return *request.custom;
  // Both conditions are needed: a "stats" request without group data falls through to the generic
  // summary.
  if (request.moduleId == "stats" && request.groups != nullptr) {
    // Null params or style are read as an empty object. It is static so the references below can
    // bind to it without building a new object on each call.
    static const json empty = json::object();
    const json& params = request.params != nullptr ? *request.params : empty;
    const json& style = request.style != nullptr ? *request.style : empty;
    return stats::statisticalNarrative(
        stats::statisticalInputFromParams(request.groups->groupDataset(), params, style), text);
  }
  return genericNarrative(request.moduleName, request.moduleNameEn, request.tables, text);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A specification sentence without its closing full stop, so the template's own one is not doubled.
std::string withoutStop(std::string s) {
  // The stop is cut by its byte length, since "。" takes three bytes in UTF-8 and removing one
  // would leave a broken character. The Chinese stop is tried first, then the Latin one, with at
  // most one of each removed.
  for (const std::string stop : {"。", "."}) {
    if (s.ends_with(stop)) s.erase(s.size() - stop.size());
  }
  return s;
}

}  // namespace

void weaveInstrument(Narrative& n, const InstrumentNarrativeProfile& p, Wording& text) {
  const bool en = text.lang() == Language::En;
  const std::string& sn = p.deviceSn;
  // A paragraph counts as done only if it holds both the serial and the model. The inserted
  // sentences contain both, so weaving the same profile a second time leaves the prose unchanged.
  const auto named = [&](const std::string& s) { return contains(s, sn) && contains(s, p.model); };
  if (!named(n.methodsZh)) {
    n.methodsZh = "仪器平台与采集软件：对标 " + p.vendorZh + " " + p.model + "（配套工作站软件：" + p.software +
                  "；模拟哨兵设备序列号：" + sn + "；硬件参数：" + withoutStop(p.specsZh) + "）。" + n.methodsZh;
  }
  if (!named(n.methodsEn)) {
    n.methodsEn = "Benchmark instrument & acquisition software: " + p.vendor + " " + p.model + " (" + p.software +
                  "; simulated sentinel device serial number: " + sn + "; hardware configuration: " +
                  withoutStop(p.specsEn) + "). " + n.methodsEn;
  }
  if (!named(n.resultsZh)) {
    n.resultsZh = "仪器对标记录：按 " + p.vendorZh + " " + p.model + "（软件 " + p.software + "，设备号 " + sn +
                  "）规程完成数据采集与解析。" + n.resultsZh;
  }
  if (!named(n.resultsEn)) {
    n.resultsEn = "Instrument provenance: Acquired and processed under the " + p.vendor + " " + p.model + " (" +
                  p.software + ", device serial " + sn + ") profile. " + n.resultsEn;
  }

  // Steps are tested for the serial alone, and a match in the title, detail or metric of a single
  // step is enough.
  const bool stepNamesSerial = std::any_of(n.steps.begin(), n.steps.end(), [&](const NarrativeStep& s) {
    return contains(s.step, sn) || contains(s.detail, sn) || (s.metric && contains(*s.metric, sn));
  });
  if (!stepNamesSerial) {
    NarrativeStep first;
    first.step = text.pick("0. 对标仪器硬件与配套工作站规程", "0. Benchmark instrument hardware & workstation profile");
    first.detail = en ? p.vendor + " " + p.model + " (Workstation: " + p.software + "; sentinel device serial: " + sn +
                            "). " + withoutStop(p.specsEn) + "."
                      : p.vendorZh + " " + p.model + "（工作站：" + p.software + "；统一模拟设备序列号：" + sn + "）。" +
                            withoutStop(p.specsZh) + "。";
    first.metric = p.shortTag + " · " + sn;
    // The step goes to the front because its title is numbered 0, ahead of a generic summary that
    // starts at 1.
    n.steps.insert(n.steps.begin(), std::move(first));
  }

  const std::string sentence =
      en ? "Benchmark instrument: " + p.vendor + " " + p.model + " | Software: " + p.software + " | Device SN: " + sn +
               " (Simulated data)"
         : "对标仪器：" + p.vendorZh + " " + p.model + "｜工作站软件：" + p.software + "｜设备序列号：" + sn +
               "（模拟数据，非实验结果）";
  if (n.traceTable) {
    // A reference to the table's own optional, so the assignment below changes the trace table
    // itself.
    std::optional<std::string>& note = n.traceTable->note;
    if (!note || !contains(*note, sn)) {
      // An existing note is kept behind the instrument sentence; a missing or empty one is
      // replaced, which avoids a dangling separator.
      note = note && !note->empty() ? sentence + (en ? "; " : "；") + *note : sentence;
    }
    // A narrative that brought its own trace table keeps its rows and columns; the provenance
    // table below is built only where there is none.
    return;
  }
  ResultTable t;
  t.id = "instrument-provenance";
  t.title = text.pick("对标仪器硬件与工作站质控参数", "Benchmark instrument & workstation specification");
  t.note = sentence;
  t.columns = {{"item", text.pick("参数项", "Parameter"), std::nullopt, std::nullopt},
               {"value", text.pick("配置值", "Specification"), std::nullopt, std::nullopt}};
  const auto row = [&](const char* zh, const char* english, const std::string& value) {
    // The keys must match the column keys "item" and "value" above, since cells are looked up by
    // key.
    t.rows.push_back({{"item", text.pick(zh, english)}, {"value", value}});
  };
  row("生产厂家", "Manufacturer", en ? p.vendor : p.vendorZh);
  row("具体仪器型号", "Instrument model", p.model);
  row("配套工作站软件", "Workstation software", p.software);
  row("设备序列号（模拟哨兵）", "Device serial (simulated sentinel)", sn);
  row("主检测量纲", "Primary unit", p.primaryUnit);
  n.traceTable = std::move(t);
}

Narrative buildNarrative(const NarrativeRequest& request, Wording& text) {
  Narrative n = chooseProducer(request, text);
  // Weaving comes last because it searches the finished paragraphs and steps for the serial; run
  // earlier, it would have no text to check or extend.
  if (request.instrument != nullptr) weaveInstrument(n, *request.instrument, text);
  return n;
}

}  // namespace tsy
