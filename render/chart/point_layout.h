// Where the points and shapes of a group chart go: kernel densities for violins, Tukey
// whiskers, the beeswarm, deterministic jitters and the thinning of large groups.
// Every y here is in panel px; offsets are horizontal px from a slot centre.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tsy {

// A density curve over an even grid of y positions, scaled to a maximum of 1.
struct KernelDensity {
  std::vector<double> ys;
  std::vector<double> density;
};

// Gaussian kernel density of the finite ys on gridPoints (at least 16) linearly binned
// points; q1 and q3 are the mapped quartiles. Equal values give the small diamond
// [y - 3.5, y, y + 3.5] with density [0.25, 1, 0.25]; no finite value gives an empty curve.
KernelDensity kernelDensity(std::span<const double> ys, double q1, double q3, int gridPoints = 56);

// The density at y by linear interpolation, clamped to the end values; 1 for a grid
// without span, 0 for an empty curve.
double densityAt(const KernelDensity& kde, double y);

// Smallest and largest finite values within the Tukey fences (q1 - 1.5 IQR, q3 + 1.5 IQR);
// q1 and q3 when none lies inside.
struct WhiskerRange {
  double low;
  double high;
};
WhiskerRange whiskerRange(std::span<const double> values, double q1, double q3);

// Offsets that keep circles of the radius apart (2.1 radius) by trying 0, +d, -d, +2d, ...
// (d = 1.15 radius, up to 60 tries, never beyond maxOffset), visiting ys from the bottom
// of the value range up. A point that finds no room keeps the last offset it tried.
std::vector<double> beeswarm(std::span<const double> ys, double radius, double maxOffset);

// At most limit indexes of the finite values, ascending: all of them when few enough,
// else the flagged ones first and then evenly spaced ranks of the value order.
std::vector<std::size_t> pointSubsample(std::span<const double> values, const std::vector<bool>& flags,
                                        std::size_t limit = 250);

// At most limit pair indexes (of the shorter list), ascending, spread evenly over the
// order of a + b (then a - b, then index).
std::vector<std::size_t> pairedSubsample(std::span<const double> a, std::span<const double> b,
                                         std::size_t limit = 250);

// Golden-ratio jitter scaled by the density at each y: the same points always land alike.
std::vector<double> densityJitter(std::span<const double> ys, const KernelDensity& kde, double halfWidth,
                                  std::size_t group);

// Golden-ratio jitter within +-halfWidth around centre, for the rain of a raincloud.
std::vector<double> slotJitter(std::span<const double> ys, double centre, double halfWidth, std::size_t group);

}  // namespace tsy
