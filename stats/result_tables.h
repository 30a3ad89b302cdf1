// The group summary table and the tests tables that accompany every group chart.
#pragma once

#include <optional>
#include <vector>

#include "engine/base/wording.h"
#include "engine/catalogue/result_table.h"
#include "stats/group_analysis.h"

namespace tsy::stats {

// text: the figure's wording (English twins, group names as drawn); without it Chinese as entered.
// "summary": one row per group with n, mean, spread, 95 % interval, median and range, plus the
// mean and sd on the normalised scale when the options normalise.
ResultTable summaryTable(const GroupDataset& dataset, bool simulated,
                         const std::optional<AnalysisOptions>& options = std::nullopt, Wording* text = nullptr);

// "tests": every test that suits the design, run on the same data; for three or more groups a
// second table "pairs" with raw and adjusted p of every pair under each test.
std::vector<ResultTable> testsTable(const GroupDataset& dataset,
                                    const std::optional<AnalysisOptions>& options = std::nullopt,
                                    Wording* text = nullptr);

}  // namespace tsy::stats
