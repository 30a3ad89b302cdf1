/*
 * Guesses the kind of a list of numbers by testing rules in a fixed order and returning at the
 * first that holds. Signs of a proportion come first, then whole numbers, fractions and the sign
 * of the values. The order matters, since later rules lean on what earlier ones have ruled out.
 */
#include "measured/ingest/kind_suggestion.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/text/number_text.h"
#include "measured/ingest/sheet_profile.h"

namespace tsy::measured {
namespace {

bool namesProportion(std::string_view variableName) {
  const std::string name = asciiLower(variableName);
  for (std::string_view word : {"率", "比例", "百分", "percent", "ratio", "viability", "存活", "阳性"}) {
    if (name.find(word) != name.npos) return true;
  }
  return false;
}

bool isInteger(double x) { return x == std::floor(x); }

}  // namespace

KindSuggestion suggestKind(std::span<const double> values, std::string_view unit, std::string_view variableName,
                           bool percentFlag) {
  // Must come first: all_of holds for an empty range, and max_element would have no element to
  // point to.
  if (values.empty()) return {"continuous", 0, 100, "没有数值，按一般连续量处理"};
  const auto within = [&](double lo, double hi) {
    return std::all_of(values.begin(), values.end(), [&](double v) { return v >= lo && v <= hi; });
  };
  const bool proportionNamed = percentFlag || unit.find('%') != unit.npos || namesProportion(variableName);
  // A named proportion outside 0–100 falls through: 12 and 155 end as a count.
  if (proportionNamed && within(0, 100)) {
    return {"percent", 0, 100, "数值都在 0–100 之间，且名称或单位表明是比例"};
  }
  const bool allIntegers = std::all_of(values.begin(), values.end(), isInteger);
  if (allIntegers && within(0, HUGE_VAL)) {
    const double maximum = *std::max_element(values.begin(), values.end());
    const std::set<double> distinct(values.begin(), values.end());
    // The largest value seen becomes the upper bound: 0, 1, 2, 3, 4 gives 0–4.
    if (maximum <= 10 && distinct.size() <= 11) {
      return {"score", 0, maximum, "都是 0–" + numberText(maximum) + " 的整数，像是评分"};
    }
    return {"count", 0, 100, "都是非负整数，像是计数"};
  }
  if (within(0, 1) && !allIntegers) return {"percent", 0, 1, "都是 0–1 之间的小数，像是比例"};
  if (std::all_of(values.begin(), values.end(), [](double v) { return v > 0; })) {
    return {"positive", 0, 100, "都大于 0"};
  }
  return {"continuous", 0, 100, "有 0 或负值"};
}

}  // namespace tsy::measured
