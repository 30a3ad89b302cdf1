/*
 * Filters single-channel float planes pixel by pixel, working in double and rounding to float when
 * a pixel is stored. Blur builds a kernel per axis and convolves twice; defocus builds on blur and
 * adds bilinear samples taken on a ring. Functions that take a size first check it against the
 * plane's length, because the index arithmetic after that has no bounds check. The vignettes and
 * the saturation curve change the caller's plane, while the others return one.
 */
#include "render/imagekit/plane_filters.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/base/failure.h"
#include "engine/random/dmath.h"

namespace tsy {

namespace {

// Smallest sigma worth a pass: at 0.05 the neighbour's weight is exp(-200) against 1 at the
// centre, far below float precision.
constexpr double kMinSigma = 0.05;

// Widens before multiplying, so the product is not limited to the range of int. The coordinates
// must already lie inside the plane.
std::size_t index(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// Negative sizes are tested first, since the cast to size_t would turn them into huge values and
// two of them could multiply to a plausible count.
void requirePlane(const Plane& plane, int width, int height) {
  if (width < 0 || height < 0 ||
      plane.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    throw InternalFault("plane holds " + std::to_string(plane.size()) + " values, not " + std::to_string(width) +
                        " x " + std::to_string(height));
  }
}

// One pass of the kernel along x (step 1) or y (step width), indices clamped to the edge.
Plane convolve(const Plane& in, int width, int height, const std::vector<double>& kernel, bool alongX) {
  // The kernel has the odd length 2r + 1, so integer division recovers the radius: 7 weights give
  // r = 3.
  const int r = static_cast<int>(kernel.size() / 2);
  Plane out(in.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double s = 0;
      for (int i = -r; i <= r; ++i) {
        // Clamping repeats the edge pixel. At x = 0 with r = 3, offsets -3 to 0 all read column 0,
        // so the full kernel weight is used and a flat plane stays flat up to the border.
        const int sx = alongX ? std::clamp(x + i, 0, width - 1) : x;
        const int sy = alongX ? y : std::clamp(y + i, 0, height - 1);
        s += kernel[static_cast<std::size_t>(i + r)] * in[index(sx, sy, width)];
      }
      // Goes to a separate plane, because the following pixels still need the unfiltered
      // neighbours.
      out[index(x, y, width)] = static_cast<float>(s);
    }
  }
  return out;
}

// The 12 unit directions of the defocus ring, at angles 2 pi n / 12.
const std::array<std::array<double, 2>, 12>& ringDirections() {
  // Computed on the first call and then shared; C++ makes this initialisation safe between
  // threads.
  static const auto ring = [] {
    std::array<std::array<double, 2>, 12> r{};
    for (int n = 0; n < 12; ++n) {
      const double angle = 2 * dmath::pi * n / 12;
      r[static_cast<std::size_t>(n)] = {dmath::cos(angle), dmath::sin(angle)};
    }
    return r;
  }();
  return ring;
}

}  // namespace

std::vector<double> gaussianKernel(double sigma) {
  // Written as a negated range so that NaN, which fails both comparisons, is rejected as well.
  if (!(sigma > 0 && sigma <= 1e5)) throw InternalFault("gaussianKernel needs 0 < sigma <= 100000");
  // Three sigmas on each side, rounded up: sigma 1.01 gives r = 4 and 9 weights, while sigma 0.1
  // is raised to r = 1 and gives 3.
  const int r = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  std::vector<double> kernel(static_cast<std::size_t>(2 * r + 1));
  double sum = 0;
  for (int i = -r; i <= r; ++i) {
    const double w = dmath::exp(-static_cast<double>(i * i) / (2 * sigma * sigma));
    kernel[static_cast<std::size_t>(i + r)] = w;
    sum += w;
  }
  // Cutting the tails leaves a sum that depends on sigma; dividing by it makes the weights add up
  // to 1, so a blur keeps the overall level.
  for (double& w : kernel) w /= sum;
  return kernel;
}

Plane blur(const Plane& plane, int width, int height, double sigmaX, double sigmaY) {
  requirePlane(plane, width, height);
  Plane out = plane;
  // An empty plane returns before a kernel is built, so its sigmas are not checked.
  if (plane.empty()) return out;
  // A 2D Gaussian splits into a pass along x and one along y, costing two runs of 2r + 1 reads per
  // pixel instead of their square. A NaN sigma fails the comparison and skips its pass.
  if (sigmaX >= kMinSigma) out = convolve(out, width, height, gaussianKernel(sigmaX), true);
  if (sigmaY >= kMinSigma) out = convolve(out, width, height, gaussianKernel(sigmaY), false);
  return out;
}

void centredVignette(Plane& plane, int width, int height, double strength) {
  requirePlane(plane, width, height);
  // The negated test stops NaN as well as zero and negative strengths.
  if (!(strength > 0)) return;
  const double cx = (width - 1) / 2.0;
  const double cy = (height - 1) / 2.0;
  // Squared distance from the centre to a corner. In a 5 x 3 plane it is 4 + 1 = 5, so the middle
  // pixel of the left edge, at squared distance 4, loses 0.8 of the strength.
  const double reach = cx * cx + cy * cy;
  // A single pixel has no reach; k = 1 avoids dividing by zero, and its distance of 0 leaves the
  // value as it is.
  const double k = reach == 0 ? 1 : 1 / reach;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      float& v = plane[index(x, y, width)];
      v = static_cast<float>(v * (1 - strength * d2 * k));
    }
  }
}

