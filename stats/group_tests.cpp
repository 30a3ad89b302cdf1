// Group comparison tests. Exact null distributions are built by counting recurrences in
// doubles: every count stays below 2^53 within the size limits of the exact paths.
#include "stats/group_tests.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "engine/base/failure.h"
#include "stats/distributions.h"
#include "stats/summary.h"

namespace tsy::stats {
namespace {

// Marks a number that does not exist: the statistic and p of a refusal, the rank of a missing
// value, or an adjusted p not yet computed.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const char* const kEmptyGroup = "有的组没有数据";
const char* const kPairedLengths = "配对检验要求两组的数据点一一对应";
// The narrative recognises this sentence by its exact text in order to translate it, so a change
// here must be repeated there.
const char* const kAtLeastTwoGroups = "至少要有 2 组";

// NaN is the mark of a missing value and the only thing dropped; infinities pass through.
std::vector<double> present(std::span<const double> values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (double v : values) {
    if (!std::isnan(v)) out.push_back(v);
  }
  return out;
}

// A group whose values are all missing stays as an empty entry. That keeps the callers' group
// indices valid and lets anyEmpty find it.
GroupValues presentGroups(const GroupValues& groups) {
  GroupValues out;
  out.reserve(groups.size());
  for (const auto& g : groups) out.push_back(present(g));
  return out;
}

// x - y over the pairs where both sides are present; lengths must already agree.
std::vector<double> pairDifferences(std::span<const double> x, std::span<const double> y) {
  std::vector<double> d;
  d.reserve(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    // A pair with one side missing goes as a whole: x = {1, NaN, 5} and y = {0, 2, 3} give {1, 2}.
    if (!std::isnan(x[i]) && !std::isnan(y[i])) d.push_back(x[i] - y[i]);
  }
  return d;
}

TestResult result(const char* name, double statistic, std::vector<double> df, double p, const char* method) {
  TestResult r;
  r.statisticName = name;
  r.statistic = statistic;
  r.df = std::move(df);
  r.p = p;
  r.method = method;
  return r;
}

// The sizes and concatenation of the groups, in order, for pooled ranking.
struct Pooled {
  std::vector<double> values;
  std::vector<std::size_t> sizes;
};
// Group order is kept, because rankSums finds each group again purely by counting through the
// sizes.
Pooled pool(const GroupValues& groups) {
  Pooled p;
  for (const auto& g : groups) {
    p.values.insert(p.values.end(), g.begin(), g.end());
    p.sizes.push_back(g.size());
  }
  return p;
}

// Sum of ranks of each group, ranks taken over the pooled values.
std::vector<double> rankSums(const Ranks& ranks, const std::vector<std::size_t>& sizes) {
  std::vector<double> sums;
  // Offset of the current group's first value in the pooled order. With sizes {3, 2} the second
  // group owns ranks 3 and 4, counted from zero.
  std::size_t at = 0;
  for (std::size_t n : sizes) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) s += ranks.ranks[at + i];
    sums.push_back(s);
    at += n;
  }
  return sums;
}

// Meaningful only after presentGroups, since a group holding nothing but NaN is not empty before
// that.
bool anyEmpty(const GroupValues& groups) {
  return std::any_of(groups.begin(), groups.end(), [](const auto& g) { return g.empty(); });
}

// Probability that the Mann-Whitney U is at most c under the null, from the counts of each U.
double mannWhitneyExactLower(std::size_t nx, std::size_t ny, double c) {
  // U counts the pairs in which the first group's item is the larger, so it runs from 0 to nx *
  // ny.
  const std::size_t maxU = nx * ny;
  // f[j][u]: arrangements of i first-group and j second-group items with U = u, for the current i.
  std::vector<std::vector<double>> f(ny + 1, std::vector<double>(maxU + 1, 0));
  for (std::size_t j = 0; j <= ny; ++j) f[j][0] = 1;  // i = 0
  for (std::size_t i = 1; i <= nx; ++i) {
    std::vector<std::vector<double>> next(ny + 1, std::vector<double>(maxU + 1, 0));
    // With no second-group items there is one arrangement, and its U is 0.
    next[0][0] = 1;
    for (std::size_t j = 1; j <= ny; ++j) {
      for (std::size_t u = 0; u <= maxU; ++u) {
        // A largest item from the first group beats all j second-group items and so adds j to U;
        // one from the second group adds nothing. For nx = ny = 2 the counts of U = 0 ... 4 come
        // out as 1, 1, 2, 1, 1, in total 6, so c = 0 gives 1/6.
        const double last = u >= j ? f[j][u - j] : 0;  // the largest item is from the first group
        next[j][u] = last + next[j - 1][u];              // or from the second
      }
    }
    f = std::move(next);
  }
  double lower = 0;
  double total = 0;
  for (std::size_t u = 0; u <= maxU; ++u) {
    total += f[ny][u];
    if (static_cast<double>(u) <= c) lower += f[ny][u];
  }
  return lower / total;
}

