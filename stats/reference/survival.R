# Reference values for stats/survival_test.cpp. Run: Rscript stats/reference/survival.R
suppressMessages(library(survival))
f <- function(v) paste(sprintf("%.17g", v), collapse = ", ")
show <- function(name, ...) cat(sprintf("%-24s {%s}\n", name, f(c(...))))

t1 <- c(5, 8, 8, 12, 15, 20, 22, 30); e1 <- c(1, 1, 0, 1, 0, 1, 1, 0)
t2 <- c(3, 6, 6, 9, 10, 14, 16, 18, 25); e2 <- c(1, 1, 1, 0, 1, 1, 0, 1, 1)
t3 <- c(7, 11, 13, 19, 24, 28); e3 <- c(0, 1, 1, 1, 0, 1)

km <- survfit(Surv(t1, e1) ~ 1, conf.type = "log-log")
s <- summary(km, censored = TRUE)
cat("Kaplan-Meier of group 1 {time, atRisk, events, censored, survival, lower, upper}\n")
for (i in seq_along(s$time))
  show("", s$time[i], s$n.risk[i], s$n.event[i], s$n.censor[i], s$surv[i], s$lower[i], s$upper[i])
show("median", summary(km)$table["median"])

two <- survdiff(Surv(c(t1, t2), c(e1, e2)) ~ rep(1:2, c(8, 9)))
show("logrank 2 {chi2, p}", two$chisq, pchisq(two$chisq, 1, lower.tail = FALSE))
show("observed", two$obs); show("expected", two$exp); show("variance", diag(two$var))
O <- two$obs; E <- two$exp; V <- two$var[2, 2]
ln <- (O[2] - E[2]) / V; h <- 1.959963984540054 / sqrt(V)
show("peto {hr, lower, upper}", exp(ln), exp(ln - h), exp(ln + h))
ln <- log((O[2] / E[2]) / (O[1] / E[1])); h <- 1.959963984540054 * sqrt(1 / E[1] + 1 / E[2])
show("oe {hr, lower, upper}", exp(ln), exp(ln - h), exp(ln + h))

three <- survdiff(Surv(c(t1, t2, t3), c(e1, e2, e3)) ~ rep(1:3, c(8, 9, 6)))
show("logrank 3 {chi2, p}", three$chisq, pchisq(three$chisq, 2, lower.tail = FALSE))
show("observed", three$obs); show("expected", three$exp); show("variance", diag(three$var))
