# Reference values for dmath_test.cpp: normal quantile and log-gamma. Run: Rscript quantile_reference.R
options(digits = 17)
p <- c(0.5, 0.975, 0.025, 0.9, 0.1, 0.001, 1e-10, 1e-300, 0.999999, 0.3)
print(data.frame(p = p, z = sprintf("%.17g", qnorm(p))))
x <- c(1, 2, 0.5, 3, 7, 10.5, 100, 1e-5, 1234.5)
print(data.frame(x = x, lgamma = sprintf("%.17g", lgamma(x))))
