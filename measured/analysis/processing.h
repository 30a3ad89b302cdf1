// Recorded processing: the user's steps applied in order to copies of the observations. Every
// step leaves an outcome text, also when it could not apply; the observations never change.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measured/analysis/processing_step.h"
#include "measured/table_types.h"

namespace tsy::measured {

// Where a row stands after the steps; usable rows are kept and imputed ones.
enum class RowStatus { kept, excluded, imputed, nondetect, missing, invalid, merged };

// "kept", "excluded" …
std::string_view statusId(RowStatus status);
// "保留", "排除", "代入", "未检出", "缺失", "无效", "已并入".
std::string_view statusLabel(RowStatus status);

// What processing reads: the ingested observations and the design they belong to.
struct ProcessingInput {
  std::vector<Observation> observations;  // of the kept groups, in reading order
  std::vector<std::string> groups;        // in display order
  std::string control;                    // the control group's name
  std::string type = "continuous";        // the resolved data kind
  double lower = 0;
  double upper = 100;
  std::string unit;                       // the table unit
  bool hasIds = false;
  bool hasDenominator = false;
};

// One observation after the steps.
struct ProcessedRow {
  std::string ref;
  std::size_t row = 0;
  std::size_t col = 0;
  std::string group;
  std::string id;
  std::string raw;
  std::optional<double> rawValue;  // the number the cell reads as
  std::optional<double> value;     // what enters the analysis; none unless usable
  RowStatus status = RowStatus::kept;
  std::vector<std::string> remarks;
  std::string unit;
  std::optional<double> lod;
  std::optional<double> denominator;

  bool usable() const { return status == RowStatus::kept || status == RowStatus::imputed; }
};

// What one step did: applied or not, how many rows it touched, and the record text.
struct StepOutcome {
  bool applied = false;
  std::size_t affected = 0;
  std::string text;
};

// The processed rows and the record of the steps.
struct Processing {
  std::vector<ProcessedRow> rows;
  std::vector<StepOutcome> outcomes;  // one per step
  std::string displayUnit;
  bool rescaled = false;              // a transform, normalisation, conversion or summary applied
  std::vector<std::string> units;     // distinct non-empty units of the usable rows
  std::size_t appliedSteps = 0;
  std::size_t excludedValues = 0;
};

Processing process(const ProcessingInput& input, std::span<const ProcessingStep> steps);

// Decimals the processed values are shown with: three more once a step rescaled them, at most 6.
int displayDecimals(int ingestDecimals, bool rescaled);

// The first 10 references joined by "、", then " 等 {0} 个" with the total when there are more.
std::string refList(const std::vector<std::string>& refs);

}  // namespace tsy::measured
