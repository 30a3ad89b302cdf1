// MeasuredSpec: everything that decides a measured analysis, sent with every request and
// normalised on arrival. The engine keeps no per-analysis state: the spec and the stored
// source file determine every answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/schema/schema.h"
#include "measured/analysis/processing_step.h"
#include "measured/table_types.h"

namespace tsy::measured {

struct MeasuredDesign {
  std::string reference;  // the control group's name
  bool paired = false;
};

struct LogEntry {
  std::string at;
  std::string text;
};

struct MeasuredSpec {
  std::string source;  // SHA-256 of the imported file
  ColumnMapping mapping;
  std::optional<DeriveSettings> derive;
  VariableSettings variable;
  std::vector<ProcessingStep> steps;
  MeasuredDesign design;
  nlohmann::json style = nlohmann::json::object();  // normalised against measuredStyleSchema()
  std::vector<LogEntry> log;
};

inline constexpr std::size_t kMaxSteps = 40;
inline constexpr std::size_t kMaxLogEntries = 400;

// The statistical chart's style schema without its value-scale field: measured values are
// rescaled only by recorded steps.
const Schema& measuredStyleSchema();

// Never fails: invalid parts take their defaults, invalid steps are dropped.
MeasuredSpec normalizeMeasuredSpec(const nlohmann::json& input);

nlohmann::json toJson(const MeasuredSpec& spec);
nlohmann::json toJson(const ColumnMapping& mapping);
nlohmann::json toJson(const VariableSettings& variable);
nlohmann::json toJson(const MeasuredDesign& design);

}  // namespace tsy::measured
