// ModuleMeta: a module's descriptive record, shared by the engine and the page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/schema/module_rules.h"
#include "engine/schema/schema.h"

namespace tsy {

// A named starting point: partial parameter and style records over the schema defaults.
struct Preset {
  std::string id{};
  std::string label{};
  std::string labelEn{};
  nlohmann::json params = nlohmann::json::object();
  nlohmann::json style = nlohmann::json::object();
};

// Everything the interface needs to list a module, build its forms and normalise its edits.
struct ModuleMeta {
  std::string id;
  std::string name;
  std::string nameEn;
  std::string summary;
  std::string summaryEn;
  std::string seedPrefix;
  std::string algoVersion;
  Schema paramSchema;
  Schema styleSchema;
  std::vector<Preset> presets;
  const ModuleRules* rules = nullptr;
  // Empties the experiment's signal while keeping its design; absent in most modules.
  std::function<nlohmann::json(const nlohmann::json&)> clear;
};

// The JSON form of a meta for the page (rules and clear become flags).
nlohmann::json toJson(const ModuleMeta& meta);

}  // namespace tsy
