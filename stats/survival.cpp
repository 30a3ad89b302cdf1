// Survival comparisons. Subjects are ordered by time with a stable sort, so ties keep input order.
#include "stats/survival.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "engine/base/failure.h"
#include "engine/random/dmath.h"
#include "stats/distributions.h"

namespace tsy::stats {
namespace {

// Shared by the curve limits and both hazard ratios: each takes the estimate, on its log scale,
// plus or minus this many standard errors to get two-sided 95 % limits.
constexpr double kZ975 = 1.959963984540054;

// One subject of the pooled, sorted list. The group is the index into the caller's vector of
// groups, so logRankTest can use it directly as a subscript into its per-group totals.
struct Subject {
  double time;
  bool event;
  std::size_t group;
};

// Subjects with a time, ordered by time (stable).
std::vector<Subject> orderedSubjects(const std::vector<SurvivalGroup>& groups) {
  std::vector<Subject> out;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& grp = groups[g];
    // Checked before the loop below, which reads events at indexes bounded only by times.
    if (grp.times.size() != grp.events.size()) throw InternalFault("survival: times and events differ in length");
    for (std::size_t i = 0; i < grp.times.size(); ++i) {
      // Dropping NaN here is essential for the callers. NaN has no place in the ordering used by
      // the sort, and because NaN never equals itself, the loops that collect ties would take no
      // subject and never advance.
      if (!std::isnan(grp.times[i])) out.push_back({grp.times[i], grp.events[i] != 0, g});
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const Subject& a, const Subject& b) { return a.time < b.time; });
  return out;
}

// The ratio and its limits stay at 0 in a refused result, so a reader has to look at the refusal
// before using the numbers.
HazardRatio refusedRatio(std::string reason) {
  HazardRatio r;
  r.refusal = std::move(reason);
  return r;
}

}  // namespace

SurvivalCurve kaplanMeier(std::span<const double> times, std::span<const int> events) {
  // The two spans become a single group so that the NaN filter, the length check and the sort are
  // the same as for the log-rank test. Subjects are counted after the filter, so n leaves out
  // those without a time.
  const std::vector<Subject> subjects = orderedSubjects(
      {SurvivalGroup{{times.begin(), times.end()}, {events.begin(), events.end()}}});
  SurvivalCurve curve;
  curve.n = subjects.size();
  double s = 1;
  double greenwood = 0;
  std::size_t atRisk = subjects.size();
  // There is no increment here: the inner loop moves i past everyone who shares the time, at least
  // one subject per pass.
  for (std::size_t i = 0; i < subjects.size();) {
    SurvivalStep step;
    step.time = subjects[i].time;
    step.atRisk = atRisk;
    // Ties are found by exact equality. Events and censorings at one time form one step, and both
    // are still in the risk set for it.
    for (; i < subjects.size() && subjects[i].time == step.time; ++i) {
      if (subjects[i].event) {
        ++step.events;
      } else {
        ++step.censored;
      }
    }
    if (step.events > 0) {
      const auto d = static_cast<double>(step.events);
      const auto nt = static_cast<double>(atRisk);
      // The curve drops by the share of those at risk who have the event. With 7 at risk and 1
      // event, a survival of 0.875 becomes 0.875 * 6/7 = 0.75. Times with censorings only leave it
      // unchanged.
      s *= 1 - d / nt;
      // Running Greenwood sum for the variance of log survival. When everyone left has the event,
      // nt - d is 0, so the sum is set to infinity instead of dividing; the finite check below
      // then skips the limits.
      greenwood = step.events == atRisk ? std::numeric_limits<double>::infinity() : greenwood + d / (nt * (nt - d));
    }
    step.survival = s;
    step.lower = s;
    step.upper = s;
    // At survival 1 the log is 0 and would be a divisor, and at 0 it is not finite. In both cases
    // the limits stay equal to the survival itself.
    if (s > 0 && s < 1 && std::isfinite(greenwood)) {
      const double w = kZ975 * std::sqrt(greenwood) / std::fabs(dmath::log(s));
      // Log-log limits are powers of s, so they stay between 0 and 1. For s = 0.75 and a Greenwood
      // sum of 0.0417, w is about 1.39; the exponents 4.02 and 0.249 give 0.315 and 0.931.
      step.lower = dmath::pow(s, dmath::exp(w));
      step.upper = dmath::pow(s, dmath::exp(-w));
    }
    // Only the first event time that brings survival to 0.5 or below is kept. A curve that ends
    // above 0.5 leaves the median empty.
    if (!curve.median && step.events > 0 && s <= 0.5) curve.median = step.time;
    curve.events += step.events;
    curve.censored += step.censored;
    // Subtracted only after the step is computed, so people leaving at this time count as at risk
    // in it and are gone from the next.
    atRisk -= step.events + step.censored;
    curve.steps.push_back(step);
  }
  return curve;
}