void offsetVignette(Plane& plane, int width, int height, double strength, double offsetX, double offsetY,
                    double aspect) {
  requirePlane(plane, width, height);
  if (!(strength > 0) || plane.empty()) return;
  // Offset 0 is the middle. With width 9 and offset 0.3 the centre lies at 8 * 0.8 = 6.4.
  const double cx = (width - 1) * (0.5 + offsetX);
  const double cy = (height - 1) * (0.5 + offsetY);
  // Factor on vertical distances: aspect 1 halves them, and the lower bound of 0.5 keeps the
  // factor from exceeding 2, even for an aspect of -1 or less.
  const double q = 1 / std::max(0.5, 1 + aspect);
  // Distance to the farther edge on each axis, 6.4 rather than 1.6 in the example above. The
  // farthest corner thus has d2 * k = 1, and uy needs the same q as dy below for that to hold.
  const double ux = std::max(std::fabs(cx), std::fabs(width - 1 - cx));
  const double uy = std::max(std::fabs(cy), std::fabs(height - 1 - cy)) * q;
  // A single pixel at the centre has no reach; it keeps its value as in the centred vignette.
  const double reach = ux * ux + uy * uy;
  const double k = reach == 0 ? 1 : 1 / reach;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dy = (y - cy) * q;
      const double d2 = (x - cx) * (x - cx) + dy * dy;
      float& v = plane[index(x, y, width)];
      // Strengths above 1 would take the factor below zero near the far corner; the floor of 0.05
      // holds it positive.
      v = static_cast<float>(v * std::max(0.05, 1 - strength * d2 * k));
    }
  }
}

void exposureSaturation(Plane& plane, double k) {
  // NaN fails v > 0 and becomes 0 too. With k = 2, a value of 0.5 becomes 1 - exp(-1), about
  // 0.632.
  for (float& v : plane) v = v > 0 ? static_cast<float>(1 - dmath::exp(-k * v)) : 0.0f;
}

