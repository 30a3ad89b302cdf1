// The seven paper templates of the figure board, the plan each one starts, and the spec a new
// module slot starts with. Shared with the page through the core.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/plan/plan.h"

namespace tsy::board {

struct TemplateSlot {
  std::string title, titleEn;
  std::string hint, hintEn;
  std::string module;
  std::string preset;  // a preset the module lacks falls back to its first
  nlohmann::json style = nlohmann::json::object();
  int span = 1;
};

struct TemplateGroup {
  std::string name, nameEn;
  double effect;
};

struct PaperTemplate {
  std::string id;  // "A" … "G"
  std::string label, labelEn;
  std::string story, storyEn;
  int columns;
  std::vector<TemplateGroup> groups;
  std::vector<TemplateSlot> slots;
};

const std::vector<PaperTemplate>& paperTemplates();
const PaperTemplate* findPaperTemplate(std::string_view id);

// The modules that get the plan's cohort code when the page creates their slots.
bool isCohortBoundModule(std::string_view moduleId);

// The template's plan in language lang ("en" or Chinese); an empty or unknown id gives the blank
// plan. Seed codes and the cohort code come from entropyHex, so the same entropy gives the same plan.
Plan templatePlan(std::string_view id, std::string_view lang, int year, std::string_view entropyHex);

// A new simulated spec of the module (first preset, purpose layout, default tag), with the cohort
// code as a parameter for the cohort-bound modules; none for a module the catalogue lacks.
std::optional<nlohmann::json> moduleSlotSpec(std::string_view moduleId, std::string_view seedCode,
                                             const std::optional<std::string>& cohortCode);

// The templates as the page lists them: id, labels, stories, columns and "slots", the slot count.
nlohmann::json templatesJson();

}  // namespace tsy::board
