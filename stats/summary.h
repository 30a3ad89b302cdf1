// Descriptive summaries of one group: mean, spread, quartiles and the 95 % interval of the mean,
// plus the NaN-safe ordering every sort and rank in the statistics code uses.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tsy::stats {

// The descriptive record every table and chart uses; NaN marks what n cannot support.
struct GroupSummary {
  std::size_t n = 0;
  double mean;
  double sd;      // divisor n - 1
  double sem;     // sd / sqrt(n)
  double ci95;    // half-width of the 95 % interval of the mean
  double min;
  double max;
  double median;
  double q1;
  double q3;
};

// Strict weak order with NaN after every number (and equal to another NaN), so std::sort stays
// defined on data with missing values.
inline bool orderedBefore(double a, double b) {
  if (a != a) return false;  // NaN is never before anything
  if (b != b) return true;
  return a < b;
}

// An ascending copy, NaN last; the input is never reordered.
std::vector<double> sortedCopy(std::span<const double> values);

// Linear interpolation between order statistics at h = (n - 1) q (R's type 7);
// NaN for an empty array or q outside [0, 1].
double quantileSorted(std::span<const double> sorted, double q);

// Plain left-to-right sum divided by n; NaN when empty.
double mean(std::span<const double> values);

// Sum of squared deviations from the given mean, divided by n - 1; NaN for fewer than 2 values.
double sampleVariance(std::span<const double> values, double mean);

// The summary of a group. A NaN among the values makes every field but n NaN.
GroupSummary summarize(std::span<const double> values);

}  // namespace tsy::stats
