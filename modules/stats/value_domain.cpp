/*
 * Decides which numbers a data kind accepts, how much spread a bounded mean leaves room for, and
 * how numbers are cut to a fixed count of decimals. validationSentence measures a value against
 * the ends that valueDomain returns, while maxSdForMean and meanIntervalForSd solve one inequality
 * between mean and sd in its two directions. closeParts settles an edit of component shares and
 * passes the result through largestRemainder. No state is kept between calls.
 */
#include "modules/stats/value_domain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "engine/schema/normalize.h"
#include "engine/text/number_text.h"

namespace tsy::statchart {
namespace {

// Repeated multiplication by 10 is exact up to 10^22, so under the callers' clamps to 10 or 15 the
// power carries no rounding error.
double pow10(int d) {
  double p = 1;
  for (int i = 0; i < d; ++i) p *= 10;
  return p;
}

bool isBounded(const stats::DataKind& kind) { return kind.id == "percent" || kind.id == "score"; }

// The range whose half-width limits the sd: a score's extends half a point beyond its ends.
void spreadRange(const stats::DataKind& kind, double lower, double upper, double& lo, double& hi) {
  const double widen = kind.id == "score" ? 0.5 : 0;
  lo = lower - widen;
  hi = upper + widen;
}

}  // namespace

double displayStep(const stats::DataKind& kind, int decimals) {
  return kind.integer ? 1 : 1 / pow10(std::clamp(decimals, 0, 10));
}

ValueDomain valueDomain(const stats::DataKind& kind, int decimals, double lower, double upper) {
  ValueDomain d;
  if (kind.id == "positive") {
    // A closed interval cannot exclude 0 itself, so it starts at the first displayable step: 0.01
    // at 2 decimals.
    d.lo = displayStep(kind, decimals);
  } else if (kind.id == "percent") {
    d = {lower, upper};
  } else if (kind.id == "count") {
    d.lo = 0;
  } else if (kind.id == "score") {
    // Fractional ends move inwards to whole scores: 0.5 to 4.5 becomes 1 to 4.
    d = {std::ceil(lower), std::floor(upper)};
  } else if (kind.id == "composition") {
    d = {0, 100};
  }
  d.lo = std::max(d.lo, -kValueLimit);
  d.hi = std::min(d.hi, kValueLimit);
  return d;
}

std::string validationSentence(double v, const stats::DataKind& kind, int decimals, double lower, double upper) {
  // Must come first: NaN compares false with both ends and would slip through the range checks
  // below.
  if (!std::isfinite(v)) return "不是一个数";
  if (std::fabs(v) > kValueLimit) {
    return fillTemplate("绝对值超过了 {0}，这个工具不处理这么大的数", {numberText(kValueLimit)});
  }
  if (kind.integer && v != std::floor(v)) return fillTemplate("必须是整数（{0}）", {std::string(kind.label)});
  const ValueDomain d = valueDomain(kind, decimals, lower, upper);
  if (v < d.lo) {
    if (kind.id == "positive") return "必须大于 0（正值连续量）";
    return fillTemplate("不能小于下限 {0}", {numberText(d.lo)});
  }
  if (v > d.hi) return fillTemplate("不能大于上限 {0}", {numberText(d.hi)});
  return {};
}

double maxSdForMean(const stats::DataKind& kind, double mean, double lower, double upper) {
  if (!isBounded(kind)) return std::numeric_limits<double>::infinity();
  double lo = 0;
  double hi = 0;
  spreadRange(kind, lower, upper, lo, hi);
  // The population variance of values within lo..hi cannot exceed this product. On 0..100 a mean
  // of 20 gives 20 * 80 = 1600, so an sd of at most 40.
  const double product = (mean - lo) * (hi - mean);
  return product > 0 ? std::sqrt(product) : 0;
}

MeanInterval meanIntervalForSd(const stats::DataKind& kind, double sd, double lower, double upper) {
  double lo = 0;
  double hi = 0;
  spreadRange(kind, lower, upper, lo, hi);
  const double centre = (lo + hi) / 2;
  const double half = (hi - lo) / 2;
  // Negated so that a NaN sd also ends at the centre.
  if (!(sd <= half)) return {centre, centre};
  // Solves the bound of maxSdForMean for the mean: on 0..100 an sd of 40 gives sqrt(2500 - 1600) =
  // 30, so means from 20 to 80.
  const double reach = std::sqrt(half * half - sd * sd);
  // A score's range was widened, so its means are clipped back: on 1..5 with sd 0 the interval
  // 0.5..5.5 becomes 1..5.
  const double a = ceilDecimals(std::max(centre - reach, lower), 4);
  const double b = floorDecimals(std::min(centre + reach, upper), 4);
  if (a > b) return {centre, centre};
  return {a, b};
}

double roundDecimals(double x, int decimals) {
  const double p = pow10(std::clamp(decimals, 0, 15));
  return roundHalfUp(x * p) / p;
}

double floorDecimals(double x, int decimals) {
  const double p = pow10(std::clamp(decimals, 0, 15));
  // 0.29 * 100 comes out just below 29 and floors to 28; comparing 29 / 100 with x restores 29.
  double k = std::floor(x * p);
  // x * p may round across an integer; settle k against x itself.
  if ((k + 1) / p <= x) k += 1;
  if (k / p > x) k -= 1;
  return k / p;
}

double ceilDecimals(double x, int decimals) { return -floorDecimals(-x, decimals); }

std::vector<double> largestRemainder(std::span<const double> shares, int decimals) {
  const double p = pow10(std::clamp(decimals, 0, 10));
  const std::size_t k = shares.size();
  std::vector<double> units(k);
  std::vector<double> fraction(k);
  double total = 0;
  for (std::size_t j = 0; j < k; ++j) {
    const double scaled = shares[j] * p;
    units[j] = std::floor(scaled);
    fraction[j] = scaled - units[j];
    total += units[j];
  }
  std::vector<std::size_t> order(k);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return fraction[a] > fraction[b]; });
  // Three shares of 33.33 at one decimal floor to 333 units each; 1 of the 1000 is missing, and
  // the first share becomes 33.4.
  double missing = 100 * p - total;
  // The modulo starts another round when more units are missing than there are shares; k > 0 keeps
  // it from dividing by zero on empty input.
  for (std::size_t r = 0; missing >= 1 && k > 0; ++r, missing -= 1) units[order[r % k]] += 1;
  std::vector<double> out(k);
  for (std::size_t j = 0; j < k; ++j) out[j] = units[j] / p;
  return out;
}

