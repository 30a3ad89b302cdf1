/*
 * Places the points of a chart and shapes its density outlines. kernelDensity turns values into a
 * curve with its peak at 1, densityAt reads that curve, and densityJitter uses it to spread points
 * widest where values are dense. slotJitter and beeswarm spread points without a curve. The two
 * subsample functions choose which values to draw when there are too many, returning ascending
 * indexes into the input.
 */
#include "render/chart/point_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/random/dmath.h"
#include "engine/text/number_text.h"

namespace tsy {
namespace {

// Orders numbers with NaN after everything, so sorts stay defined on any input.
bool before(double a, double b) {
  // Testing a first makes two NaNs compare as equal, which the sorts need for a consistent order.
  if (a != a) return false;
  if (b != b) return true;
  return a < b;
}

// Indexes ordered by y, ties by index.
std::vector<std::size_t> orderByY(std::span<const double> ys) {
  std::vector<std::size_t> order(ys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return before(ys[a], ys[b]); });
  return order;
}

double frac(double x) { return x - std::floor(x); }

// Steps by the golden ratio in order of y, so points close in y land far apart in x. From a start
// of 0, ranks 0, 1 and 2 give u = -1, 0.236 and -0.528. With a curve, a NaN has density 0 and
// stays at the centre.
std::vector<double> goldenOffsets(std::span<const double> ys, double start, double centre, double halfWidth,
                                  const KernelDensity* kde) {
  std::vector<double> out(ys.size(), centre);
  std::vector<std::size_t> order = orderByY(ys);
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    std::size_t i = order[rank];
    double u = frac(double(rank) * 0.6180339887498949 + start) * 2 - 1;
    double scale = kde ? densityAt(*kde, ys[i]) : 1;
    out[i] = centre + u * scale * halfWidth;
  }
  return out;
}

}  // namespace

KernelDensity kernelDensity(std::span<const double> ys, double q1, double q3, int gridPoints) {
  KernelDensity out;
  std::vector<double> v;
  v.reserve(ys.size());
  for (double y : ys)
    if (std::isfinite(y)) v.push_back(y);
  if (v.empty()) return out;
  auto [minIt, maxIt] = std::minmax_element(v.begin(), v.end());
  const double lo = *minIt, hi = *maxIt;
  if (!(hi > lo)) {
    out.ys = {lo - 3.5, lo, lo + 3.5};
    out.density = {0.25, 1, 0.25};
    return out;
  }
  const double n = double(v.size());
  double sum = 0;
  for (double y : v) sum += y;
  const double mean = sum / n;
  double squares = 0;
  for (double y : v) squares += (y - mean) * (y - mean);
  // Two different values are certain here, so n - 1 is at least 1.
  const double sd = std::sqrt(squares / (n - 1));
  double iqr = std::fabs(q3 - q1);
  if (!std::isfinite(iqr)) iqr = 0;
  const double range = hi - lo;
  // The smaller spread keeps outliers from widening the curve; if one is zero, the other is used.
  // With n = 32, sd = 10 and iqr = 26.8, spread is min(10, 20) = 10 and the last term of h is 0.9
  // * 10 * 0.5 = 4.5.
  double spread = sd > 0 && iqr > 0 ? std::min(sd, iqr / 1.34) : std::max(sd, iqr / 1.34);
  double h = std::max({0.04 * range, 2.2, 0.9 * (spread > 0 ? spread : 0.2 * range) * dmath::pow(n, -0.2)});

  const int g = std::max(16, gridPoints);
  const double step = range / (g - 1);
  out.ys.resize(g);
  for (int j = 0; j < g; ++j) out.ys[j] = lo + j * step;
  // Rounding in lo + j * step could miss hi, and densityAt takes the last entry as the end of the
  // range.
  out.ys[g - 1] = hi;

  std::vector<double> weight(g, 0.0);
  for (double y : v) {
    double t = (y - lo) / step;
    // Each value is shared between its two nearest grid points: t = 2.25 gives 0.75 to point 2 and
    // 0.25 to point 3. The largest value has t = g - 1, so j is held at g - 2 and the full weight
    // goes to the last point.
    int j = std::clamp(static_cast<int>(std::floor(t)), 0, g - 2);
    double f = std::clamp(t - j, 0.0, 1.0);
    weight[j] += 1 - f;
    weight[j + 1] += f;
  }
  // The kernel depends only on how many grid steps apart two points are.
  std::vector<double> kernel(g, 0.0);
  for (int d = 0; d < g; ++d) {
    double z = d * step / h;
    if (z < 4.5) kernel[d] = dmath::exp(-z * z / 2);
  }
  out.density.assign(g, 0.0);
  double top = 0;
  for (int i = 0; i < g; ++i) {
    double s = 0;
    for (int j = 0; j < g; ++j) s += weight[j] * kernel[std::abs(i - j)];
    out.density[i] = s;
    top = std::max(top, s);
  }
  for (double& d : out.density) d /= top;
  return out;
}

double densityAt(const KernelDensity& kde, double y) {
  if (kde.ys.empty() || std::isnan(y)) return 0;
  if (!(kde.ys.back() > kde.ys.front())) return 1;
  if (y <= kde.ys.front()) return kde.density.front();
  if (y >= kde.ys.back()) return kde.density.back();
  // The checks above leave y strictly inside the grid, so j has a neighbour on both sides.
  auto it = std::upper_bound(kde.ys.begin(), kde.ys.end(), y);
  std::size_t j = std::size_t(it - kde.ys.begin());
  double y0 = kde.ys[j - 1], y1 = kde.ys[j];
  double t = y1 > y0 ? (y - y0) / (y1 - y0) : 0;
  return kde.density[j - 1] + (kde.density[j] - kde.density[j - 1]) * t;
}

