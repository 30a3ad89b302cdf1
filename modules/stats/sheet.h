// The editable data sheet beside the statistical chart: one column of cells per group, or the
// reason it is read-only.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/base/wording.h"

#include "modules/stats/generate.h"

namespace tsy::statchart {

// title, unit, decimals, step, optional readOnly, columns (group, label, locked, cells of value,
// baseline and state). baseline: the dataset of the saved baseline, or nullptr.
// text: the figure's wording (names as drawn); without it Chinese as entered.
nlohmann::json sheet(const StatsData& data, const StatsData* baseline, Wording* text = nullptr);

}  // namespace tsy::statchart
