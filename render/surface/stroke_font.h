// StrokeFont: a small vector font for scale bar labels (digits, ".", space, "µ", "m"),
// drawn into float images by distance field so it stays crisp at any size.
#pragma once

#include <optional>
#include <string_view>

#include "render/surface/float_image.h"

namespace tsy {

// Size in whole pixels of a text set in the stroke font.
struct StrokeTextSize {
  int width = 0;
  int height = 0;
};

// Width ceil((sum of advances plus 0.08 spacing between glyphs) x size), height
// ceil(1.02 x size); 0 x 0 when no character has a glyph.
StrokeTextSize strokeFontMeasure(std::string_view text, double size);

// How a stroke font text is painted.
struct StrokeTextStyle {
  Rgb colour = {1, 1, 1};
  std::optional<Rgb> halo;          // drawn around the strokes when anti-aliasing
  std::optional<PixelBox> clip;     // further limits the pixels written
  bool antiAlias = true;
};

// Draws text with the pen starting at x and the glyph tops at `top`; returns the box of
// the pixels touched (the empty box at (x, top) when none).
PixelBox strokeFontDraw(const FloatImageView& image, double x, double top, std::string_view text,
                        double size, const StrokeTextStyle& style);

// Distance in em from (u, v) to the strokes of the glyph for ch; nullopt when ch has no
// glyph or the glyph has no strokes. Exposed for tests of the glyph geometry.
std::optional<double> strokeGlyphDistance(char32_t ch, double u, double v);

}  // namespace tsy
