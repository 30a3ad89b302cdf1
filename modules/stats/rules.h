// The statistical chart's editing rules: the six rule hooks through which the interface and the
// schema normalisation keep parameters, locks, pins and style consistent, and the chart
// availability they share. Part of the shared core (compiled to WebAssembly too).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/schema/module_rules.h"

namespace tsy::statchart {

// normalize, limits, applyEdit, describeChange, rebase and randomize of the `stats` module.
const ModuleRules& statsRules();

// Chart kind -> why it cannot be drawn for these parameters and style; kinds not listed can.
nlohmann::json chartAvailability(const nlohmann::json& params, const nlohmann::json& style);

// The design keys: any change of them can move every value of every group.
inline constexpr const char* kDesignKeys[] = {"dataType", "distShape",   "lower",          "upper", "decimals",
                                              "mode",     "paired",      "correlation", "componentCount", "sigma"};

// Form hints (ModuleRules::limits), applied edits and the history entries, one file each.
nlohmann::json ruleLimits(const SpecState& state);
EditOutcome ruleApplyEdit(const nlohmann::json& params, const nlohmann::json& edit);
std::vector<ChangeRecord> ruleDescribeChange(const nlohmann::json& before, const nlohmann::json& after);
nlohmann::json ruleRebase(const nlohmann::json& params);
nlohmann::json ruleRandomize(const nlohmann::json& params, const std::function<double()>& uniform);

// True when the pins of a group cover every index below its n.
bool everyPointPinned(const nlohmann::json& group);

// The highest pinned index of a group (after rounding, within 0 … 9999), or -1.
int highestPin(const nlohmann::json& group);

}  // namespace tsy::statchart
