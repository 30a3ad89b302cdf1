/*
 * Turns a figure spec into generated data, tables, a framed image and a narrative. Each entry
 * point resolves the JSON spec and gets its data through generate(); render() then has compose()
 * draw, relabel and frame it, while tile() stops at an unframed input for a board. The engine
 * remembers one generated set and one baseline, each under a key, so a change of look redraws
 * without generating the numbers again. Both are replaced without a lock, so calls on one engine
 * must not overlap.
 */
#include "engine/core/simulation_engine.h"

#include <chrono>
#include <cmath>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/base/failure.h"
#include "engine/core/app_info.h"
#include "engine/provenance/canonical_text.h"
#include "engine/provenance/digests.h"
#include "engine/provenance/purpose.h"
#include "engine/provenance/sha256.h"
#include "render/frame/figure_frame.h"
#include "render/labels/clean_render.h"
#include "render/labels/relabel.h"
#include "render/labels/word_map.h"

namespace tsy {

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

// Reads a steady clock, so a change of the system time cannot distort a timing.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Names everything the numbers and the comparison depend on. The baseline is included although it
// does not alter the figure's own data, because the tables are computed against it; without one
// the last part is empty. Style and language are left out, and generate() tracks them separately
// in tableStyleKey.
std::string datasetKey(const ResolvedSpec& r, const std::string& paramsHashHex) {
  std::string baselineHash;
  if (r.spec.baseline) baselineHash = sha256Hex(r.spec.baseline->seedCode + canonicalText(r.spec.baseline->params));
  return r.spec.moduleId + "|" + r.meta->algoVersion + "|" + r.spec.seedCode + "|" + paramsHashHex + "|" + baselineHash;
}

bool english(const ResolvedSpec& r) { return r.spec.text.lang == Language::En; }

// The panels are moved in: they hold the images, the largest data of a figure.
FrameInput frameInput(const ResolvedSpec& r, const GeneratedSet& g, std::vector<Panel> panels,
                      const std::optional<PanelLayout>& layout, double scale) {
  // The svg member is not set here: compose() sets it on the input of a single figure, or on the
  // board instead of its tiles.
  FrameInput in;
  in.panels = std::move(panels);
  in.layout = layout;
  in.scale = scale;
  in.origin = FrameOrigin::Simulated;
  in.info.lang = r.spec.text.lang;
  in.info.purposeLabel = purposeLabel(r.spec.purpose, english(r));
  in.info.checkCode = g.checkCode;
  in.info.seedCode = r.spec.seedCode;
  in.info.moduleName = english(r) && !r.meta->nameEn.empty() ? r.meta->nameEn : r.meta->name;
  in.info.algoVersion = r.meta->algoVersion;
  in.tag = r.spec.tag;
  return in;
}

// Board tiles of the two-view modes: A (clean or raw) above B (annotated).
Tile boardTile(std::string label, const char* titleZh, const char* titleEn, const char* lineZh, const char* lineEn,
               FrameInput input, bool en) {
  Tile tile;
  tile.label = std::move(label);
  tile.title = en ? titleEn : titleZh;
  tile.line = en ? lineEn : lineZh;
  tile.input = std::move(input);
  return tile;
}

// Every preview frame allocates a few pixel buffers of megabytes (float images, surfaces,
// the RGBA answer). glibc hands blocks that large back to the kernel when they are freed
// and maps them afresh for the next frame; the page faults of that round trip cost more
// than the drawing itself. Keep freed blocks below 32 MiB in the heap for reuse instead.
void keepPixelBuffersInHeap() {
#if defined(__GLIBC__)
  // The malloc settings hold for the whole process, so one call is enough however many engines are
  // built.
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Trimming is a second way back to the kernel: free memory at the top of the heap is released
    // once it passes this limit, here 128 MiB, so the higher mapping threshold alone would not
    // keep the buffers.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
  });
#endif
}

}  // namespace

SimulationEngine::SimulationEngine() { keepPixelBuffersInHeap(); }

// Returns null when the spec has no baseline. Otherwise the figure's own module and algorithm
// version are run with the baseline's seed code and parameters, and the last result is kept.
std::shared_ptr<const Dataset> SimulationEngine::baselineData(const ResolvedSpec& r) {
  if (!r.spec.baseline) return nullptr;
  const Baseline& b = *r.spec.baseline;
  const std::string key = r.spec.moduleId + "|" + r.meta->algoVersion + "|" + b.seedCode + "|" + paramsHash(b.params);
  if (key != lastBaselineKey_ || !lastBaseline_) {
    // The key is stored after the data, so if generating throws, the previous key and data still
    // belong together.
    lastBaseline_ = r.definition().generate(b.params, RandomStream(b.seedCode, r.spec.moduleId, r.meta->algoVersion));
    lastBaselineKey_ = key;
  }
  return lastBaseline_;
}

