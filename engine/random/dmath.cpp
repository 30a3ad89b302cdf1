// log and exp follow fdlibm (e_log.c, e_exp.c) operation for operation, reading and writing
// the two 32-bit halves of a double; sin, cos, the normal quantile and log-gamma are short
// fixed-order evaluations. -ffp-contract=off keeps every product and sum rounded on its own.
#include "engine/random/dmath.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "engine/text/bits.h"
#include "engine/text/number_text.h"

namespace tsy::dmath {
namespace {

using tsy::bitCast;

// Signed on purpose: a set sign bit makes the result negative, which log uses to spot negative
// input.
std::int32_t highWord(double x) {
  return static_cast<std::int32_t>(bitCast<std::uint64_t>(x) >> 32);
}
std::uint32_t lowWord(double x) { return static_cast<std::uint32_t>(bitCast<std::uint64_t>(x)); }
// Replaces sign, exponent and the top 20 fraction bits, and keeps the low 32 bits of x.
double withHighWord(double x, std::int32_t hi) {
  const std::uint64_t bits = (std::uint64_t{static_cast<std::uint32_t>(hi)} << 32) | lowWord(x);
  return bitCast<double>(bits);
}

// ln 2 is split in two. The high part ends in 21 zero bits, so its product with a small integer k
// is exact, and the low part restores the missing digits.
constexpr double kLn2Hi = 6.93147180369123816490e-01;  // 3fe62e42 fee00000
constexpr double kLn2Lo = 1.90821492927058770002e-10;  // 3dea39ef 35793c76
constexpr double kTwo54 = 1.80143985094819840000e+16;
constexpr double kLg1 = 6.666666666666735130e-01;
constexpr double kLg2 = 3.999999999940941908e-01;
constexpr double kLg3 = 2.857142874366239149e-01;
constexpr double kLg4 = 2.222219843214978396e-01;
constexpr double kLg5 = 1.818357216161805012e-01;
constexpr double kLg6 = 1.531383769920937332e-01;
constexpr double kLg7 = 1.479819860511658591e-01;

constexpr double kHuge = 1.0e+300;
constexpr double kTwoM1000 = 9.33263618503218878990e-302;  // 2^-1000
constexpr double kOverflow = 7.09782712893383973096e+02;
constexpr double kUnderflow = -7.45133219101941108420e+02;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kP1 = 1.66666666666666019037e-01;
constexpr double kP2 = -2.77777777770155933842e-03;
constexpr double kP3 = 6.61375632143793436117e-05;
constexpr double kP4 = -1.65339022054652515390e-06;
constexpr double kP5 = 4.13813679705723846039e-08;

}  // namespace

// Writes x as 2^k * (1 + f) with 1 + f between about 0.707 and 1.414, then returns k * ln 2 plus
// log(1 + f), the latter from a polynomial in s = f / (2 + f).
double log(double x) {
  std::int32_t hx = highWord(x);
  const std::uint32_t lx = lowWord(x);
  std::int32_t k = 0;
  if (hx < 0x00100000) {  // x < 2^-1022, zero or negative
    // Masking the sign bit sends both +0 and -0 to -inf; this must precede the negative test,
    // which -0 would also meet.
    if (((hx & 0x7fffffff) | static_cast<std::int32_t>(lx)) == 0) return -INFINITY;
    if (hx < 0) return NAN;
    // Scaling by 2^54 makes a subnormal normal, so its exponent field can be read; k gives the 54
    // back.
    k -= 54;
    x *= kTwo54;  // subnormal: scale up
    hx = highWord(x);
  }
  if (hx >= 0x7ff00000) return x + x;
  k += (hx >> 20) - 1023;
  hx &= 0x000fffff;
  // The addition carries into bit 20 once the fraction reaches 0x6a09c, about sqrt 2. The exponent
  // then becomes that of [0.5, 1) and k grows by one: 3 = 1.5 * 2^1 becomes 0.75 * 2^2.
  const std::int32_t i0 = (hx + 0x95f64) & 0x100000;
  x = withHighWord(x, hx | (i0 ^ 0x3ff00000));  // normalise x or x/2
  k += i0 >> 20;
  const double f = x - 1.0;
  // Adding 2 and masking wraps around, so one comparison catches fractions just above 1 and those
  // just below it.
  if ((0x000fffff & (2 + hx)) < 3) {  // |f| < 2^-20
    // An exact power of two has no fraction left, so only the k * ln 2 term remains.
    if (f == 0.0) {
      if (k == 0) return 0.0;
      const double dk = k;
      return dk * kLn2Hi + dk * kLn2Lo;
    }
    const double r = f * f * (0.5 - 0.33333333333333333 * f);
    if (k == 0) return f - r;
    const double dk = k;
    return dk * kLn2Hi - ((r - dk * kLn2Lo) - f);
  }
  const double s = f / (2.0 + f);
  const double dk = k;
  const double z = s * s;
  // i | j is positive only when neither term is negative, which picks fractions hx from about 0.38
  // to 0.42. That band takes the form with f * f / 2 split off.
  std::int32_t i = hx - 0x6147a;
  const double w = z * z;
  const std::int32_t j = 0x6b851 - hx;
  // Even and odd coefficients are summed separately in w = s^4. Regrouping them would change the
  // rounding and so the result bits.
  const double t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
  const double t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
  i |= j;
  const double r = t2 + t1;
  if (i > 0) {
    const double hfsq = 0.5 * f * f;
    if (k == 0) return f - (hfsq - s * (hfsq + r));
    return dk * kLn2Hi - ((hfsq - (s * (hfsq + r) + dk * kLn2Lo)) - f);
  }
  if (k == 0) return f - s * (f - r);
  return dk * kLn2Hi - ((s * (f - r) - dk * kLn2Lo) - f);
}

// Reduces x to k * ln 2 + r with |r| at most about 0.5 ln 2, approximates exp(r) by a rational
// form, then adds k to the exponent bits.
double exp(double x) {
  std::uint32_t hx = static_cast<std::uint32_t>(highWord(x));
  const int xsb = static_cast<int>((hx >> 31) & 1);
  hx &= 0x7fffffff;

  // The high word is only a coarse filter; values that pass it are still compared with the exact
  // limits below.
  if (hx >= 0x40862E42) {  // |x| >= 709.78...
    if (hx >= 0x7ff00000) {
      if (((hx & 0xfffff) | lowWord(x)) != 0) return x + x;  // NaN
      return xsb == 0 ? x : 0.0;                             // exp(+-inf) = inf, 0
    }
    // The product overflows to +inf; the one below it underflows to 0.
    if (x > kOverflow) return kHuge * kHuge;
    if (x < kUnderflow) return kTwoM1000 * kTwoM1000;
  }

  double hi = 0.0;
  double lo = 0.0;
  int k = 0;
  if (hx > 0x3fd62e42) {    // |x| > 0.5 ln2
    if (hx < 0x3FF0A2B2) {  // and |x| < 1.5 ln2
      hi = xsb == 0 ? x - kLn2Hi : x + kLn2Hi;
      lo = xsb == 0 ? kLn2Lo : -kLn2Lo;
      k = 1 - xsb - xsb;
    } else {
      // The cast truncates toward zero, so adding 0.5 with the sign of x rounds to nearest. For x
      // = 10, 14.43 + 0.5 gives k = 14 and a remainder near 0.296.
      k = static_cast<int>(kInvLn2 * x + (xsb == 0 ? 0.5 : -0.5));
      const double t = k;
      hi = x - t * kLn2Hi;  // t * ln2_hi is exact here
      lo = t * kLn2Lo;
    }
    x = hi - lo;
  } else if (hx < 0x3e300000) {  // |x| < 2^-28
    return 1.0 + x;
  }

  const double t = x * x;
  const double c = x - t * (kP1 + t * (kP2 + t * (kP3 + t * (kP4 + t * kP5))));
  if (k == 0) return 1.0 - ((x * c) / (c - 2.0) - x);
  const double y = 1.0 - ((lo - (x * c) / (2.0 - c)) - hi);
  // Adding k to the exponent field multiplies by 2^k, but only while the result stays normal.
  // Below that, the exponent is raised by 1000 and the final product with 2^-1000 forms the
  // subnormal.
  if (k >= -1021) return withHighWord(y, highWord(y) + (k << 20));
  return withHighWord(y, highWord(y) + ((k + 1000) << 20)) * kTwoM1000;
}

double pow(double x, double y) {
  // Tested first, so even a NaN base gives 1. A negative base reaches log and yields NaN, also for
  // whole y.
  if (y == 0) return 1.0;
  if (x == 0) return y > 0 ? 0.0 : INFINITY;
  return exp(y * log(x));
}

namespace {

constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kPiOver2Hi = 1.5707963267341256;
constexpr double kPiOver2Lo = 6.077100506506192e-11;
constexpr double kS1 = -0.16666666666666632;
constexpr double kS2 = 0.00833333333332249;
constexpr double kS3 = -0.0001984126982985795;
constexpr double kS4 = 2.7557313707070068e-6;
constexpr double kS5 = -2.5050760253406863e-8;
constexpr double kS6 = 1.58969099521155e-10;
constexpr double kC1 = 0.0416666666666666;
constexpr double kC2 = -0.001388888888887411;
constexpr double kC3 = 2.480158728947673e-5;
constexpr double kC4 = -2.7557314351390663e-7;
constexpr double kC5 = 2.087572321298175e-9;
constexpr double kC6 = -1.1359647557788195e-11;

struct Reduced {
  double r;
  int quadrant;
};

// Subtracts the nearest multiple k of pi/2 in two steps, high part first, to keep digits that
// cancel. The quadrant is 0 to 3 for negative x too: x = -2 gives k = -1, r near -0.429 and
// quadrant -1 + 4 = 3.
Reduced reduce(double x) {
  const double k = roundHalfUp(x * kTwoOverPi);
  const double r = (x - k * kPiOver2Hi) - k * kPiOver2Lo;
  // k / 4 is exact, so this is k modulo 4 without a division remainder.
  const double q = k - 4.0 * std::floor(k * 0.25);
  return {r, static_cast<int>(q)};
}

// Odd polynomial for the reduced range, about -pi/4 to pi/4; the leading r is added last so small
// arguments keep their precision.
double sinKernel(double r) {
  const double z = r * r;
  return r + (r * z) * (kS1 + z * (kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)))));
}

