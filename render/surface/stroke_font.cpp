/*
 * Draws short labels by taking, for each pixel centre near a glyph, the distance to the glyph's
 * centre lines and painting where it is small enough. Glyphs are segments and elliptical arcs in
 * em, with y pointing down from the glyph top. Measuring and drawing walk the text alike, through
 * decodeUtf8 and findGlyph, and advance by the same width plus spacing, so a measured label
 * matches the pen's path. The glyph table is constant and nothing is kept between calls.
 */
#include "render/surface/stroke_font.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/text/utf16.h"

namespace tsy {
namespace {

// A segment (x1, y1, x2, y2) or an elliptical arc (cx, cy, rx, ry, a0, a1), in em.
struct Stroke {
  bool arc;
  double p[6];
};

Stroke seg(double x1, double y1, double x2, double y2) { return {false, {x1, y1, x2, y2, 0, 0}}; }
// a0 and a1 are in turns, clockwise from the right; a1 may pass 1 so that an arc can run through
// the rightmost point.
Stroke arc(double cx, double cy, double rx, double ry, double a0, double a1) {
  return {true, {cx, cy, rx, ry, a0, a1}};
}

struct Glyph {
  char32_t ch;
  double adv;
  // Must match the strokes listed: too low drops strokes, too high adds zeroed ones that paint a
  // dot at the glyph's origin.
  int count;
  Stroke strokes[5];
};

// The table holds the micro sign U+00B5; the Greek letter U+03BC finds no glyph.
const Glyph kGlyphs[] = {
    {U'0', 0.62, 1, {arc(0.31, 0.39, 0.21, 0.37, 0, 1)}},
    {U'1', 0.46, 2, {seg(0.13, 0.16, 0.27, 0.03), seg(0.27, 0.03, 0.27, 0.76)}},
    {U'2', 0.60, 3,
     {arc(0.30, 0.22, 0.20, 0.19, 0.54, 1.12), seg(0.45, 0.35, 0.10, 0.76),
      seg(0.10, 0.76, 0.51, 0.76)}},
    {U'3', 0.60, 2, {arc(0.29, 0.20, 0.19, 0.17, 0.56, 1.25), arc(0.30, 0.57, 0.21, 0.19, 0.75, 1.44)}},
    {U'4', 0.62, 3,
     {seg(0.39, 0.03, 0.09, 0.54), seg(0.09, 0.54, 0.53, 0.54), seg(0.39, 0.03, 0.39, 0.76)}},
    {U'5', 0.60, 3,
     {seg(0.48, 0.03, 0.13, 0.03), seg(0.13, 0.03, 0.11, 0.37),
      arc(0.29, 0.55, 0.21, 0.21, 0.62, 1.43)}},
    {U'6', 0.62, 2, {arc(0.31, 0.54, 0.21, 0.22, 0, 1), arc(0.33, 0.41, 0.23, 0.38, 0.48, 0.86)}},
    {U'7', 0.58, 2, {seg(0.08, 0.03, 0.50, 0.03), seg(0.50, 0.03, 0.21, 0.76)}},
    {U'8', 0.62, 2, {arc(0.31, 0.20, 0.18, 0.17, 0, 1), arc(0.31, 0.56, 0.21, 0.20, 0, 1)}},
    {U'9', 0.62, 2, {arc(0.31, 0.25, 0.21, 0.22, 0, 1), arc(0.29, 0.38, 0.23, 0.38, 0.98, 1.36)}},
    {U'.', 0.28, 1, {seg(0.14, 0.73, 0.14, 0.75)}},
    {U' ', 0.30, 0, {}},
    {U'\u00B5', 0.64, 3,
     {seg(0.12, 0.24, 0.12, 0.96), arc(0.29, 0.58, 0.17, 0.18, 0, 0.5), seg(0.46, 0.24, 0.46, 0.76)}},
    {U'm', 0.86, 5,
     {seg(0.10, 0.24, 0.10, 0.76), arc(0.26, 0.39, 0.16, 0.15, 0.5, 1), seg(0.42, 0.39, 0.42, 0.76),
      arc(0.58, 0.39, 0.16, 0.15, 0.5, 1), seg(0.74, 0.39, 0.74, 0.76)}},
};

constexpr double kSpacing = 0.08;

const Glyph* findGlyph(char32_t ch) {
  for (const Glyph& g : kGlyphs) {
    if (g.ch == ch) return &g;
  }
  return nullptr;
}

double hypot2(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

double segmentDistance(const double* p, double u, double v) {
  const double dx = p[2] - p[0];
  const double dy = p[3] - p[1];
  const double len2 = dx * dx + dy * dy;
  if (len2 < 1e-9) return hypot2(u - p[0], v - p[1]);
  // Clamping measures to the nearer end outside the segment, which gives round caps and turns the
  // 0.02 em stroke of "." into a dot.
  const double t = std::clamp(((u - p[0]) * dx + (v - p[1]) * dy) / len2, 0.0, 1.0);
  return hypot2(u - (p[0] + t * dx), v - (p[1] + t * dy));
}

// The point of the ellipse at pseudo-angle t (turns along the unit diamond, 0 = right,
// 0.25 = down), projected onto the ellipse.
void arcEnd(const double* p, double t, double& ex, double& ey) {
  // Drops whole turns, then scales to quadrants. The arc of "2" ends at 1.12: s = 0.48, (dx, dy) =
  // (0.52, 0.48), giving about (0.447, 0.349), where its diagonal begins.
  const double s = (t - std::floor(t)) * 4;
  double dx;
  double dy;
  if (s < 1) {
    dx = 1 - s;
    dy = s;
  } else if (s < 2) {
    dx = 1 - s;
    dy = 2 - s;
  } else if (s < 3) {
    dx = s - 3;
    dy = 2 - s;
  } else {
    dx = s - 3;
    dy = s - 4;
  }
  // |dx| + |dy| is 1, so len is at least 0.7 and the divisions hold.
  const double len = hypot2(dx, dy);
  ex = p[0] + dx / len * p[2];
  ey = p[1] + dy / len * p[3];
}

double arcDistance(const double* p, double u, double v) {
  const double cx = p[0];
  const double cy = p[1];
  const double rx = p[2];
  const double ry = p[3];
  const double a0 = p[4];
  const double a1 = p[5];
  const double dx = u - cx;
  const double dy = v - cy;
  const double nx = dx / rx;
  const double ny = dy / ry;
  const double r = hypot2(nx, ny);
  // The centre has no direction, and both r and s would divide by zero below.
  if (r < 1e-6) return std::min(rx, ry);
  const double s = std::fabs(nx) + std::fabs(ny);
  double q;
  // Inverse of the quadrant mapping in arcEnd; the two must change together or arcs end in the
  // wrong place.
  if (nx >= 0) {
    q = ny >= 0 ? ny / s : 4 + ny / s;
  } else {
    q = 2 - ny / s;
  }
  q *= 0.25;
  // q lies in 0..1, so q + 1 is tried as well for arcs that run past one turn.
  if (a1 - a0 >= 0.999 || (q >= a0 && q <= a1) || (q + 1 >= a0 && q + 1 <= a1)) {
    // Measured along the ray from the centre: dividing by r lands on the ellipse.
    return hypot2(dx - dx / r, dy - dy / r);
  }
  // Beyond the arc's range the nearer end counts, giving round caps like those of segments.
  double ex;
  double ey;
  arcEnd(p, a0, ex, ey);
  const double d0 = hypot2(u - ex, v - ey);
  arcEnd(p, a1, ex, ey);
  const double d1 = hypot2(u - ex, v - ey);
  return std::min(d0, d1);
}

double glyphDistance(const Glyph& g, double u, double v) {
  double best = INFINITY;
  for (int i = 0; i < g.count; ++i) {
    const Stroke& s = g.strokes[i];
    best = std::min(best, s.arc ? arcDistance(s.p, u, v) : segmentDistance(s.p, u, v));
  }
  return best;
}

// Clamps a pixel coordinate before it becomes an int.
int pixelIndex(double v, int lo, int hi) {
  return static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

void blend(float* px, const Rgb& c, double w) {
  for (int k = 0; k < 3; ++k) px[k] = static_cast<float>(px[k] + (c[k] - px[k]) * w);
}

}  // namespace

std::optional<double> strokeGlyphDistance(char32_t ch, double u, double v) {
  const Glyph* g = findGlyph(ch);
  // A space has no strokes; without this check its distance would be infinite.
  if (g == nullptr || g->count == 0) return std::nullopt;
  return glyphDistance(*g, u, v);
}

StrokeTextSize strokeFontMeasure(std::string_view text, double size) {
  double sum = 0;
  int n = 0;
  // The loop has no step of its own: decodeUtf8 has to move pos forward.
  for (std::size_t pos = 0; pos < text.size();) {
    const Glyph* g = findGlyph(decodeUtf8(text, pos));
    if (g == nullptr) continue;
    sum += g->adv + kSpacing;
    ++n;
  }
  if (n == 0 || !(size > 0) || !std::isfinite(size)) return {};
  // Spacing was added after the last glyph too, so one is taken off.
  return {static_cast<int>(std::ceil((sum - kSpacing) * size)), static_cast<int>(std::ceil(size * 1.02))};
}

PixelBox strokeFontDraw(const FloatImageView& image, double x, double top, std::string_view text,
                        double size, const StrokeTextStyle& style) {
  const int originX = pixelIndex(std::floor(x), -(1 << 30), 1 << 30);
  const int originY = pixelIndex(std::floor(top), -(1 << 30), 1 << 30);
  PixelBox touched{originX, originY, originX, originY};
  bool any = false;
  if (!(size > 0) || !std::isfinite(size) || !std::isfinite(x) || !std::isfinite(top)) return touched;

  // Half the stroke width in em, at least 0.66 px: 0.072 at size 12, but 0.11 at size 6.
  const double d = std::max(0.072, 0.66 / size);
  const double f = style.antiAlias ? 0.85 / size : 0;
  // The halo's edge lies 1.15 px outside the stroke's.
  const double p = d + 1.15 / size;
  const bool halo = style.antiAlias && style.halo.has_value();
  const double reach = style.antiAlias ? (halo ? p + f : d + f) : d;

  PixelBox limit{0, 0, image.width, image.height};
  if (style.clip) {
    limit = {std::max(limit.x0, style.clip->x0), std::max(limit.y0, style.clip->y0),
             std::min(limit.x1, style.clip->x1), std::min(limit.y1, style.clip->y1)};
  }

  double pen = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Glyph* g = findGlyph(decodeUtf8(text, pos));
    if (g == nullptr) continue;
    // The empty check also protects the clamps below: std::clamp needs lo <= hi, which a clip
    // outside the image would break. The pen still advances.
    if (g->count > 0 && !limit.empty()) {
      const int bx0 = std::max(limit.x0, pixelIndex(std::floor(x + (pen - 0.14) * size), limit.x0, limit.x1));
      // The lower bound x0 - 1 makes the loop run zero times for a glyph wholly left of the limit;
      // bx0 = x1 does so on the right.
      const int bx1 = std::min(limit.x1 - 1, pixelIndex(std::ceil(x + (pen + g->adv + 0.14) * size), limit.x0 - 1, limit.x1));
      const int by0 = std::max(limit.y0, pixelIndex(std::floor(top - 0.12 * size), limit.y0, limit.y1));
      const int by1 = std::min(limit.y1 - 1, pixelIndex(std::ceil(top + 1.08 * size), limit.y0 - 1, limit.y1));
      for (int py = by0; py <= by1; ++py) {
        const double v = (py + 0.5 - top) / size;
        for (int px = bx0; px <= bx1; ++px) {
          const double u = (px + 0.5 - x) / size - pen;
          const double b = glyphDistance(*g, u, v);
          float* pixel = image.at(px, py);
          if (style.antiAlias) {
            if (b >= reach) continue;
            // Halo first, so the text colour covers it. Its weight is 0.78 up to p - f, half that
            // at p and 0 at p + f.
            if (halo) blend(pixel, *style.halo, std::clamp((p + f - b) / (2 * f), 0.0, 1.0) * 0.78);
            // Full colour up to d - f / 2, two thirds at d, none from d + f.
            blend(pixel, style.colour, std::clamp((d + f - b) / (1.5 * f), 0.0, 1.0));
          } else {
            if (b > reach) continue;
            for (int k = 0; k < 3; ++k) pixel[k] = static_cast<float>(style.colour[k]);
          }
          // The first painted pixel replaces the placeholder box at the origin, which would
          // otherwise stretch the union.
          if (!any) {
            touched = {px, py, px + 1, py + 1};
            any = true;
          } else {
            touched = unite(touched, {px, py, px + 1, py + 1});
          }
        }
      }
    }
    // Spaces advance here too, while characters without a glyph were skipped above, as in
    // strokeFontMeasure.
    pen += g->adv + kSpacing;
  }
  return touched;
}

}  // namespace tsy
