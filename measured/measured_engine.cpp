/*
 * Turns stored tables into the JSON and pixel answers for analyses, robustness checks, blueprints
 * and board tiles. load comes first: it files the parsed table in files_ under its SHA-256, and
 * the other calls reach it through the spec's "source" string by way of fileOf. Each of them
 * passes that table and the spec to workUp and reshapes the resulting Workup, keeping nothing from
 * it. So load is the only method here that changes the engine, and repeating a request repeats the
 * computation.
 */
#include "measured/measured_engine.h"

#include <chrono>
#include <cmath>

#include "engine/export/manifest.h"
#include "measured/analysis/blueprint.h"
#include "measured/measured_export_parts.h"
#include "measured/measured_figure.h"
#include "measured/reading/load_table.h"
#include "measured/workup.h"

namespace tsy {

using nlohmann::json;
using namespace measured;

namespace {

json toJson(const ColumnProfile& c) {
  return {{"index", c.index}, {"letters", columnLetters(c.index)}, {"header", c.header}, {"numeric", c.numeric},
          {"filled", c.filled}};
}

json toJson(const KindSuggestion& s) {
  return {{"type", s.type}, {"lower", s.lower}, {"upper", s.upper}, {"reason", s.reason}};
}

// The page matches on these strings. The return after the switch only serves a value outside the
// three enumerators, which is then shown as the mildest level.
std::string_view levelId(IssueLevel level) {
  switch (level) {
    case IssueLevel::error: return "error";
    case IssueLevel::warning: return "warning";
    case IssueLevel::info: return "info";
  }
  return "info";
}

json toJson(const Issue& i) {
  return {{"level", std::string(levelId(i.level))}, {"code", i.code}, {"ref", i.ref}, {"message", i.message}};
}

// An absent number stays in the answer as null, so every row has the same keys.
json optionalNumber(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

json toJson(const ProcessedRow& r) {
  return {{"ref", r.ref},       {"group", r.group}, {"id", r.id},
          {"raw", r.raw},       {"rawValue", optionalNumber(r.rawValue)},
          {"value", optionalNumber(r.value)},
          {"status", std::string(statusId(r.status))},
          {"remarks", r.remarks}, {"unit", r.unit}};
}

// The extra lists depend on the kind: genes are sent only for "qpcr", rates and measurements only
// for "flux". A reader has to check kind before asking for them.
json toJson(const ConversionOffer& o) {
  json out = {{"kind", o.kind}, {"groups", o.groups}};
  if (o.kind == "qpcr") out["genes"] = o.genes;
  if (o.kind == "flux") {
    out["rates"] = o.rates;
    out["measurements"] = o.measurements;
  }
  return out;
}

}  // namespace

json describe(const TableFile& file) {
  json sheets = json::array();
  for (const Sheet& s : file.sheets) sheets.push_back(s.name);
  json out = {{"sha256", file.sha256}, {"name", file.name}, {"size", file.size}, {"kind", file.kind}, {"sheets", sheets}};
  // The key exists only on a refused file, so its presence is the signal and its value is the
  // reason.
  if (file.refused) out["refused"] = *file.refused;
  return out;
}

json MeasuredEngine::load(std::string_view name, std::span<const std::uint8_t> bytes, std::span<const std::string> known) {
  TableFile file = loadTable(name, bytes, known);
  // Copied before the move below, because file.sha256 may be empty once file has been moved from.
  const std::string key = file.sha256;
  files_.insert_or_assign(key, std::move(file));
  return describe(files_.at(key));
}

// The pointer refers into files_. Map nodes stay put when other files are added, but loading the
// same bytes again overwrites the table it points to.
const TableFile* MeasuredEngine::find(const std::string& sha256) const {
  const auto it = files_.find(sha256);
  return it == files_.end() ? nullptr : &it->second;
}

// A spec that is no object, a missing or non-string "source" and an unknown hash all end as
// nullptr, so callers have one case to pass on to workUp.
const TableFile* MeasuredEngine::fileOf(const json& spec) const {
  if (!spec.is_object()) return nullptr;
  const auto it = spec.find("source");
  return it != spec.end() && it->is_string() ? find(it->get<std::string>()) : nullptr;
}

EngineOutput MeasuredEngine::render(const json& spec, const json& scaleInput) const {
  // workUp throws a Failure when the source is not held, so w.file can be dereferenced further
  // down. w is not const because its tables are moved out below.
  Workup w = workUp(fileOf(spec), spec);
  double scale = scaleInput.is_number() ? scaleInput.get<double>() : 1.0;
  // NaN has to be caught here, since clamp would let it through. After this 9 becomes 4, 0 becomes
  // 0.1, and a missing or non-numeric scale is 1.
  if (!std::isfinite(scale)) scale = 1;
  scale = std::clamp(scale, 0.1, 4.0);

  ComposedFigure figure = measuredFigure(figureInputOf(w, scale, lang_));

  // First, so that the data table's rows are gone before the answer's rows are written.
  json tables = json::array();
  for (ResultTable& t : w.tables) {
    // The data table's rows are the answer's `rows` already: a table of 20,000 values is sent once.
    if (t.id == "data") {
      t.rows.clear();
      t.marks.clear();
    }
    tables.push_back(tsy::toJson(std::move(t)));
  }
  json resolved = measured::toJson(w.spec);
  // The style the workup settled on replaces the one in the spec, so the page sees the values that
  // were really drawn.
  resolved["style"] = w.style;
  json columns = json::array();
  for (const ColumnProfile& c : w.ingest.columns) columns.push_back(toJson(c));
  json rows = json::array();
  for (const ProcessedRow& r : w.processing.rows) rows.push_back(toJson(r));
  json issues = json::array();
  for (const Issue& i : w.ingest.issues) issues.push_back(toJson(i));
  json outcomes = json::array();
  for (const StepOutcome& o : w.processing.outcomes) {
    outcomes.push_back({{"applied", o.applied}, {"affected", o.affected}, {"text", o.text}});
  }

  EngineOutput out;
  // {"$buffer", 0} is an index into out.buffers, so the pixels must be the first buffer pushed.
  // The scale sent back is the clamped one.
  out.result = {{"width", figure.width},
                {"height", figure.height},
                {"rgba", {{"$buffer", 0}}},
                {"scale", scale},
                {"spec", std::move(resolved)},
                {"file", describe(*w.file)},
                {"derivable", w.offer ? toJson(*w.offer) : json(nullptr)},
                {"layout", w.ingest.layout},
                {"columns", std::move(columns)},
                {"groups", w.ingest.groups},
                {"type", w.ingest.type},
                {"suggestion", toJson(w.ingest.suggestion)},
                {"unit", w.processing.displayUnit},
                {"units", w.processing.units},
                {"hasIds", w.ingest.hasIds},
                {"hasDenominator", w.ingest.hasDenominator},
                {"rows", std::move(rows)},
                {"issues", std::move(issues)},
                {"outcomes", std::move(outcomes)},
                {"tables", std::move(tables)},
                {"notes", w.notes},
                {"checkCode", w.checkCode},
                {"ready", w.ready},
                {"decimals", w.displayDecimals}};
  out.buffers.push_back(std::move(figure.rgba));
  return out;
}

MeasuredTile MeasuredEngine::tile(const json& spec, double scale, Language lang) const {
  const Workup w = workUp(fileOf(spec), spec);
  MeasuredTile tile;
  // The language comes from the caller here, not from lang_ as in render.
  tile.input = measuredFrameInput(figureInputOf(w, scale, lang));
  // The printed line has room for 16 hex digits only; sourceSha256 below carries the full hash.
  const std::string hash = w.file->sha256.substr(0, 16);
  tile.line = lang == Language::En ? "Measured · source " + w.file->name + " · SHA-256 " + hash + " · check code " + w.checkCode
                                   : "实测 · 原件 " + w.file->name + " · SHA-256 " + hash + " · 校验码 " + w.checkCode;
  tile.checkCode = w.checkCode;
  tile.sourceName = w.file->name;
  tile.sourceSha256 = w.file->sha256;
  tile.notes = w.notes;
  return tile;
}

json MeasuredEngine::robustness(const json& spec) const {
  const Workup w = workUp(fileOf(spec), spec);
  const RobustnessReport report = robustnessOf(w);
  json tables = json::array();
  for (const ResultTable& t : report.tables) tables.push_back(tsy::toJson(t));
  return {{"tables", std::move(tables)}, {"caveats", report.caveats}};
}

json MeasuredEngine::blueprint(const json& spec, const json& seedCodes) const {
  // A blueprint may be built from a refused file, while render, tile and robustness leave the flag
  // out and fail on one.
  const Workup w = workUp(fileOf(spec), spec, /*allowRefused=*/true);
  BlueprintInput input;
  input.processing = w.input;
  input.steps = w.spec.steps;
  input.design = w.design;
  input.ingestDecimals = w.ingest.decimals;
  input.sourceName = w.file->name;
  input.sourceSha256 = w.file->sha256;
  // Anything but an array means no seed codes, and entries that are not strings are skipped
  // without an error.
  if (seedCodes.is_array()) {
    for (const json& code : seedCodes) {
      if (code.is_string()) input.seedCodes.push_back(code.get<std::string>());
    }
  }
  input.at = isoUtcText(std::chrono::system_clock::now());
  BlueprintResult result = buildBlueprint(input);
  return {{"spec", std::move(result.spec)}, {"notes", std::move(result.notes)}};
}

}  // namespace tsy
