// Value axes of charts: padded ranges, nice and decade tick positions, and tick label text.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tsy {

// A tick at a data value with the text printed beside it.
struct AxisTick {
  double value = 0;
  std::string label{};
};

// One axis of a chart: data values at its ends and how it is scaled.
struct Axis {
  double min = 0;
  double max = 1;
  std::optional<std::string> title{};
  bool log = false;       // then min and max are positive
  bool reversed = false;  // runs from max to min
  std::optional<std::vector<AxisTick>> ticks{};  // explicit ticks instead of generated ones
};

// How axisRange widens a data range.
struct AxisRangeOptions {
  bool log = false;
  std::optional<std::string> title{};
  double pad = 0.05;  // share of the span added at each end (linear axes)
  bool zero = false;  // start at 0 when the data are not negative
};

// The axis for data from min to max: an empty span becomes min..min+1, a linear axis is
// padded at both ends (or starts at 0 with zero). A log axis keeps its ends, except that a
// non-positive end cannot be drawn: then it becomes 1..10 when max is not positive either,
// else min = max / 100 (axisRangeOf says how many values that leaves off).
Axis axisRange(double min, double max, const AxisRangeOptions& options = {});

// An axis fitted to data values, with the count of values it cannot show (on a log axis,
// the zero and negative ones; non-finite values are never counted or shown).
struct AxisFit {
  Axis axis;
  std::size_t leftOff = 0;
};
AxisFit axisRangeOf(std::span<const double> values, const AxisRangeOptions& options = {});

// The note beside a figure whose log axis left off zero or negative values.
std::string logLeftOffNote(std::size_t count);

// Tick values with the decimals their labels need.
struct NiceTicks {
  std::vector<double> ticks;
  int decimals = 0;
};

// Multiples of a 1-2-5 step covering lo..hi (about count of them, at most 40). Each tick is
// the double nearest to its decimal value, so even a range of 1e-7 keeps distinct ticks.
// Non-finite ends give no ticks.
NiceTicks niceTicks(double lo, double hi, int count = 5);

// Powers of ten from lo to hi (lo > 0), at most 20; empty when lo is not positive or not a
// number. Always terminates.
std::vector<double> decadeTicks(double lo, double hi);

// Tick text: scientific (1.2e5, 2.5e-4) from 100000 up and below 0.001, else fixed with the
// given decimals; negative values carry U+2212, never an ASCII hyphen.
std::string tickLabel(double value, int decimals);

// Decimals of a decade tick's label: for v < 1 the digits its shortest form needs (at
// most 6), else 0.
int decadeTickDecimals(double value);

// The ticks of an axis: explicit ticks that lie on it, decades on a log axis, nice ticks
// otherwise, each with its label.
std::vector<AxisTick> axisTicks(const Axis& axis);

// digits * 10^exponent, correctly rounded when digits is an integer below 2^53 and
// |exponent| <= 22.
double decimalValue(double digits, int exponent);

// The k with 10^k <= value < 10^(k+1) for a positive finite value (comparing with the
// doubles nearest to the powers of ten).
int decadeExponent(double value);

}  // namespace tsy