// Has three outcomes. The same key and table style return the remembered set as it is; the same
// key with another style or language rebuilds only the tables; a new key generates everything.
// fromCache may be null, and it is true only in the first case: restyling reports false even
// though the numbers are reused.
std::shared_ptr<const GeneratedSet> SimulationEngine::generate(const ResolvedSpec& r, bool* fromCache) {
  const ModuleDefinition& module = r.definition();
  const std::string paramsHashHex = paramsHash(r.spec.params);
  const std::string key = datasetKey(r, paramsHashHex);
  // Tables follow the figure's language, so it is part of what they are cached under.
  const std::string tableStyleKey = std::string(languageCode(r.spec.text.lang)) + canonicalText(r.spec.style);

  if (last_ && last_->key == key) {
    if (last_->tableStyleKey != tableStyleKey) {
      // Works on a copy because callers may still hold the previous set, whose tables must not
      // change under them. last_ is switched only after the tables are done, so a failure leaves
      // the old set in place.
      auto updated = std::make_shared<GeneratedSet>(*last_);
      const auto baseline = baselineData(r);
      updated->tableStyleKey = tableStyleKey;
      makeTables(r, *updated, baseline.get());
      last_ = updated;
      if (fromCache) *fromCache = false;
    } else if (fromCache) {
      *fromCache = true;
    }
    return last_;
  }

  const auto start = Clock::now();
  auto set = std::make_shared<GeneratedSet>();
  set->key = key;
  // The random stream is started afresh from seed code, module id and algorithm version. Style and
  // language do not enter, so they cannot shift the numbers.
  set->data = module.generate(r.spec.params, RandomStream(r.spec.seedCode, r.spec.moduleId, r.meta->algoVersion));
  set->numericHash = numericHash(module.numeric(*set->data));
  set->paramsHash = paramsHashHex;
  // Needs the numeric hash, so it has to follow the data and its hash.
  set->checkCode = checkCode(r.spec.moduleId, r.meta->algoVersion, r.spec.seedCode, paramsHashHex, set->numericHash);
  set->tableStyleKey = tableStyleKey;
  const auto baseline = baselineData(r);
  makeTables(r, *set, baseline.get());
  set->ms = msSince(start);
  last_ = set;
  if (fromCache) *fromCache = false;
  return last_;
}

// Expects set.data to be filled. The tables and the sheet share one labeller, and an English
// figure gets a second, Chinese set of tables for the narrative.
void SimulationEngine::makeTables(const ResolvedSpec& r, GeneratedSet& set, const Dataset* baseline) const {
  const ModuleDefinition& module = r.definition();
  TextLabeller text = labeller(r);
  set.tables = module.tables(*set.data, baseline, r.spec.style, text);
  set.sheet = module.sheet(*set.data, baseline, r.spec.style, text);
  // The set may be a copy made for an English figure, so old Chinese tables must go before a
  // Chinese figure uses it.
  set.tablesZh.clear();
  if (english(r)) {
    // A default labeller carries neither the spec's text settings nor the module's word map.
    TextLabeller zh;
    set.tablesZh = module.tables(*set.data, baseline, r.spec.style, zh);
  }
}

TextLabeller SimulationEngine::labeller(const ResolvedSpec& r) const {
  return TextLabeller(r.spec.text, labellerWordMap(r.definition().words()));
}

