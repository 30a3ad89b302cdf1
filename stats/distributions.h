// Special functions and distribution tails behind every p-value, interval and critical value.
// Pure and deterministic to the last bit: logarithms, exponentials and log-gamma come from
// tsy::dmath, so the same statistic prints the same digits on every machine.
#pragma once

namespace tsy::stats {

// Regularised upper incomplete gamma Q(a, x) = 1 - P(a, x); 1 when x > 0 is false.
double gammaQ(double a, double x);
// Regularised incomplete beta I_x(a, b); 0 for x <= 0 (or NaN), 1 for x >= 1.
double incompleteBeta(double a, double b, double x);
// The x with I_x(a, b) = p, by bisection; 0 for p <= 0 (or NaN), 1 for p >= 1.
double inverseIncompleteBeta(double a, double b, double p);

// Standard normal distribution function; NaN for NaN.
double normalCdf(double z);
// 2 * (1 - Phi(|z|)) computed from the upper tail directly, exactly 1 at z = 0.
double normalTwoSidedP(double z);
// Two-sided p of Student's t with df (not necessarily integer) degrees of freedom.
double tTwoSidedP(double t, double df);
// The t whose two-sided p is alpha: tCritical(0.05, df) is the 97.5 % quantile.
double tCritical(double alpha, double df);
// P(F' >= f) for the F distribution with df1, df2 degrees of freedom.
double fUpperP(double f, double df1, double df2);
// P(X >= x) for chi-square with df degrees of freedom.
double chiSquareUpperP(double x, double df);
// P(X <= floor k) for Poisson with mean lambda.
double poissonCdf(double k, double lambda);
// P(X <= floor k) for the negative binomial (failures before the r-th success, success p).
double negativeBinomialCdf(double k, double r, double p);
// ln C(n, k) through log-gamma.
double logChoose(double n, double k);
// P(X >= x) for the hypergeometric: population N with K successes, n draws.
double hypergeometricUpperP(double x, double N, double K, double n);
// Acklam's rational approximation of the normal quantile, p clamped to [1e-12, 1 - 1e-12].
double inverseNormalAcklam(double p);

}  // namespace tsy::stats
