// Shapiro-Wilk after Royston (1995, AS R94), Brown-Forsythe and the least-squares line.
#include "stats/diagnostics.h"

#include <algorithm>
#include <cmath>

#include "engine/random/dmath.h"
#include "stats/distributions.h"
#include "stats/summary.h"

namespace tsy::stats {
namespace {

// Drops NaN only and keeps the order; infinities stay in.
std::vector<double> present(std::span<const double> values) {
  std::vector<double> out;
  for (double v : values) {
    if (!std::isnan(v)) out.push_back(v);
  }
  return out;
}

// c[0] + c[1] x + ... + c[size-1] x^(size-1), nested from the highest coefficient.
template <std::size_t N>
double poly(const double (&c)[N], double x) {
  if constexpr (N == 1) {
    return c[0];
  } else {
    // For three coefficients this runs p = x c[2], then p = (p + c[1]) x, and adds c[0] last.
    double p = x * c[N - 1];
    for (std::size_t j = N - 2; j > 0; --j) p = (p + c[j]) * x;
    return c[0] + p;
  }
}

// Royston's polynomial approximations.
constexpr double kC1[] = {0.0, 0.221157, -0.147981, -2.07119, 4.434685, -2.706056};
constexpr double kC2[] = {0.0, 0.042981, -0.293762, -1.752461, 5.682633, -3.582633};
constexpr double kC3[] = {0.544, -0.39978, 0.025054, -6.714e-4};
constexpr double kC4[] = {1.3822, -0.77857, 0.062767, -0.0020322};
constexpr double kC5[] = {-1.5861, -0.31082, -0.083751, 0.0038915};
constexpr double kC6[] = {-0.4803, -0.082676, 0.0030302};
constexpr double kG[] = {-2.273, 0.459};

// asin(v) for 0 <= v <= 0.5 by its power series (terms shrink at least fourfold each step).
double smallArcSine(double v) {
  const double v2 = v * v;
  double power = v;       // v^(2k+1)
  double coefficient = 1; // (2k)! / (4^k (k!)^2)
  double sum = v;
  // At v = 0.5 the first added term is 0.5 * 0.125 / 3, about 0.0208, giving 0.5208 on the way to
  // pi/6 = 0.5236. At v = 0 the first term is 0 and the loop stops at once.
  for (int k = 1; k < 80; ++k) {
    coefficient *= static_cast<double>(2 * k - 1) / static_cast<double>(2 * k);
    power *= v2;
    const double term = coefficient * power / static_cast<double>(2 * k + 1);
    sum += term;
    if (term <= sum * 1e-17) break;
  }
  return sum;
}

// The half-vector a[0 .. n/2) of Shapiro-Wilk coefficients for the upper half of the sample;
// the lower half carries the same values with the opposite sign.
std::vector<double> shapiroCoefficients(std::size_t n) {
  const std::size_t half = n / 2;
  std::vector<double> a(half);
  // The exact weights for three values are -sqrt(0.5), 0 and sqrt(0.5), so no approximation is
  // needed.
  if (n == 3) {
    a[0] = std::sqrt(0.5);
    return a;
  }
  const auto dn = static_cast<double>(n);
  std::vector<double> m(half);
  double summ2 = 0;
  for (std::size_t i = 0; i < half; ++i) {
    // Approximate expected normal scores, smallest first. These are the lower half and therefore
    // negative, which is why they are negated when they become upper-half coefficients. For n = 4
    // the first one is the quantile at 0.625 / 4.25, about 0.147.
    m[i] = dmath::normalQuantile((static_cast<double>(i + 1) - 0.375) / (dn + 0.25));
    summ2 += m[i] * m[i];
  }
  // The upper half mirrors the lower, and the middle score of an odd n is zero, so doubling gives
  // the sum over the whole sample.
  summ2 *= 2;
  const double ssumm2 = std::sqrt(summ2);
  const double rsn = 1 / std::sqrt(dn);
  const double a1 = poly(kC1, rsn) - m[0] / ssumm2;
  std::size_t first;  // first coefficient taken from the normalised scores
  double fac;
  // Above five values the two outermost coefficients come from polynomials; for n = 4 or 5 only
  // the outermost one does.
  if (n > 5) {
    first = 2;
    const double a2 = -m[1] / ssumm2 + poly(kC2, rsn);
    // Chosen so that the squares of all n coefficients add up to 1 once the remaining scores are
    // divided by fac.
    fac = std::sqrt((summ2 - 2 * (m[0] * m[0]) - 2 * (m[1] * m[1])) / (1 - 2 * (a1 * a1) - 2 * (a2 * a2)));
    a[1] = a2;
  } else {
    first = 1;
    fac = std::sqrt((summ2 - 2 * (m[0] * m[0])) / (1 - 2 * (a1 * a1)));
  }
  a[0] = a1;
  for (std::size_t i = first; i < half; ++i) a[i] = -m[i] / fac;
  return a;
}

// Needs sorted, non-empty input; an even count averages the middle pair, so {1, 2, 4, 8} gives 3.
double median(std::vector<double> sorted) {
  const std::size_t n = sorted.size();
  return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

}  // namespace

std::optional<NormalityResult> shapiroWilk(std::span<const double> values) {
  const std::vector<double> x = sortedCopy(present(values));
  const std::size_t n = x.size();
  // Must come before the range is taken, since x[n - 1] is out of bounds for an empty sample.
  if (n < 3 || n > 5000) return std::nullopt;
  const double range = x[n - 1] - x[0];
  if (!(range > 0)) return NormalityResult{1, 1};
  const std::vector<double> a = shapiroCoefficients(n);
  const auto dn = static_cast<double>(n);

  // W as the squared correlation of the scaled data with the coefficients, carried as 1 - W so
  // that W near 1 keeps its digits.
  std::vector<double> coef(n, 0);
  // Spreads the half-vector over the sample: for n = 5 this gives -a[0], -a[1], 0, a[1], a[0]. The
  // middle of an odd sample matches neither test and keeps its 0.
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t mirror = n - 1 - i;
    if (i < mirror) coef[i] = -a[i];
    if (i > mirror) coef[i] = a[mirror];
  }
  double sa = 0;
  double sx = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sa += coef[i];
    // W does not depend on scale, so dividing by the range leaves it unchanged and keeps the sums
    // of squares moderate for very large or small data.
    sx += x[i] / range;
  }
  sa /= dn;
  sx /= dn;
  double ssa = 0;
  double ssx = 0;
  double sax = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double asa = coef[i] - sa;
    const double xsx = x[i] / range - sx;
    ssa += asa * asa;
    ssx += xsx * xsx;
    sax += asa * xsx;
  }
  const double ssassx = std::sqrt(ssa * ssx);
  // 1 - W is (ssa ssx - sax^2) / (ssa ssx). Factoring the numerator as a difference of squares
  // avoids subtracting two nearly equal squares.
  const double w1 = (ssassx - sax) * (ssassx + sax) / (ssa * ssx);
  const double w = 1 - w1;

  if (n == 3) {
    // Exact: p = (6/pi)(asin(sqrt W) - pi/3) = 1 - (6/pi) asin(sqrt(1 - W)).
    const double p = 1 - 6 / dmath::pi * smallArcSine(std::sqrt(std::max(0.0, w1)));
    return NormalityResult{w, std::min(1.0, std::max(0.0, p))};
  }
  double y = dmath::log(w1);
  double mu;
  double sigma;
  if (n <= 11) {
    const double gamma = poly(kG, dn);
    // Beyond the transformation's range W is far below anything a normal sample gives; R's
    // shapiro.test reports 1e-99 here, and so do we.
    if (y >= gamma) return NormalityResult{w, 1e-99};
    // The logarithm needs gamma - y > 0, which the return above guarantees. For n = 7, gamma is
    // -2.273 + 0.459 * 7 = 0.94.
    y = -dmath::log(gamma - y);
    mu = poly(kC3, dn);
    sigma = dmath::exp(poly(kC4, dn));
  } else {
    // Larger samples keep y = log(1 - W) as it is and take the mean and spread from polynomials in
    // log n.
    const double ln = dmath::log(dn);
    mu = poly(kC5, ln);
    sigma = dmath::exp(poly(kC6, ln));
  }
  // A small W makes y large, so p is the upper tail. Taking it as the lower tail of the negated
  // score keeps tiny p-values that 1 - normalCdf(z) would round to 0.
  return NormalityResult{w, normalCdf(-((y - mu) / sigma))};
}

