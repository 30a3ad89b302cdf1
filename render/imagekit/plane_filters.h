// Optics of synthetic images on float planes: Gaussian and defocus blur, vignettes, the
// exposure saturation curve, and bilinear resampling and sampling. exp, sin and cos are the
// deterministic ones, so a seed gives the same pixels on every machine.
#pragma once

#include <vector>

#include "render/imagekit/plane.h"

namespace tsy {

// Normalised weights exp(-i^2 / (2 sigma^2)) for i = -r..r, r = max(1, ceil(3 sigma)).
// sigma must be positive and at most 100,000.
std::vector<double> gaussianKernel(double sigma);

// Separable blur with edge pixels repeated; a sigma below 0.05 skips its pass. Always a new plane.
Plane blur(const Plane& plane, int width, int height, double sigmaX, double sigmaY);
inline Plane blur(const Plane& plane, int width, int height, double sigma) {
  return blur(plane, width, height, sigma, sigma);
}

// In place: darkens towards the corners by 1 - s * r^2 / r_corner^2; nothing for s <= 0.
void centredVignette(Plane& plane, int width, int height, double strength);

// In place: a vignette whose centre is offset by fractions of the plane and whose vertical
// falloff is scaled by aspect; never darker than 0.05 of the value. Nothing for s <= 0.
void offsetVignette(Plane& plane, int width, int height, double strength, double offsetX = 0, double offsetY = 0,
                    double aspect = 0);

// In place: v becomes 1 - exp(-k v) for v > 0, else 0.
void exposureSaturation(Plane& plane, double k);

// Bilinear resampling to newWidth x newHeight at pixel centres; the plane itself when the size is unchanged.
Plane resample(Plane plane, int width, int height, int newWidth, int newHeight);

// Bilinear value at a real position, clamped to the plane; 0 for an empty plane.
double sample(const Plane& plane, int width, int height, double x, double y);

// Out-of-focus blur of amount d: a Gaussian core plus a ring of 12 samples at radius 1.63 d
// weighted by ringWeight (clamped to 0-0.25). A copy for d < 0.12.
Plane defocus(const Plane& plane, int width, int height, double amount, double ringWeight = 0.075);

}  // namespace tsy
