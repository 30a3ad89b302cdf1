/*
 * Turns an untrusted JSON request into a normalised figure spec and writes such a spec back to
 * JSON. The module is looked up first, because its schemas and rules drive the normalisation of
 * parameters and style, and the seed must be valid before those values are computed. Only an
 * unknown module or a malformed seed stops resolution here with a message for the user; a
 * malformed view mode, baseline, history entry or blueprint is dropped. The JSON form leaves
 * optional parts out when they are unset or default.
 */
#include "engine/core/figure_spec.h"

#include <algorithm>

#include "engine/base/failure.h"
#include "engine/catalogue/catalogue.h"
#include "engine/core/module_registry.h"
#include "engine/provenance/purpose.h"
#include "engine/random/seed_code.h"
#include "engine/schema/normalize.h"
#include "engine/text/utf16.h"

namespace tsy {

using nlohmann::json;

namespace {

// "optimized" is not listed: a request for it leaves viewMode unset, and effectiveViewMode then
// returns that same name.
constexpr const char* kViewModes[] = {"clean", "clean_annotated", "raw", "both"};
constexpr std::size_t kMaxHistory = 400;

// Gives an empty string for a missing or non-string value, and limits length in UTF-16 units, not
// bytes.
std::string textOr(const json& record, const char* key, std::size_t maxUnits) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return {};
  return utf16Cut(it->get<std::string>(), maxUnits);
}

std::optional<Baseline> resolveBaseline(const json& input, const ModuleMeta& meta) {
  const auto it = input.find("baseline");
  if (it == input.end() || !it->is_object()) return std::nullopt;
  const auto seed = it->contains("seedCode") && (*it)["seedCode"].is_string()
                        ? normalizeSeedCode((*it)["seedCode"].get<std::string>())
                        : std::nullopt;
  if (!seed) return std::nullopt;  // an invalid baseline seed drops the baseline silently
  // The baseline's parameters are normalised with its own seed and the same schema as the main
  // figure, which keeps the two comparable. Style plays no part, so an empty object is passed.
  const SpecValues v = normalizeSpecValues(meta.paramSchema, meta.styleSchema, meta.rules, *seed,
                                           it->value("params", json::object()), json::object(), nullptr);
  return Baseline{*seed, v.params};
}

std::vector<HistoryEntry> resolveHistory(const json& input) {
  std::vector<HistoryEntry> out;
  const auto it = input.find("history");
  if (it == input.end() || !it->is_array()) return out;
  // Keeps the tail of the list: with 450 entries, reading starts at index 50. The cut comes before
  // filtering, so skipped entries still count towards the 400.
  const std::size_t start = it->size() > kMaxHistory ? it->size() - kMaxHistory : 0;
  for (std::size_t i = start; i < it->size(); ++i) {
    const json& entry = (*it)[i];
    if (!entry.is_object() || !entry.contains("text") || !entry["text"].is_string()) continue;
    const std::string text = entry["text"].get<std::string>();
    if (text.empty()) continue;
    out.push_back({textOr(entry, "at", 40), utf16Cut(cleanUserText(text), 240), textOr(entry, "key", 80)});
  }
  return out;
}

std::optional<BlueprintSource> resolveBlueprint(const json& input) {
  const auto it = input.find("blueprint");
  if (it == input.end() || !it->is_object()) return std::nullopt;
  // The type is tested first because value() with a string default throws when the stored value
  // has another type.
  const std::string sha = it->value("sha256", json("")).is_string() ? it->value("sha256", std::string()) : "";
  // Uppercase hex digits are rejected, not converted, and the whole blueprint is then dropped.
  const bool valid = sha.size() == 64 && std::all_of(sha.begin(), sha.end(), [](char c) {
                       return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                     });
  if (!valid) return std::nullopt;
  // The name is read without a length limit and cleaned before the cut, so the 200 units count
  // cleaned text.
  return BlueprintSource{utf16Cut(cleanUserText(textOr(*it, "name", std::string::npos)), 200), sha};
}

std::string fill(const char* templateText, std::string_view value) { return fillTemplate(templateText, {std::string(value)}); }

}  // namespace

// A module can be in the catalogue without an implementation. resolveSpec accepts that and leaves
// the pointer null; the failure comes only when the definition is needed.
const ModuleDefinition& ResolvedSpec::definition() const {
  if (module == nullptr) throw Failure(fill("模块尚未实现：{0}", spec.moduleId));
  return *module;
}

