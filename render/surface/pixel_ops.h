// Drawing on float RGB images: fills, alpha blends, anti-aliased rings and dots, thick
// polylines. Every operation clips to the image; nothing is written outside it.
#pragma once

#include <span>

#include "render/surface/float_image.h"

namespace tsy {

// c <- c + (colour - c) * weight for the pixel at (x, y), if it lies inside the image.
void blendPixel(const FloatImageView& image, int x, int y, const Rgb& colour, double weight);

// Sets every pixel with x0 <= x < x1 and y0 <= y < y1.
void fillRectangle(const FloatImageView& image, double x0, double y0, double x1, double y1,
                   const Rgb& colour);

// The same over floor(x0)..ceil(x1), floor(y0)..ceil(y1), blending with weight alpha
// (alpha >= 0.999 sets instead).
void alphaRectangle(const FloatImageView& image, double x0, double y0, double x1, double y1,
                    const Rgb& colour, double alpha);

// An anti-aliased circle outline of the given radius and line width.
void ring(const FloatImageView& image, double cx, double cy, double radius, double lineWidth,
          const Rgb& colour);

// A filled anti-aliased dot of radius r with a one-pixel near-black rim.
void rimmedDot(const FloatImageView& image, double cx, double cy, double r, const Rgb& colour);

// A polyline stamped with squares of the given width at unit steps along each segment.
void thickPolyline(const FloatImageView& image, std::span<const double> xs,
                   std::span<const double> ys, double width, const Rgb& colour);

// Pixels are sampled at their centres (x + 0.5, y + 0.5) by ring and rimmedDot.

}  // namespace tsy
