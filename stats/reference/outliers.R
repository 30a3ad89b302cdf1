# Reference flags for stats/outliers_test.cpp (0-based indices). Run: Rscript stats/reference/outliers.R
grubbs <- function(x) {
  idx <- seq_along(x) - 1; out <- c()
  while (length(x) >= 3) {
    n <- length(x); m <- mean(x); s <- sd(x); if (!(s > 0)) break
    far <- which.max(abs(x - m)); G <- abs(x[far] - m) / s
    t <- qt(1 - 0.05 / (2 * n), n - 2); crit <- (n - 1) / sqrt(n) * sqrt(t^2 / (n - 2 + t^2))
    cat(sprintf("  n = %d  G = %.6f  critical = %.6f\n", n, G, crit))
    if (!(G > crit)) break
    out <- c(out, idx[far]); x <- x[-far]; idx <- idx[-far]
  }
  sort(out)
}
iqr <- function(x) { q <- quantile(x, c(0.25, 0.75), type = 7, names = FALSE); r <- q[2] - q[1]
  which(x < q[1] - 1.5 * r | x > q[2] + 1.5 * r) - 1 }
X1 <- c(2.1, 2.3, 1.9, 2.2, 2.0, 2.4, 5.8, 2.2)
X2 <- c(10.1, 9.8, 10.3, 10.0, 9.9, 10.2, 10.1, 14.0, 3.0, 10.05)
X3 <- c(4.2, 5.1, 3.9, 6.3, 5.5, 4.8, 5.9)
for (nm in c("X1", "X2", "X3")) {
  x <- get(nm); cat(nm, "\n")
  cat("grubbs {", paste(grubbs(x), collapse = ", "), "}\n")
  cat("iqr {", paste(iqr(x), collapse = ", "), "}\n")
}

# ROUT (Q = 1 %) written out independently: Cauchy-weighted centre, robust scale, FDR cut.
rout <- function(x, Q = 0.01) {
  n <- length(x)
  scl <- function(c) quantile(sort(abs(x - c)), 0.6827, type = 7, names = FALSE) * n / (n - 1)
  c0 <- median(x); s <- scl(c0)
  for (it in 1:60) { if (!(s > 0)) break
    w <- 1 / (1 + ((x - c0) / s)^2); c1 <- sum(w * x) / sum(w); s <- scl(c1)
    done <- abs(c1 - c0) <= 1e-12 * (abs(c1) + 1); c0 <- c1; if (done) break }
  if (!(s > 0)) return(c())
  o <- order(abs(x - c0)); r <- abs(x - c0)[o]
  for (i in floor(0.7 * n):(n - 1)) {
    if (2 * pt(-r[i + 1] / s, n - 1) < Q * (n - i) / n) return(sort(o[(i + 1):n] - 1))
  }
  c()
}
X4 <- c(5.2, 4.9, 5.1, 5.0, 5.3, 4.8, 5.1, 5.0, 9.5, 5.2, 4.95, 5.05)
for (nm in c("X1", "X2", "X3", "X4")) cat(nm, "rout {", paste(rout(get(nm)), collapse = ", "), "}\n")