double cosKernel(double r) {
  const double z = r * r;
  return (1 - 0.5 * z) + (z * z) * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * kC6)))));
}

}  // namespace

double sin(double x) {
  // Must come before reduce, where an infinity or NaN would reach the cast to int, which is
  // undefined for them.
  if (!std::isfinite(x)) return NAN;
  const Reduced red = reduce(x);
  // Each quarter turn swaps sine and cosine, and each half turn flips the sign. For x = -2,
  // quadrant 3 gives -cos(-0.429), about -0.909.
  switch (red.quadrant) {
    case 0: return sinKernel(red.r);
    case 1: return cosKernel(red.r);
    case 2: return -sinKernel(red.r);
    default: return -cosKernel(red.r);
  }
}

double cos(double x) {
  if (!std::isfinite(x)) return NAN;
  const Reduced red = reduce(x);
  // The same table as in sin, one quadrant ahead, since cos(x) = sin(x + pi/2).
  switch (red.quadrant) {
    case 0: return cosKernel(red.r);
    case 1: return -sinKernel(red.r);
    case 2: return -cosKernel(red.r);
    default: return sinKernel(red.r);
  }
}

// Uses one of three rational approximations, chosen by how far p lies from the centre.
double normalQuantile(double p) {
  if (p == 0) return -INFINITY;
  if (p == 1) return INFINITY;
  // The negated form also catches NaN, for which every comparison is false.
  if (!(p > 0 && p < 1)) return NAN;

  const double q = p - 0.5;
  // Covers p from 0.075 to 0.925. As 0.425^2 = 0.180625, r runs from 0 at the edge to 0.180625 at
  // the centre.
  if (std::fabs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    const double num =
        ((((((2509.0809287301226727 * r + 33430.575583588128105) * r + 67265.770927008700853) * r +
            45921.953931549871457) * r + 13731.693765509461125) * r + 1971.5909503065514427) * r +
         133.14166789178437745) * r + 3.387132872796366608;
    const double den =
        ((((((5226.495278852545561 * r + 28729.085735721942674) * r + 39307.89580009271061) * r +
            21213.794301586595867) * r + 5394.1960214247511077) * r + 687.1870074920579083) * r +
         42.313330701600911252) * r + 1.0;
    return q * num / den;
  }

  // Works on the smaller tail and restores the sign at the end. For p = 0.975 the tail is 0.025, r
  // is about 1.92, and the polynomials see 0.32.
  double r = std::sqrt(-log(q < 0 ? p : 1 - p));
  double value;
  if (r <= 5) {
    r -= 1.6;
    const double num =
        ((((((7.7454501427834140764e-4 * r + 0.0227238449892691845833) * r + 0.24178072517745061177) * r +
            1.27045825245236838258) * r + 3.64784832476320460504) * r + 5.7694972214606914055) * r +
         4.6303378461565452959) * r + 1.42343711074968357734;
    const double den =
        ((((((1.05075007164441684324e-9 * r + 5.475938084995344946e-4) * r + 0.0151986665636164571966) * r +
            0.14810397642748007459) * r + 0.68976733498510000455) * r + 1.6763848301838038494) * r +
         2.05319162663775882187) * r + 1.0;
    value = num / den;
  } else {
    r -= 5;
    const double num =
        ((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r + 0.0012426609473880784386) * r +
            0.026532189526576123093) * r + 0.29656057182850489123) * r + 1.7848265399172913358) * r +
         5.4637849111641143699) * r + 6.6579046435011037772;
    const double den =
        ((((((2.04426310338993978564e-15 * r + 1.4215117583164458887e-7) * r + 1.8463183175100546818e-5) * r +
            7.868691311456132591e-4) * r + 0.0148753612908506148525) * r + 0.13692988092273580531) * r +
         0.59983220655588793769) * r + 1.0;
    value = num / den;
  }
  return q < 0 ? -value : value;
}