Plane resample(Plane plane, int width, int height, int newWidth, int newHeight) {
  requirePlane(plane, width, height);
  if (newWidth < 0 || newHeight < 0) throw InternalFault("resample to a negative size");
  // The plane is taken by value, so a caller that moves it in gets the same buffer back without a
  // copy.
  if (newWidth == width && newHeight == height) return plane;
  Plane out(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight));
  // Tested before the empty source: shrinking to nothing is allowed even from an empty plane, but
  // growing from one has no pixel to read and throws.
  if (out.empty()) return out;
  if (plane.empty()) throw InternalFault("resample of an empty plane");

  // Two neighbouring source indices on one axis and the weight t of the higher one.
  struct Tap {
    int lo, hi;
    double t;
  };
  const auto taps = [](int from, int to) {
    std::vector<Tap> result(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i) {
      // Aligns pixel centres, not corners. From 2 to 4 pixels the positions are -0.25, 0.25, 0.75
      // and 1.25, clamped to 0 and 1 at the ends. Shrinking also reads two source pixels per axis,
      // without averaging those in between.
      const double pos = std::clamp((i + 0.5) * from / to - 0.5, 0.0, static_cast<double>(from - 1));
      const int lo = static_cast<int>(std::floor(pos));
      // On the last source pixel hi equals lo, so the read stays inside the plane.
      result[static_cast<std::size_t>(i)] = {lo, std::min(lo + 1, from - 1), pos - lo};
    }
    return result;
  };
  // The taps of a column are the same in all rows, so both axes are worked out once before the
  // loop.
  const std::vector<Tap> xs = taps(width, newWidth);
  const std::vector<Tap> ys = taps(height, newHeight);
  for (int j = 0; j < newHeight; ++j) {
    const Tap& ty = ys[static_cast<std::size_t>(j)];
    for (int i = 0; i < newWidth; ++i) {
      const Tap& tx = xs[static_cast<std::size_t>(i)];
      const double a = plane[index(tx.lo, ty.lo, width)];
      const double b = plane[index(tx.hi, ty.lo, width)];
      const double c = plane[index(tx.lo, ty.hi, width)];
      const double d = plane[index(tx.hi, ty.hi, width)];
      const double top = a + (b - a) * tx.t;
      const double bottom = c + (d - c) * tx.t;
      out[index(i, j, newWidth)] = static_cast<float>(top + (bottom - top) * ty.t);
    }
  }
  return out;
}

double sample(const Plane& plane, int width, int height, double x, double y) {
  requirePlane(plane, width, height);
  if (plane.empty()) return 0;
  // NaN positions read the first pixel rather than an undefined index.
  const double px = std::isnan(x) ? 0 : std::clamp(x, 0.0, static_cast<double>(width - 1));
  const double py = std::isnan(y) ? 0 : std::clamp(y, 0.0, static_cast<double>(height - 1));
  // Whole-number positions fall on pixel centres, so sampling at (1, 1) returns that pixel
  // exactly.
  const int x0 = static_cast<int>(std::floor(px));
  const int y0 = static_cast<int>(std::floor(py));
  const int x1 = std::min(x0 + 1, width - 1);
  const int y1 = std::min(y0 + 1, height - 1);
  const double tx = px - x0;
  const double ty = py - y0;
  // The differences are taken in float here, whereas resample widens to double first, so the two
  // can differ in the last bits for the same position.
  const double top = plane[index(x0, y0, width)] + (plane[index(x1, y0, width)] - plane[index(x0, y0, width)]) * tx;
  const double bottom =
      plane[index(x0, y1, width)] + (plane[index(x1, y1, width)] - plane[index(x0, y1, width)]) * tx;
  return top + (bottom - top) * ty;
}

Plane defocus(const Plane& plane, int width, int height, double amount, double ringWeight) {
  requirePlane(plane, width, height);
  // NaN and infinite amounts return a copy. At 0.12 the core sigma is 0.0528, just above the
  // smallest sigma that blur applies.
  if (!(amount >= 0.12) || !std::isfinite(amount) || plane.empty()) return plane;
  const Plane core = blur(plane, width, height, 0.44 * amount);
  const double w = std::isnan(ringWeight) ? 0 : std::clamp(ringWeight, 0.0, 0.25);
  // Without weight, or with fewer than three pixels on a side, the Gaussian core is the whole
  // result.
  if (w == 0 || width < 3 || height < 3) return core;
  // From 0.75 up the ring reads a plane blurred once more, with a sigma of at least 0.18; below
  // that it reads the core.
  const Plane ring = amount >= 0.75 ? blur(core, width, height, 0.24 * amount) : core;
  const double radius = 1.63 * amount;
  const auto& directions = ringDirections();
  Plane out(plane.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double s = 0;
      // Ring points outside the plane are clamped by sample and read the edge, matching the
      // repeated edges of blur.
      for (const auto& [dx, dy] : directions) s += sample(ring, width, height, x + radius * dx, y + radius * dy);
      // The shares (1 - w) and 12 times w / 12 add up to 1, so flat areas keep their level. For w
      // = 0.1 the core counts 0.9 and a ring sample about 0.0083.
      out[index(x, y, width)] = static_cast<float>((1 - w) * core[index(x, y, width)] + (w / 12) * s);
    }
  }
  return out;
}

}  // namespace tsy
