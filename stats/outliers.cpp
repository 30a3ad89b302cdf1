// Grubbs removes one value at a time; ROUT fits a Cauchy-weighted centre and then applies a
// false-discovery-rate cut to the largest residuals; IQR uses the type-7 quartiles.
#include "stats/outliers.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "stats/distributions.h"
#include "stats/summary.h"

namespace tsy::stats {
namespace {



// Flags outlying values by one of three rules and reports them as positions in the caller's list.
// findOutliers looks the rule up, drops NaN values while keeping each remaining value's original
// position beside it, checks the rule's minimum size and then runs the matching routine. The two
// lists of positions and values run in parallel, so whatever removes or reorders one must keep the
// other in step. No state is kept between calls.
struct Indexed {
  std::vector<std::size_t> index;
  std::vector<double> value;
};

Indexed presentValues(std::span<const double> values) {
  Indexed out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isnan(values[i])) {
      out.index.push_back(i);
      out.value.push_back(values[i]);
    }
  }
  return out;
}

// Takes its data by value because each round erases a point, after which mean, SD and the critical
// value are computed anew for the smaller sample.
std::vector<std::size_t> grubbs(Indexed data) {
  std::vector<std::size_t> flagged;
  while (data.value.size() >= 3) {
    const GroupSummary s = summarize(data.value);
    // Equal values have no spread, and g would divide by zero. Written as a negation, the test
    // also stops on a NaN.
    if (!(s.sd > 0)) break;
    std::size_t far = 0;
    for (std::size_t i = 1; i < data.value.size(); ++i) {
      if (std::fabs(data.value[i] - s.mean) > std::fabs(data.value[far] - s.mean)) far = i;
    }
    const double g = std::fabs(data.value[far] - s.mean) / s.sd;
    const auto n = static_cast<double>(data.value.size());
    const double t = tCritical(0.05 / n, n - 2);
    // The second root is below 1, so the critical value stays under (n − 1) / √n, the largest g
    // possible. For n = 8 that ceiling is 7 / √8 = 2.475.
    const double critical = (n - 1) / std::sqrt(n) * std::sqrt(t * t / (n - 2 + t * t));
    if (!(g > critical)) break;
    flagged.push_back(data.index[far]);
    data.index.erase(data.index.begin() + static_cast<std::ptrdiff_t>(far));
    data.value.erase(data.value.begin() + static_cast<std::ptrdiff_t>(far));
  }
  return flagged;
}

// Robust spread about c: the 68.27th percentile of |x - c|, scaled by n / (n - 1).
double routScale(const std::vector<double>& x, double c) {
  std::vector<double> residual;
  for (double v : x) residual.push_back(std::fabs(v - c));
  const auto n = static_cast<double>(x.size());
  return quantileSorted(sortedCopy(residual), 0.6827) * n / (n - 1);
}

std::vector<std::size_t> rout(const Indexed& data) {
  const std::vector<double>& x = data.value;
  const std::size_t n = x.size();
  double centre = summarize(x).median;
  double scale = routScale(x, centre);
  for (int iteration = 0; iteration < 60 && scale > 0; ++iteration) {
    double sw = 0;
    double swx = 0;
    for (double v : x) {
      const double r = (v - centre) / scale;
      // A point one scale from the centre counts half and one two scales away a fifth, so distant
      // values barely pull the centre.
      const double w = 1 / (1 + r * r);
      sw += w;
      swx += w * v;
    }
    const double next = swx / sw;
    scale = routScale(x, next);
    const bool settled = std::fabs(next - centre) <= 1e-12 * (std::fabs(next) + 1);
    centre = next;
    if (settled) break;
  }
  if (!(scale > 0)) return {};
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return std::fabs(x[a] - centre) < std::fabs(x[b] - centre); });
  const auto dn = static_cast<double>(n);
  constexpr double q = 0.01;
  // Only the largest 30% or so of the residuals are tested: with n = 8 the ranks start at 5,
  // leaving three candidates.
  for (auto rank = static_cast<std::size_t>(std::floor(0.7 * dn)); rank < n; ++rank) {
    const double residual = std::fabs(x[order[rank]] - centre);
    // The limit loosens for smaller residuals: with n = 8 it is 0.01 · 3 / 8 = 0.00375 at rank 5
    // and 0.00125 at rank 7. The first rank to pass flags itself and everything farther out.
    if (tTwoSidedP(residual / scale, dn - 1) < q * (dn - static_cast<double>(rank)) / dn) {
      std::vector<std::size_t> flagged;
      for (std::size_t i = rank; i < n; ++i) flagged.push_back(data.index[order[i]]);
      return flagged;
    }
  }
  return {};
}

std::vector<std::size_t> interquartile(const Indexed& data) {
  const GroupSummary s = summarize(data.value);
  const double iqr = s.q3 - s.q1;
  const double low = s.q1 - 1.5 * iqr;
  const double high = s.q3 + 1.5 * iqr;
  std::vector<std::size_t> flagged;
  for (std::size_t i = 0; i < data.value.size(); ++i) {
    // The comparisons are strict, so a value exactly on a fence is kept.
    if (data.value[i] < low || data.value[i] > high) flagged.push_back(data.index[i]);
  }
  return flagged;
}

}  // namespace


std::vector<std::size_t> findOutliers(std::string_view rule, std::span<const double> values) {
  const auto found =
      std::find_if(kOutlierRules.begin(), kOutlierRules.end(), [&](const OutlierRule& r) { return r.id == rule; });
  // An unknown rule must leave here, since the final else below takes any id other than the first
  // two as the quartile rule.
  if (found == kOutlierRules.end()) return {};
  const Indexed data = presentValues(values);
  if (data.value.size() < found->minimumN) return {};
  std::vector<std::size_t> flagged;
  if (rule == "grubbs") {
    flagged = grubbs(data);
  } else if (rule == "rout") {
    flagged = rout(data);
  } else {
    flagged = interquartile(data);
  }
  // Grubbs collects in order of removal and ROUT by distance, so sorting gives callers ascending
  // positions.
  std::sort(flagged.begin(), flagged.end());
  return flagged;
}

}  // namespace tsy::stats
