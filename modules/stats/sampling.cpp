/*
 * Turns standard normal numbers into data values with a requested mean and spread, for each kind
 * of data. The LatentMap constructor prepares the constants of its kind once, and calls then map
 * one z at a time. Continuous and positive kinds reshape z itself, while counts and bounded kinds
 * turn it into a probability and invert a distribution. Large bounded groups read an interpolated
 * table instead, and scores are rounded last.
 */
#include "modules/stats/sampling.h"

#include <algorithm>
#include <cmath>

#include "engine/random/dmath.h"
#include "engine/text/number_text.h"
#include "stats/distributions.h"

namespace tsy::statchart {
namespace {

constexpr double kTableReach = 5.5;
constexpr int kTableSteps = 256;

// Using the absolute value keeps the exponent at or below zero, so large inputs approach 1 without
// overflow.
double tanhOf(double x) {
  const double t = dmath::exp(-2 * std::fabs(x));
  const double magnitude = (1 - t) / (1 + t);
  return x < 0 ? -magnitude : magnitude;
}

// Phi(z) held inside [1e-12, 1 - 1e-12].
double probabilityOf(double z) { return std::clamp(stats::normalCdf(z), 1e-12, 0.999999999999); }

}  // namespace

// With Z standard normal and T = tanh(2.5 Z),
//   E[(0.82 T + 0.42 Z)^2] = 0.82^2 E[T^2] + 2 * 0.82 * 0.42 E[Z T] + 0.42^2.
// Stein's lemma gives E[Z T] = E[dT/dZ] = 2.5 (1 - E[T^2]), so the variance is
//   0.6724 E[T^2] + 0.6888 * 2.5 (1 - E[T^2]) + 0.1764 = 1.8984 - 1.0496 E[T^2],
// and the divisor is its square root. E[T^2] = 0.69942058228806611823 (no closed form) is the
// integral of tanh^2(2.5 z) phi(z), taken here by Simpson's rule over [-12, 12] with step 1/1000
// (the tails beyond contribute below 1e-32): divisor 1.0790218518781006.
double bimodalDivisor() {
  static const double divisor = [] {
    constexpr int steps = 24000;
    const double h = 24.0 / steps;
    double sum = 0;
    for (int k = 0; k <= steps; ++k) {
      const double z = -12 + k * h;
      const double t = tanhOf(2.5 * z);
      const double f = t * t * dmath::exp(-z * z / 2);
      sum += (k == 0 || k == steps ? 1 : (k % 2 == 1 ? 4 : 2)) * f;
    }
    const double meanT2 = sum * h / 3 / std::sqrt(2 * dmath::pi);
    return std::sqrt(1.8984 - 1.0496 * meanT2);
  }();
  return divisor;
}

double shapedLatent(double z, const std::string& shape, double skew) {
  if (shape != "skewed" && shape != "heavy" && shape != "bimodal") return z;
  const double c = std::clamp(z, -6.5, 6.5);
  if (shape == "skewed") {
    const double w2 = skew * skew;
    // Subtracts the lognormal mean and divides by its deviation. The skew must not be 0, which
    // would make this 0/0.
    return (dmath::exp(skew * c) - dmath::exp(w2 / 2)) / std::sqrt((dmath::exp(w2) - 1) * dmath::exp(w2));
  }
  // The divisor is the deviation of z + 0.18 z^3: sqrt(1 + 6 x 0.18 + 15 x 0.18^2) = sqrt(2.566).
  if (shape == "heavy") return c * (1 + 0.18 * (c * c)) / 1.601873902652765;
  return (0.82 * tanhOf(2.5 * c) + 0.42 * c) / bimodalDivisor();
}

double betaQuantile(double u, double m, double s, double lo, double hi) {
  const double mu = (m - lo) / (hi - lo);
  if (mu <= 0) return lo;
  if (mu >= 1) return hi;
  const double scaled = s / (hi - lo);
  const double v = scaled * scaled;
  const double c = mu * (1 - mu) / v - 1;
  // A zero spread has no beta distribution, so the mean is returned for any u.
  if (!(v > 0) || !std::isfinite(c)) return m;
  if (c > 0) return lo + (hi - lo) * stats::inverseIncompleteBeta(mu * c, (1 - mu) * c, u);
  // The spread is at or above what the bounds allow, so values fall on the two ends, the upper
  // with probability mu, which keeps the mean.
  return u < 1 - mu ? lo : hi;
}

double countQuantile(double u, double mean, double dispersion) {
  if (!(mean > 0)) return 0;
  // Near 1 the size below would divide by almost zero, so Poisson takes over.
  const bool poisson = dispersion <= 1.0005;
  // Mean 4 with dispersion 2 gives size 4 and success 0.5, hence variance 8.
  const double size = poisson ? 0 : mean / (dispersion - 1);
  const double success = poisson ? 0 : 1 / dispersion;
  const auto cdf = [&](double k) {
    return poisson ? stats::poissonCdf(k, mean) : stats::negativeBinomialCdf(k, size, success);
  };
  if (cdf(0) >= u) return 0;
  double high = std::ceil(mean + 12 * std::sqrt(mean * std::max(1.0, dispersion)) + 20);
  for (int i = 0; i < 40 && cdf(high) < u; ++i) high *= 2;
  double low = 0;  // cdf(low) < u <= cdf(high)
  while (high - low > 1) {
    const double mid = std::floor((low + high) / 2);
    if (cdf(mid) >= u) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return high;
}

LatentMap::LatentMap(const stats::DataKind& kind, const std::string& shape, double mean, double spread, double lower,
                     double upper, std::size_t groupSize)
    : kind_(kind), shape_(shape), mean_(mean), spread_(spread) {
  if (kind.id == "positive") {
    // Moment matching for a lognormal: mean 2 and spread 1 give cv 0.5 and a = ln 1.25.
    const double cv = mean > 0 ? spread / mean : 0;
    const double a = dmath::log(1 + cv * cv);
    logMean_ = dmath::log(mean) - a / 2;
    logSd_ = std::sqrt(a);
  } else if (kind.id == "percent" || kind.id == "score") {
    // Half a step on each side gives the end scores a rounding interval as wide as the others: 1
    // to 5 becomes 0.5 to 5.5.
    const double widen = kind.id == "score" ? 0.5 : 0;
    lo_ = lower - widen;
    hi_ = upper + widen;
    // Above 200 values, 257 inversions up front replace one for each value within the table's
    // reach.
    if (groupSize > 200) {
      table_.resize(kTableSteps + 1);
      for (int k = 0; k <= kTableSteps; ++k) {
        const double z = -kTableReach + 2 * kTableReach * k / kTableSteps;
        table_[k] = betaQuantile(probabilityOf(z), mean_, spread_, lo_, hi_);
      }
    }
  }
}

double LatentMap::direct(double z) const {
  if (kind_.id == "continuous") return mean_ + spread_ * shapedLatent(z, shape_, 0.62);
  if (kind_.id == "positive") return dmath::exp(logMean_ + logSd_ * shapedLatent(z, shape_, 0.36));
  if (kind_.id == "count") return countQuantile(probabilityOf(z), mean_, spread_);
  return betaQuantile(probabilityOf(z), mean_, spread_, lo_, hi_);
}

double LatentMap::operator()(double z) const {
  double value = 0;
  if (!table_.empty() && z >= -kTableReach && z <= kTableReach) {
    const double at = (z + kTableReach) / (2 * kTableReach) * kTableSteps;
    // At z = 5.5 the position is 256; the cap keeps k + 1 on the last entry.
    const int k = std::min(static_cast<int>(at), kTableSteps - 1);
    const double f = at - k;
    value = table_[k] + (table_[k + 1] - table_[k]) * f;
  } else {
    value = direct(z);
  }
  return kind_.id == "score" ? roundHalfUp(value) : value;
}

}  // namespace tsy::statchart
