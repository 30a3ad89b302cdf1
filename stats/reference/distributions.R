# Reference values for stats/distributions_test.cpp and stats/summary_test.cpp.
# Run: Rscript stats/reference/distributions.R   (prints the case rows pasted into the tests)
f <- function(v) sprintf("%.17g", v)
row <- function(...) cat("    {", paste(f(c(...)), collapse = ", "), "},\n")

cat("gammaQ {a, x, Q}\n")
for (c in list(c(0.5, 0.1), c(0.5, 2), c(1, 1), c(2.5, 1.7), c(3, 10), c(10, 3), c(10, 12),
               c(50, 45), c(0.1, 5), c(7.3, 0.2), c(1e-3, 1e-3), c(200, 180), c(4, 60)))
  row(c[1], c[2], pgamma(c[2], c[1], lower.tail = FALSE))

cat("incompleteBeta {a, b, x, I}\n")
for (c in list(c(2, 3, 0.4), c(0.5, 0.5, 0.1), c(0.5, 0.5, 0.9), c(5, 0.5, 0.97), c(10, 20, 0.3),
               c(30, 40, 0.45), c(1, 1, 0.37), c(0.2, 3, 0.01), c(100, 100, 0.55), c(2.5, 0.5, 0.999)))
  row(c[1], c[2], c[3], pbeta(c[3], c[1], c[2]))

cat("inverseIncompleteBeta {a, b, p, x}\n")
for (c in list(c(2, 3, 0.3), c(5, 0.5, 0.05), c(10, 20, 0.5), c(0.5, 0.5, 0.999), c(2, 2, 1e-6)))
  row(c[1], c[2], c[3], qbeta(c[3], c[1], c[2]))

cat("normalCdf {z, Phi}\n")
for (z in c(-8, -3.5, -1.2, -0.1, 0.3, 1.96, 4, 7)) row(z, pnorm(z))

cat("normalTwoSidedP {z, p}\n")
for (z in c(0.5, -1.959963984540054, 3, 6, 12)) row(z, 2 * pnorm(-abs(z)))

cat("tTwoSidedP {t, df, p}\n")
for (c in list(c(2.1, 3), c(-0.7, 12), c(4.5, 2.5), c(1.3, 100), c(10, 7), c(0.05, 1), c(3, 1000.5)))
  row(c[1], c[2], 2 * pt(-abs(c[1]), c[2]))

cat("tCritical {alpha, df, t}\n")
for (c in list(c(0.05, 1), c(0.05, 10), c(0.05, 1000), c(0.01, 3), c(0.2, 7.5), c(0.001, 25),
               c(0.005, 8)))
  row(c[1], c[2], qt(1 - c[1] / 2, c[2]))

cat("fUpperP {f, df1, df2, p}\n")
for (c in list(c(3.2, 2, 10), c(0.5, 4, 20), c(12, 1, 5), c(1.1, 30, 40), c(2.5, 3.5, 7.2)))
  row(c[1], c[2], c[3], pf(c[1], c[2], c[3], lower.tail = FALSE))

cat("chiSquareUpperP {x, df, p}\n")
for (c in list(c(3.84, 1), c(10, 4), c(0.5, 6), c(50, 30), c(150, 120)))
  row(c[1], c[2], pchisq(c[1], c[2], lower.tail = FALSE))

cat("poissonCdf {k, lambda, P}\n")
for (c in list(c(2, 3), c(0, 0.5), c(10, 7.2), c(25, 30), c(100, 90))) row(c[1], c[2], ppois(c[1], c[2]))

cat("negativeBinomialCdf {k, r, p, P}\n")
for (c in list(c(3, 2, 0.4), c(0, 5, 0.7), c(12, 3.5, 0.25), c(40, 10, 0.3)))
  row(c[1], c[2], c[3], pnbinom(c[1], size = c[2], prob = c[3]))

cat("logChoose {n, k, value}\n")
for (c in list(c(10, 3), c(52, 5), c(1000, 500), c(6, 0), c(20, 19))) row(c[1], c[2], lchoose(c[1], c[2]))

cat("hypergeometricUpperP {x, N, K, n, p}\n")
for (c in list(c(3, 20, 7, 5), c(1, 20, 7, 5), c(8, 50, 10, 12), c(5, 30, 10, 10), c(40, 1000, 100, 200),
               c(15, 1000, 100, 200), c(2, 10, 3, 4), c(4, 10, 3, 8)))
  row(c[1], c[2], c[3], c[4], phyper(c[1] - 1, c[3], c[2] - c[3], c[4], lower.tail = FALSE))

# Acklam's approximation written out once more, independently, plus R's exact quantile.
acklam <- function(p) {
  a <- c(-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02, 1.383577518672690e+02,
         -3.066479806614716e+01, 2.506628277459239e+00)
  b <- c(-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02, 6.680131188771972e+01,
         -1.328068155288572e+01)
  cc <- c(-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00, -2.549732539343734e+00,
          4.374664141464968e+00, 2.938163982698783e+00)
  d <- c(7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00, 3.754408661907416e+00)
  p <- min(max(p, 1e-12), 1 - 1e-12)
  tail <- function(q) (((((cc[1]*q+cc[2])*q+cc[3])*q+cc[4])*q+cc[5])*q+cc[6]) /
                      ((((d[1]*q+d[2])*q+d[3])*q+d[4])*q+1)
  if (p < 0.02425) return(tail(sqrt(-2 * log(p))))
  if (p > 0.97575) return(-tail(sqrt(-2 * log(1 - p))))
  q <- p - 0.5; r <- q * q
  (((((a[1]*r+a[2])*r+a[3])*r+a[4])*r+a[5])*r+a[6])*q / (((((b[1]*r+b[2])*r+b[3])*r+b[4])*r+b[5])*r+1)
}
cat("inverseNormalAcklam {p, acklam, qnorm}\n")
for (p in c(0, 1e-9, 0.01, 0.02425, 0.2, 0.5, 0.7, 0.98, 0.999999)) row(p, acklam(p), qnorm(max(p, 1e-12)))

cat("quantileSorted on x = {-2.5, 0, 1, 1, 4, 7.25, 10} {q, value}\n")
x <- c(-2.5, 0, 1, 1, 4, 7.25, 10)
for (q in c(0, 0.1, 0.25, 0.5, 0.6827, 0.9, 1)) row(q, quantile(x, q, type = 7, names = FALSE))

cat("summarize on y {mean, sd, sem, ci95, min, max, median, q1, q3}\n")
y <- c(12.1, 9.8, 11.4, 15.2, 10.0, 13.7, 8.9, 12.6, 11.1)
n <- length(y); s <- sd(y); sem <- s / sqrt(n)
row(mean(y), s, sem, qt(0.975, n - 1) * sem, min(y), max(y), quantile(y, c(0.5, 0.25, 0.75), type = 7, names = FALSE))
