// The editable data sheet beside the statistical chart: one column of cells per group, or the
// reason it is read-only.
#pragma once

#include <nlohmann/json.hpp>

#include "modules/stats/generate.h"

namespace tsy::statchart {

// title, unit, decimals, step, optional readOnly, columns (group, label, locked, cells of value,
// baseline and state). baseline: the dataset of the saved baseline, or nullptr.
nlohmann::json sheet(const StatsData& data, const StatsData* baseline);

}  // namespace tsy::statchart