// Probability that the signed-rank sum is at most c for r untied ranks 1 ... r.
double signedRankExactLower(std::size_t r, double c) {
  // The largest possible sum, reached when all r differences have the same sign.
  const std::size_t s = r * (r + 1) / 2;
  std::vector<double> count(s + 1, 0);
  count[0] = 1;
  for (std::size_t k = 1; k <= r; ++k) {
    // Counting down lets count[t - k] still hold the sums made without rank k; counting up would
    // use the same rank twice. For r = 3 the counts of 0 ... 6 are 1, 1, 1, 2, 1, 1, 1, in total
    // 8, so c = 0 gives 1/8.
    for (std::size_t t = s; t >= k; --t) count[t] += count[t - k];
  }
  double lower = 0;
  double total = 0;
  for (std::size_t t = 0; t <= s; ++t) {
    total += count[t];
    if (static_cast<double>(t) <= c) lower += count[t];
  }
  return lower / total;
}

}  // namespace

// A refusal is an ordinary return value for data that cannot be tested. NaN in both numbers keeps
// it from passing as a result, as every ordered comparison with NaN is false.
TestResult TestResult::refuse(std::string reason) {
  TestResult r;
  r.p = kNaN;
  r.statistic = kNaN;
  r.refusal = std::move(reason);
  return r;
}

Ranks rankWithTies(std::span<const double> values) {
  Ranks out;
  // Missing values keep the rank NaN and the ranks stay in input order: {3, 1, 3, NaN} becomes
  // {2.5, 1, 2.5, NaN}.
  out.ranks.assign(values.size(), kNaN);
  std::vector<std::size_t> order;
  order.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // NaN must stay out of the sort, because it breaks the strict ordering that the comparison has
    // to provide.
    if (!std::isnan(values[i])) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  for (std::size_t start = 0; start < order.size();) {
    std::size_t end = start + 1;
    while (end < order.size() && values[order[end]] == values[order[start]]) ++end;
    const double rank = (static_cast<double>(start + 1) + static_cast<double>(end)) / 2;  // mean of start+1 ... end
    for (std::size_t i = start; i < end; ++i) out.ranks[order[i]] = rank;
    const auto t = static_cast<double>(end - start);
    // A run of t equal values adds t³ - t. A single value adds 0, so a tieTerm of exactly 0 means
    // no ties, which the exact tests check for; one tied pair gives 6.
    out.tieTerm += t * t * t - t;
    start = end;
  }
  return out;
}

TestResult welchTTest(std::span<const double> xIn, std::span<const double> yIn) {
  // Missing values are dropped from each side separately, as the two samples are independent and
  // may differ in length.
  const std::vector<double> x = present(xIn);
  const std::vector<double> y = present(yIn);
  if (x.size() < 2 || y.size() < 2) return TestResult::refuse("每组至少要有 2 个数据点才能做 t 检验");
  const auto nx = static_cast<double>(x.size());
  const auto ny = static_cast<double>(y.size());
  const double mx = mean(x);
  const double my = mean(y);
  // a and b are the squared standard errors of the two means, kept apart because the variances are
  // not assumed equal.
  const double a = sampleVariance(x, mx) / nx;
  const double b = sampleVariance(y, my) / ny;
  // Refused only when both groups are constant. With one constant group, say a = 0, t is still
  // defined and the df below reduces to ny - 1.
  if (a + b == 0) return TestResult::refuse("两组内的数值都完全相同，标准差为 0，无法做 t 检验");
  const double t = (mx - my) / std::sqrt(a + b);
  // Welch–Satterthwaite approximation, which is usually fractional.
  const double df = (a + b) * (a + b) / (a * a / (nx - 1) + b * b / (ny - 1));
  return result("t", t, {df}, tTwoSidedP(t, df), "Welch t 检验（双侧）");
}

