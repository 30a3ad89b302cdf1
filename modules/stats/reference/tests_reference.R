# Reference statistics for modules/stats/stats_test.cpp (TEST StatsModule.TestsMatchRecomputation).
# The values are the data table of the stats module for seed ST-2026-0001 and the presets named;
# the test first checks that the module still exports exactly these numbers.
# Run: Rscript modules/stats/reference/tests_reference.R
f <- function(v) paste(sprintf("%.17g", v), collapse = ", ")
show <- function(name, ...) cat(sprintf("%-24s %s\n", name, f(c(...))))

# default preset: relative expression, three groups
d1 <- c(0.99, 1.11, 0.96, 0.84, 1.19, 1.01)
d2 <- c(1.56, 1.81, 1.39, 1.55, 1.65, 2.1)
d3 <- c(3.62, 2.7, 2.65, 3.27, 3.01, 2.83)
# two preset: body weight change
t1 <- c(1.2, 1.9, 1, 0.1, 2.4, 1.3, 1.1, 0.4)
t2 <- c(-1.4, -0.5, -2.1, -1.4, -1.1, 0.4, -1.8, -1.4)
# paired preset: serum marker before and after
p1 <- c(85.2, 103.4, 100.2, 79.5, 121.5, 66.8, 63.9, 87.9, 97.1, 98.1)
p2 <- c(54.7, 67.6, 61.4, 59.2, 69.6, 51.8, 38.1, 63, 61.9, 61.2)
# score preset: pathology score (ties)
s1 <- c(0, 1, 0, 0, 1, 0, 0, 0)
s2 <- c(2, 3, 2, 2, 3, 4)
s3 <- c(2, 1, 1, 2, 1, 1)

oneway <- function(...) {
  g <- list(...)
  v <- unlist(g)
  k <- factor(rep(seq_along(g), lengths(g)))
  a <- anova(lm(v ~ k))
  kw <- kruskal.test(g)
  c(a$`F value`[1], a$`Pr(>F)`[1], kw$statistic, kw$p.value)
}
show("default {F, p, H, p}", oneway(d1, d2, d3))
pt <- function(...) {
  g <- list(...)
  v <- unlist(g)
  k <- factor(rep(seq_along(g), lengths(g)))
  r <- pairwise.t.test(v, k, p.adjust.method = "none", pool.sd = TRUE)$p.value
  c(r[1, 1], r[2, 1], r[2, 2])  # 1-2, 1-3, 2-3 unadjusted
}
show("default pairs raw", pt(d1, d2, d3))
show("score {F, p, H, p}", oneway(s1, s2, s3))

tt <- function(r) c(r$statistic, r$parameter, r$p.value)
show("two welch {t, df, p}", tt(t.test(t1, t2)))
show("two student", tt(t.test(t1, t2, var.equal = TRUE)))
mw <- suppressWarnings(wilcox.test(t1, t2, exact = FALSE, correct = TRUE))
show("two mw {U, p}", mw$statistic, mw$p.value)
show("paired t {t, df, p}", tt(t.test(p1, p2, paired = TRUE)))
w <- wilcox.test(p1, p2, paired = TRUE, exact = TRUE)
show("paired w {V, p}", w$statistic, w$p.value)