ResolvedSpec resolveSpec(const json& rawInput) {
  // value() throws on anything but an object, so other input is replaced by an empty object and
  // handled as a request with no fields.
  const json input = rawInput.is_object() ? rawInput : json::object();
  const std::string moduleId = input.value("moduleId", json("")).is_string() ? input.value("moduleId", std::string()) : "";
  const ModuleMeta* meta = findModuleMeta(moduleId);
  if (meta == nullptr) {
    // The message echoes the id as sent: a string as it is, a missing or null id as nothing, and
    // another type as its JSON text, for example 42.
    const json id = input.value("moduleId", json());
    throw Failure(fill("没有这个模块：{0}", id.is_string() ? id.get<std::string>() : (id.is_null() ? "" : id.dump())));
  }
  const json seedInput = input.value("seedCode", json());
  const auto seed = seedInput.is_string() ? normalizeSeedCode(seedInput.get<std::string>()) : std::nullopt;
  if (!seed) throw Failure("种子短码格式不对，应类似 QP-2026-7F3A");

  ResolvedSpec r;
  r.meta = meta;
  r.module = findModule(moduleId);
  FigureSpec& spec = r.spec;
  spec.moduleId = moduleId;
  spec.seedCode = *seed;

  SpecValues values = normalizeSpecValues(meta->paramSchema, meta->styleSchema, meta->rules, *seed,
                                          input.value("params", json::object()),
                                          input.value("style", json::object()), nullptr);
  spec.params = std::move(values.params);
  spec.style = std::move(values.style);
  r.notes = std::move(values.notes);

  // Either place can lock the seed and neither can undo the other: a top-level true with false in
  // params gives true. The result is written back so both copies agree, but only if the normalised
  // params already have the key.
  const bool paramsLocked = spec.params.contains("seedLocked") && spec.params["seedLocked"] == true;
  spec.seedLocked = input.value("seedLocked", json(false)) == true || paramsLocked;
  if (spec.params.contains("seedLocked")) spec.params["seedLocked"] = spec.seedLocked;

  const json view = input.value("viewMode", json());
  if (view.is_string()) {
    const std::string mode = view.get<std::string>();
    if (std::find(std::begin(kViewModes), std::end(kViewModes), mode) != std::end(kViewModes)) spec.viewMode = mode;
  }

  const json purpose = input.value("purpose", json());
  spec.purpose = normalizePurpose(purpose.is_string() ? purpose.get<std::string>() : "");
  const json tag = input.value("tag", json::object());
  auto tagText = [&](const char* key) {
    return tag.is_object() && tag.contains(key) && tag[key].is_string() ? tag[key].get<std::string>() : std::string();
  };
  spec.tag = normaliseTagStyle(tagText("corner"), tagText("tone"));

  // Modules without rules get no baseline or history, even when the request sends them.
  if (meta->rules != nullptr) {
    spec.baseline = resolveBaseline(input, *meta);
    spec.history = resolveHistory(input);
  }
  spec.blueprint = resolveBlueprint(input);
  spec.text = normaliseTextSettings(input.value("text", json()));
  return r;
}

// Uses the key names resolveSpec reads, so the output can serve as a request again.
json toJson(const FigureSpec& spec) {
  json out = {{"moduleId", spec.moduleId},
              {"seedCode", spec.seedCode},
              {"params", spec.params},
              {"style", spec.style},
              {"purpose", spec.purpose},
              {"tag", {{"style", "corner"}, {"corner", tagCornerName(spec.tag.corner)}, {"tone", tagToneName(spec.tag.tone)}}}};
  if (spec.seedLocked) out["seedLocked"] = true;
  if (spec.viewMode) out["viewMode"] = *spec.viewMode;
  if (spec.baseline) out["baseline"] = {{"seedCode", spec.baseline->seedCode}, {"params", spec.baseline->params}};
  if (!spec.history.empty()) {
    json history = json::array();
    for (const HistoryEntry& h : spec.history) history.push_back({{"at", h.at}, {"text", h.text}, {"key", h.key}});
    out["history"] = std::move(history);
  }
  if (spec.blueprint) out["blueprint"] = {{"name", spec.blueprint->name}, {"sha256", spec.blueprint->sha256}};
  // Dumping and reparsing yields a plain json value whichever JSON type textSettingsJson returns.
  if (!isDefaultTextSettings(spec.text)) out["text"] = json::parse(textSettingsJson(spec.text).dump());
  return out;
}

std::string effectiveViewMode(const FigureSpec& spec) { return spec.viewMode.value_or("optimized"); }

}  // namespace tsy