TestResult studentTTest(std::span<const double> xIn, std::span<const double> yIn) {
  const std::vector<double> x = present(xIn);
  const std::vector<double> y = present(yIn);
  if (x.size() < 2 || y.size() < 2) return TestResult::refuse("每组至少要有 2 个数据点才能做 t 检验");
  const auto nx = static_cast<double>(x.size());
  const auto ny = static_cast<double>(y.size());
  const double mx = mean(x);
  const double my = mean(y);
  // Each variance is weighted by its own degrees of freedom: variances 4 with n = 3 and 10 with n
  // = 5 pool to (2 * 4 + 4 * 10) / 6 = 8.
  const double s2 = ((nx - 1) * sampleVariance(x, mx) + (ny - 1) * sampleVariance(y, my)) / (nx + ny - 2);
  if (s2 == 0) return TestResult::refuse("两组内的数值都完全相同，标准差为 0，无法做 t 检验");
  const double t = (mx - my) / std::sqrt(s2 * (1 / nx + 1 / ny));
  const double df = nx + ny - 2;
  return result("t", t, {df}, tTwoSidedP(t, df), "Student t 检验（双侧，等方差）");
}

TestResult pairedTTest(std::span<const double> x, std::span<const double> y) {
  // Lengths are compared on the raw input, before missing values are removed. Filtering each side
  // on its own would shift the pairs, and pairDifferences indexes y by the length of x.
  if (x.size() != y.size()) return TestResult::refuse(kPairedLengths);
  const std::vector<double> d = pairDifferences(x, y);
  if (d.size() < 2) return TestResult::refuse("至少要有 2 对数据才能做配对 t 检验");
  const auto n = static_cast<double>(d.size());
  const double md = mean(d);
  const double vd = sampleVariance(d, md);
  // Equal differences leave no spread to divide by, even when they are far from zero.
  if (vd == 0) return TestResult::refuse("各对的差值完全相同，无法做配对 t 检验");
  const double t = md / std::sqrt(vd / n);
  return result("t", t, {n - 1}, tTwoSidedP(t, n - 1), "配对 t 检验（双侧）");
}

TestResult mannWhitneyTest(std::span<const double> xIn, std::span<const double> yIn) {
  const std::vector<double> x = present(xIn);
  const std::vector<double> y = present(yIn);
  if (x.empty() || y.empty()) return TestResult::refuse(kEmptyGroup);
  std::vector<double> both = x;
  both.insert(both.end(), y.begin(), y.end());
  const Ranks ranks = rankWithTies(both);
  const auto nx = static_cast<double>(x.size());
  const auto ny = static_cast<double>(y.size());
  double r = 0;
  for (std::size_t i = 0; i < x.size(); ++i) r += ranks.ranks[i];
  // Subtracts the smallest rank sum the first group could have, so U belongs to x. For x = {1, 2}
  // and y = {3, 4}, r is 3 and u is 0.
  const double u = r - nx * (nx + 1) / 2;
  // The exact path looks up the lower tail, so the smaller of the two mirrored U values goes in.
  const double c = std::min(u, nx * ny - u);
  // The counting assumes distinct ranks, so any tie leads to the approximation. The product limit
  // bounds the table: 20 against 20 is still exact.
  if (ranks.tieTerm == 0 && x.size() * y.size() <= 400) {
    // Doubling the tail counts the middle U twice and can pass 1: with two against two and u = 2
    // the lower tail is 4/6, so the result is capped. For u = 0 it is 2 * 1/6, or 1/3.
    const double p = std::min(1.0, 2 * mannWhitneyExactLower(x.size(), y.size(), c));
    return result("U", u, {}, p, "Mann–Whitney U 检验（双侧，精确法）");
  }
  const double n = nx + ny;
  // Ties shrink the variance. If all n values are equal, tieTerm is n³ - n and the bracket becomes
  // 0, which the next check refuses.
  const double variance = nx * ny / 12 * (n + 1 - ranks.tieTerm / (n * (n - 1)));
  if (!(variance > 0)) return TestResult::refuse("两组的数值全部相同，无法做秩和检验");
  // The continuity correction makes z negative when u lies within 0.5 of its expected value; p is
  // then set to 1, since a two-sided p on |z| would wrongly fall again.
  const double z = (std::fabs(u - nx * ny / 2) - 0.5) / std::sqrt(variance);
  return result("U", u, {}, z <= 0 ? 1.0 : normalTwoSidedP(z),
                "Mann–Whitney U 检验（双侧，正态近似，含结校正与连续性校正）");
}

