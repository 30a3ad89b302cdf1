// The robustness report of a measured analysis: how the verdict moves when one value is left
// out, under other exclusion rules and tests, and how many samples a clear answer would need.
// It only reports; it changes no data and generates none.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalogue/result_table.h"
#include "measured/analysis/measured_dataset.h"
#include "measured/analysis/processing.h"

namespace tsy::measured {

// The three tables (leave-one-out, alternatives, sample-size) and the four caveats.
struct RobustnessReport {
  std::vector<ResultTable> tables;
  std::vector<std::string> caveats;
};

// styleTest: the resolved style's test ("auto", "none" or a test id).
RobustnessReport robustness(const ProcessingInput& input, std::span<const ProcessingStep> steps,
                            const DatasetDesign& design, std::string_view styleTest);

// "显著" below 0.05, "不显著" otherwise, "无结果" without a p (NaN).
std::string verdictText(double p);

}  // namespace tsy::measured
