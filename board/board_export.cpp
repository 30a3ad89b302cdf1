// The board export: one PNG and SVG of the whole board, its panel list and its manifest. Any
// simulated tile makes the whole board simulated: SIM_ name, corner tag, statement.
#include <chrono>

#include "board/plan_engine.h"
#include "engine/base/failure.h"
#include "engine/core/app_info.h"
#include "engine/export/figure_bundle.h"
#include "engine/export/manifest.h"
#include "engine/provenance/digests.h"
#include "engine/provenance/marks.h"
#include "engine/provenance/purpose.h"
#include "engine/schema/normalize.h"
#include "engine/text/file_stem.h"
#include "engine/text/join.h"
#include "engine/text/number_text.h"
#include "render/codec/png_codec.h"
#include "render/frame/figure_frame.h"

namespace tsy {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kMeasuredStatement = "实测数据分析";

std::string statementPair() { return std::string(marks::kStatementZh) + " / " + std::string(marks::kStatementEn); }

// Builds the text line by line: first the statement for a simulated or a measured board, then the
// warnings, then one line per slot. Slots without a label are left out, and notes are added to a
// slot's line only when it has some.
std::string panelList(const BuiltBoard& b) {
  std::vector<std::string> lines;
  if (!b.simulated.empty()) {
    lines.push_back(std::string(marks::kStatementZh) + "。本图版含模拟面板 " + joinTexts(b.simulated, "、") +
                    "，整张图版按模拟数据处理。");
  } else {
    lines.push_back("本图版各面板均为实测数据分析。");
  }
  for (const std::string& w : b.warnings) lines.push_back("注意：" + w);
  for (const BoardSlotState& s : b.slots) {
    if (!s.label) continue;
    std::string line = "(" + *s.label + ") " + s.title + "\u3000" + s.line;
    if (!s.notes.empty()) line += "\u3000注：" + joinTexts(s.notes, "；");
    lines.push_back(std::move(line));
  }
  return joinTexts(lines, "\n") + "\n";
}

}  // namespace