// Draws the annotated version first, then picks the output by view mode: "optimized" frames it
// alone, "clean" frames only the clean version, and any other mode stacks both on a board. The
// generated set is only read.
ComposedResult SimulationEngine::compose(const ResolvedSpec& r, const GeneratedSet& g, double scale,
                                         const std::optional<SvgMeta>& svg) {
  const auto start = Clock::now();
  const ModuleDefinition& module = r.definition();
  TextLabeller text = labeller(r);
  RenderContext context{scale, text};
  RenderResult rendered = module.render(*g.data, r.spec.style, context);

  TextMap renames = text.renames();
  RelabelledRender annotated = relabel(std::move(rendered), text.labels(), r.spec.text, renames);
  ComposedResult out;
  // Text settings other than the language are not in the cache key, so renames are applied here on
  // each compose, to a result apart from the cached tables.
  out.tables = relabelTables(g.tables, renames);
  out.notes = annotated.rendered.notes;
  out.labels = annotated.labels;
  out.renderMs = msSince(start);
  const auto frameStart = Clock::now();

  // Without an instrument profile there is no raw acquisition view.
  std::string mode = effectiveViewMode(r.spec);
  if (mode == "raw" || mode == "both") mode = "clean_annotated";

  const bool en = english(r);
  if (mode == "optimized") {
    // Counted before the next line moves the panels out.
    out.panelCount = static_cast<int>(annotated.rendered.panels.size());
    FrameInput input = frameInput(r, g, std::move(annotated.rendered.panels), annotated.rendered.layout, scale);
    input.svg = svg;
    out.figure = frame(input);
    // Must follow frame(), which supplies the panel rectangles the handles are placed in.
    out.handles = handles(annotated.rendered, out.figure.panelRects, scale);
  } else {
    // A copy, so that dropping the added texts leaves the spec's own settings intact.
    TextSettings cleanSettings = r.spec.text;
    cleanSettings.added.clear();
    // Takes the style as an argument so that cleanRender() can draw with one that differs from the
    // spec's. Each call gets its own labeller, which keeps these passes apart from the labels of
    // the annotated version.
    const StyledRender renderStyled = [&](const json& style) {
      TextLabeller cleanText(cleanSettings, labellerWordMap(module.words()));
      RenderContext cleanContext{scale, cleanText};
      return module.render(*g.data, style, cleanContext);
    };
    RenderResult clean = cleanRender(r.spec.moduleId, renderStyled, r.spec.style, cleanSettings);
    if (mode == "clean") {
      out.panelCount = static_cast<int>(clean.panels.size());
      FrameInput input = frameInput(r, g, std::move(clean.panels), clean.layout, scale);
      input.svg = svg;
      out.figure = frame(input);
    } else {
      // Both versions count: two clean and two annotated panels give 4.
      out.panelCount = static_cast<int>(clean.panels.size() + annotated.rendered.panels.size());
      BoardInput b;
      b.columns = 1;
      b.scale = scale;
      b.lang = r.spec.text.lang;
      b.tag = r.spec.tag;
      b.svg = svg;
      b.tiles.push_back(boardTile("A", "干净无标注图像", "Clean Unannotated Image", "干净无标注图像",
                                  "Clean unannotated image",
                                  frameInput(r, g, std::move(clean.panels), clean.layout, scale), en));
      b.tiles.push_back(boardTile("B", "带标注分析版本", "Annotated Analysis Version", "带标注分析版本",
                                  "Annotated analysis version",
                                  frameInput(r, g, std::move(annotated.rendered.panels), annotated.rendered.layout, scale),
                                  en));
      out.figure = composeBoard(b);
      // The label must match the tile added above. Only the annotated tile has handles, and a
      // figure in "clean" mode returns none.
      out.handles = handles(annotated.rendered, tilePanelRects(out.figure, "B"), scale);
    }
  }
  // Null when the data set is not a group source; the request passes that on.
  const auto* groups = dynamic_cast<const GroupDatasetSource*>(g.data.get());
  // The narrative writes both languages from the Chinese tables, whatever the figure's language.
  const std::vector<ResultTable> narrativeTables = en ? relabelTables(g.tablesZh, renames) : std::vector<ResultTable>{};
  // A Chinese figure passes out.tables, since makeTables() leaves tablesZh empty for it.
  NarrativeRequest request{r.spec.moduleId, r.meta->name, r.meta->nameEn, groups, &r.spec.params, &r.spec.style,
                           en ? narrativeTables : out.tables, module.narrative(*g.data, r.spec.style, context)};
  out.narrative = buildNarrative(request, text);
  // Covers the clean render, framing and narrative, while renderMs covers the annotated drawing
  // and its relabelling.
  out.composeMs = msSince(frameStart);
  return out;
}

