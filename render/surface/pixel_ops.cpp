/*
 * Paints shapes into a float RGB view, either by setting pixels or by blending towards a colour.
 * The shape functions first turn real bounds into clipped integer ranges with pixelSpan, so their
 * inner loops can write without testing each pixel. The ring and the dot derive a blend weight
 * from the distance to the pixel centre, while thickPolyline builds its line from many small
 * fillRectangle calls. No state is kept between calls, so later shapes simply paint over earlier
 * ones.
 */
#include "render/surface/pixel_ops.h"

#include <algorithm>
#include <cmath>

#include "engine/text/number_text.h"

namespace tsy {
namespace {

// Pixel range [first, last) of the integers i with lo <= i < hi, within [0, size).
// NaN bounds give an empty range; huge ones are clamped before any conversion to int.
struct Span {
  int first;
  int last;
};
Span pixelSpan(double lo, double hi, int size) {
  if (!(lo == lo) || !(hi == hi)) return {0, 0};
  // For an integer i, i >= lo equals i >= ceil(lo) and i < hi equals i < ceil(hi). Bounds 1.5 and
  // 3 thus give [2, 3), the single pixel 2. Reversed bounds give first >= last, and the callers'
  // loops do not run.
  double a = std::ceil(lo);
  double b = std::ceil(hi);
  // The clamp must come before the casts, as converting a double beyond the range of int is
  // undefined. It also needs size >= 0.
  a = std::clamp(a, 0.0, static_cast<double>(size));
  b = std::clamp(b, 0.0, static_cast<double>(size));
  return {static_cast<int>(a), static_cast<int>(b)};
}

void setPixel(float* p, const Rgb& c) {
  p[0] = static_cast<float>(c[0]);
  p[1] = static_cast<float>(c[1]);
  p[2] = static_cast<float>(c[2]);
}

void blendAt(float* p, const Rgb& c, double w) {
  // The weight is not clamped here; ring and rimmedDot cap theirs at 1 so that a blend cannot
  // overshoot the colour.
  for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(p[k] + (c[k] - p[k]) * w);
}

bool finite(double v) { return std::isfinite(v); }

}  // namespace

void blendPixel(const FloatImageView& image, int x, int y, const Rgb& colour, double weight) {
  if (!image.contains(x, y)) return;
  blendAt(image.at(x, y), colour, weight);
}

void fillRectangle(const FloatImageView& image, double x0, double y0, double x1, double y1,
                   const Rgb& colour) {
  const Span xs = pixelSpan(x0, x1, image.width);
  const Span ys = pixelSpan(y0, y1, image.height);
  for (int y = ys.first; y < ys.last; ++y) {
    for (int x = xs.first; x < xs.last; ++x) setPixel(image.at(x, y), colour);
  }
}

void alphaRectangle(const FloatImageView& image, double x0, double y0, double x1, double y1,
                    const Rgb& colour, double alpha) {
  // Rounding outwards takes in partly covered pixels, and they get the full alpha, not a share by
  // area: 1.5 to 2.2 paints columns 1 and 2 alike.
  const Span xs = pixelSpan(std::floor(x0), std::ceil(x1), image.width);
  const Span ys = pixelSpan(std::floor(y0), std::ceil(y1), image.height);
  const bool opaque = alpha >= 0.999;
  for (int y = ys.first; y < ys.last; ++y) {
    for (int x = xs.first; x < xs.last; ++x) {
      if (opaque) {
        setPixel(image.at(x, y), colour);
      } else {
        blendAt(image.at(x, y), colour, alpha);
      }
    }
  }
}

void ring(const FloatImageView& image, double cx, double cy, double radius, double lineWidth,
          const Rgb& colour) {
  if (!finite(cx) || !finite(cy) || !finite(radius) || !finite(lineWidth)) return;
  // Coverage ends at radius + lineWidth / 2 + 0.5, so this bound leaves half a pixel to spare and
  // cuts off nothing visible.
  const double reach = radius + lineWidth / 2 + 1;
  if (!(reach > 0)) return;
  const Span xs = pixelSpan(std::floor(cx - reach), std::ceil(cx + reach) + 1, image.width);
  const Span ys = pixelSpan(std::floor(cy - reach), std::ceil(cy + reach) + 1, image.height);
  for (int y = ys.first; y < ys.last; ++y) {
    for (int x = xs.first; x < xs.last; ++x) {
      const double dx = x + 0.5 - cx;
      const double dy = y + 0.5 - cy;
      const double dist = std::sqrt(dx * dx + dy * dy);
      if (dist > reach) continue;
      // Coverage falls by 1 per pixel of distance from the circle and is half at the edge of the
      // line. With radius 3 and width 1, a centre 3.5355 away gets 1 - 0.5355 = 0.4645.
      const double coverage = lineWidth / 2 + 0.5 - std::fabs(dist - radius);
      if (coverage > 0) blendAt(image.at(x, y), colour, std::min(coverage, 1.0));
    }
  }
}

void rimmedDot(const FloatImageView& image, double cx, double cy, double r, const Rgb& colour) {
  if (!finite(cx) || !finite(cy) || !finite(r)) return;
  static constexpr Rgb kRim = {0.04, 0.04, 0.04};
  const double reach = r + 2;
  if (!(reach > 0)) return;
  const Span xs = pixelSpan(std::floor(cx - reach), std::ceil(cx + reach) + 1, image.width);
  const Span ys = pixelSpan(std::floor(cy - reach), std::ceil(cy + reach) + 1, image.height);
  for (int y = ys.first; y < ys.last; ++y) {
    for (int x = xs.first; x < xs.last; ++x) {
      const double dx = x + 0.5 - cx;
      const double dy = y + 0.5 - cy;
      const double dist = std::sqrt(dx * dx + dy * dy);
      float* p = image.at(x, y);
      // The rim is a full disc that fades out between r + 0.5 and r + 1.5. It has to be blended
      // before the body, which then covers all but its outer band.
      const double rim = r + 1.5 - dist;
      if (rim > 0) blendAt(p, kRim, std::min(rim, 1.0));
      const double body = r + 0.5 - dist;
      if (body > 0) blendAt(p, colour, std::min(body, 1.0));
    }
  }
}

void thickPolyline(const FloatImageView& image, std::span<const double> xs,
                   std::span<const double> ys, double width, const Rgb& colour) {
  // Surplus values in the longer span are ignored, and fewer than two points draw nothing.
  const std::size_t n = std::min(xs.size(), ys.size());
  if (!finite(width)) return;
  const double half = width / 2;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double x0 = xs[i];
    const double y0 = ys[i];
    const double dx = xs[i + 1] - x0;
    const double dy = ys[i + 1] - y0;
    // A non-finite vertex drops both segments that touch it and leaves a gap; the rest of the line
    // is still drawn.
    if (!finite(x0) || !finite(y0) || !finite(dx) || !finite(dy)) continue;
    // A segment far longer than any image would only stamp outside it; cap the step count.
    const double longest = std::max(std::fabs(dx), std::fabs(dy));
    // Steps follow the longer axis, so dx = 4, dy = 0 gives 4 steps and 5 stamps, both ends
    // included. The minimum of 1 avoids dividing by zero when two points coincide, and the cap
    // keeps the cast to int in range.
    const double steps = std::max(1.0, std::ceil(std::min(longest, 1e7)));
    const int count = static_cast<int>(steps);
    for (int j = 0; j <= count; ++j) {
      const double x = x0 + dx * j / steps;
      const double y = y0 + dy * j / steps;
      const double ax = roundHalfUp(x - half);
      const double ay = roundHalfUp(y - half);
      // Each stamp is at least one pixel wide: at x = 3 with width 0.2 both edges round to 3, and
      // the end is raised to 4.
      const double bx = std::max(roundHalfUp(x + half), ax + 1);
      const double by = std::max(roundHalfUp(y + half), ay + 1);
      fillRectangle(image, ax, ay, bx, by, colour);
    }
  }
}

}  // namespace tsy
