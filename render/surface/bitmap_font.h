// The 5 x 7 bitmap font: upper-case letters, digits and a few signs, for plate and
// instrument labels burnt into synthetic images.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "render/surface/float_image.h"

namespace tsy {

// The seven rows of a glyph, top first; bit 4 is the leftmost column.
using BitmapGlyph = std::array<std::uint8_t, 7>;

// The glyph drawn for a character: the middle dot as a colon, dashes and the minus sign as
// a hyphen, else the character, its upper-case form, or a space.
const BitmapGlyph& bitmapGlyph(char32_t ch);

// Draws text with glyph squares of max(1, round(size)) pixels from (round(x), round(y)),
// advancing 6 squares per character and stopping before a glyph that would end beyond
// rightLimit. Returns the pen x after the last drawn glyph.
int bitmapText(const FloatImageView& image, double x, double y, std::string_view text, double size,
               const Rgb& colour, int rightLimit);

// The same with the right limit at image width - 2.
inline int bitmapText(const FloatImageView& image, double x, double y, std::string_view text,
                      double size, const Rgb& colour) {
  return bitmapText(image, x, y, text, size, colour, image.width - 2);
}

}  // namespace tsy
