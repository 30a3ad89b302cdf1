/*
 * Turns data ranges into axes and axes into labelled ticks. axisRangeOf scans the values and hands
 * their extremes to axisRange, which repairs unusable ends before padding. axisTicks then filters
 * explicit ticks, or takes positions from decadeTicks or niceTicks and formats them with
 * tickLabel. Both generators build positions through decimalValue and find their scale with
 * decadeExponent, so a change in either of these two shifts ticks and labels alike.
 */
#include "render/chart/axis_ticks.h"

#include <algorithm>
#include <cmath>

#include "engine/text/number_text.h"

namespace tsy {
namespace {

// Powers of ten up to 10^22 are exact doubles, so one multiplication or division by an entry
// rounds only once.
constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr const char* kMinusSign = "\xE2\x88\x92";  // U+2212

// hi for an empty span: lo + 1, or a relative step where lo + 1 rounds back to lo.
double widenedHigh(double lo) {
  double hi = lo + 1;
  if (hi > lo) return hi;
  // At 1e17 adding 1 changes nothing, so the end moves by about 9e4 instead.
  return lo + std::fabs(lo) * 0x1p-40;
}

}  // namespace

double decimalValue(double digits, int exponent) {
  if (exponent >= 0) {
    // Stops once digits overflows; the min below then keeps the table index in range.
    while (exponent > 22 && std::isfinite(digits)) {
      digits *= 1e22;
      exponent -= 22;
    }
    return digits * kPow10[std::min(exponent, 22)];
  }
  while (exponent < -22 && digits != 0) {
    digits /= 1e22;
    exponent += 22;
  }
  // Divides by the exact 10^4 instead of multiplying by an inexact 10^-4, which makes 3 and -4
  // give the double nearest to 0.0003.
  return digits / kPow10[std::min(-exponent, 22)];
}

int decadeExponent(double value) {
  int e2 = 0;
  std::frexp(value, &e2);
  // The factor is log10(2). For 1000, e2 is 10, so 9 * 0.301 = 2.7 floors to 2, and the second
  // loop raises it to 3.
  int k = static_cast<int>(std::floor((e2 - 1) * 0.30102999566398120));
  // The estimate is off by at most one; the loops are bounded for safety all the same.
  for (int i = 0; i < 4 && decimalValue(1, k) > value; ++i) --k;
  for (int i = 0; i < 4 && decimalValue(1, k + 1) <= value; ++i) ++k;
  return k;
}

Axis axisRange(double min, double max, const AxisRangeOptions& options) {
  if (!std::isfinite(min) && !std::isfinite(max)) {
    min = 0;
    max = 1;
  } else if (!std::isfinite(min)) {
    min = max;
  } else if (!std::isfinite(max)) {
    max = min;
  }
  // Reversed ends count as an empty span too: 3 and 1 become 3..4.
  if (!(max > min)) max = widenedHigh(min);
  Axis axis;
  axis.title = options.title;
  if (options.log) {
    axis.log = true;
    if (!(max > 0)) {
      min = 1;
      max = 10;
    } else if (!(min > 0)) {
      min = max / 100;
    }
    axis.min = min;
    axis.max = max;
    return axis;
  }
  double pad = (max - min) * options.pad;
  // The span of -1e308..1e308 overflows to infinity; without padding the ends stay finite.
  if (!std::isfinite(pad)) pad = 0;
  axis.min = options.zero && min >= 0 ? 0 : min - pad;
  axis.max = max + pad;
  return axis;
}

AxisFit axisRangeOf(std::span<const double> values, const AxisRangeOptions& options) {
  double lo = INFINITY, hi = -INFINITY;
  std::size_t leftOff = 0;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    if (options.log && !(v > 0)) {
      ++leftOff;
      continue;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  AxisFit fit;
  fit.leftOff = leftOff;
  // The starting infinities are still in place only when no value was usable.
  if (lo > hi) {
    fit.axis = axisRange(options.log ? 1 : 0, options.log ? 10 : 1, options);
  } else {
    fit.axis = axisRange(lo, hi, options);
  }
  return fit;
}

std::string logLeftOffNote(std::size_t count) {
  return "对数轴上没有 0 和负数，已略去 " + std::to_string(count) + " 个这样的值";
}

NiceTicks niceTicks(double lo, double hi, int count) {
  NiceTicks out;
  if (!std::isfinite(lo) || !std::isfinite(hi)) return out;
  if (count < 1) count = 1;
  if (!(hi > lo)) hi = widenedHigh(lo);
  // For 0..7 the raw step is 1.4, so k is 0, q is 1.4 and the step rounds up to 2, giving 0, 2, 4,
  // 6.
  double r = (hi - lo) / count;
  // When the span overflows, dividing each end first keeps the step finite.
  if (!std::isfinite(r)) r = hi / count - lo / count;
  int k = decadeExponent(r);
  double q = r / decimalValue(1, k);
  double mantissa = 1;
  int exponent = k;
  if (q > 5) {
    exponent = k + 1;
  } else if (q > 2) {
    mantissa = 5;
  } else if (q > 1) {
    mantissa = 2;
  }
  // 0..0.0003 has a raw step of 6e-5: k is -5, q above 5 lifts the step to 1e-4, and 5 - 1 = 4
  // decimals remain.
  out.decimals = std::clamp(-k - (q > 5 ? 1 : 0), 0, 6);
  double step = decimalValue(mantissa, exponent);
  // The slack of 1e-9 steps keeps an end that is a multiple of the step when the division lands
  // slightly beside the whole number.
  double first = std::ceil(lo / step - 1e-9);
  double last = std::floor(hi / step + 1e-9);
  // Building each tick from its decimal digits keeps ticks exact and distinct at any scale;
  // the duplicate check covers the indexes beyond 2^53 that doubles cannot step through.
  for (int i = 0; i < 40 && first + i <= last; ++i) {
    double v = decimalValue((first + i) * mantissa, exponent);
    if (v == 0) v = 0;  // no negative zero
    if (out.ticks.empty() || v > out.ticks.back()) out.ticks.push_back(v);
  }
  return out;
}

std::vector<double> decadeTicks(double lo, double hi) {
  std::vector<double> out;
  if (!(lo > 0) || std::isnan(hi) || lo == INFINITY) return out;
  // The relative slack admits a power of ten that an end misses only by rounding.
  const double from = lo * 0.9999999;
  const double to = hi * 1.0000001;
  // For lo above 1 the scan still begins at 10^0; powers below lo are skipped without counting
  // towards the 20. Stopping at 308 keeps ticks finite when hi is infinite.
  for (int k = std::min(0, decadeExponent(lo)); k <= 308 && out.size() < 20; ++k) {
    double p = decimalValue(1, k);
    if (p > to) break;
    if (p >= from) out.push_back(p);
  }
  return out;
}

std::string tickLabel(double value, int decimals) {
  if (!std::isfinite(value)) return numberText(value);
  double a = std::fabs(value);
  std::string out;
  if (a >= 100000 || (value != 0 && a < 0.001)) {
    int e = decadeExponent(a);
    // Multiplying by an exact power avoids dividing by an inexact one; below 10^-22 the table has
    // no entry, so decimalValue takes over.
    double m = e >= 0 ? a / decimalValue(1, e) : (e >= -22 ? a * kPow10[-e] : a / decimalValue(1, e));
    double rounded = roundHalfUp(m * 10) / 10;
    // 999999 has the mantissa 9.99999, which rounds to 10 and must carry over to read 1e6.
    if (rounded >= 10) {
      rounded = 1;
      ++e;
    }
    if (value < 0) out = kMinusSign;
    out += numberText(rounded);
    out += 'e';
    out += std::to_string(e);
    return out;
  }
  out = fixedText(value, decimals);
  if (auto dash = out.find('-'); dash != std::string::npos) out.replace(dash, 1, kMinusSign);
  return out;
}

int decadeTickDecimals(double value) {
  if (!(value < 1)) return 0;
  // The two characters taken off are the leading "0.": "0.01" has four, so 2 decimals.
  int chars = static_cast<int>(numberText(value).size());
  return std::clamp(chars - 2, 0, 6);
}

std::vector<AxisTick> axisTicks(const Axis& axis) {
  std::vector<AxisTick> out;
  if (axis.ticks) {
    double lo = std::min(axis.min, axis.max), hi = std::max(axis.min, axis.max);
    for (const AxisTick& tick : *axis.ticks)
      if (tick.value >= lo - 1e-9 && tick.value <= hi + 1e-9) out.push_back(tick);
    return out;
  }
  if (axis.log) {
    for (double v : decadeTicks(axis.min, axis.max)) out.push_back({v, tickLabel(v, decadeTickDecimals(v))});
    return out;
  }
  NiceTicks nice = niceTicks(axis.min, axis.max);
  for (double v : nice.ticks) out.push_back({v, tickLabel(v, nice.decimals)});
  return out;
}

}  // namespace tsy