EngineOutput SimulationEngine::render(const json& specInput, const json& scaleInput) {
  const auto start = Clock::now();
  const ResolvedSpec r = resolve(specInput);
  // Anything but a finite number becomes 1, and the rest is limited to 0.1 to 4: "2" as a string
  // gives 1, 0 gives 0.1 and 9 gives 4. The finite test comes first because NaN fails every
  // comparison and would slip through the clamp.
  double scale = scaleInput.is_number() ? scaleInput.get<double>() : 1.0;
  if (!std::isfinite(scale)) scale = 1;
  scale = std::clamp(scale, 0.1, 4.0);

  bool fromCache = false;
  const std::shared_ptr<const GeneratedSet> g = generate(r, &fromCache);
  ComposedResult c = compose(r, *g, scale, std::nullopt);

  EngineOutput out;
  json tables = json::array();
  for (const ResultTable& t : c.tables) tables.push_back(toJson(t));
  json handlesJson = json::array();
  for (const Handle& h : c.handles) handlesJson.push_back(toJson(h));
  json labels = json::array();
  for (const LabelRecord& l : c.labels) labels.push_back(toJson(l));
  std::vector<std::string> notes = r.notes;
  notes.insert(notes.end(), c.notes.begin(), c.notes.end());

  out.result = {{"width", c.figure.width},
                {"height", c.figure.height},
                {"rgba", {{"$buffer", 0}}},
                {"scale", scale},
                {"panelCount", c.panelCount},
                {"numericHash", g->numericHash},
                {"paramsHash", g->paramsHash},
                {"checkCode", g->checkCode},
                {"tables", std::move(tables)},
                {"sheet", g->sheet ? *g->sheet : json()},
                {"narrative", toJson(c.narrative)},
                {"handles", std::move(handlesJson)},
                {"labels", std::move(labels)},
                {"lang", std::string(languageCode(r.spec.text.lang))},
                {"notes", notes},
                {"timings",
                 {{"generate", fromCache ? 0.0 : g->ms},
                  {"render", c.renderMs},
                  {"compose", c.composeMs},
                  {"total", msSince(start)}}}};
  // The result's "$buffer" entry refers to index 0, so the pixels must stay the first buffer
  // pushed.
  out.buffers.push_back(std::move(c.figure.rgba));
  return out;
}

// Prepares the annotated version for a board, whatever view mode the spec asks for. The scale is
// used as passed, without the limits render() applies.
SimTile SimulationEngine::tile(const json& specInput, double scale) {
  const ResolvedSpec r = resolve(specInput);
  const std::shared_ptr<const GeneratedSet> g = generate(r);
  const ModuleDefinition& module = r.definition();
  TextLabeller text = labeller(r);
  RenderContext context{scale, text};
  RenderResult rendered = module.render(*g->data, r.spec.style, context);
  TextMap renames = text.renames();
  RelabelledRender annotated = relabel(std::move(rendered), text.labels(), r.spec.text, renames);

  const bool en = english(r);
  SimTile tile;
  tile.input = frameInput(r, *g, std::move(annotated.rendered.panels), annotated.rendered.layout, scale);
  tile.line = en && !r.meta->nameEn.empty() ? "Simulated · " + r.meta->nameEn : "模拟 · " + r.meta->name;
  tile.checkCode = g->checkCode;
  tile.numericHash = g->numericHash;
  tile.seedCode = r.spec.seedCode;
  tile.moduleId = r.spec.moduleId;
  tile.moduleName = r.meta->name;
  tile.notes = r.notes;
  tile.notes.insert(tile.notes.end(), annotated.rendered.notes.begin(), annotated.rendered.notes.end());
  tile.tables = relabelTables(g->tables, renames);
  tile.params = r.spec.params;
  return tile;
}

// The set stores the hash but not the layers behind it, so numeric() runs again on the same data
// that was hashed.
NumericOutput SimulationEngine::numericFor(const json& specInput) {
  NumericOutput out{resolve(specInput), {}, {}};
  const auto g = generate(out.resolved);
  out.numericHash = g->numericHash;
  out.layers = out.resolved.definition().numeric(*g->data);
  return out;
}

// The kind is written by name, and the axis is nested so that each handle carries its own.
json toJson(const Handle& h) {
  return {{"kind", std::string(hitKindName(h.kind))},
          {"group", h.group},
          {"index", h.index},
          {"x", h.x},
          {"y", h.y},
          {"rx", h.rx},
          {"ry", h.ry},
          {"value", h.value},
          {"factor", h.factor},
          {"locked", h.locked},
          {"axis", {{"y0", h.axis.y0}, {"y1", h.axis.y1}, {"v0", h.axis.v0}, {"v1", h.axis.v1}, {"log", h.axis.log}}}};
}

json toJson(const LabelRecord& label) { return {{"base", label.base}, {"shown", label.shown}}; }

}  // namespace tsy
