// Incomplete gamma and beta by series and modified Lentz continued fractions, and the
// distribution tails built on them. Wherever an evaluation order matters to the last bit it is
// written out and noted: sums run left to right as written.
#include "stats/distributions.h"

#include <cmath>
#include <limits>

#include "engine/random/dmath.h"

namespace tsy::stats {
namespace {

constexpr double kEps = 3e-16;      // a series or fraction stops when its last step is below this
constexpr double kTiny = 1e-300;    // Lentz's floor for denominators
constexpr int kFractionSteps = 500;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double floorTiny(double v) { return std::fabs(v) < kTiny ? kTiny : v; }

// exp(-x + a ln x - lnGamma(a)), summed in that order.
double gammaFront(double a, double x) {
  return dmath::exp(-x + a * dmath::log(x) - dmath::logGamma(a));
}

// Lower regularised gamma P(a, x) by its power series.
double gammaSeriesP(double a, double x) {
  double term = 1 / a;
  double sum = term;
  double d = a;
  for (int i = 0; i < kFractionSteps; ++i) {
    d += 1;
    term = term * (x / d);  // x / d first, then the product
    sum += term;
    if (std::fabs(term) < std::fabs(sum) * kEps) break;
  }
  return sum * gammaFront(a, x);
}

// Upper regularised gamma Q(a, x) by its continued fraction.
double gammaFractionQ(double a, double x) {
  double b = x + 1 - a;
  double c = 1 / kTiny;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i <= kFractionSteps; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = floorTiny(an * d + b);
    c = floorTiny(b + an / c);
    d = 1 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < kEps) break;
  }
  return gammaFront(a, x) * h;
}

// The incomplete beta continued fraction, evaluated by modified Lentz.
double betaFraction(double a, double b, double x) {
  const double qab = a + b;
  const double qap = a + 1;
  const double qam = a - 1;
  double c = 1;
  double d = 1 / floorTiny(1 - qab * x / qap);
  double h = d;
  for (int m = 1; m <= kFractionSteps; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1 / floorTiny(1 + aa * d);
    c = floorTiny(1 + aa / c);
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1 / floorTiny(1 + aa * d);
    c = floorTiny(1 + aa / c);
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < kEps) break;
  }
  return h;
}

}  // namespace

double gammaQ(double a, double x) {
  if (!(x > 0)) return 1;
  if (!(a > 0) || std::isinf(a)) return kNaN;
  if (std::isinf(x)) return 0;
  if (x < a + 1) return 1 - gammaSeriesP(a, x);
  return gammaFractionQ(a, x);
}

double incompleteBeta(double a, double b, double x) {
  if (!(x > 0)) return 0;
  if (x >= 1) return 1;
  if (!(a > 0) || !(b > 0)) return kNaN;
  // Summed left to right: lnG(a+b) - lnG(a) - lnG(b) + a ln x + b ln(1-x).
  const double front = dmath::exp(dmath::logGamma(a + b) - dmath::logGamma(a) - dmath::logGamma(b) +
                                  a * dmath::log(x) + b * dmath::log(1 - x));
  if (x < (a + 1) / (a + b + 2)) return front * betaFraction(a, b, x) / a;
  return 1 - front * betaFraction(b, a, 1 - x) / b;
}

double inverseIncompleteBeta(double a, double b, double p) {
  if (!(p > 0)) return 0;
  if (p >= 1) return 1;
  if (!(a > 0) || !(b > 0)) return kNaN;
  double lo = 0;
  double hi = 1;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    if (mid == lo || mid == hi) break;  // neighbouring doubles: nothing left to halve
    if (incompleteBeta(a, b, mid) < p) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return (lo + hi) / 2;
}

double normalCdf(double z) {
  if (std::isnan(z)) return kNaN;
  const double t = 0.5 * gammaQ(0.5, z * z / 2);
  return z < 0 ? t : 1 - t;
}

double normalTwoSidedP(double z) {
  if (std::isnan(z)) return kNaN;
  return gammaQ(0.5, z * z / 2);
}

