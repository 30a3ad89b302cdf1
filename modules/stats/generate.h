// The statistical chart's dataset: the design derived from the parameters, and one sample per
// group drawn from it (locked streams, pairing, pins, shapes, exact moments and compositions).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/schema/test_choice.h"
#include "modules/module_definition.h"
#include "stats/group_analysis.h"

namespace tsy::statchart {

// One fixed data point; locked is true for every pin that is locked or not manual.
struct Pin {
  int i = 0;
  double v = 0;
  bool manual = false;
  bool locked = true;
  double was = 0;
};

// One group as designed.
struct GroupDesign {
  std::string uid;
  std::string name;
  int n = 6;
  double mean = 1;
  double sd = 0.15;
  double cv = 15;
  double dispersion = 1.5;
  bool locked = false;
  bool lockMean = false;
  bool lockSpread = false;
  std::string lockedSeed;
  double lockedRho = 0;
  std::vector<Pin> pins;
  std::vector<double> parts;
};

// Everything generation reads, derived from the parameters before every generation.
struct DesignSpec {
  std::string type = "positive";
  std::string distShape = "auto";  // auto, skewed, heavy or bimodal
  std::string varName;
  std::string unit;
  int decimals = 2;
  double lower = 0;
  double upper = 100;
  std::string mode = "sample";
  bool paired = false;
  double correlation = 0;
  std::size_t reference = 0;  // 0-based, inside the group list
  bool linked = false;
  std::vector<GroupDesign> groups;
  std::vector<std::string> partNames;
  std::vector<bool> partLocks;
  double sigma = 0.06;

  const stats::DataKind& kind() const;
};

DesignSpec designSpec(const nlohmann::json& params);

// Where a value comes from: drawn, typed by hand, locked, or typed and locked.
enum class ValueState { Free, Manual, Locked, Both };
const char* valueStateName(ValueState state);

// One generated group.
struct SampledGroup {
  std::string uid;
  std::string name;
  std::vector<double> values;             // empty for compositional data
  std::vector<ValueState> state;          // parallel to values
  bool locked = false;
  bool exactMissed = false;
  std::vector<std::vector<double>> parts;  // compositional: per component, one share per replicate
};

// The generated dataset, with the same groups as a group dataset for the analysis.
struct StatsData : Dataset, GroupDatasetSource {
  DesignSpec spec;
  std::vector<std::string> notes;
  std::vector<SampledGroup> groups;
  stats::GroupDataset analysisSet;

  // The narrative reads the groups it describes from here.
  const stats::GroupDataset& groupDataset() const override { return analysisSet; }
};

std::shared_ptr<const StatsData> generate(const nlohmann::json& params, const RandomStream& stream);

// "group-sizes" (design n per group) and "values" (every value, or every share of every
// component, group by group).
std::vector<NumericLayer> numeric(const StatsData& data);

}  // namespace tsy::statchart
