// Extracellular flux: a mitochondrial or glycolytic stress test read as four phases of equal
// length (baseline and three injections); each well's metric comes from its own curve.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>

#include "engine/schema/normalize.h"
#include "measured/ingest/cell_reading.h"
#include "measured/ingest/raw_table.h"
#include "measured/ingest/sheet_profile.h"

namespace tsy::measured::raw_table {
namespace {

// Caps how far a measurement number can grow a well's points. The most a conversion uses is 4 × 5
// = 20.
constexpr int kMaxMeasurement = 64;
constexpr int kPhases = 4;

// key is matched with settings.metric and names the JSON field and table column; label is the text
// shown.
struct Metric {
  std::string_view key;
  std::string_view label;
};

// Menu order.
constexpr std::array<Metric, 7> kMitoMetrics = {{{"basal", "基础呼吸"},
                                                 {"atp", "ATP 关联呼吸"},
                                                 {"leak", "质子漏"},
                                                 {"maximal", "最大呼吸"},
                                                 {"spare", "备用呼吸能力"},
                                                 {"nonMito", "非线粒体耗氧"},
                                                 {"coupling", "偶联效率（%）"}}};
// The order of both menus must match the values wellMetrics returns, because they are paired by
// index.
constexpr std::array<Metric, 4> kGlycoMetrics = {
    {{"glycolysis", "糖酵解"}, {"capacity", "糖酵解能力"}, {"reserve", "糖酵解储备"}, {"nonGlyco", "非糖酵解酸化"}}};

// Printed in the table's note, so both definition texts have to change along with the arithmetic
// in wellMetrics.
constexpr std::string_view kMitoDefinitions =
    "非线粒体耗氧 = 第 3 次注射后各点的最小值；基础呼吸 = 基线最后一点 − 非线粒体耗氧；"
    "质子漏 = 第 1 次注射后各点的最小值 − 非线粒体耗氧；最大呼吸 = 第 2 次注射后各点的最大值 − 非线粒体耗氧；"
    "ATP 关联呼吸 = 基础呼吸 − 质子漏；备用呼吸能力 = 最大呼吸 − 基础呼吸；"
    "偶联效率 = 100 × ATP 关联呼吸 ÷ 基础呼吸（基础呼吸大于 0 时）。";
constexpr std::string_view kGlycoDefinitions =
    "非糖酵解酸化 = 基线最后一点；糖酵解 = 第 1 次注射后各点的最大值 − 非糖酵解酸化；"
    "糖酵解能力 = 第 2 次注射后各点的最大值 − 非糖酵解酸化；糖酵解储备 = 糖酵解能力 − 糖酵解。";

// One well's curve and its results. Empty metrics mark an incomplete curve; a filled list can
// still hold an empty coupling.
struct Well {
  std::string name;
  std::string group;
  std::vector<double> points;  // by measurement number − 1; NaN where nothing was read
  std::vector<std::optional<double>> metrics;  // in menu order, empty when incomplete
};

// Rows of these groups are skipped before a well is created, so they add neither results nor to
// the incomplete count.
bool isBlankGroup(std::string_view group) {
  const std::string g = asciiLower(group);
  return g == "background" || g == "blank" || g == "背景" || g == "空白";
}

bool startsWithWord(std::string_view header, std::string_view word) {
  const std::string h = asciiLower(header);
  // A letter right after the word is refused: "OCR (pmol/min)" matches ocr, "ocrate" does not.
  // word must be given in lower case. The cast is needed because isalpha is undefined for negative
  // char values, which UTF-8 bytes can be.
  return h.starts_with(word) && (h.size() == word.size() || !std::isalpha(static_cast<unsigned char>(h[word.size()])));
}

// The metrics of one complete well, in menu order.
std::vector<std::optional<double>> wellMetrics(std::span<const double> points, int r, bool glyco) {
  // Phase k starts at index k × r; with r = 3, phase(1) holds measurements 4 to 6. points must
  // hold 4 × r finite values, which convertFlux checks before calling.
  const auto phase = [&](int k) { return points.subspan(static_cast<std::size_t>(k * r), static_cast<std::size_t>(r)); };
  const auto lowest = [](std::span<const double> p) { return *std::min_element(p.begin(), p.end()); };
  const auto highest = [](std::span<const double> p) { return *std::max_element(p.begin(), p.end()); };
  const double lastBaseline = points[static_cast<std::size_t>(r - 1)];
  if (glyco) {
    // With a last baseline of 10 and peaks of 35 and 60 after the first two injections, glycolysis
    // is 25, capacity 50 and reserve 25. The fourth phase is not used here.
    const double nonGlyco = lastBaseline;
    const double glycolysis = highest(phase(1)) - nonGlyco;
    const double capacity = highest(phase(2)) - nonGlyco;
    return {glycolysis, capacity, capacity - glycolysis, nonGlyco};
  }
  // With a last baseline of 120, lows of 40 and 20 after the first and third injections and a peak
  // of 220 after the second: basal 100, leak 20, maximal 200, atp 80, spare 100, coupling 80.
  const double nonMito = lowest(phase(3));
  const double basal = lastBaseline - nonMito;
  const double leak = lowest(phase(1)) - nonMito;
  const double maximal = highest(phase(2)) - nonMito;
  const double atp = basal - leak;
  // A basal of zero or less gives no meaningful share, so coupling stays empty while the other six
  // metrics are kept.
  const std::optional<double> coupling = basal > 0 ? std::optional<double>(100 * atp / basal) : std::nullopt;
  return {basal, atp, leak, maximal, maximal - basal, nonMito, coupling};
}

nlohmann::json numberOrNull(const std::optional<double>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); }

}  // namespace

