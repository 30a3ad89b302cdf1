// The outlier rules the forms offer, with their labels and details: a table of texts that the
// page's shared core reads too (step labels), apart from the rules' statistics.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace tsy::stats {

// One outlier rule as the style form lists it.
struct OutlierRule {
  std::string_view id;
  std::string_view label;
  std::string_view detail;
  std::size_t minimumN;
};

inline constexpr std::array<OutlierRule, 3> kOutlierRules = {{
    {"grubbs", "Grubbs 法", "α = 0.05，双侧，逐个剔除直到没有离群值", 3},
    {"rout", "ROUT 法",
     "Q = 1%：先以稳健回归拟合各组中心（Cauchy 权重），再按错误发现率判定离群值，依照 Motulsky 与 Brown "
     "（2006）发表的 ROUT 方法",
     4},
    {"iqr", "1.5 倍四分位距", "低于 Q1 − 1.5·IQR 或高于 Q3 + 1.5·IQR", 4},
}};

// grubbs, rout, iqr in the order the form shows them.
inline std::span<const OutlierRule> outlierRules() { return kOutlierRules; }

}  // namespace tsy::stats
