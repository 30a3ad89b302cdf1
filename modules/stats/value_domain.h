// Value domains of the statistical chart's data kinds: the display step, where values may lie,
// why a value is refused, the spread a bounded mean allows, decimal rounding and the closing
// of component shares to 100 %. Shared by the rules (page and engine) and the generator.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/schema/test_choice.h"

namespace tsy::statchart {

// No value of any kind lies beyond ± this.
inline constexpr double kValueLimit = 1000000;

// 1 for integer kinds, 10^-decimals otherwise.
double displayStep(const stats::DataKind& kind, int decimals);

// The closed interval of a kind's values; unbounded ends stop at ± kValueLimit.
struct ValueDomain {
  double lo = -kValueLimit;
  double hi = kValueLimit;
};
ValueDomain valueDomain(const stats::DataKind& kind, int decimals, double lower, double upper);

// Empty when v may stand as a value of the kind, else the sentence that says why not.
std::string validationSentence(double v, const stats::DataKind& kind, int decimals, double lower, double upper);

// The largest sd a bounded kind allows at this mean (0 outside the range); infinity when unbounded.
double maxSdForMean(const stats::DataKind& kind, double mean, double lower, double upper);

// The means a fixed sd allows on a bounded kind, ends rounded inwards to 4 decimals; both ends at
// the centre of the range when there are none.
struct MeanInterval {
  double lo = 0;
  double hi = 0;
};
MeanInterval meanIntervalForSd(const stats::DataKind& kind, double sd, double lower, double upper);

// x at d decimals, an exact half going upward (what Math.round(x * 10^d) / 10^d gives).
double roundDecimals(double x, int decimals);
// The largest (smallest) number of d decimals not above (not below) x.
double floorDecimals(double x, int decimals);
double ceilDecimals(double x, int decimals);

// Shares that sum to about 100 rounded to d decimals so that they sum to exactly 100: floors,
// then one unit each to the largest fractional parts (ties to the lower index).
std::vector<double> largestRemainder(std::span<const double> shares, int decimals);

// Component shares after an edit, closed to 100 % at one decimal. previous: the shares before
// the edit (nullptr when none); locks: the components whose share is fixed.
std::vector<double> closeParts(std::span<const double> parts, const std::vector<double>* previous,
                               const std::vector<bool>& locks);

}  // namespace tsy::statchart
