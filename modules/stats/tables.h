// The statistical chart's result tables: the data table (with the baseline comparison), then the
// group summary and test tables, or for compositional data the component summary.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/wording.h"
#include "engine/catalogue/result_table.h"
#include "modules/stats/generate.h"

namespace tsy::statchart {

// The analysis options the style asks for.
stats::AnalysisOptions analysisOptions(const nlohmann::json& style);

// baseline: the dataset of the saved baseline, or nullptr. text: the figure's wording, which picks
// the language and names groups as the figure does; without it Chinese as entered.
std::vector<ResultTable> tables(const StatsData& data, const StatsData* baseline, const nlohmann::json& style,
                                Wording* text = nullptr);

// The baseline's value at the same index of the group with the same uid, when the baseline is of
// the same kind; NaN otherwise.
double baselineValue(const StatsData* baseline, const StatsData& data, std::size_t group, std::size_t index);

}  // namespace tsy::statchart
