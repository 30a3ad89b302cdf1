// Outlier rules offered wherever a group's points can be flagged: Grubbs, ROUT and 1.5 x IQR.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stats/outlier_rules.h"

namespace tsy::stats {

// Ascending indices into values flagged by the rule ("grubbs", "rout" or "iqr"). NaN values are
// never flagged and do not count towards the rule's minimum; an unknown rule flags nothing.
std::vector<std::size_t> findOutliers(std::string_view rule, std::span<const double> values);

}  // namespace tsy::stats
