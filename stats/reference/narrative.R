# Reference values for stats/narrative_test.cpp.
# Run: Rscript stats/reference/narrative.R
f <- function(v) paste(sprintf("%.17g", v), collapse = ", ")
show <- function(name, ...) cat(sprintf("%-30s %s\n", name, f(c(...))))

# Two groups, Welch: p formats as 0.012.
X <- c(4.2, 5.1, 3.9, 6.3, 5.5, 4.8, 5.9)
Y <- c(6.4, 7.7, 6.1, 8.3, 7.2, 5.3)
r <- t.test(X, Y)
show("welch X Y {t, df, p}", r$statistic, r$parameter, r$p.value)
show("mean, sd X", mean(X), sd(X))
show("mean, sd Y", mean(Y), sd(Y))
sw <- function(v) { s <- shapiro.test(v); c(s$statistic, s$p.value) }
show("shapiro X {W, p}", sw(X))
show("shapiro Y {W, p}", sw(Y))
show("cv% X, Y", abs(sd(X) / mean(X)) * 100, abs(sd(Y) / mean(Y)) * 100)
bf <- function(groups) {
  d <- unlist(lapply(groups, function(v) abs(v - median(v))))
  g <- factor(rep(seq_along(groups), sapply(groups, length)))
  a <- anova(lm(d ~ g))
  c(a$`F value`[1], a$Df[1], a$Df[2], a$`Pr(>F)`[1])
}
show("brown-forsythe X Y {F, df1, df2, p}", bf(list(X, Y)))

# Three groups, Kruskal-Wallis with Dunn against the first (Holm): one pair at p = 1,
# one far below 0.0001.
A <- 1:20
B <- 1:20
C <- 101:120
g <- factor(rep(1:3, each = 20))
k <- kruskal.test(c(A, B, C), g)
show("kruskal {H, df, p}", k$statistic, k$parameter, k$p.value)
# Dunn: pooled ranks, tie-corrected variance.
v <- c(A, B, C); rk <- rank(v); N <- length(v)
ties <- table(v); tt <- sum(ties^3 - ties)
m <- tapply(rk, g, mean); n <- tapply(rk, g, length)
dunn <- function(i, j) {
  s2 <- (N * (N + 1) / 12 - tt / (12 * (N - 1))) * (1 / n[i] + 1 / n[j])
  2 * pnorm(-abs(m[i] - m[j]) / sqrt(s2))
}
raw <- c(dunn(1, 2), dunn(1, 3))
show("dunn raw {AB, AC}", raw)
show("dunn holm {AB, AC}", p.adjust(raw, "holm"))