double survivalAt(const SurvivalCurve& curve, double t) {
  double s = 1;
  for (const SurvivalStep& step : curve.steps) {
    // Relies on steps being in ascending time. A step at exactly t already counts, so the curve
    // takes its new value at the jump itself.
    if (step.time > t) break;
    s = step.survival;
  }
  return s;
}

std::size_t atRiskAt(const SurvivalCurve& curve, double t) {
  std::size_t left = 0;
  for (const SurvivalStep& step : curve.steps) {
    // Unlike survivalAt, a step at exactly t does not count: whoever leaves at t is still at risk
    // at t. With 8 subjects, one leaving at 5 and two at 8, the answer is 7 at time 8 and 5 at
    // time 9.
    if (!(step.time < t)) break;
    left += step.events + step.censored;
  }
  return curve.n - left;
}

// Walks the pooled event times, summing observed minus expected events and their covariance for
// the groups, then reduces them to one chi-square by solving a linear system. On a refusal the
// vectors stay empty and the numbers stay 0.
LogRankResult logRankTest(const std::vector<SurvivalGroup>& groups) {
  LogRankResult out;
  if (groups.size() < 2) {
    out.refusal = "至少要有 2 组才能做 log-rank 检验";
    return out;
  }
  const std::vector<Subject> subjects = orderedSubjects(groups);
  const std::size_t k = groups.size();
  std::vector<double> atRisk(k, 0);
  for (const Subject& s : subjects) atRisk[s.group] += 1;
  // Counts are taken after the NaN filter, so a group whose times are all NaN is refused just like
  // an empty one.
  if (std::any_of(atRisk.begin(), atRisk.end(), [](double n) { return n == 0; })) {
    out.refusal = "有的组没有数据";
    return out;
  }
  std::vector<double> observed(k, 0);
  std::vector<double> expected(k, 0);
  std::vector<std::vector<double>> v(k, std::vector<double>(k, 0));
  double totalEvents = 0;
  for (std::size_t i = 0; i < subjects.size();) {
    const double t = subjects[i].time;
    std::vector<double> d(k, 0);
    std::vector<double> leaving(k, 0);
    for (; i < subjects.size() && subjects[i].time == t; ++i) {
      if (subjects[i].event) d[subjects[i].group] += 1;
      leaving[subjects[i].group] += 1;
    }
    const double events = std::accumulate(d.begin(), d.end(), 0.0);
    // A time with censorings only adds nothing to the sums, but the people leaving are still taken
    // off the risk counts below.
    if (events > 0) {
      const double n = std::accumulate(atRisk.begin(), atRisk.end(), 0.0);
      // D (N - D) / (N - 1), formed left to right; 0 when one subject is left.
      const double factor = n > 1 ? events * (n - events) / (n - 1) : 0;
      for (std::size_t g = 0; g < k; ++g) {
        observed[g] += d[g];
        // If the groups did not differ, events would fall in proportion to those at risk. One
        // event with 8 of 17 at risk in a group adds 8/17, about 0.47, to its expected count.
        expected[g] += events * atRisk[g] / n;
        for (std::size_t h = 0; h < k; ++h) {
          // Covariance of the event counts when the margins are fixed. For 8 and 9 at risk and one
          // event, the factor is 1 and the diagonal entry is 8/17 * 9/17, about 0.249; the
          // off-diagonal entry is the same with a minus sign. Each row sums to zero, so the full
          // matrix is singular and the last group is left out of the solve.
          v[g][h] += factor * (atRisk[g] / n) * ((g == h ? 1.0 : 0.0) - atRisk[h] / n);
        }
      }
      totalEvents += events;
    }
    // Has to follow the sums above, which need the risk set as it stood just before anyone left at
    // t.
    for (std::size_t g = 0; g < k; ++g) atRisk[g] -= leaving[g];
  }
  if (totalEvents == 0) {
    out.refusal = "观察期内没有事件发生，无法做 log-rank 检验";
    return out;
  }
  // Solve V x = (O - E) over the first k - 1 groups by Gaussian elimination with partial pivoting.
  const std::size_t m = k - 1;
  // Scale for the pivot test below, so that the threshold follows the size of the variances and
  // not a fixed number.
  double largestDiagonal = 0;
  for (std::size_t g = 0; g < k; ++g) largestDiagonal = std::max(largestDiagonal, std::fabs(v[g][g]));
  std::vector<std::vector<double>> a(m, std::vector<double>(m + 1));
  for (std::size_t r = 0; r < m; ++r) {
    for (std::size_t c = 0; c < m; ++c) a[r][c] = v[r][c];
    // The right-hand side sits in the extra column m, so row swaps and eliminations carry it
    // along.
    a[r][m] = observed[r] - expected[r];
  }
  for (std::size_t col = 0; col < m; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < m; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    // Written as a negated comparison so that a zero scale and a NaN pivot are refused as well. If
    // one of two groups is gone before the first event, all variances are 0 and 0 > 0 is false,
    // which leads here.
    if (!(std::fabs(a[pivot][col]) > 1e-12 * largestDiagonal)) {
      out.refusal = "有的组在发生事件的时间点上已没有个体在观察，各组无法比较";
      return out;
    }
    std::swap(a[col], a[pivot]);
    for (std::size_t r = col + 1; r < m; ++r) {
      const double f = a[r][col] / a[col][col];
      for (std::size_t c = col; c <= m; ++c) a[r][c] -= f * a[col][c];
    }
  }
  std::vector<double> x(m, 0);
  // Back substitution from the last row up. The test comes before the decrement because r is
  // unsigned and would never be below 0.
  for (std::size_t r = m; r-- > 0;) {
    double s = a[r][m];
    for (std::size_t c = r + 1; c < m; ++c) s -= a[r][c] * x[c];
    x[r] = s / a[r][r];
  }
  double chi2 = 0;
  // The elimination overwrote its right-hand side, so the differences are formed again. With two
  // groups this is (O - E)² / V: 1.5146² / 2.8565 is about 0.803.
  for (std::size_t r = 0; r < m; ++r) chi2 += (observed[r] - expected[r]) * x[r];
  // Rounding can leave a tiny negative sum when the groups agree; it is raised to 0 before the p
  // value is taken.
  out.chi2 = std::max(0.0, chi2);
  out.df = static_cast<double>(m);
  out.p = chiSquareUpperP(out.chi2, out.df);
  out.observed = observed;
  out.expected = expected;
  for (std::size_t g = 0; g < k; ++g) out.variance.push_back(v[g][g]);
  return out;
}

