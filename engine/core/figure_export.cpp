/*
 * Produces the complete export of one simulated figure: PNG, table CSVs, workbook, module files,
 * SVG and optional extra views, closed by a manifest. exportFigure resolves the spec, generates
 * the data once and composes from that one set, so the files share the same numbers, seed and
 * check code. A FigureBundle collects the files and their manifest entries, and the manifest is
 * written last because it lists the others. The provenance helpers give the same facts as text
 * lines, metadata fields and JSON, and exportAnswer shapes the result into an engine answer.
 */
#include "engine/core/figure_export.h"

#include <algorithm>
#include <cmath>

#include "engine/core/app_info.h"
#include "engine/export/export_workbook.h"
#include "engine/export/figure_bundle.h"
#include "engine/export/manifest.h"
#include "engine/export/table_csv.h"
#include "engine/export/xlsx_writer.h"
#include "engine/provenance/digests.h"
#include "engine/provenance/marks.h"
#include "engine/provenance/purpose.h"
#include "engine/provenance/sha256.h"
#include "engine/text/number_text.h"
#include "render/codec/png_codec.h"

namespace tsy {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kXlsxMime = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
constexpr std::string_view kBlueprintNote = "只用了该文件的分组、样本数、均值和离散度；数据点重新抽样";
constexpr std::string_view kBlueprintNoteEn =
    "Only the file's groups, sample sizes, means and spreads were used; the data points were sampled anew";

// Follows the language set in the resolved spec's text, which decides the wording of names, labels
// and notes here.
bool english(const ResolvedSpec& r) { return r.spec.text.lang == Language::En; }

// The module's name in the figure's language.
std::string moduleName(const ResolvedSpec& r) {
  // Falls back to the main name when a module has no English one.
  return english(r) && !r.meta->nameEn.empty() ? r.meta->nameEn : r.meta->name;
}

int roundedOption(const json& value, int fallback, int lowest, int highest) {
  if (!value.is_number()) return fallback;
  const double x = value.get<double>();
  // Zero counts as not set and gives the fallback, so a dpi of 0 becomes 300 while 50 becomes 72.
  if (!std::isfinite(x) || x == 0) return fallback;
  // Clamped while still a double, since casting a value beyond int's range is undefined. For the
  // scale limits 1 to 5, 0.3 rounds to 0 and is raised to 1, and 1e12 ends at 5.
  return static_cast<int>(std::clamp(roundHalfUp(x), static_cast<double>(lowest), static_cast<double>(highest)));
}

std::string statementPair() {
  return std::string(marks::kStatementZh) + " / " + std::string(marks::kStatementEn);
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Steps timed back to back: each from the end of the previous one.
class PartClock {
 public:
  explicit PartClock(Clock::time_point start) : start_(start), last_(start) {}
  void mark(std::string name) {
    // One reading ends this step and starts the next, so no time falls between two parts.
    const auto now = Clock::now();
    parts_.push_back({std::move(name), wholeMs(now - last_)});
    last_ = now;
  }
  // Rounded on its own, so it can differ from the sum of the parts: three steps of 0.4 ms show as
  // 0 each and 1 in total.
  std::int64_t total() const { return wholeMs(Clock::now() - start_); }
  std::vector<ExportPart> take() { return std::move(parts_); }

 private:
  static std::int64_t wholeMs(Clock::duration d) {
    return static_cast<std::int64_t>(roundHalfUp(std::chrono::duration<double, std::milli>(d).count()));
  }
  Clock::time_point start_;
  Clock::time_point last_;
  std::vector<ExportPart> parts_;
};

// Files and their manifest entries, kept side by side in bundle order.
}  // namespace

ExportOptions exportOptionsFromJson(const json& options) {
  ExportOptions out;
  // Anything but an object gives the defaults. The export time is not read from the JSON, so
  // exportFigure falls back to the current time unless a caller sets at.
  if (!options.is_object()) return out;
  out.scale = roundedOption(options.value("scale", json()), 1, 1, 5);
  out.dpi = roundedOption(options.value("dpi", json()), 300, 72, 1200);
  const json clean = options.value("includeCleanAndAnnotated", json());
  // Only a JSON true turns the extra views on; 1 or the text true does not.
  out.includeCleanAndAnnotated = clean.is_boolean() && clean.get<bool>();
  return out;
}

std::string simulatedBaseName(const ResolvedSpec& r, const GeneratedSet& g) {
  // For example SIM_foundation_FD-2026-0001_ followed by the check code. The files of the export
  // add their suffixes to this.
  return "SIM_" + r.spec.moduleId + "_" + r.spec.seedCode + "_" + g.checkCode;
}

std::vector<std::string> exportProvenanceLines(const ResolvedSpec& r, const GeneratedSet& g,
                                               const ExportInstrument* instrument) {
  if (english(r)) {
    // The English lines carry the statement in both languages, the Chinese lines below in Chinese
    // only.
    std::vector<std::string> lines = {
        statementPair(),
        "Purpose: " + purposeLabel(r.spec.purpose, true),
        "Module: " + moduleName(r) + " (" + r.spec.moduleId + "), algorithm v" + r.meta->algoVersion,
        "Seed: " + r.spec.seedCode,
        "Check code: " + g.checkCode,
        "Numeric layer hash: " + g.numericHash,
        "Device serial: " + std::string(marks::kSentinelSerial),
    };
    if (instrument) {
      lines.push_back("Benchmarked instrument: " + instrument->vendor + " " + instrument->model + " (software: " +
                      instrument->software + ")");
    }
    if (r.spec.blueprint) {
      lines.push_back("Blueprint: groups, sample sizes, means and spreads set from the uploaded file \"" +
                      r.spec.blueprint->name + "\" (SHA-256 " + r.spec.blueprint->sha256 +
                      "); the data points were sampled anew from the seed and hold none of the file's values");
    }
    lines.emplace_back(kAppLine);
    return lines;
  }
  std::vector<std::string> lines = {
      std::string(marks::kStatementZh),
      "用途：" + purposeLabel(r.spec.purpose),
      "模块：" + r.meta->name + "（" + r.spec.moduleId + "），算法 v" + r.meta->algoVersion,
      "种子：" + r.spec.seedCode,
      "校验码：" + g.checkCode,
      "数值层哈希：" + g.numericHash,
      "设备序列号：" + std::string(marks::kSentinelSerial),
  };
  if (instrument) {
    lines.push_back("对标仪器：" + instrument->vendor + " " + instrument->model + "（配套软件：" + instrument->software + "）");
  }
  if (r.spec.blueprint) {
    lines.push_back("蓝本：按上传文件「" + r.spec.blueprint->name + "」（SHA-256 " + r.spec.blueprint->sha256 +
                    "）的分组、样本数、均值和离散度设定；数据点由种子重新抽样，不含该文件的任何数值");
  }
  lines.emplace_back(kAppLine);
  return lines;
}

TextFields exportProvenanceFields(const ResolvedSpec& r, const GeneratedSet& g, const ExportInstrument* instrument) {
  TextFields fields = simulatedProvenanceFields(r, g);
  if (instrument) {
    // The instrument pairs go directly after the device serial, so the fields from
    // simulatedProvenanceFields must include tsy:device_sn.
    const auto serial = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f.first == "tsy:device_sn"; });
    fields.insert(serial + 1, {{"tsy:instrument_model", instrument->vendor + " " + instrument->model},
                               {"tsy:instrument_software", instrument->software}});
  }
  return fields;
}

