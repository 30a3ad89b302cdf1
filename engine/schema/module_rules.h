// A module's own normalisation and editing rules, applied on top of its schemas.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/schema/schema.h"

namespace tsy {

// What the rules see of a spec.
struct SpecState {
  nlohmann::json params;
  nlohmann::json style;
  std::string seedCode;
};

// Parameters and style after the rules' repair, with their notes.
struct RulesOutcome {
  nlohmann::json params;
  nlohmann::json style;
  std::vector<std::string> notes;
};

// The parameters after a direct edit from the preview, or the reason it was refused.
struct EditOutcome {
  std::optional<nlohmann::json> params;
  std::optional<std::string> error;
};

// One line of the edit history.
struct ChangeRecord {
  std::string key;
  std::string text;
};

// The six operations of a module with rules of its own.
class ModuleRules {
 public:
  virtual ~ModuleRules() = default;
  // previous: the params and style before the user's edit; the engine always passes none.
  virtual RulesOutcome normalize(const SpecState& state, const nlohmann::json* previous) const = 0;
  // Form overrides keyed by field key or "style." + key.
  virtual nlohmann::json limits(const SpecState& state) const = 0;
  virtual EditOutcome applyEdit(const nlohmann::json& params, const nlohmann::json& edit) const = 0;
  virtual std::vector<ChangeRecord> describeChange(const nlohmann::json& before, const nlohmann::json& after) const = 0;
  virtual nlohmann::json rebase(const nlohmann::json& params) const = 0;
  virtual nlohmann::json randomize(const nlohmann::json& params, const std::function<double()>& uniform) const = 0;
};

// Normalised params and style of a spec, and every note made on the way.
struct SpecValues {
  nlohmann::json params;
  nlohmann::json style;
  std::vector<std::string> notes;
};

// Params against the parameter schema, style against the style schema with the params as
// context, then the rules (when there are any) and a silent second pass of both schemas.
SpecValues normalizeSpecValues(const Schema& paramSchema, const Schema& styleSchema, const ModuleRules* rules,
                               const std::string& seedCode, const nlohmann::json& params, const nlohmann::json& style,
                               const nlohmann::json* previous);

}  // namespace tsy