TestResult wilcoxonSignedRankTest(std::span<const double> x, std::span<const double> y) {
  if (x.size() != y.size()) return TestResult::refuse(kPairedLengths);
  const std::vector<double> all = pairDifferences(x, y);
  std::vector<double> d;
  for (double v : all) {
    if (v != 0) d.push_back(v);
  }
  // Remembered because the exact path is taken only when no zero difference was removed, even if
  // the remaining ranks are free of ties.
  const bool zeroDropped = d.size() != all.size();
  if (d.empty()) return TestResult::refuse("各对的差值全为 0，无法做符号秩检验");
  std::vector<double> magnitude(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) magnitude[i] = std::fabs(d[i]);
  const Ranks ranks = rankWithTies(magnitude);
  double wPlus = 0;
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (d[i] > 0) wPlus += ranks.ranks[i];
  }
  // From here on r is the number of nonzero differences, not the number of pairs.
  const auto r = static_cast<double>(d.size());
  const double s = r * (r + 1) / 2;
  // The positive and negative rank sums add up to s, so this is the smaller of the two. It is also
  // the W that gets reported, whereas the Mann–Whitney test reports the U of x.
  const double c = std::min(wPlus, s - wPlus);
  // Three positive differences of distinct size give c = 0 and an exact p of 2 * 1/8 = 0.25.
  if (ranks.tieTerm == 0 && !zeroDropped && d.size() <= 30) {
    const double p = std::min(1.0, 2 * signedRankExactLower(d.size(), c));
    return result("W", c, {}, p, "Wilcoxon 符号秩检验（双侧，精确法）");
  }
  // Two tied differences give 2 * 3 * 5 / 24 - 6 / 48 = 1.125.
  const double variance = r * (r + 1) * (2 * r + 1) / 24 - ranks.tieTerm / 48;
  if (!(variance > 0)) return TestResult::refuse("差值的秩没有变异，无法做符号秩检验");
  const double z = (std::fabs(wPlus - s / 2) - 0.5) / std::sqrt(variance);
  return result("W", c, {}, z <= 0 ? 1.0 : normalTwoSidedP(z),
                "Wilcoxon 符号秩检验（双侧，正态近似，去零差值，含结校正与连续性校正）");
}

AnovaTable oneWayAnova(const GroupValues& groupsIn) {
  AnovaTable table;
  const GroupValues groups = presentGroups(groupsIn);
  if (groups.size() < 2) {
    table.refusal = kAtLeastTwoGroups;
    return table;
  }
  // Checked before any mean is taken, so the code below can divide by each group's size.
  if (anyEmpty(groups)) {
    table.refusal = kEmptyGroup;
    return table;
  }
  const auto k = static_cast<double>(groups.size());
  double n = 0;
  for (const auto& g : groups) n += static_cast<double>(g.size());
  // No group is empty here, so n equals k exactly when each has one value, and no degrees of
  // freedom remain within groups.
  if (n - k < 1) {
    table.refusal = "每组只有 1 个数据点，组内没有变异，无法做方差分析";
    return table;
  }
  std::vector<double> means;
  double weighted = 0;  // sum of n_g * m_g in group order, then divided by N
  for (const auto& g : groups) {
    means.push_back(mean(g));
    weighted += static_cast<double>(g.size()) * means.back();
  }
  // Weighting by group size makes this the mean of all values, also for unequal groups. Groups {1,
  // 3} and {5, 7} have grand mean 4, ssb 16 and ssw 4, hence mse 2 and F = 8.
  const double grand = weighted / n;
  double ssb = 0;
  double ssw = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const double dm = means[i] - grand;
    ssb += static_cast<double>(groups[i].size()) * (dm * dm);
    for (double v : groups[i]) ssw += (v - means[i]) * (v - means[i]);
  }
  // A zero here would make F infinite or undefined in the division by mse.
  if (ssw == 0) {
    table.refusal = "各组内的数值都完全相同，组内方差为 0，无法做方差分析";
    return table;
  }
  table.dfBetween = k - 1;
  table.dfWithin = n - k;
  table.mse = ssw / (n - k);
  table.f = ssb / (k - 1) / table.mse;
  table.p = fUpperP(table.f, k - 1, n - k);
  return table;
}