ordered_json exportManifestHead(const ResolvedSpec& r, const GeneratedSet& g, const ExportInstrument* instrument) {
  // ordered_json keeps keys in the order they are set, so moving these lines changes the order of
  // the head.
  ordered_json m = ordered_json::object();
  m["purpose"] = {{"id", r.spec.purpose}, {"label", purposeLabel(r.spec.purpose, english(r))}};
  m["module"] = {{"id", r.spec.moduleId}, {"name", moduleName(r)}, {"algoVersion", r.meta->algoVersion}};
  m["seedCode"] = r.spec.seedCode;
  m["paramsHash"] = g.paramsHash;
  m["styleHash"] = styleHash(r.spec.style);
  m["numericHash"] = g.numericHash;
  m["checkCode"] = g.checkCode;
  m["tag"] = {{"style", "corner"},
              {"corner", std::string(tagCornerName(r.spec.tag.corner))},
              {"tone", std::string(tagToneName(r.spec.tag.tone))}};
  if (instrument) {
    m["instrument"] = {{"id", instrument->id},
                       {"vendor", instrument->vendor},
                       {"model", instrument->model},
                       {"software", instrument->software},
                       {"deviceSn", std::string(marks::kSentinelSerial)}};
  }
  if (r.spec.blueprint) {
    m["blueprint"] = {{"name", r.spec.blueprint->name},
                      {"sha256", r.spec.blueprint->sha256},
                      {"note", std::string(english(r) ? kBlueprintNoteEn : kBlueprintNote)}};
  }
  return m;
}

