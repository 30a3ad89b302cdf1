// FigureSpec: the normalised spec of one simulated figure, and resolve, which turns what the
// interface sends into it (or fails with the user's message).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/catalogue/module_meta.h"
#include "modules/module_definition.h"
#include "render/frame/frame_types.h"
#include "render/labels/text_settings.h"

namespace tsy {

// A saved comparison state (modules with rules only).
struct Baseline {
  std::string seedCode;
  nlohmann::json params;
};

// One line of the edit history (modules with rules only).
struct HistoryEntry {
  std::string at;
  std::string text;
  std::string key;
};

// The measured file a blueprint spec was built from.
struct BlueprintSource {
  std::string name;
  std::string sha256;
};

// The normalised spec.
struct FigureSpec {
  std::string moduleId;
  std::string seedCode;
  bool seedLocked = false;
  std::optional<std::string> viewMode;  // "clean", "clean_annotated", "raw" or "both"; none is "optimized"
  nlohmann::json params = nlohmann::json::object();
  nlohmann::json style = nlohmann::json::object();
  std::string purpose = "teaching";
  TagStyle tag;
  std::optional<Baseline> baseline;
  std::vector<HistoryEntry> history;
  std::optional<BlueprintSource> blueprint;
  TextSettings text;  // left out of the JSON form when default
};

// A spec with its module and the repair notes of normalisation.
struct ResolvedSpec {
  const ModuleMeta* meta = nullptr;
  const ModuleDefinition* module = nullptr;  // nullptr while the module's generator is not written
  FigureSpec spec;
  std::vector<std::string> notes;

  // The module's definition; fails with "模块尚未实现：{0}" when there is none yet.
  const ModuleDefinition& definition() const;
};

// Fails with "没有这个模块：{0}" or "种子短码格式不对，应类似 QP-2026-7F3A"; repairs everything else.
ResolvedSpec resolveSpec(const nlohmann::json& input);

// The JSON form of a normalised spec, as answers and project files carry it.
nlohmann::json toJson(const FigureSpec& spec);

// The view mode in effect: the spec's, or "optimized".
std::string effectiveViewMode(const FigureSpec& spec);

}  // namespace tsy
