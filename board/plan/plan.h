// The figure board's plan: its settings, its slots with what each holds, and the shared study
// design. Normalised alike by the page (through the core) and by the engine; invalid parts fall
// back to their defaults and nothing here fails.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/cohort/cohort_code.h"

namespace tsy::board {

inline constexpr std::size_t kMaxSlots = 16;

// What a slot holds: a simulated figure spec, a measured-table analysis spec, a lane
// quantification spec, or nothing.
enum class SlotKind { empty, sim, measured, lanes };

struct SlotContent {
  SlotKind kind = SlotKind::empty;
  nlohmann::json spec;  // a record for sim, measured and lanes
  std::string name;     // the source file name (measured and lanes), at most 200 characters
};

struct Slot {
  std::string id;     // at most 24 characters, unique in the plan
  std::string title;  // at most 40
  std::string hint;   // at most 120
  int span = 1;       // 1..6
  SlotContent content;
  std::optional<nlohmann::json> placeholder;  // a simulated spec, kept only when the content is not sim
};

// The study design pushed into simulated slots.
struct DesignConditions {
  std::vector<std::string> groups;  // 2..6 names
  std::vector<double> effect;       // one per group, the first 1
  std::optional<std::string> cohortCode;
  std::optional<int> animalsPerGroup;  // 3..30
};

struct PlanTag {
  std::string corner = "tr";  // "tr" or "tl"
  std::string tone = "dark";  // "dark" or "light"
};

struct Plan {
  std::string name;      // at most 80 characters, "未命名图版" when empty
  std::string templateId;  // at most 24
  int columns = 2;       // 1..4
  std::string purpose = "teaching";
  std::string lang = "zh";  // "zh" or "en"
  PlanTag tag;
  std::vector<Slot> slots;  // at most kMaxSlots
  DesignConditions conditions;
};

Plan normalizePlan(const nlohmann::json& input);
DesignConditions normalizeConditions(const nlohmann::json& input);
nlohmann::json toJson(const Plan& plan);
nlohmann::json toJson(const Slot& slot);
nlohmann::json toJson(const DesignConditions& conditions);

const char* slotKindName(SlotKind kind);  // "empty", "sim", "measured", "lanes"

}  // namespace tsy::board
