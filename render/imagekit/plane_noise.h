// Texture for synthetic images: value noise, its fractal sum, and additive Gaussian noise,
// every draw taken from the generator the caller passes in.
#pragma once

#include <functional>

#include "engine/random/random_generator.h"
#include "render/imagekit/plane.h"

namespace tsy {

// Smoothly interpolated lattice noise with cell size max(1, cell); values in (-1, 1).
Plane valueNoise(RandomGenerator& random, int width, int height, double cell);

// Settings of fractalNoise.
struct FractalNoiseSettings {
  double cell = 16;  // cell size of the first octave, halved per octave while at least 1
  int octaves = 4;
  double gain = 0.5;  // amplitude factor per octave
};

// Amplitude-weighted mean of value-noise octaves; octave l draws from randomFor(l).
// A plane of zeros when no octave applies (octaves < 1 or cell < 1).
Plane fractalNoise(const std::function<RandomGenerator(int)>& randomFor, int width, int height,
                   const FractalNoiseSettings& settings);

// In place: each value += amplitude x one normal draw, in index order; nothing for amplitude <= 0.
void addNoise(Plane& plane, RandomGenerator& random, double amplitude);

}  // namespace tsy
