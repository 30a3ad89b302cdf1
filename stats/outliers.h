// Outlier rules offered wherever a group's points can be flagged: Grubbs, ROUT and 1.5 x IQR.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsy::stats {

// One outlier rule as the style form lists it.
struct OutlierRule {
  std::string_view id;
  std::string_view label;
  std::string_view detail;
  std::size_t minimumN;
};

// grubbs, rout, iqr in the order the form shows them.
std::span<const OutlierRule> outlierRules();

// Ascending indices into values flagged by the rule ("grubbs", "rout" or "iqr"). NaN values are
// never flagged and do not count towards the rule's minimum; an unknown rule flags nothing.
std::vector<std::size_t> findOutliers(std::string_view rule, std::span<const double> values);

}  // namespace tsy::stats