std::optional<SpreadResult> brownForsythe(const GroupValues& groups) {
  GroupValues deviations;
  for (const auto& g : groups) {
    std::vector<double> v = present(g);
    // Dropped groups count neither towards k nor towards n, so they do not change the degrees of
    // freedom.
    if (v.size() < 2) continue;
    const double centre = median(sortedCopy(v));
    for (double& x : v) x = std::fabs(x - centre);
    deviations.push_back(std::move(v));
  }
  if (deviations.size() < 2) return std::nullopt;
  const auto k = static_cast<double>(deviations.size());
  double n = 0;
  double weighted = 0;
  std::vector<double> means;
  for (const auto& g : deviations) {
    n += static_cast<double>(g.size());
    means.push_back(mean(g));
    // Weighting by group size makes the grand mean the mean of all deviations, not the mean of the
    // group means.
    weighted += static_cast<double>(g.size()) * means.back();
  }
  if (!(n > k)) return std::nullopt;
  const double grand = weighted / n;
  double ssb = 0;
  double ssw = 0;
  for (std::size_t i = 0; i < deviations.size(); ++i) {
    const double dm = means[i] - grand;
    ssb += static_cast<double>(deviations[i].size()) * (dm * dm);
    for (double v : deviations[i]) ssw += (v - means[i]) * (v - means[i]);
  }
  // With practically no spread within the groups the division is skipped and F is 0, for which
  // fUpperP returns 1. The groups {1, 3} and {5, 7} end here, as every deviation is 1.
  const double f = ssw <= 1e-12 ? 0 : (ssb / (k - 1)) / (ssw / (n - k));
  return SpreadResult{f, k - 1, n - k, fUpperP(f, k - 1, n - k)};
}

std::optional<LinearFit> linearFit(std::span<const double> xIn, std::span<const double> yIn) {
  std::vector<double> x;
  std::vector<double> y;
  for (std::size_t i = 0; i < std::min(xIn.size(), yIn.size()); ++i) {
    // A NaN on either side drops the whole pair, so x and y stay aligned.
    if (std::isnan(xIn[i]) || std::isnan(yIn[i])) continue;
    x.push_back(xIn[i]);
    y.push_back(yIn[i]);
  }
  if (x.size() < 2) return std::nullopt;
  const double mx = mean(x);
  const double my = mean(y);
  double sxx = 0;
  double sxy = 0;
  double syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double dx = x[i] - mx;
    const double dy = y[i] - my;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  // A constant x has no defined slope, and dividing by sxx would fail.
  if (!(sxx > 0)) return std::nullopt;
  const double slope = sxy / sxx;
  // The line passes through the point of means. A constant y gives slope 0 and a perfect fit, so
  // r2 is set to 1 instead of 0 / 0.
  return LinearFit{slope, my - slope * mx, syy == 0 ? 1 : sxy * sxy / (sxx * syy), x.size()};
}

}  // namespace tsy::stats
