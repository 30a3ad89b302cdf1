// The recorded processing steps of a measured analysis: their normal form (what survives from
// the page's JSON), their JSON form for the check code and the manifest, and their labels.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tsy::measured {

inline constexpr std::size_t kMaxStepRefs = 2000;
inline constexpr std::size_t kMaxStepNote = 200;
inline constexpr std::size_t kMaxStepUnit = 16;

// One step as the user added it; only the fields of its kind are meaningful.
struct ProcessingStep {
  // exclude-rule, exclude-cells, transform, normalize, convert, impute, aggregate
  std::string kind;
  std::string rule;               // exclude-rule: grubbs, rout, iqr; impute: half, sqrt2, lod
  std::vector<std::string> refs;  // exclude-cells
  std::string note;               // exclude-cells
  std::string fn;                 // transform: log10, ln, log2, sqrt, logit
  std::string by;                 // normalize: control-fold, control-percent, denominator; aggregate: mean, median
  double factor = 1;              // convert
  std::string from;               // convert: empty = every value
  std::string to;                 // convert
  double lod = 0;                 // impute: the limit for cells that give none; 0 = none

  friend bool operator==(const ProcessingStep&, const ProcessingStep&) = default;
};

// The step in normal form, or nothing when the record is not a valid step of a known kind.
std::optional<ProcessingStep> normalizeStep(const nlohmann::json& record);

// {"kind": …} plus the fields of its kind.
nlohmann::json toJson(const ProcessingStep& step);

// The label shown in the step list and the record table: "按 Grubbs 法排除离群值", "变换：平方根" …
std::string stepLabel(const ProcessingStep& step);

// The label of an outlier rule id ("Grubbs 法"), empty for an unknown id.
std::string outlierRuleLabel(std::string_view rule);

}  // namespace tsy::measured