HazardRatio hazardRatioPeto(const LogRankResult& logRank) {
  // A refused test has empty vectors, so this must come before any indexing. The reason is passed
  // on unchanged.
  if (!logRank.refusal.empty()) return refusedRatio(logRank.refusal);
  if (logRank.observed.size() != 2) return refusedRatio("风险比只在两组之间计算");
  const double v = logRank.variance[1];
  if (!(v > 0)) return refusedRatio("方差为 0，无法估计风险比");
  // Observed minus expected of the second group over its variance estimates the log hazard ratio,
  // with standard error 1 / sqrt(V). For 7 observed, 5.4854 expected and V = 2.8565 this is 0.530,
  // a ratio of about 1.70.
  const double lnHr = (logRank.observed[1] - logRank.expected[1]) / v;
  const double half = kZ975 / std::sqrt(v);
  return {dmath::exp(lnHr), dmath::exp(lnHr - half), dmath::exp(lnHr + half),
          "Peto 一步法：exp((O − E) / V)", {}};
}

HazardRatio hazardRatioOE(const LogRankResult& logRank) {
  if (!logRank.refusal.empty()) return refusedRatio(logRank.refusal);
  if (logRank.observed.size() != 2) return refusedRatio("风险比只在两组之间计算");
  const double o1 = logRank.observed[0];
  const double o2 = logRank.observed[1];
  const double e1 = logRank.expected[0];
  const double e2 = logRank.expected[1];
  // Each of the four is a divisor or goes into the logarithm, so one zero is enough to refuse. The
  // Peto estimate has no such need and can still answer when a group has no events.
  if (!(o1 > 0 && o2 > 0 && e1 > 0 && e2 > 0)) return refusedRatio("有一组没有事件，观察数与期望数之比无法相除");
  // The second group's ratio goes on top, matching the direction of the Peto estimate. (7 /
  // 5.4854) / (5 / 6.5146) is about 1.663.
  const double lnHr = dmath::log((o2 / e2) / (o1 / e1));
  const double half = kZ975 * std::sqrt(1 / e1 + 1 / e2);
  return {dmath::exp(lnHr), dmath::exp(lnHr - half), dmath::exp(lnHr + half),
          "观察数 / 期望数之比：(O₁/E₁) ÷ (O₀/E₀)", {}};
}

}  // namespace tsy::stats