// Evaluates the Stirling series at n > 6, where its ten terms suffice, then steps back to x with
// logGamma(n - 1) = logGamma(n) - log(n - 1).
double logGamma(double x) {
  if (!(x > 0)) return NAN;
  // Without this exit the formula would subtract infinity from infinity and give NaN.
  if (std::isinf(x)) return INFINITY;
  if (x == 1 || x == 2) return 0;
  static constexpr double a[] = {0.08333333333333333,  -0.002777777777777778, 0.0007936507936507937,
                                 -0.0005952380952380952, 0.0008417508417508418, -0.001917526917526918,
                                 0.00641025641025641,  -0.02955065359477124,  0.1796443723688307,
                                 -1.3924322169059};
  double n = x;
  double shift = 0;
  if (x <= 7) {
    // A whole-number shift puts n above 6 and at most 7. For x = 0.5 the shift is 6 and n = 6.5,
    // and the loop below subtracts the logs of 5.5 down to 0.5.
    shift = std::trunc(7 - x);
    n = x + shift;
  }
  // 1/n^2 is evaluated as 1 / (n * n), once.
  const double invN2 = 1 / (n * n);
  double s = a[9];
  for (int i = 8; i >= 0; --i) s = s * invN2 + a[i];
  // The constant is half the logarithm of 2 pi.
  double value = s / n + 0.9189385332046727 + (n - 0.5) * log(n) - n;
  for (double i = 1; i <= shift; ++i) {
    value = value - log(n - 1);
    n = n - 1;
  }
  return value;
}

void requireLittleEndian() {
  const std::uint32_t one = 1;
  // The first byte in memory holds the 1 only when the least significant byte comes first.
  if (bitCast<std::array<unsigned char, 4>>(one)[0] != 1) {
    throw std::runtime_error("dmath: big-endian platforms are not supported");
  }
}

}  // namespace tsy::dmath
