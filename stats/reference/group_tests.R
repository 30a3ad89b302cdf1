# Reference values for stats/group_tests_test.cpp and stats/diagnostics_test.cpp.
# Run: Rscript stats/reference/group_tests.R
f <- function(v) paste(sprintf("%.17g", v), collapse = ", ")
show <- function(name, ...) cat(sprintf("%-28s %s\n", name, f(c(...))))

A <- c(4.2, 5.1, 3.9, 6.3, 5.5, 4.8, 5.9)
B <- c(6.1, 7.4, 5.8, 8.2, 6.9, 7.7)
C <- c(5.0, 4.4, 6.6, 5.3, 4.9, 6.0, 5.7, 5.2)
T1 <- c(1, 2, 2, 3, 5, 5, 7)
T2 <- c(2, 4, 5, 5, 6, 8)
LX <- (1:21 * 7) %% 23 + 0.5          # 21 distinct values
LY <- (1:20 * 5) %% 29 + 0.25         # 20 distinct values, none equal to an LX value
P1 <- c(10.2, 11.5, 9.8, 12.1, 10.9, 11.3, 10.4, 12.6)
P2 <- c(9.6, 11.9, 9.1, 11.0, 10.2, 10.1, 10.5, 11.4)
E1 <- c(10, 12, 13, 14.5, 15, 9.5, 16, 17)   # differences 1, -2, 3, 4.5, 5, -0.5, 6, 7: untied
E2 <- c(9, 14, 10, 10, 10, 10, 10, 10)
Z1 <- c(3, 5, 4, 8, 6, 7)                    # differences 1, 0, -1.5, 3, 2, 2.5: one zero
Z2 <- c(2, 5, 5.5, 5, 4, 4.5)

tt <- function(r) c(r$statistic, r$parameter, r$p.value)
show("welch A B {t, df, p}", tt(t.test(A, B)))
show("student A B", tt(t.test(A, B, var.equal = TRUE)))
show("welch 123 456", tt(t.test(1:3, 4:6)))
show("paired P1 P2", tt(t.test(P1, P2, paired = TRUE)))
w <- function(r) c(r$statistic, r$p.value)
show("mw exact A B {U, p}", w(wilcox.test(A, B, exact = TRUE)))
show("mw exact 123 456", w(wilcox.test(1:3, 4:6, exact = TRUE)))
show("mw ties T1 T2", w(suppressWarnings(wilcox.test(T1, T2, exact = FALSE, correct = TRUE))))
show("mw ties 122 34", w(suppressWarnings(wilcox.test(c(1, 2, 2), c(3, 4), exact = FALSE, correct = TRUE))))
show("mw normal LX LY", w(wilcox.test(LX, LY, exact = FALSE, correct = TRUE)))
# Signed rank: R reports V = W+; the tests compare min(V, S - V).
sr <- function(x, y) { r <- suppressWarnings(wilcox.test(x, y, paired = TRUE, exact = NULL, correct = TRUE))
  d <- (x - y)[x != y]; S <- length(d) * (length(d) + 1) / 2; c(min(r$statistic, S - r$statistic), r$p.value) }
show("sr exact E1 E2 {c, p}", sr(E1, E2))
show("sr ties P1 P2", sr(P1, P2))
show("sr zero Z1 Z2", sr(Z1, Z2))