// Recasts the table as a general result. The table itself stays separate because
// pairwiseAfterAnova needs its mse and within-group df.
TestResult anovaTest(const GroupValues& groups) {
  const AnovaTable table = oneWayAnova(groups);
  if (!table.refusal.empty()) return TestResult::refuse(table.refusal);
  return result("F", table.f, {table.dfBetween, table.dfWithin}, table.p, "单因素方差分析");
}

TestResult kruskalWallisTest(const GroupValues& groupsIn) {
  const GroupValues groups = presentGroups(groupsIn);
  if (groups.size() < 2) return TestResult::refuse(kAtLeastTwoGroups);
  if (anyEmpty(groups)) return TestResult::refuse(kEmptyGroup);
  const Pooled pooled = pool(groups);
  const Ranks ranks = rankWithTies(pooled.values);
  const auto n = static_cast<double>(pooled.values.size());
  // The tie correction is 1 without ties and 0 when all values are equal, which is refused before
  // h is divided by it. Two non-empty groups guarantee n >= 2, so the denominator is positive.
  const double c = 1 - ranks.tieTerm / (n * n * n - n);
  if (!(c > 0)) return TestResult::refuse("所有数值都相同，无法做秩和检验");
  const std::vector<double> sums = rankSums(ranks, pooled.sizes);
  double term = 0;
  for (std::size_t g = 0; g < sums.size(); ++g) term += sums[g] * sums[g] / static_cast<double>(pooled.sizes[g]);
  // Groups {1, 2} and {3, 4} have rank sums 3 and 7, so term is 4.5 + 24.5 = 29 and H = 12 / 20 *
  // 29 - 15 = 2.4 with df 1.
  const double h = (12 / (n * (n + 1)) * term - 3 * (n + 1)) / c;
  const auto df = static_cast<double>(groups.size() - 1);
  return result("H", h, {df}, chiSquareUpperP(h, df), "Kruskal–Wallis 检验（含结校正）");
}

// Any other id, the empty one included, means Holm.
AdjustMethod adjustMethodFromId(std::string_view id) {
  if (id == "bonferroni") return AdjustMethod::bonferroni;
  if (id == "bh") return AdjustMethod::bh;
  return AdjustMethod::holm;
}

std::vector<double> adjustP(std::span<const double> p, AdjustMethod method) {
  // Results keep the input order. A NaN p stays NaN and is left out of m, so a comparison without
  // a p does not make the others stricter.
  std::vector<double> out(p.size(), kNaN);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (!std::isnan(p[i])) order.push_back(i);
  }
  const auto m = static_cast<double>(order.size());
  if (method == AdjustMethod::bonferroni) {
    for (std::size_t i : order) out[i] = std::min(1.0, p[i] * m);
    return out;
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
  if (method == AdjustMethod::holm) {
    double running = 0;
    for (std::size_t j = 0; j < order.size(); ++j) {
      // Step-down: the smallest p is multiplied by m, the next by m - 1, and the running maximum
      // keeps the adjusted values in the order of the raw ones. {0.01, 0.04, 0.03} becomes {0.03,
      // 0.06, 0.06}, as 0.04 * 1 is raised to the 0.06 before it.
      running = std::max(running, std::min(1.0, (m - static_cast<double>(j)) * p[order[j]]));
      out[order[j]] = running;
    }
    return out;
  }
  double running = 1;
  // Benjamini–Hochberg goes from the largest p down with a running minimum, which also caps at 1.
  // {0.01, 0.04, 0.03} becomes {0.03, 0.04, 0.04}: 0.03 * 3 / 2 = 0.045 is lowered to 0.04. The
  // decrement sits in the condition because j is unsigned.
  for (std::size_t j = order.size(); j-- > 0;) {
    running = std::min(running, p[order[j]] * m / static_cast<double>(j + 1));
    out[order[j]] = running;
  }
  return out;
}