std::vector<double> closeParts(std::span<const double> parts, const std::vector<double>* previous,
                               const std::vector<bool>& locks) {
  const std::size_t k = parts.size();
  std::vector<double> v(k);
  for (std::size_t j = 0; j < k; ++j) v[j] = std::isfinite(parts[j]) ? std::clamp(parts[j], 0.0, 100.0) : 0;
  auto locked = [&](std::size_t j) { return j < locks.size() && locks[j]; };

  // The earlier shares guide the edit only if they match in number and already sum to 100;
  // otherwise the parts are simply rescaled and locks have no effect.
  const bool previousValid =
      previous != nullptr && previous->size() == k &&
      std::fabs(std::accumulate(previous->begin(), previous->end(), 0.0) - 100) <= 1e-6;
  std::vector<double> closed;
  if (previousValid) {
    const std::vector<double>& before = *previous;
    std::vector<std::size_t> changed;
    for (std::size_t j = 0; j < k; ++j) {
      if (v[j] != before[j]) changed.push_back(j);
    }
    if (changed.empty()) {
      closed = before;
    } else if (changed.size() == 1) {
      const std::size_t c = changed.front();
      double lockedOthers = 0;
      double freeShares = 0;
      std::size_t freeCount = 0;
      for (std::size_t j = 0; j < k; ++j) {
        if (j == c) continue;
        if (locked(j)) {
          lockedOthers += before[j];
        } else {
          freeShares += before[j];
          ++freeCount;
        }
      }
      // With the edited share locked, or no unlocked share left to absorb the difference, the edit
      // is dropped.
      if (locked(c) || freeCount == 0) {
        closed = before;
      } else {
        closed = before;
        closed[c] = std::min(v[c], std::max(0.0, 100 - lockedOthers));
        const double remainder = 100 - closed[c] - lockedOthers;
        for (std::size_t j = 0; j < k; ++j) {
          if (j == c || locked(j)) continue;
          // The free shares keep their proportions: 50, 30, 20 with the first set to 60 leaves 40,
          // split into 24 and 16. If they were all 0, they split the remainder equally.
          closed[j] = freeShares > 0 ? remainder * before[j] / freeShares : remainder / static_cast<double>(freeCount);
        }
      }
    }
  }
  if (closed.empty()) {
    const double sum = std::accumulate(v.begin(), v.end(), 0.0);
    closed.resize(k);
    for (std::size_t j = 0; j < k; ++j) closed[j] = sum > 0 ? v[j] / sum * 100 : 100 / static_cast<double>(k);
  }
  return largestRemainder(closed, 1);
}

}  // namespace tsy::statchart