g <- factor(rep(c("A", "B", "C"), c(length(A), length(B), length(C))))
v <- c(A, B, C)
o <- oneway.test(v ~ g, var.equal = TRUE)
show("anova ABC {F, df1, df2, p}", o$statistic, o$parameter, o$p.value)
show("anova mse", summary(aov(v ~ g))[[1]][["Mean Sq"]][2])
k <- kruskal.test(list(A, B, C))
show("kruskal ABC {H, df, p}", k$statistic, k$parameter, k$p.value)
K1 <- c(1, 2, 2, 3, 5); K2 <- c(2, 4, 5, 5, 6, 8); K3 <- c(3, 3, 7, 9)
k <- kruskal.test(list(K1, K2, K3))
show("kruskal ties K123", k$statistic, k$parameter, k$p.value)
for (m in c("holm", "bonferroni", "BH")) {
  pt <- pairwise.t.test(v, g, pool.sd = TRUE, p.adjust.method = m)$p.value
  show(paste("pairwise.t", m, "{AB, AC, BC}"), pt[1, 1], pt[2, 1], pt[2, 2])
}
pt <- pairwise.t.test(v, g, pool.sd = TRUE, p.adjust.method = "none")$p.value
show("pairwise.t raw", pt[1, 1], pt[2, 1], pt[2, 2])
# Dunn's z from pooled ranks with the tie-corrected variance (no package for it here).
dunn <- function(groups) {
  x <- unlist(groups); n <- length(x); r <- rank(x); sizes <- lengths(groups)
  id <- rep(seq_along(groups), sizes); mr <- tapply(r, id, mean)
  t <- table(x); V <- n * (n + 1) / 12 - sum(t^3 - t) / (12 * (n - 1))
  z <- c(); p <- c()
  for (a in 1:2) for (b in (a + 1):3) { zz <- (mr[a] - mr[b]) / sqrt(V * (1 / sizes[a] + 1 / sizes[b]))
    z <- c(z, zz); p <- c(p, 2 * pnorm(-abs(zz))) }
  list(z = z, p = p)
}
d <- dunn(list(K1, K2, K3))
show("dunn K123 z {12, 13, 23}", d$z)
show("dunn K123 p", d$p)
show("dunn K123 holm", p.adjust(d$p, "holm"))

pv <- c(0.01, 0.04, NA, 0.03, 0.2, 0.002)
for (m in c("holm", "bonferroni", "BH")) show(paste("p.adjust", m), p.adjust(pv, m))
show("p.adjust holm ties", p.adjust(c(0.01, 0.5, 0.01), "holm"))
show("p.adjust BH ties", p.adjust(c(0.01, 0.5, 0.01, 0.04), "BH"))

# Brown-Forsythe: one-way ANOVA on absolute deviations from each group's median.
bf <- function(groups) { dev <- unlist(lapply(groups, function(x) abs(x - median(x))))
  gg <- factor(rep(seq_along(groups), lengths(groups)))
  o <- oneway.test(dev ~ gg, var.equal = TRUE); c(o$statistic, o$parameter, o$p.value) }
show("brownForsythe ABC {F, df1, df2, p}", bf(list(A, B, C)))
show("brownForsythe T1 T2", bf(list(T1, T2)))

sw <- function(x) { r <- shapiro.test(x); c(r$statistic, r$p.value) }
SW3 <- c(1, 2, 4)
SW4 <- c(2.1, 3.5, 2.8, 9.0)
SW12 <- c(A, C[1:5])
SW30 <- ((1:30)^2 %% 37) / 8
SW200 <- sqrt((1:200 * 13) %% 211)
SW5000 <- ((1:5000 * 7919) %% 5003) / 5003
show("shapiro SW3 {W, p}", sw(SW3))
show("shapiro SW4", sw(SW4))
show("shapiro A (n 7)", sw(A))
show("shapiro B (n 6)", sw(B))
show("shapiro T1 (n 7, ties)", sw(T1))
show("shapiro SW12", sw(SW12))
show("shapiro SW30", sw(SW30))
show("shapiro SW200", sw(SW200))
show("shapiro SW5000", sw(SW5000))
show("shapiro 5 values", sw(c(1, 1.1, 1.2, 1.3, 9)))

LXf <- c(1, 2, 3, 4, 5, 6.5); LYf <- c(2.1, 3.9, 6.2, 7.8, 10.1, 13.5)
fit <- lm(LYf ~ LXf)
show("linearFit {slope, intercept, r2}", coef(fit)[2], coef(fit)[1], summary(fit)$r.squared)