namespace {

// The family corrected for is exactly the list passed in, so asking for fewer pairs means a milder
// correction.
PairwiseOutcome adjusted(std::vector<PairwiseResult> pairs, AdjustMethod method) {
  std::vector<double> raw;
  for (const auto& r : pairs) raw.push_back(r.p);
  const std::vector<double> adj = adjustP(raw, method);
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i].pAdjusted = adj[i];
  return {std::move(pairs), {}};
}

bool pairsInRange(const IndexPairs& pairs, std::size_t k) {
  return std::all_of(pairs.begin(), pairs.end(), [&](const auto& ab) { return ab.first < k && ab.second < k; });
}

}  // namespace

PairwiseOutcome pairwiseAfterAnova(const GroupValues& groupsIn, const IndexPairs& pairs, AdjustMethod method) {
  const AnovaTable table = oneWayAnova(groupsIn);
  // If the ANOVA cannot be done, the pairs share its refusal, since they need its mse.
  if (!table.refusal.empty()) return {{}, table.refusal};
  const GroupValues groups = presentGroups(groupsIn);
  // A bad index is a programming error and throws, unlike unsuitable data, which is returned as a
  // refusal.
  if (!pairsInRange(pairs, groups.size())) throw InternalFault("pairwiseAfterAnova: group index out of range");
  std::vector<PairwiseResult> out;
  for (const auto& [a, b] : pairs) {
    const auto na = static_cast<double>(groups[a].size());
    const auto nb = static_cast<double>(groups[b].size());
    // The error term is the mse of all groups, not just of these two, which is why p uses the df
    // within groups of the whole table.
    const double t = (mean(groups[a]) - mean(groups[b])) / std::sqrt(table.mse * (1 / na + 1 / nb));
    // The last field is a placeholder that adjusted fills once all raw p values are known.
    out.push_back({a, b, t, tTwoSidedP(t, table.dfWithin), kNaN});
  }
  return adjusted(std::move(out), method);
}

PairwiseOutcome dunnPairwise(const GroupValues& groupsIn, const IndexPairs& pairs, AdjustMethod method) {
  const GroupValues groups = presentGroups(groupsIn);
  if (anyEmpty(groups)) return {{}, kEmptyGroup};
  if (!pairsInRange(pairs, groups.size())) throw InternalFault("dunnPairwise: group index out of range");
  const Pooled pooled = pool(groups);
  const Ranks ranks = rankWithTies(pooled.values);
  const auto n = static_cast<double>(pooled.values.size());
  // Variance of a rank corrected for ties, 0 when all values are equal. The negated check below
  // also catches NaN, which a single pooled value produces through 0 / 0.
  const double v = n * (n + 1) / 12 - ranks.tieTerm / (12 * (n - 1));
  if (!(v > 0)) return {{}, "所有数值都相同，无法做两两比较"};
  const std::vector<double> sums = rankSums(ranks, pooled.sizes);
  std::vector<PairwiseResult> out;
  for (const auto& [a, b] : pairs) {
    const auto na = static_cast<double>(pooled.sizes[a]);
    const auto nb = static_cast<double>(pooled.sizes[b]);
    // Compares mean ranks taken over all groups together, so values in a third group influence
    // this pair's z.
    const double z = (sums[a] / na - sums[b] / nb) / std::sqrt(v * (1 / na + 1 / nb));
    out.push_back({a, b, z, normalTwoSidedP(z), kNaN});
  }
  return adjusted(std::move(out), method);
}

}  // namespace tsy::stats