FigureExport exportFigure(SimulationEngine& engine, const json& specInput, const ExportOptions& options) {
  const auto start = Clock::now();
  PartClock clock(start);
  // Read once, so the manifest's createdAt, the module files and the workbook carry the same
  // instant.
  const auto at = options.at.value_or(std::chrono::system_clock::now());
  const std::string createdAt = isoUtcText(at);

  const ResolvedSpec r = engine.resolve(specInput);
  // The single set of numbers that the figure, tables, module files and extra views are made from.
  const std::shared_ptr<const GeneratedSet> g = engine.generate(r);
  const ModuleDefinition& module = r.definition();
  // No module has a benchmarked instrument profile yet: exports name none.
  const ExportInstrument* instrument = nullptr;
  clock.mark("generate");

  const TextFields fields = exportProvenanceFields(r, *g, instrument);
  SvgMeta svg{simulatedTitle(r), statementPair(), fields};
  // Added to the SVG's copy only: pngText brings its own Software entry and would otherwise write
  // it twice.
  svg.fields.emplace_back("software", std::string(kAppLine));
  const ComposedResult composed = engine.compose(r, *g, options.scale, svg);
  const ComposedFigure& figure = composed.figure;
  clock.mark("draw and svg");

  FigureExport out;
  out.baseName = simulatedBaseName(r, *g);
  const std::string& base = out.baseName;
  // The views differ in their title alone; description, software and provenance fields stay the
  // same.
  const auto pngText = [&](const std::string& title) {
    PngTextMap text = {{"Title", title}, {"Description", statementPair()}, {"Software", std::string(kAppLine)}};
    text.insert(text.end(), fields.begin(), fields.end());
    return text;
  };
  PngEncodeOptions png;
  // The dpi goes into the PNG options and the manifest entry; the pixel size comes from compose,
  // which is given options.scale.
  png.dpi = options.dpi;
  png.level = exportDeflateLevel(static_cast<std::uint32_t>(figure.width), static_cast<std::uint32_t>(figure.height));
  png.text = pngText(svg.title);
  FigureBundle bundle;
  std::vector<std::uint8_t> pngBytes = encodePng(figure.rgba, static_cast<std::uint32_t>(figure.width),
                                                 static_cast<std::uint32_t>(figure.height), png);
  clock.mark("png");

  // Taken from the drawn pixels rather than the encoded file, and used again below as the img:
  // fingerprint.
  const std::string imageHash = perceptualHash(figure.rgba, figure.width, figure.height);
  ManifestEntry& pngEntry = bundle.add(base + ".png", "image/png", "figure", std::move(pngBytes));
  pngEntry.perceptualHash = imageHash;
  pngEntry.width = figure.width;
  pngEntry.height = figure.height;
  pngEntry.dpi = options.dpi;
  clock.mark("hash png");

  CsvProvenance csv{purposeLabel(r.spec.purpose, english(r)), r.spec.seedCode,      r.spec.moduleId, r.meta->algoVersion,
                    g->checkCode,                 std::string(marks::kSentinelSerial), std::nullopt};
  if (instrument) csv.instrument = CsvInstrument{instrument->vendor, instrument->model};
  // Table ids go into the file names, so two tables of one module must not share an id.
  for (const ResultTable& table : composed.tables) {
    bundle.add(base + "_" + table.id + ".csv", "text/csv", "table", bytesOf(writeTableCsv(table, csv)));
  }
  std::vector<ChangeLine> history;
  for (const HistoryEntry& h : r.spec.history) history.push_back({h.at, h.text});
  const std::vector<std::string> lines = exportProvenanceLines(r, *g, instrument);
  bundle.add(base + ".xlsx", std::string(kXlsxMime), "table",
             writeXlsx(exportWorkbook(composed.tables, history, lines, r.spec.text.lang), at));

  FileContext context;
  context.statement = marks::kStatementZh;
  context.statementEn = marks::kStatementEn;
  context.seedCode = r.spec.seedCode;
  context.checkCode = g->checkCode;
  context.app = kAppLine;
  context.createdAt = createdAt;
  context.deviceSn = marks::kSentinelSerial;
  if (instrument) {
    context.instrumentId = instrument->id;
    context.instrumentVendor = instrument->vendor;
    context.instrumentModel = instrument->model;
    context.instrumentSoftware = instrument->software;
    context.instrumentChromeStyle = instrument->chromeStyle;
  }
  context.params = r.spec.params;
  context.style = r.spec.style;
  for (ModuleFile& file : module.files(*g->data, context)) {
    const std::string kind = moduleFileKind(file.suffix);
    bundle.add(base + file.suffix, std::move(file.mime), kind, std::move(file.bytes));
  }
  bundle.addSvg(base + ".svg", figure);

  if (options.includeCleanAndAnnotated) {
    struct View {
      std::optional<std::string> mode;
      const char* suffix;
      const char* word;
    };
    for (const View& view : {View{"clean", "_clean", "Clean"}, View{std::nullopt, "_annotated", "Annotated"}}) {
      // A copy, so each view changes only the mode and r stays as resolved for the next view and
      // the manifest.
      ResolvedSpec variant = r;
      // An empty mode is what the annotated view uses, so a mode asked for in the spec does not
      // carry over into it.
      variant.spec.viewMode = view.mode;
      SvgMeta meta = svg;
      meta.title = moduleName(r) + " " + view.word + " " + r.spec.seedCode;
      const ComposedResult extra = engine.compose(variant, *g, options.scale, meta);
      bundle.addFigure(base + view.suffix, extra.figure, pngText(meta.title), options.dpi);
    }
  }
  clock.mark("tables, files, hash svg");

  ordered_json head = exportManifestHead(r, *g, instrument);
  ordered_json files = ordered_json::array();
  // The entries are listed before the manifest file is made, so the manifest does not list itself.
  for (const ManifestEntry& e : bundle.entries) files.push_back(toJson(e));
  head["files"] = std::move(files);
  head["app"] = {{"name", std::string(kAppName)}, {"version", std::string(kAppVersion)}};
  head["createdAt"] = createdAt;
  out.manifest = simulatedManifest(head);
  out.files = std::move(bundle.files);
  out.files.push_back(manifestFile(base, out.manifest));
  clock.mark("manifest");

  // Fingerprints come from the tables of the generated set, while the CSV files use
  // composed.tables.
  for (const std::string& fingerprint : tableFingerprints(g->tables)) out.fingerprints.push_back(fingerprint);
  out.fingerprints.push_back("img:" + imageHash);
  out.width = figure.width;
  out.height = figure.height;
  // The work since the manifest mark shows up in no part, only in the total taken next.
  out.parts = clock.take();
  out.ms = clock.total();
  return out;
}

EngineOutput exportAnswer(FigureExport&& exported) {
  EngineOutput out;
  json files = filesIntoAnswer(exported.files, out);
  json parts = json::object();
  // Part names become object keys, so each mark in exportFigure needs a name of its own or an
  // earlier time is overwritten.
  for (const ExportPart& part : exported.parts) parts[part.name] = part.ms;
  // json sorts object keys, so the manifest in this answer does not keep the order in which it was
  // built.
  out.result = {{"baseName", exported.baseName},
                {"parts", std::move(parts)},
                {"files", std::move(files)},
                {"fingerprints", exported.fingerprints},
                {"manifest", json(exported.manifest)},
                {"width", exported.width},
                {"height", exported.height},
                {"ms", exported.ms}};
  return out;
}

}  // namespace tsy