double tTwoSidedP(double t, double df) {
  if (!(df > 0) || std::isnan(t)) return kNaN;
  if (std::isinf(t)) return 0;
  if (std::isinf(df)) return normalTwoSidedP(t);  // df / (df + t^2) would be inf / inf
  return incompleteBeta(df / 2, 0.5, df / (df + t * t));
}

double tCritical(double alpha, double df) {
  if (!(df > 0) || !(alpha > 0 && alpha < 1)) return kNaN;
  if (std::isinf(df)) return -dmath::normalQuantile(alpha / 2);
  const double x = inverseIncompleteBeta(df / 2, 0.5, alpha);
  return std::sqrt(df * (1 - x) / x);
}

double fUpperP(double f, double df1, double df2) {
  if (!(df1 > 0) || !(df2 > 0) || std::isnan(f)) return kNaN;
  if (f <= 0) return 1;
  if (std::isinf(f)) return 0;
  return incompleteBeta(df2 / 2, df1 / 2, df2 / (df2 + df1 * f));
}

double chiSquareUpperP(double x, double df) {
  if (!(df > 0) || std::isnan(x)) return kNaN;
  return gammaQ(df / 2, x / 2);
}

double poissonCdf(double k, double lambda) {
  if (std::isnan(k) || !(lambda >= 0)) return kNaN;
  if (k < 0) return 0;
  return gammaQ(std::floor(k) + 1, lambda);
}

double negativeBinomialCdf(double k, double r, double p) {
  if (std::isnan(k) || !(r > 0) || !(p >= 0 && p <= 1)) return kNaN;
  if (k < 0) return 0;
  return incompleteBeta(r, std::floor(k) + 1, p);
}

double logChoose(double n, double k) {
  if (std::isnan(n) || std::isnan(k)) return kNaN;
  if (k < 0 || k > n) return -std::numeric_limits<double>::infinity();
  return dmath::logGamma(n + 1) - dmath::logGamma(k + 1) - dmath::logGamma(n - k + 1);
}

double hypergeometricUpperP(double x, double N, double K, double n) {
  if (std::isnan(x) || !(N >= 0 && K >= 0 && n >= 0) || K > N || n > N) return kNaN;
  x = std::ceil(x);  // P(X >= x) for a fractional x is the tail from the next integer
  const double lo = std::max(0.0, n - (N - K));
  const double hi = std::min(K, n);
  if (x <= lo) return 1;
  if (x > hi) return 0;
  const double logTotal = logChoose(N, n);
  const auto point = [&](double k) {
    return dmath::exp(logChoose(K, k) + logChoose(N - K, n - k) - logTotal);
  };
  const double mode = std::floor((n + 1) * (K + 1) / (N + 2));
  if (x > mode) {
    // Upper tail summed directly; each ratio is formed first, then multiplied into the term.
    double term = point(x);
    double sum = term;
    for (double k = x; k < hi; ++k) {
      term *= ((K - k) * (n - k)) / ((k + 1) * (N - K - n + k + 1));
      sum += term;
      if (term < 1e-17 * sum) break;
    }
    return std::min(1.0, sum);
  }
  // Lower tail below x, summed downward, then complemented.
  double term = point(x - 1);
  double sum = term;
  for (double k = x - 1; k > lo; --k) {
    term *= (k * (N - K - n + k)) / ((K - k + 1) * (n - k + 1));
    sum += term;
    if (term < 1e-17 * sum) break;
  }
  return sum >= 1 ? 0 : 1 - sum;
}

double inverseNormalAcklam(double p) {
  if (std::isnan(p)) return kNaN;
  p = std::min(std::max(p, 1e-12), 1 - 1e-12);
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                 1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                 6.680131188771972e+01, -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                 -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                 3.754408661907416e+00};
  const auto tail = [&](double q) {
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  };
  if (p < 0.02425) return tail(std::sqrt(-2 * dmath::log(p)));
  if (p > 0.97575) return -tail(std::sqrt(-2 * dmath::log(1 - p)));
  const double q = p - 0.5;
  const double r = q * q;
  return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
         (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

}  // namespace tsy::stats