// Builds the board, refuses it if it is incomplete, composes one figure and writes PNG, SVG and
// panel list from it. The manifest comes last because it describes those files. Whether any tile
// is simulated is decided once and then steers the tag, file name, metadata, manifest form and
// fingerprint, so these cannot disagree.
BoardExport PlanEngine::exportBoard(const json& planInput, const BoardExportOptions& options) {
  // The steady clock measures the duration, unaffected by changes to the system time; the wall
  // clock below supplies only the creation time, which a caller can fix through options.at.
  const auto start = Clock::now();
  const auto at = options.at.value_or(std::chrono::system_clock::now());
  BuiltBoard b = build(planInput, options.scale);
  // Failures are checked before the empty board, so a board whose slots all failed reports the
  // reasons instead of claiming there is nothing to draw. All failures go into one message.
  if (!b.failures.empty()) {
    std::vector<std::string> failed;
    for (const auto& [name, message] : b.failures) failed.push_back(name + "（" + message + "）");
    throw Failure(fillTemplate("图版中有 {0} 个图位生成失败，已阻止导出残缺图版：{1}",
                               {std::to_string(b.failures.size()), joinTexts(failed, "；")}));
  }
  if (b.tiles.empty()) throw Failure("图版上还没有可以画的图位");

  const board::Plan& plan = b.plan;
  const bool simulated = !b.simulated.empty();
  const std::string origin = simulated ? "simulated" : "measured";
  const std::string description = simulated ? statementPair() : std::string(kMeasuredStatement);
  const std::string purpose = purposeLabel(plan.purpose);
  const std::string appLine(kAppLine);

  BoardInput input;
  // The tiles are moved out, so b.tiles must not be read after this. The other members of b are
  // still needed below.
  input.tiles = std::move(b.tiles);
  input.columns = plan.columns;
  input.scale = options.scale;
  input.lang = plan.lang == "en" ? Language::En : Language::Zh;
  // For a measured board the tag keeps the default of BoardInput.
  if (simulated) input.tag = normaliseTagStyle(plan.tag.corner, plan.tag.tone);
  SvgMeta svg;
  svg.title = plan.name;
  svg.description = description;
  svg.fields = {{"tsy:data_origin", origin}, {"tsy:purpose", purpose}, {"tsy:check_code", b.checkCode}, {"software", appLine}};
  input.svg = svg;
  const ComposedFigure figure = composeBoard(input);

  BoardExport out;
  // A simulated plan whose stem is "x" and whose check code is "C" gives SIM_board_x_C; a measured
  // one gives board_x_C. All files of the export share this base.
  out.baseName = (simulated ? "SIM_" : "") + std::string("board_") + fileStem(plan.name, 50, "board") + "_" + b.checkCode;
  const std::string& base = out.baseName;
  FigureBundle bundle;
  const PngTextMap pngText = {{"Title", plan.name},
                              {"Description", description},
                              {"Software", appLine},
                              {"tsy:data_origin", origin},
                              {"tsy:simulated_tiles", joinTexts(b.simulated, ",")},
                              {"tsy:purpose", purpose},
                              {"tsy:check_code", b.checkCode}};
  const ManifestEntry& pngEntry = bundle.addPng(base + ".png", figure, pngText, options.dpi);
  // Copied out at once, because pngEntry refers to an entry of the bundle and the additions that
  // follow could move it. The dereference relies on addPng having set a hash.
  const std::string imageHash = *pngEntry.perceptualHash;
  bundle.addSvg(base + ".svg", figure);
  bundle.addText(base + "_面板清单.txt", panelList(b));

  // The ordered type keeps keys in the order they are inserted, so the order of these statements
  // is the order in the manifest.
  ordered_json fields = ordered_json::object();
  ordered_json boardJson = {{"name", plan.name}, {"template", plan.templateId}, {"columns", plan.columns},
                            {"simulatedTiles", b.simulated}};
  if (plan.conditions.cohortCode) boardJson["cohortCode"] = *plan.conditions.cohortCode;
  if (!b.warnings.empty()) boardJson["warnings"] = b.warnings;
  fields["board"] = std::move(boardJson);
  fields["purpose"] = {{"id", plan.purpose}, {"label", purpose}};
  fields["tiles"] = b.records;
  fields["checkCode"] = b.checkCode;
  // Must follow the three additions above, or the list would lack files. The manifest is not in
  // its own list, since it joins the output later.
  fields["files"] = bundle.entriesJson();
  fields["app"] = {{"name", std::string(kAppName)}, {"version", std::string(kAppVersion)}};
  fields["createdAt"] = isoUtcText(at);
  ordered_json manifest;
  if (simulated) {
    manifest = simulatedManifest(fields);
  } else {
    manifest = {{"format", kManifestFormat}, {"statement", kMeasuredStatement}, {"dataOrigin", "measured"}};
    // Copies the shared fields behind the three header keys. A field with the same name as a
    // header key would overwrite it.
    for (auto it = fields.begin(); it != fields.end(); ++it) manifest[it.key()] = it.value();
    manifest["signature"] = nullptr;
  }
  out.files = std::move(bundle.files);
  out.files.push_back(manifestFile(base, manifest));

  // Only simulated boards hand back a fingerprint, the PNG's perceptual hash with the prefix
  // "img:".
  if (simulated) out.fingerprints.push_back("img:" + imageHash);
  out.checkCode = b.checkCode;
  out.simulated = b.simulated;
  out.warnings = b.warnings;
  out.width = figure.width;
  out.height = figure.height;
  out.ms = static_cast<std::int64_t>(roundHalfUp(std::chrono::duration<double, std::milli>(Clock::now() - start).count()));
  return out;
}

// Takes the export as an rvalue. The files are handled first because filesIntoAnswer also receives
// the output object; its returned description then goes into the result. The warnings key exists
// only when there are warnings.
EngineOutput boardExportAnswer(BoardExport&& exported) {
  EngineOutput out;
  json files = filesIntoAnswer(exported.files, out);
  out.result = {{"baseName", exported.baseName}, {"files", std::move(files)},
                {"fingerprints", exported.fingerprints}, {"width", exported.width},
                {"height", exported.height}, {"simulated", exported.simulated}, {"checkCode", exported.checkCode},
                {"ms", exported.ms}};
  if (!exported.warnings.empty()) out.result["warnings"] = exported.warnings;
  return out;
}

}  // namespace tsy
