// Numbers as text: the only way a number becomes text anywhere in Tessaly.
// The same code runs natively and in the page's WebAssembly core, so both print alike.
#pragma once

#include <cstdint>
#include <string>

namespace tsy {

// Shortest digits that read back to the same double, laid out as ECMAScript's
// Number-to-String does: "1e-7", "100000", "1e+21", "NaN", "-Infinity"; -0 prints "0".
std::string numberText(double x);

// Appends numberText(x) to out without a temporary string.
void appendNumberText(std::string& out, double x);

// Fixed decimals from the exact binary value, ties away from zero: 0.125 -> "0.13",
// 2.675 -> "2.67" (its exact value is below the tie). A negative value keeps its minus
// sign even when it rounds to zero (-0.001 -> "-0.00"); -0 prints without one.
// digits is clamped to [0, 100]; magnitudes from 1e21 on print as numberText.
std::string fixedText(double x, int digits);

// Nearest integer with ties toward +infinity (JavaScript's Math.round). Never floor(x + 0.5),
// which turns 0.49999999999999994 into 1. Inline: pixel loops call it millions of times.
inline double roundHalfUp(double x) {
  // Zero, NaN, infinities and magnitudes from 2^52 on are already whole (or not numbers).
  if (x == 0 || !(x > -0x1p52 && x < 0x1p52)) return x;
  double r = static_cast<double>(static_cast<long long>(x));  // toward zero, exact here
  if (r > x) r -= 1;                                            // now floor(x)
  // x - floor(x) is exact, so the comparison sees the true fraction.
  return x - r >= 0.5 ? r + 1 : r;
}

// Shortest decimal form of a finite positive double: value = digits * 10^exponent.
struct DecimalDigits {
  std::uint64_t digits;
  int exponent;
};
DecimalDigits shortestDigits(double positiveFinite);

}  // namespace tsy
