# Reference numbers for measured/analysis/robustness_test.cpp.
# Run: Rscript measured/analysis/reference/robustness.R
# The outlier rules are written out as in stats/reference/outliers.R.
grubbs <- function(x) {
  idx <- seq_along(x); out <- c()
  while (length(x) >= 3) {
    n <- length(x); m <- mean(x); s <- sd(x); if (!(s > 0)) break
    far <- which.max(abs(x - m)); G <- abs(x[far] - m) / s
    t <- qt(1 - 0.05 / (2 * n), n - 2); crit <- (n - 1) / sqrt(n) * sqrt(t^2 / (n - 2 + t^2))
    if (!(G > crit)) break
    out <- c(out, idx[far]); x <- x[-far]; idx <- idx[-far]
  }
  sort(out)
}
rout <- function(x, Q = 0.01) {
  n <- length(x); if (n < 4) return(c())
  scl <- function(c) quantile(sort(abs(x - c)), 0.6827, type = 7, names = FALSE) * n / (n - 1)
  c0 <- median(x); s <- scl(c0)
  for (it in 1:60) { if (!(s > 0)) break
    w <- 1 / (1 + ((x - c0) / s)^2); c1 <- sum(w * x) / sum(w); s <- scl(c1)
    done <- abs(c1 - c0) <= 1e-12 * (abs(c1) + 1); c0 <- c1; if (done) break }
  if (!(s > 0)) return(c())
  o <- order(abs(x - c0)); r <- abs(x - c0)[o]
  for (i in floor(0.7 * n):(n - 1)) {
    if (2 * pt(-r[i + 1] / s, n - 1) < Q * (n - i) / n) return(sort(o[(i + 1):n]))
  }
  c()
}
iqr <- function(x) { if (length(x) < 4) return(c())
  q <- quantile(x, c(0.25, 0.75), type = 7, names = FALSE); r <- q[2] - q[1]
  which(x < q[1] - 1.5 * r | x > q[2] + 1.5 * r) }
drop <- function(x, i) if (length(i)) x[-i] else x
# p in full (17 significant digits): the test's texts are these values written by the engine's own
# p formatter, so no rounding happens here.
fp <- function(p) format(p, digits = 17)
mw <- function(x, y) suppressWarnings(wilcox.test(x, y, correct = TRUE))$p.value

# Leave-one-out with Welch's test.
A <- c(10.2, 9.8, 10.5, 10.1, 9.9, 10.3)
B <- c(10.6, 10.9, 10.4, 11.6, 10.2, 10.8)
cat("full", fp(t.test(A, B)$p.value), "\n")
for (i in seq_along(A)) cat("A", i, fp(t.test(A[-i], B)$p.value), "\n")
for (i in seq_along(B)) cat("B", i, fp(t.test(A, B[-i])$p.value), "\n")

# Alternatives: each rule within each group, then every two-group test (Welch, Student,
# Mann-Whitney); on A, B every choice agrees, on C, D the outlier 4.9 decides.
alternatives <- function(X, Y) for (rule in c("none", "grubbs", "rout", "iqr")) {
  f <- switch(rule, none = function(x) c(), grubbs = grubbs, rout = rout, iqr = iqr)
  a <- drop(X, f(X)); b <- drop(Y, f(Y))
  cat(rule, length(a), "/", length(b), fp(t.test(a, b)$p.value), fp(t.test(a, b, var.equal = TRUE)$p.value),
      fp(mw(a, b)), "\n")
}
alternatives(A, B)
C <- c(10.2, 9.8, 10.5, 10.1, 9.9, 10.3, 10.0)
D <- c(10.6, 10.9, 10.4, 10.7, 10.8, 10.5, 4.9)
alternatives(C, D)

# Sample size: d = |mean difference| / pooled sd, n = ceil(2 (z.975 + z.8)^2 / d^2 + 1).
pooled <- sqrt(((length(A) - 1) * var(A) + (length(B) - 1) * var(B)) / (length(A) + length(B) - 2))
d <- abs(mean(A) - mean(B)) / pooled
cat("d", format(d, digits = 17), "n", ceiling(2 * (qnorm(0.975) + qnorm(0.8))^2 / d^2 + 1), "\n")
