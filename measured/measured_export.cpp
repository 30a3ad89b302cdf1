// The measured export bundle: PNG, workbook, legend draft, SVG and manifest, marked as an
// analysis of measured data with the source file's SHA-256.
#include <chrono>
#include <cmath>

#include "engine/base/failure.h"
#include "engine/core/app_info.h"
#include "engine/export/export_workbook.h"
#include "engine/export/figure_bundle.h"
#include "engine/export/manifest.h"
#include "engine/export/xlsx_writer.h"
#include "engine/provenance/digests.h"
#include "engine/schema/normalize.h"
#include "engine/schema/test_choice.h"
#include "engine/text/file_stem.h"
#include "engine/text/join.h"
#include "engine/text/number_text.h"
#include "engine/text/utf16.h"
#include "measured/measured_engine.h"
#include "measured/measured_export_parts.h"
#include "measured/measured_figure.h"
#include "measured/workup.h"
#include "render/codec/png_codec.h"
#include "stats/p_text.h"

namespace tsy {

using nlohmann::json;
using nlohmann::ordered_json;
using namespace measured;

namespace {

using Clock = std::chrono::steady_clock;

// Written into both the SVG description and the manifest, so the two always agree.
constexpr std::string_view kStatement = "实测数据分析";
constexpr std::string_view kXlsxMime = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
constexpr std::string_view kBar = "　|　";  // a bar between ideographic spaces

// Reads one numeric option. Missing, non-numeric, non-finite and zero values give the fallback;
// anything else is rounded and then clamped, so a scale of 0.3 rounds to 0 and ends as 1, and a
// dpi of 2000 ends as 1200. Clamping happens while the value is still a double, because converting
// a huge double to int is undefined.
int roundedOption(const json& options, const char* key, int fallback, int lowest, int highest) {
  if (!options.is_object()) return fallback;
  const auto it = options.find(key);
  if (it == options.end() || !it->is_number()) return fallback;
  const double x = it->get<double>();
  if (!std::isfinite(x) || x == 0) return fallback;
  return static_cast<int>(std::clamp(roundHalfUp(x), static_cast<double>(lowest), static_cast<double>(highest)));
}

// An empty string stands for a missing or non-string entry, and callers let it fall into their
// default branch.
std::string textOf(const json& style, const char* key) {
  const auto it = style.find(key);
  return it != style.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool isExclusion(const ProcessingStep& step) { return step.kind == "exclude-rule" || step.kind == "exclude-cells"; }

// Whole degrees of freedom are printed without decimals, others with two: {8} gives "(8)", {2, 12}
// gives "(2, 12)" and {7.5312} gives "(7.53)". An empty list prints nothing, not even brackets.
std::string dfText(const std::vector<double>& df) {
  if (df.empty()) return {};
  std::string out = "(";
  for (std::size_t i = 0; i < df.size(); ++i) {
    if (i > 0) out += ", ";
    out += df[i] == std::floor(df[i]) ? fixedText(df[i], 0) : fixedText(df[i], 2);
  }
  return out + ")";
}

// Any id other than these two is named Holm.
std::string adjustName(const std::string& id) {
  if (id == "bonferroni") return "Bonferroni";
  if (id == "bh") return "BH-FDR";
  return "Holm";
}

}  // namespace

// Builds the legend sentence by sentence from the finished workup: what the bars or boxes show,
// group sizes, conversion, steps in spec order, substituted values, then the test or the reason
// there is none. It computes no statistics itself, so the text can't differ from the analysis it
// describes.
std::string measured::measuredLegend(const Workup& w) {
  std::string out;
  const std::string chart = textOf(w.style, "chart");
  if (chart == "box") {
    out += "箱线为四分位距，中线为中位数";
  } else {
    // Any error bar setting other than "sem" or "ci", including a missing one, is described as the
    // standard deviation.
    const std::string bar = textOf(w.style, "errorBar");
    out += fillTemplate("数据为均值 ± {0}", {bar == "sem" ? "标准误" : bar == "ci" ? "95% 置信区间" : "标准差"});
  }
  std::vector<std::string> counts;
  // n is the number of values in the analysed dataset, not the number of rows in the file.
  for (const stats::DatasetGroup& g : w.dataset.data.groups) counts.push_back(std::to_string(g.values.size()) + "（" + g.name + "）");
  out += fillTemplate("；各组 n = {0}。", {joinTexts(counts, "、")});
  if (w.conversion) out += w.conversion->summary + "。";
  bool excluded = false;
  for (std::size_t i = 0; i < w.spec.steps.size(); ++i) {
    const ProcessingStep& step = w.spec.steps[i];
    // Outcomes run parallel to the steps, one for each index; at() throws if that pairing is ever
    // broken.
    const StepOutcome& o = w.processing.outcomes.at(i);
    // A step that had no effect is left out of the prose, but the manifest still lists it with
    // applied set to false.
    if (!o.applied) continue;
    if (isExclusion(step) || step.kind == "impute") {
      out += o.text + "。";
      // Substitution shares this branch for its wording only. It removes nothing, so it must not
      // suppress the sentence saying that no point was excluded.
      excluded = excluded || isExclusion(step);
    } else {
      out += fillTemplate("数据经过：{0}。", {stepLabel(step)});
    }
  }
  if (!excluded) out += "没有排除任何数据点。";
  const bool imputed = std::any_of(w.processing.rows.begin(), w.processing.rows.end(),
                                   [](const ProcessedRow& r) { return r.status == RowStatus::imputed; });
  const auto showPoints = w.style.find("showPoints");
  // Points count as shown unless showPoints is explicitly false; a missing or non-boolean value
  // means shown.
  if (imputed && (showPoints == w.style.end() || !showPoints->is_boolean() || showPoints->get<bool>())) {
    out += "空心菱形是未检出后代入的值，不是测得的值。";
  }
  const stats::TestResult& overall = w.analysis.overall;
  // A result is reported only if a test was chosen, it wasn't refused and its P is finite.
  // Otherwise the branch below gives a reason.
  const bool tested = !w.analysis.testId.empty() && !overall.refused() && std::isfinite(overall.p);
  if (tested) {
    const std::string p = stats::formatP(overall.p);
    // formatP may already begin with a comparison sign: "< 0.0001" is kept, while 0.032 becomes "=
    // 0.032".
    const std::string pText = !p.empty() && (p[0] == '<' || p[0] == '>') ? p : "= " + p;
    out += fillTemplate("{0}：{1}{2} = {3}，P {4}。",
                        {overall.method, overall.statisticName, dfText(overall.df), fixedText(overall.statistic, 3), pText});
    // Two groups have a single comparison, so there is nothing to correct for.
    if (w.dataset.data.groups.size() > 2 && w.options.comparisons != "none") {
      out += fillTemplate("两两比较的 P 值经 {0} 法校正。", {adjustName(w.options.adjustMethod)});
    }
  } else if (w.options.test != "none") {
    // The refusal is more specific and wins over the general note. If both are empty the legend
    // stays silent, as it does when the user chose no test.
    const std::string reason = overall.refused() ? overall.refusal : w.analysis.comparisonNote;
    if (!reason.empty()) out += fillTemplate("未做检验：{0}。", {reason});
  }
  return out;
}

// Cuts at the last dot only, so "a.b.csv" keeps "a.b", and never at a leading dot. fileStem then
// cleans the rest and limits it to 60 UTF-16 units; the check code is added afterwards and doesn't
// count towards the limit.
std::string measured::measuredBaseName(const std::string& fileName, const std::string& checkCode, std::string_view fallback) {
  std::string stem = fileName;
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
  return fileStem(stem, 60, fallback) + "_" + checkCode;
}

MeasuredExportOptions measuredExportOptionsFromJson(const json& options) {
  MeasuredExportOptions out;
  out.scale = roundedOption(options, "scale", 1, 1, 5);
  out.dpi = roundedOption(options, "dpi", 300, 72, 1200);
  return out;
}

// Works the analysis up once and builds every file from that one Workup, so figure, workbook,
// legend and manifest carry the same numbers and check code. An unknown or refused source fails in
// workUp before anything is written.
MeasuredExport MeasuredEngine::exportAnalysis(const json& spec, const MeasuredExportOptions& options) const {
  const auto start = Clock::now();
  // Taken once, so the workbook and the manifest carry the same time. A caller that sets
  // options.at decides it.
  const auto at = options.at.value_or(std::chrono::system_clock::now());
  const Workup w = workUp(fileOf(spec), spec);
  // render only flags mixed units, but an exported file would spread merged statistics, so this
  // stops before any drawing.
  if (w.severalUnits) {
    throw Failure(fillTemplate("进入分析的值包含多种未换算单位（{0}），不能合并导出统计结果；请先添加「单位换算」或排除冲突单元格",
                               {joinTexts(w.processing.units, "、")}));
  }
  const TableFile& file = *w.file;
  const std::string appLine(kAppLine);
  const std::string applied = std::to_string(w.processing.appliedSteps);
  const std::string excluded = std::to_string(w.processing.excludedValues);

  SvgMeta svg;
  svg.title = w.variableName.empty() ? file.name : w.variableName;
  svg.description = std::string(kStatement);
  svg.fields = {{"tsy:data_origin", "measured"},
                {"tsy:source_name", file.name},
                {"tsy:source_sha256", file.sha256},
                {"tsy:check_code", w.checkCode},
                {"software", appLine}};
  MeasuredFigureInput in = figureInputOf(w, options.scale, lang_);
  // The metadata has to be in place before measuredFigure runs, since addSvg later receives
  // nothing but the composed figure.
  in.svg = svg;
  const ComposedFigure figure = measuredFigure(in);

  const RobustnessReport report = robustnessOf(w);
  MeasuredExport out;
  out.legend = measuredLegend(w);
  out.checkCode = w.checkCode;
  out.baseName = measuredBaseName(file.name, w.checkCode);
  const std::string& base = out.baseName;

  FigureBundle bundle;
  const PngTextMap pngText = {{"Title", svg.title},
                              {"Description", out.legend},
                              {"Software", appLine},
                              {"tsy:data_origin", "measured"},
                              {"tsy:source_name", file.name},
                              {"tsy:source_sha256", file.sha256},
                              {"tsy:steps", applied},
                              {"tsy:excluded", excluded},
                              {"tsy:check_code", w.checkCode}};
  // The order of these calls is the order of the files in the bundle and in the manifest.
  bundle.addPng(base + ".png", figure, pngText, options.dpi);
  bundle.add(base + ".xlsx", std::string(kXlsxMime), "table", writeXlsx(measuredWorkbook(w, report, out.legend), at));
  bundle.addText(base + "_图注草稿.txt", out.legend + "\n");
  bundle.addSvg(base + ".svg", figure);

  // ordered_json keeps the keys as inserted, so the manifest reads in this order and not
  // alphabetically.
  ordered_json m = ordered_json::object();
  m["format"] = kManifestFormat;
  m["statement"] = kStatement;
  m["dataOrigin"] = "measured";
  m["source"] = {{"name", file.name}, {"sha256", file.sha256}, {"bytes", file.size}};
  m["mapping"] = measured::toJson(w.spec.mapping);
  if (w.conversion) {
    ordered_json conversion = measured::toJson(w.conversion->applied);
    conversion["record"] = w.conversion->summary;
    m["conversion"] = std::move(conversion);
  }
  ordered_json variable = measured::toJson(w.spec.variable);
  // The type and unit the analysis settled on overwrite whatever the spec asked for; the design
  // below likewise uses the resolved control and pairing.
  variable["type"] = w.ingest.type;
  variable["unit"] = w.processing.displayUnit;
  m["variable"] = std::move(variable);
  m["design"] = measured::toJson(MeasuredDesign{w.control, w.paired});
  ordered_json steps = ordered_json::array();
  for (std::size_t i = 0; i < w.spec.steps.size(); ++i) {
    steps.push_back({{"step", measured::toJson(w.spec.steps[i])},
                     {"applied", w.processing.outcomes.at(i).applied},
                     {"record", w.processing.outcomes.at(i).text}});
  }
  m["steps"] = std::move(steps);
  ordered_json log = ordered_json::array();
  for (const LogEntry& e : w.spec.log) log.push_back({{"at", e.at}, {"text", e.text}});
  m["log"] = std::move(log);
  m["checkCode"] = w.checkCode;
  // Must come before bundle.files is moved out below, and before the manifest is added, so it
  // lists the four other files.
  m["files"] = bundle.entriesJson();
  m["app"] = {{"name", std::string(kAppName)}, {"version", std::string(kAppVersion)}};
  m["createdAt"] = isoUtcText(at);
  m["signature"] = nullptr;
  out.manifest = m;
  out.files = std::move(bundle.files);
  // Last, because the manifest describes the files before it and has to be complete when it is
  // serialised.
  out.files.push_back(manifestFile(base, out.manifest));
  out.width = figure.width;
  out.height = figure.height;
  out.ms = static_cast<std::int64_t>(roundHalfUp(std::chrono::duration<double, std::milli>(Clock::now() - start).count()));
  return out;
}

// The bytes move into out.buffers first and leave JSON entries that refer to them, so
// exported.files is spent afterwards. The manifest is not repeated as JSON here; the page receives
// it as the last file.
EngineOutput measuredExportAnswer(MeasuredExport&& exported) {
  EngineOutput out;
  json files = filesIntoAnswer(exported.files, out);
  out.result = {{"baseName", exported.baseName}, {"files", std::move(files)}, {"width", exported.width},
                {"height", exported.height},     {"legend", exported.legend},  {"checkCode", exported.checkCode},
                {"ms", exported.ms}};
  return out;
}

}  // namespace tsy