// Settles the settings against the sheet's header, gathers one curve per well, computes the
// complete ones, then builds a plain sheet of the chosen metric and a table of the whole menu. Row
// 0 must be the header, and columns.rates must not be empty.
Conversion convertFlux(const Sheet& sheet, const FluxColumns& columns, const DeriveSettings& settings) {
  const bool glyco = settings.assay == "glyco";
  const int r = settings.perPhase == 4 || settings.perPhase == 5 ? settings.perPhase : 3;
  const std::size_t m = static_cast<std::size_t>(kPhases * r);
  const std::span<const Metric> metrics = glyco ? std::span<const Metric>(kGlycoMetrics) : std::span<const Metric>(kMitoMetrics);

  int rate = -1;
  // Without a break, the last column with the wanted header wins.
  for (int c : columns.rates) {
    if (cellText(sheet, 0, c) == settings.rate) rate = c;
  }
  if (rate < 0) {
    // No header matched, so the first column named after the assay's own rate is taken, or failing
    // that the first rate column.
    const auto it = std::find_if(columns.rates.begin(), columns.rates.end(),
                                 [&](int c) { return startsWithWord(cellText(sheet, 0, c), glyco ? "ecar" : "ocr"); });
    rate = it != columns.rates.end() ? *it : columns.rates.front();
  }
  const std::string rateHeader(cellText(sheet, 0, rate));
  // An unknown key, or one from the other assay's menu, leaves the first metric: basal or
  // glycolysis.
  std::size_t metric = 0;
  for (std::size_t i = 0; i < metrics.size(); ++i) {
    if (metrics[i].key == settings.metric) metric = i;
  }
  const std::string_view metricKey = metrics[metric].key;
  const std::string metricLabel(metrics[metric].label);

  std::vector<Well> wells;
  // The keys view the sheet's text, not Well::name, because growing wells moves its strings.
  std::unordered_map<std::string_view, std::size_t> wellIndex;
  for (std::size_t row = 1; row < sheet.cells.size(); ++row) {
    const std::string_view wellName = cellText(sheet, row, columns.well);
    const std::string_view group = cellText(sheet, row, columns.group);
    if (wellName.empty() || group.empty() || isBlankGroup(group)) continue;
    const CellReading measurement = readCell(cellText(sheet, row, columns.measurement));
    // Checked before the cast to an index below: 0, 2.5 and 65 are skipped along with text.
    if (measurement.kind != CellKind::number || measurement.value != std::floor(measurement.value) ||
        measurement.value < 1 || measurement.value > kMaxMeasurement) {
      continue;
    }
    const auto [at, added] = wellIndex.try_emplace(wellName, wells.size());
    // The well's group comes from its first accepted row; a different group in later rows is
    // ignored.
    if (added) wells.push_back(Well{std::string(wellName), std::string(group), {}, {}});
    // Taken after the push, which may reallocate wells; it holds just for this row.
    Well* const it = &wells[at->second];
    const auto position = static_cast<std::size_t>(measurement.value) - 1;
    // Rows may come in any order: if measurement 5 is read first, the four slots before it are NaN
    // until filled.
    if (it->points.size() <= position) it->points.resize(position + 1, std::numeric_limits<double>::quiet_NaN());
    const CellReading value = readCell(cellText(sheet, row, rate));
    // A repeated measurement overwrites the earlier one, even when its rate is unreadable.
    it->points[position] = value.kind == CellKind::number ? value.value : std::numeric_limits<double>::quiet_NaN();
  }

  std::size_t incomplete = 0;
  std::size_t longest = 0;
  for (Well& w : wells) {
    longest = std::max(longest, w.points.size());
    // The size test must come first, since it keeps begin() + m inside the vector. Points after
    // the first m are neither checked nor used.
    const bool complete = w.points.size() >= m && std::all_of(w.points.begin(), w.points.begin() + static_cast<std::ptrdiff_t>(m),
                                                              [](double v) { return std::isfinite(v); });
    if (complete) {
      w.metrics = wellMetrics(std::span<const double>(w.points).first(m), r, glyco);
    } else {
      ++incomplete;
    }
  }

  Conversion out;
  // applied reports what was really used, so defaults and the header found replace the requested
  // values.
  out.applied = settings;
  out.applied.assay = glyco ? "glyco" : "mito";
  out.applied.perPhase = r;
  out.applied.rate = rateHeader;
  out.applied.metric = std::string(metricKey);
  out.decimals = 2;
  // The unit follows the rate column, not the assay, so a glyco conversion read from an OCR column
  // is in pmol/min.
  const std::string rateUnit = startsWithWord(rateHeader, "ecar") ? "mpH/min" : "pmol/min";
  out.unit = metricKey == "coupling" ? "%" : rateUnit;
  // The unit is appended again in the sheet header below; keeping it here would print （%） twice
  // for coupling.
  out.valueName = metricLabel.ends_with("（%）") ? metricLabel.substr(0, metricLabel.size() - std::string_view("（%）").size())
                                                 : metricLabel;
  out.summary = fillTemplate("{0}由各孔的 {1} 曲线算出（{2}，每阶段 {3} 次测量）",
                             {metricLabel, rateHeader, glyco ? "糖酵解压力测试" : "线粒体压力测试", std::to_string(r)});
  if (incomplete > 0) out.notes.push_back(fillTemplate("有 {0} 个孔的测量点不全，没有算指标", {std::to_string(incomplete)}));
  // longest is the highest measurement number met in a kept row. With 15 points and r = 3, m is
  // 12, so the note asks to check the setting.
  if (!wells.empty() && longest != m) {
    out.notes.push_back(fillTemplate("文件里每孔有 {0} 个测量点，按每阶段 {1} 次算应为 {2} 个；请核对「每个阶段的测量次数」",
                                     {std::to_string(longest), std::to_string(r), std::to_string(m)}));
  }

  out.sheet.name = "换算结果";
  out.sheet.cells.push_back({"分组", "孔", out.valueName + "（" + out.unit + "）"});
  ResultTable& table = out.table;
  table.id = "derivation";
  table.title = "换算过程";
  table.columns = {{"well", "孔", {}, {}}, {"group", "分组", {}, {}}};
  for (const Metric& metricColumn : metrics) {
    // The coupling label already carries its percent sign, so that column gets no unit.
    const bool percent = metricColumn.key == "coupling";
    table.columns.push_back({std::string(metricColumn.key), std::string(metricColumn.label),
                             percent ? std::nullopt : std::optional<std::string>(rateUnit), 2});
  }
  table.columns.push_back({"remark", "备注", {}, {}});
  table.note = fillTemplate("速率列：{0}。三次注射分别在第 {1}、{2}、{3} 次测量之后。{4}",
                            {rateHeader, std::to_string(r), std::to_string(2 * r), std::to_string(3 * r),
                             std::string(glyco ? kGlycoDefinitions : kMitoDefinitions)});
  const std::string remark = fillTemplate("测量点不足 {0} 个或有缺失", {std::to_string(m)});
  for (const Well& w : wells) {
    nlohmann::json row = {{"well", w.name}, {"group", w.group}};
    for (std::size_t i = 0; i < metrics.size(); ++i) {
      row[std::string(metrics[i].key)] = w.metrics.empty() ? nlohmann::json() : numberOrNull(w.metrics[i]);
    }
    row["remark"] = w.metrics.empty() ? remark : "";
    table.rows.push_back(std::move(row));
    // Incomplete wells keep their row in both outputs, with an empty cell and, in the table, a
    // remark.
    const bool hasValue = !w.metrics.empty() && w.metrics[metric].has_value();
    out.sheet.cells.push_back({w.group, w.name, hasValue ? derivedCell(w.metrics[metric].value()) : ""});
  }
  return out;
}

}  // namespace tsy::measured::raw_table
