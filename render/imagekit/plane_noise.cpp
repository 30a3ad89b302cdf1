/*
 * Builds noise planes from random draws. Value noise fills a coarse lattice with draws and
 * interpolates smoothly between its points; fractal noise layers such planes with the cell halved
 * per octave and divides by the total amplitude. The number and order of draws are part of the
 * result, so reordering a loop that draws changes the image for a given generator.
 */
#include "render/imagekit/plane_noise.h"

#include <algorithm>
#include <cmath>

#include "engine/base/failure.h"

namespace tsy {

namespace {

// Has slope 0 at t = 0 and 1, so neighbouring cells join without a crease; 0.25 maps to 0.156 and
// 0.5 to itself.
double smoothstep(double t) { return t * t * (3 - 2 * t); }

void requirePlaneSize(int width, int height) {
  // Must run before the sizes are cast to size_t, where a negative value would become huge.
  if (width < 0 || height < 0) throw InternalFault("plane size must not be negative");
}

}  // namespace

Plane valueNoise(RandomGenerator& random, int width, int height, double cell) {
  requirePlaneSize(width, height);
  // NaN and infinity fall back to a cell of 1, as do sizes below 1.
  const double c = std::isfinite(cell) ? std::max(1.0, cell) : 1.0;
  // The extra points keep the right and lower neighbours inside the lattice. Width 9 with cell 4
  // gives 3 + 2 = 5 columns, and the last pixel, x = 8, reads columns 2 and 3.
  const auto gx = static_cast<std::size_t>(std::ceil(width / c)) + 2;
  const auto gy = static_cast<std::size_t>(std::ceil(height / c)) + 2;
  std::vector<double> lattice(gx * gy);
  // Draws the whole lattice row by row, including points that no pixel reads, so the number of
  // draws depends on size and cell alone.
  for (double& v : lattice) v = 2 * random.uniform() - 1;

  Plane plane(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const double fy = y / c;
    const double iy = std::floor(fy);
    const double sy = smoothstep(fy - iy);
    const std::size_t row = static_cast<std::size_t>(iy) * gx;
    for (int x = 0; x < width; ++x) {
      const double fx = x / c;
      const double ix = std::floor(fx);
      const double sx = smoothstep(fx - ix);
      const std::size_t at = row + static_cast<std::size_t>(ix);
      const double top = lattice[at] + (lattice[at + 1] - lattice[at]) * sx;
      const double bottom = lattice[at + gx] + (lattice[at + gx + 1] - lattice[at + gx]) * sx;
      plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          static_cast<float>(top + (bottom - top) * sy);
    }
  }
  return plane;
}

Plane fractalNoise(const std::function<RandomGenerator(int)>& randomFor, int width, int height,
                   const FractalNoiseSettings& settings) {
  requirePlaneSize(width, height);
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<double> sum(size, 0.0);
  double amplitude = 1;
  double amplitudes = 0;
  double cell = settings.cell;
  // A cell of 2 with 5 octaves runs at 2 and 1, then stops at 0.5.
  for (int octave = 0; octave < settings.octaves && cell >= 1; ++octave) {
    // With a generator per octave, adding octaves does not shift the draws of the earlier ones.
    RandomGenerator random = randomFor(octave);
    const Plane layer = valueNoise(random, width, height, cell);
    for (std::size_t i = 0; i < size; ++i) sum[i] += layer[i] * amplitude;
    amplitudes += amplitude;
    amplitude *= settings.gain;
    cell /= 2;
  }
  Plane plane(size, 0.0f);
  // Without an octave the total is 0; skipping the division leaves the plane at zero.
  if (amplitudes != 0) {
    for (std::size_t i = 0; i < size; ++i) plane[i] = static_cast<float>(sum[i] / amplitudes);
  }
  return plane;
}

void addNoise(Plane& plane, RandomGenerator& random, double amplitude) {
  // Returns before drawing, so switched-off noise leaves the generator's state as it was.
  if (!(amplitude > 0)) return;
  for (float& v : plane) v = static_cast<float>(v + amplitude * random.normal());
}

}  // namespace tsy
