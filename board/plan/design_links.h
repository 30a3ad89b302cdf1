// Design links ("同一套设计"): the plan's study design (groups, relative effects, cohort code,
// animals per group) written into the parameters of its simulated slots, module by module.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/plan/plan.h"

namespace tsy::board {

// What happened to one slot; empty slots get none.
struct LinkReportEntry {
  std::string id;
  std::string title;
  std::string text;
};

struct LinkOutcome {
  Plan plan;
  std::vector<LinkReportEntry> report;
};

bool hasDesignLink(std::string_view moduleId);

// Never fails: refusals and modules without a link are reported per slot, their slots unchanged.
LinkOutcome linkDesign(const Plan& plan);

// Simulated slots whose module has a link.
int linkableCount(const Plan& plan);

nlohmann::json toJson(const LinkReportEntry& entry);

}  // namespace tsy::board
