/*
 * Turns a plan into a drawn board and moves boards in and out of project files. Building
 * normalises the plan, asks the simulation or measured engine for a tile per filled slot, letters
 * the tiles that succeed and derives one check code from them. Rendering builds first, then hands
 * the tiles to the composer and reports the state of each slot beside the pixels. Packing draws
 * nothing: it gathers the source bytes held by the measured engine. Opening loads those bytes back
 * into that engine, which a later build relies on.
 */
#include "board/plan_engine.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/base/failure.h"
#include "engine/core/project_board.h"
#include "engine/provenance/digests.h"
#include "engine/provenance/marks.h"
#include "engine/schema/normalize.h"
#include "engine/text/join.h"
#include "engine/text/number_text.h"
#include "render/frame/figure_frame.h"

namespace tsy {

using nlohmann::json;
using nlohmann::ordered_json;
using board::Plan;
using board::Slot;
using board::SlotKind;

namespace {

// The engine's cohort check covers more in-vivo modules than the page offers cohorts for.
bool cohortBound(const std::string& moduleId) {
  static const std::set<std::string> kModules = {"ivis",     "longitudinal", "exvivo",    "histology",
                                                 "survival", "pdx",          "gait-pain", "pet-mri"};
  return kModules.count(moduleId) > 0;
}

// Reads a text field from loosely shaped JSON: a record that is not an object, a missing key and a
// value of another type all give an empty string, so callers need no checks of their own.
std::string textField(const json& record, const char* key) {
  if (!record.is_object()) return {};
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Index 0 gives A, 2 gives C and 25 gives Z; from 26 on the letters start over at A.
std::string tileLetter(std::size_t index) { return std::string(1, static_cast<char>('A' + index % 26)); }

std::string titleOrId(const Slot& slot) { return slot.title.empty() ? slot.id : slot.title; }

// The simulated spec drawn in the plan's purpose and language.
json boardSpec(const json& spec, const Plan& plan) {
  // Works on a copy, so the plan's stored spec keeps its own purpose and text settings. A missing
  // or non-object "text" is replaced first, because setting a key on a string or number would
  // throw.
  json out = spec;
  out["purpose"] = plan.purpose;
  if (!out["text"].is_object()) out["text"] = json::object();
  out["text"]["lang"] = plan.lang;
  return out;
}

// Gives the slot's code in normal form, so ch-2026-aaaa and CH-2026-AAAA compare as equal. A slot
// with no code gives none.
std::optional<std::string> slotCohortCode(const json& spec) {
  const json params = spec.is_object() ? spec.value("params", json::object()) : json::object();
  const std::string code = textField(params, "cohortCode");
  return board::normalizeCohortCode(code);
}

// Runs two separate checks over the simulated slots of cohort-bound modules: slots that disagree
// with the board's code, and slots that disagree among themselves. It reads only the plan, so a
// slot whose tile failed to draw is still checked.
void addCohortWarnings(const Plan& plan, std::vector<std::string>& warnings) {
  std::vector<std::string> unsynced;
  std::vector<std::string> codes;
  for (const Slot& slot : plan.slots) {
    if (slot.content.kind != SlotKind::sim) continue;
    const std::string moduleId = textField(slot.content.spec, "moduleId");
    if (!cohortBound(moduleId)) continue;
    const std::optional<std::string> code = slotCohortCode(slot.content.spec);
    // Keeps distinct codes in slot order. A slot without a code adds nothing here, so it cannot
    // cause the second warning by itself.
    if (code && std::find(codes.begin(), codes.end(), *code) == codes.end()) codes.push_back(*code);
    // Once the board has a code, a slot without one counts as out of step too, since an empty
    // optional differs from a filled one. With no board code nothing is collected, which is why
    // the code can be dereferenced below.
    if (plan.conditions.cohortCode && code != plan.conditions.cohortCode) {
      unsynced.push_back((slot.title.empty() ? moduleId : slot.title) + "(" + code.value_or("未设队列码") + ")");
    }
  }
  if (!unsynced.empty()) {
    warnings.push_back(fillTemplate("队列设置尚未全部同步：顶层共享队列码为「{0}」，但图位「{1}」尚未一致，请点击「写进各图位」同步",
                                    {*plan.conditions.cohortCode, joinTexts(unsynced, "、")}));
  }
  if (codes.size() > 1) {
    warnings.push_back(fillTemplate("图版内存在多个不同的动物队列码（{0}），跨图个体潜变量与时间线未处于同一队列",
                                    {joinTexts(codes, "、")}));
  }
}

}  // namespace

// Walks the slots once and gives each a state, whether it was drawn, empty or failed. Only drawn
// slots also get a tile, a record and a letter, so those lists stay in step: tile 0, record 0 and
// letter A belong together.
BuiltBoard PlanEngine::build(const json& planInput, double scale) {
  BuiltBoard b;
  b.plan = board::normalizePlan(planInput);
  const Plan& plan = b.plan;
  const Language lang = plan.lang == "en" ? Language::En : Language::Zh;
  std::vector<std::string> codes;
  for (const Slot& slot : plan.slots) {
    BoardSlotState state;
    state.id = slot.id;
    state.title = slot.title;
    // An empty slot shows its hint, or a default text, and ends here. It takes no letter and adds
    // nothing to the check code.
    if (slot.content.kind == SlotKind::empty) {
      state.holds = "empty";
      state.line = slot.hint.empty() ? "空图位" : slot.hint;
      b.slots.push_back(std::move(state));
      continue;
    }
    Tile tile;
    ordered_json record;
    try {
      if (slot.content.kind == SlotKind::sim) {
        SimTile t = sim_.tile(boardSpec(slot.content.spec, plan), scale);
        tile.input = std::move(t.input);
        tile.line = t.line;
        state.notes = t.notes;
        record = {{"title", slot.title},          {"dataOrigin", "simulated"}, {"module", t.moduleId},
                  {"seedCode", t.seedCode},       {"numericHash", t.numericHash}, {"checkCode", t.checkCode}};
        // Taken from the parameters the tile came back with, not from the plan's spec. The key
        // appears only when the value normalises to a cohort code.
        if (const auto code = board::normalizeCohortCode(textField(t.params, "cohortCode"))) record["cohortCode"] = *code;
        // The prefix keeps a simulated and a measured tile apart even if their own check codes
        // were equal. It is added after the tile call, so a slot whose tile throws contributes no
        // code.
        codes.push_back("sim:" + t.checkCode);
        state.holds = "simulated";
      } else {
        const bool lanes = slot.content.kind == SlotKind::lanes;
        MeasuredTile t = lanes ? measured_.laneTile(slot.content.spec, scale, lang) : measured_.tile(slot.content.spec, scale, lang);
        tile.input = std::move(t.input);
        tile.line = t.line;
        state.notes = t.notes;
        record = {{"title", slot.title},
                  {"dataOrigin", "measured"},
                  {"analysis", lanes ? "lane-profile" : "table"},
                  {"source", {{"name", t.sourceName}, {"sha256", t.sourceSha256}}},
                  {"checkCode", t.checkCode}};
        codes.push_back("measured:" + t.checkCode);
        state.holds = "measured";
      }
    } catch (const std::exception& e) {
      state.holds = "error";
      state.line = e.what();
      b.failures.emplace_back(titleOrId(slot), e.what());
      b.slots.push_back(std::move(state));
      continue;
    }
    // Letters count drawn tiles, not slots: if the second of three slots fails, the first and
    // third become A and B.
    const std::string label = tileLetter(b.tiles.size());
    (state.holds == "simulated" ? b.simulated : b.measured).push_back(label);
    state.label = label;
    state.line = tile.line;
    record["label"] = label;
    // The label leads the record, as a reader looks it up.
    ordered_json ordered = {{"label", label}};
    for (auto it = record.begin(); it != record.end(); ++it) {
      if (it.key() != "label") ordered[it.key()] = it.value();
    }
    b.records.push_back(std::move(ordered));
    tile.label = label;
    // An untitled slot leaves whatever title the tile's input already has.
    if (!slot.title.empty()) tile.title = slot.title;
    // A slot cannot be wider than the board: a span of 2 on a one-column plan is drawn as 1.
    tile.span = std::min(slot.span, plan.columns);
    b.tiles.push_back(std::move(tile));
    b.slots.push_back(std::move(state));
  }

  addCohortWarnings(plan, b.warnings);
  if (!b.failures.empty()) {
    std::vector<std::string> names;
    for (const auto& f : b.failures) names.push_back(f.first);
    b.warnings.push_back(fillTemplate("有 {0} 个图位无法绘制（{1}），预览已跳过失败面板；请修复或删除后再导出完整图版",
                                      {std::to_string(b.failures.size()), joinTexts(names, "、")}));
  }

  // The code covers the column count, the language and the drawn tiles, so renaming a board does
  // not change it. Only English adds a language part; a Chinese board with two columns starts with
  // just "2".
  std::vector<std::string> parts = {std::to_string(plan.columns)};
  if (lang == Language::En) parts.push_back("lang:en");
  parts.insert(parts.end(), codes.begin(), codes.end());
  b.checkCode = schemeCode(marks::kBoardScheme, parts);
  return b;
}

namespace {

// Moves the tiles out of the built board, so anything that depends on them must be read before
// this call. The plan, labels, warnings and slot states stay usable.
BoardInput boardInput(BuiltBoard& b, double scale) {
  const Plan& plan = b.plan;
  BoardInput in;
  in.tiles = std::move(b.tiles);
  in.columns = plan.columns;
  in.scale = scale;
  in.lang = plan.lang == "en" ? Language::En : Language::Zh;
  // Only a board with at least one simulated tile gets the tag; a fully measured one leaves it
  // unset.
  if (!b.simulated.empty()) in.tag = normaliseTagStyle(plan.tag.corner, plan.tag.tone);
  return in;
}

// Lists all slots in plan order. A slot that was not drawn has a null label and no rectangle; a
// drawn one finds its rectangle by matching its letter in the composed figure.
json slotsJson(const BuiltBoard& b, const ComposedFigure* figure) {
  json slots = json::array();
  for (const BoardSlotState& s : b.slots) {
    json entry = {{"id", s.id}, {"label", s.label ? json(*s.label) : json(nullptr)}, {"holds", s.holds},
                  {"line", s.line}, {"notes", s.notes}};
    if (figure != nullptr && s.label) {
      for (const TileRect& r : figure->tileRects) {
        if (r.label == *s.label) entry["rect"] = {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
      }
    }
    slots.push_back(std::move(entry));
  }
  return slots;
}

}  // namespace

EngineOutput PlanEngine::render(const json& planInput, const json& scaleInput) {
  double scale = scaleInput.is_number() ? scaleInput.get<double>() : 1.0;
  // Has to come before the clamp: NaN would pass through it unchanged, and infinity would become 4
  // instead of 1. A scale of 9 becomes 4, and 0 becomes 0.1.
  if (!std::isfinite(scale)) scale = 1;
  scale = std::clamp(scale, 0.1, 4.0);
  BuiltBoard b = build(planInput, scale);
  EngineOutput out;
  // Read before the tiles are moved away, as the list cannot be relied on afterwards.
  const bool ready = !b.tiles.empty();
  ComposedFigure figure;
  if (ready) {
    figure = composeBoard(boardInput(b, scale));
  } else {
    figure.width = 1;
    figure.height = 1;
    // Four zero bytes are one transparent pixel, which matches the 1 x 1 size.
    figure.rgba.assign(4, 0);
  }
  out.result = {{"width", figure.width},
                {"height", figure.height},
                {"rgba", {{"$buffer", 0}}},
                {"scale", scale},
                {"plan", board::toJson(b.plan)},
                {"slots", slotsJson(b, ready ? &figure : nullptr)},
                {"simulated", b.simulated},
                {"checkCode", b.checkCode},
                {"ready", ready},
                {"warnings", b.warnings}};
  // Must be the first buffer, because the result refers to the pixels as buffer 0.
  out.buffers.push_back(std::move(figure.rgba));
  return out;
}

std::vector<std::uint8_t> PlanEngine::pack(const json& planInput, std::chrono::system_clock::time_point at) {
  const Plan plan = board::normalizePlan(planInput);
  std::vector<BoardSourceFile> sources;
  std::set<std::string> taken;
  for (const Slot& slot : plan.slots) {
    if (slot.content.kind != SlotKind::measured && slot.content.kind != SlotKind::lanes) continue;
    const std::string sha = textField(slot.content.spec, "source");
    // Sources are stored once per hash: two slots using the same table give one file, named by the
    // first of them.
    if (!taken.insert(sha).second) continue;
    const bool image = slot.content.kind == SlotKind::lanes;
    const std::vector<std::uint8_t>* bytes = nullptr;
    std::string name = slot.content.name;
    if (image) {
      bytes = measured_.imageBytes(sha);
    } else if (const measured::TableFile* file = measured_.find(sha)) {
      bytes = &file->bytes;
      // The slot's own name wins; the name the table was loaded under only fills a gap.
      if (name.empty()) name = file->name;
    }
    // A single source without bytes stops the whole save, so no project is written with a source
    // left out.
    if (bytes == nullptr) throw Failure(fillTemplate("图位「{0}」的原件不在内存里，请重新导入后再保存", {titleOrId(slot)}));
    sources.push_back({name, image ? "image" : "table", *bytes});
  }
  return writeBoardProject(plan.name, board::toJson(plan), sources, at);
}

// Loads the sources first, so that the slots of the returned plan find their originals by hash.
// The plan is normalised again, as its content comes from a file.
json PlanEngine::open(std::span<const std::uint8_t> bytes, std::span<const std::string> known) {
  BoardProjectContent content = readBoardProject(bytes);
  for (BoardSource& source : content.sources) {
    if (source.kind == "image") {
      measured_.loadImage(source.name, std::move(source.bytes), known);
    } else {
      measured_.load(source.name, source.bytes, known);
    }
  }
  return {{"track", "plan"}, {"plan", board::toJson(board::normalizePlan(content.plan))}, {"notes", content.notes}};
}

}  // namespace tsy