WhiskerRange whiskerRange(std::span<const double> values, double q1, double q3) {
  const double iqr = q3 - q1;
  const double lowFence = q1 - 1.5 * iqr, highFence = q3 + 1.5 * iqr;
  double low = INFINITY, high = -INFINITY;
  for (double v : values) {
    if (!std::isfinite(v) || v < lowFence || v > highFence) continue;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  // No value lay inside the fences, so low is still infinite; the whiskers then shrink to the box.
  if (low > high) return {q1, q3};
  return {low, high};
}

std::vector<double> beeswarm(std::span<const double> ys, double radius, double maxOffset) {
  std::vector<double> out(ys.size(), 0.0);
  const double d = 1.15 * radius;
  const double gap = 2.1 * radius;
  struct Placed {
    double y, x;
  };
  std::vector<Placed> placed;
  placed.reserve(ys.size());
  for (std::size_t i : orderByY(ys)) {
    const double y = ys[i];
    if (!std::isfinite(y)) continue;
    auto fits = [&](double x) {
      // Placed points come in ascending y: only the last few can be within reach.
      for (auto it = placed.rbegin(); it != placed.rend() && y - it->y < gap; ++it) {
        double dx = x - it->x, dy = y - it->y;
        if (dx * dx + dy * dy < gap * gap) return false;
      }
      return true;
    };
    double chosen = 0;
    for (int j = 0; j < 60; ++j) {
      // Tries 0, +d, -d, +2d, -2d and so on. For two equal ys the second point skips d, as 1.15
      // radii is under the 2.1 gap, and lands at 2.3 radii. If nothing fits before maxOffset, the
      // last position tried is kept and points overlap.
      double candidate = j == 0 ? 0 : (j % 2 == 1 ? 1 : -1) * double((j + 1) / 2) * d;
      if (std::fabs(candidate) > maxOffset) break;
      chosen = candidate;
      if (fits(candidate)) break;
    }
    out[i] = chosen;
    placed.push_back({y, chosen});
  }
  return out;
}

std::vector<std::size_t> pointSubsample(std::span<const double> values, const std::vector<bool>& flags,
                                        std::size_t limit) {
  std::vector<std::size_t> finite;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (std::isfinite(values[i])) finite.push_back(i);
  const std::size_t n = finite.size();
  if (n <= limit) return finite;

  std::vector<std::size_t> order = finite;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return before(values[a], values[b]); });
  std::vector<std::size_t> rankOf(values.size(), 0);
  for (std::size_t r = 0; r < n; ++r) rankOf[order[r]] = r;

  std::vector<bool> rankTaken(n, false);
  std::vector<std::size_t> picked;
  picked.reserve(limit);
  for (std::size_t i : finite) {
    if (picked.size() == limit) break;
    if (i < flags.size() && flags[i]) {
      picked.push_back(i);
      rankTaken[rankOf[i]] = true;
    }
  }
  const std::size_t quota = limit - picked.size();
  for (std::size_t k = 0; k < quota; ++k) {
    // Even steps through the ranks include the smallest and largest value. With 1000 values and a
    // quota of 240, k = 1 gives 999 / 239 = 4.18, so rank 4. A quota of 1 takes the middle and
    // avoids dividing by zero.
    std::size_t r = quota == 1 ? (n - 1) / 2
                               : static_cast<std::size_t>(roundHalfUp(double(k) * double(n - 1) / double(quota - 1)));
    if (rankTaken[r]) {
      // Nearest free rank: one up, one down, two up, two down, ...
      for (std::size_t s = 1; s < n; ++s) {
        if (r + s < n && !rankTaken[r + s]) {
          r += s;
          break;
        }
        if (r >= s && !rankTaken[r - s]) {
          r -= s;
          break;
        }
      }
    }
    rankTaken[r] = true;
    picked.push_back(order[r]);
  }
  std::sort(picked.begin(), picked.end());
  return picked;
}

std::vector<std::size_t> pairedSubsample(std::span<const double> a, std::span<const double> b, std::size_t limit) {
  const std::size_t n = std::min(a.size(), b.size());
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (n <= limit) return order;
  // Sorts pairs by their sum, then by their difference, so even steps cover the range of both.
  // Pairs with a NaN sum are kept and sort last.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
    double si = a[i] + b[i], sj = a[j] + b[j];
    if (before(si, sj)) return true;
    if (before(sj, si)) return false;
    return before(a[i] - b[i], a[j] - b[j]);
  });
  std::vector<std::size_t> picked;
  picked.reserve(limit);
  for (std::size_t k = 0; k < limit; ++k) {
    std::size_t position =
        limit == 1 ? (n - 1) / 2
                   : static_cast<std::size_t>(roundHalfUp(double(k) * double(n - 1) / double(limit - 1)));
    picked.push_back(order[position]);
  }
  std::sort(picked.begin(), picked.end());
  picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
  return picked;
}

std::vector<double> densityJitter(std::span<const double> ys, const KernelDensity& kde, double halfWidth,
                                  std::size_t group) {
  // The start depends on the group, so neighbouring groups do not repeat one pattern. Offsets are
  // relative to 0 here, while slotJitter adds the centre.
  return goldenOffsets(ys, frac(double(group + 1) * 0.3819660112501051), 0, halfWidth, &kde);
}

std::vector<double> slotJitter(std::span<const double> ys, double centre, double halfWidth, std::size_t group) {
  return goldenOffsets(ys, frac(double(group + 1) * 0.276393202250021), centre, halfWidth, nullptr);
}

}  // namespace tsy
