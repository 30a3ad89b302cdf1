// Deterministic elementary functions: the same bits on every machine and in the page's
// WebAssembly core. Every generator, renderer and statistic uses these, never <cmath>'s
// transcendental functions (sqrt, floor, fabs, min and max are exact and may be used freely).
#pragma once

namespace tsy::dmath {

inline constexpr double pi = 3.141592653589793;

double log(double x);             // fdlibm's logarithm, operation for operation
double exp(double x);             // fdlibm's exponential, operation for operation
double pow(double x, double y);   // exp(y * log(x)), with pow(x, 0) = 1 and pow(0, y) = 0 or +inf
double sin(double x);
double cos(double x);
double normalQuantile(double p);  // Wichura's AS 241; 0 -> -inf, 1 -> +inf, outside [0, 1] -> NaN
double logGamma(double x);        // x > 0; NaN for x <= 0 or NaN

// Refuses big-endian platforms, whose word order the functions above do not handle.
void requireLittleEndian();

}  // namespace tsy::dmath
